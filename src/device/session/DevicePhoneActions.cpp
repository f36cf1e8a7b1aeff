// What the phone's actions report to its views: APK installation progress,
// and opening a local folder a message points to.
#include "device/session/Device.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

void Device::emitApkInstallStatus(const QString &apkPath, const QString &status)
{
    Q_EMIT apkInstallStatus(apkPath, status);
}

void Device::emitApkInstallResult(const QString &apkPath, bool success)
{
    Q_EMIT apkInstallResult(apkPath, success);
}

void Device::openLocalFolder(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
}
