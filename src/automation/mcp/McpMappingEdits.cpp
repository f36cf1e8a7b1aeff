#include "automation/mcp/McpMappingEdits.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/McpKeyMappingCatalog.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfile.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

const QString kZizoNotFound = u"Zizo Profile not found. Pass profilePath from zizo.profile.list."_s;

// The settings an action takes, in the order the "Allowed:" text lists them.
QStringList acceptedSettingNames(int mappingType, int inputCategory)
{
    QStringList names =
        mcpActionSettingsObject(mappingType, inputCategory, defaultActionSettingsMap(mappingType, inputCategory)).keys();
    if (mappingType == MIT_TOUCH
        && (inputCategory == InputCategoryKeyboardKey || inputCategory == InputCategoryMouseButton))
        names << u"releaseMouse"_s;
    else if (mappingType == MIT_PLAY_MACRO)
        names << u"macroId"_s;
    else if (mappingType == MIT_RUN_ZIZO_PROFILE)
        names << u"profilePath"_s << u"zizoProfileId"_s;
    return names;
}

struct ZizoProfileRef
{
    QString id;
    QString name;
};

// Looks through the "*.json" files of the Zizo profiles folder (no
// subfolders) for the file at the path, or for the profile with the id. A
// path outside the folder names none of its files, so it matches nothing.
bool resolveZizoProfile(const QString *path, const QString *id, ZizoProfileRef &found)
{
    const QString wantedPath = path ? QFileInfo(*path).canonicalFilePath() : QString();
    if (path && wantedPath.isEmpty())
        return false;
    if (id && id->isEmpty())
        return false;
    const QFileInfoList files = QDir(automationProfilesDirectoryPath())
                                    .entryInfoList({u"*.json"_s}, QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (path && file.canonicalFilePath() != wantedPath)
            continue;
        QFile reader(file.absoluteFilePath());
        if (!reader.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject profile = QJsonDocument::fromJson(reader.readAll()).object();
        const QString fileId = profile.value(u"id"_s).toString().trimmed();
        if (fileId.isEmpty() || (id && fileId != *id))
            continue;
        found.id = fileId;
        found.name = profile.value(u"name"_s).toString().trimmed();
        if (found.name.isEmpty())
            found.name = file.completeBaseName();
        return true;
    }
    return false;
}

bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

// A whole number rounded half away from zero.
int roundedInteger(double value)
{
    return int(std::round(value));
}

bool writeMouseLookKey(const QString &prefix, const QJsonValue &value, QVariantMap &payload, QString &error)
{
    const QString text = value.toString().trimmed();
    int code = 0;
    int modifiers = 0;
    if (!text.isEmpty() && !KeyMappingNames::parseKeyDisplayText(text, code, modifiers, &error))
        return false;
    payload.insert(prefix + u"KeyCode"_s, code);
    payload.insert(prefix + u"KeyModifiers"_s, modifiers);
    payload.insert(prefix + u"KeyDisplay"_s,
                   code >= 1 ? KeyMappingNames::keyDisplayText(code, modifiers, QString()) : QString());
    return true;
}

bool isRatio(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() >= 0.0 && value.toDouble() <= 1.0;
}

// One accepted member; false with its message when the value is refused.
bool writeSetting(int mappingType, int inputCategory, const QVariantMap &defaults, const QString &name,
                  const QJsonValue &value, QVariantMap &payload, QString &error)
{
    if (name == u"zizoProfileId" || name == u"profilePath") {
        const QString text = value.toString();
        ZizoProfileRef found;
        const bool ok = name == u"zizoProfileId" ? resolveZizoProfile(nullptr, &text, found)
                                                 : resolveZizoProfile(&text, nullptr, found);
        if (!ok)
            return fail(error, kZizoNotFound);
        payload.insert(u"zizoProfileId"_s, found.id);
        payload.insert(u"zizoProfileName"_s, found.name);
        return true;
    }
    if (name == u"macroId") {
        const MacroProfile *macro = MacroManager::instance()->getProfileById(value.toString().trimmed());
        if (!macro)
            return fail(error, u"Unknown macroId; call macro.list."_s);
        payload.insert(u"macroProfileId"_s, macro->id());
        payload.insert(u"macroProfileName"_s, macro->name());
        return true;
    }
    if (mappingType == MIT_MOUSE_LOOK) {
        if (name == u"releaseKey")
            return writeMouseLookKey(u"release"_s, value, payload, error);
        if (name == u"speedToggleKey")
            return writeMouseLookKey(u"speedToggle"_s, value, payload, error);
        if (name == u"releaseButton" || name == u"speedToggleButton") {
            const QString text = value.toString();
            const std::optional<int> button =
                text == u"none" ? std::optional<int>(0) : KeyMappingNames::mouseButtonFromKey(text);
            if (!button)
                return fail(error, u"%1 must be a mouse button name (left, right, middle, back, forward) or none."_s.arg(name));
            payload.insert(name, *button);
            return true;
        }
    }
    if (isMcpStickInputCategory(inputCategory)) {
        if (stickButtonFieldKeys().contains(name)) {
            const QString text = value.toString();
            const auto source = KeyMappingNames::gamepadSourceFromKey(text);
            if (text == u"none")
                payload.insert(name, -1);
            else if (source && source->inputType == GamepadInputButton)
                payload.insert(name, source->index);
            else
                return fail(error, u"%1 must be a gamepad button name or none."_s.arg(name));
            return true;
        }
        if (stickAxisValueFieldKeys().contains(name)) {
            const QString text = value.toString();
            const auto source = KeyMappingNames::gamepadSourceFromKey(text);
            if (text == u"none")
                payload.insert(name, -1);
            else if (source && source->inputType == GamepadInputAxis)
                payload.insert(name, source->index);
            else
                return fail(error, u"%1 must be leftTrigger, rightTrigger or none."_s.arg(name));
            return true;
        }
    }
    if (const QStringList choice = mcpChoiceNames(name); !choice.isEmpty()) {
        const qsizetype position = value.isString() ? choice.indexOf(value.toString()) : -1;
        if (position < 0)
            return fail(error, u"%1 must be one of: %2."_s.arg(name, choice.join(u", ")));
        payload.insert(name, int(position));
        return true;
    }
    if (name == u"region") {
        const QJsonObject region = value.toObject();
        const QStringList sides{u"x"_s, u"y"_s, u"width"_s, u"height"_s};
        QVariantMap stored;
        for (const QString &side : sides) {
            if (!value.isObject() || !isRatio(region.value(side)))
                return fail(error, u"region must be {x, y, width, height}, each a screen ratio between 0 and 1."_s);
            stored.insert(side, region.value(side).toDouble());
        }
        payload.insert(name, stored);
        return true;
    }

    const QVariant defaultValue = defaults.value(name);
    if (name == u"releaseMouse" || defaultValue.typeId() == QMetaType::Bool) {
        if (!value.isBool())
            return fail(error, u"%1 must be true or false."_s.arg(name));
        payload.insert(name, value.toBool());
        return true;
    }
    if (!value.isDouble())
        return fail(error, u"%1 must be a number."_s.arg(name));
    const double number = value.toDouble();
    if (screenRatioSettingKeys().contains(name) && (number < 0.0 || number > 1.0))
        return fail(error, u"%1 is a screen ratio and must be between 0 and 1."_s.arg(name));
    if (defaultValue.typeId() == QMetaType::Int)
        payload.insert(name, roundedInteger(number));
    else
        payload.insert(name, number);
    return true;
}

} // namespace

bool parseMcpPhysicalInput(const QJsonValue &input, McpPhysicalInput &out, QString &error)
{
    const QJsonObject object = input.toObject();
    const QString device = object.value(u"device"_s).toString();
    McpPhysicalInput parsed;
    if (device == u"keyboard") {
        parsed.device = McpInputDevice::Keyboard;
        parsed.inputCategory = InputCategoryKeyboardKey;
        if (!KeyMappingNames::parseKeyDisplayText(object.value(u"key"_s).toString(), parsed.keyCode,
                                                  parsed.modifiers, &error))
            return false;
        parsed.displayText = KeyMappingNames::keyDisplayText(parsed.keyCode, parsed.modifiers, QString());
    } else if (device == u"mouse") {
        const std::optional<int> button = KeyMappingNames::mouseButtonFromKey(object.value(u"button"_s).toString());
        if (!button)
            return fail(error,
                        u"input.button must be one of: left, right, middle, back, forward, wheelUp, wheelDown, move."_s);
        parsed.device = McpInputDevice::Mouse;
        parsed.mouseButton = *button;
        parsed.inputCategory = mouseButtonInputCategory(*button);
        parsed.displayText = KeyMappingNames::mouseButtonDisplayName(*button);
    } else if (device == u"gamepad") {
        const auto source = KeyMappingNames::gamepadSourceFromKey(object.value(u"source"_s).toString());
        if (!source)
            return fail(error, u"Unknown input.source; see keymapping.get_action_catalog gamepadSources."_s);
        parsed.device = McpInputDevice::Gamepad;
        parsed.gamepadInputType = source->inputType;
        parsed.gamepadIndex = source->index;
        parsed.inputCategory = gamepadInputCategory(source->inputType);
        parsed.displayText = KeyMappingNames::gamepadSourceDisplayName(source->inputType, source->index);
    } else {
        return fail(error, u"input.device must be keyboard, mouse or gamepad."_s);
    }
    out = parsed;
    return true;
}

QList<int> findLayerMappingsOfInput(const KeyMappingLayer &layer, const McpPhysicalInput &input)
{
    QList<int> found;
    switch (input.device) {
    case McpInputDevice::Keyboard:
        for (qsizetype i = 0; i < layer.mappings.size(); ++i) {
            const MappingItem &item = layer.mappings.at(i);
            if (item.keyCode == input.keyCode && item.modifiers == input.modifiers)
                found << int(i);
        }
        break;
    case McpInputDevice::Mouse:
        for (qsizetype i = 0; i < layer.mouseMappings.size(); ++i) {
            if (layer.mouseMappings.at(i).button == input.mouseButton)
                found << int(i);
        }
        break;
    case McpInputDevice::Gamepad:
        for (qsizetype i = 0; i < layer.gamepadMappings.size(); ++i) {
            const GamepadMappingItem &item = layer.gamepadMappings.at(i);
            if (item.inputType != input.gamepadInputType)
                continue;
            const int index = item.inputType == GamepadInputButton ? item.button
                              : item.inputType == GamepadInputAxis ? item.axis
                              : item.inputType == GamepadInputStick ? item.stick
                                                                    : item.motion;
            if (index == input.gamepadIndex)
                found << int(i);
        }
        break;
    }
    return found;
}

bool storeLayerMapping(KeyMappingProfile *profile, int layerIndex, int index, const McpPhysicalInput &input,
                       int mappingType, const QVariantMap &payload, QString &error)
{
    const bool add = index < 0;
    switch (input.device) {
    case McpInputDevice::Keyboard:
        return add ? profile->tryAddMappingWithTypeForLayer(layerIndex, input.keyCode, input.modifiers,
                                                            input.displayText, mappingType, payload, &error)
                   : profile->tryUpdateMappingWithTypeForLayer(layerIndex, index, input.keyCode, input.modifiers,
                                                               input.displayText, mappingType, payload, &error);
    case McpInputDevice::Mouse:
        return add ? profile->tryAddMouseMappingWithTypeForLayer(layerIndex, input.mouseButton, input.displayText,
                                                                 mappingType, payload, &error)
                   : profile->tryUpdateMouseMappingWithTypeForLayer(layerIndex, index, input.mouseButton,
                                                                    input.displayText, mappingType, payload, &error);
    case McpInputDevice::Gamepad:
        return add ? profile->tryAddGamepadMappingWithTypeForLayer(layerIndex, input.gamepadInputType,
                                                                   input.gamepadIndex, input.displayText, mappingType,
                                                                   payload, &error)
                   : profile->tryUpdateGamepadMappingWithTypeForLayer(layerIndex, index, input.gamepadInputType,
                                                                      input.gamepadIndex, input.displayText,
                                                                      mappingType, payload, &error);
    }
    return false;
}

bool buildMcpMappingPayload(int mappingType, int inputCategory, const QJsonObject &settings, QVariantMap &payload,
                            QString &error)
{
    const QStringList accepted = acceptedSettingNames(mappingType, inputCategory);
    const QVariantMap defaults = defaultActionSettingsMap(mappingType, inputCategory);
    // QJsonObject keeps its members in ascending order of names.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (!accepted.contains(it.key()))
            return fail(error, u"Unknown setting \"%1\" for this action. Allowed: %2."_s.arg(it.key(), accepted.join(u", ")));
        if (!writeSetting(mappingType, inputCategory, defaults, it.key(), it.value(), payload, error))
            return false;
    }
    return true;
}

} // namespace KorvanZizo
