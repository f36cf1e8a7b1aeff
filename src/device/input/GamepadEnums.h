#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

// The numbering of desktop game-controller elements that the whole program
// shares. The numbers are stored in recorded macro events (with the names of
// GamepadNames.h), so they never change.
class GamepadEnums
{
    Q_GADGET
    QML_ELEMENT
    QML_UNCREATABLE("GamepadEnums is an enum container")

public:
    enum Button {
        UnknownButton = -1,
        South = 0,
        East = 1,
        West = 2,
        North = 3,
        Back = 4,
        Guide = 5,
        Start = 6,
        LeftStick = 7,
        RightStick = 8,
        LeftShoulder = 9,
        RightShoulder = 10,
        DpadUp = 11,
        DpadDown = 12,
        DpadLeft = 13,
        DpadRight = 14,
    };
    Q_ENUM(Button)

    enum Axis {
        UnknownAxis = -1,
        LeftX = 0,
        LeftY = 1,
        RightX = 2,
        RightY = 3,
        LeftTrigger = 4,
        RightTrigger = 5,
    };
    Q_ENUM(Axis)

    enum Stick {
        UnknownStick = -1,
        LeftStickSource = 0,
        RightStickSource = 1,
    };
    Q_ENUM(Stick)

    enum Motion {
        UnknownMotion = -1,
        GyroMotion = 0,
        AccelerometerMotion = 1,
        RotationVectorMotion = 2,
    };
    Q_ENUM(Motion)

    enum InputType {
        ButtonInput = 0,
        AxisInput = 1,
        StickInput = 2,
        MotionInput = 3,
    };
    Q_ENUM(InputType)
};
