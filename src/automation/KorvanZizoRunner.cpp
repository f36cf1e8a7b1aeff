#include "automation/KorvanZizoRunner.h"

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoMonotonicClock.h"
#include "automation/KorvanZizoRunDuration.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>

#include <cmath>

namespace KorvanZizo {

namespace {

// Pauses are cut into slices so that a stop request takes effect quickly.
constexpr qint64 kStopCheckSliceMs = 50;

KorvanZizoRunResult profileFailure(const QString &error)
{
    KorvanZizoRunResult result;
    result.failedNodeId = QStringLiteral("profile");
    result.errorMessage = error;
    return result;
}

// The first object entry whose trimmed "id" equals the wanted id exactly.
bool findObjectWithId(const QJsonArray &entries, const QString &wanted, QJsonObject *found)
{
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("id")).toString().trimmed() == wanted) {
            if (found)
                *found = object;
            return true;
        }
    }
    return false;
}

} // namespace

KorvanZizoRunner::KorvanZizoRunner()
    : m_runDeadline(QDeadlineTimer::Forever, Qt::CoarseTimer)
    , m_clock(KorvanZizoMonotonicClock::system())
{
}

void KorvanZizoRunner::setMonotonicClock(std::shared_ptr<const KorvanZizoMonotonicClock> clock)
{
    m_clock = clock ? std::move(clock) : KorvanZizoMonotonicClock::system();
}

bool KorvanZizoRunner::waitWithStopChecks(qint64 durationMs) const
{
    qint64 remaining = durationMs;
    while (remaining > 0) {
        if (isStopRequested())
            return false;
        const qint64 slice = std::min(remaining, kStopCheckSliceMs);
        m_clock->sleepMs(slice);
        remaining -= slice;
    }
    return true;
}

bool KorvanZizoRunner::findDefaultZizo(const QJsonObject &profile, QJsonObject *zizo, QString *error)
{
    const QJsonArray flows = profile.value(QStringLiteral("flows")).toArray();
    if (flows.isEmpty()) {
        if (error)
            *error = QStringLiteral("Profile must contain a non-empty flows array");
        return false;
    }
    QString wanted = profile.value(QStringLiteral("defaultZizoId")).toString().trimmed();
    if (wanted.isEmpty())
        wanted = QStringLiteral("main");
    if (findObjectWithId(flows, wanted, zizo))
        return true;
    if (flows.size() == 1 && flows.first().isObject() && !flows.first().toObject().isEmpty()) {
        if (zizo)
            *zizo = flows.first().toObject();
        return true;
    }
    if (error)
        *error = QStringLiteral("Default flow is missing: %1").arg(wanted);
    return false;
}

bool KorvanZizoRunner::findZizoById(const QJsonObject &profile, const QString &zizoId, QJsonObject *zizo, QString *error)
{
    const QString wanted = zizoId.trimmed();
    if (wanted.isEmpty()) {
        if (error)
            *error = QStringLiteral("zizo.run zizoId is empty");
        return false;
    }
    const QJsonArray flows = profile.value(QStringLiteral("flows")).toArray();
    if (findObjectWithId(flows, wanted, zizo))
        return true;
    if (error)
        *error = QStringLiteral("zizo.run target flow is missing: %1").arg(wanted);
    return false;
}

bool KorvanZizoRunner::readDefaultZizoInputs(const QJsonObject &profile, QJsonObject *zizo, QJsonObject *inputs,
                                             QString *error)
{
    QJsonObject flow;
    if (!findDefaultZizo(profile, &flow, error))
        return false;
    const QString startNodeId = flow.value(QStringLiteral("startNodeId")).toString().trimmed();
    const QJsonArray nodes = flow.value(QStringLiteral("nodes")).toArray();
    QJsonObject startNode;
    if (!findObjectWithId(nodes, startNodeId, &startNode)) {
        if (error)
            *error = QStringLiteral("Default flow start node is missing: %1").arg(startNodeId);
        return false;
    }
    if (startNode.value(QStringLiteral("type")).toString().trimmed() != QLatin1String("zizo.input")) {
        if (error)
            *error = QStringLiteral("Default flow start node must be zizo.input");
        return false;
    }
    const QJsonValue declared = startNode.value(QStringLiteral("params")).toObject().value(QStringLiteral("inputs"));
    if (!declared.isObject()) {
        if (error)
            *error = QStringLiteral("zizo.input inputs must be an object");
        return false;
    }
    if (zizo)
        *zizo = flow;
    if (inputs)
        *inputs = declared.toObject();
    return true;
}

bool KorvanZizoRunner::readRunDurationLimit(const QJsonObject &profile, qint64 *limitMs)
{
    if (limitMs)
        *limitMs = 0;
    const QJsonObject settings = profile.value(QStringLiteral("settings")).toObject();
    const auto execution = settings.constFind(QStringLiteral("execution"));
    if (execution == settings.constEnd())
        return true;
    if (!execution->isObject())
        return false;
    const QJsonObject executionObject = execution->toObject();
    const auto hoursValue = executionObject.constFind(QStringLiteral("maxDurationHours"));
    if (hoursValue == executionObject.constEnd())
        return true;
    if (!hoursValue->isDouble())
        return false;
    const double hours = hoursValue->toDouble();
    if (!std::isfinite(hours) || hours < 0.0 || hours > KorvanZizoRunDuration::kMaxDurationHours)
        return false;
    if (limitMs)
        *limitMs = qint64(std::ceil(hours * double(KorvanZizoRunDuration::kMillisecondsPerHour)));
    return true;
}

KorvanZizoRunResult KorvanZizoRunner::run(const QJsonObject &profile, const QJsonObject &runInputs) const
{
    QJsonObject flow;
    QString error;
    if (!findDefaultZizo(profile, &flow, &error))
        return profileFailure(error);
    return runWithDuration(profile, flow, runInputs);
}

KorvanZizoRunResult KorvanZizoRunner::runZizo(const QJsonObject &profile, const QString &zizoId,
                                             const QJsonObject &runInputs) const
{
    QJsonObject flow;
    QString error;
    if (!findZizoById(profile, zizoId, &flow, &error))
        return profileFailure(error);
    return runWithDuration(profile, flow, runInputs);
}

KorvanZizoRunResult KorvanZizoRunner::runWithDuration(const QJsonObject &profile, const QJsonObject &zizo,
                                                      const QJsonObject &runInputs) const
{
    qint64 limitMs = 0;
    if (!readRunDurationLimit(profile, &limitMs))
        return profileFailure(QCoreApplication::translate("KorvanZizoRunner", "Invalid run duration"));

    KorvanZizoRunner working = *this;
    const std::shared_ptr<const KorvanZizoMonotonicClock> clock = m_clock;
    const bool limited = limitMs >= 1;
    const qint64 deadlineMs = limited ? clock->nowMs() + limitMs : 0;
    working.m_runDeadline = limited ? QDeadlineTimer(limitMs, Qt::PreciseTimer)
                                    : QDeadlineTimer(QDeadlineTimer::Forever, Qt::CoarseTimer);
    const auto expired = [clock, limited, deadlineMs] { return limited && clock->nowMs() >= deadlineMs; };
    working.m_stopRequested = [expired, previous = m_stopRequested] { return expired() || (previous && previous()); };

    KV_DEBUG(logAutomation) << "Zizo run duration" << "limitMs" << limitMs;
    KorvanZizoRunResult result = interpretZizo(working, profile, zizo, 0, runInputs);
    if (expired()) {
        result.success = false;
        result.stopped = true;
        result.errorMessage = QCoreApplication::translate("KorvanZizoRunner", "Run duration reached");
        KV_DEBUG(logAutomation) << "Zizo run duration reached" << "limitMs" << limitMs;
    }
    return result;
}

} // namespace KorvanZizo
