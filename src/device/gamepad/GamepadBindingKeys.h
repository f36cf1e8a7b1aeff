#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

struct GameControllerInfo;

// SDL's gamepad name → the binding keys of SDL's gamepads of that name, in
// SDL's enumeration order.
using GamepadBindingKeysByName = QHash<QString, QStringList>;

// "sdl:<GUID, 32 hex digits>:<vendor>:<product>:<name>", ids as 4 lowercase
// hexadecimal digits.
QString sdlGamepadBindingKey(const QString &guidText, quint16 vendorId, quint16 productId, const QString &name);
// "linux:<product category>:<vendor name>", for a controller SDL does not
// name as a gamepad.
QString platformGamepadBindingKey(const QString &productCategory, const QString &vendorName);

// The interface's controller list: one entry {"index", "id", "bindingKey",
// "name", "nickname"} per controller, in the framework's order. The n-th
// controller of a name takes the n-th SDL key of that name; the rest get the
// platform key.
QVariantList buildGamepadList(const QList<GameControllerInfo> &controllers, const GamepadBindingKeysByName &keysByName,
                              const QHash<QString, QString> &aliases);
