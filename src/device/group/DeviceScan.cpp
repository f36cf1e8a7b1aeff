#include "device/group/DeviceScan.h"

#include "app/LogCategories.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbServerControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

#include <exception>

bool queryDeviceListsForScan(DeviceScanOutcome &outcome)
{
    try {
        outcome.lists = adbQueryDevices();
        outcome.errorMessage.clear();
        return true;
    } catch (const std::exception &error) {
        outcome.errorMessage = QString::fromUtf8(error.what()).trimmed();
    } catch (...) {
        outcome.errorMessage = QCoreApplication::translate("DeviceGroupManager", "Unknown ADB device scan failure.");
    }
    return false;
}

DeviceScanOutcome runUserDeviceScan()
{
    DeviceScanOutcome outcome;
    if (queryDeviceListsForScan(outcome))
        return outcome;
    const QString firstError = outcome.errorMessage;
    // adb's own command limit reports "[error] adb command timed out after
    // N seconds"; a hung server is the usual cause.
    if (!firstError.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return outcome;

    qCWarning(logDevice) << "ADB device query timed out; attempting verified server recovery";
    if (!adbRestartServer()) {
        outcome.errorMessage = QCoreApplication::translate("DeviceGroupManager", "ADB did not respond to the device query, and its automatic restart "
                                          "failed. Close other Android tools and try again. Details: %1")
                                   .arg(firstError);
        return outcome;
    }
    outcome.adbServerRecovered = true;
    if (!queryDeviceListsForScan(outcome))
        outcome.errorMessage =
            QCoreApplication::translate("DeviceGroupManager", "ADB restarted, but the device query still failed: %1").arg(outcome.errorMessage);
    return outcome;
}

DeviceScanOutcome runBackgroundDeviceDetection()
{
    DeviceScanOutcome outcome;
    try {
        outcome.lists = adbQueryDevices();
    } catch (const std::exception &error) {
        outcome.errorMessage = QString::fromUtf8(error.what()).trimmed();
    } catch (...) {
        outcome.errorMessage = QStringLiteral("unknown background detection failure");
    }
    return outcome;
}
