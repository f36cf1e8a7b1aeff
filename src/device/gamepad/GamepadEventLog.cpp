#include "device/gamepad/GamepadEventLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariantMap>

void GamepadEventLog::add(const QString &type, const QString &name, const QString &value)
{
    m_entries.prepend(QVariantMap{
        {QStringLiteral("time"), QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))},
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), name},
        {QStringLiteral("value"), value},
    });
    while (m_entries.size() > kCapacity)
        m_entries.removeLast();
}

void GamepadEventLog::clear()
{
    m_entries.clear();
}
