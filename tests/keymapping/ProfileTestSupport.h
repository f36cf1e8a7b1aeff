#pragma once

#include "keymapping/KeyMappingProfile.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

// Records the profile's change signals in the order they arrive.
class ProfileSignalLog
{
public:
    explicit ProfileSignalLog(KeyMappingProfile &profile)
    {
        auto record = [this](const char *name) { return [this, name] { events << QString::fromLatin1(name); }; };
        QObject::connect(&profile, &KeyMappingProfile::nameChanged, &m_context, record("name"));
        QObject::connect(&profile, &KeyMappingProfile::idChanged, &m_context, record("id"));
        QObject::connect(&profile, &KeyMappingProfile::baseScreenSizeChanged, &m_context,
                         record("baseScreenSize"));
        QObject::connect(&profile, &KeyMappingProfile::mappingsChanged, &m_context, record("mappings"));
        QObject::connect(&profile, &KeyMappingProfile::layersChanged, &m_context, record("layers"));
        QObject::connect(&profile, &KeyMappingProfile::editingLayerIndexChanged, &m_context,
                         record("editing"));
        QObject::connect(&profile, &KeyMappingProfile::activeLayerIndexChanged, &m_context,
                         record("active"));
    }

    QStringList take()
    {
        QStringList taken = events;
        events.clear();
        return taken;
    }

    QStringList events;

private:
    QObject m_context;
};

// Mapping records placed straight into a layer, bypassing the checked edits.
inline MappingItem keyItem(int key, int type = MIT_TOUCH, int modifiers = 0, bool enabled = true)
{
    MappingItem item;
    item.id = createMappingId();
    item.keyCode = key;
    item.modifiers = modifiers;
    item.keyDisplay = QStringLiteral("K%1").arg(key);
    item.type = type;
    item.enabled = enabled;
    return item;
}

inline MouseMappingItem mouseItem(int button, int type = MIT_TOUCH, bool enabled = true)
{
    MouseMappingItem item;
    item.id = createMappingId();
    item.button = button;
    item.buttonDisplay = QStringLiteral("B%1").arg(button);
    item.type = type;
    item.enabled = enabled;
    return item;
}

inline GamepadMappingItem padItem(int inputType, int source, int type = MIT_TOUCH, bool enabled = true)
{
    GamepadMappingItem item;
    item.id = createMappingId();
    item.inputType = inputType;
    item.button = inputType == GamepadInputButton ? source : -1;
    item.axis = inputType == GamepadInputAxis ? source : -1;
    item.stick = inputType == GamepadInputStick ? source : -1;
    item.motion = inputType == GamepadInputMotion ? source : -1;
    item.sourceDisplay = QStringLiteral("G%1").arg(source);
    item.type = type;
    item.enabled = enabled;
    return item;
}

// A profile with the given number of layers named L0, L1, ...
inline void addLayers(KeyMappingProfile &profile, int count)
{
    QList<KeyMappingLayer> &layers = profile.layerList();
    layers.clear();
    for (int i = 0; i < count; ++i) {
        KeyMappingLayer layer;
        layer.id = createMappingId();
        layer.name = QStringLiteral("L%1").arg(i);
        layers.append(layer);
    }
}

inline QStringList layerNames(const KeyMappingProfile &profile)
{
    QStringList names;
    for (const KeyMappingLayer &layer : profile.layerList())
        names << layer.name;
    return names;
}
