#pragma once

#include "automation/KorvanZizoRunner.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class Device;

namespace KorvanZizo {

// A phone as a run request carries it off the main thread: a guarded pointer
// (a phone deleted since counts as no phone) and its serial, read on the
// phone's own thread when the request was made.
struct KorvanZizoRunPhone
{
    QPointer<Device> device;
    QString serial;
};
using KorvanZizoRunPhones = QList<KorvanZizoRunPhone>;

// Reads each phone's serial; call it on the phones' thread. Null entries are
// skipped.
KorvanZizoRunPhones korvanZizoRunPhones(const QList<Device *> &devices);

// The caller's four callbacks of one run; each may be empty.
struct KorvanZizoRunCallbacks
{
    KorvanZizoRunner::StopRequested stopRequested;
    KorvanZizoRunner::StepDetailCallback stepFinished;
    KorvanZizoRunner::BeforeNodeCallback beforeNode;
    KorvanZizoRunner::NodeStartedCallback nodeEntered;
};

// The device flow run: one profile on one phone, with the phone's action
// executor and run services. The default answers a failed run, "Not
// available yet", until the device run is installed.
class KorvanZizoDeviceRun
{
public:
    virtual ~KorvanZizoDeviceRun() = default;
    // The profile file's default flow.
    virtual KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                                       const KorvanZizoRunCallbacks &callbacks) = 0;
    virtual KorvanZizoDeviceRunResult runDeviceProfileZizo(const QPointer<Device> &device,
                                                           const QString &profilePath, const QString &zizoId,
                                                           const QJsonObject &runtimeInputs,
                                                           const KorvanZizoRunCallbacks &callbacks) = 0;
    virtual KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(const QPointer<Device> &device,
                                                                 const QJsonObject &profile,
                                                                 const QString &profileLabel, const QString &zizoId,
                                                                 const QJsonObject &runtimeInputs,
                                                                 const KorvanZizoRunCallbacks &callbacks) = 0;
};

// Replaces the device run for every later run; null restores the default.
// Any thread.
void setKorvanZizoDeviceRun(std::shared_ptr<KorvanZizoDeviceRun> deviceRun);
std::shared_ptr<KorvanZizoDeviceRun> korvanZizoDeviceRun();

// Runs Zizo work on a phone named by its serial: through the by-serial gate,
// then the device run, on the calling thread. Holds no state.
class KorvanZizoDebugRunService
{
public:
    KorvanZizoDebugRunService() = delete;

    static KorvanZizoDebugRunResult runProfileBySerial(const KorvanZizoRunPhones &devices, const QString &deviceSerial,
                                                       const QString &profilePath,
                                                       const KorvanZizoRunner::StopRequested &stopRequested,
                                                       const KorvanZizoRunner::StepDetailCallback &stepFinished,
                                                       const KorvanZizoRunner::BeforeNodeCallback &beforeNode,
                                                       const KorvanZizoRunner::NodeStartedCallback &nodeEntered);
    static KorvanZizoDebugRunResult runZizoBySerial(const KorvanZizoRunPhones &devices, const QString &deviceSerial,
                                                    const QString &profilePath, const QString &zizoId,
                                                    const QJsonObject &runtimeInputs,
                                                    const KorvanZizoRunner::StopRequested &stopRequested,
                                                    const KorvanZizoRunner::StepDetailCallback &stepFinished,
                                                    const KorvanZizoRunner::BeforeNodeCallback &beforeNode,
                                                    const KorvanZizoRunner::NodeStartedCallback &nodeEntered);
    static KorvanZizoDebugRunResult runZizoObjectBySerial(const KorvanZizoRunPhones &devices,
                                                          const QString &deviceSerial, const QJsonObject &profile,
                                                          const QString &profileLabel, const QString &zizoId,
                                                          const QJsonObject &runtimeInputs,
                                                          const KorvanZizoRunner::StopRequested &stopRequested,
                                                          const KorvanZizoRunner::StepDetailCallback &stepFinished,
                                                          const KorvanZizoRunner::BeforeNodeCallback &beforeNode,
                                                          const KorvanZizoRunner::NodeStartedCallback &nodeEntered);

    // The three-line diagnostic report of one call.
    static QString formatDebugRunReport(const QString &requestSerial, const QString &requestProfile,
                                        const KorvanZizoDebugRunResult &result);
};

} // namespace KorvanZizo
