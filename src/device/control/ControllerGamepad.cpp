// The phone's virtual gamepad: the held buttons, sticks and triggers of the
// bound desktop controller, handed to the bridge program on the phone (which
// can rumble) or sent as UHID reports of a HID gamepad the phone's server
// creates.
#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControllerOwner.h"
#include "device/input/AndroidGamepadBridge.h"
#include "device/input/GamepadEnums.h"

QString Controller::serial() const
{
    return m_owner ? m_owner->adbConnectionSerial() : QString();
}

void Controller::resetGamepadState()
{
    m_gamepadCreated = false;
    m_gamepad = VirtualGamepadState();
}

void Controller::sendGamepadState()
{
    if (!m_gamepadCreated)
        return;
    if (m_gamepadBridge) {
        m_gamepadBridge->updateState(gamepadBridgeState(m_gamepad));
        return;
    }
    ControlMsg msg(ControlMsgType::UhidInput);
    msg.setUhidInput(kGamepadUhidId, gamepadUhidReport(m_gamepad));
    sendControlMessage(msg, false, true);
}

void Controller::createGamepadUhid()
{
    if (m_gamepadCreated)
        return;
    if (m_gamepadUseBridge && m_owner) {
        m_gamepadBridge = new AndroidGamepadBridge(serial(), this);
        connect(m_gamepadBridge, &AndroidGamepadBridge::rumbleChanged, this, &Controller::gamepadRumbleChanged);
        connect(m_gamepadBridge, &AndroidGamepadBridge::failed, this, &Controller::fallBackFromGamepadBridge);
        m_gamepadCreated = true;
        m_gamepadBridge->start();
        KV_DEBUG(logGamepad) << "Controller::createGamepadUhid using rumble bridge"
                             << "device" << serial();
        sendGamepadState();
        return;
    }
    ControlMsg msg(ControlMsgType::UhidCreate);
    msg.setUhidCreate(kGamepadUhidId, kGamepadVendorId, kGamepadProductId, QLatin1String(kGamepadUhidName),
                      gamepadReportDescriptor());
    sendControlMessage(msg, false, true);
    m_gamepadCreated = true;
    KV_DEBUG(logGamepad) << "Controller::createGamepadUhid"
                         << "device" << serial() << "hidId" << kGamepadUhidId << "descriptorSize"
                         << kGamepadReportDescriptor.size();
    sendGamepadState();
}

void Controller::fallBackFromGamepadBridge(const QString &reason)
{
    AndroidGamepadBridge *bridge = m_gamepadBridge;
    if (!bridge)
        return;
    qWarning().noquote() << "Controller: gamepad rumble bridge unavailable, falling back to UHID gamepad" << serial()
                         << reason;
    bridge->disconnect(this);
    bridge->deleteLater();
    m_gamepadBridge = nullptr;

    // What is held on the desktop controller reaches the new gamepad at once.
    const VirtualGamepadState held = m_gamepad;
    m_gamepadUseBridge = false;
    resetGamepadState();
    createGamepadUhid();
    m_gamepad = held;
    sendGamepadState();
}

void Controller::destroyGamepadUhid()
{
    if (!m_gamepadCreated)
        return;
    if (AndroidGamepadBridge *bridge = m_gamepadBridge) {
        m_gamepadBridge = nullptr;
        // Its last rumble report (a stop) still reaches the desktop controller.
        bridge->stop();
        bridge->disconnect(this);
        bridge->deleteLater();
        resetGamepadState();
        KV_DEBUG(logGamepad) << "Controller::destroyGamepadUhid stopped rumble bridge"
                             << "device" << serial();
        return;
    }
    ControlMsg msg(ControlMsgType::UhidDestroy);
    msg.setUhidDestroy(kGamepadUhidId);
    sendControlMessage(msg, false, true);
    resetGamepadState();
    KV_DEBUG(logGamepad) << "Controller::destroyGamepadUhid"
                         << "device" << serial() << "hidId" << kGamepadUhidId;
}

void Controller::setGamepadRumbleBridgeEnabled(bool enabled)
{
    if (enabled == m_gamepadUseBridge)
        return;
    if (m_gamepadCreated) {
        // The gamepad moves to the other back end with everything released.
        destroyGamepadUhid();
        m_gamepadUseBridge = enabled;
        createGamepadUhid();
        return;
    }
    m_gamepadUseBridge = enabled;
}

void Controller::updateGamepadButtonState(int button, bool pressed)
{
    if (!m_gamepadCreated)
        createGamepadUhid();
    if (unsigned(button) > unsigned(kGamepadHighestButton)) {
        KV_DEBUG(logGamepad) << "Controller::updateGamepadButtonState ignore unmapped button"
                             << "button" << button;
        return;
    }
    if (pressed)
        m_gamepad.buttons |= gamepadButtonBit(button);
    else
        m_gamepad.buttons &= ~gamepadButtonBit(button);
    sendGamepadState();
}

void Controller::updateGamepadAxisState(int axis, float value)
{
    if (!m_gamepadCreated)
        createGamepadUhid();
    if (axis == GamepadEnums::UnknownAxis)
        return;
    // Another unknown axis stores nothing and resends the unchanged state.
    setGamepadAxis(m_gamepad, axis, value);
    sendGamepadState();
}
