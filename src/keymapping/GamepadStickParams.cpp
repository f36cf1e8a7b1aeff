#include "keymapping/GamepadStickParams.h"

#include "keymapping/MappingItemData.h"
#include "keymapping/SettingsMapFields.h"

using namespace Qt::StringLiterals;
using namespace SettingsMapFields;

namespace {

using P = GamepadStickParams;
constexpr int kNoInput = -1;

// Stick fields have no bounds. highSensitivity is read after them, since its
// default follows the sensitivity just read.
constexpr RealField<P> kRealFields[] = {
    {u"centerX", &P::centerX, 0.5},
    {u"centerY", &P::centerY, 0.5},
    {u"radius", &P::radius, 0.12},
    {u"deadzone", &P::deadzone, 0.15},
    {u"sensitivity", &P::sensitivity, 1.0},
    {u"axisAssistAngleDegrees", &P::axisAssistAngleDegrees, 0.0},
    {u"cursorSpeed", &P::cursorSpeed, 1.0},
};

constexpr IntegerField<P> kIntegerFields[] = {
    {u"holdDelayMs", &P::holdDelayMs, 300},
    {u"clickIntervalMs", &P::clickIntervalMs, 120},
    {u"cursorToggleButton", &P::cursorToggleButton, kNoInput},
    {u"speedToggleButton", &P::speedToggleButton, kNoInput},
    {u"speedToggleInputType", &P::speedToggleInputType, GamepadInputButton},
    {u"speedToggleAxisValue", &P::speedToggleAxisValue, kNoInput},
    {u"cursorClickButton", &P::cursorClickButton, kNoInput},
    {u"clickInputType", &P::clickInputType, GamepadInputButton},
    {u"cursorClickAxisValue", &P::cursorClickAxisValue, kNoInput},
    {u"activationButton", &P::activationButton, kNoInput},
    {u"activationInputType", &P::activationInputType, GamepadInputButton},
    {u"activationAxisValue", &P::activationAxisValue, kNoInput},
    {u"calibrationButton", &P::calibrationButton, kNoInput},
};

} // namespace

QVariantMap stickParamsToVariantMap(const MappingItemData &data)
{
    const GamepadStickParams params = data.stickParams();
    QVariantMap map;
    writeFields(map, params, kRealFields);
    map.insert(u"highSensitivity"_s, params.highSensitivity);
    writeFields(map, params, kIntegerFields);
    return map;
}

void readStickParamsFromVariantMap(MappingItemData &data, const QVariantMap &map)
{
    GamepadStickParams params = data.stickParams();
    readFields(map, params, kRealFields);
    params.highSensitivity = readDouble(map, u"highSensitivity"_s,
                                        params.sensitivity / kHighSensitivityDivisor);
    readFields(map, params, kIntegerFields);
    data.setStickParams(params);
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
