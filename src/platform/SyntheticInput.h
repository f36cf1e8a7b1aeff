#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>

// The system's pointer below the toolkit: a listen-only feed of the mouse's
// raw relative motion and buttons (it never changes or swallows events), the
// cursor warp, and detaching the cursor from mouse motion. Signals arrive on
// the thread that made the object (the main thread).
class SyntheticInput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // This platform's implementation, or null where it has none.
    static SyntheticInput *create(QObject *parent = nullptr);

    // Names the platform in the logs ("X11", ...).
    virtual QString platformName() const = 0;
    // Makes the raw listener once; false when the system has none to give.
    virtual bool ensureRawPointerListener() = 0;
    // A made listener reports only while enabled.
    virtual void setRawPointerListening(bool enabled) = 0;
    // Whole pixels: the point is rounded halves away from zero.
    virtual void warpCursor(const QPointF &global) = 0;
    // True when the system did it; a platform that cannot answers false.
    virtual bool setCursorDetached(bool detached) = 0;

Q_SIGNALS:
    // Relative motion in device units, with the pointer's global position.
    void rawPointerMotion(double dx, double dy, const QPointF &global);
    // Buttons numbered 0 left, 1 right, 2 middle, 3 and 4 the side buttons;
    // other buttons are not reported.
    void rawPointerButton(int button, bool pressed);
    // The system had switched the listener off and it was switched on again.
    void rawPointerListenerReenabled();
};
