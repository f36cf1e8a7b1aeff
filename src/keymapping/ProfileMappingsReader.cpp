#include "keymapping/ProfileMappingsReader.h"

#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

using namespace Qt::StringLiterals;

namespace {

int jsonIntOr(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? fallback : value.toVariant().toInt();
}

// The places the rules look at: every layer object, or the object itself in
// the flat form.
template<typename Pred>
bool anyPlace(const QJsonObject &object, Pred pred)
{
    if (!object.contains(u"layers"_s))
        return pred(object);
    const QJsonArray layers = object.value(u"layers"_s).toArray();
    for (const QJsonValue &layer : layers) {
        if (layer.isObject() && pred(layer.toObject()))
            return true;
    }
    return false;
}

template<typename Pred>
bool anyMapping(const QJsonObject &place, const QString &listKey, Pred pred)
{
    const QJsonArray items = place.value(listKey).toArray();
    for (const QJsonValue &item : items) {
        if (item.isObject() && pred(item.toObject()))
            return true;
    }
    return false;
}

int typeOf(const QJsonObject &mapping)
{
    return jsonIntOr(mapping, u"type"_s, -1);
}

bool isSkillStick(int type)
{
    return type == MIT_STICK_DIRECTION_CAST || type == MIT_STICK_POSITION_CAST;
}

QString newLayerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

template<typename Item>
QList<Item> readItems(const QJsonObject &place, const QString &listKey,
                      Item (*reader)(const QJsonObject &))
{
    QList<Item> items;
    const QJsonArray array = place.value(listKey).toArray();
    for (const QJsonValue &value : array) {
        if (value.isObject())
            items.append(reader(value.toObject()));
    }
    return items;
}

// Older files left the stick camera's speed toggle and the cursor mode's click
// button at 0, which now means button 0; they meant "none".
void applyOlderStickDefaults(GamepadMappingItem &item)
{
    if (item.inputType != GamepadInputStick)
        return;
    GamepadStickParams params = item.data.stickParams();
    if (item.type == MIT_STICK_CAMERA && params.speedToggleButton == 0
        && params.speedToggleInputType == 0)
        params.speedToggleButton = -1;
    else if (item.type == MIT_STICK_CURSOR_MODE && params.cursorClickButton == 0
             && params.clickInputType == 0)
        params.cursorClickButton = -1;
    item.data.setStickParams(params);
}

KeyMappingLayer readLayer(const QJsonObject &object, int j, bool olderStickDefaults)
{
    KeyMappingLayer layer;
    layer.id = object.value(u"id"_s).toString();
    if (layer.id.isEmpty())
        layer.id = newLayerId();
    layer.name = object.value(u"name"_s).toString();
    if (layer.name.isEmpty())
        layer.name = KeyMappingNames::defaultLayerName(j);

    // A layer switch is only allowed in the first layer.
    for (const MappingItem &item : readItems(object, u"mappings"_s, &mappingItemFromJson)) {
        if (j > 0 && item.type == MIT_SWITCH_LAYER)
            qWarning() << "Removing invalid keyboard Switch Layer mapping from layer" << j;
        else
            layer.mappings.append(item);
    }
    for (const MouseMappingItem &item :
         readItems(object, u"mouseMappings"_s, &mouseMappingItemFromJson)) {
        if (j > 0 && item.type == MIT_SWITCH_LAYER)
            qWarning() << "Removing invalid mouse Switch Layer mapping from layer" << j;
        else
            layer.mouseMappings.append(item);
    }
    for (GamepadMappingItem item :
         readItems(object, u"gamepadMappings"_s, &gamepadMappingItemFromJson)) {
        if (olderStickDefaults)
            applyOlderStickDefaults(item);
        if (item.type == MIT_CURSOR_ACTION)
            continue;
        if (j > 0 && item.type == MIT_SWITCH_LAYER) {
            qWarning() << "Removing invalid gamepad Switch Layer mapping from layer" << j;
            continue;
        }
        layer.gamepadMappings.append(item);
    }
    return layer;
}

bool isTrailingDefaultLayer(const KeyMappingLayer &layer, int index)
{
    const bool empty = layer.mappings.isEmpty() && layer.mouseMappings.isEmpty()
                       && layer.gamepadMappings.isEmpty();
    return empty
           && (layer.name == KeyMappingNames::defaultLayerName(index)
               || layer.name == u"Layer %1"_s.arg(index + 1));
}

void appendDefaultLayer(QList<KeyMappingLayer> &layers)
{
    KeyMappingLayer layer;
    layer.id = newLayerId();
    layer.name = KeyMappingNames::defaultLayerName(0);
    layers.append(layer);
}

} // namespace

bool usesMouseDirectedSwipeOutsideKeyboard(const QJsonObject &object)
{
    return anyPlace(object, [](const QJsonObject &place) {
        auto isCast = [](const QJsonObject &m) { return typeOf(m) == MIT_MOUSE_DIRECTED_SWIPE; };
        return anyMapping(place, u"mouseMappings"_s, isCast)
               || anyMapping(place, u"gamepadMappings"_s, isCast);
    });
}

bool usesSkillStickWithoutGamepadStick(const QJsonObject &object)
{
    return anyPlace(object, [](const QJsonObject &place) {
        auto skill = [](const QJsonObject &m) { return isSkillStick(typeOf(m)); };
        return anyMapping(place, u"mappings"_s, skill)
               || anyMapping(place, u"mouseMappings"_s, skill)
               || anyMapping(place, u"gamepadMappings"_s, [](const QJsonObject &m) {
                      return isSkillStick(typeOf(m))
                             && jsonIntOr(m, u"inputType"_s, -1) != GamepadInputStick;
                  });
    });
}

bool readProfileMappings(KeyMappingProfile *profile, const QJsonObject &object)
{
    if (!profile)
        return false;
    if (usesMouseDirectedSwipeOutsideKeyboard(object)) {
        qWarning() << "Rejecting key mapping profile: mouse-directed swipe only supports keyboard input";
        return false;
    }
    if (usesSkillStickWithoutGamepadStick(object)) {
        qWarning() << "Rejecting key mapping profile: gamepad skill stick requires gamepad stick input";
        return false;
    }

    QList<KeyMappingLayer> &layers = profile->layerList();
    if (object.contains(u"layers"_s)) {
        const QString version = object.value(u"version"_s).toString();
        const bool olderStickDefaults = version.isEmpty() || version == u"2.0"_s;
        layers.clear();
        const QJsonArray array = object.value(u"layers"_s).toArray();
        for (qsizetype j = 0; j < array.size(); ++j)
            layers.append(readLayer(array.at(j).toObject(), int(j), olderStickDefaults));
        if (layers.isEmpty()) {
            appendDefaultLayer(layers);
        } else {
            while (layers.size() >= 2
                   && isTrailingDefaultLayer(layers.last(), int(layers.size() - 1)))
                layers.removeLast();
        }
        return true;
    }

    if (layers.isEmpty())
        appendDefaultLayer(layers);
    KeyMappingLayer &first = layers.first();
    first.mappings.append(readItems(object, u"mappings"_s, &mappingItemFromJson));
    first.mouseMappings.append(readItems(object, u"mouseMappings"_s, &mouseMappingItemFromJson));
    for (const GamepadMappingItem &item :
         readItems(object, u"gamepadMappings"_s, &gamepadMappingItemFromJson)) {
        if (item.type != MIT_CURSOR_ACTION)
            first.gamepadMappings.append(item);
    }
    return true;
}

bool migrateMouseReleaseMappings(KeyMappingProfile *profile)
{
    if (!profile)
        return false;
    bool changed = false;
    for (KeyMappingLayer &layer : profile->layerList()) {
        const MappingItem *keySource = nullptr;
        for (const MappingItem &m : std::as_const(layer.mappings)) {
            if (m.type == MIT_MOUSE_RELEASE && m.keyCode != kNoKeyCode
                && !m.keyDisplay.trimmed().isEmpty()) {
                keySource = &m;
                break;
            }
        }
        const MouseMappingItem *buttonSource = nullptr;
        for (const MouseMappingItem &m : std::as_const(layer.mouseMappings)) {
            if (m.type == MIT_MOUSE_RELEASE && m.button >= MouseButtonLeft
                && m.button <= MouseButtonForward) {
                buttonSource = &m;
                break;
            }
        }

        if (keySource || buttonSource) {
            // Copies: the sources are removed below.
            const MappingItem key = keySource ? *keySource : MappingItem();
            const int button = buttonSource ? buttonSource->button : 0;
            for (MouseMappingItem &m : layer.mouseMappings) {
                if (m.type != MIT_MOUSE_LOOK)
                    continue;
                MouseLookActionData look = m.data.mouseLook();
                const bool unset = look.releaseInputType == 0 && look.releaseButton <= 0
                                   && look.releaseKeyCode <= 0
                                   && m.data.releaseKeyDisplay.trimmed().isEmpty();
                if (!unset)
                    continue;
                if (keySource) {
                    look.releaseInputType = 1;
                    look.releaseButton = 0;
                    look.releaseKeyCode = key.keyCode;
                    look.releaseKeyModifiers = key.modifiers;
                    m.data.releaseKeyDisplay = key.keyDisplay;
                } else {
                    look.releaseInputType = 0;
                    look.releaseButton = button;
                    look.releaseKeyCode = 0;
                    look.releaseKeyModifiers = 0;
                    m.data.releaseKeyDisplay.clear();
                }
                m.data.setMouseLook(look);
                changed = true;
            }
        }

        const auto removedKeys = layer.mappings.removeIf(
            [](const MappingItem &m) { return m.type == MIT_MOUSE_RELEASE; });
        const auto removedButtons = layer.mouseMappings.removeIf(
            [](const MouseMappingItem &m) { return m.type == MIT_MOUSE_RELEASE; });
        if (removedKeys > 0 || removedButtons > 0)
            changed = true;
    }
    return changed;
}
