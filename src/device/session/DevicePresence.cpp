#include "device/session/DevicePresence.h"

#include <algorithm>

bool deviceListedAsReady(const QString &serial, const QList<ADBDeviceInfo> &readyDevices)
{
    return std::any_of(readyDevices.cbegin(), readyDevices.cend(),
                       [&serial](const ADBDeviceInfo &device) { return device.adb_serial == serial; });
}
