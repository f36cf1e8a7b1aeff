// The commands a viewer of a shared group sends on its stream's control
// channel, run on the phone through the same Controller and Device
// operations as local input, within the viewer's control right. Nothing is
// answered: refusals and malformed texts are silent.
#include "device/session/Device.h"

#include "device/control/ControlMsg.h"
#include "device/control/Controller.h"
#include "device/session/DeviceGroupLink.h"
#include "device/session/RemoteCommand.h"

#include <QtCore/QRect>

namespace {

// Desktop mouse event codes as the viewer sends them.
constexpr int kPress = 2;
constexpr int kRelease = 3;
constexpr int kMove = 5;
// Desktop key event codes.
constexpr int kKeyPress = 6;
constexpr int kKeyRelease = 7;
// The five mouse buttons, which are also the phone's button bits.
constexpr int kButtonMask = 0x1F;

bool isSingleButton(int button)
{
    return button == 1 || button == 2 || button == 4 || button == 8 || button == 16;
}

// The viewer's frame when it gives one, otherwise the phone's decoded frame.
QSize remoteFrameSize(const RemoteCommand &command, QSize decoded)
{
    if (command.frameWidth >= 1 && command.frameHeight >= 1)
        return {command.frameWidth, command.frameHeight};
    return decoded;
}

void sendTouch(Controller *controller, quint64 pointerId, int action, int actionButton, int buttons, QPoint at,
               QSize frame, float pressure)
{
    ControlMsg message;
    message.setTouchEvent(pointerId, action, actionButton, buttons, QRect(at, frame), pressure);
    controller->send(message);
}

} // namespace

void Device::handleRemoteCommand(const QString &command, bool viewerMayControl)
{
    runRemoteCommand(RemoteCommand::parse(command), viewerMayControl, nullptr);
}

void Device::runRemoteCommand(const RemoteCommand &command, bool viewerMayControl, RemoteHeldInput *held)
{
    if (command.kind == RemoteCommand::Invalid)
        return;
    if (!viewerMayControl && !command.isStreamCommand())
        return;
    Controller *controller = m_controller.data();
    if (command.needsController() && !controller)
        return;
    DeviceGroupLink *group = groupLink();

    switch (command.kind) {
    case RemoteCommand::Touch:
        return runRemoteTouch(command, held);
    case RemoteCommand::Pinch:
        return runRemotePinch(command, held);
    case RemoteCommand::Key:
        controller->handleKeyEvent(command.eventType, command.key, command.modifiers, command.text, false);
        if (held && command.eventType == kKeyPress)
            held->keys.insert(command.key, {command.modifiers, command.text});
        else if (held && command.eventType == kKeyRelease)
            held->keys.remove(command.key);
        return;
    case RemoteCommand::Text:
        return controller->actionInputText(command.text);
    case RemoteCommand::GamepadButton: {
        const bool pressed = command.action == 0;
        controller->updateGamepadButtonState(command.button, pressed);
        if (held && pressed)
            held->gamepadButtons.insert(command.button);
        else if (held)
            held->gamepadButtons.remove(command.button);
        return;
    }
    case RemoteCommand::GamepadAxis:
        return controller->updateGamepadAxisState(command.axis, float(command.value));
    case RemoteCommand::StartScrcpy:
    case RemoteCommand::RestartScrcpy:
        return runRemoteStreamCommand(command);
    case RemoteCommand::StopScrcpy:
        return stopScrcpySession();
    case RemoteCommand::GroupSettings:
        if (group) {
            for (const auto &[setting, value] : command.groupSettings)
                group->setGroupStreamSetting(DeviceGroupLink::StreamSetting(setting), value);
        }
        return;
    case RemoteCommand::SetHostOn:
        setIsHostDevice(true);
        if (group)
            group->setGroupHostDevice(this);
        return;
    case RemoteCommand::SetHostOff:
        setIsHostDevice(false);
        if (group && group->groupHostDevice() == this)
            group->setGroupHostDevice(nullptr);
        return;
    case RemoteCommand::UiPortrait:
    case RemoteCommand::UiLandscape:
        if (group)
            group->setGroupOrientation(command.kind == RemoteCommand::UiPortrait ? 0 : 1);
        return;
    case RemoteCommand::Back:
        return controller->actionBack();
    case RemoteCommand::Home:
        return controller->actionHome();
    case RemoteCommand::Task:
        return controller->actionShowTaskList();
    case RemoteCommand::Wake:
        return controller->actionWakeUp();
    case RemoteCommand::Sleep:
        return controller->actionSleep();
    case RemoteCommand::Rotate:
        return controller->actionRotateScreen();
    case RemoteCommand::Reboot:
        return controller->actionReboot();
    case RemoteCommand::Shutdown:
        return controller->actionShutdown();
    case RemoteCommand::VolumeUp:
        return controller->actionVolumeUp();
    case RemoteCommand::VolumeDown:
        return controller->actionVolumeDown();
    case RemoteCommand::SwipeUp:
        return controller->actionSwipeUp();
    case RemoteCommand::SwipeDown:
        return controller->actionSwipeDown();
    case RemoteCommand::SwipeLeft:
        return controller->actionSwipeLeft();
    case RemoteCommand::SwipeRight:
        return controller->actionSwipeRight();
    case RemoteCommand::DimScreen:
        return dimScreen();
    case RemoteCommand::RestoreScreenBrightness:
        return restoreScreenBrightness();
    case RemoteCommand::Invalid:
        return;
    }
}

void Device::runRemoteTouch(const RemoteCommand &command, RemoteHeldInput *held)
{
    const QSize frame = remoteFrameSize(command, m_frameSize);
    if (frame.isEmpty())
        return;
    int action = 0;
    float pressure = 1.0f;
    switch (command.eventType) {
    case kPress:
        action = AndroidMotionAction::Down;
        break;
    case kMove:
        action = AndroidMotionAction::Move;
        break;
    case kRelease:
        action = AndroidMotionAction::Up;
        pressure = 0.0f;
        break;
    default:
        return;
    }
    const int actionButton = isSingleButton(command.button) ? command.button : 0;
    const QPoint at(command.x, command.y);
    sendTouch(m_controller.data(), command.pointerId, action, actionButton, command.buttons & kButtonMask, at, frame,
              pressure);
    if (!held)
        return;
    if (command.eventType == kPress)
        held->touches.insert(command.pointerId, {at.x(), at.y(), frame.width(), frame.height(), actionButton});
    else if (command.eventType == kRelease)
        held->touches.remove(command.pointerId);
    else if (auto it = held->touches.find(command.pointerId); it != held->touches.end())
        *it = {at.x(), at.y(), frame.width(), frame.height(), it->button};
}

void Device::runRemotePinch(const RemoteCommand &command, RemoteHeldInput *held)
{
    const QSize frame = remoteFrameSize(command, m_frameSize);
    if (frame.isEmpty())
        return;
    const double width = frame.width();
    const double height = frame.height();
    const RemoteHeldInput::Pinch pinch{command.xRatio * width, command.yRatio * height, command.centerXRatio * width,
                                       command.centerYRatio * height, command.button, command.buttons,
                                       width, height};
    Controller *controller = m_controller.data();
    switch (command.eventType) {
    case kPress:
        controller->beginPinchGestureWithSize(pinch.x, pinch.y, pinch.centerX, pinch.centerY, pinch.button,
                                              pinch.buttons, width, height);
        break;
    case kMove:
        controller->updatePinchGestureWithSize(pinch.x, pinch.y, pinch.centerX, pinch.centerY, pinch.button,
                                               pinch.buttons, width, height);
        break;
    case kRelease:
        controller->endPinchGestureWithSize(pinch.x, pinch.y, pinch.centerX, pinch.centerY, pinch.button,
                                            pinch.buttons, width, height);
        break;
    default:
        return;
    }
    if (!held)
        return;
    held->pinchActive = command.eventType != kRelease && (command.eventType == kPress || held->pinchActive);
    held->pinch = pinch;
}

void Device::runRemoteStreamCommand(const RemoteCommand &command)
{
    m_isBigView = command.hasIsBigView ? command.isBigView : m_isBigView;
    Q_EMIT isBigViewChanged();
    applyConsumerStreamSettings(command.object);
    if (command.kind == RemoteCommand::RestartScrcpy)
        restartScrcpySession();
    else
        startScrcpySession();
}

void Device::releaseRemoteHeldInput(RemoteHeldInput &held)
{
    Controller *controller = m_controller.data();
    if (controller && !held.isEmpty()) {
        for (auto it = held.touches.cbegin(); it != held.touches.cend(); ++it) {
            const RemoteHeldInput::Touch &touch = it.value();
            sendTouch(controller, it.key(), AndroidMotionAction::Up, touch.button, 0, QPoint(touch.x, touch.y),
                      QSize(touch.frameWidth, touch.frameHeight), 0.0f);
        }
        if (held.pinchActive) {
            const RemoteHeldInput::Pinch &pinch = held.pinch;
            controller->endPinchGestureWithSize(pinch.x, pinch.y, pinch.centerX, pinch.centerY, pinch.button, 0,
                                                pinch.width, pinch.height);
        }
        for (int button : std::as_const(held.gamepadButtons))
            controller->updateGamepadButtonState(button, false);
        for (auto it = held.keys.cbegin(); it != held.keys.cend(); ++it)
            controller->handleKeyEvent(kKeyRelease, it.key(), it->modifiers, it->text, false);
    }
    held.clear();
}
