#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

class QJsonObject;

// One computer bound to an account.
struct MachineInfo
{
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString machineId MEMBER machineId)
    Q_PROPERTY(QString machinePlatform MEMBER machinePlatform)
    Q_PROPERTY(QString machineProductName MEMBER machineProductName)
    Q_PROPERTY(QString machineHostName MEMBER machineHostName)
    Q_PROPERTY(QDateTime expiredAt MEMBER expiredAt)

public:
    QString userId;
    QString machineId;
    QString machinePlatform;
    QString machineProductName;
    QString machineHostName;
    QDateTime expiredAt;

    // From one element of the service's list; "expiredAt" as ISO text or milliseconds.
    static MachineInfo fromJson(const QJsonObject &object);
};

Q_DECLARE_METATYPE(MachineInfo)
