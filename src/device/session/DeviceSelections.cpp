// The choices a user made for one phone (audio, key-mapping, macro and Zizo
// profiles), kept per serial in the platform settings store, and the
// mouse-look release state its views share.
#include "device/session/Device.h"

#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/Controller.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/DeviceSelectionStore.h"
#include "device/session/QtInputAdapter.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"

#include <QtCore/QFileInfo>

namespace {

const QString kEnableAudioKey = QStringLiteral("enableAudio");
const QString kKeyMappingKey = QStringLiteral("keyMappingProfile");
const QString kMacroKey = QStringLiteral("macroProfile");
const QString kAutomationPathKey = QStringLiteral("automationProfilePath");
const QString kAutomationNameKey = QStringLiteral("automationProfileName");

constexpr int kSelectionSuccessMs = 8000;
constexpr int kSelectionOffMs = 2000;
constexpr int kAudioNoticeMs = 3000;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

bool Device::isAudioEnabled() const
{
    const ServerParams *params = m_isBigView ? m_serverParamsBigView : m_serverParamsSmallView;
    return params && params->audio();
}

void Device::setEnableAudio(bool enableAudio)
{
    for (ServerParams *params : {m_serverParamsSmallView, m_serverParamsBigView}) {
        if (params)
            params->setAudio(enableAudio);
    }
    KV_DEBUG(logDevice) << "Device::setEnableAudio"
                        << "serial" << m_serial << "enableAudio" << boolText(enableAudio) << "isBigView"
                        << boolText(m_isBigView);
    // The running session keeps its audio until it is restarted.
    emitDeviceMessage(enableAudio ? tr("Audio Enabled, Restart Casting Required")
                                  : tr("Audio Disabled, Restart Casting Required"),
                      QStringLiteral("info"), kAudioNoticeMs);
    saveAudioSelection();
    Q_EMIT isAudioEnabledChanged();
}

KeyMappingProfile *Device::currentKeyMappingProfile() const
{
    return m_currentKeyMappingProfile.data();
}

void Device::makeKeyMappingProfileCurrent(KeyMappingProfile *profile)
{
    // Nothing of the old profile may stay pressed on the phone.
    // The held mappings are lifted next, the look finger with them.
    endMouseLookCapture(false);
    if (m_controller)
        m_controller->releaseAllHeldMappings();
    disconnect(m_keyMappingProfileWatch);
    m_currentKeyMappingProfile = profile;
    if (profile)
        m_keyMappingProfileWatch = connect(profile, &QObject::destroyed, this,
                                           &Device::handleKeyMappingProfileDestroyed);
}

void Device::setCurrentKeyMappingProfile(KeyMappingProfile *profile)
{
    if (profile == m_currentKeyMappingProfile.data())
        return;
    makeKeyMappingProfileCurrent(profile);
    saveKeyMappingSelection();
    Q_EMIT currentKeyMappingProfileChanged();
    if (profile)
        emitDeviceMessage(tr("KeyMapping Profile: %1").arg(profile->name()), QStringLiteral("success"),
                          kSelectionSuccessMs);
    else
        emitDeviceMessage(tr("KeyMapping Disabled"), QStringLiteral("info"), kSelectionOffMs);
}

void Device::handleKeyMappingProfileDestroyed()
{
    // The stored name stays, so a profile of that name becomes current again.
    // The held mappings are lifted next, the look finger with them.
    endMouseLookCapture(false);
    if (m_controller)
        m_controller->releaseAllHeldMappings();
    disconnect(m_keyMappingProfileWatch);
    m_currentKeyMappingProfile.clear();
    Q_EMIT currentKeyMappingProfileChanged();
}

MacroProfile *Device::currentMacroProfile() const
{
    return m_currentMacroProfile.data();
}

void Device::watchMacroProfile(MacroProfile *profile, bool withMessage)
{
    disconnect(m_macroProfileWatch);
    m_currentMacroProfile = profile;
    if (profile)
        m_macroProfileWatch = connect(profile, &QObject::destroyed, this,
                                      [this, withMessage] { handleMacroProfileDestroyed(withMessage); });
}

void Device::setCurrentMacroProfile(MacroProfile *profile)
{
    if (profile == m_currentMacroProfile.data())
        return;
    watchMacroProfile(profile, true);
    saveMacroSelection();
    Q_EMIT currentMacroProfileChanged();
    if (profile)
        emitDeviceMessage(tr("Macro Profile: %1").arg(profile->name()), QStringLiteral("success"),
                          kSelectionSuccessMs);
    else
        emitDeviceMessage(tr("Macro Disabled"), QStringLiteral("info"), kSelectionOffMs);
}

void Device::handleMacroProfileDestroyed(bool withMessage)
{
    disconnect(m_macroProfileWatch);
    m_currentMacroProfile.clear();
    // A playback of the macro ends with it (and lifts what it held).
    stopCurrentMacro();
    saveMacroSelection();
    Q_EMIT currentMacroProfileChanged();
    if (withMessage)
        emitDeviceMessage(tr("Macro Disabled"), QStringLiteral("info"), kSelectionOffMs);
}

void Device::setCurrentAutomationProfile(const QString &profilePath, const QString &profileName)
{
    QString path = profilePath.trimmed();
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    const QString name = profileName.trimmed();
    if (path == m_currentAutomationProfilePath && name == m_currentAutomationProfileName)
        return;
    m_currentAutomationProfilePath = path;
    m_currentAutomationProfileName = name;
    saveAutomationProfileSelection();
    Q_EMIT currentAutomationProfileChanged();
    KV_DEBUG(logAutomation) << "Device::setCurrentAutomationProfile"
                            << "serial" << m_serial << "profilePath" << path << "profileName" << name;
}

void Device::setNickName(const QString &nickname)
{
    DeviceSettings::instance()->setDeviceNickname(m_serial, nickname);
    Q_EMIT nickNameChanged();
}

bool Device::macroRecording() const
{
    return MacroManager::instance()->recording();
}

bool Device::recordMacroMouseEvent(int trackId, int eventType, double xRatio, double yRatio, const QString &source)
{
    return MacroManager::instance()->recordMouseEvent(m_serial, trackId, eventType, xRatio, yRatio, 0, 0, 0,
                                                      source);
}

void Device::endMouseLookCapture(bool releasePointer)
{
    if (m_qtInputAdapter)
        m_qtInputAdapter->stopMouseLookRelativeCapture(releasePointer);
}

// ---- Restore and save -------------------------------------------------------

void Device::restoreAudioSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore store(m_serial);
    if (!store.settings().contains(kEnableAudioKey))
        return;
    const bool enableAudio = store.settings().value(kEnableAudioKey).toBool();
    m_serverParamsSmallView->setAudio(enableAudio);
    m_serverParamsBigView->setAudio(enableAudio);
    syncProviderServerParams();
    KV_DEBUG(logDevice) << "restore audio enabled selection"
                        << "serial" << m_serial << "enableAudio" << boolText(enableAudio);
}

void Device::restoreKeyMappingSelection()
{
    if (m_serial.isEmpty())
        return;
    const QString name = DeviceSelectionStore(m_serial).settings().value(kKeyMappingKey).toString().trimmed();
    if (name.isEmpty())
        return;
    KeyMappingProfile *profile = KeyMappingProfileManager::instance()->getProfile(name);
    if (!profile || profile == m_currentKeyMappingProfile.data())
        return;
    makeKeyMappingProfileCurrent(profile);
    Q_EMIT currentKeyMappingProfileChanged();
}

void Device::restoreMacroSelection()
{
    if (m_serial.isEmpty())
        return;
    const QString name = DeviceSelectionStore(m_serial).settings().value(kMacroKey).toString().trimmed();
    if (name.isEmpty())
        return;
    if (MacroProfile *profile = MacroManager::instance()->getProfile(name))
        watchMacroProfile(profile, false);
}

void Device::restoreAutomationProfileSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore store(m_serial);
    const QString path = store.settings().value(kAutomationPathKey).toString().trimmed();
    const QString storedName = store.settings().value(kAutomationNameKey).toString().trimmed();
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    if (!file.isFile()) {
        KV_DEBUG(logAutomation) << "Device::restoreAutomationProfileSelection missing profile" << m_serial
                                << "profilePath" << path;
        return;
    }
    m_currentAutomationProfilePath = file.absoluteFilePath();
    m_currentAutomationProfileName = storedName.isEmpty() ? file.completeBaseName() : storedName;
    Q_EMIT currentAutomationProfileChanged();
    KV_DEBUG(logAutomation) << "Device::restoreAutomationProfileSelection" << m_serial << "profilePath"
                            << m_currentAutomationProfilePath << "profileName" << m_currentAutomationProfileName;
}

void Device::saveAudioSelection()
{
    if (m_serial.isEmpty())
        return;
    const bool enableAudio = m_serverParamsSmallView && m_serverParamsSmallView->audio();
    DeviceSelectionStore(m_serial).settings().setValue(kEnableAudioKey, enableAudio);
    KV_DEBUG(logDevice) << "save audio enabled selection"
                        << "serial" << m_serial << "enableAudio" << boolText(enableAudio);
}

void Device::saveKeyMappingSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore(m_serial).settings().setValue(
        kKeyMappingKey, m_currentKeyMappingProfile ? m_currentKeyMappingProfile->name() : QString());
}

void Device::saveMacroSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore(m_serial).settings().setValue(
        kMacroKey, m_currentMacroProfile ? m_currentMacroProfile->name() : QString());
}

void Device::saveAutomationProfileSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore store(m_serial);
    store.settings().setValue(kAutomationPathKey, m_currentAutomationProfilePath);
    store.settings().setValue(kAutomationNameKey, m_currentAutomationProfileName);
    store.settings().sync();
}

// ---- Mouse-look release state ---------------------------------------------

void Device::setMouseLookReleaseModeEnabled(bool enabled)
{
    if (enabled == m_mouseLookReleaseModeEnabled)
        return;
    m_mouseLookReleaseModeEnabled = enabled;
    KV_DEBUG(logDevice) << "device mouse look release mode changed" << m_serial << boolText(enabled);
    Q_EMIT mouseLookReleaseStateChanged();
}

void Device::setMouseLookRuntimeEnabled(bool enabled)
{
    if (enabled == m_mouseLookRuntimeEnabled)
        return;
    m_mouseLookRuntimeEnabled = enabled;
    KV_DEBUG(logDevice) << "device mouse look runtime changed" << m_serial << boolText(enabled);
    Q_EMIT mouseLookReleaseStateChanged();
}

void Device::setMouseLookReleaseArmedKeys(const QVariantMap &armedKeys)
{
    if (armedKeys == m_mouseLookReleaseArmedKeys)
        return;
    m_mouseLookReleaseArmedKeys = armedKeys;
    KV_DEBUG(logDevice) << "device mouse look release armed keys changed" << m_serial << armedKeys.keys();
    Q_EMIT mouseLookReleaseStateChanged();
}

void Device::setMouseLookPendingRenableKey(const QString &bindingKey)
{
    if (bindingKey == m_mouseLookPendingRenableKey)
        return;
    m_mouseLookPendingRenableKey = bindingKey;
    KV_DEBUG(logDevice) << "device mouse look pending reenable changed" << m_serial << bindingKey;
    Q_EMIT mouseLookReleaseStateChanged();
}

void Device::setMouseLookReleaseState(bool releaseModeEnabled, bool runtimeEnabled, const QVariantMap &armedKeys,
                                      const QString &pendingRenableKey)
{
    if (releaseModeEnabled == m_mouseLookReleaseModeEnabled && runtimeEnabled == m_mouseLookRuntimeEnabled
        && armedKeys == m_mouseLookReleaseArmedKeys && pendingRenableKey == m_mouseLookPendingRenableKey)
        return;
    m_mouseLookReleaseModeEnabled = releaseModeEnabled;
    m_mouseLookRuntimeEnabled = runtimeEnabled;
    m_mouseLookReleaseArmedKeys = armedKeys;
    m_mouseLookPendingRenableKey = pendingRenableKey;
    KV_DEBUG(logDevice) << "device mouse look release state changed" << m_serial << "release"
                        << boolText(releaseModeEnabled) << "runtime" << boolText(runtimeEnabled) << "armedKeys"
                        << armedKeys.keys() << "pending" << pendingRenableKey;
    Q_EMIT mouseLookReleaseStateChanged();
}
