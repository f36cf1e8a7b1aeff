#include "device/gamepad/GamepadAxisFilter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFirstTriggerAxis = 4;
constexpr double kStickDeadZone = 0.03;
constexpr double kTriggerDeadZone = 0.02;
constexpr float kSameValue = 0.0005f;
constexpr qint64 kIdleMs = 4000;
constexpr qint64 kWakeWindowMs = 120;
constexpr float kWakeMagnitude = 0.18f;
constexpr float kLargeStep = 0.08f;
constexpr qint64 kSmallStepIntervalMs = 8;

bool isStick(int axis)
{
    return axis >= 0 && axis < kFirstTriggerAxis;
}

} // namespace

float shapeGamepadAxisValue(int axis, float value)
{
    if (isStick(axis)) {
        const double clamped = std::clamp(static_cast<double>(value), -1.0, 1.0);
        // std::round takes halves away from zero.
        const double rounded = std::round(clamped * 100.0) / 100.0;
        return std::abs(rounded) <= kStickDeadZone ? 0.0f : static_cast<float>(rounded);
    }
    if (axis == kFirstTriggerAxis || axis == kFirstTriggerAxis + 1)
        return std::abs(static_cast<double>(value)) <= kTriggerDeadZone ? 0.0f : value;
    return value;
}

bool GamepadAxisFilter::accept(int axis, float value, qint64 nowMs)
{
    if (axis < 0 || axis >= kAxisCount)
        return true;
    AxisState &state = m_axes[static_cast<size_t>(axis)];
    const qint64 previousSampleMs = state.lastSampleMs;
    state.lastSampleMs = nowMs;

    if (!isStick(axis)) {
        if (state.hasLastValue && std::abs(state.lastValue - value) <= kSameValue)
            return false;
    } else {
        const bool large = std::abs(value) >= kWakeMagnitude;
        if (previousSampleMs > 0 && nowMs - previousSampleMs >= kIdleMs) {
            state.hasLastValue = false;
            state.lastEmitMs = 0;
            state.suppressUntilMs = nowMs + kWakeWindowMs;
            if (!large)
                return false;
        } else if (nowMs < state.suppressUntilMs && !large) {
            return false;
        }
        if (large)
            state.suppressUntilMs = 0;
        if (state.hasLastValue) {
            const float step = std::abs(state.lastValue - value);
            if (step <= kSameValue)
                return false;
            const bool sameDirection = value != 0.0f && state.lastValue != 0.0f
                && (value > 0.0f) == (state.lastValue > 0.0f);
            if (sameDirection && step < kLargeStep && state.lastEmitMs >= 1
                && nowMs - state.lastEmitMs < kSmallStepIntervalMs)
                return false;
        }
    }
    state.lastValue = value;
    state.hasLastValue = true;
    state.lastEmitMs = nowMs;
    return true;
}

void GamepadAxisFilter::reset()
{
    m_axes = {};
}
