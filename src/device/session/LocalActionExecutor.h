#pragma once

#include "device/session/LocalInputRecords.h"

#include <QtCore/QObject>

class Controller;

// The one place where desktop input records become calls on a phone's
// Controller. Mouse buttons and wheel turns are offered to key mapping first
// and sent as plain events only when no mapping took them. Every operation
// does nothing for a null Controller (a phone without a control connection
// drops desktop input).
class LocalActionExecutor : public QObject
{
    Q_OBJECT

public:
    explicit LocalActionExecutor(QObject *parent = nullptr);

    void execute(Controller *controller, const LocalAction &action);
    void handleKeyEvent(Controller *controller, const LocalKeyEvent &event, const QString &text);
    void handleMouseButtonEvent(Controller *controller, const LocalMouseButtonEvent &event, double showWidth,
                                double showHeight);
    void handleMouseMoveEvent(Controller *controller, const LocalMouseMoveEvent &event, double showWidth,
                              double showHeight);
    // True when a Controller was there, whether or not key mapping took the wheel.
    bool handleWheelEvent(Controller *controller, const LocalWheelEvent &event, double showWidth,
                          double showHeight);
    void handleTextInput(Controller *controller, const LocalTextInput &input);
    void handlePinchEvent(Controller *controller, const LocalPinchEvent &event, double showWidth,
                          double showHeight);

    // The Qt button flag of a record's button number (1 to 5); 0 for others.
    static int qtButtonForNumber(int button);
};
