#pragma once

#include "keymapping/MappingItemData.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QJsonObject;

// Qt::Key_unknown: the key of an item that has none.
inline constexpr int kNoKeyCode = 0x01ffffff;

// A keyboard key with modifiers bound to one mapping type.
struct MappingItem
{
    QString id;
    QString name;
    bool enabled = true;
    int runtimeToggleButton = 0; // older field: read, never written
    int keyCode = kNoKeyCode;
    int modifiers = 0;
    QString keyDisplay;
    int type = MIT_TOUCH;
    MappingItemData data;
    QString macroProfileId;
    QString macroProfileName;
    QString zizoProfileId;
    QString zizoProfileName;
    bool releaseMouse = false;

    bool operator==(const MappingItem &other) const = default;
};

// A mouse button, wheel direction or mouse movement bound to one mapping type.
struct MouseMappingItem
{
    QString id;
    QString name;
    bool enabled = true;
    int runtimeToggleButton = 0;
    int button = MouseButtonNone;
    QString buttonDisplay;
    int type = MIT_TOUCH;
    MappingItemData data;
    QString macroProfileId;
    QString macroProfileName;
    QString zizoProfileId;
    QString zizoProfileName;
    bool releaseMouse = false;

    bool operator==(const MouseMappingItem &other) const = default;
};

// A game-controller button, trigger, stick or motion sensor bound to one
// mapping type. Only the source field named by inputType is meaningful; the
// others hold -1.
struct GamepadMappingItem
{
    QString id;
    QString name;
    bool enabled = true;
    int runtimeToggleButton = 0;
    int inputType = GamepadInputButton;
    int button = -1;
    int axis = -1;
    int stick = -1;
    int motion = -1;
    QString sourceDisplay;
    int type = MIT_TOUCH;
    MappingItemData data;
    QString macroProfileId;
    QString macroProfileName;
    QString zizoProfileId;
    QString zizoProfileName;

    bool operator==(const GamepadMappingItem &other) const = default;
};

// Map form of an item: what the interface lists, the MCP tools and the
// profile files exchange.
QVariantMap mappingItemToVariantMap(const MappingItem &item);
QVariantMap mouseMappingItemToVariantMap(const MouseMappingItem &item);
QVariantMap gamepadMappingItemToVariantMap(const GamepadMappingItem &item);

// The "inputSource" maps of the three item kinds.
QVariantMap keyboardInputSourceToVariantMap(const MappingItem &item);
QVariantMap mouseInputSourceToVariantMap(const MouseMappingItem &item);
QVariantMap gamepadInputSourceToVariantMap(const GamepadMappingItem &item);

// Readers of stored items. They never fail: missing values take their
// defaults, older forms are converted, and an item without an id gets a new one.
MappingItem mappingItemFromJson(const QJsonObject &object);
MouseMappingItem mouseMappingItemFromJson(const QJsonObject &object);
GamepadMappingItem gamepadMappingItemFromJson(const QJsonObject &object);

// A new item or layer id: a random UUID without braces.
QString createMappingId();
