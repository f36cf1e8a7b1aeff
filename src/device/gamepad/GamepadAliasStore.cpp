#include "device/gamepad/GamepadAliasStore.h"

#include <QtCore/QSettings>

namespace {

const QString kAliasGroup = QStringLiteral("gamepad_aliases");

} // namespace

namespace GamepadAliasStore {

QString settingsKey(const QString &bindingKey)
{
    QString key = bindingKey;
    key.replace(QLatin1Char('%'), QStringLiteral("%25"));
    key.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    key.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return key;
}

QString bindingKey(const QString &settingsKey)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(settingsKey.toUtf8()));
}

QHash<QString, QString> load()
{
    QHash<QString, QString> aliases;
    QSettings settings;
    settings.beginGroup(kAliasGroup);
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        const QString nickname = settings.value(key).toString();
        if (!nickname.isEmpty())
            aliases.insert(bindingKey(key), nickname);
    }
    settings.endGroup();
    return aliases;
}

void save(const QHash<QString, QString> &aliases)
{
    QSettings settings;
    settings.beginGroup(kAliasGroup);
    settings.remove(QString());
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        settings.setValue(settingsKey(it.key()), it.value());
    settings.endGroup();
    settings.sync();
}

} // namespace GamepadAliasStore
