// What the phone's actions report to its views: APK installation progress;
// and the system keys the views press through the phone's own executor.
#include "device/session/Device.h"

#include "device/session/LocalActionExecutor.h"

void Device::emitApkInstallStatus(const QString &apkPath, const QString &status)
{
    Q_EMIT apkInstallStatus(apkPath, status);
}

void Device::emitApkInstallResult(const QString &apkPath, bool success)
{
    Q_EMIT apkInstallResult(apkPath, success);
}

void Device::home()
{
    m_localActionExecutor->execute(controller(), {LocalInputOrigin::LocalAction, qint32(LocalActionKind::Home)});
}

void Device::back()
{
    m_localActionExecutor->execute(controller(), {LocalInputOrigin::LocalAction, qint32(LocalActionKind::Back)});
}

void Device::showTaskList()
{
    m_localActionExecutor->execute(controller(),
                                   {LocalInputOrigin::LocalAction, qint32(LocalActionKind::TaskList)});
}
