#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoRunClockScope;

// One row of the process-wide run-clock table, keyed by device serial.
struct KorvanZizoRunClockEntry
{
    const KorvanZizoRunClockScope *owner = nullptr;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
};

// Registers one device run in the run-clock table for its lifetime. A newer
// run on the same phone takes the entry over; an older scope that ends later
// leaves the newer entry alone.
class KorvanZizoRunClockScope
{
public:
    explicit KorvanZizoRunClockScope(const QString &deviceSerial);
    ~KorvanZizoRunClockScope();
    KorvanZizoRunClockScope(const KorvanZizoRunClockScope &) = delete;
    KorvanZizoRunClockScope &operator=(const KorvanZizoRunClockScope &) = delete;

    // Publishes the run deadline; only the first call of a scope counts.
    void start(QDeadlineTimer deadline);

private:
    QString m_key;
    bool m_started = false;
};

// Remaining run time of a phone's Zizo run for the interface.
class KorvanZizoRunClock : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_CLASSINFO("QML.Singleton", "true")

public:
    explicit KorvanZizoRunClock(QObject *parent = nullptr);

    // "hh:mm" with every started minute counted (hours may take more than two
    // digits), "00:00" once the deadline passed, empty without a run or limit.
    // The serial is matched exactly.
    Q_INVOKABLE QString countdownForDevice(const QString &deviceSerial) const;

    // The same text for a given number of remaining milliseconds.
    static QString countdownText(qint64 remainingMs);
};

} // namespace KorvanZizo
