#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <memory>

class Device;

// The Android agent as the automation controller reaches it: the phone's
// runtime configuration for the agent and the deploy of a profile bundle.
// The agent's own subsystem installs the real backend; until then the
// configuration is empty and every deploy fails honestly.
namespace KorvanZizo {

inline constexpr char kDefaultAndroidAgentPackageName[] = "com.korvan.agent";

struct AndroidAgentDeployResult
{
    bool success = false;
    QString bundleDirectory;
    QString agentPackageName = QString::fromLatin1(kDefaultAndroidAgentPackageName);
    // "registrationSessionFailed", "bundleBuildFailed", "bundleInstallFailed"
    // or "registrationTicketDeliveryFailed"; empty on success.
    QString errorCode;
    QString errorMessage;
};

class KorvanZizoAndroidAgentBackend
{
public:
    virtual ~KorvanZizoAndroidAgentBackend() = default;
    virtual QJsonObject runtimeConfiguration(Device *device) = 0;
    // Blocks the calling thread for the whole deploy.
    virtual AndroidAgentDeployResult deploy(const QString &deviceSerial, const QString &hardwareSerial,
                                            const QJsonObject &profile, const QString &profilePath,
                                            const QString &zizoId, const QJsonObject &runtimeConfiguration) = 0;
};

// Replaces the backend; null restores the one that is not available yet.
void setAndroidAgentBackend(std::shared_ptr<KorvanZizoAndroidAgentBackend> backend);

QJsonObject androidAgentRuntimeConfiguration(Device *device);
AndroidAgentDeployResult deployProfileToAndroidAgent(const QString &deviceSerial, const QString &hardwareSerial,
                                                     const QJsonObject &profile, const QString &profilePath,
                                                     const QString &zizoId,
                                                     const QJsonObject &runtimeConfiguration);

} // namespace KorvanZizo
