#pragma once

#include "device/input/GamepadBridgeState.h"

#include <QtCore/QByteArray>
#include <QtCore/QtTypes>

#include <array>
#include <cstdint>

// The phone's virtual gamepad as a HID device: its identity on the control
// channel, its report descriptor, and the pure conversions from the held
// state to a UHID input report or to the bridge program's state.

inline constexpr quint16 kGamepadUhidId = 3;
inline constexpr quint16 kGamepadVendorId = 0x045E;
inline constexpr quint16 kGamepadProductId = 0x028E;
inline constexpr char kGamepadUhidName[] = "Korvan Gamepad";

// No report id: four 16-bit sticks (0..65535), two 16-bit triggers
// (0..32767), sixteen buttons, a four-bit hat (1..8, null state 0).
inline constexpr std::array<std::uint8_t, 80> kGamepadReportDescriptor = {
    0x05, 0x01,                   // Usage Page (Generic Desktop)
    0x09, 0x05,                   // Usage (Game Pad)
    0xA1, 0x01,                   // Collection (Application)
    0xA1, 0x00,                   //   Collection (Physical)
    0x05, 0x01,                   //     Usage Page (Generic Desktop)
    0x09, 0x30,                   //     Usage (X)
    0x09, 0x31,                   //     Usage (Y)
    0x09, 0x33,                   //     Usage (Rx)
    0x09, 0x34,                   //     Usage (Ry)
    0x15, 0x00,                   //     Logical Minimum (0)
    0x27, 0xFF, 0xFF, 0x00, 0x00, //     Logical Maximum (65535): four bytes, or FF FF reads as -1
    0x75, 0x10,                   //     Report Size (16)
    0x95, 0x04,                   //     Report Count (4)
    0x81, 0x02,                   //     Input (Data, Variable, Absolute)
    0x05, 0x01,                   //     Usage Page (Generic Desktop)
    0x09, 0x32,                   //     Usage (Z)
    0x09, 0x35,                   //     Usage (Rz)
    0x15, 0x00,                   //     Logical Minimum (0)
    0x26, 0xFF, 0x7F,             //     Logical Maximum (32767)
    0x75, 0x10,                   //     Report Size (16)
    0x95, 0x02,                   //     Report Count (2)
    0x81, 0x02,                   //     Input (Data, Variable, Absolute)
    0x05, 0x09,                   //     Usage Page (Button)
    0x19, 0x01,                   //     Usage Minimum (1)
    0x29, 0x10,                   //     Usage Maximum (16)
    0x15, 0x00,                   //     Logical Minimum (0)
    0x25, 0x01,                   //     Logical Maximum (1)
    0x95, 0x10,                   //     Report Count (16)
    0x75, 0x01,                   //     Report Size (1)
    0x81, 0x02,                   //     Input (Data, Variable, Absolute)
    0x05, 0x01,                   //     Usage Page (Generic Desktop)
    0x09, 0x39,                   //     Usage (Hat Switch)
    0x15, 0x01,                   //     Logical Minimum (1)
    0x25, 0x08,                   //     Logical Maximum (8)
    0x75, 0x04,                   //     Report Size (4)
    0x95, 0x01,                   //     Report Count (1)
    0x81, 0x42,                   //     Input (Data, Variable, Absolute, Null State)
    0xC0,                         //   End Collection
    0xC0,                         // End Collection
};

// The input report is 15 whole bytes although the descriptor ends four bits
// short of them.
inline constexpr int kGamepadReportSize = 15;

inline constexpr quint16 kGamepadStickCentre = 0x8000;
inline constexpr int kGamepadHighestButton = 14;

// Buttons, sticks and triggers as the phone should see them now. Axes are
// kept in the report's encoding: left X, left Y, right X, right Y, left
// trigger, right trigger.
struct VirtualGamepadState
{
    quint32 buttons = 0;
    std::array<quint16, 6> axes{kGamepadStickCentre, kGamepadStickCentre, kGamepadStickCentre,
                                kGamepadStickCentre, 0, 0};

    friend bool operator==(const VirtualGamepadState &, const VirtualGamepadState &) = default;
};

QByteArray gamepadReportDescriptor();
// The bit of a GamepadEnums::Button in VirtualGamepadState::buttons; 0 for
// numbers outside 0..14.
quint32 gamepadButtonBit(int button);
// Stick value from -1..1 (clamped); Y axes pass the value negated, so up is
// the low end. Never 0: -1 gives 1, 0 gives 0x8000, +1 gives 0xFFFF.
quint16 gamepadStickValue(float value);
// Trigger value from 0..1 (clamped), 0..32767.
quint16 gamepadTriggerValue(float value);
// Stores value on one axis (GamepadEnums::Axis 0..5); false for other numbers.
bool setGamepadAxis(VirtualGamepadState &state, int axis, float value);
// The 15-byte input report; on the hat, up wins over down and left over right.
QByteArray gamepadUhidReport(const VirtualGamepadState &state);
// The bridge program's state; on its hat, down wins over up and right over left.
GamepadBridgeState gamepadBridgeState(const VirtualGamepadState &state);
