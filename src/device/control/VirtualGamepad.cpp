#include "device/control/VirtualGamepad.h"

#include "device/input/GamepadEnums.h"

#include <QtCore/QtEndian>

#include <algorithm>

namespace {

struct ButtonBits
{
    quint32 bit;
    int bridgeBit;
};

// By GamepadEnums::Button. The low 16 bits are the report's buttons (bit n is
// button usage n + 1); the d-pad bits feed the hat. Bridge bit -1: hat.
constexpr ButtonBits kButtons[] = {
    {0x00001, 0},  // South
    {0x00002, 1},  // East
    {0x00008, 2},  // West
    {0x00010, 3},  // North
    {0x00400, 6},  // Back
    {0x01000, 8},  // Guide
    {0x00800, 7},  // Start
    {0x02000, 9},  // LeftStick
    {0x04000, 10}, // RightStick
    {0x00040, 4},  // LeftShoulder
    {0x00080, 5},  // RightShoulder
    {0x10000, -1}, // DpadUp
    {0x20000, -1}, // DpadDown
    {0x40000, -1}, // DpadLeft
    {0x80000, -1}, // DpadRight
};
static_assert(std::size(kButtons) == kGamepadHighestButton + 1);

constexpr int kTriggerMax = 32767;
constexpr int kBridgeTriggerMax = 1023;

// Single precision, halves away from zero, fraction dropped.
int roundAway(float v)
{
    return int(v < 0 ? v - 0.5f : v + 0.5f);
}

bool held(const VirtualGamepadState &state, int button)
{
    return (state.buttons & gamepadButtonBit(button)) != 0;
}

} // namespace

QByteArray gamepadReportDescriptor()
{
    return QByteArray(reinterpret_cast<const char *>(kGamepadReportDescriptor.data()),
                      qsizetype(kGamepadReportDescriptor.size()));
}

quint32 gamepadButtonBit(int button)
{
    if (button < 0 || button > kGamepadHighestButton)
        return 0;
    return kButtons[button].bit;
}

quint16 gamepadStickValue(float value)
{
    const int s = roundAway(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    return quint16(quint16(s) ^ 0x8000u);
}

quint16 gamepadTriggerValue(float value)
{
    return quint16(roundAway(std::clamp(value, 0.0f, 1.0f) * float(kTriggerMax)));
}

bool setGamepadAxis(VirtualGamepadState &state, int axis, float value)
{
    switch (axis) {
    case GamepadEnums::LeftX:
    case GamepadEnums::RightX:
        state.axes[size_t(axis)] = gamepadStickValue(value);
        return true;
    case GamepadEnums::LeftY:
    case GamepadEnums::RightY:
        state.axes[size_t(axis)] = gamepadStickValue(-value);
        return true;
    case GamepadEnums::LeftTrigger:
    case GamepadEnums::RightTrigger:
        state.axes[size_t(axis)] = gamepadTriggerValue(value);
        return true;
    default:
        return false;
    }
}

QByteArray gamepadUhidReport(const VirtualGamepadState &state)
{
    QByteArray report(kGamepadReportSize, '\0');
    char *p = report.data();
    for (size_t i = 0; i < state.axes.size(); ++i)
        qToLittleEndian<quint16>(state.axes[i], p + 2 * i);
    qToLittleEndian<quint16>(quint16(state.buttons & 0xFFFF), p + 12);

    const bool up = held(state, GamepadEnums::DpadUp);
    const bool down = held(state, GamepadEnums::DpadDown);
    const bool left = held(state, GamepadEnums::DpadLeft);
    const bool right = held(state, GamepadEnums::DpadRight);
    quint8 hat = 0;
    if (up)
        hat = left ? 8 : right ? 2 : 1;
    else if (down)
        hat = left ? 6 : right ? 4 : 5;
    else if (left)
        hat = 7;
    else if (right)
        hat = 3;
    p[14] = char(hat);
    return report;
}

GamepadBridgeState gamepadBridgeState(const VirtualGamepadState &state)
{
    GamepadBridgeState bridge;
    for (int button = 0; button <= kGamepadHighestButton; ++button) {
        if (kButtons[button].bridgeBit >= 0 && held(state, button))
            bridge.buttons |= 1u << kButtons[button].bridgeBit;
    }
    auto stick = [&state](int axis) { return qint32(state.axes[size_t(axis)]) - 32768; };
    auto trigger = [&state](int axis) { return qint32(state.axes[size_t(axis)]) * kBridgeTriggerMax / kTriggerMax; };
    bridge.leftStickX = stick(GamepadEnums::LeftX);
    bridge.leftStickY = stick(GamepadEnums::LeftY);
    bridge.rightStickX = stick(GamepadEnums::RightX);
    bridge.rightStickY = stick(GamepadEnums::RightY);
    bridge.leftTrigger = trigger(GamepadEnums::LeftTrigger);
    bridge.rightTrigger = trigger(GamepadEnums::RightTrigger);
    bridge.hatX = held(state, GamepadEnums::DpadRight) ? 1 : held(state, GamepadEnums::DpadLeft) ? -1 : 0;
    bridge.hatY = held(state, GamepadEnums::DpadDown) ? 1 : held(state, GamepadEnums::DpadUp) ? -1 : 0;
    return bridge;
}
