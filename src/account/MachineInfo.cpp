#include "account/MachineInfo.h"

#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

MachineInfo MachineInfo::fromJson(const QJsonObject &object)
{
    MachineInfo info;
    info.userId = object.value(QStringLiteral("userId")).toVariant().toString();
    info.machineId = object.value(QStringLiteral("machineId")).toString();
    info.machinePlatform = object.value(QStringLiteral("machinePlatform")).toString();
    info.machineProductName = object.value(QStringLiteral("machineProductName")).toString();
    info.machineHostName = object.value(QStringLiteral("machineHostName")).toString();
    const QJsonValue expired = object.value(QStringLiteral("expiredAt"));
    if (expired.isDouble())
        info.expiredAt = QDateTime::fromMSecsSinceEpoch(qint64(expired.toDouble()), QTimeZone::UTC);
    else if (expired.isString())
        info.expiredAt = QDateTime::fromString(expired.toString(), Qt::ISODateWithMs);
    return info;
}
