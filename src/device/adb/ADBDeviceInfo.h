#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

// One line of adb's device list. A property write stores the value only when
// it differs from the current one.
struct ADBDeviceInfo
{
    Q_GADGET
    Q_PROPERTY(QString adb_serial MEMBER adb_serial)
    Q_PROPERTY(QString model MEMBER model)
    Q_PROPERTY(QString product MEMBER product)
    Q_PROPERTY(bool is_usb_connection MEMBER is_usb_connection)
    Q_PROPERTY(qint32 transport_id MEMBER transport_id)
    Q_PROPERTY(QString nickname MEMBER nickname)

public:
    QString nickname;
    QString adb_serial;
    QString model;
    QString product;
    bool is_usb_connection = false;
    qint32 transport_id = -1;

    bool operator==(const ADBDeviceInfo &other) const = default;
};

// The result of one device-list query, each list in the order of the reply.
struct ADBDeviceLists
{
    QList<ADBDeviceInfo> available;    // state "device"
    QList<ADBDeviceInfo> unauthorized; // "unauthorized" or "authorizing"
    QList<ADBDeviceInfo> offline;      // "offline"
};

Q_DECLARE_METATYPE(ADBDeviceInfo)
