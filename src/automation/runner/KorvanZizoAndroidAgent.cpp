#include "automation/runner/KorvanZizoAndroidAgent.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace KorvanZizo {

namespace {

class UnavailableAndroidAgent final : public KorvanZizoAndroidAgentBackend
{
public:
    QJsonObject runtimeConfiguration(Device *) override { return {}; }
    AndroidAgentDeployResult deploy(const QString &, const QString &, const QJsonObject &, const QString &,
                                    const QString &, const QJsonObject &) override
    {
        AndroidAgentDeployResult result;
        result.errorCode = QStringLiteral("registrationSessionFailed");
        result.errorMessage = QStringLiteral("Android agent deployment is not available yet");
        return result;
    }
};

struct BackendSlot
{
    QMutex mutex;
    std::shared_ptr<KorvanZizoAndroidAgentBackend> backend;
};

BackendSlot &backendSlot()
{
    static BackendSlot slot;
    return slot;
}

std::shared_ptr<KorvanZizoAndroidAgentBackend> backend()
{
    BackendSlot &slot = backendSlot();
    const QMutexLocker locker(&slot.mutex);
    if (!slot.backend)
        slot.backend = std::make_shared<UnavailableAndroidAgent>();
    return slot.backend;
}

} // namespace

void setAndroidAgentBackend(std::shared_ptr<KorvanZizoAndroidAgentBackend> replacement)
{
    BackendSlot &slot = backendSlot();
    const QMutexLocker locker(&slot.mutex);
    slot.backend = std::move(replacement);
}

QJsonObject androidAgentRuntimeConfiguration(Device *device)
{
    return backend()->runtimeConfiguration(device);
}

AndroidAgentDeployResult deployProfileToAndroidAgent(const QString &deviceSerial, const QString &hardwareSerial,
                                                     const QJsonObject &profile, const QString &profilePath,
                                                     const QString &zizoId, const QJsonObject &runtimeConfiguration)
{
    return backend()->deploy(deviceSerial, hardwareSerial, profile, profilePath, zizoId, runtimeConfiguration);
}

} // namespace KorvanZizo
