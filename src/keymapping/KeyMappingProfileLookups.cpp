// Read side of KeyMappingProfile: run-time lookups, lists for the interface,
// the unchecked touch add, macro references and the repairs of read profiles.
#include "keymapping/KeyMappingProfile.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/InputResource.h"

#include <QtCore/QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

template<typename Item, typename Pred>
const Item *firstEnabled(const QList<Item> &items, Pred matches)
{
    for (const Item &item : items) {
        if (item.enabled && matches(item))
            return &item;
    }
    return nullptr;
}

template<typename Item>
bool referencesMacro(const Item &item, const QString &id, const QString &name)
{
    return item.type == MIT_PLAY_MACRO
           && ((!id.isEmpty() && item.macroProfileId == id)
               || (!name.isEmpty() && item.macroProfileName == name));
}

// Calls f on the keyboard, mouse and game-controller lists of every layer.
template<typename F>
void forEachList(QList<KeyMappingLayer> &layers, F f)
{
    for (KeyMappingLayer &layer : layers) {
        f(layer.mappings);
        f(layer.mouseMappings);
        f(layer.gamepadMappings);
    }
}

bool isWheel(int button)
{
    return button == MouseWheelUp || button == MouseWheelDown;
}

} // namespace

const MappingItem *KeyMappingProfile::findActiveMapping(int key, int modifiers) const
{
    return findMappingForLayer(m_activeLayerIndex, key, modifiers);
}

const MappingItem *KeyMappingProfile::findMappingForLayer(int layerIndex, int key,
                                                          int modifiers) const
{
    if (!isLayerIndexValid(layerIndex))
        return nullptr;
    const int normalized = normalizedKeyModifiers(key, modifiers);
    return firstEnabled(m_layers.at(layerIndex).mappings, [&](const MappingItem &m) {
        return m.keyCode == key && m.modifiers == normalized;
    });
}

const MouseMappingItem *KeyMappingProfile::findActiveMouseMapping(int button) const
{
    return findMouseMappingForLayer(m_activeLayerIndex, button);
}

const MouseMappingItem *KeyMappingProfile::findMouseMappingForLayer(int layerIndex, int button) const
{
    if (!isLayerIndexValid(layerIndex))
        return nullptr;
    return firstEnabled(m_layers.at(layerIndex).mouseMappings,
                        [&](const MouseMappingItem &m) { return m.button == button; });
}

const GamepadMappingItem *KeyMappingProfile::findActiveGamepadButtonMapping(int button) const
{
    return findGamepadButtonMappingForLayer(m_activeLayerIndex, button);
}

const GamepadMappingItem *KeyMappingProfile::findGamepadButtonMappingForLayer(int layerIndex,
                                                                             int button) const
{
    if (!isLayerIndexValid(layerIndex))
        return nullptr;
    return firstEnabled(m_layers.at(layerIndex).gamepadMappings, [&](const GamepadMappingItem &m) {
        return m.inputType == GamepadInputButton && m.button == button;
    });
}

const GamepadMappingItem *KeyMappingProfile::findActiveGamepadAxisMapping(int axis) const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return nullptr;
    return firstEnabled(m_layers.at(m_activeLayerIndex).gamepadMappings,
                        [&](const GamepadMappingItem &m) {
                            return m.inputType == GamepadInputAxis && m.axis == axis;
                        });
}

const GamepadMappingItem *KeyMappingProfile::findActiveGamepadStickMapping(
    int stick, bool cursorModeActive) const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return nullptr;
    // A cursor-mode mapping and one other behaviour may share a stick: the
    // cursor mode wins while it is on, or always when it has no toggle button.
    const GamepadMappingItem *cursor = nullptr;
    const GamepadMappingItem *other = nullptr;
    for (const GamepadMappingItem &m : m_layers.at(m_activeLayerIndex).gamepadMappings) {
        if (!m.enabled || m.inputType != GamepadInputStick || m.stick != stick)
            continue;
        if (m.type == MIT_STICK_CURSOR_MODE)
            cursor = &m;
        else
            other = &m;
    }
    if (!cursor)
        return other;
    if (cursorModeActive || cursor->data.stickParams().cursorToggleButton < 0)
        return cursor;
    return other;
}

const GamepadMappingItem *KeyMappingProfile::findActiveGamepadMotionMapping(int motionSource) const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return nullptr;
    return firstEnabled(m_layers.at(m_activeLayerIndex).gamepadMappings,
                        [&](const GamepadMappingItem &m) {
                            return m.inputType == GamepadInputMotion && m.motion == motionSource;
                        });
}

QString KeyMappingProfile::activeMouseLookMappingId() const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return QString();
    const MouseMappingItem *look = firstEnabled(
        m_layers.at(m_activeLayerIndex).mouseMappings,
        [](const MouseMappingItem &m) { return m.type == MIT_MOUSE_LOOK; });
    return look ? look->id : QString();
}

int KeyMappingProfile::layerIndexOfMapping(const QString &id) const
{
    auto holds = [&](const auto &items) {
        return std::any_of(items.cbegin(), items.cend(),
                           [&](const auto &item) { return item.id == id; });
    };
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        const KeyMappingLayer &layer = m_layers.at(i);
        if (holds(layer.mappings) || holds(layer.mouseMappings) || holds(layer.gamepadMappings))
            return int(i);
    }
    return -1;
}

int KeyMappingProfile::layer0SwitchLayerButton() const
{
    if (m_layers.isEmpty())
        return -1;
    const GamepadMappingItem *sw = firstEnabled(
        m_layers.at(0).gamepadMappings, [](const GamepadMappingItem &m) {
            return m.type == MIT_SWITCH_LAYER && m.inputType == GamepadInputButton;
        });
    return sw ? sw->button : -1;
}

QVariantMap KeyMappingProfile::getMappingByKey(int keyCode, int modifiers) const
{
    const int normalized = normalizedKeyModifiers(keyCode, modifiers);
    for (const MappingItem &m : editingLayerOrEmpty().mappings) {
        if (m.keyCode == keyCode && m.modifiers == normalized)
            return mappingItemToVariantMap(m);
    }
    return {};
}

bool KeyMappingProfile::hasMapping(int keyCode, int modifiers) const
{
    const int normalized = normalizedKeyModifiers(keyCode, modifiers);
    const auto &items = editingLayerOrEmpty().mappings;
    return std::any_of(items.cbegin(), items.cend(), [&](const MappingItem &m) {
        return m.keyCode == keyCode && m.modifiers == normalized;
    });
}

bool KeyMappingProfile::hasKeyboardMappingUsingModifier(int modifier) const
{
    int key = 0;
    switch (modifier) {
    case int(Qt::ShiftModifier):
        key = Qt::Key_Shift;
        break;
    case int(Qt::ControlModifier):
        key = Qt::Key_Control;
        break;
    case int(Qt::AltModifier):
        key = Qt::Key_Alt;
        break;
    case int(Qt::MetaModifier):
        key = Qt::Key_Meta;
        break;
    default:
        return false;
    }
    for (const KeyMappingLayer &layer : m_layers) {
        for (const MappingItem &m : layer.mappings) {
            if (m.enabled && (m.keyCode == key || (m.modifiers & modifier)))
                return true;
        }
    }
    return false;
}

bool KeyMappingProfile::hasGamepadMapping(int inputType, int source) const
{
    if (inputType < GamepadInputButton || inputType > GamepadInputMotion)
        return false;
    const auto &items = editingLayerOrEmpty().gamepadMappings;
    return std::any_of(items.cbegin(), items.cend(), [&](const GamepadMappingItem &m) {
        if (m.inputType != inputType)
            return false;
        switch (inputType) {
        case GamepadInputButton:
            return m.button == source;
        case GamepadInputAxis:
            return m.axis == source;
        case GamepadInputStick:
            return m.stick == source;
        default:
            return m.motion == source;
        }
    });
}

bool KeyMappingProfile::hasMouseMapping(int button) const
{
    const auto &items = editingLayerOrEmpty().mouseMappings;
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const MouseMappingItem &m) { return m.button == button; });
}

bool KeyMappingProfile::hasActiveMouseLookMapping() const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return false;
    return firstEnabled(m_layers.at(m_activeLayerIndex).mouseMappings,
                        [](const MouseMappingItem &m) { return m.type == MIT_MOUSE_LOOK; });
}

QVariantMap KeyMappingProfile::activeMouseLookMappingData() const
{
    if (!isLayerIndexValid(m_activeLayerIndex))
        return {};
    const MouseMappingItem *look = firstEnabled(
        m_layers.at(m_activeLayerIndex).mouseMappings,
        [](const MouseMappingItem &m) { return m.type == MIT_MOUSE_LOOK; });
    return look ? look->data.toVariantMap(MIT_MOUSE_LOOK) : QVariantMap();
}

int KeyMappingProfile::getMappingCount() const
{
    return int(editingLayerOrEmpty().mappings.size());
}

int KeyMappingProfile::getMouseMappingCount() const
{
    return int(editingLayerOrEmpty().mouseMappings.size());
}

int KeyMappingProfile::getGamepadMappingCount() const
{
    return int(editingLayerOrEmpty().gamepadMappings.size());
}

QVariantList KeyMappingProfile::getMappings() const
{
    return getMappingsForLayer(m_editingLayerIndex);
}

QVariantList KeyMappingProfile::getMouseMappings() const
{
    return getMouseMappingsForLayer(m_editingLayerIndex);
}

QVariantList KeyMappingProfile::getGamepadMappings() const
{
    return getGamepadMappingsForLayer(m_editingLayerIndex);
}

QVariantList KeyMappingProfile::getMappingsForLayer(int layerIndex) const
{
    QVariantList list;
    if (!isLayerIndexValid(layerIndex))
        return list;
    for (const MappingItem &m : m_layers.at(layerIndex).mappings)
        list.append(mappingItemToVariantMap(m));
    return list;
}

QVariantList KeyMappingProfile::getMouseMappingsForLayer(int layerIndex) const
{
    QVariantList list;
    if (!isLayerIndexValid(layerIndex))
        return list;
    for (const MouseMappingItem &m : m_layers.at(layerIndex).mouseMappings)
        list.append(mouseMappingItemToVariantMap(m));
    return list;
}

QVariantList KeyMappingProfile::getGamepadMappingsForLayer(int layerIndex) const
{
    if (!isLayerIndexValid(layerIndex))
        return {};
    const QList<GamepadMappingItem> &items = m_layers.at(layerIndex).gamepadMappings;
    if (m_gamepadCache.valid && m_gamepadCache.source.constData() == items.constData()
        && m_gamepadCache.count == items.size())
        return m_gamepadCache.built;

    QVariantList list;
    list.reserve(items.size());
    for (const GamepadMappingItem &m : items)
        list.append(gamepadMappingItemToVariantMap(m));
    m_gamepadCache.source = items;
    m_gamepadCache.count = items.size();
    m_gamepadCache.built = list;
    m_gamepadCache.valid = true;
    return list;
}

bool KeyMappingProfile::addMapping(int keyCode, int modifiers, const QString &keyDisplay, double x,
                                   double y, int count, int intervalMs)
{
    if (keyDisplay.isEmpty()) {
        qWarning() << "Key display cannot be empty";
        return false;
    }
    if (!isLayerIndexValid(m_editingLayerIndex))
        return false;
    const int normalized = normalizedKeyModifiers(keyCode, modifiers);
    QList<InputResource> candidates;
    appendKeyInputResource(candidates, keyCode, normalized);
    if (hasInputResourceConflict(editingLayerOrEmpty(), -1, -1, -1, candidates)) {
        qWarning() << "Key input resource already exists in profile:" << keyDisplay;
        return false;
    }
    if (m_editingLayerIndex != 0) {
        const MappingItem *base = findMappingForLayer(0, keyCode, normalized);
        if (base && base->type == MIT_SWITCH_LAYER) {
            qWarning() << "Key conflicts with Layer 0 Switch Layer key:" << keyDisplay;
            return false;
        }
    }

    MappingItem item = makeMappingItemBase<MappingItem>();
    item.keyCode = keyCode;
    item.modifiers = normalized;
    item.keyDisplay = keyDisplay;
    item.type = MIT_TOUCH;
    TouchActionData touch = item.data.touch();
    touch.x = x;
    touch.y = y;
    touch.count = count;
    touch.intervalMs = intervalMs;
    item.data.setTouch(touch);
    m_layers[m_editingLayerIndex].mappings.append(item);
    Q_EMIT mappingsChanged();
    KV_DEBUG(logUi) << "Touch mapping added to profile" << m_name << ":" << keyDisplay << "pos:("
                    << x << "," << y << ") count:" << count;
    return true;
}

int KeyMappingProfile::removeMacroMappings(const QString &macroProfileName)
{
    return removeMacroProfileMappings(QString(), macroProfileName);
}

int KeyMappingProfile::removeMacroProfileMappings(const QString &macroProfileId,
                                                  const QString &macroProfileName)
{
    const QString id = macroProfileId.trimmed();
    const QString name = macroProfileName.trimmed();
    if (id.isEmpty() && name.isEmpty())
        return 0;
    int count = 0;
    forEachList(m_layers, [&](auto &items) {
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (referencesMacro(items.at(i), id, name)) {
                items.removeAt(i);
                ++count;
            }
        }
    });
    if (count > 0) {
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Removed" << count << "macro mappings for profile" << id << name
                        << "from key mapping profile" << m_name;
    }
    return count;
}

int KeyMappingProfile::renameMacroProfileReferences(const QString &macroProfileId,
                                                    const QString &oldName, const QString &newName)
{
    const QString id = macroProfileId.trimmed();
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if ((id.isEmpty() && from.isEmpty()) || to.isEmpty() || to == from)
        return 0;
    int count = 0;
    forEachList(m_layers, [&](auto &items) {
        for (auto &item : items) {
            if (referencesMacro(item, id, from)) {
                item.macroProfileName = to;
                ++count;
            }
        }
    });
    if (count > 0) {
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Renamed" << count << "macro mappings for" << id << "from" << from
                        << "to" << to << "in key mapping profile" << m_name;
    }
    return count;
}

int KeyMappingProfile::repairMacroProfileReferences(const QHash<QString, QString> &nameToId)
{
    int count = 0;
    forEachList(m_layers, [&](auto &items) {
        for (auto &item : items) {
            if (item.type != MIT_PLAY_MACRO || !item.macroProfileId.isEmpty())
                continue;
            const QString id = nameToId.value(item.macroProfileName);
            if (!id.isEmpty()) {
                item.macroProfileId = id;
                ++count;
            }
        }
    });
    if (count > 0) {
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Repaired" << count << "macro profile references in key mapping profile"
                        << m_name;
    }
    return count;
}

int KeyMappingProfile::removeUnsupportedMappings()
{
    int removed = 0;
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        KeyMappingLayer &layer = m_layers[i];
        const QList<int> keyboardTypes = allowedMappingTypesForInputCategory(InputCategoryKeyboardKey);
        for (qsizetype j = layer.mappings.size() - 1; j >= 0; --j) {
            const MappingItem &m = layer.mappings.at(j);
            if (keyboardTypes.contains(m.type))
                continue;
            qWarning() << "Removing keyboard mapping with unsupported type from layer" << i
                       << m.name << m.keyDisplay << m.type;
            layer.mappings.removeAt(j);
            ++removed;
        }
        for (qsizetype j = layer.mouseMappings.size() - 1; j >= 0; --j) {
            const MouseMappingItem &m = layer.mouseMappings.at(j);
            const bool allowed = allowedMappingTypesForInputCategory(mouseButtonInputCategory(m.button))
                                     .contains(m.type);
            const bool badWheelTouch = m.type == MIT_TOUCH && isWheel(m.button)
                                       && (m.data.touch().count != 1 || m.releaseMouse);
            if (allowed && !badWheelTouch)
                continue;
            qWarning() << "Removing mouse mapping with unsupported source from layer" << i << m.name
                       << m.buttonDisplay << m.type;
            layer.mouseMappings.removeAt(j);
            ++removed;
        }
        for (qsizetype j = layer.gamepadMappings.size() - 1; j >= 0; --j) {
            const GamepadMappingItem &m = layer.gamepadMappings.at(j);
            if (allowedMappingTypesForInputCategory(gamepadInputCategory(m.inputType)).contains(m.type))
                continue;
            qWarning() << "Removing gamepad mapping with unsupported source from layer" << i
                       << m.name << m.sourceDisplay << m.type;
            layer.gamepadMappings.removeAt(j);
            ++removed;
        }
    }
    if (removed > 0)
        Q_EMIT mappingsChanged();
    return removed;
}

int KeyMappingProfile::repairLegacyMouseLookButtonConflicts()
{
    int count = 0;
    for (KeyMappingLayer &layer : m_layers) {
        QSet<int> used;
        for (const MouseMappingItem &m : std::as_const(layer.mouseMappings)) {
            if (m.button > 0)
                used.insert(m.button);
            if (m.type == MIT_MOUSE_LOOK) {
                const MouseLookActionData look = m.data.mouseLook();
                if (look.releaseInputType == 0 && look.releaseButton > 0)
                    used.insert(look.releaseButton);
            }
        }
        for (MouseMappingItem &m : layer.mouseMappings) {
            if (m.runtimeToggleButton > 0) {
                m.runtimeToggleButton = 0;
                ++count;
            }
            if (m.type != MIT_MOUSE_LOOK)
                continue;
            MouseLookActionData look = m.data.mouseLook();
            const int b = look.speedToggleButton;
            if (look.speedToggleInputType != 0 || b <= 0)
                continue;
            // Only real buttons (not the wheel or mouse movement) may toggle,
            // and each only for the first Mouse Look that claims it.
            if (used.contains(b) || b >= MouseWheelUp) {
                look.speedToggleButton = 0;
                m.data.setMouseLook(look);
                ++count;
            } else {
                used.insert(b);
            }
        }
    }
    if (count > 0) {
        Q_EMIT mappingsChanged();
        KV_DEBUG(logUi) << "Repaired" << count
                        << "legacy Mouse Look auxiliary mouse button conflicts in profile" << m_name;
    }
    return count;
}
