#pragma once

#include <QtCore/QString>
#include <QtCore/QtTypes>

// Desktop input for one phone as value records. The origin names the
// producer: 0 key, mouse, wheel and text records of the views and of Zizo
// runs, 6 the views' pinch, 8 local actions of the phone itself and of Zizo
// runs. Coordinates are in the view's own units; the view size travels
// beside the record. Times are milliseconds since the epoch.

namespace LocalInputOrigin {
inline constexpr qint32 View = 0;
inline constexpr qint32 ViewPinch = 6;
inline constexpr qint32 LocalAction = 8;
} // namespace LocalInputOrigin

// Kinds of local action; any other value is ignored.
enum class LocalActionKind : qint32 {
    Home = 1,
    Back = 2,
    TaskList = 3,
    SwipeUp = 4,
    SwipeDown = 5,
    SwipeLeft = 6,
    SwipeRight = 7,
    VolumeUp = 8,
    VolumeDown = 9,
    Sleep = 10,
    WakeUp = 11,
    Reboot = 12,
    Shutdown = 13,
    RotateScreen = 14,
    ResetVideo = 15,
};

struct LocalAction
{
    qint32 origin = 0;
    qint32 kind = 0;
};

struct LocalKeyEvent
{
    qint32 origin = 0;
    qint32 key = 0;
    qint32 modifiers = 0;
    bool autoRepeat = false;
    // 1 for a release, 0 for a press.
    qint32 released = 0;
    qint64 time = 0;
};

struct LocalMouseButtonEvent
{
    qint32 origin = 0;
    // 1 left, 2 right, 3 middle, 4 back, 5 forward, 0 none.
    qint32 button = 0;
    // Qt's mouse buttons held.
    qint32 buttons = 0;
    double x = 0;
    double y = 0;
    // 0 press, 1 release, any other value a move.
    qint32 released = 0;
    qint64 time = 0;
};

struct LocalMouseMoveEvent
{
    qint32 origin = 0;
    qint32 buttons = 0;
    double x = 0;
    double y = 0;
    qint64 time = 0;
};

struct LocalWheelEvent
{
    qint32 origin = 0;
    qint32 buttons = 0;
    double x = 0;
    double y = 0;
    // Qt's wheel angle deltas, eighths of a degree.
    double angleDeltaX = 0;
    double angleDeltaY = 0;
    qint64 time = 0;
};

struct LocalTextInput
{
    qint32 origin = 0;
    QString text;
    qint64 time = 0;
};

struct LocalPinchEvent
{
    enum Phase : qint32 { Begin = 0, Update = 1, End = 2 };

    qint32 origin = 0;
    qint32 phase = Begin;
    // The primary finger.
    double x = 0;
    double y = 0;
    double centerX = 0;
    double centerY = 0;
    // Qt's button and buttons of the mouse event that drives the pinch.
    qint32 button = 0;
    qint32 buttons = 0;
};
