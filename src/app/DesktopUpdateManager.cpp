#include "app/DesktopUpdateManager.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "platform/SoftwareUpdateBridge.h"

#include <QtCore/QSysInfo>
#include <QtCore/QUrl>

namespace {

constexpr int kDescriptorSchemaVersion = 1;

QString text(const QVariantMap &descriptor, const char *key)
{
    return descriptor.value(QLatin1String(key)).toString();
}

bool isFeedAddress(const QString &value)
{
    const QUrl url(value, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QLatin1String("https")
           && !url.host(QUrl::FullyDecoded).isEmpty();
}

} // namespace

DesktopUpdateManager *DesktopUpdateManager::instance()
{
    static DesktopUpdateManager *const manager = new DesktopUpdateManager(SoftwareUpdateBridge::createPlatformBridge());
    return manager;
}

DesktopUpdateManager::DesktopUpdateManager(std::unique_ptr<SoftwareUpdateBridge> bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(std::move(bridge))
{
}

DesktopUpdateManager::~DesktopUpdateManager() = default;

QString DesktopUpdateManager::currentPlatform()
{
    return QStringLiteral("linux");
}

QString DesktopUpdateManager::normalizeArchitecture(const QString &reported)
{
    const QString lower = reported.toLower();
    if (lower == QLatin1String("aarch64") || lower == QLatin1String("arm64"))
        return QStringLiteral("arm64");
    if (lower == QLatin1String("x86_64") || lower == QLatin1String("amd64"))
        return QStringLiteral("x86_64");
    return lower;
}

QString DesktopUpdateManager::currentArchitecture()
{
    return normalizeArchitecture(QSysInfo::currentCpuArchitecture());
}

QString DesktopUpdateManager::currentDistribution()
{
    return QStringLiteral("standalone");
}

QString DesktopUpdateManager::storeUpdateUrl() const
{
    return AppConfig::instance()->getWebBaseUrl();
}

QString DesktopUpdateManager::descriptorRejection(const QVariantMap &descriptor, const QString &provider)
{
    if (descriptor.value(QStringLiteral("schema_version")).toInt() != kDescriptorSchemaVersion)
        return QStringLiteral("unsupported update descriptor schema");
    if (text(descriptor, "platform") != currentPlatform() || text(descriptor, "architecture") != currentArchitecture()
        || text(descriptor, "distribution") != currentDistribution())
        return QStringLiteral("update descriptor does not match this client");
    if (currentDistribution() != QLatin1String("standalone"))
        return QStringLiteral("this distribution is updated by its app store");
    if (text(descriptor, "version").trimmed().isEmpty())
        return QStringLiteral("update version is missing");
    if (provider.isEmpty() || text(descriptor, "provider") != provider)
        return QStringLiteral("update provider is not supported on this platform");
    if (!isFeedAddress(text(descriptor, "appcast_url")))
        return QStringLiteral("update feed URL is invalid");
    return {};
}

bool DesktopUpdateManager::busy() const
{
    return m_state == QLatin1String("checking") || m_state == QLatin1String("downloading")
           || m_state == QLatin1String("extracting") || m_state == QLatin1String("installing");
}

QString DesktopUpdateManager::targetVersion() const
{
    return text(m_descriptor, "version");
}

void DesktopUpdateManager::setStatus(const QString &state, const QString &message)
{
    m_state = state;
    m_message = message;
    Q_EMIT statusChanged();
}

void DesktopUpdateManager::configure(const QVariantMap &descriptor)
{
    if (busy()) {
        KV_DEBUG(logUi) << "Desktop update descriptor ignored while update is busy";
        return;
    }
    if (descriptor.isEmpty()) {
        m_descriptor.clear();
        setStatus(QStringLiteral("idle"), QString());
        return;
    }
    const QString rejection = descriptorRejection(descriptor, m_bridge ? m_bridge->provider() : QString());
    if (!rejection.isEmpty()) {
        m_descriptor.clear();
        qWarning() << "Rejected desktop update descriptor:" << rejection;
        setStatus(QStringLiteral("error"), tr("The update information could not be verified."));
        return;
    }
    m_descriptor = descriptor;
    KV_DEBUG(logUi) << "Desktop update configured:" << text(descriptor, "provider") << "version:" << targetVersion();
    setStatus(QStringLiteral("ready"), tr("Ready to download and install."));
}

void DesktopUpdateManager::startUpdate()
{
    if (m_descriptor.isEmpty() || busy())
        return;
    QString error;
    if (!m_bridge->startUpdate(text(m_descriptor, "appcast_url"), &error)) {
        qWarning() << "Unable to open Sparkle update:" << error;
        setStatus(QStringLiteral("error"), tr("Unable to start the update. Please try again."));
        return;
    }
    KV_DEBUG(logUi) << "Sparkle update UI opened for version:" << targetVersion();
    setStatus(QStringLiteral("ready"), tr("Follow the update window to restart Korvan."));
}

void DesktopUpdateManager::startStartupUpdate()
{
    if (m_descriptor.isEmpty() || busy())
        return;
    setStatus(QStringLiteral("checking"), tr("Checking for updates…"));
    SoftwareUpdateBridge::StartupCallbacks callbacks;
    callbacks.progressChanged = [this](double value) {
        m_progress = value;
        Q_EMIT progressChanged();
    };
    callbacks.phaseChanged = [this](SoftwareUpdateBridge::StartupPhase phase) { applyPhase(int(phase)); };
    QString error;
    if (!m_bridge->startStartupUpdate(text(m_descriptor, "appcast_url"), targetVersion(), std::move(callbacks),
                                      &error)) {
        qWarning() << "Unable to start startup update:" << error;
        setStatus(QStringLiteral("error"), tr("Unable to start the update. Please try again."));
    }
}

void DesktopUpdateManager::applyPhase(int phase)
{
    using Phase = SoftwareUpdateBridge::StartupPhase;
    switch (Phase(phase)) {
    case Phase::Checking:
        setStatus(QStringLiteral("checking"), tr("Checking for updates…"));
        break;
    case Phase::Downloading:
        setStatus(QStringLiteral("downloading"), tr("Downloading update…"));
        break;
    case Phase::Extracting:
        setStatus(QStringLiteral("extracting"), tr("Preparing update…"));
        break;
    case Phase::Installing:
        setStatus(QStringLiteral("installing"), tr("Restarting Korvan to finish the update…"));
        break;
    case Phase::Failed:
        setStatus(QStringLiteral("error"), tr("The update did not complete. Please try again."));
        break;
    }
    KV_DEBUG(logUi) << "Startup update state:" << m_state << "target:" << targetVersion();
}

void DesktopUpdateManager::cancel()
{
    if (m_bridge)
        m_bridge->cancelStartupUpdate();
}
