#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// Text forms of inputs and mapping types: display texts of keys, stable keys
// of mapping types, mouse buttons and game-controller sources, and their
// display names. The MCP tools and the editor use the same tables, so an input
// has the same text everywhere.
namespace KeyMappingNames {

struct GamepadSource
{
    int inputType = -1; // GamepadInputType
    int index = -1;
    bool operator==(const GamepadSource &other) const = default;
};

// Display text of a key with modifiers, such as "Cmd+Shift+A" or
// "Ctrl+Numpad 5"; text is what the key event produced.
QString keyDisplayText(int key, int modifiers, const QString &text);

// Parses a display text or a hand-written key name. On failure returns false,
// leaves key and modifiers untouched and stores the message in error if given.
bool parseKeyDisplayText(const QString &text, int &key, int &modifiers, QString *error = nullptr);

QString mappingTypeKey(int type);
std::optional<int> mappingTypeFromKey(const QString &key);
QStringList allowedMappingTypeKeys(int inputCategory);

QString mouseButtonKey(int button);
std::optional<int> mouseButtonFromKey(const QString &key);
QString mouseButtonDisplayName(int button);

QString gamepadSourceKey(int inputType, int index);
std::optional<GamepadSource> gamepadSourceFromKey(const QString &key);
QString gamepadSourceDisplayName(int inputType, int index);

// "layer-<index + 1>"; a negative index counts as 0.
QString defaultLayerName(int index);

} // namespace KeyMappingNames
