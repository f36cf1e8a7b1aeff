#include "keymapping/MappingItem.h"

#include "keymapping/MappingBehavior.h"
#include "keymapping/SettingsMapFields.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QUuid>

using namespace Qt::StringLiterals;
using namespace SettingsMapFields;

namespace {

enum class ReaderKind { Keyboard, Mouse, Gamepad };

constexpr int kControlFlag = int(Qt::ControlModifier);
constexpr int kMetaFlag = int(Qt::MetaModifier);

int jsonInt(const QJsonObject &object, const QString &key, int defaultValue)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? defaultValue : value.toVariant().toInt();
}

// Game-controller source numbers: -1 when missing or not a whole number.
int jsonSourceIndex(const QJsonObject &object, const QString &key)
{
    return object.value(key).toInt(-1);
}

// Older files stored the Control key (Qt's Meta flag) as Qt's Control flag and
// the other way round; the display text says which key the user chose.
int reconciledModifiers(int modifiers, const QString &keyDisplay)
{
    const QString display = keyDisplay.trimmed();
    if (display.startsWith(u"Ctrl+"_s) && (modifiers & kControlFlag) && !(modifiers & kMetaFlag))
        return (modifiers & ~kControlFlag) | kMetaFlag;
    if (display.startsWith(u"Cmd+"_s) && (modifiers & kMetaFlag) && !(modifiers & kControlFlag))
        return (modifiers & ~kMetaFlag) | kControlFlag;
    return modifiers;
}

// A reference taken from "data", or from the item object when empty there.
QString readReference(const QVariantMap &data, const QJsonObject &object, const QString &key)
{
    const QString fromData = data.value(key).toString().trimmed();
    return fromData.isEmpty() ? object.value(key).toString().trimmed() : fromData;
}

template<typename Item>
void readCommonFields(Item &item, const QJsonObject &object)
{
    item.id = object.value(u"id"_s).toString().trimmed();
    if (item.id.isEmpty())
        item.id = createMappingId();
    item.name = object.value(u"name"_s).toString().trimmed();
    const QJsonValue enabled = object.value(u"enabled"_s);
    item.enabled = enabled.isUndefined() ? true : enabled.toBool(false);
    item.runtimeToggleButton = jsonInt(object, u"runtimeToggleButton"_s, 0);
}

QVariantMap dataMapOf(const QJsonObject &object)
{
    return object.value(u"data"_s).toObject().toVariantMap();
}

// Reads the action settings of a button-like input (keyboard key, mouse
// button, game-controller button or trigger) from "data".
template<typename Item>
void readButtonActionSettings(Item &item, ReaderKind kind, const QJsonObject &object,
                              const QVariantMap &data, int mouseButton)
{
    if (item.type == MIT_KEYBOARD_STICK)
        item.type = MIT_KEYBOARD_STICK_MOVE;
    if (kind == ReaderKind::Mouse && item.type == MIT_SWIPE
        && (mouseButton == MouseWheelUp || mouseButton == MouseWheelDown))
        item.type = MIT_MOUSE_WHEEL_SWIPE;

    switch (item.type) {
    case MIT_TOUCH:
        if (kind == ReaderKind::Keyboard && data.isEmpty()) {
            // Older keyboard touches kept their point on the item itself.
            QVariantMap inlinePoint;
            for (const QString &key : {u"x"_s, u"y"_s}) {
                if (object.contains(key))
                    inlinePoint.insert(key, object.value(key).toVariant());
            }
            item.data.readLayoutFromVariantMap(MIT_TOUCH, inlinePoint);
        } else {
            item.data.readLayoutFromVariantMap(MIT_TOUCH, data);
        }
        break;
    case MIT_SWIPE:
        item.data.readLayoutFromVariantMap(MIT_SWIPE, data);
        break;
    case MIT_MOUSE_WHEEL_SWIPE:
        if (kind == ReaderKind::Mouse)
            item.data.readLayoutFromVariantMap(MIT_MOUSE_WHEEL_SWIPE, data);
        break;
    case MIT_PLAY_MACRO:
        item.macroProfileId = readReference(data, object, u"macroProfileId"_s);
        item.macroProfileName = readReference(data, object, u"macroProfileName"_s);
        item.data.readLayoutFromVariantMap(MIT_PLAY_MACRO, data);
        break;
    case MIT_STICK_ANCHOR:
    case MIT_CURSOR_ACTION:
        if (kind != ReaderKind::Mouse)
            item.data.readLayoutFromVariantMap(item.type, data);
        break;
    case MIT_RUN_ZIZO_PROFILE:
        item.zizoProfileId = readReference(data, object, u"zizoProfileId"_s);
        item.zizoProfileName = readReference(data, object, u"zizoProfileName"_s);
        break;
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH:
    case MIT_MOUSE_LOOK:
    case MIT_MOUSE_RELEASE:
    case MIT_KEYBOARD_STICK_MOVE:
    case MIT_KEYBOARD_STICK_HOLD_THEN_DRAG:
    case MIT_KEYBOARD_STICK_CLICK_TO_MOVE:
    case MIT_MOUSE_DIRECTED_SWIPE:
    case MIT_GRID_SELECT:
        item.data = MappingItemData::fromVariantMap(item.type, data);
        break;
    default:
        // Switch layer, the stick types and unknown values carry no settings
        // here; the type stays as read.
        break;
    }
}

// The keys every item kind writes. A Zizo run also carries its profile
// reference inside "data"; the four reference strings are always written at
// the top level, empty when unset.
template<typename Item>
QVariantMap commonItemMap(const Item &item, QVariantMap settings, const QVariantMap &inputSource,
                          const MappingBehavior &behavior)
{
    if (item.type == MIT_RUN_ZIZO_PROFILE) {
        settings.insert(u"zizoProfileId"_s, item.zizoProfileId);
        settings.insert(u"zizoProfileName"_s, item.zizoProfileName);
    }
    return {{u"id"_s, item.id},
            {u"name"_s, item.name},
            {u"enabled"_s, item.enabled},
            {u"type"_s, item.type},
            {u"data"_s, settings},
            {u"macroProfileId"_s, item.macroProfileId},
            {u"macroProfileName"_s, item.macroProfileName},
            {u"zizoProfileId"_s, item.zizoProfileId},
            {u"zizoProfileName"_s, item.zizoProfileName},
            {u"inputSource"_s, inputSource},
            {u"behavior"_s, mappingBehaviorToVariantMap(behavior)}};
}

bool usesStickParams(int type)
{
    switch (type) {
    case MIT_STICK_MOVE:
    case MIT_STICK_CAMERA:
    case MIT_STICK_HOLD_THEN_DRAG:
    case MIT_STICK_CLICK_TO_MOVE:
    case MIT_STICK_CURSOR_MODE:
    case MIT_STICK_DIRECTION_CAST:
    case MIT_STICK_POSITION_CAST:
        return true;
    default:
        return false;
    }
}

// Older stick items were stored as touches with a "mode" in their data.
int stickTypeFromMode(int mode)
{
    switch (mode) {
    case 1:
        return MIT_STICK_CAMERA;
    case 2:
        return MIT_STICK_HOLD_THEN_DRAG;
    case 3:
        return MIT_STICK_CLICK_TO_MOVE;
    case 4:
        return MIT_STICK_CURSOR_MODE;
    default:
        return MIT_STICK_MOVE;
    }
}

} // namespace

QString createMappingId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariantMap keyboardInputSourceToVariantMap(const MappingItem &item)
{
    return {{u"sourceCategory"_s, 0},
            {u"keyCode"_s, item.keyCode},
            {u"modifiers"_s, item.modifiers},
            {u"keyDisplay"_s, item.keyDisplay}};
}

QVariantMap mouseInputSourceToVariantMap(const MouseMappingItem &item)
{
    return {{u"sourceCategory"_s, 1},
            {u"button"_s, item.button},
            {u"buttonDisplay"_s, item.buttonDisplay}};
}

QVariantMap gamepadInputSourceToVariantMap(const GamepadMappingItem &item)
{
    return {{u"sourceCategory"_s, 2},       {u"inputType"_s, item.inputType},
            {u"button"_s, item.button},     {u"axis"_s, item.axis},
            {u"stick"_s, item.stick},       {u"motion"_s, item.motion},
            {u"sourceDisplay"_s, item.sourceDisplay}};
}

QVariantMap mappingItemToVariantMap(const MappingItem &item)
{
    QVariantMap map = commonItemMap(item, item.data.toVariantMap(item.type),
                                    keyboardInputSourceToVariantMap(item),
                                    mappingBehaviorFromItem(item));
    map.insert(u"keyCode"_s, item.keyCode);
    map.insert(u"modifiers"_s, item.modifiers);
    map.insert(u"keyDisplay"_s, item.keyDisplay);
    map.insert(u"releaseMouse"_s, item.releaseMouse);
    return map;
}

QVariantMap mouseMappingItemToVariantMap(const MouseMappingItem &item)
{
    QVariantMap map = commonItemMap(item, item.data.toVariantMap(item.type),
                                    mouseInputSourceToVariantMap(item),
                                    mappingBehaviorFromItem(item));
    map.insert(u"button"_s, item.button);
    map.insert(u"buttonDisplay"_s, item.buttonDisplay);
    map.insert(u"releaseMouse"_s, item.releaseMouse);
    return map;
}

QVariantMap gamepadMappingItemToVariantMap(const GamepadMappingItem &item)
{
    QVariantMap map = commonItemMap(item,
                                    usesStickParams(item.type) ? stickParamsToVariantMap(item.data)
                                                               : item.data.toVariantMap(item.type),
                                    gamepadInputSourceToVariantMap(item),
                                    mappingBehaviorFromGamepadItem(item));
    map.insert(u"inputType"_s, item.inputType);
    map.insert(u"button"_s, item.button);
    map.insert(u"axis"_s, item.axis);
    map.insert(u"stick"_s, item.stick);
    map.insert(u"motion"_s, item.motion);
    map.insert(u"sourceDisplay"_s, item.sourceDisplay);
    return map;
}

MappingItem mappingItemFromJson(const QJsonObject &object)
{
    MappingItem item;
    readCommonFields(item, object);
    item.keyCode = jsonInt(object, u"keyCode"_s, 0);
    item.keyDisplay = object.value(u"keyDisplay"_s).toString();
    item.modifiers = reconciledModifiers(jsonInt(object, u"modifiers"_s, 0), item.keyDisplay);
    item.type = jsonInt(object, u"type"_s, MIT_TOUCH);
    readButtonActionSettings(item, ReaderKind::Keyboard, object, dataMapOf(object), MouseButtonNone);
    item.releaseMouse = object.value(u"releaseMouse"_s).toBool(false);
    return item;
}

MouseMappingItem mouseMappingItemFromJson(const QJsonObject &object)
{
    MouseMappingItem item;
    readCommonFields(item, object);
    item.button = jsonInt(object, u"button"_s, MouseButtonNone);
    item.buttonDisplay = object.value(u"buttonDisplay"_s).toString().trimmed();
    item.type = jsonInt(object, u"type"_s, MIT_TOUCH);
    readButtonActionSettings(item, ReaderKind::Mouse, object, dataMapOf(object), item.button);
    item.releaseMouse = object.value(u"releaseMouse"_s).toBool(false);
    return item;
}

GamepadMappingItem gamepadMappingItemFromJson(const QJsonObject &object)
{
    GamepadMappingItem item;
    readCommonFields(item, object);
    item.inputType = jsonInt(object, u"inputType"_s, GamepadInputButton);
    item.button = jsonSourceIndex(object, u"button"_s);
    item.axis = jsonSourceIndex(object, u"axis"_s);
    item.stick = jsonSourceIndex(object, u"stick"_s);
    item.motion = jsonSourceIndex(object, u"motion"_s);
    item.sourceDisplay = object.value(u"sourceDisplay"_s).toString();
    if (item.sourceDisplay.isEmpty())
        item.sourceDisplay = object.value(u"buttonDisplay"_s).toString();
    item.type = jsonInt(object, u"type"_s, MIT_TOUCH);

    const QVariantMap data = dataMapOf(object);
    if (item.inputType == GamepadInputButton || item.inputType == GamepadInputAxis) {
        readButtonActionSettings(item, ReaderKind::Gamepad, object, data, MouseButtonNone);
    } else if (item.inputType == GamepadInputStick || item.inputType == GamepadInputMotion) {
        if (item.type == MIT_KEYBOARD_STICK)
            item.type = MIT_KEYBOARD_STICK_MOVE;
        if (item.inputType == GamepadInputStick && item.type == MIT_TOUCH)
            item.type = stickTypeFromMode(readInt(data, u"mode"_s, 0));
        readStickParamsFromVariantMap(item.data, data);
    }
    readRumbleFromVariantMap(item.data, data);
    return item;
}
