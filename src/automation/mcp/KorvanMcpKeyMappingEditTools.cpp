// The three key-mapping tools that change single mappings of a layer:
// keymapping.set_mapping, keymapping.set_keyboard_stick and
// keymapping.remove_mapping.
#include "automation/mcp/KorvanMcpKeyMappingTools.h"

#include "automation/mcp/McpKeyMappingCatalog.h"
#include "automation/mcp/McpKeyMappingDocument.h"
#include "automation/mcp/McpMappingEdits.h"
#include "automation/mcp/McpToolResult.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"

#include <QtCore/QJsonArray>

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

const QString kUnknownProfile = u"Unknown profileName; call keymapping.list."_s;

QString inputDeviceText(const QJsonObject &arguments)
{
    return arguments.value(u"input"_s).toObject().value(u"device"_s).toString();
}

QString manyMappingsText(const McpPhysicalInput &input, qsizetype count)
{
    return u"%1 has %2 mappings in this layer; pass index from keymapping.get."_s.arg(input.displayText).arg(count);
}

// The profile and layer every edit tool starts from, and the physical input
// of the tools that take one; a failure result otherwise.
struct EditTarget
{
    KeyMappingProfile *profile = nullptr;
    int layerIndex = 0;
    McpPhysicalInput input;
    QJsonObject failure;
};

EditTarget editTarget(const QJsonObject &arguments, bool withInput)
{
    EditTarget target;
    const QString name = arguments.value(u"profileName"_s).toString().trimmed();
    target.profile = KeyMappingProfileManager::instance()->getProfile(name);
    if (!target.profile) {
        target.failure = mcpFailure(kUnknownProfile);
        return target;
    }
    target.layerIndex = arguments.value(u"layerIndex"_s).toInt(0);
    const qsizetype layerCount = target.profile->layerList().size();
    if (target.layerIndex < 0 || target.layerIndex >= layerCount) {
        target.failure = mcpFailure(u"layerIndex is out of range; the profile has %1 layers."_s.arg(layerCount));
        return target;
    }
    QString error;
    if (withInput && !parseMcpPhysicalInput(arguments.value(u"input"_s), target.input, error))
        target.failure = mcpFailure(error);
    return target;
}

struct StickDirection
{
    const char *name;
    double x;
    double y;
};
constexpr StickDirection kStickDirections[] = {
    {"up", 0.0, -1.0},
    {"down", 0.0, 1.0},
    {"left", -1.0, 0.0},
    {"right", 1.0, 0.0},
};

} // namespace

QJsonObject KorvanMcpKeyMappingTools::setMapping(const QJsonObject &arguments) const
{
    const EditTarget target = editTarget(arguments, true);
    if (!target.failure.isEmpty())
        return target.failure;
    KeyMappingProfile *profile = target.profile;
    const int layerIndex = target.layerIndex;
    const McpPhysicalInput &input = target.input;
    QString error;

    const QString actionText = arguments.value(u"action"_s).toString();
    const std::optional<int> type = KeyMappingNames::mappingTypeFromKey(actionText);
    if (!type || !allowedMappingTypesForInputCategory(input.inputCategory).contains(*type))
        return mcpFailure(u"%1 cannot drive action \"%2\". Allowed: %3."_s.arg(
            input.displayText, actionText, KeyMappingNames::allowedMappingTypeKeys(input.inputCategory).join(u", ")));

    const KeyMappingLayer &layer = profile->layerList().at(layerIndex);
    const QList<int> existing = findLayerMappingsOfInput(layer, input);
    int targetIndex = -1;
    const QJsonValue index = arguments.value(u"index"_s);
    if (index.isDouble()) {
        targetIndex = index.toInt(0);
        if (targetIndex < 0 || targetIndex >= layerMappingCount(layer, input.device))
            return mcpFailure(u"index is out of range for this layer's %1 mappings; call keymapping.get."_s.arg(
                inputDeviceText(arguments)));
    } else if (existing.size() >= 2) {
        return mcpFailure(manyMappingsText(input, existing.size()));
    } else if (existing.size() == 1) {
        if (arguments.value(u"replaceExisting"_s).toBool(false) != true) {
            return QJsonObject{
                {u"success"_s, false},
                {u"errorMessage"_s,
                 u"%1 is already mapped in this layer. Ask the user, then pass replaceExisting=true to change it."_s.arg(
                     input.displayText)},
                {u"existingMapping"_s, mcpLayerMappingObject(layer, input.device, existing.first())},
            };
        }
        targetIndex = existing.first();
    }

    const QJsonObject settings = arguments.value(u"settings"_s).toObject();
    QVariantMap payload;
    const QVariantMap stored =
        targetIndex >= 0 ? layerMappingItemMap(layer, input.device, targetIndex) : QVariantMap();
    if (targetIndex >= 0 && stored.value(u"type"_s).toInt() == *type) {
        // An update of the same action keeps every setting the call leaves out.
        payload = stored.value(u"data"_s).toMap();
        for (const QString &reference :
             {u"macroProfileId"_s, u"macroProfileName"_s, u"zizoProfileId"_s, u"zizoProfileName"_s})
            payload.insert(reference, stored.value(reference));
    } else {
        QStringList missing;
        for (const QString &required : requiredActionSettingKeys(*type, input.inputCategory)) {
            const bool present = settings.contains(required)
                                 || (required == u"profilePath" && settings.contains(u"zizoProfileId"_s));
            if (!present)
                missing << required;
        }
        if (!missing.isEmpty())
            return mcpFailure(u"settings needs %1 for action %2."_s.arg(missing.join(u", "), actionText));
    }
    if (!buildMcpMappingPayload(*type, input.inputCategory, settings, payload, error))
        return mcpFailure(error);
    if (const QJsonValue name = arguments.value(u"name"_s); name.isString())
        payload.insert(u"name"_s, name.toString());
    if (const QJsonValue enabled = arguments.value(u"enabled"_s); enabled.isBool())
        payload.insert(u"enabled"_s, enabled.toBool());

    if (!storeLayerMapping(profile, layerIndex, targetIndex, input, *type, payload, error))
        return mcpFailure(u"Korvan rejected the mapping: %1."_s.arg(error));

    const KeyMappingLayer &after = profile->layerList().at(layerIndex);
    const int mappingIndex = targetIndex >= 0 ? targetIndex : layerMappingCount(after, input.device) - 1;
    return QJsonObject{
        {u"success"_s, true},
        {u"operation"_s, targetIndex >= 0 ? u"updated"_s : u"added"_s},
        {u"profileName"_s, profile->name()},
        {u"layerIndex"_s, layerIndex},
        {u"mapping"_s, mcpLayerMappingObject(after, input.device, mappingIndex)},
    };
}

QJsonObject KorvanMcpKeyMappingTools::setKeyboardStick(const QJsonObject &arguments) const
{
    const EditTarget target = editTarget(arguments, false);
    if (!target.failure.isEmpty())
        return target.failure;
    KeyMappingProfile *profile = target.profile;
    const int layerIndex = target.layerIndex;

    const QJsonValue modeValue = arguments.value(u"mode"_s);
    const QString mode = modeValue.isString() ? modeValue.toString() : u"move"_s;
    int type = 0;
    if (mode == u"move")
        type = MIT_KEYBOARD_STICK_MOVE;
    else if (mode == u"holdThenDrag")
        type = MIT_KEYBOARD_STICK_HOLD_THEN_DRAG;
    else if (mode == u"clickToMove")
        type = MIT_KEYBOARD_STICK_CLICK_TO_MOVE;
    else
        return mcpFailure(u"mode must be move, holdThenDrag or clickToMove."_s);

    const double centerX = arguments.value(u"centerX"_s).toDouble(-1.0);
    const double centerY = arguments.value(u"centerY"_s).toDouble(-1.0);
    const double radius = arguments.value(u"radius"_s).toDouble(0.1);
    if (centerX < 0.0 || centerX > 1.0 || centerY < 0.0 || centerY > 1.0)
        return mcpFailure(u"centerX and centerY are screen ratios and must be between 0 and 1."_s);
    if (radius <= 0.0 || radius > 0.5)
        return mcpFailure(u"radius must be greater than 0 and at most 0.5."_s);

    const KeyMappingLayer &layer = profile->layerList().at(layerIndex);
    McpPhysicalInput keys[std::size(kStickDirections)];
    int replaced[std::size(kStickDirections)];
    QStringList seen;
    QStringList alreadyMapped;
    for (std::size_t i = 0; i < std::size(kStickDirections); ++i) {
        const QString direction = QLatin1String(kStickDirections[i].name);
        const QJsonObject keyInput{{u"device"_s, u"keyboard"_s},
                                   {u"key"_s, arguments.value(direction).toString()}};
        QString error;
        if (!parseMcpPhysicalInput(keyInput, keys[i], error))
            return mcpFailure(u"%1: %2"_s.arg(direction, error));
        if (seen.contains(keys[i].displayText))
            return mcpFailure(u"The four keys must be different."_s);
        seen << keys[i].displayText;
        const QList<int> existing = findLayerMappingsOfInput(layer, keys[i]);
        replaced[i] = existing.isEmpty() ? -1 : existing.first();
        if (!existing.isEmpty())
            alreadyMapped << keys[i].displayText;
    }
    if (!alreadyMapped.isEmpty() && arguments.value(u"replaceExisting"_s).toBool(false) != true)
        return mcpFailure(u"%1 already mapped in this layer. Ask the user, then pass replaceExisting=true."_s.arg(
            alreadyMapped.join(u", ")));

    QVariantMap payload{
        {u"centerX"_s, centerX},
        {u"centerY"_s, centerY},
        {u"radius"_s, radius},
        {u"holdDelayMs"_s, arguments.value(u"holdDelayMs"_s).toInt(300)},
        {u"clickIntervalMs"_s, arguments.value(u"clickIntervalMs"_s).toInt(400)},
    };
    QStringList refusals;
    // One batch, so the profile's file is written once for the whole joystick.
    profile->beginMappingUpdateBatch();
    for (std::size_t i = 0; i < std::size(kStickDirections); ++i) {
        payload.insert(u"directionX"_s, kStickDirections[i].x);
        payload.insert(u"directionY"_s, kStickDirections[i].y);
        QString error;
        if (!storeLayerMapping(profile, layerIndex, replaced[i], keys[i], type, payload, error))
            refusals << u"%1: %2"_s.arg(QLatin1String(kStickDirections[i].name), error);
    }
    profile->endMappingUpdateBatch();
    if (!refusals.isEmpty())
        return mcpFailure(u"Korvan rejected part of the joystick: %1. Call keymapping.get to see what was saved."_s.arg(
            refusals.join(u"; ")));

    const KeyMappingLayer &after = profile->layerList().at(layerIndex);
    QJsonArray mappings;
    for (const McpPhysicalInput &key : keys) {
        const QList<int> found = findLayerMappingsOfInput(after, key);
        if (!found.isEmpty())
            mappings.append(mcpLayerMappingObject(after, McpInputDevice::Keyboard, found.first()));
    }
    return QJsonObject{
        {u"success"_s, true},
        {u"profileName"_s, profile->name()},
        {u"layerIndex"_s, layerIndex},
        {u"mappings"_s, mappings},
    };
}

QJsonObject KorvanMcpKeyMappingTools::removeMapping(const QJsonObject &arguments) const
{
    const EditTarget target = editTarget(arguments, true);
    if (!target.failure.isEmpty())
        return target.failure;
    KeyMappingProfile *profile = target.profile;
    const int layerIndex = target.layerIndex;
    const McpPhysicalInput &input = target.input;

    const KeyMappingLayer &layer = profile->layerList().at(layerIndex);
    const QList<int> existing = findLayerMappingsOfInput(layer, input);
    int chosen = -1;
    if (const QJsonValue index = arguments.value(u"index"_s); index.isDouble()) {
        chosen = index.toInt(-1);
        if (!existing.contains(chosen))
            return mcpFailure(u"index does not point to a mapping of %1 in this layer; call keymapping.get."_s.arg(
                input.displayText));
    } else if (existing.isEmpty()) {
        return mcpFailure(u"%1 has no mapping in this layer."_s.arg(input.displayText));
    } else if (existing.size() >= 2) {
        return mcpFailure(manyMappingsText(input, existing.size()));
    } else {
        chosen = existing.first();
    }

    const QJsonObject removed = mcpLayerMappingObject(layer, input.device, chosen);
    bool ok = false;
    switch (input.device) {
    case McpInputDevice::Keyboard:
        ok = profile->removeMappingForLayer(layerIndex, chosen);
        break;
    case McpInputDevice::Mouse:
        ok = profile->removeMouseMappingForLayer(layerIndex, chosen);
        break;
    case McpInputDevice::Gamepad:
        ok = profile->removeGamepadMappingForLayer(layerIndex, chosen);
        break;
    }
    if (!ok)
        return mcpFailure(u"Korvan could not remove the mapping."_s);
    return QJsonObject{{u"success"_s, true}, {u"layerIndex"_s, layerIndex}, {u"removedMapping"_s, removed}};
}

} // namespace KorvanZizo
