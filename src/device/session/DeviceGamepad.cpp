// The desktop game controller bound to a phone: the binding, its mode and
// the rumble option (kept per serial), the launch parameters that follow
// them, the bound controller's events in both modes, rumble back to the
// controller, and the recording hooks of the phone's view.
#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "app/LogThrottle.h"
#include "device/control/Controller.h"
#include "device/input/GamepadNames.h"
#include "device/input/IGamepadInputAdapter.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/DeviceSelectionStore.h"
#include "macro/MacroManager.h"

#include <QtCore/QMetaEnum>

namespace {

const QString kGamepadIdKey = QStringLiteral("selectedGamepadId");
const QString kGamepadKeyKey = QStringLiteral("selectedGamepadKey");
const QString kGamepadNameKey = QStringLiteral("selectedGamepadName");
const QString kGamepadModeKey = QStringLiteral("selectedGamepadMode");
const QString kGamepadRumbleKey = QStringLiteral("gamepadRumbleEnabled");
const QString kRecordSource = QStringLiteral("device");

constexpr int kGamepadButtonDown = 0;
// One record per kind of motion line for all phones together.
LogThrottle mappedResultLines;
LogThrottle ignoredNativeLines;
LogThrottle noControllerLines;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

QString modeName(Device::GamepadControlMode mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<Device::GamepadControlMode>().valueToKey(mode));
}

} // namespace

void Device::restoreGamepadSelection()
{
    if (m_serial.isEmpty())
        return;
    DeviceSelectionStore store(m_serial);
    QSettings &settings = store.settings();
    const bool bindingStored = settings.contains(kGamepadIdKey) || settings.contains(kGamepadKeyKey)
                               || settings.contains(kGamepadNameKey) || settings.contains(kGamepadModeKey);
    const qint64 id = settings.value(kGamepadIdKey, qint64(-1)).toLongLong();
    const QString key = settings.value(kGamepadKeyKey).toString();
    const QString name = settings.value(kGamepadNameKey).toString();
    const int mode = settings.value(kGamepadModeKey, 0).toInt();
    m_gamepadRumbleEnabled = settings.value(kGamepadRumbleKey, false).toBool();
    if (!bindingStored)
        return;
    m_selectedGamepadId = id;
    m_selectedGamepadKey = key;
    m_selectedGamepadName = name;
    m_selectedGamepadMode = mode == MappedTouchMode ? MappedTouchMode : NativeGamepadMode;
    KV_DEBUG(logGamepad) << "Device::restoreGamepadSelection"
                         << "serial" << m_serial << "selectedGamepadId" << m_selectedGamepadId
                         << "selectedGamepadKey" << m_selectedGamepadKey << "selectedGamepadName"
                         << m_selectedGamepadName << "selectedGamepadMode" << int(m_selectedGamepadMode);
}

void Device::saveGamepadSelection()
{
    if (m_serial.isEmpty())
        return;
    {
        DeviceSelectionStore store(m_serial);
        QSettings &settings = store.settings();
        settings.setValue(kGamepadIdKey, m_selectedGamepadId);
        settings.setValue(kGamepadKeyKey, m_selectedGamepadKey);
        settings.setValue(kGamepadNameKey, m_selectedGamepadName);
        settings.setValue(kGamepadModeKey, int(m_selectedGamepadMode));
        settings.setValue(kGamepadRumbleKey, m_gamepadRumbleEnabled);
        settings.sync();
    }
    KV_DEBUG(logGamepad) << "Device::saveGamepadSelection"
                         << "serial" << m_serial << "selectedGamepadId" << m_selectedGamepadId
                         << "selectedGamepadKey" << m_selectedGamepadKey << "selectedGamepadName"
                         << m_selectedGamepadName << "selectedGamepadMode" << int(m_selectedGamepadMode);
}

bool Device::updateGamepadServerParams()
{
    const bool wanted = m_selectedGamepadId >= 0 && m_selectedGamepadMode == NativeGamepadMode;
    bool changed = false;
    for (ServerParams *params : {m_serverParamsSmallView, m_serverParamsBigView, m_providerServerParamsSmallView,
                                 m_providerServerParamsBigView}) {
        if (params && params->gamepadUhidEnabled() != wanted) {
            params->setGamepadUhidEnabled(wanted);
            changed = true;
        }
    }
    KV_DEBUG(logGamepad) << "Device::updateGamepadServerParams"
                         << "device" << m_serial << "selectedGamepadId" << m_selectedGamepadId << "mode"
                         << int(m_selectedGamepadMode) << "enableGamepadUhid" << boolText(wanted) << "changed"
                         << boolText(changed);
    return changed;
}

void Device::restartForGamepadParams()
{
    // The server makes its gamepad support at start: a running session starts again.
    if (updateGamepadServerParams() && running())
        restartScrcpySession();
}

void Device::setSelectedGamepadBinding(qint64 gamepadId, const QString &gamepadName, const QString &gamepadKey)
{
    if (gamepadId == m_selectedGamepadId && gamepadName == m_selectedGamepadName
        && gamepadKey == m_selectedGamepadKey)
        return;
    if (m_controller && m_selectedGamepadId >= 0) {
        KV_DEBUG(logGamepad) << "Device::setSelectedGamepadBinding release held mappings before rebinding"
                             << "device" << m_serial << "previousGamepadId" << m_selectedGamepadId
                             << "nextGamepadId" << gamepadId << "mode" << modeName(m_selectedGamepadMode);
        // Nothing the old controller held stays pressed on the phone.
        m_controller->releaseAllHeldMappings();
    }
    m_selectedGamepadId = gamepadId;
    m_selectedGamepadKey = gamepadKey;
    m_selectedGamepadName = gamepadName;
    Q_EMIT selectedGamepadBindingChanged();
    saveGamepadSelection();
    restartForGamepadParams();
}

void Device::setSelectedGamepadMode(GamepadControlMode mode)
{
    if (mode == m_selectedGamepadMode)
        return;
    m_selectedGamepadMode = mode;
    Q_EMIT selectedGamepadModeChanged();
    saveGamepadSelection();
    restartForGamepadParams();
}

void Device::setGamepadRumbleEnabled(bool enabled)
{
    if (enabled == m_gamepadRumbleEnabled)
        return;
    m_gamepadRumbleEnabled = enabled;
    Q_EMIT gamepadRumbleEnabledChanged();
    saveGamepadSelection();
    // A created virtual gamepad moves to the other back end at once.
    if (m_controller)
        m_controller->setGamepadRumbleBridgeEnabled(enabled);
}

void Device::connectGamepad(Controller *controller)
{
    connect(controller, &Controller::gamepadRumbleChanged, this, &Device::forwardGamepadRumble);
    controller->setGamepadRumbleBridgeEnabled(m_gamepadRumbleEnabled);
    if (m_selectedGamepadId >= 0 && m_selectedGamepadMode == NativeGamepadMode)
        controller->createGamepadUhid();
}

void Device::handleBoundGamepadButtonEvent(qint64 gamepadId, int action, int button, float value)
{
    KV_DEBUG(logGamepad) << "Device::handleBoundGamepadButtonEvent"
                         << "device" << m_serial << "nickname" << nickname() << "boundGamepadId"
                         << m_selectedGamepadId << "eventGamepadId" << gamepadId << "action"
                         << gamepadButtonActionName(action) << "button" << gamepadButtonName(button) << "value"
                         << value;
    if (!m_controller) {
        qWarning().noquote() << "Device::handleBoundGamepadButtonEvent - controller is null";
        return;
    }
    if (m_selectedGamepadMode == NativeGamepadMode) {
        MacroManager::instance()->recordGamepadButtonEvent(m_serial, action, button, value, kRecordSource);
        m_controller->updateGamepadButtonState(button, action == kGamepadButtonDown);
        return;
    }
    const bool handled = m_controller->handleGamepadButtonMapping(action, button);
    KV_DEBUG(logGamepad) << "Device::handleBoundGamepadButtonEvent mapped result"
                         << "device" << m_serial << "button" << gamepadButtonName(button) << "handled"
                         << boolText(handled);
}

void Device::handleBoundGamepadAxisEvent(qint64 gamepadId, int axis, float value)
{
    Q_UNUSED(gamepadId);
    if (!m_controller) {
        KV_DEBUG(logGamepad) << "Device::handleBoundGamepadAxisEvent - controller is null";
        return;
    }
    if (m_selectedGamepadMode == MappedTouchMode) {
        m_controller->handleGamepadAxisMapping(axis, value);
        return;
    }
    MacroManager::instance()->recordGamepadAxisEvent(m_serial, axis, value, kRecordSource);
    m_controller->updateGamepadAxisState(axis, value);
}

void Device::handleBoundGamepadMotionEvent(qint64 gamepadId, int source, float yawRate, float pitchRate,
                                           float rollRate, qint64 timestamp)
{
    const QString sourceName = gamepadMotionSourceName(source);
    KV_DEBUG(logGamepad) << "Device::handleBoundGamepadMotionEvent"
                         << "device" << m_serial << "nickname" << nickname() << "boundGamepadId"
                         << m_selectedGamepadId << "eventGamepadId" << gamepadId << "mode"
                         << modeName(m_selectedGamepadMode) << "source" << sourceName << "yawRate" << yawRate
                         << "pitchRate" << pitchRate << "rollRate" << rollRate << "timestamp" << timestamp;
    if (!m_controller) {
        KV_DEBUG(logGamepad) << "Device::handleBoundGamepadMotionEvent - controller is null";
        if (noControllerLines.due())
            qWarning().noquote() << "GamepadMotionDevice no-controller"
                                 << "device" << m_serial << "eventGamepadId" << gamepadId << "source"
                                 << sourceName;
        return;
    }
    if (m_selectedGamepadMode == NativeGamepadMode) {
        // A virtual gamepad has no motion sensors: the sample goes nowhere.
        KV_DEBUG(logGamepad) << "Device::handleBoundGamepadMotionEvent ignore native mode motion"
                             << "device" << m_serial << "source" << sourceName;
        if (ignoredNativeLines.due())
            qInfo().noquote() << "GamepadMotionDevice ignored-native-mode"
                              << "device" << m_serial << "eventGamepadId" << gamepadId << "source" << sourceName;
        return;
    }
    const bool handled = m_controller->handleGamepadMotionMapping(source, yawRate, pitchRate, rollRate, timestamp);
    KV_DEBUG(logGamepad) << "Device::handleBoundGamepadMotionEvent mapped result"
                         << "device" << m_serial << "source" << sourceName << "handled" << boolText(handled);
    if (mappedResultLines.due())
        qInfo().noquote() << "GamepadMotionDevice mapped-result"
                          << "device" << m_serial << "eventGamepadId" << gamepadId << "mode"
                          << modeName(m_selectedGamepadMode) << "source" << sourceName << "yaw" << yawRate
                          << "pitch" << pitchRate << "handled" << boolText(handled);
}

void Device::logBoundGamepadButtonEvent(qint64 gamepadId, int action, int button, float value)
{
    KV_DEBUG(logGamepad) << "Device::logBoundGamepadButtonEvent"
                         << "device" << m_serial << "nickname" << nickname() << "boundGamepadId"
                         << m_selectedGamepadId << "eventGamepadId" << gamepadId << "action"
                         << gamepadButtonActionName(action) << "button" << gamepadButtonName(button) << "value"
                         << value;
}

void Device::logBoundGamepadAxisEvent(qint64 gamepadId, int axis, float value)
{
    KV_DEBUG(logGamepad) << "Device::logBoundGamepadAxisEvent"
                         << "device" << m_serial << "nickname" << nickname() << "boundGamepadId"
                         << m_selectedGamepadId << "eventGamepadId" << gamepadId << "axis" << gamepadAxisName(axis)
                         << "value" << value;
}

void Device::forwardGamepadRumble(quint16 strongMagnitude, quint16 weakMagnitude)
{
    const bool active = strongMagnitude != 0 || weakMagnitude != 0;
    if (!active && !m_gamepadRumbleActive)
        return;
    m_gamepadRumbleActive = active;
    IGamepadInputAdapter *adapter = IGamepadInputAdapter::instance();
    if (!adapter || m_selectedGamepadId < 0)
        return;
    KV_DEBUG(logGamepad) << "Device::forwardGamepadRumble"
                         << "serial" << m_serial << "gamepadId" << m_selectedGamepadId << "strong"
                         << strongMagnitude << "weak" << weakMagnitude;
    adapter->rumble(m_selectedGamepadId, strongMagnitude, weakMagnitude);
}

void Device::recordLocalMouseEvent(int eventType, double xRatio, double yRatio, int button, int buttons,
                                   int modifiers, const QString &source)
{
    MacroManager::instance()->recordMouseEvent(m_serial, 0, eventType, xRatio, yRatio, button, buttons, modifiers,
                                               source);
}

void Device::recordLocalPinchEvent(int eventType, double xRatio, double yRatio, double centerXRatio,
                                   double centerYRatio, int button, int buttons, int modifiers,
                                   const QString &source)
{
    MacroManager::instance()->recordPinchEvent(m_serial, eventType, xRatio, yRatio, centerXRatio, centerYRatio,
                                               button, buttons, modifiers, source);
}

void Device::recordLocalKeyEvent(int eventType, int key, int modifiers, const QString &text, const QString &source)
{
    MacroManager::instance()->recordKeyEvent(m_serial, eventType, key, modifiers, text, source);
}
