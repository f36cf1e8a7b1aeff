#pragma once

#include "device/adb/ADBDeviceInfo.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

// What one scan or background detection pass delivers to the main thread.
struct DeviceScanOutcome
{
    ADBDeviceLists lists;
    // Empty on success, otherwise the text for the user or the log.
    QString errorMessage;
    // The user scan restarted a hung adb server (whatever the retry gave).
    bool adbServerRecovered = false;
};

// Fills the lists from adb's device list; false with the reason in
// errorMessage when the query failed.
bool queryDeviceListsForScan(DeviceScanOutcome &outcome);
// The user scan: one query, and after a timed-out query one adb restart and
// one retry. Runs on a pool thread.
DeviceScanOutcome runUserDeviceScan();
// A background pass: one query, never a restart. Runs on a pool thread.
DeviceScanOutcome runBackgroundDeviceDetection();

Q_DECLARE_METATYPE(DeviceScanOutcome)
