#pragma once

#include "keymapping/MappingItem.h"

#include <QtCore/QList>
#include <QtCore/QString>

// One layer of a key-mapping profile: its own keyboard, mouse and
// game-controller mappings.
struct KeyMappingLayer
{
    QString id;
    QString name;
    QList<MappingItem> mappings;
    QList<MouseMappingItem> mouseMappings;
    QList<GamepadMappingItem> gamepadMappings;

    bool operator==(const KeyMappingLayer &other) const = default;
};

// A profile always has a layer: when the list is empty, appends one with a new
// id, the first default layer name and no mappings; otherwise does nothing.
void ensureDefaultLayer(QList<KeyMappingLayer> &layers);
