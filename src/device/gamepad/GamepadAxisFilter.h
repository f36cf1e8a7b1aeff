#pragma once

#include <QtCore/QtGlobal>

#include <array>

// Sticks (axes 0 to 3): clamped to -1..1, rounded to steps of 0.01 (halves
// away from zero), 0 when the magnitude is at most 0.03. Triggers (4 and 5):
// 0 when the magnitude is at most 0.02. Other axes pass unchanged.
float shapeGamepadAxisValue(int axis, float value);

// Decides which shaped axis values become events, from the values and the
// times (milliseconds on a monotonic clock) at which they arrive: a value
// equal to the last one passed is dropped; a stick that was quiet for 4 s
// wakes only on a move of 0.18 or more within its first 120 ms; small moves
// of a stick in one direction pass at most once every 8 ms.
class GamepadAxisFilter
{
public:
    static constexpr int kAxisCount = 6;

    // True when the value is to be passed on; the state then takes it.
    bool accept(int axis, float value, qint64 nowMs);
    void reset();

private:
    struct AxisState
    {
        float lastValue = 0.0f;
        bool hasLastValue = false;
        qint64 lastEmitMs = 0;
        qint64 lastSampleMs = 0;
        qint64 suppressUntilMs = 0;
    };
    std::array<AxisState, kAxisCount> m_axes{};
};
