#include "automation/KorvanZizoRunClock.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace KorvanZizo {

namespace {

struct RunClockTable
{
    QMutex mutex;
    QHash<QString, KorvanZizoRunClockEntry> entries;
};

RunClockTable &runClockTable()
{
    static RunClockTable table;
    return table;
}

constexpr qint64 kMillisecondsPerMinute = 60000;
constexpr qint64 kMillisecondsPerHour = 3600000;

} // namespace

KorvanZizoRunClockScope::KorvanZizoRunClockScope(const QString &deviceSerial)
    : m_key(deviceSerial)
{
    RunClockTable &table = runClockTable();
    const QMutexLocker locker(&table.mutex);
    KorvanZizoRunClockEntry &entry = table.entries[m_key];
    entry.owner = this;
    entry.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

KorvanZizoRunClockScope::~KorvanZizoRunClockScope()
{
    RunClockTable &table = runClockTable();
    const QMutexLocker locker(&table.mutex);
    const auto it = table.entries.find(m_key);
    if (it != table.entries.end() && it->owner == this)
        table.entries.erase(it);
}

void KorvanZizoRunClockScope::start(QDeadlineTimer deadline)
{
    if (m_started)
        return;
    m_started = true;
    RunClockTable &table = runClockTable();
    const QMutexLocker locker(&table.mutex);
    const auto it = table.entries.find(m_key);
    if (it != table.entries.end() && it->owner == this)
        it->deadline = deadline;
}

KorvanZizoRunClock::KorvanZizoRunClock(QObject *parent)
    : QObject(parent)
{
}

QString KorvanZizoRunClock::countdownForDevice(const QString &deviceSerial) const
{
    RunClockTable &table = runClockTable();
    const QMutexLocker locker(&table.mutex);
    const auto it = table.entries.constFind(deviceSerial);
    if (it == table.entries.constEnd() || it->deadline.isForever())
        return {};
    return countdownText(it->deadline.remainingTime());
}

QString KorvanZizoRunClock::countdownText(qint64 remainingMs)
{
    // Every started minute counts as a whole one.
    const qint64 rounded = qMax<qint64>(remainingMs, 0) + kMillisecondsPerMinute - 1;
    const qint64 hours = rounded / kMillisecondsPerHour;
    const qint64 minutes = rounded / kMillisecondsPerMinute - 60 * hours;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

} // namespace KorvanZizo
