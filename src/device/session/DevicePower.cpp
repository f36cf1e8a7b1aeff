// A phone's power, volume and screen keys passed to its Controller, and the
// screen dimming that lowers the phone's brightness through adb settings
// commands and keeps the brightness it replaced in the application settings.
#include "device/session/Device.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/control/Controller.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

namespace {

// Mode 0 is the phone's manual brightness mode; without it an automatic
// mode would overwrite the level at once.
QString brightnessCommand(int brightness)
{
    return QStringLiteral("shell settings put system screen_brightness_mode 0\n"
                          "shell settings put system screen_brightness %1")
        .arg(brightness);
}

// The application setting that remembers a dimmed phone's brightness.
QString brightnessCacheKey(const QString &serial)
{
    return QStringLiteral("device_brightness_cache/%1").arg(serial);
}

// A base-10 integer of 32 bits, else -1.
int parseBrightness(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

int readPhoneBrightness(const QString &serial)
{
    return parseBrightness(runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                          QStringLiteral("settings"), QStringLiteral("get"),
                                          QStringLiteral("system"), QStringLiteral("screen_brightness")}));
}

// Runs each line of the command as one adb call and reports whether any
// reply names an error or a failure.
bool runBrightnessLines(const QString &serial, const QString &command)
{
    QString collected;
    for (const QString &line : command.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString reply = runAdbCommand(QStringList{QStringLiteral("-s"), serial}
                                      + trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (!reply.endsWith(QLatin1Char('\n')))
            reply.append(QLatin1Char('\n'));
        collected.append(reply);
    }
    return adbOutputLooksFailed(collected);
}

} // namespace

void Device::shutdown()
{
    Controller *controller = m_controller.data();
    if (!controller)
        return;
    // The server's end that follows is expected for a while.
    m_shutdownRequested = true;
    QTimer::singleShot(kShutdownExpectedMs, Qt::CoarseTimer, this, [this] { m_shutdownRequested = false; });
    controller->actionShutdown();
}

void Device::reboot()
{
    if (Controller *controller = m_controller.data())
        controller->actionReboot();
}

void Device::sleep()
{
    if (Controller *controller = m_controller.data())
        controller->actionSleep();
}

void Device::wakeUp()
{
    if (Controller *controller = m_controller.data())
        controller->actionWakeUp();
}

void Device::volumeUp()
{
    if (Controller *controller = m_controller.data())
        controller->actionVolumeUp();
}

void Device::volumeDown()
{
    if (Controller *controller = m_controller.data())
        controller->actionVolumeDown();
}

void Device::rotateScreen()
{
    if (Controller *controller = m_controller.data())
        controller->actionRotateScreen();
}

void Device::swipeUp()
{
    if (Controller *controller = m_controller.data())
        controller->actionSwipeUp();
}

void Device::swipeDown()
{
    if (Controller *controller = m_controller.data())
        controller->actionSwipeDown();
}

void Device::swipeLeft()
{
    if (Controller *controller = m_controller.data())
        controller->actionSwipeLeft();
}

void Device::swipeRight()
{
    if (Controller *controller = m_controller.data())
        controller->actionSwipeRight();
}

// ---- Brightness -------------------------------------------------------------

void Device::dimScreen()
{
    const QPointer<Device> guarded(this);
    const QString serial = m_serial;
    (void)QtConcurrent::run(QThreadPool::globalInstance(), [guarded, serial] {
        const int brightness = readPhoneBrightness(serial);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, brightness] {
            if (Device *device = guarded.data())
                device->runBrightnessCommandAsync(brightnessCommand(kDimBrightness), true, brightness);
        }, Qt::QueuedConnection);
    });
}

void Device::restoreScreenBrightness()
{
    int value = m_cachedBrightness;
    if (value < 0)
        value = readBrightnessCache();
    if (value < 0)
        return;
    if (value < kRestoreThreshold)
        value = kRestoreFallbackBrightness;
    runBrightnessCommandAsync(brightnessCommand(value), false, -1);
}

void Device::runBrightnessCommandAsync(const QString &command, bool dim, int value)
{
    const QPointer<Device> guarded(this);
    const QString serial = m_serial;
    (void)QtConcurrent::run(QThreadPool::globalInstance(), [guarded, serial, command, dim, value] {
        const bool failed = runBrightnessLines(serial, command);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, dim, failed, value] {
            if (Device *device = guarded.data())
                device->finishBrightnessCommand(dim, failed, value);
        }, Qt::QueuedConnection);
    });
}

void Device::finishBrightnessCommand(bool dim, bool failed, int value)
{
    KV_DEBUG(logDevice) << "device brightness command finished"
                        << "serial=" << m_serial << "dim=" << dim << "failed=" << failed << "value=" << value;
    if (failed) {
        notifyError(dim ? tr("Failed to dim screen") : tr("Failed to restore screen brightness"));
        return;
    }
    if (dim) {
        // A dim of a phone that is already dimmed reads the dim level: the
        // brightness remembered from before the first dim is kept, or it
        // would be lost.
        if (value >= 0 && m_cachedBrightness < 0) {
            m_cachedBrightness = value;
            writeBrightnessCache(value);
        }
        if (!m_isScreenDimmed) {
            m_isScreenDimmed = true;
            Q_EMIT isScreenDimmedChanged();
        }
        return;
    }
    if (m_isScreenDimmed) {
        m_isScreenDimmed = false;
        Q_EMIT isScreenDimmedChanged();
    }
    m_cachedBrightness = -1;
    clearBrightnessCache();
    // The phone is woken once its brightness is back.
    if (Controller *controller = m_controller.data())
        controller->actionWakeUp();
}

int Device::readBrightnessCache() const
{
    return parseBrightness(AppConfig::instance()->getAppSetting(brightnessCacheKey(m_serial), QString()));
}

void Device::writeBrightnessCache(int value)
{
    if (value < 0)
        return;
    AppConfig::instance()->setAppSetting(brightnessCacheKey(m_serial), QString::number(value));
}

void Device::clearBrightnessCache()
{
    AppConfig::instance()->setAppSetting(brightnessCacheKey(m_serial), QString());
}
