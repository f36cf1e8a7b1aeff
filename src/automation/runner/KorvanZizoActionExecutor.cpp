#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoActionExecutorInternal.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoDetectionFilter.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "automation/nodeservices/KorvanZizoHttpRequestService.h"
#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "automation/runner/IdleNavigationMapNavigator.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/control/Controller.h"
#include "device/control/ControllerViewSize.h"
#include "device/session/Device.h"
#include "keymapping/InputJitter.h"
#include "keymapping/TouchOrigin.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

enum ActionKind : quint32 {
    CursorSetPosition = 1,
    PointerTap = 2,
    PointerLongPress = 3,
    PointerSwipe = 4,
    PointerDrag = 5,
    InputKey = 6,
    InputText = 7,
    ClipboardSet = 8,
    ClipboardGet = 9,
    ClipboardPaste = 10,
    DeviceCommand = 11,
    AndroidKeyEvent = 12,
    AppOpen = 13,
    AppForceStop = 14,
    AdbShell = 15,
    MacroPlay = 16,
    MacroStop = 17,
    AutojsRun = 18,
    AutojsStop = 19,
    HttpRequest = 20,
    AudioSpeak = 21,
    RouterCommand = 22,
    LastKind = 22,
};

// Gesture feedback kinds the phone view draws.
constexpr int kFeedbackTap = 0;
constexpr int kFeedbackSwipe = 1;
constexpr int kFeedbackLongPress = 4;
constexpr int kFeedbackDrag = 5;
constexpr int kLeftButton = 1;
constexpr qint64 kMinimumLongPressMs = 1000;
constexpr int kAdbShellTimeoutMs = 30000;

const QString kFrameSizeUnavailable = QStringLiteral("Device frame size is not available");

QString kindName(quint32 kind)
{
    return actionKindName(kind <= quint32(LastKind) ? int(kind) : 0);
}

QString pointText(const QPointF &point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Ratios to frame pixels, halves away from zero.
QPoint framePixel(const QPointF &ratio, const QSize &frameSize)
{
    return QPoint(int(std::lround(ratio.x() * frameSize.width())), int(std::lround(ratio.y() * frameSize.height())));
}

bool frameSizeUsable(const QSize &size)
{
    return size.width() > 0 && size.height() > 0;
}

QJsonObject ratioObject(const QPointF &point)
{
    return QJsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

KorvanZizoActionResult skippedResult(const QJsonObject &output)
{
    KorvanZizoActionResult result;
    result.skipped = true;
    result.output = output;
    return result;
}

} // namespace

namespace {

// The checks of a tap, long press, swipe or drag, in order; empty when they pass.
QString gestureCheck(const KorvanZizoActionExecutor::DeviceFacts &facts)
{
    if (const QString error = controllerCheck(facts); !error.isEmpty())
        return error;
    if (!frameSizeUsable(facts.frameSize))
        return kFrameSizeUnavailable;
    return {};
}

// The checks of an action run through adb; empty when they pass.
QString adbCheck(const KorvanZizoActionExecutor::DeviceFacts &facts)
{
    if (!facts.present)
        return kDeviceNull;
    if (facts.serial.isEmpty())
        return kSerialEmpty;
    return {};
}

KorvanZizoActionResult gestureDone(const QPointF &ratio, const QSize &frameSize, qint64 elapsedMs)
{
    KorvanZizoActionResult result;
    result.success = true;
    result.point = framePixel(ratio, frameSize);
    result.frameSize = frameSize;
    result.elapsedMs = elapsedMs;
    return result;
}

} // namespace

KorvanZizoActionExecutor::KorvanZizoActionExecutor(Device *device, const QString &runLabel,
                                                   std::shared_ptr<NavigationLocalizationRecorder> recorder)
    : KorvanZizoActionExecutor(device, std::make_unique<IdleNavigationMapNavigator>())
{
    // The navigation runtime keeps the label and the recorder; the idle
    // navigator has no use for them.
    Q_UNUSED(runLabel);
    Q_UNUSED(recorder);
}

KorvanZizoActionExecutor::KorvanZizoActionExecutor(Device *device,
                                                   std::unique_ptr<NavigationMapNavigatorInterface> navigator)
    : m_device(device)
    , m_hadDevice(device != nullptr)
    , m_navigator(navigator ? std::move(navigator) : std::make_unique<IdleNavigationMapNavigator>())
{
    if (device) {
        m_deviceContext = new QObject;
        m_deviceContext->moveToThread(device->thread());
    }
    // The navigator is deleted first in the destructor, so it never calls
    // back into an executor that is going away.
    m_navigator->setRecoveryActionCallback(
        [this](const QJsonObject &action, const NavigationRecoveryActionContext &context, QString *error) {
            return runNavigationRecoveryAction(action, context, error);
        });
}

void KorvanZizoActionExecutor::setStopCheck(std::function<bool()> stopCheck)
{
    m_stopCheck = std::move(stopCheck);
}

KorvanZizoActionExecutor::~KorvanZizoActionExecutor()
{
    m_navigator.reset();
    if (m_deviceContext)
        m_deviceContext->deleteLater();
}

void KorvanZizoActionExecutor::runOnObjectThread(QObject *object, const std::function<void()> &fn)
{
    if (!object || !fn)
        return;
    if (QThread::currentThread() == object->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(object, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void KorvanZizoActionExecutor::holdFor(QObject *object, qint64 durationMs)
{
    if (durationMs <= 0)
        return;
    if (!object || QThread::currentThread() != object->thread()) {
        QThread::msleep(quint64(durationMs));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(int(std::min<qint64>(durationMs, std::numeric_limits<qint32>::max())), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

QSize KorvanZizoActionExecutor::deviceFrameSize(Device *device)
{
    if (!device)
        return QSize(-1, -1);
    const QSize decoded = device->frameSize();
    if (frameSizeUsable(decoded))
        return decoded;
    return device->latestFrameImage().size();
}

KorvanZizoActionExecutor::DeviceFacts KorvanZizoActionExecutor::readDevice(bool withFrameSize) const
{
    DeviceFacts facts;
    if (!m_hadDevice)
        return facts;
    runOnObjectThread(m_deviceContext, [&] {
        Device *device = m_device.data();
        if (!device)
            return;
        facts.present = true;
        facts.controller = device->controller();
        facts.hasController = facts.controller != nullptr;
        facts.serial = device->adbConnectionSerial().trimmed();
        if (withFrameSize)
            facts.frameSize = deviceFrameSize(device);
    });
    return facts;
}

KorvanZizoActionResult KorvanZizoActionExecutor::execute(const KorvanZizoActionRequest &request) const
{
    KV_DEBUG(logAutomation) << "automation action execute" << kindName(request.kind) << "position"
                                      << pointText(request.position) << "from" << pointText(request.from) << "to"
                                      << pointText(request.to) << "command" << request.command << "keyCode"
                                      << request.keyCode << "packageName" << request.packageName << "profileId"
                                      << request.profileId << "profileName" << request.profileName << "scriptName"
                                      << request.scriptName << "path" << request.path;
    if (request.kind < 1 || request.kind > quint32(LastKind))
        return actionFailure(QStringLiteral("Unsupported automation action: %1").arg(kindName(request.kind)));
    switch (request.kind) {
    case CursorSetPosition:
        return setCursorPosition(request);
    case PointerTap:
        return tap(request);
    case PointerLongPress:
        return longPress(request);
    case PointerSwipe:
    case PointerDrag:
        return swipeOrDrag(request);
    case InputKey:
        return inputKey(request);
    case InputText:
        return inputText(request.text);
    case ClipboardSet:
        return clipboardSet(request.text, false);
    case ClipboardGet:
        return clipboardGet();
    case ClipboardPaste:
        return clipboardPaste(request.text);
    case DeviceCommand:
        return controllerCommand(request.command);
    case AndroidKeyEvent:
        return androidKeyEvent(request);
    case AppOpen:
    case AppForceStop:
        return appAction(request);
    case AdbShell:
        return shellCommand(request);
    case MacroPlay:
        return macroPlay(request.profileId, request.profileName, request.waitUntilFinished);
    case MacroStop:
        return macroStop();
    case AutojsRun:
        return autojsRun(request.scriptName);
    case AutojsStop:
        return autojsStop();
    case HttpRequest:
        return executeHttpRequest(request);
    case AudioSpeak:
        return speakText(request.text, request.language);
    case RouterCommand:
        return routerCommand(request);
    default:
        break;
    }
    return actionFailure(QStringLiteral("Unsupported automation action: %1").arg(kindName(request.kind)));
}

KorvanZizoActionResult KorvanZizoActionExecutor::setCursorPosition(const KorvanZizoActionRequest &request) const
{
    const DeviceFacts facts = readDevice(false);
    if (const QString error = controllerCheck(facts); !error.isEmpty())
        return actionFailure(error);
    bool updated = false;
    runOnObjectThread(m_deviceContext, [&] {
        if (facts.controller)
            updated = facts.controller->setKorvanCursorPosition(request.position.x(), request.position.y(), true);
    });
    if (!updated)
        return actionFailure(QStringLiteral("Korvan cursor position could not be updated"));
    KorvanZizoActionResult result;
    result.success = true;
    result.output.insert(QStringLiteral("position"), ratioObject(request.position));
    return result;
}

KorvanZizoActionResult KorvanZizoActionExecutor::appAction(const KorvanZizoActionRequest &request) const
{
    const bool open = request.kind == AppOpen;
    const DeviceFacts facts = readDevice(false);
    if (const QString error = adbCheck(facts); !error.isEmpty())
        return actionFailure(error);
    const QString package = request.packageName.trimmed();
    if (package.isEmpty())
        return actionFailure(QStringLiteral("%1 packageName is empty").arg(kindName(request.kind)));
    QElapsedTimer timer;
    timer.start();
    const QString reply = open ? adbLaunchApp(facts.serial, package) : adbForceStopApp(facts.serial, package);
    KorvanZizoActionResult result;
    result.success = !isAdbError(reply);
    if (!result.success)
        result.error = reply;
    result.output.insert(QStringLiteral("packageName"), package);
    if (!open)
        result.output.insert(QStringLiteral("output"), reply);
    result.elapsedMs = timer.elapsed();
    return result;
}

KorvanZizoActionResult KorvanZizoActionExecutor::shellCommand(const KorvanZizoActionRequest &request) const
{
    const DeviceFacts facts = readDevice(false);
    if (const QString error = adbCheck(facts); !error.isEmpty())
        return actionFailure(error);
    const QString command = request.command.trimmed();
    if (command.isEmpty())
        return actionFailure(QStringLiteral("adb.shell command is empty"));
    QElapsedTimer timer;
    timer.start();
    const QString reply =
        runAdbCommand({QStringLiteral("-s"), facts.serial, QStringLiteral("shell"), command}, kAdbShellTimeoutMs);
    KorvanZizoActionResult result;
    result.success = !isAdbError(reply);
    if (!result.success)
        result.error = reply;
    result.output = QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("output"), reply}};
    result.elapsedMs = timer.elapsed();
    return result;
}

KorvanZizoActionResult KorvanZizoActionExecutor::tapFramePoint(const QPoint &point, const QSize &frameSize,
                                                               qint64 pressMs, bool showGestures) const
{
    KV_DEBUG(logAutomation) << "automation action tapFramePoint" << "point"
                                      << pointText(QPointF(point)) << "frameSize"
                                      << sizeText(frameSize) << "pressMs" << pressMs;
    DeviceFacts facts = readDevice(false);
    facts.frameSize = frameSize;
    if (const QString error = gestureCheck(facts); !error.isEmpty())
        return actionFailure(error);

    QElapsedTimer timer;
    timer.start();
    const qint64 holdMs = pressMs < 1 ? qint64(randomTapHoldMs()) : pressMs;
    const QPointer<Controller> guard = facts.controller;
    const double width = frameSize.width();
    const double height = frameSize.height();

    if (showGestures) {
        runOnObjectThread(m_deviceContext, [&] {
            if (guard)
                Q_EMIT guard->zizoGestureFeedbackTriggered(kFeedbackTap, point.x() / width, point.y() / height,
                                                           point.x() / width, point.y() / height, holdMs);
        });
    }
    const auto touch = [&](int eventType, int buttons) {
        bool sent = false;
        runOnObjectThread(m_deviceContext, [&] {
            if (!guard)
                return;
            if (eventType == kControllerEventPress)
                KV_DEBUG(logAutomation) << "automation action tap down" << "point"
                                                  << pointText(QPointF(point))
                                                  << "frameSize" << sizeText(frameSize) << "pressMs" << holdMs;
            else
                KV_DEBUG(logAutomation) << "automation action tap up" << "point"
                                                  << pointText(QPointF(point))
                                                  << "frameSize" << sizeText(frameSize);
            const TouchOriginKindOverride origin = guard->overrideTouchOriginKind(int(TouchOriginKind::Zizo));
            sent = guard->dispatchZizoTouch(eventType, kLeftButton, buttons, point.x(), point.y(), width, height);
        });
        return sent;
    };
    if (!touch(kControllerEventPress, kLeftButton))
        return actionFailure(QStringLiteral("Zizo tap DOWN could not be dispatched"));
    holdFor(m_deviceContext, holdMs);
    if (!touch(kControllerEventRelease, 0))
        return actionFailure(QStringLiteral("Zizo tap UP could not be dispatched"));

    KorvanZizoActionResult result;
    result.success = true;
    result.point = point;
    result.frameSize = frameSize;
    result.elapsedMs = timer.elapsed();
    return result;
}

NavigationSafetyResult KorvanZizoActionExecutor::checkNavigationSafety(const QPointF &screenRatio) const
{
    return m_navigator->checkNavigationSafety(screenRatio);
}

KorvanZizoActionResult KorvanZizoActionExecutor::tap(const KorvanZizoActionRequest &request) const
{
    if (request.target && m_navigator->isTargetIsolated(*request.target)) {
        KV_DEBUG(logAutomation) << "automation visual tap blocked" << "reason" << "target-isolated";
        KorvanZizoNavigationSafety verdict;
        verdict.blocked = true;
        verdict.reason = KorvanZizoNavigationSafety::TargetIsolated;
        const QJsonObject isolation{
            {QStringLiteral("events"), QJsonArray()},
            {QStringLiteral("excludedCount"), 1},
            {QStringLiteral("evictedCount"), 0},
            {QStringLiteral("coordinateType"), request.target->coordinateType},
            {QStringLiteral("coordinateReason"), QString()},
        };
        return skippedResult(QJsonObject{
            {QStringLiteral("navigationSafety"), navigationSafetyObject(verdict)},
            {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("navigationTargetIsolation"), isolation}}},
        });
    }
    if (request.visionDerived) {
        const NavigationSafetyResult safety = m_navigator->checkNavigationSafety(request.position);
        if (!safety.allowed) {
            KorvanZizoNavigationSafety verdict;
            verdict.blocked = true;
            verdict.reason = safety.reason;
            verdict.projectedMapPosition = safety.projectedMapPosition;
            verdict.projectedMapPositionValid = safety.projectedMapPositionValid;
            const QJsonObject safetyObject = navigationSafetyObject(verdict);
            KV_DEBUG(logAutomation)
                << "automation vision-derived pointer tap blocked" << "screenRatio" << pointText(request.position)
                << "mapPosition" << pointText(safety.projectedMapPosition) << "mapPositionValid"
                << (safety.projectedMapPositionValid ? "true" : "false") << "reason"
                << safetyObject.value(QStringLiteral("reason")).toString();
            return skippedResult(QJsonObject{{QStringLiteral("navigationSafety"), safetyObject}});
        }
    }

    const DeviceFacts facts = readDevice(true);
    const QSize frameSize = facts.frameSize;
    const QPoint point = framePixel(request.position, frameSize);
    KV_DEBUG(logAutomation) << "automation action pointer point resolved" << kindName(request.kind)
                                      << "ratio" << pointText(request.position) << "frameSize" << sizeText(frameSize)
                                      << "point" << pointText(QPointF(point));
    const bool armed = request.stuckMonitorEnabled && m_navigator->armTapStuckMonitor();
    KorvanZizoActionResult result = tapFramePoint(point, frameSize, request.pressMs, request.showGestures);
    if (!result.success) {
        if (armed)
            m_navigator->disarmTapStuckMonitor();
        return result;
    }
    qint64 stamp = 0;
    if (m_hadDevice) {
        runOnObjectThread(m_deviceContext, [&] {
            if (Device *device = m_device.data())
                stamp = device->latestFrameSnapshot().stamp;
        });
    }
    m_navigator->recordTargetIsolationTapDispatched(request.target, stamp);
    if (armed
        && m_navigator->awaitTapStuckMonitor(request.stuckMonitorTimeoutMs) == int(NavigationTapStuckVerdict::Stuck))
        m_navigator->recordTargetIsolationTapFailed(request.target);
    result.output.insert(QStringLiteral("navigationSafety"), navigationSafetyObject(KorvanZizoNavigationSafety{}));
    return result;
}

KorvanZizoActionResult KorvanZizoActionExecutor::longPress(const KorvanZizoActionRequest &request) const
{
    const DeviceFacts facts = readDevice(true);
    if (const QString error = gestureCheck(facts); !error.isEmpty())
        return actionFailure(error);
    QElapsedTimer timer;
    timer.start();
    const qint64 holdMs = std::max(request.pressMs, kMinimumLongPressMs);
    const QPointer<Controller> guard = facts.controller;
    bool started = false;
    runOnObjectThread(m_deviceContext, [&] {
        if (!guard)
            return;
        if (request.showGestures)
            Q_EMIT guard->zizoGestureFeedbackTriggered(kFeedbackLongPress, request.position.x(), request.position.y(),
                                                       request.position.x(), request.position.y(), holdMs);
        const TouchOriginKindOverride origin = guard->overrideTouchOriginKind(int(TouchOriginKind::Zizo));
        started = guard->performLongPress(request.position, holdMs);
    });
    if (!started)
        return actionFailure(QStringLiteral("Zizo long press could not be dispatched"));
    holdFor(m_deviceContext, holdMs);
    return gestureDone(request.position, facts.frameSize, timer.elapsed());
}

KorvanZizoActionResult KorvanZizoActionExecutor::swipeOrDrag(const KorvanZizoActionRequest &request) const
{
    const bool drag = request.kind == PointerDrag;
    const DeviceFacts facts = readDevice(true);
    if (const QString error = gestureCheck(facts); !error.isEmpty())
        return actionFailure(error);
    const int durationMs = int(std::clamp<qint64>(request.durationMs, 0, std::numeric_limits<qint32>::max()));
    const SwipeGesture gesture = drag ? Controller::makeDragGesture(request.from, request.to, durationMs)
                                      : Controller::makeSwipeGesture(request.from, request.to, durationMs);
    const qint64 totalMs = qint64(gesture.holdMs) + qint64(gesture.steps) * gesture.stepIntervalMs;
    QElapsedTimer timer;
    timer.start();
    const QPointer<Controller> guard = facts.controller;
    bool started = false;
    runOnObjectThread(m_deviceContext, [&] {
        if (!guard)
            return;
        if (request.showGestures)
            Q_EMIT guard->zizoGestureFeedbackTriggered(drag ? kFeedbackDrag : kFeedbackSwipe, request.from.x(),
                                                       request.from.y(), request.to.x(), request.to.y(), totalMs);
        const TouchOriginKindOverride origin = guard->overrideTouchOriginKind(int(TouchOriginKind::Zizo));
        started = drag ? guard->performDrag(gesture) : guard->performSwipe(gesture);
    });
    if (!started)
        return actionFailure(drag ? QStringLiteral("Zizo drag could not be dispatched")
                                  : QStringLiteral("Zizo swipe could not be dispatched"));
    holdFor(m_deviceContext, totalMs);
    return gestureDone(request.to, facts.frameSize, timer.elapsed());
}

bool KorvanZizoActionExecutor::configureTargetIsolation(const QJsonObject &settings, QString *error)
{
    KorvanZizoTargetIsolationSettings parsed;
    QString errorField;
    if (!korvanZizoParseTargetIsolationSettings(settings, &parsed, error, &errorField))
        return false;
    m_navigator->configureTargetIsolation(parsed.enabled, parsed.attempts, qint64(parsed.durationSeconds) * 1000);
    m_targetIsolationEnabled = parsed.enabled;
    return true;
}

void KorvanZizoActionExecutor::resetTargetIsolation()
{
    m_navigator->resetTargetIsolation();
}

KorvanZizoVisionDetectResult KorvanZizoActionExecutor::filterTargetIsolation(
    const KorvanZizoVisionDetectResult &result, const QString &modelId, bool allClasses, const QStringList &classNames,
    bool stampValid, qint64 stamp, bool fullFrameRegion) const
{
    if (!m_targetIsolationEnabled || !result.errorMessage.isEmpty())
        return result;

    QList<NavigationIsolationTarget> targets;
    QList<int> candidateOfTarget;
    for (int i = 0; i < result.candidates.size(); ++i) {
        const KorvanZizoVisionDetectionCandidate &candidate = result.candidates.at(i);
        const double width = candidate.frameSize.width();
        const double height = candidate.frameSize.height();
        if (width < 1 || height < 1)
            continue;
        NavigationIsolationTarget target;
        target.modelId = candidate.modelId.isEmpty() ? modelId : candidate.modelId;
        target.className = candidate.className;
        target.screenPoint = QPointF(candidate.center.x() / width, candidate.center.y() / height);
        const QRect &box = candidate.box;
        target.screenRect = QRectF(box.left() / width, box.top() / height, (box.right() - box.left() + 1) / width,
                                   (box.bottom() - box.top() + 1) / height);
        target.coordinateType = QStringLiteral("screen");
        target.mapId.clear();
        target.position = QPointF(0.0, 0.0);
        target.positionScale = QPointF(1.0, 1.0);
        const QRectF &rect = target.screenRect;
        const bool kept = !target.modelId.trimmed().isEmpty() && !target.className.trimmed().isEmpty()
            && target.screenPoint.x() >= 0.0 && target.screenPoint.x() <= 1.0 && target.screenPoint.y() >= 0.0
            && target.screenPoint.y() <= 1.0 && rect.left() >= 0.0 && rect.top() >= 0.0 && rect.width() > 0.0
            && rect.height() > 0.0 && rect.left() + rect.width() <= 1.0 && rect.top() + rect.height() <= 1.0;
        if (!kept)
            continue;
        targets << target;
        candidateOfTarget << i;
    }

    // Absence evidence only counts when every candidate could be observed.
    const bool everyCandidateKept = targets.size() == result.candidates.size();
    const NavigationTargetIsolationObservation observation = m_navigator->observeTargetIsolation(
        targets, modelId, allClasses, classNames, stampValid && everyCandidateKept, stamp, fullFrameRegion);

    QList<int> excluded;
    const NavigationIsolationTarget *firstMapTarget = nullptr;
    for (int t = 0; t < targets.size(); ++t) {
        if (observation.notIsolatedIndexes.contains(t))
            continue;
        excluded << candidateOfTarget.at(t);
        if (!firstMapTarget && targets.at(t).coordinateType == QLatin1String("map"))
            firstMapTarget = &targets.at(t);
    }

    KorvanZizoVisionDetectResult filtered = result;
    if (!excluded.isEmpty()) {
        // The filter asks once per candidate in list order, so a running index
        // matches candidates to their targets.
        int index = 0;
        filtered = filterDetectionCandidates(
            result, [&excluded, &index](const KorvanZizoVisionDetectionCandidate &) { return !excluded.contains(index++); });
        filtered.navigationSafety.blocked = true;
        filtered.navigationSafety.reason = KorvanZizoNavigationSafety::TargetIsolated;
        filtered.navigationSafety.projectedMapPositionValid = firstMapTarget != nullptr;
        filtered.navigationSafety.projectedMapPosition = firstMapTarget ? firstMapTarget->position : QPointF();
    }
    filtered.isolationTargets = targets;
    filtered.details.insert(QStringLiteral("navigationTargetIsolation"), observation.toJson());
    return filtered;
}

} // namespace KorvanZizo
