#include "automation/runner/KorvanZizoDebugRunService.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/runner/KorvanZizoServiceSlot.h"
#include "device/session/Device.h"

#include <QtCore/QHash>

namespace KorvanZizo {

namespace {

const QString kNotAvailableYet = QStringLiteral("Not available yet");

class UnavailableDeviceRun final : public KorvanZizoDeviceRun
{
public:
    KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &, const QString &,
                                               const KorvanZizoRunCallbacks &) override
    {
        return unavailable();
    }
    KorvanZizoDeviceRunResult runDeviceProfileZizo(const QPointer<Device> &, const QString &, const QString &,
                                                   const QJsonObject &, const KorvanZizoRunCallbacks &) override
    {
        return unavailable();
    }
    KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(const QPointer<Device> &, const QJsonObject &,
                                                         const QString &, const QString &, const QJsonObject &,
                                                         const KorvanZizoRunCallbacks &) override
    {
        return unavailable();
    }

private:
    static KorvanZizoDeviceRunResult unavailable()
    {
        KorvanZizoDeviceRunResult result;
        result.errorMessage = kNotAvailableYet;
        return result;
    }
};

KorvanZizoServiceSlot<KorvanZizoDeviceRun, UnavailableDeviceRun> &deviceRunSlot()
{
    static KorvanZizoServiceSlot<KorvanZizoDeviceRun, UnavailableDeviceRun> slot;
    return slot;
}

// The call's device table: the serials in list order (duplicates kept) for
// the gate, and serial -> phone (a later phone wins) for the runner function.
struct DeviceTable
{
    QStringList serials;
    QHash<QString, QPointer<Device>> bySerial;

    explicit DeviceTable(const KorvanZizoRunPhones &devices)
    {
        for (const KorvanZizoRunPhone &phone : devices) {
            if (phone.device.isNull())
                continue;
            serials << phone.serial;
            bySerial.insert(phone.serial, phone.device);
        }
    }
};

QString dashWhenBlank(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

KorvanZizoDebugRunResult reported(const QString &serial, const QString &profile, KorvanZizoDebugRunResult result)
{
    KV_DEBUG(logAutomation).noquote() << KorvanZizoDebugRunService::formatDebugRunReport(serial, profile, result);
    return result;
}

} // namespace

KorvanZizoRunPhones korvanZizoRunPhones(const QList<Device *> &devices)
{
    KorvanZizoRunPhones phones;
    for (Device *device : devices) {
        if (device)
            phones.append({QPointer<Device>(device), device->adbConnectionSerial()});
    }
    return phones;
}

void setKorvanZizoDeviceRun(std::shared_ptr<KorvanZizoDeviceRun> deviceRun)
{
    deviceRunSlot().set(std::move(deviceRun));
}

std::shared_ptr<KorvanZizoDeviceRun> korvanZizoDeviceRun()
{
    return deviceRunSlot().get();
}

KorvanZizoDebugRunResult KorvanZizoDebugRunService::runProfileBySerial(
    const KorvanZizoRunPhones &devices, const QString &deviceSerial, const QString &profilePath,
    const KorvanZizoRunner::StopRequested &stopRequested, const KorvanZizoRunner::StepDetailCallback &stepFinished,
    const KorvanZizoRunner::BeforeNodeCallback &beforeNode, const KorvanZizoRunner::NodeStartedCallback &nodeEntered)
{
    const DeviceTable table(devices);
    const KorvanZizoRunCallbacks callbacks{stopRequested, stepFinished, beforeNode, nodeEntered};
    const std::shared_ptr<KorvanZizoDeviceRun> deviceRun = korvanZizoDeviceRun();
    return reported(deviceSerial, profilePath,
                    runProfileOnSerial(table.serials, deviceSerial, profilePath,
                                       [&](const QString &serial, const QString &path) {
                                           return deviceRun->runDeviceProfile(table.bySerial.value(serial), path,
                                                                              callbacks);
                                       }));
}

KorvanZizoDebugRunResult KorvanZizoDebugRunService::runZizoBySerial(
    const KorvanZizoRunPhones &devices, const QString &deviceSerial, const QString &profilePath,
    const QString &zizoId, const QJsonObject &runtimeInputs, const KorvanZizoRunner::StopRequested &stopRequested,
    const KorvanZizoRunner::StepDetailCallback &stepFinished, const KorvanZizoRunner::BeforeNodeCallback &beforeNode,
    const KorvanZizoRunner::NodeStartedCallback &nodeEntered)
{
    const DeviceTable table(devices);
    const KorvanZizoRunCallbacks callbacks{stopRequested, stepFinished, beforeNode, nodeEntered};
    const std::shared_ptr<KorvanZizoDeviceRun> deviceRun = korvanZizoDeviceRun();
    return reported(deviceSerial, profilePath,
                    runZizoOnSerial(table.serials, deviceSerial, profilePath, zizoId, runtimeInputs,
                                    [&](const QString &serial, const QString &path, const QString &flowId,
                                        const QJsonObject &inputs) {
                                        return deviceRun->runDeviceProfileZizo(table.bySerial.value(serial), path,
                                                                               flowId, inputs, callbacks);
                                    }));
}

KorvanZizoDebugRunResult KorvanZizoDebugRunService::runZizoObjectBySerial(
    const KorvanZizoRunPhones &devices, const QString &deviceSerial, const QJsonObject &profile,
    const QString &profileLabel, const QString &zizoId, const QJsonObject &runtimeInputs,
    const KorvanZizoRunner::StopRequested &stopRequested, const KorvanZizoRunner::StepDetailCallback &stepFinished,
    const KorvanZizoRunner::BeforeNodeCallback &beforeNode, const KorvanZizoRunner::NodeStartedCallback &nodeEntered)
{
    const DeviceTable table(devices);
    const KorvanZizoRunCallbacks callbacks{stopRequested, stepFinished, beforeNode, nodeEntered};
    const std::shared_ptr<KorvanZizoDeviceRun> deviceRun = korvanZizoDeviceRun();
    return reported(deviceSerial, profileLabel,
                    runZizoObjectOnSerial(table.serials, deviceSerial, profile, profileLabel, zizoId, runtimeInputs,
                                          [&](const QString &serial, const QJsonObject &object, const QString &label,
                                              const QString &flowId, const QJsonObject &inputs) {
                                              return deviceRun->runDeviceProfileObjectZizo(
                                                  table.bySerial.value(serial), object, label, flowId, inputs,
                                                  callbacks);
                                          }));
}

QString KorvanZizoDebugRunService::formatDebugRunReport(const QString &requestSerial, const QString &requestProfile,
                                                        const KorvanZizoDebugRunResult &result)
{
    const KorvanZizoRunResult &outcome = result.deviceRunResult.outcome;
    const QString error = result.errorMessage.isEmpty() ? outcome.errorMessage : result.errorMessage;
    return QStringLiteral("automation debug run\n  request: serial=%1 profile=%2\n"
                          "  result: deviceFound=%3 success=%4 completed=%5 failedStepId=%6 error=%7")
        .arg(dashWhenBlank(requestSerial), dashWhenBlank(requestProfile),
             result.deviceFound ? QStringLiteral("true") : QStringLiteral("false"),
             result.success ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(outcome.completedNodeCount), dashWhenBlank(outcome.failedNodeId),
             dashWhenBlank(error));
}

} // namespace KorvanZizo
