#include "automation/mcp/KorvanMcpKeyMappingTools.h"

#include "app/ConfigNameValidator.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpKeyMappingCatalog.h"
#include "automation/mcp/McpKeyMappingDocument.h"
#include "automation/mcp/McpToolResult.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

const QString kUnknownProfile = u"Unknown profileName; call keymapping.list."_s;

QString textArgument(const QJsonObject &arguments, const QString &name)
{
    return arguments.value(name).toString().trimmed();
}

QJsonObject profileProperty()
{
    return mcpStringSchema(u"Input mapping profile name from keymapping.list."_s);
}

QJsonObject layerProperty()
{
    return mcpIntegerSchema(
        u"Layer index from keymapping.get (0 = the first layer, active when mapping starts). Default 0."_s, 0, 99);
}

const QString kPositionsSentence =
    u" Positions are screen ratios 0..1 of the mirrored phone screen (origin top-left, in the orientation the game "
    "runs); find them with zizo.context.capture_current_screen and tell the user where you placed them."_s;

KeyMappingProfileManager *profiles()
{
    return KeyMappingProfileManager::instance();
}

QString layersOutOfRange(const char *argument, const KeyMappingProfile *profile)
{
    return u"%1 is out of range; the profile has %2 layers."_s.arg(QLatin1String(argument))
        .arg(profile->layerList().size());
}

} // namespace

QJsonObject mcpStringEnumSchema(const QString &description, const QStringList &values)
{
    QJsonObject schema = mcpStringSchema(description);
    schema.insert(u"enum"_s, QJsonArray::fromStringList(values));
    return schema;
}

QJsonObject mcpPhysicalInputSchema()
{
    return QJsonObject{
        {u"type"_s, u"object"_s},
        {u"description"_s,
         u"The physical input: {device: keyboard, key: \"2\" / \"Ctrl+Q\" / \"Space\" / \"Numpad 5\"}, {device: mouse, "
         "button: left|right|middle|back|forward|wheelUp|wheelDown|move}, or {device: gamepad, source: "
         "south|east|west|north|back|guide|start|leftStickPress|rightStickPress|leftShoulder|rightShoulder|dpadUp|"
         "dpadDown|dpadLeft|dpadRight|leftTrigger|rightTrigger|leftStick|rightStick|gyro}. On macOS keyboard text "
         "uses Cmd for Command and Ctrl for Control."_s},
        {u"properties"_s,
         QJsonObject{
             {u"device"_s, mcpStringEnumSchema(u"Input device."_s, {u"keyboard"_s, u"mouse"_s, u"gamepad"_s})},
             {u"key"_s, mcpStringSchema(u"Keyboard key text."_s)},
             {u"button"_s, mcpStringSchema(u"Mouse source name."_s)},
             {u"source"_s, mcpStringSchema(u"Gamepad source name."_s)},
         }},
        {u"required"_s, QJsonArray{u"device"_s}},
        {u"additionalProperties"_s, false},
    };
}

KorvanMcpKeyMappingTools::KorvanMcpKeyMappingTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpKeyMappingTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpKeyMappingTools::registerTools(KorvanMcpToolRegistry &registry)
{
    using Handler = QJsonObject (KorvanMcpKeyMappingTools::*)(const QJsonObject &) const;
    const auto add = [this, &registry](const char *name, const QString &description, const QJsonObject &schema,
                                       bool readOnly, bool destructive, bool idempotent, Handler handler) {
        registry.registerTool({QLatin1String(name), description, schema, readOnly, destructive, idempotent,
                               [this, handler](const QJsonObject &arguments) {
                                   return KorvanMcpToolOutcome::immediate(mcpToolResult((this->*handler)(arguments)));
                               }});
    };
    const QJsonObject noProperties = mcpObjectSchema(QJsonObject(), QJsonArray());

    add("keymapping.list",
        u"List the input mapping profiles created in Tools → Input Mapping (keyboard, mouse and gamepad mappings for "
        "games), with layer and mapping counts, and which profile each phone uses."_s,
        noProperties, true, false, true, &KorvanMcpKeyMappingTools::listProfiles);

    QJsonObject assignProperties{
        {u"profileName"_s, mcpStringSchema(u"Profile name from keymapping.list, or empty to turn mapping off."_s)}};
    addMcpTargetSchemaProperties(&assignProperties);
    add("keymapping.assign",
        u"Select an input mapping profile for phones (Select KeyMapping Profile / Group KeyMapping Profile), or pass "
        "an empty profileName to turn mapping off (No KeyMap). The user then plays with their keyboard, mouse or "
        "gamepad on the mirrored phone."_s
            + mcpTargetSelectionHint(),
        mcpObjectSchema(assignProperties, {u"profileName"_s}), false, false, true,
        &KorvanMcpKeyMappingTools::assignProfile);

    add("keymapping.get",
        u"Read a whole input mapping profile: every layer with its keyboard, mouse and gamepad mappings (index, "
        "input, action, name, enabled, settings). Call this before changing a profile; indexes are per layer and "
        "per device list."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()}}, {u"profileName"_s}), true, false, true,
        &KorvanMcpKeyMappingTools::getProfile);

    add("keymapping.get_action_catalog",
        u"List which actions each input can drive, every action's settings with default values and the settings "
        "required when adding, plus the accepted mouse and gamepad source names. Read it before "
        "keymapping.set_mapping."_s,
        noProperties, true, false, true, &KorvanMcpKeyMappingTools::actionCatalog);

    add("keymapping.create_profile",
        u"Create an empty input mapping profile, or a copy of an existing one (copyFromProfileName). Names may use "
        "letters of any language, digits, _ and -; no spaces."_s,
        mcpObjectSchema(
            {{u"profileName"_s, mcpStringSchema(u"New profile name."_s)},
             {u"copyFromProfileName"_s,
              mcpStringSchema(u"Optional profile to copy all layers and mappings from."_s)}},
            {u"profileName"_s}),
        false, false, false, &KorvanMcpKeyMappingTools::createProfile);

    add("keymapping.rename_profile",
        u"Rename an input mapping profile; phones using it keep using it."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()},
                         {u"newProfileName"_s, mcpStringSchema(u"New name (letters, digits, _ or -)."_s)}},
                        {u"profileName"_s, u"newProfileName"_s}),
        false, false, true, &KorvanMcpKeyMappingTools::renameProfile);

    add("keymapping.delete_profile",
        u"Delete an input mapping profile and all its mappings; phones using it stop mapping. Confirm with the user "
        "first."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()}}, {u"profileName"_s}), false, true, false,
        &KorvanMcpKeyMappingTools::deleteProfile);

    add("keymapping.import_profile",
        u"Import an input mapping profile from a Korvan mapping JSON file on this computer (the same as Import in "
        "the mapping window). A name that already exists gets a number appended."_s,
        mcpObjectSchema({{u"filePath"_s, mcpStringSchema(u"Absolute path of the .json file."_s)}}, {u"filePath"_s}),
        false, false, false, &KorvanMcpKeyMappingTools::importProfile);

    add("keymapping.add_layer",
        u"Add a layer to a profile, starting as a copy of another layer (Switch Layer mappings stay only on layer "
        "0). Players move between layers with a switchLayer mapping on layer 0."_s,
        mcpObjectSchema(
            {{u"profileName"_s, profileProperty()},
             {u"layerName"_s, mcpStringSchema(u"Optional layer name (letters, digits, _ or -); default layer-N."_s)},
             {u"copyFromLayerIndex"_s, mcpIntegerSchema(u"Layer to copy from. Default 0."_s, 0, 99)}},
            {u"profileName"_s}),
        false, false, false, &KorvanMcpKeyMappingTools::addLayer);

    add("keymapping.rename_layer", u"Rename a layer of a profile."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()},
                         {u"layerIndex"_s, layerProperty()},
                         {u"layerName"_s, mcpStringSchema(u"New layer name (letters, digits, _ or -)."_s)}},
                        {u"profileName"_s, u"layerIndex"_s, u"layerName"_s}),
        false, false, true, &KorvanMcpKeyMappingTools::renameLayer);

    add("keymapping.delete_layer",
        u"Delete a layer and its mappings; a profile always keeps at least one layer. Confirm with the user first."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()}, {u"layerIndex"_s, layerProperty()}},
                        {u"profileName"_s, u"layerIndex"_s}),
        false, true, false, &KorvanMcpKeyMappingTools::deleteLayer);

    add("keymapping.move_layer", u"Move a layer to another position in the profile's layer order."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()},
                         {u"fromIndex"_s, mcpIntegerSchema(u"Current layer index."_s, 0, 99)},
                         {u"toIndex"_s, mcpIntegerSchema(u"Target layer index."_s, 0, 99)}},
                        {u"profileName"_s, u"fromIndex"_s, u"toIndex"_s}),
        false, false, true, &KorvanMcpKeyMappingTools::moveLayer);

    const QString settingsDescription =
        u"Action settings, e.g. "_s
        + QString::fromUtf8(QJsonDocument(QJsonObject{{u"x"_s, 0.82}, {u"y"_s, 0.64}}).toJson(QJsonDocument::Compact))
        + u" for touch. Mouse and gamepad buttons, keys and modes are given by name."_s;
    add("keymapping.set_mapping",
        u"Add or change one mapping: when the input fires, perform an action, e.g. keyboard 2 → touch the weapon-1 "
        "button. Actions include touch, swipe, multiTouchTap, cycleTouch, gridSelect (gamepad button only: the bound "
        "button taps the center of the selected cell, the D-pad moves the selection inside settings.region split "
        "into rows × columns; pushing past the first or last row drags the list by settings.scrollRows rows over "
        "settings.scrollDurationMs), playMacro (settings.macroId), runZizoProfile (settings.profilePath), "
        "switchLayer, mouseLook, mouseWheelSwipe, mouseDirectedCast, stickMove, stickCamera and more; "
        "keymapping.get_action_catalog lists which inputs allow which actions and their settings. Pass only the "
        "settings you change when updating. If the input is already mapped in that layer the call fails unless "
        "replaceExisting is true; confirm with the user before replacing. For WASD-style movement use "
        "keymapping.set_keyboard_stick."_s
            + kPositionsSentence,
        mcpObjectSchema(
            {{u"profileName"_s, profileProperty()},
             {u"layerIndex"_s, layerProperty()},
             {u"input"_s, mcpPhysicalInputSchema()},
             {u"action"_s, mcpStringSchema(u"Action name from keymapping.get_action_catalog."_s)},
             {u"settings"_s, QJsonObject{{u"type"_s, u"object"_s}, {u"description"_s, settingsDescription}}},
             {u"name"_s, mcpStringSchema(u"Optional label shown in the mapping list and overlay, e.g. Weapon 1."_s)},
             {u"enabled"_s, mcpBooleanSchema(u"Turn this mapping on or off. Default on for new mappings."_s)},
             {u"index"_s,
              mcpIntegerSchema(u"Optional: index from keymapping.get of the mapping to change (needed when one "
                               "gamepad stick has two mappings, or to move a mapping to another input)."_s,
                               0, 9999)},
             {u"replaceExisting"_s, mcpBooleanSchema(u"Replace the existing mapping of this input in this layer."_s)}},
            {u"profileName"_s, u"input"_s, u"action"_s}),
        false, false, false, &KorvanMcpKeyMappingTools::setMapping);

    add("keymapping.set_keyboard_stick",
        u"Map four keys (e.g. W A S D) to one virtual joystick, like Keyboard Stick in the mapping window. mode move "
        "drags from the stick center, holdThenDrag waits holdDelayMs before dragging, clickToMove taps repeatedly "
        "every clickIntervalMs. Fails if any key is already mapped in that layer unless replaceExisting is true; "
        "confirm with the user before replacing."_s
            + kPositionsSentence,
        mcpObjectSchema(
            {{u"profileName"_s, profileProperty()},
             {u"layerIndex"_s, layerProperty()},
             {u"up"_s, mcpStringSchema(u"Key for up, e.g. W."_s)},
             {u"down"_s, mcpStringSchema(u"Key for down, e.g. S."_s)},
             {u"left"_s, mcpStringSchema(u"Key for left, e.g. A."_s)},
             {u"right"_s, mcpStringSchema(u"Key for right, e.g. D."_s)},
             {u"mode"_s, mcpStringEnumSchema(u"Joystick behaviour. Default move."_s,
                                             {u"move"_s, u"holdThenDrag"_s, u"clickToMove"_s})},
             {u"centerX"_s, mcpNumberSchema(u"Joystick center x ratio 0..1."_s)},
             {u"centerY"_s, mcpNumberSchema(u"Joystick center y ratio 0..1."_s)},
             {u"radius"_s, mcpNumberSchema(u"Joystick radius as a ratio of the screen height. Default 0.10."_s)},
             {u"holdDelayMs"_s, mcpIntegerSchema(u"holdThenDrag delay. Default 300."_s, 0, 5000)},
             {u"clickIntervalMs"_s, mcpIntegerSchema(u"clickToMove tap interval. Default 400."_s, 30, 5000)},
             {u"replaceExisting"_s, mcpBooleanSchema(u"Replace existing mappings of these keys in this layer."_s)}},
            {u"profileName"_s, u"up"_s, u"down"_s, u"left"_s, u"right"_s, u"centerX"_s, u"centerY"_s}),
        false, false, false, &KorvanMcpKeyMappingTools::setKeyboardStick);

    add("keymapping.remove_mapping",
        u"Remove the mapping of an input from a layer. Pass index when one gamepad stick has two mappings. Confirm "
        "with the user first."_s,
        mcpObjectSchema({{u"profileName"_s, profileProperty()},
                         {u"layerIndex"_s, layerProperty()},
                         {u"input"_s, mcpPhysicalInputSchema()},
                         {u"index"_s, mcpIntegerSchema(u"Optional mapping index from keymapping.get."_s, 0, 9999)}},
                        {u"profileName"_s, u"input"_s}),
        false, true, false, &KorvanMcpKeyMappingTools::removeMapping);
}

QJsonObject KorvanMcpKeyMappingTools::listProfiles(const QJsonObject &) const
{
    QJsonArray profileList;
    for (const QString &name : profiles()->profileNames()) {
        const KeyMappingProfile *profile = profiles()->getProfile(name);
        if (!profile)
            continue;
        qsizetype keyboard = 0;
        qsizetype mouse = 0;
        qsizetype gamepad = 0;
        for (const KeyMappingLayer &layer : profile->layerList()) {
            keyboard += layer.mappings.size();
            mouse += layer.mouseMappings.size();
            gamepad += layer.gamepadMappings.size();
        }
        profileList.append(QJsonObject{
            {u"profileName"_s, name},
            {u"layerCount"_s, int(profile->layerList().size())},
            {u"keyboardMappings"_s, int(keyboard)},
            {u"mouseMappings"_s, int(mouse)},
            {u"gamepadMappings"_s, int(gamepad)},
        });
    }
    QJsonArray devices;
    for (Device *device : resolveMcpDeviceTargets(groupManager(), {{u"allDevices"_s, true}}).devices) {
        const KeyMappingProfile *selected = device->currentKeyMappingProfile();
        devices.append(QJsonObject{
            {u"deviceSerial"_s, device->adbConnectionSerial()},
            {u"displayName"_s, mcpDeviceDisplayName(device)},
            {u"selectedProfileName"_s, selected ? selected->name() : QString()},
        });
    }
    return QJsonObject{{u"success"_s, true}, {u"profiles"_s, profileList}, {u"devices"_s, devices}};
}

QJsonObject KorvanMcpKeyMappingTools::assignProfile(const QJsonObject &arguments) const
{
    const QString name = textArgument(arguments, u"profileName"_s);
    KeyMappingProfile *profile = nullptr;
    if (!name.isEmpty()) {
        profile = profiles()->getProfile(name);
        if (!profile)
            return mcpFailure(kUnknownProfile);
    }
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);
    QJsonArray items;
    for (Device *device : targets.devices) {
        device->setCurrentKeyMappingProfile(profile);
        items.append(mcpDeviceResultItem(device, "done", QString()));
    }
    QJsonObject result = mcpDeviceBatchResult(u"keymapping.assign"_s, items, QString());
    result.insert(u"profileName"_s, profile ? profile->name() : QString());
    return result;
}

QJsonObject KorvanMcpKeyMappingTools::getProfile(const QJsonObject &arguments) const
{
    return mcpKeyMappingProfileResult(arguments, groupManager());
}

QJsonObject KorvanMcpKeyMappingTools::actionCatalog(const QJsonObject &) const
{
    return mcpKeyMappingActionCatalog();
}

QJsonObject KorvanMcpKeyMappingTools::createProfile(const QJsonObject &arguments) const
{
    const QString name = textArgument(arguments, u"profileName"_s);
    if (const QString error = ConfigNameValidator::configNameError(name); !error.isEmpty())
        return mcpFailure(u"profileName is invalid: %1"_s.arg(error));
    if (profiles()->hasProfile(name))
        return mcpFailure(u"A profile named %1 already exists."_s.arg(name));
    const QString source = textArgument(arguments, u"copyFromProfileName"_s);
    bool created = false;
    if (!source.isEmpty()) {
        if (!profiles()->hasProfile(source))
            return mcpFailure(u"Unknown copyFromProfileName; call keymapping.list."_s);
        created = profiles()->copyProfile(source, name);
    } else {
        created = profiles()->addProfile(name);
    }
    if (!created)
        return mcpFailure(u"Korvan could not create the profile."_s);
    return mcpKeyMappingProfileResult({{u"profileName"_s, name}}, groupManager());
}

QJsonObject KorvanMcpKeyMappingTools::renameProfile(const QJsonObject &arguments) const
{
    const QString name = textArgument(arguments, u"profileName"_s);
    if (!profiles()->hasProfile(name))
        return mcpFailure(kUnknownProfile);
    const QString newName = textArgument(arguments, u"newProfileName"_s);
    if (const QString error = ConfigNameValidator::configNameError(newName); !error.isEmpty())
        return mcpFailure(u"newProfileName is invalid: %1"_s.arg(error));
    if (newName != name && profiles()->hasProfile(newName))
        return mcpFailure(u"A profile named %1 already exists."_s.arg(newName));
    if (!profiles()->renameProfile(name, newName))
        return mcpFailure(u"Korvan could not rename the profile."_s);
    return QJsonObject{{u"success"_s, true}, {u"profileName"_s, newName}};
}

QJsonObject KorvanMcpKeyMappingTools::deleteProfile(const QJsonObject &arguments) const
{
    const QString name = textArgument(arguments, u"profileName"_s);
    const KeyMappingProfile *profile = name.isEmpty() ? nullptr : profiles()->getProfile(name);
    if (!profile)
        return mcpFailure(kUnknownProfile);
    // The phones let go of the profile when its object is destroyed, once
    // control is back in the event loop; their stored choice is kept.
    const QJsonArray devicesUsingIt = mcpDevicesUsingProfile(groupManager(), profile);
    if (!profiles()->removeProfile(name))
        return mcpFailure(u"Korvan could not delete the profile."_s);
    return QJsonObject{
        {u"success"_s, true},
        {u"deletedProfileName"_s, name},
        {u"devicesNoLongerMapped"_s, devicesUsingIt},
    };
}

QJsonObject KorvanMcpKeyMappingTools::importProfile(const QJsonObject &arguments) const
{
    const QString path = textArgument(arguments, u"filePath"_s);
    const QFileInfo file(path);
    if (path.isEmpty() || file.isRelative() || !file.isFile())
        return mcpFailure(u"filePath must be an absolute path to an existing .json file."_s);
    const QVariantMap imported = profiles()->importProfileFromFile(QUrl::fromLocalFile(file.absoluteFilePath()));
    if (imported.value(u"status"_s).toString() != u"success")
        return mcpFailure(u"Korvan could not import this file (%1)."_s.arg(
            imported.value(u"error"_s).toMap().value(u"code"_s).toString()));
    return mcpKeyMappingProfileResult(
        {{u"profileName"_s, imported.value(u"data"_s).toMap().value(u"profileName"_s).toString()}}, groupManager());
}

QJsonObject KorvanMcpKeyMappingTools::addLayer(const QJsonObject &arguments) const
{
    KeyMappingProfile *profile = profiles()->getProfile(textArgument(arguments, u"profileName"_s));
    if (!profile)
        return mcpFailure(kUnknownProfile);
    const int layerCount = int(profile->layerList().size());
    const int copyFrom = arguments.value(u"copyFromLayerIndex"_s).toInt(0);
    if (copyFrom < 0 || copyFrom >= layerCount)
        return mcpFailure(layersOutOfRange("copyFromLayerIndex", profile));
    QString layerName = textArgument(arguments, u"layerName"_s);
    if (layerName.isEmpty())
        layerName = KeyMappingNames::defaultLayerName(layerCount);
    if (const QString error = ConfigNameValidator::configNameError(layerName); !error.isEmpty())
        return mcpFailure(u"layerName is invalid: %1"_s.arg(error));
    if (!profile->addLayer(layerName, copyFrom))
        return mcpFailure(u"Korvan could not add the layer."_s);
    return QJsonObject{
        {u"success"_s, true},
        {u"layerIndex"_s, int(profile->layerList().size()) - 1},
        {u"layerName"_s, layerName},
    };
}

QJsonObject KorvanMcpKeyMappingTools::renameLayer(const QJsonObject &arguments) const
{
    KeyMappingProfile *profile = profiles()->getProfile(textArgument(arguments, u"profileName"_s));
    if (!profile)
        return mcpFailure(kUnknownProfile);
    const int layerIndex = arguments.value(u"layerIndex"_s).toInt(-1);
    const QString layerName = textArgument(arguments, u"layerName"_s);
    if (layerIndex < 0 || layerIndex >= profile->layerList().size())
        return mcpFailure(layersOutOfRange("layerIndex", profile));
    if (const QString error = ConfigNameValidator::configNameError(layerName); !error.isEmpty())
        return mcpFailure(u"layerName is invalid: %1"_s.arg(error));
    if (!profile->renameLayer(layerIndex, layerName))
        return mcpFailure(u"Korvan could not rename the layer."_s);
    return QJsonObject{{u"success"_s, true}, {u"layerIndex"_s, layerIndex}, {u"layerName"_s, layerName}};
}

QJsonObject KorvanMcpKeyMappingTools::deleteLayer(const QJsonObject &arguments) const
{
    KeyMappingProfile *profile = profiles()->getProfile(textArgument(arguments, u"profileName"_s));
    if (!profile)
        return mcpFailure(kUnknownProfile);
    const int layerIndex = arguments.value(u"layerIndex"_s).toInt(-1);
    if (layerIndex < 0 || layerIndex >= profile->layerList().size())
        return mcpFailure(layersOutOfRange("layerIndex", profile));
    if (profile->layerList().size() == 1)
        return mcpFailure(u"A profile must keep at least one layer."_s);
    const QString layerName = profile->layerList().at(layerIndex).name;
    if (!profile->removeLayer(layerIndex))
        return mcpFailure(u"Korvan could not delete the layer."_s);
    return QJsonObject{
        {u"success"_s, true},
        {u"deletedLayerName"_s, layerName},
        {u"layerCount"_s, int(profile->layerList().size())},
    };
}

QJsonObject KorvanMcpKeyMappingTools::moveLayer(const QJsonObject &arguments) const
{
    KeyMappingProfile *profile = profiles()->getProfile(textArgument(arguments, u"profileName"_s));
    if (!profile)
        return mcpFailure(kUnknownProfile);
    const int layerCount = int(profile->layerList().size());
    const int from = arguments.value(u"fromIndex"_s).toInt(-1);
    const int to = arguments.value(u"toIndex"_s).toInt(-1);
    if (from < 0 || from >= layerCount || to < 0 || to >= layerCount)
        return mcpFailure(u"fromIndex and toIndex must be 0 to %1."_s.arg(layerCount - 1));
    if (from != to && !profile->moveLayer(from, to))
        return mcpFailure(u"Korvan could not move the layer."_s);
    QJsonArray names;
    for (const KeyMappingLayer &layer : profile->layerList())
        names.append(layer.name);
    return QJsonObject{{u"success"_s, true}, {u"layerNames"_s, names}};
}

} // namespace KorvanZizo
