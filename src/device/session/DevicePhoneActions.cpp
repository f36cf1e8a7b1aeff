// What the phone's actions report to its views: APK installation progress.
#include "device/session/Device.h"

void Device::emitApkInstallStatus(const QString &apkPath, const QString &status)
{
    Q_EMIT apkInstallStatus(apkPath, status);
}

void Device::emitApkInstallResult(const QString &apkPath, bool success)
{
    Q_EMIT apkInstallResult(apkPath, success);
}
