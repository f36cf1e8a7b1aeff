#include "device/input/GamepadNames.h"

#include "device/input/GamepadEnums.h"

#include <array>
#include <utility>

namespace {

// Button events carry action 0 on press and 1 on release.
constexpr int kButtonPressAction = 0;

constexpr std::array<const char *, 15> kButtonNames{
    "South",     "East",       "West",         "North",         "Back",   "Guide",    "Start",    "LeftStick",
    "RightStick", "LeftShoulder", "RightShoulder", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
};
constexpr std::array<const char *, 6> kAxisNames{"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
constexpr std::array<const char *, 3> kMotionSourceNames{"Gyro", "Accelerometer", "RotationVector"};

constexpr std::pair<const char *, int> kPhysicalButtons[] = {
    {"button a", GamepadEnums::South},
    {"button b", GamepadEnums::East},
    {"button x", GamepadEnums::West},
    {"button y", GamepadEnums::North},
    {"button options", GamepadEnums::Back},
    {"options", GamepadEnums::Back},
    {"button home", GamepadEnums::Guide},
    {"home", GamepadEnums::Guide},
    {"button menu", GamepadEnums::Start},
    {"menu", GamepadEnums::Start},
    {"left thumbstick button", GamepadEnums::LeftStick},
    {"right thumbstick button", GamepadEnums::RightStick},
    {"left shoulder", GamepadEnums::LeftShoulder},
    {"right shoulder", GamepadEnums::RightShoulder},
};

constexpr std::pair<const char *, int> kPhysicalAxes[] = {
    {"left thumbstick x", GamepadEnums::LeftX},
    {"left thumbstick y", GamepadEnums::LeftY},
    {"right thumbstick x", GamepadEnums::RightX},
    {"right thumbstick y", GamepadEnums::RightY},
    {"left trigger", GamepadEnums::LeftTrigger},
    {"right trigger", GamepadEnums::RightTrigger},
};

template <std::size_t N> QString nameAt(const std::array<const char *, N> &names, int index)
{
    if (index < 0 || std::size_t(index) >= N)
        return QStringLiteral("Unknown");
    return QLatin1String(names[std::size_t(index)]);
}

template <std::size_t N> int lookUp(const std::pair<const char *, int> (&table)[N], const QString &name)
{
    const QString normalized = normalizedPhysicalInputName(name);
    for (const auto &[text, index] : table) {
        if (normalized == QLatin1String(text))
            return index;
    }
    return -1;
}

} // namespace

QString gamepadButtonName(int button)
{
    return nameAt(kButtonNames, button);
}

QString gamepadAxisName(int axis)
{
    return nameAt(kAxisNames, axis);
}

QString gamepadMotionSourceName(int source)
{
    return nameAt(kMotionSourceNames, source);
}

QString gamepadButtonActionName(int action)
{
    return action == kButtonPressAction ? QStringLiteral("ButtonDown") : QStringLiteral("ButtonUp");
}

QString normalizedPhysicalInputName(const QString &name)
{
    return name.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
}

int physicalInputButtonIndex(const QString &name)
{
    return lookUp(kPhysicalButtons, name);
}

int physicalInputAxisIndex(const QString &name)
{
    return lookUp(kPhysicalAxes, name);
}
