// List edits of KeyMappingProfile that bypass the checked rules: removing and
// reordering mappings, and the quick swipe add of the editor.
#include "keymapping/KeyMappingProfile.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/InputResource.h"

#include <algorithm>

bool KeyMappingProfile::addSwipeMapping(int keyCode, int modifiers, const QString &keyDisplay,
                                        double startX, double startY, double endX, double endY,
                                        int duration, int releaseMode)
{
    if (keyDisplay.isEmpty()) {
        qWarning() << "Key display cannot be empty";
        return false;
    }
    if (!isLayerIndexValid(m_editingLayerIndex))
        return false;
    const int normalized = normalizedKeyModifiers(keyCode, modifiers);
    QList<MappingItem> &items = m_layers[m_editingLayerIndex].mappings;
    const bool taken = std::any_of(items.cbegin(), items.cend(), [&](const MappingItem &m) {
        return m.keyCode == keyCode && m.modifiers == normalized;
    });
    if (taken) {
        qWarning() << "Key already exists in profile:" << keyDisplay;
        return false;
    }

    MappingItem item = makeMappingItemBase<MappingItem>();
    item.keyCode = keyCode;
    item.modifiers = normalized;
    item.keyDisplay = keyDisplay;
    item.type = MIT_SWIPE;
    SwipeActionData swipe = item.data.swipe();
    swipe.startX = startX;
    swipe.startY = startY;
    swipe.endX = endX;
    swipe.endY = endY;
    swipe.duration = duration;
    swipe.releaseMode = releaseMode;
    item.data.setSwipe(swipe);
    items.append(item);
    Q_EMIT mappingsChanged();
    KV_DEBUG(logUi) << "Swipe mapping added to profile" << m_name << ":" << keyDisplay << "from ("
                    << startX << "," << startY << ") to (" << endX << "," << endY << ")";
    return true;
}

template<typename Item>
bool KeyMappingProfile::removeFromLayerList(int layerIndex, int index,
                                            QList<Item> KeyMappingLayer::*list,
                                            const char *badLayer, const char *badIndex,
                                            const char *removed)
{
    if (!isLayerIndexValid(layerIndex)) {
        qWarning() << badLayer << layerIndex;
        return false;
    }
    QList<Item> &items = m_layers[layerIndex].*list;
    if (index < 0 || index >= items.size()) {
        qWarning() << badIndex << index;
        return false;
    }
    items.removeAt(index);
    Q_EMIT mappingsChanged();
    KV_DEBUG(logUi) << removed << m_name << "at index:" << index;
    return true;
}

template<typename Item>
bool KeyMappingProfile::moveInEditingLayerList(int from, int to, QList<Item> KeyMappingLayer::*list,
                                               const char *refusal, const char *moved)
{
    const qsizetype size = isLayerIndexValid(m_editingLayerIndex)
                               ? (m_layers[m_editingLayerIndex].*list).size()
                               : 0;
    if (from < 0 || from >= size || to < 0 || to >= size || from == to) {
        qWarning() << refusal << from << "->" << to;
        return false;
    }
    (m_layers[m_editingLayerIndex].*list).move(from, to);
    Q_EMIT mappingsChanged();
    KV_DEBUG(logUi) << moved << m_name << "from" << from << "to" << to;
    return true;
}

bool KeyMappingProfile::removeMapping(int index)
{
    return removeMappingForLayer(m_editingLayerIndex, index);
}

bool KeyMappingProfile::removeMouseMapping(int index)
{
    return removeMouseMappingForLayer(m_editingLayerIndex, index);
}

bool KeyMappingProfile::removeGamepadMapping(int index)
{
    return removeGamepadMappingForLayer(m_editingLayerIndex, index);
}

bool KeyMappingProfile::removeMappingForLayer(int layerIndex, int index)
{
    return removeFromLayerList(layerIndex, index, &KeyMappingLayer::mappings,
                               "Invalid layer index for remove mapping:", "Invalid mapping index:",
                               "Mapping removed from profile");
}

bool KeyMappingProfile::removeMouseMappingForLayer(int layerIndex, int index)
{
    return removeFromLayerList(layerIndex, index, &KeyMappingLayer::mouseMappings,
                               "Invalid layer index for remove mouse mapping:",
                               "Invalid mouse mapping index:", "Mouse mapping removed from profile");
}

bool KeyMappingProfile::removeGamepadMappingForLayer(int layerIndex, int index)
{
    return removeFromLayerList(layerIndex, index, &KeyMappingLayer::gamepadMappings,
                               "Invalid layer index for remove gamepad mapping:",
                               "Invalid gamepad mapping index:",
                               "Gamepad mapping removed from profile");
}

bool KeyMappingProfile::moveMapping(int from, int to)
{
    return moveInEditingLayerList(from, to, &KeyMappingLayer::mappings,
                                  "Invalid moveMapping indices:", "Mapping moved in profile");
}

bool KeyMappingProfile::moveMouseMapping(int from, int to)
{
    return moveInEditingLayerList(from, to, &KeyMappingLayer::mouseMappings,
                                  "Invalid moveMouseMapping indices:",
                                  "Mouse mapping moved in profile");
}

bool KeyMappingProfile::moveGamepadMapping(int from, int to)
{
    return moveInEditingLayerList(from, to, &KeyMappingLayer::gamepadMappings,
                                  "Invalid moveGamepadMapping indices:",
                                  "Gamepad mapping moved in profile");
}
