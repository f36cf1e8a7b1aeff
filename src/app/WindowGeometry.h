#pragma once

#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

// Window-placement maths in global screen pixels, without windows or screens,
// so that every rule is checked on its own. The frame is the content grown by
// the decoration margins.
namespace WindowGeometry {

// Space kept free around a window centred at its largest size: 48 pixels per side.
inline constexpr int kCenterFreeSpace = 96;

struct Screen
{
    QRect geometry;
    QRect availableArea;
};

// The frame rectangle of a window: its frame position when it has any
// decoration, else the content's own corner.
QRect capturedFrame(const QRect &content, const QMargins &frameMargins, const QPoint &framePosition);

// The screen whose geometry holds the centre of a non-empty target frame;
// otherwise the current screen, then the primary screen; -1 without screens.
int chooseScreen(const QRect &targetFrame, const QList<Screen> &screens, int currentScreen, int primaryScreen);

// Fits a frame into an area: no larger than the area, and moved inside it.
// An empty area leaves the frame as it is.
QRect clampToArea(const QRect &frame, const QRect &area);

struct RestorePlan
{
    int screen = -1;       // index into the screens, -1 when there is none
    QPoint frameTopLeft;   // where the frame's corner goes
    QSize contentSize;     // the content size to set, at least 1 x 1
};

RestorePlan planRestore(const QRect &stored, bool storedAsFrame, const QMargins &frameMargins,
                        const QList<Screen> &screens, int currentScreen, int primaryScreen);

struct CenterPlan
{
    QSize contentSize;
    QPoint frameTopLeft;
};

// Shrinks the content where it does not fit the area less the free space and
// the margins, then centres the frame in the area.
CenterPlan planCenter(const QRect &availableArea, const QMargins &frameMargins, const QSize &contentSize);

} // namespace WindowGeometry
