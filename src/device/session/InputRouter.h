#pragma once

#include "device/session/LocalActionExecutor.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class Controller;

// Stands between a producer of input records and the executor: it owns one
// LocalActionExecutor and hands every record to it unchanged.
class InputRouter : public QObject
{
    Q_OBJECT

public:
    explicit InputRouter(QObject *parent = nullptr);

    LocalActionExecutor *executor() const { return m_executor.data(); }

    void execute(Controller *controller, const LocalAction &action);
    void handleKeyEvent(Controller *controller, const LocalKeyEvent &event, const QString &text);
    void handleMouseButtonEvent(Controller *controller, const LocalMouseButtonEvent &event, double showWidth,
                                double showHeight);
    void handleMouseMoveEvent(Controller *controller, const LocalMouseMoveEvent &event, double showWidth,
                              double showHeight);
    // False without an executor; else the executor's answer.
    bool handleWheelEvent(Controller *controller, const LocalWheelEvent &event, double showWidth,
                          double showHeight);
    void handleTextInput(Controller *controller, const LocalTextInput &input);
    void handlePinchEvent(Controller *controller, const LocalPinchEvent &event, double showWidth,
                          double showHeight);

private:
    QPointer<LocalActionExecutor> m_executor;
};
