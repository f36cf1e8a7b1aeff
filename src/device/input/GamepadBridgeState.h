#pragma once

#include <QtCore/QtTypes>

// What the phone's virtual controller is told: an 11-button mask and eight
// axes, already in the phone's units (sticks -32768 to 32767, triggers 0 to
// 1023, hat -1 to 1). Button bits, in order: South, East, West, North,
// LeftShoulder, RightShoulder, Back, Start, Guide, LeftStick, RightStick.
struct GamepadBridgeState
{
    quint32 buttons = 0;
    qint32 leftStickX = 0;
    qint32 leftStickY = 0;
    qint32 rightStickX = 0;
    qint32 rightStickY = 0;
    qint32 leftTrigger = 0;
    qint32 rightTrigger = 0;
    qint32 hatX = 0;
    qint32 hatY = 0;

    friend bool operator==(const GamepadBridgeState &, const GamepadBridgeState &) = default;
};
