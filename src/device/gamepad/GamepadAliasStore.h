#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

// The user's controller nicknames by binding key, kept in the application's
// settings store under the group "gamepad_aliases".
namespace GamepadAliasStore {

// Binding keys hold controller names, which may contain the store's group
// separators: as settings keys "%", "/" and "\" are percent-encoded.
QString settingsKey(const QString &bindingKey);
QString bindingKey(const QString &settingsKey);

// Every non-empty nickname of the group.
QHash<QString, QString> load();
// Replaces the whole group with these nicknames.
void save(const QHash<QString, QString> &aliases);

} // namespace GamepadAliasStore
