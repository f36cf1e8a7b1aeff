#include "automation/runner/KorvanZizoAndroidAgent.h"

#include "automation/runner/KorvanZizoServiceSlot.h"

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

KorvanZizoServiceSlot<KorvanZizoAndroidAgentBackend, UnavailableAndroidAgent> &backendSlot()
{
    static KorvanZizoServiceSlot<KorvanZizoAndroidAgentBackend, UnavailableAndroidAgent> slot;
    return slot;
}

std::shared_ptr<KorvanZizoAndroidAgentBackend> backend()
{
    return backendSlot().get();
}

} // namespace

void setAndroidAgentBackend(std::shared_ptr<KorvanZizoAndroidAgentBackend> replacement)
{
    backendSlot().set(std::move(replacement));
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
