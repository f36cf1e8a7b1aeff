#include "device/session/LocalActionExecutor.h"

#include "device/control/Controller.h"

#include <QtCore/QEvent>

LocalActionExecutor::LocalActionExecutor(QObject *parent) : QObject(parent) {}

int LocalActionExecutor::qtButtonForNumber(int button)
{
    switch (button) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::RightButton;
    case 3:
        return Qt::MiddleButton;
    case 4:
        return Qt::BackButton;
    case 5:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;
    }
}

void LocalActionExecutor::execute(Controller *controller, const LocalAction &action)
{
    if (!controller)
        return;
    switch (LocalActionKind(action.kind)) {
    case LocalActionKind::Home:
        controller->actionHome();
        break;
    case LocalActionKind::Back:
        controller->actionBack();
        break;
    case LocalActionKind::TaskList:
        controller->actionShowTaskList();
        break;
    case LocalActionKind::SwipeUp:
        controller->actionSwipeUp();
        break;
    case LocalActionKind::SwipeDown:
        controller->actionSwipeDown();
        break;
    case LocalActionKind::SwipeLeft:
        controller->actionSwipeLeft();
        break;
    case LocalActionKind::SwipeRight:
        controller->actionSwipeRight();
        break;
    case LocalActionKind::VolumeUp:
        controller->actionVolumeUp();
        break;
    case LocalActionKind::VolumeDown:
        controller->actionVolumeDown();
        break;
    case LocalActionKind::Sleep:
        controller->actionSleep();
        break;
    case LocalActionKind::WakeUp:
        controller->actionWakeUp();
        break;
    case LocalActionKind::Reboot:
        controller->actionReboot();
        break;
    case LocalActionKind::Shutdown:
        controller->actionShutdown();
        break;
    case LocalActionKind::RotateScreen:
        controller->actionRotateScreen();
        break;
    case LocalActionKind::ResetVideo:
        controller->resetVideo();
        break;
    }
}

void LocalActionExecutor::handleKeyEvent(Controller *controller, const LocalKeyEvent &event, const QString &text)
{
    if (!controller)
        return;
    const int type = event.released == 1 ? QEvent::KeyRelease : QEvent::KeyPress;
    controller->handleKeyEvent(type, event.key, event.modifiers, text, event.autoRepeat);
}

void LocalActionExecutor::handleMouseButtonEvent(Controller *controller, const LocalMouseButtonEvent &event,
                                                 double showWidth, double showHeight)
{
    if (!controller)
        return;
    if (showWidth > 0 && showHeight > 0)
        controller->updateSystemCursorPos(event.x / showWidth, event.y / showHeight);
    if (controller->handleMouseButtonMapping(event.button, event.released == 0))
        return;
    const int type = event.released == 0   ? QEvent::MouseButtonPress
                     : event.released == 1 ? QEvent::MouseButtonRelease
                                           : QEvent::MouseMove;
    controller->handleMouseEventWithSize(type, event.x, event.y, qtButtonForNumber(event.button), event.buttons,
                                         showWidth, showHeight);
}

void LocalActionExecutor::handleMouseMoveEvent(Controller *controller, const LocalMouseMoveEvent &event,
                                               double showWidth, double showHeight)
{
    if (!controller)
        return;
    controller->handleMouseEventWithSize(QEvent::MouseMove, event.x, event.y, Qt::NoButton, event.buttons,
                                         showWidth, showHeight);
}

bool LocalActionExecutor::handleWheelEvent(Controller *controller, const LocalWheelEvent &event, double showWidth,
                                           double showHeight)
{
    if (!controller)
        return false;
    if (!controller->handleMouseWheelMapping(event.angleDeltaY, event.x, event.y, showWidth, showHeight))
        controller->sendScrollEventWithSize(event.buttons, event.angleDeltaX, event.angleDeltaY, event.x, event.y,
                                            showWidth, showHeight);
    return true;
}

void LocalActionExecutor::handleTextInput(Controller *controller, const LocalTextInput &input)
{
    if (!controller || input.text.isEmpty())
        return;
    controller->actionInputText(input.text);
}

void LocalActionExecutor::handlePinchEvent(Controller *controller, const LocalPinchEvent &event, double showWidth,
                                           double showHeight)
{
    if (!controller || !(showWidth > 0 && showHeight > 0))
        return;
    switch (event.phase) {
    case LocalPinchEvent::Begin:
        controller->beginPinchGestureWithSize(event.x, event.y, event.centerX, event.centerY, event.button,
                                              event.buttons, showWidth, showHeight);
        break;
    case LocalPinchEvent::Update:
        controller->updatePinchGestureWithSize(event.x, event.y, event.centerX, event.centerY, event.button,
                                               event.buttons, showWidth, showHeight);
        break;
    case LocalPinchEvent::End:
        controller->endPinchGestureWithSize(event.x, event.y, event.centerX, event.centerY, event.button,
                                            event.buttons, showWidth, showHeight);
        break;
    default:
        break;
    }
}
