#include "keymapping/GamepadStickParams.h"

#include "keymapping/MappingItemData.h"
#include "keymapping/MappingValueRead.h"

using namespace Qt::StringLiterals;
using namespace MappingValueRead;

namespace {

constexpr double kDefaultCenter = 0.5;
constexpr double kDefaultRadius = 0.12;
constexpr double kDefaultDeadzone = 0.15;
constexpr double kDefaultSensitivity = 1.0;
constexpr int kDefaultHoldDelayMs = 300;
constexpr int kDefaultClickIntervalMs = 120;
constexpr double kDefaultCursorSpeed = 1.0;
constexpr int kNoInput = -1;

} // namespace

QVariantMap stickParamsToVariantMap(const MappingItemData &data)
{
    const GamepadStickParams p = data.stickParams();
    return {
        {u"centerX"_s, p.centerX},
        {u"centerY"_s, p.centerY},
        {u"radius"_s, p.radius},
        {u"deadzone"_s, p.deadzone},
        {u"sensitivity"_s, p.sensitivity},
        {u"highSensitivity"_s, p.highSensitivity},
        {u"axisAssistAngleDegrees"_s, p.axisAssistAngleDegrees},
        {u"holdDelayMs"_s, p.holdDelayMs},
        {u"clickIntervalMs"_s, p.clickIntervalMs},
        {u"cursorSpeed"_s, p.cursorSpeed},
        {u"cursorToggleButton"_s, p.cursorToggleButton},
        {u"speedToggleButton"_s, p.speedToggleButton},
        {u"speedToggleInputType"_s, p.speedToggleInputType},
        {u"speedToggleAxisValue"_s, p.speedToggleAxisValue},
        {u"cursorClickButton"_s, p.cursorClickButton},
        {u"clickInputType"_s, p.clickInputType},
        {u"cursorClickAxisValue"_s, p.cursorClickAxisValue},
        {u"activationButton"_s, p.activationButton},
        {u"activationInputType"_s, p.activationInputType},
        {u"activationAxisValue"_s, p.activationAxisValue},
        {u"calibrationButton"_s, p.calibrationButton},
    };
}

void readStickParamsFromVariantMap(MappingItemData &data, const QVariantMap &map)
{
    GamepadStickParams p = data.stickParams();
    p.centerX = readDouble(map, u"centerX"_s, kDefaultCenter);
    p.centerY = readDouble(map, u"centerY"_s, kDefaultCenter);
    p.radius = readDouble(map, u"radius"_s, kDefaultRadius);
    p.deadzone = readDouble(map, u"deadzone"_s, kDefaultDeadzone);
    p.sensitivity = readDouble(map, u"sensitivity"_s, kDefaultSensitivity);
    p.highSensitivity = readDouble(map, u"highSensitivity"_s,
                                   p.sensitivity / kHighSensitivityDivisor);
    p.axisAssistAngleDegrees = readDouble(map, u"axisAssistAngleDegrees"_s, 0.0);
    p.holdDelayMs = readInt(map, u"holdDelayMs"_s, kDefaultHoldDelayMs);
    p.clickIntervalMs = readInt(map, u"clickIntervalMs"_s, kDefaultClickIntervalMs);
    p.cursorSpeed = readDouble(map, u"cursorSpeed"_s, kDefaultCursorSpeed);
    p.cursorToggleButton = readInt(map, u"cursorToggleButton"_s, kNoInput);
    p.speedToggleButton = readInt(map, u"speedToggleButton"_s, kNoInput);
    p.speedToggleInputType = readInt(map, u"speedToggleInputType"_s, GamepadInputButton);
    p.speedToggleAxisValue = readInt(map, u"speedToggleAxisValue"_s, kNoInput);
    p.cursorClickButton = readInt(map, u"cursorClickButton"_s, kNoInput);
    p.clickInputType = readInt(map, u"clickInputType"_s, GamepadInputButton);
    p.cursorClickAxisValue = readInt(map, u"cursorClickAxisValue"_s, kNoInput);
    p.activationButton = readInt(map, u"activationButton"_s, kNoInput);
    p.activationInputType = readInt(map, u"activationInputType"_s, GamepadInputButton);
    p.activationAxisValue = readInt(map, u"activationAxisValue"_s, kNoInput);
    p.calibrationButton = readInt(map, u"calibrationButton"_s, kNoInput);
    data.setStickParams(p);
}

const QSet<QString> &stickButtonFieldKeys()
{
    static const QSet<QString> keys{u"cursorToggleButton"_s, u"speedToggleButton"_s,
                                    u"cursorClickButton"_s, u"activationButton"_s,
                                    u"calibrationButton"_s};
    return keys;
}

const QSet<QString> &stickAxisValueFieldKeys()
{
    static const QSet<QString> keys{u"speedToggleAxisValue"_s, u"cursorClickAxisValue"_s,
                                    u"activationAxisValue"_s};
    return keys;
}
