#include "automation/mcp/McpKeyMappingCatalog.h"

#include "keymapping/GamepadStickParams.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/MappingItemData.h"
#include "keymapping/MappingItemType.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

constexpr int kGamepadButtonCount = 15;
constexpr QStringView kKeyCodeSuffix = u"KeyCode";

QString nameOrNone(const QString &name)
{
    return name.isEmpty() ? u"none"_s : name;
}

} // namespace

bool isMcpStickInputCategory(int inputCategory)
{
    return inputCategory == InputCategoryGamepadStick || inputCategory == InputCategoryGamepadMotion;
}

QStringList mcpChoiceNames(const QString &setting)
{
    if (setting == u"castMode")
        return {u"direction"_s, u"position"_s};
    if (setting == u"aimSource")
        return {u"systemCursor"_s, u"korvanCursor"_s};
    if (setting == u"releaseMode")
        return {u"auto"_s, u"holdUntilKeyRelease"_s};
    if (setting == u"targetStickSource")
        return {u"leftStick"_s, u"rightStick"_s};
    return {};
}

QString mcpInputKindName(int inputCategory)
{
    switch (inputCategory) {
    case InputCategoryKeyboardKey:
        return u"keyboardKey"_s;
    case InputCategoryMouseButton:
        return u"mouseButton"_s;
    case InputCategoryMouseWheel:
        return u"mouseWheel"_s;
    case InputCategoryMouseMove:
        return u"mouseMove"_s;
    case InputCategoryGamepadButton:
        return u"gamepadButton"_s;
    case InputCategoryGamepadAxis:
        return u"gamepadTrigger"_s;
    case InputCategoryGamepadStick:
        return u"gamepadStick"_s;
    case InputCategoryGamepadMotion:
        return u"gamepadMotion"_s;
    default:
        return {};
    }
}

QVariantMap defaultActionSettingsMap(int mappingType, int inputCategory)
{
    if (isMcpStickInputCategory(inputCategory)) {
        MappingItemData data;
        readStickParamsFromVariantMap(data, QVariantMap());
        return stickParamsToVariantMap(data);
    }
    return MappingItemData::fromVariantMap(mappingType, QVariantMap()).toVariantMap(mappingType);
}

QStringList requiredActionSettingKeys(int mappingType, int inputCategory)
{
    switch (mappingType) {
    case MIT_TOUCH:
    case MIT_STICK_ANCHOR:
        return {u"x"_s, u"y"_s};
    case MIT_SWIPE:
        return {u"startX"_s, u"startY"_s, u"endX"_s, u"endY"_s};
    case MIT_PLAY_MACRO:
        return {u"macroId"_s};
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH:
        return {u"x1"_s, u"y1"_s, u"x2"_s, u"y2"_s};
    case MIT_MOUSE_LOOK:
        return {u"centerX"_s, u"centerY"_s};
    case MIT_MOUSE_DIRECTED_SWIPE:
        return {u"centerX"_s, u"centerY"_s, u"aimOriginX"_s, u"aimOriginY"_s};
    case MIT_RUN_ZIZO_PROFILE:
        return {u"profilePath"_s};
    case MIT_GRID_SELECT:
        return {u"region"_s, u"rows"_s, u"columns"_s};
    default:
        return isMcpStickInputCategory(inputCategory) ? QStringList{u"centerX"_s, u"centerY"_s} : QStringList();
    }
}

QJsonObject mcpActionSettingsObject(int mappingType, int inputCategory, const QVariantMap &settings)
{
    QJsonObject object;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QString &name = it.key();
        const QVariant &value = it.value();
        if (name == u"zizoProfileId" || name == u"zizoProfileName")
            continue;
        if (mappingType == MIT_MOUSE_LOOK) {
            if (name.endsWith(kKeyCodeSuffix)) {
                const QString prefix = name.chopped(kKeyCodeSuffix.size());
                const int code = value.toInt();
                const int modifiers = settings.value(prefix + u"KeyModifiers"_s, 0).toInt();
                object.insert(prefix + u"Key"_s,
                              code >= 1 ? KeyMappingNames::keyDisplayText(code, modifiers, QString()) : QString());
                continue;
            }
            if (name.endsWith(u"KeyModifiers") || name.endsWith(u"KeyDisplay"))
                continue;
            if (name == u"releaseButton" || name == u"speedToggleButton") {
                object.insert(name, nameOrNone(KeyMappingNames::mouseButtonKey(value.toInt())));
                continue;
            }
        }
        if (isMcpStickInputCategory(inputCategory)) {
            if (stickButtonFieldKeys().contains(name)) {
                object.insert(name, nameOrNone(KeyMappingNames::gamepadSourceKey(GamepadInputButton, value.toInt())));
                continue;
            }
            if (stickAxisValueFieldKeys().contains(name)) {
                object.insert(name, nameOrNone(KeyMappingNames::gamepadSourceKey(GamepadInputAxis, value.toInt())));
                continue;
            }
        }
        if (const QStringList choice = mcpChoiceNames(name); !choice.isEmpty()) {
            const int stored = value.toInt();
            object.insert(name, stored == 0 || stored == 1 ? choice.at(stored) : QString::number(stored));
            continue;
        }
        object.insert(name, QJsonValue::fromVariant(value));
    }
    return object;
}

const QSet<QString> &screenRatioSettingKeys()
{
    static const QSet<QString> keys{u"x"_s,       u"y"_s,       u"x1"_s,      u"y1"_s,         u"x2"_s,
                                    u"y2"_s,      u"x3"_s,      u"y3"_s,      u"startX"_s,     u"startY"_s,
                                    u"endX"_s,    u"endY"_s,    u"centerX"_s, u"centerY"_s,    u"aimOriginX"_s,
                                    u"aimOriginY"_s};
    return keys;
}

QJsonObject mcpKeyMappingActionCatalog()
{
    QJsonArray inputKinds;
    for (int category = InputCategoryKeyboardKey; category <= InputCategoryGamepadMotion; ++category) {
        QJsonArray actions;
        for (int type : allowedMappingTypesForInputCategory(category)) {
            QJsonObject defaults = mcpActionSettingsObject(type, category, defaultActionSettingsMap(type, category));
            if (type == MIT_TOUCH
                && (category == InputCategoryKeyboardKey || category == InputCategoryMouseButton))
                defaults.insert(u"releaseMouse"_s, false);
            else if (type == MIT_PLAY_MACRO)
                defaults.insert(u"macroId"_s, QString());
            else if (type == MIT_RUN_ZIZO_PROFILE)
                defaults.insert(u"profilePath"_s, QString());
            actions.append(QJsonObject{
                {u"action"_s, KeyMappingNames::mappingTypeKey(type)},
                {u"requiredWhenAdding"_s, QJsonArray::fromStringList(requiredActionSettingKeys(type, category))},
                {u"defaultSettings"_s, defaults},
            });
        }
        inputKinds.append(QJsonObject{{u"inputKind"_s, mcpInputKindName(category)}, {u"actions"_s, actions}});
    }

    QJsonArray mouseButtons;
    for (int button = MouseButtonLeft; button <= MouseMove; ++button)
        mouseButtons.append(KeyMappingNames::mouseButtonKey(button));
    QJsonArray gamepadButtons;
    for (int button = 0; button < kGamepadButtonCount; ++button)
        gamepadButtons.append(KeyMappingNames::gamepadSourceKey(GamepadInputButton, button));
    const QJsonObject gamepadSources{
        {u"gamepadButton"_s, gamepadButtons},
        {u"gamepadTrigger"_s,
         QJsonArray{KeyMappingNames::gamepadSourceKey(GamepadInputAxis, kGamepadAxisLeftTrigger),
                    KeyMappingNames::gamepadSourceKey(GamepadInputAxis, kGamepadAxisRightTrigger)}},
        {u"gamepadStick"_s,
         QJsonArray{KeyMappingNames::gamepadSourceKey(GamepadInputStick, GamepadStickLeft),
                    KeyMappingNames::gamepadSourceKey(GamepadInputStick, GamepadStickRight)}},
        {u"gamepadMotion"_s, QJsonArray{KeyMappingNames::gamepadSourceKey(GamepadInputMotion, kGamepadMotionGyro)}},
    };

    return QJsonObject{
        {u"success"_s, true},
        {u"inputKinds"_s, inputKinds},
        {u"mouseButtons"_s, mouseButtons},
        {u"gamepadSources"_s, gamepadSources},
        {u"notes"_s,
         u"Coordinates (x, y, centerX, startX, aimOriginX, ...) are screen ratios 0..1. radius is a ratio of the "
         "screen height. castPoint* are calibration offsets from the aim origin in screen-height units (-1..1). "
         "*InputType: 0 = button, 1 = key (mouseLook) or trigger (gamepad stick). Gamepad button and trigger "
         "fields take a name or none."_s},
    };
}

} // namespace KorvanZizo
