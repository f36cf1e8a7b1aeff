#pragma once

#include "device/adb/ADBDeviceInfo.h"
#include "device/adb/DeviceInfo.h"

#include <QtCore/QSize>
#include <QtCore/QStringList>

// The identity of a phone's adb shell, for deciding whether clipboard
// exchange is possible.
struct ADBShellIdentity
{
    bool probeSucceeded = false;
    qint32 callerUid = -1;
    qint32 shellPackageUid = -1;
    QString error;
};

// Runs "devices -l"; throws std::runtime_error carrying the reply when adb
// reports an error instead of a list.
ADBDeviceLists adbQueryDevices();
QList<ADBDeviceInfo> adbOnlineDevices();

ADBDeviceLists parseAdbDeviceList(const QString &reply);
ADBDeviceInfo parseAdbDeviceLine(const QStringList &tokens);
// The lines of a "devices -l" reply that are not device lines: adb's own
// messages. Failure words are looked for only there, since device lines echo
// serials, models and products.
QString adbDeviceListMessages(const QString &reply);

DeviceInfo adbQueryDeviceInfo(const QString &serial);
// Reads a "wm size" reply ("Physical size: 1080x2400").
QSize parseScreenSize(const QString &reply);
ADBShellIdentity adbShellIdentity(const QString &serial);
QString adbBuildFingerprint(const QString &serial);
