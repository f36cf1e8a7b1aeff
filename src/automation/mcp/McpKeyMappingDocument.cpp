#include "automation/mcp/McpKeyMappingDocument.h"

#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpKeyMappingCatalog.h"
#include "automation/mcp/McpToolResult.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

int gamepadSourceIndex(const GamepadMappingItem &item)
{
    switch (item.inputType) {
    case GamepadInputButton:
        return item.button;
    case GamepadInputAxis:
        return item.axis;
    case GamepadInputStick:
        return item.stick;
    case GamepadInputMotion:
        return item.motion;
    default:
        return -1;
    }
}

QJsonArray mappingObjects(const KeyMappingLayer &layer, McpInputDevice device)
{
    QJsonArray objects;
    for (int i = 0; i < layerMappingCount(layer, device); ++i)
        objects.append(mcpLayerMappingObject(layer, device, i));
    return objects;
}

} // namespace

QJsonObject mcpMappingObject(int index, const QJsonObject &input, int mappingType, int inputCategory,
                             const QVariantMap &itemMap)
{
    QJsonObject settings = mcpActionSettingsObject(mappingType, inputCategory, itemMap.value(u"data"_s).toMap());
    if (mappingType == MIT_TOUCH) {
        if (itemMap.contains(u"releaseMouse"_s))
            settings.insert(u"releaseMouse"_s, itemMap.value(u"releaseMouse"_s).toBool());
    } else if (mappingType == MIT_PLAY_MACRO) {
        settings.insert(u"macroId"_s, itemMap.value(u"macroProfileId"_s).toString());
        settings.insert(u"macroName"_s, itemMap.value(u"macroProfileName"_s).toString());
    } else if (mappingType == MIT_RUN_ZIZO_PROFILE) {
        settings.insert(u"zizoProfileId"_s, itemMap.value(u"zizoProfileId"_s).toString());
        settings.insert(u"zizoProfileName"_s, itemMap.value(u"zizoProfileName"_s).toString());
    }
    return QJsonObject{
        {u"index"_s, index},
        {u"input"_s, input},
        {u"action"_s, KeyMappingNames::mappingTypeKey(mappingType)},
        {u"name"_s, itemMap.value(u"name"_s).toString()},
        {u"enabled"_s, itemMap.value(u"enabled"_s, true).toBool()},
        {u"settings"_s, settings},
    };
}

QJsonObject mcpKeyboardMappingObject(int index, const MappingItem &item)
{
    const QJsonObject input{
        {u"device"_s, u"keyboard"_s},
        {u"key"_s, KeyMappingNames::keyDisplayText(item.keyCode, item.modifiers, item.keyDisplay)},
    };
    return mcpMappingObject(index, input, item.type, InputCategoryKeyboardKey, mappingItemToVariantMap(item));
}

QJsonObject mcpMouseMappingObject(int index, const MouseMappingItem &item)
{
    const QJsonObject input{{u"device"_s, u"mouse"_s}, {u"button"_s, KeyMappingNames::mouseButtonKey(item.button)}};
    return mcpMappingObject(index, input, item.type, mouseButtonInputCategory(item.button),
                            mouseMappingItemToVariantMap(item));
}

QJsonObject mcpGamepadMappingObject(int index, const GamepadMappingItem &item)
{
    const QJsonObject input{
        {u"device"_s, u"gamepad"_s},
        {u"source"_s, KeyMappingNames::gamepadSourceKey(item.inputType, gamepadSourceIndex(item))},
    };
    return mcpMappingObject(index, input, item.type, gamepadInputCategory(item.inputType),
                            gamepadMappingItemToVariantMap(item));
}

int layerMappingCount(const KeyMappingLayer &layer, McpInputDevice device)
{
    switch (device) {
    case McpInputDevice::Keyboard:
        return int(layer.mappings.size());
    case McpInputDevice::Mouse:
        return int(layer.mouseMappings.size());
    case McpInputDevice::Gamepad:
        return int(layer.gamepadMappings.size());
    }
    return 0;
}

QVariantMap layerMappingItemMap(const KeyMappingLayer &layer, McpInputDevice device, int index)
{
    switch (device) {
    case McpInputDevice::Keyboard:
        return mappingItemToVariantMap(layer.mappings.at(index));
    case McpInputDevice::Mouse:
        return mouseMappingItemToVariantMap(layer.mouseMappings.at(index));
    case McpInputDevice::Gamepad:
        return gamepadMappingItemToVariantMap(layer.gamepadMappings.at(index));
    }
    return {};
}

QJsonObject mcpLayerMappingObject(const KeyMappingLayer &layer, McpInputDevice device, int index)
{
    switch (device) {
    case McpInputDevice::Keyboard:
        return mcpKeyboardMappingObject(index, layer.mappings.at(index));
    case McpInputDevice::Mouse:
        return mcpMouseMappingObject(index, layer.mouseMappings.at(index));
    case McpInputDevice::Gamepad:
        return mcpGamepadMappingObject(index, layer.gamepadMappings.at(index));
    }
    return {};
}

QJsonArray mcpDevicesUsingProfile(DeviceGroupManager *manager, const KeyMappingProfile *profile)
{
    QJsonArray serials;
    const KorvanMcpDeviceTargets all = resolveMcpDeviceTargets(manager, QJsonObject{{u"allDevices"_s, true}});
    for (const Device *device : all.devices) {
        if (profile && device->currentKeyMappingProfile() == profile)
            serials.append(device->adbConnectionSerial());
    }
    return serials;
}

QJsonObject mcpKeyMappingProfileResult(const QJsonObject &arguments, DeviceGroupManager *manager)
{
    const QString name = arguments.value(u"profileName"_s).toString().trimmed();
    KeyMappingProfile *profile = name.isEmpty() ? nullptr : KeyMappingProfileManager::instance()->getProfile(name);
    if (!profile)
        return mcpFailure(u"Unknown profileName; call keymapping.list."_s);

    QJsonArray layers;
    const QList<KeyMappingLayer> &layerList = profile->layerList();
    for (qsizetype i = 0; i < layerList.size(); ++i) {
        const KeyMappingLayer &layer = layerList.at(i);
        layers.append(QJsonObject{
            {u"layerIndex"_s, int(i)},
            {u"name"_s, layer.name},
            {u"keyboard"_s, mappingObjects(layer, McpInputDevice::Keyboard)},
            {u"mouse"_s, mappingObjects(layer, McpInputDevice::Mouse)},
            {u"gamepad"_s, mappingObjects(layer, McpInputDevice::Gamepad)},
        });
    }
    return QJsonObject{
        {u"success"_s, true},
        {u"profileName"_s, profile->name()},
        {u"coordinateSpace"_s, u"screen_ratio"_s},
        {u"layers"_s, layers},
        {u"devicesUsingProfile"_s, mcpDevicesUsingProfile(manager, profile)},
    };
}

} // namespace KorvanZizo
