#pragma once

#include "device/adb/ADBDeviceInfo.h"

#include <QtCore/QList>
#include <QtCore/QString>

// Whether adb lists the phone with this serial as ready ("device" state).
// A phone that is not listed after its server ended has gone.
bool deviceListedAsReady(const QString &serial, const QList<ADBDeviceInfo> &readyDevices);
