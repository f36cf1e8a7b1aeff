#include "automation/runner/KorvanZizoSerialRunGate.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <memory>

namespace KorvanZizo {

namespace {

struct ActiveRunTable
{
    QMutex mutex;
    // Serial -> runs in progress, always above zero for a present key.
    std::unique_ptr<QHash<QString, int>> counts;
};

ActiveRunTable &activeRuns()
{
    static ActiveRunTable table;
    return table;
}

// Takes the count back however the runner function ends, a throw included.
class CountedSerialRun
{
public:
    explicit CountedSerialRun(const QString &serial)
        : m_serial(serial)
    {
        beginSerialRun(m_serial);
    }
    ~CountedSerialRun() { endSerialRun(m_serial); }
    CountedSerialRun(const CountedSerialRun &) = delete;
    CountedSerialRun &operator=(const CountedSerialRun &) = delete;

private:
    QString m_serial;
};

// Steps 1 to 7 of every gate call: the refusals, each without calling the
// runner. Answers true when the run may go on.
bool admit(KorvanZizoDebugRunResult &result, const QStringList &connectedSerials, const QString &serial,
           const QString &profilePath, const QString *zizoId, bool hasRunner, const QString &missingRunnerText)
{
    result.deviceSerial = serial;
    result.profilePath = profilePath;
    if (serial.trimmed().isEmpty()) {
        result.errorMessage = QStringLiteral("Device serial is empty");
        return false;
    }
    if (zizoId && zizoId->trimmed().isEmpty()) {
        result.errorMessage = QStringLiteral("Zizo id is empty");
        return false;
    }
    if (!connectedSerials.contains(serial)) {
        result.errorMessage = QStringLiteral("Device serial not found: %1").arg(serial);
        return false;
    }
    result.deviceFound = true;
    if (!hasRunner) {
        result.errorMessage = missingRunnerText;
        return false;
    }
    return true;
}

template <typename Call> KorvanZizoDebugRunResult countedRun(KorvanZizoDebugRunResult result, const Call &call)
{
    {
        const CountedSerialRun counted(result.deviceSerial);
        result.deviceRunResult = call();
    }
    result.success = result.deviceRunResult.success;
    result.errorMessage = result.deviceRunResult.errorMessage;
    return result;
}

const QString kFlowRunnerMissing = QStringLiteral("Device flow runner is not configured");

} // namespace

KorvanZizoDebugRunResult runProfileOnSerial(const QStringList &connectedSerials, const QString &serial,
                                            const QString &profilePath, const KorvanZizoProfileRunnerFunction &runner)
{
    KorvanZizoDebugRunResult result;
    if (!admit(result, connectedSerials, serial, profilePath, nullptr, bool(runner),
               QStringLiteral("Device profile runner is not configured")))
        return result;
    return countedRun(std::move(result), [&] { return runner(serial, profilePath); });
}

KorvanZizoDebugRunResult runZizoOnSerial(const QStringList &connectedSerials, const QString &serial,
                                         const QString &profilePath, const QString &zizoId,
                                         const QJsonObject &runtimeInputs, const KorvanZizoFlowRunnerFunction &runner)
{
    KorvanZizoDebugRunResult result;
    if (!admit(result, connectedSerials, serial, profilePath, &zizoId, bool(runner), kFlowRunnerMissing))
        return result;
    return countedRun(std::move(result), [&] { return runner(serial, profilePath, zizoId, runtimeInputs); });
}

KorvanZizoDebugRunResult runZizoObjectOnSerial(const QStringList &connectedSerials, const QString &serial,
                                               const QJsonObject &profile, const QString &profilePath,
                                               const QString &zizoId, const QJsonObject &runtimeInputs,
                                               const KorvanZizoFlowObjectRunnerFunction &runner)
{
    KorvanZizoDebugRunResult result;
    if (!admit(result, connectedSerials, serial, profilePath, &zizoId, bool(runner), kFlowRunnerMissing))
        return result;
    return countedRun(std::move(result),
                      [&] { return runner(serial, profile, profilePath, zizoId, runtimeInputs); });
}

bool isSerialRunActive(const QString &serial)
{
    ActiveRunTable &table = activeRuns();
    const QMutexLocker locker(&table.mutex);
    return table.counts && table.counts->value(serial) > 0;
}

void beginSerialRun(const QString &serial)
{
    ActiveRunTable &table = activeRuns();
    const QMutexLocker locker(&table.mutex);
    if (!table.counts)
        table.counts = std::make_unique<QHash<QString, int>>();
    ++(*table.counts)[serial];
}

void endSerialRun(const QString &serial)
{
    ActiveRunTable &table = activeRuns();
    const QMutexLocker locker(&table.mutex);
    if (!table.counts)
        return;
    const auto it = table.counts->find(serial);
    if (it == table.counts->end())
        return;
    if (--it.value() <= 0)
        table.counts->erase(it);
}

} // namespace KorvanZizo
