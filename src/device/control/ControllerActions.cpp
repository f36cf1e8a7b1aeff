// The one-shot actions a user fires at a phone: its system keys and screen
// rotation as control messages, and the phone actions that run adb.
#include "device/control/Controller.h"

#include "device/adb/AdbPhoneOperations.h"
#include "device/control/ControllerOwner.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

namespace {

constexpr AndroidKeyeventAction kKeyDown = 0;
constexpr AndroidKeyeventAction kKeyUp = 1;

// Android key codes of the system keys.
constexpr AndroidKeycode kKeycodeHome = 3;
constexpr AndroidKeycode kKeycodeBack = 4;
constexpr AndroidKeycode kKeycodeVolumeUp = 24;
constexpr AndroidKeycode kKeycodeVolumeDown = 25;
constexpr AndroidKeycode kKeycodeAppSwitch = 187;
constexpr AndroidKeycode kKeycodeSleep = 223;
constexpr AndroidKeycode kKeycodeWakeUp = 224;

} // namespace

bool Controller::sendKeycode(AndroidKeyeventAction action, AndroidKeycode keycode, AndroidMetastate metastate)
{
    ControlMsg msg(ControlMsgType::InjectKeycode);
    msg.setInjectKeycode(action, keycode, 0, metastate);
    return sendControlMessage(msg, false, true);
}

void Controller::pressKey(AndroidKeycode keycode)
{
    sendKeycode(kKeyDown, keycode, 0);
    sendKeycode(kKeyUp, keycode, 0);
}

void Controller::actionHome()
{
    pressKey(kKeycodeHome);
}

void Controller::actionBack()
{
    pressKey(kKeycodeBack);
}

void Controller::actionShowTaskList()
{
    pressKey(kKeycodeAppSwitch);
}

void Controller::actionSleep()
{
    pressKey(kKeycodeSleep);
}

void Controller::actionWakeUp()
{
    pressKey(kKeycodeWakeUp);
}

void Controller::actionVolumeUp()
{
    pressKey(kKeycodeVolumeUp);
}

void Controller::actionVolumeDown()
{
    pressKey(kKeycodeVolumeDown);
}

void Controller::actionRotateScreen()
{
    ControlMsg msg(ControlMsgType::RotateDevice);
    send(msg);
}

void Controller::actionReboot()
{
    if (!m_owner) {
        qWarning() << "Controller::actionReboot - m_device is null";
        return;
    }
    (void)QtConcurrent::run(QThreadPool::globalInstance(), adbReboot, m_owner->adbConnectionSerial());
}

void Controller::actionShutdown()
{
    if (!m_owner) {
        qWarning() << "Controller::actionShutdown - m_device is null";
        return;
    }
    (void)QtConcurrent::run(QThreadPool::globalInstance(), adbPowerOff, m_owner->adbConnectionSerial());
}

