#pragma once

#include "automation/runner/KorvanZizoRunEntries.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The by-serial gate of the interface's Zizo runs: it checks a request,
// counts the run against its serial in a process-wide table for as long as
// the runner function runs, and wraps the outcome.
namespace KorvanZizo {

// The outcome of one run requested by serial; a copyable value.
struct KorvanZizoDebugRunResult
{
    bool success = false;
    // The serial was among the connected phones.
    bool deviceFound = false;
    // As the caller gave it.
    QString deviceSerial;
    // The profile path, or the label of a profile held in memory.
    QString profilePath;
    // The gate's refusal, else the device run's.
    QString errorMessage;
    // Empty when the gate refused.
    KorvanZizoDeviceRunResult deviceRunResult;
};

using KorvanZizoProfileRunnerFunction =
    std::function<KorvanZizoDeviceRunResult(const QString &serial, const QString &profilePath)>;
using KorvanZizoFlowRunnerFunction = std::function<KorvanZizoDeviceRunResult(
    const QString &serial, const QString &profilePath, const QString &zizoId, const QJsonObject &runtimeInputs)>;
using KorvanZizoFlowObjectRunnerFunction = std::function<KorvanZizoDeviceRunResult(
    const QString &serial, const QJsonObject &profile, const QString &profilePath, const QString &zizoId,
    const QJsonObject &runtimeInputs)>;

// The serial is compared untrimmed and exactly with the connected serials;
// the flow id and inputs reach the runner function unchanged.
KorvanZizoDebugRunResult runProfileOnSerial(const QStringList &connectedSerials, const QString &serial,
                                            const QString &profilePath,
                                            const KorvanZizoProfileRunnerFunction &runner);
KorvanZizoDebugRunResult runZizoOnSerial(const QStringList &connectedSerials, const QString &serial,
                                         const QString &profilePath, const QString &zizoId,
                                         const QJsonObject &runtimeInputs, const KorvanZizoFlowRunnerFunction &runner);
KorvanZizoDebugRunResult runZizoObjectOnSerial(const QStringList &connectedSerials, const QString &serial,
                                               const QJsonObject &profile, const QString &profilePath,
                                               const QString &zizoId, const QJsonObject &runtimeInputs,
                                               const KorvanZizoFlowObjectRunnerFunction &runner);

// True while a run started through the gate is inside its runner function on
// this serial (exact comparison). Any thread.
bool isSerialRunActive(const QString &serial);
// Used only by the gate; every begin is matched by one end.
void beginSerialRun(const QString &serial);
void endSerialRun(const QString &serial);

} // namespace KorvanZizo
