#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/runner/NavigationMapNavigatorInterface.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>

#include <functional>
#include <memory>

class Device;
class NavigationLocalizationRecorder;

namespace KorvanZizo {

// Carries out one Zizo action on one phone. Failures are results, never
// exceptions. The phone is reached on the threads that own its Device and
// Controller; holds sleep the calling thread. One thread uses an executor at
// a time.
class KorvanZizoActionExecutor
{
public:
    KorvanZizoActionExecutor(Device *device, const QString &runLabel,
                             std::shared_ptr<NavigationLocalizationRecorder> recorder);
    // The same with a navigator of the caller's choosing.
    KorvanZizoActionExecutor(Device *device, std::unique_ptr<NavigationMapNavigatorInterface> navigator);
    ~KorvanZizoActionExecutor();
    KorvanZizoActionExecutor(const KorvanZizoActionExecutor &) = delete;
    KorvanZizoActionExecutor &operator=(const KorvanZizoActionExecutor &) = delete;

    KorvanZizoActionResult execute(const KorvanZizoActionRequest &request) const;

    // The run's stop check, asked on the calling thread during the one wait
    // that has no limit of its own: a macro played to its end. Empty (the
    // default) for callers without a run, such as the MCP tools.
    void setStopCheck(std::function<bool()> stopCheck);

    // A stuck recovery's "key" or "macro" action within the context's budget;
    // the navigator calls it from its worker thread. False with the reason in
    // *error (when given) unless the action was carried out completely.
    bool runNavigationRecoveryAction(const QJsonObject &action, const NavigationRecoveryActionContext &context,
                                     QString *error) const;

    KorvanZizoActionResult tapFramePoint(const QPoint &point, const QSize &frameSize, qint64 pressMs,
                                         bool showGestures) const;
    NavigationSafetyResult checkNavigationSafety(const QPointF &screenRatio) const;
    bool configureTargetIsolation(const QJsonObject &settings, QString *error);
    void resetTargetIsolation();
    KorvanZizoVisionDetectResult filterTargetIsolation(const KorvanZizoVisionDetectResult &result,
                                                       const QString &modelId, bool allClasses,
                                                       const QStringList &classNames, bool stampValid, qint64 stamp,
                                                       bool fullFrameRegion) const;

    bool targetIsolationEnabled() const { return m_targetIsolationEnabled; }
    NavigationMapNavigatorInterface *navigator() const { return m_navigator.get(); }

    // Runs fn on the thread object lives on, blocking until it has run;
    // nothing happens for a null object or an empty callable.
    static void runOnObjectThread(QObject *object, const std::function<void()> &fn);
    // Waits durationMs: a sleep off object's thread, a local event loop on it.
    static void holdFor(QObject *object, qint64 durationMs);
    // The decoded frames' size, else the latest frame image's; (-1, -1)
    // without a device.
    static QSize deviceFrameSize(Device *device);

    // What an action read of the phone on the device's thread.
    struct DeviceFacts;

private:
    // Reads what an action needs of the phone on the device's thread; a
    // device deleted meanwhile reads as absent.
    DeviceFacts readDevice(bool withFrameSize) const;
    KorvanZizoActionResult setCursorPosition(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult tap(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult longPress(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult swipeOrDrag(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult appAction(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult shellCommand(const KorvanZizoActionRequest &request) const;

    // Text, clipboard and keys.
    KorvanZizoActionResult inputKey(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult androidKeyEvent(const KorvanZizoActionRequest &request) const;
    KorvanZizoActionResult inputText(const QString &text) const;
    KorvanZizoActionResult trackedTextOperation(const QString &text, bool pasteAfterAck, bool typeText) const;
    KorvanZizoActionResult clipboardSet(const QString &text, bool paste) const;
    KorvanZizoActionResult clipboardGet() const;
    KorvanZizoActionResult clipboardPaste(const QString &text) const;

    // Macros and AutoJS.
    KorvanZizoActionResult macroPlay(const QString &profileId, const QString &profileName,
                                     bool waitUntilFinished) const;
    bool isMacroPlayingOnDeviceThread() const;
    void stopMacroOnDeviceThread() const;
    void waitForMacroPlaybackFinished(const QString &profileName) const;
    KorvanZizoActionResult macroStop() const;
    KorvanZizoActionResult autojsRun(const QString &scriptName) const;
    KorvanZizoActionResult autojsStop() const;

    // Router operations and recovery.
    KorvanZizoActionResult routerCommand(const KorvanZizoActionRequest &request) const;
    bool waitForRecoveryMacroPlayback(qint64 remainingMs, const NavigationRecoveryActionContext &context) const;

    // Screenshots, recordings and system keys.
    KorvanZizoActionResult controllerCommand(const QString &command) const;

    QPointer<Device> m_device;
    bool m_hadDevice = false;
    // Lives on the thread of the device and its controller, so calls and
    // holds reach that thread even after the device itself is gone.
    QObject *m_deviceContext = nullptr;
    bool m_targetIsolationEnabled = false;
    std::function<bool()> m_stopCheck;
    std::unique_ptr<NavigationMapNavigatorInterface> m_navigator;
};

} // namespace KorvanZizo
