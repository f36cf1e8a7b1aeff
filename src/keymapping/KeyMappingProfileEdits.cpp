// Checked edits of KeyMappingProfile: every add and update of a mapping passes
// the rules of its input kind, in a fixed order, before anything changes.
#include "keymapping/KeyMappingProfile.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/InputResource.h"

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// The values a checked add or update takes from its data map; an update keeps
// the stored value where the map is silent, except for the action settings.
struct Candidate
{
    QString id;
    QString name;
    bool enabled = true;
    MappingItemData data;
    QString macroProfileId;
    QString macroProfileName;
    QString zizoProfileId;
    QString zizoProfileName;
    bool releaseMouse = false;
};

QString trimmedTextOr(const QVariantMap &data, const QString &key, const QString &fallback)
{
    return data.contains(key) ? data.value(key).toString().trimmed() : fallback;
}

template<typename Item>
Candidate buildCandidate(const Item *stored, int type, const QVariantMap &data)
{
    Candidate c;
    c.id = stored && !stored->id.trimmed().isEmpty() ? stored->id : createMappingId();
    c.name = trimmedTextOr(data, u"name"_s, stored ? stored->name : QString());
    c.enabled = data.contains(u"enabled"_s) ? data.value(u"enabled"_s).toBool()
                                            : (stored ? stored->enabled : true);
    c.data = MappingItemData::fromVariantMap(type, data);
    if (type == MIT_PLAY_MACRO) {
        c.macroProfileId = trimmedTextOr(data, u"macroProfileId"_s,
                                         stored ? stored->macroProfileId : QString());
        c.macroProfileName = trimmedTextOr(data, u"macroProfileName"_s,
                                           stored ? stored->macroProfileName : QString());
    }
    if (type == MIT_RUN_ZIZO_PROFILE) {
        c.zizoProfileId = trimmedTextOr(data, u"zizoProfileId"_s,
                                        stored ? stored->zizoProfileId : QString());
        c.zizoProfileName = trimmedTextOr(data, u"zizoProfileName"_s,
                                          stored ? stored->zizoProfileName : QString());
    }
    if constexpr (!std::is_same_v<Item, GamepadMappingItem>) {
        c.releaseMouse = data.contains(u"releaseMouse"_s)
                             ? data.value(u"releaseMouse"_s).toBool()
                             : (stored ? stored->releaseMouse : false);
    }
    return c;
}

template<typename Item>
void applyCandidate(Item &item, const Candidate &c, int type)
{
    item.id = c.id;
    item.name = c.name;
    item.enabled = c.enabled;
    item.runtimeToggleButton = 0;
    item.type = type;
    item.data = c.data;
    item.macroProfileId = c.macroProfileId;
    item.macroProfileName = c.macroProfileName;
    item.zizoProfileId = c.zizoProfileId;
    item.zizoProfileName = c.zizoProfileName;
    if constexpr (!std::is_same_v<Item, GamepadMappingItem>)
        item.releaseMouse = c.releaseMouse;
}

QString referenceRuleFailure(int type, const Candidate &c)
{
    if (type == MIT_PLAY_MACRO && c.macroProfileId.isEmpty() && c.macroProfileName.isEmpty())
        return u"Macro profile reference cannot be empty"_s;
    if (type == MIT_RUN_ZIZO_PROFILE && c.zizoProfileId.isEmpty())
        return u"Korvan Zizo Profile id cannot be empty"_s;
    return QString();
}

template<typename Item>
bool hasEnabledOfType(const QList<Item> &items, int type)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [type](const Item &m) { return m.enabled && m.type == type; });
}

bool isDpadButton(int button)
{
    return button >= 11 && button <= 14;
}

// At most one cursor-mode mapping per layer, and one other stick behaviour
// per stick; a cursor mode and one other behaviour may share a stick.
bool hasStickBehaviorClassConflict(const QList<GamepadMappingItem> &items, int skipIndex,
                                   int inputType, int stick, int type)
{
    if (inputType != GamepadInputStick || stick == -1 || items.isEmpty())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == skipIndex)
            continue;
        const GamepadMappingItem &m = items.at(i);
        if (m.inputType != GamepadInputStick)
            continue;
        if (type == MIT_STICK_CURSOR_MODE) {
            if (m.type == MIT_STICK_CURSOR_MODE)
                return true;
        } else if (m.type != MIT_STICK_CURSOR_MODE && m.stick == stick) {
            return true;
        }
    }
    return false;
}

bool isWheel(int button)
{
    return button == MouseWheelUp || button == MouseWheelDown;
}

} // namespace

bool KeyMappingProfile::rejectMappingChange(QString *errorText, const QString &message) const
{
    qWarning() << "Key mapping change rejected:" << message;
    if (errorText)
        *errorText = message;
    return false;
}

bool KeyMappingProfile::applyKeyboardEdit(bool update, int layerIndex, int index, int keyCode,
                                          int modifiers, const QString &keyDisplay, int type,
                                          const QVariantMap &data, QString *errorText)
{
    if (!isLayerIndexValid(layerIndex))
        return rejectMappingChange(errorText, update ? u"Invalid layer index for update mapping"_s
                                                     : u"Invalid layer index"_s);
    const KeyMappingLayer &layer = m_layers.at(layerIndex);
    if (update && (index < 0 || index >= layer.mappings.size()))
        return rejectMappingChange(errorText, u"Invalid mapping index"_s);
    if (keyDisplay.isEmpty())
        return rejectMappingChange(errorText, u"Key display cannot be empty"_s);
    if (!allowedMappingTypesForInputCategory(InputCategoryKeyboardKey).contains(type))
        return rejectMappingChange(errorText, u"Keyboard input does not support mapping type"_s);

    const int normalized = normalizedKeyModifiers(keyCode, modifiers);
    const Candidate c = buildCandidate(update ? &layer.mappings.at(index) : nullptr, type, data);
    if (type == MIT_MOUSE_DIRECTED_SWIPE && c.enabled
        && hasEnabledOfType(layer.mouseMappings, MIT_MOUSE_LOOK))
        return rejectMappingChange(
            errorText, u"Mouse-directed swipe conflicts with Mouse Look in the same layer"_s);

    QList<InputResource> resources;
    appendKeyInputResource(resources, keyCode, normalized);
    if (hasInputResourceConflict(layer, update ? index : -1, -1, -1, resources))
        return rejectMappingChange(errorText, u"Key input resource already exists in profile"_s);

    if (layerIndex != 0 && type != MIT_SWITCH_LAYER) {
        const MappingItem *base = findMappingForLayer(0, keyCode, normalized);
        if (base && base->type == MIT_SWITCH_LAYER)
            return rejectMappingChange(errorText, u"Key conflicts with Layer 0 Switch Layer key"_s);
    }
    if (const QString failure = referenceRuleFailure(type, c); !failure.isEmpty())
        return rejectMappingChange(errorText, failure);

    MappingItem item;
    applyCandidate(item, c, type);
    item.keyCode = keyCode;
    item.modifiers = normalized;
    item.keyDisplay = keyDisplay;
    QList<MappingItem> &items = m_layers[layerIndex].mappings;
    if (!update) {
        items.append(item);
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Mapping added to profile" << m_name << "layer:" << layerIndex << ":"
                        << keyDisplay << "type:" << type;
        return true;
    }
    items[index] = item;
    invalidateGamepadCache();
    notifyCheckedUpdate();
    KV_DEBUG(logUi) << "Mapping updated in profile" << m_name << "layer:" << layerIndex
                    << "at index:" << index << keyDisplay << "type:" << type << "data:" << data;
    return true;
}

bool KeyMappingProfile::applyMouseEdit(bool update, int layerIndex, int index, int button,
                                       const QString &buttonDisplay, int type,
                                       const QVariantMap &data, QString *errorText)
{
    if (!isLayerIndexValid(layerIndex))
        return rejectMappingChange(errorText, update
                                                  ? u"Invalid layer index for update mouse mapping"_s
                                                  : u"Invalid layer index"_s);
    const KeyMappingLayer &layer = m_layers.at(layerIndex);
    if (update && (index < 0 || index >= layer.mouseMappings.size()))
        return rejectMappingChange(errorText, u"Invalid mouse mapping index"_s);
    if (buttonDisplay.isEmpty())
        return rejectMappingChange(errorText, u"Mouse button display cannot be empty"_s);
    if (!allowedMappingTypesForInputCategory(mouseButtonInputCategory(button)).contains(type))
        return rejectMappingChange(errorText, u"Mouse input does not support mapping type"_s);

    const Candidate c =
        buildCandidate(update ? &layer.mouseMappings.at(index) : nullptr, type, data);
    if (type == MIT_MOUSE_LOOK && c.enabled
        && hasEnabledOfType(layer.mappings, MIT_MOUSE_DIRECTED_SWIPE))
        return rejectMappingChange(
            errorText, u"Mouse Look conflicts with mouse-directed swipe in the same layer"_s);
    if (layerIndex != 0 && type != MIT_SWITCH_LAYER) {
        const MouseMappingItem *base = findMouseMappingForLayer(0, button);
        if (base && base->type == MIT_SWITCH_LAYER)
            return rejectMappingChange(
                errorText, u"Mouse button conflicts with Layer 0 Switch Layer button"_s);
    }
    if (type == MIT_MOUSE_LOOK) {
        const MouseLookActionData look = c.data.mouseLook();
        if (look.speedToggleInputType == 1
            && (look.speedToggleKeyCode == kNoKeyCode
                || c.data.speedToggleKeyDisplay.trimmed().isEmpty()))
            return rejectMappingChange(errorText, u"Mouse Look speed toggle key is invalid"_s);
        if (look.releaseInputType == 1
            && (look.releaseKeyCode == kNoKeyCode || c.data.releaseKeyDisplay.trimmed().isEmpty()))
            return rejectMappingChange(errorText, u"Mouse Look release key is invalid"_s);
        if (look.releaseInputType != 1
            && (look.releaseButton < MouseButtonLeft || look.releaseButton > MouseButtonForward))
            return rejectMappingChange(errorText, u"Mouse Look release button is invalid"_s);
    }
    if (const QString failure = referenceRuleFailure(type, c); !failure.isEmpty())
        return rejectMappingChange(errorText, failure);

    QList<InputResource> resources;
    appendMouseInputResources(resources, button, type, c.data);
    if (hasInputResourceConflict(layer, -1, update ? index : -1, -1, resources))
        return rejectMappingChange(errorText,
                                   u"Mouse input resource conflicts with existing mapping"_s);
    if (isWheel(button) && type == MIT_TOUCH && (c.data.touch().count != 1 || c.releaseMouse))
        return rejectMappingChange(
            errorText, u"Mouse wheel touch only supports a single click without Release Mouse"_s);

    MouseMappingItem item;
    applyCandidate(item, c, type);
    item.button = button;
    item.buttonDisplay = buttonDisplay;
    QList<MouseMappingItem> &items = m_layers[layerIndex].mouseMappings;
    if (!update) {
        items.append(item);
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Mouse mapping added to profile" << m_name << "button:" << buttonDisplay
                        << "type:" << type;
        return true;
    }
    items[index] = item;
    invalidateGamepadCache();
    notifyCheckedUpdate();
    KV_DEBUG(logUi) << "Mouse mapping updated in profile" << m_name << "layer:" << layerIndex
                    << "at index:" << index << "button:" << buttonDisplay << "type:" << type
                    << "data:" << data;
    return true;
}

bool KeyMappingProfile::applyGamepadEdit(bool update, int layerIndex, int index, int inputType,
                                         int source, const QString &sourceDisplay, int type,
                                         const QVariantMap &data, QString *errorText)
{
    if (!isLayerIndexValid(layerIndex))
        return rejectMappingChange(errorText,
                                   update ? u"Invalid layer index for update gamepad mapping"_s
                                          : u"Invalid layer index"_s);
    const KeyMappingLayer &layer = m_layers.at(layerIndex);
    if (update && (index < 0 || index >= layer.gamepadMappings.size()))
        return rejectMappingChange(errorText, u"Invalid gamepad mapping index"_s);
    if (sourceDisplay.isEmpty())
        return rejectMappingChange(errorText, u"Gamepad source display cannot be empty"_s);
    if (!allowedMappingTypesForInputCategory(gamepadInputCategory(inputType)).contains(type))
        return rejectMappingChange(errorText, u"Gamepad input does not support mapping type"_s);

    if (inputType == GamepadInputButton && layerIndex != 0 && type != MIT_SWITCH_LAYER) {
        const int switchButton = layer0SwitchLayerButton();
        if (switchButton != -1 && switchButton == source)
            return rejectMappingChange(
                errorText, u"Gamepad button conflicts with Layer 0 Switch Layer button"_s);
        if (type == MIT_GRID_SELECT && isDpadButton(switchButton))
            return rejectMappingChange(
                errorText, u"Grid Select D-pad conflicts with Layer 0 Switch Layer button"_s);
    }
    const int skip = update ? index : -1;
    if (inputType == GamepadInputStick && source != -1
        && hasStickBehaviorClassConflict(layer.gamepadMappings, skip, inputType, source, type))
        return rejectMappingChange(
            errorText, u"Gamepad stick behavior class conflicts with existing mapping"_s);

    Candidate c = buildCandidate(update ? &layer.gamepadMappings.at(index) : nullptr, type, data);
    if (inputType == GamepadInputStick || inputType == GamepadInputMotion)
        readStickParamsFromVariantMap(c.data, data);

    GamepadMappingItem item;
    applyCandidate(item, c, type);
    item.inputType = inputType;
    item.button = inputType == GamepadInputButton ? source : -1;
    item.axis = inputType == GamepadInputAxis ? source : -1;
    item.stick = inputType == GamepadInputStick ? source : -1;
    item.motion = inputType == GamepadInputMotion ? source : -1;
    item.sourceDisplay = sourceDisplay;

    QList<InputResource> resources;
    appendGamepadInputResources(resources, inputType, item.button, item.axis, item.motion, type,
                                item.data);
    if (hasInputResourceConflict(layer, -1, -1, skip, resources))
        return rejectMappingChange(errorText,
                                   u"Gamepad input resource conflicts with existing mapping"_s);
    if (const QString failure = referenceRuleFailure(type, c); !failure.isEmpty())
        return rejectMappingChange(errorText, failure);

    QList<GamepadMappingItem> &items = m_layers[layerIndex].gamepadMappings;
    if (!update) {
        items.append(item);
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Gamepad mapping added to profile" << m_name << "inputType:"
                        << inputType << "source:" << sourceDisplay << "type:" << type;
        return true;
    }
    items[index] = item;
    invalidateGamepadCache();
    notifyCheckedUpdate();
    KV_DEBUG(logUi) << "Gamepad mapping updated in profile" << m_name << "layer:" << layerIndex
                    << "at index:" << index << "inputType:" << inputType << "source:"
                    << sourceDisplay << "type:" << type << "data:" << data;
    return true;
}

bool KeyMappingProfile::tryAddMappingWithTypeForLayer(int layerIndex, int keyCode, int modifiers,
                                                      const QString &keyDisplay, int type,
                                                      const QVariantMap &data, QString *errorText)
{
    return applyKeyboardEdit(false, layerIndex, -1, keyCode, modifiers, keyDisplay, type, data,
                             errorText);
}

bool KeyMappingProfile::tryUpdateMappingWithTypeForLayer(int layerIndex, int index, int keyCode,
                                                         int modifiers, const QString &keyDisplay,
                                                         int type, const QVariantMap &data,
                                                         QString *errorText)
{
    return applyKeyboardEdit(true, layerIndex, index, keyCode, modifiers, keyDisplay, type, data,
                             errorText);
}

bool KeyMappingProfile::tryAddMouseMappingWithTypeForLayer(int layerIndex, int button,
                                                           const QString &buttonDisplay, int type,
                                                           const QVariantMap &data,
                                                           QString *errorText)
{
    return applyMouseEdit(false, layerIndex, -1, button, buttonDisplay, type, data, errorText);
}

bool KeyMappingProfile::tryUpdateMouseMappingWithTypeForLayer(int layerIndex, int index,
                                                              int button,
                                                              const QString &buttonDisplay,
                                                              int type, const QVariantMap &data,
                                                              QString *errorText)
{
    return applyMouseEdit(true, layerIndex, index, button, buttonDisplay, type, data, errorText);
}

bool KeyMappingProfile::tryAddGamepadMappingWithTypeForLayer(int layerIndex, int inputType,
                                                             int source,
                                                             const QString &sourceDisplay,
                                                             int type, const QVariantMap &data,
                                                             QString *errorText)
{
    return applyGamepadEdit(false, layerIndex, -1, inputType, source, sourceDisplay, type, data,
                            errorText);
}

bool KeyMappingProfile::tryUpdateGamepadMappingWithTypeForLayer(int layerIndex, int index,
                                                                int inputType, int source,
                                                                const QString &sourceDisplay,
                                                                int type, const QVariantMap &data,
                                                                QString *errorText)
{
    return applyGamepadEdit(true, layerIndex, index, inputType, source, sourceDisplay, type, data,
                            errorText);
}

bool KeyMappingProfile::addMappingWithType(int keyCode, int modifiers, const QString &keyDisplay,
                                           int type, const QVariantMap &data)
{
    return tryAddMappingWithTypeForLayer(m_editingLayerIndex, keyCode, modifiers, keyDisplay, type,
                                         data, nullptr);
}

bool KeyMappingProfile::updateMappingWithType(int index, int keyCode, int modifiers,
                                              const QString &keyDisplay, int type,
                                              const QVariantMap &data)
{
    return tryUpdateMappingWithTypeForLayer(m_editingLayerIndex, index, keyCode, modifiers,
                                            keyDisplay, type, data, nullptr);
}

bool KeyMappingProfile::addGamepadMappingWithType(int inputType, int source,
                                                  const QString &sourceDisplay, int type,
                                                  const QVariantMap &data)
{
    return tryAddGamepadMappingWithTypeForLayer(m_editingLayerIndex, inputType, source,
                                                sourceDisplay, type, data, nullptr);
}

bool KeyMappingProfile::addMouseMappingWithType(int button, const QString &buttonDisplay, int type,
                                                const QVariantMap &data)
{
    return tryAddMouseMappingWithTypeForLayer(m_editingLayerIndex, button, buttonDisplay, type,
                                              data, nullptr);
}

bool KeyMappingProfile::updateMapping(int index, int keyCode, int modifiers,
                                      const QString &keyDisplay, double x, double y, int count,
                                      int intervalMs)
{
    const QVariantMap data{{u"x"_s, x}, {u"y"_s, y}, {u"count"_s, count},
                           {u"intervalMs"_s, intervalMs}};
    return tryUpdateMappingWithTypeForLayer(m_editingLayerIndex, index, keyCode, modifiers,
                                            keyDisplay, MIT_TOUCH, data, nullptr);
}

bool KeyMappingProfile::updateGamepadMappingWithType(int index, int inputType, int source,
                                                     const QString &sourceDisplay, int type,
                                                     const QVariantMap &data)
{
    return tryUpdateGamepadMappingWithTypeForLayer(m_editingLayerIndex, index, inputType, source,
                                                   sourceDisplay, type, data, nullptr);
}

bool KeyMappingProfile::updateMouseMappingWithType(int index, int button,
                                                   const QString &buttonDisplay, int type,
                                                   const QVariantMap &data)
{
    return tryUpdateMouseMappingWithTypeForLayer(m_editingLayerIndex, index, button, buttonDisplay,
                                                 type, data, nullptr);
}

bool KeyMappingProfile::updateMappingWithTypeForLayer(int layerIndex, int index, int keyCode,
                                                      int modifiers, const QString &keyDisplay,
                                                      int type, const QVariantMap &data)
{
    return tryUpdateMappingWithTypeForLayer(layerIndex, index, keyCode, modifiers, keyDisplay, type,
                                            data, nullptr);
}

bool KeyMappingProfile::updateGamepadMappingWithTypeForLayer(int layerIndex, int index,
                                                             int inputType, int source,
                                                             const QString &sourceDisplay,
                                                             int type, const QVariantMap &data)
{
    return tryUpdateGamepadMappingWithTypeForLayer(layerIndex, index, inputType, source,
                                                   sourceDisplay, type, data, nullptr);
}

bool KeyMappingProfile::updateMouseMappingWithTypeForLayer(int layerIndex, int index, int button,
                                                           const QString &buttonDisplay, int type,
                                                           const QVariantMap &data)
{
    return tryUpdateMouseMappingWithTypeForLayer(layerIndex, index, button, buttonDisplay, type,
                                                 data, nullptr);
}
