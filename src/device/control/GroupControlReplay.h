#pragma once

#include <QtCore/QSize>
#include <QtCore/QtTypes>

class ControlMsg;

// One touch sequence (down ... up) of a pointer replayed on a group-control
// follower: every event of it is moved by the same offset and delayed by the
// delay drawn at its down.
struct GroupTouchTrack
{
    qint32 offsetX = 0;
    qint32 offsetY = 0;
    qint32 delay = 0;
    // Milliseconds on the follower's group clock when its latest event is due.
    qint64 dueTime = 0;
};

// Spread of the replay delay around the base: a tenth of it, 10 to 100 ms.
constexpr int kGroupReplayMinSpreadMs = 10;
constexpr int kGroupReplayMaxSpreadMs = 100;

// Spread of the replay delay for a base delay of at least 1 ms.
int groupReplaySpreadMs(int baseDelayMs);
// The delay of one replayed message: base - spread + r with r uniform in
// 0..2*spread taken from random32; never negative; 0 for a base below 1 ms.
int groupReplayDelayMs(int baseDelayMs, quint32 random32);

// Rounds halves away from zero.
qint32 roundHalfAwayFromZero(double v);

// The follower's copy of a host message: a touch's point and frame size
// scaled by the ratio of the frame sizes when both are valid, else unchanged.
ControlMsg groupControlCopyForTarget(const ControlMsg &hostMessage, const QSize &hostFrameSize,
                                     const QSize &targetFrameSize);
