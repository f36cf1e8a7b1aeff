#include "device/session/InputRouter.h"

#include "device/session/LocalActionExecutor.h"

InputRouter::InputRouter(QObject *parent) : QObject(parent), m_executor(new LocalActionExecutor(this)) {}

void InputRouter::execute(Controller *controller, const LocalAction &action)
{
    if (m_executor)
        m_executor->execute(controller, action);
}

void InputRouter::handleKeyEvent(Controller *controller, const LocalKeyEvent &event, const QString &text)
{
    if (m_executor)
        m_executor->handleKeyEvent(controller, event, text);
}

void InputRouter::handleMouseButtonEvent(Controller *controller, const LocalMouseButtonEvent &event,
                                         double showWidth, double showHeight)
{
    if (m_executor)
        m_executor->handleMouseButtonEvent(controller, event, showWidth, showHeight);
}

void InputRouter::handleMouseMoveEvent(Controller *controller, const LocalMouseMoveEvent &event, double showWidth,
                                       double showHeight)
{
    if (m_executor)
        m_executor->handleMouseMoveEvent(controller, event, showWidth, showHeight);
}

bool InputRouter::handleWheelEvent(Controller *controller, const LocalWheelEvent &event, double showWidth,
                                   double showHeight)
{
    return m_executor && m_executor->handleWheelEvent(controller, event, showWidth, showHeight);
}

void InputRouter::handleTextInput(Controller *controller, const LocalTextInput &input)
{
    if (m_executor)
        m_executor->handleTextInput(controller, input);
}

void InputRouter::handlePinchEvent(Controller *controller, const LocalPinchEvent &event, double showWidth,
                                   double showHeight)
{
    if (m_executor)
        m_executor->handlePinchEvent(controller, event, showWidth, showHeight);
}
