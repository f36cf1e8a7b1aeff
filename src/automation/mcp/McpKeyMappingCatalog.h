#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// The vocabulary the key-mapping tools share with an agent: which actions an
// input category may drive (allowedMappingTypesForInputCategory of the key
// mapping library), each action's settings with their defaults, the settings
// required when a mapping is added, and the public form in which settings are
// shown: names for buttons, keys, triggers and choices, screen ratios for
// positions. Pure functions over fixed tables; main thread by use only.
namespace KorvanZizo {

// "keyboardKey" ... "gamepadMotion" for input categories 1 to 8; empty otherwise.
QString mcpInputKindName(int inputCategory);

// The settings an action gets when a payload leaves them all out, in the
// internal (stored) form: exactly the members the profile stores for the
// action; the 21 stick settings for input categories 7 and 8.
QVariantMap defaultActionSettingsMap(int mappingType, int inputCategory);

// The settings a new mapping of the action must be given.
QStringList requiredActionSettingKeys(int mappingType, int inputCategory);

// Internal settings map to the public JSON form; an empty map gives {}.
QJsonObject mcpActionSettingsObject(int mappingType, int inputCategory, const QVariantMap &settings);

// Input categories 7 and 8, whose actions all take the gamepad stick settings.
bool isMcpStickInputCategory(int inputCategory);

// The names of a choice stored as 0 or 1 (castMode, aimSource, releaseMode,
// targetStickSource), value 0 first; empty for any other setting.
QStringList mcpChoiceNames(const QString &setting);

// The 16 settings that are screen ratios 0..1.
const QSet<QString> &screenRatioSettingKeys();

// The answer of keymapping.get_action_catalog, built anew on every call.
QJsonObject mcpKeyMappingActionCatalog();

} // namespace KorvanZizo
