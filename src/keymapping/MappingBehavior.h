#pragma once

#include "keymapping/MappingItemData.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

struct MappingItem;
struct MouseMappingItem;
struct GamepadMappingItem;

// Transient second view of an item's action, with its own numbering (the
// behaviour number). It is written beside every item's map form and never
// read back.
struct MappingBehavior
{
    int type = -1;
    MappingItemData data;
    QString macroProfileId;
    QString macroProfileName;
    QString zizoProfileId;
    QString zizoProfileName;
};

MappingBehavior mappingBehaviorFromItem(const MappingItem &item);
MappingBehavior mappingBehaviorFromItem(const MouseMappingItem &item);
MappingBehavior mappingBehaviorFromGamepadItem(const GamepadMappingItem &item);

// {"type": behaviour number, "data": map}; behaviour number 3 (and a number
// for a type outside the enumeration) gives "type" alone.
QVariantMap mappingBehaviorToVariantMap(const MappingBehavior &behavior);
