// Macro and AutoJS actions of the Zizo action executor: the phone's own macro
// player and its AutoJS script host do the work; the executor starts, stops
// and, for a macro, may wait for the end of playback.

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoActionExecutorInternal.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "device/session/Device.h"
#include "macro/AutoJsScriptStore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace KorvanZizo {

namespace {

// How often a wait for the end of a macro asks the run's stop check.
constexpr int kStopCheckIntervalMs = 50;

KorvanZizoActionResult succeeded(const QElapsedTimer &timer)
{
    KorvanZizoActionResult result;
    result.success = true;
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace

bool KorvanZizoActionExecutor::isMacroPlayingOnDeviceThread() const
{
    bool playing = false;
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            playing = device->isMacroPlaying();
    });
    return playing;
}

void KorvanZizoActionExecutor::stopMacroOnDeviceThread() const
{
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            device->stopCurrentMacro();
    });
}

KorvanZizoActionResult KorvanZizoActionExecutor::macroPlay(const QString &profileId, const QString &profileName,
                                                           bool waitUntilFinished) const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    if (profileId.trimmed().isEmpty() && profileName.trimmed().isEmpty())
        return actionFailure(QStringLiteral("macro.play profileId is empty"));

    QElapsedTimer timer;
    timer.start();
    bool started = false;
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            started = device->playMacroProfileByReference(profileId, profileName);
    });
    if (waitUntilFinished && started)
        waitForMacroPlaybackFinished(profileName);

    KorvanZizoActionResult result;
    result.success = started;
    result.elapsedMs = timer.elapsed();
    result.output = QJsonObject{{QStringLiteral("profileId"), profileId},
                                {QStringLiteral("profileName"), profileName}};
    if (!started)
        result.error = QStringLiteral("macro.play failed: %1")
                           .arg(profileName.trimmed().isEmpty() ? profileId : profileName);
    return result;
}

void KorvanZizoActionExecutor::waitForMacroPlaybackFinished(const QString &profileName) const
{
    if (!isMacroPlayingOnDeviceThread())
        return;
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::waitForMacroPlaybackFinished begin" << "profileName"
                        << profileName;
    QEventLoop loop;
    bool connected = false;
    runOnObjectThread(m_deviceContext, [&] {
        Device *device = m_device.data();
        if (!device)
            return;
        connected = true;
        QObject::connect(device, &Device::isMacroPlayingChanged, &loop, [&] {
            if (isMacroPlayingOnDeviceThread())
                return;
            KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::waitForMacroPlaybackFinished end" << "profileName"
                                << profileName;
            loop.quit();
        });
        QObject::connect(device, &QObject::destroyed, &loop, &QEventLoop::quit);
    });
    // Without a stop check the wait ends only with the playback or the
    // phone; with one, a stop of the run ends it and the macro.
    bool stopRequested = false;
    QTimer stopPoll;
    if (m_stopCheck) {
        QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
            if (!m_stopCheck())
                return;
            stopRequested = true;
            loop.quit();
        });
        stopPoll.start(kStopCheckIntervalMs);
        stopRequested = m_stopCheck();
    }
    if (connected && !stopRequested && isMacroPlayingOnDeviceThread())
        loop.exec();
    stopPoll.stop();
    if (stopRequested) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::waitForMacroPlaybackFinished stopped" << "profileName"
                            << profileName;
        stopMacroOnDeviceThread();
    }
}

KorvanZizoActionResult KorvanZizoActionExecutor::macroStop() const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    QElapsedTimer timer;
    timer.start();
    stopMacroOnDeviceThread();
    return succeeded(timer);
}

KorvanZizoActionResult KorvanZizoActionExecutor::autojsRun(const QString &scriptName) const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    const QString name = scriptName.trimmed();
    if (name.isEmpty())
        return actionFailure(QStringLiteral("autojs.run scriptName is empty"));
    const QString path = AutoJsScriptStore::instance().scriptFilePath(name);
    if (path.isEmpty())
        return actionFailure(QStringLiteral("AutoJS script not found: %1").arg(name));
    QElapsedTimer timer;
    timer.start();
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            device->runAutojs(path);
    });
    return succeeded(timer);
}

KorvanZizoActionResult KorvanZizoActionExecutor::autojsStop() const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    QElapsedTimer timer;
    timer.start();
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            device->stopAutojs();
    });
    return succeeded(timer);
}

} // namespace KorvanZizo
