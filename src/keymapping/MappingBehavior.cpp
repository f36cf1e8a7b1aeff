#include "keymapping/MappingBehavior.h"

#include "keymapping/MappingItem.h"

using namespace Qt::StringLiterals;

namespace {

// Behaviour numbers that carry no data.
constexpr int kBehaviorWithoutData = 3;
constexpr int kUnknownBehavior = -1;

constexpr int kBehaviorPlayMacro = 2;
constexpr int kBehaviorRunZizo = MIT_RUN_ZIZO_PROFILE + 1;
constexpr int kBehaviorGamepadKeyboardStick = 9;
constexpr int kBehaviorKeyboardStick = 18;

int behaviorNumber(int type, bool gamepad)
{
    if (type == MIT_KEYBOARD_STICK)
        return gamepad ? kBehaviorGamepadKeyboardStick : kBehaviorKeyboardStick;
    if (type >= MIT_TOUCH && type <= MIT_PLAY_MACRO)
        return type;
    if (type > MIT_PLAY_MACRO && type <= kLastMappingItemType)
        return type + 1;
    return kUnknownBehavior;
}

bool isStickBehavior(int number)
{
    return (number >= MIT_STICK_MOVE + 1 && number <= MIT_STICK_CURSOR_MODE + 1)
           || number == MIT_STICK_DIRECTION_CAST + 1 || number == MIT_STICK_POSITION_CAST + 1;
}

template<typename Item>
MappingBehavior behaviorOf(const Item &item, bool gamepad)
{
    MappingBehavior behavior;
    behavior.type = behaviorNumber(item.type, gamepad);
    behavior.data = item.data;
    behavior.macroProfileId = item.macroProfileId;
    behavior.macroProfileName = item.macroProfileName;
    behavior.zizoProfileId = item.zizoProfileId;
    behavior.zizoProfileName = item.zizoProfileName;
    return behavior;
}

} // namespace

MappingBehavior mappingBehaviorFromItem(const MappingItem &item)
{
    return behaviorOf(item, false);
}

MappingBehavior mappingBehaviorFromItem(const MouseMappingItem &item)
{
    return behaviorOf(item, false);
}

MappingBehavior mappingBehaviorFromGamepadItem(const GamepadMappingItem &item)
{
    return behaviorOf(item, true);
}

QVariantMap mappingBehaviorToVariantMap(const MappingBehavior &behavior)
{
    const int number = behavior.type;
    QVariantMap map{{u"type"_s, number}};
    QVariantMap data;
    if (number == kBehaviorWithoutData || number < 0 || number > kLastMappingItemType + 1)
        return map;
    if (number == kBehaviorPlayMacro) {
        data = {{u"macroProfileId"_s, behavior.macroProfileId},
                {u"macroProfileName"_s, behavior.macroProfileName},
                {u"triggerAtCursor"_s, behavior.data.macro().triggerAtCursor != 0}};
    } else if (number == kBehaviorRunZizo) {
        data = {{u"zizoProfileId"_s, behavior.zizoProfileId},
                {u"zizoProfileName"_s, behavior.zizoProfileName}};
    } else if (isStickBehavior(number)) {
        data = stickParamsToVariantMap(behavior.data);
    } else if (number == kBehaviorGamepadKeyboardStick || number == kBehaviorKeyboardStick) {
        data = behavior.data.toVariantMap(MIT_KEYBOARD_STICK_MOVE);
    } else if (number == MIT_TOUCH || number == MIT_SWIPE) {
        data = behavior.data.toVariantMap(number);
    } else {
        data = behavior.data.toVariantMap(number - 1);
    }
    map.insert(u"data"_s, data);
    return map;
}
