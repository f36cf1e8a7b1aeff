#pragma once

#include <QtCore/QtTypes>

// One reading of a game controller's motion sensor.
struct GamepadMotionSample
{
    // 0 gyroscope, 1 accelerometer, 2 rotation vector.
    int source = 0;
    float yawRate = 0;
    float pitchRate = 0;
    float rollRate = 0;
    // Wall-clock milliseconds of the reading.
    qint64 timestamp = 0;
};
