// The one-shot actions a user fires at a phone: its system keys and screen
// rotation as control messages, and the phone actions that run adb.
#include "device/control/Controller.h"

#include "device/adb/AdbPackageInstaller.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/control/ControllerOwner.h"
#include "device/control/NicknameWallpaper.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>

namespace {

constexpr AndroidKeyeventAction kKeyDown = 0;
constexpr AndroidKeyeventAction kKeyUp = 1;

// Android key codes of the system keys.
constexpr AndroidKeycode kKeycodeHome = 3;
constexpr AndroidKeycode kKeycodeBack = 4;
constexpr AndroidKeycode kKeycodeVolumeUp = 24;
constexpr AndroidKeycode kKeycodeVolumeDown = 25;
constexpr AndroidKeycode kKeycodeAppSwitch = 187;
constexpr AndroidKeycode kKeycodeSleep = 223;
constexpr AndroidKeycode kKeycodeWakeUp = 224;

// The phone folder uploads go to.
constexpr char kUploadFolder[] = "/sdcard/Download";
constexpr int kInstallMessageMs = 100000;

} // namespace

bool Controller::sendKeycode(AndroidKeyeventAction action, AndroidKeycode keycode, AndroidMetastate metastate)
{
    ControlMsg msg(ControlMsgType::InjectKeycode);
    msg.setInjectKeycode(action, keycode, 0, metastate);
    return sendControlMessage(msg, false, true);
}

void Controller::pressKey(AndroidKeycode keycode)
{
    sendKeycode(kKeyDown, keycode, 0);
    sendKeycode(kKeyUp, keycode, 0);
}

void Controller::actionHome()
{
    pressKey(kKeycodeHome);
}

void Controller::actionBack()
{
    pressKey(kKeycodeBack);
}

void Controller::actionShowTaskList()
{
    pressKey(kKeycodeAppSwitch);
}

void Controller::actionSleep()
{
    pressKey(kKeycodeSleep);
}

void Controller::actionWakeUp()
{
    pressKey(kKeycodeWakeUp);
}

void Controller::actionVolumeUp()
{
    pressKey(kKeycodeVolumeUp);
}

void Controller::actionVolumeDown()
{
    pressKey(kKeycodeVolumeDown);
}

void Controller::actionRotateScreen()
{
    ControlMsg msg(ControlMsgType::RotateDevice);
    send(msg);
}

void Controller::actionReboot()
{
    if (!m_owner) {
        qWarning() << "Controller::actionReboot - m_device is null";
        return;
    }
    (void)QtConcurrent::run(QThreadPool::globalInstance(), adbReboot, m_owner->adbConnectionSerial());
}

void Controller::actionShutdown()
{
    if (!m_owner) {
        qWarning() << "Controller::actionShutdown - m_device is null";
        return;
    }
    (void)QtConcurrent::run(QThreadPool::globalInstance(), adbPowerOff, m_owner->adbConnectionSerial());
}

void Controller::installApk(const QString &apkPath)
{
    if (!m_owner) {
        qWarning() << "Controller::installApk - m_device is null";
        return;
    }
    m_owner->emitDeviceMessage(tr("Installing APK"), QStringLiteral("info"), kInstallMessageMs);
    m_owner->emitApkInstallStatus(apkPath, QStringLiteral("installing"));

    // Without parent: a result whose Controller is gone is dropped, and the
    // watcher still goes.
    auto *watcher = new QFutureWatcher<QString>;
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, apkPath] {
        if (!m_owner) {
            qWarning() << "Controller::installApk callback - m_device is null";
            return;
        }
        const QString failure = watcher->result().trimmed();
        if (!failure.isEmpty())
            m_owner->emitDeviceMessage(failure, QStringLiteral("error"), kInstallMessageMs);
        else
            m_owner->notifySuccess(tr("APK installed"));
        m_owner->emitApkInstallResult(apkPath, failure.isEmpty());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), adbInstallApk,
                                         m_owner->adbConnectionSerial(), apkPath));
}

void Controller::uploadFile(const QString &filePath)
{
    if (!m_owner)
        return;
    const QString remotePath = QLatin1String(kUploadFolder) + QLatin1Char('/') + QFileInfo(filePath).fileName();
    auto *watcher = new QFutureWatcher<bool>;
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (!m_owner)
            return;
        if (watcher->result())
            m_owner->notifySuccess(tr("Uploaded. On the phone, open Files and check Downloads (%1).")
                                       .arg(QLatin1String(kUploadFolder)));
        else
            m_owner->notifyError(tr("File upload failed"));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), adbPushFile, m_owner->adbConnectionSerial(),
                                         filePath, remotePath));
}

void Controller::setWallpaper(const QString &nickname, int width, int height)
{
    if (!m_owner) {
        qWarning() << "Controller::setWallpaper - m_device is null, cannot set wallpaper";
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(folder);
    const QString path = NicknameWallpaper::filePath(folder, nickname);
    // A failed save is not reported; the phone then gets no picture.
    NicknameWallpaper::render(nickname, width, height).save(path);
    (void)QtConcurrent::run(QThreadPool::globalInstance(), adbSetWallpaper, m_owner->adbConnectionSerial(), path);
}
