// Router operations of the Zizo action executor and the key and macro
// actions of the navigator's stuck recovery.

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoActionExecutorInternal.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>

namespace KorvanZizo {

namespace {

enum RouterOperation { RouterInvalid = 0, RouterContinue = 1, RouterPause = 2, RouterStatus = 3, RouterStop = 4 };

// The longest a recovery wait goes without asking for cancellation.
constexpr qint64 kRecoveryPollMs = 20;
constexpr qint64 kDefaultRecoveryPressMs = 60;

const QString kRecoveryCancelled = QStringLiteral("Navigation recovery action was cancelled");

QString pointText(const QPointF &point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

bool cancelled(const NavigationRecoveryActionContext &context)
{
    return context.cancelled && context.cancelled();
}

// Lets this thread's events run for up to ms.
void runEventsFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

KorvanZizoActionResult KorvanZizoActionExecutor::routerCommand(const KorvanZizoActionRequest &request) const
{
    NavigationStatusSnapshot snapshot;
    NavigationSafetyResult safety;
    bool skipped = false;
    if (request.routerOperation == RouterPause && request.pauseSafetyCheck) {
        safety = m_navigator->checkNavigationSafety(request.position);
        if (!safety.allowed) {
            snapshot = m_navigator->status();
            skipped = true;
            KorvanZizoNavigationSafety verdict;
            verdict.reason = safety.reason;
            KV_DEBUG(logAutomation) << "automation router pause skipped by navigation safety" << "screenRatio"
                                    << pointText(request.position) << "mapPosition"
                                    << pointText(safety.projectedMapPosition) << "mapPositionValid"
                                    << (safety.projectedMapPositionValid ? "true" : "false") << "reason"
                                    << navigationSafetyObject(verdict).value(QStringLiteral("reason")).toString();
        }
    }
    if (!skipped) {
        switch (request.routerOperation) {
        case RouterContinue:
            snapshot = m_navigator->continueRoute(request.mapId, request.showNavigationOverlay, request.overlayCenter,
                                                  request.overlayCollapsed, request.stuckRecovery,
                                                  request.stuckDetection, request.overlayOpacity,
                                                  request.overlayWidthRatio);
            break;
        case RouterPause:
            snapshot = m_navigator->pause();
            break;
        case RouterStatus:
            snapshot = m_navigator->status();
            break;
        case RouterStop:
            snapshot = m_navigator->stop();
            break;
        default:
            return actionFailure(QStringLiteral("Router operation is invalid"));
        }
    }

    KorvanZizoActionResult result;
    result.success = snapshot.ok && !skipped;
    result.skipped = skipped;
    result.error = skipped ? QString() : snapshot.error;
    result.output = QJsonObject{
        {QStringLiteral("mapId"), snapshot.mapId},
        {QStringLiteral("state"), snapshot.state},
        {QStringLiteral("reason"), snapshot.reason},
        {QStringLiteral("progress"), snapshot.progress},
        {QStringLiteral("confidence"), snapshot.confidence},
        {QStringLiteral("positionValid"), snapshot.positionValid},
        {QStringLiteral("position"), ratioPointObject(snapshot.position)},
    };
    if (request.routerOperation == RouterPause) {
        KorvanZizoNavigationSafety verdict;
        verdict.blocked = skipped;
        verdict.reason = safety.reason;
        verdict.projectedMapPosition = safety.projectedMapPosition;
        verdict.projectedMapPositionValid = safety.projectedMapPositionValid;
        result.output.insert(QStringLiteral("navigationSafety"), navigationSafetyObject(verdict));
    }
    return result;
}

bool KorvanZizoActionExecutor::runNavigationRecoveryAction(const QJsonObject &action,
                                                           const NavigationRecoveryActionContext &context,
                                                           QString *error) const
{
    if (context.budgetMs < 1 || cancelled(context)) {
        setError(error, kRecoveryCancelled);
        return false;
    }
    QElapsedTimer actionTimer;
    actionTimer.start();
    const QString type = action.value(QStringLiteral("type")).toString();
    KorvanZizoActionResult result;
    if (type == QLatin1String("macro")) {
        const QJsonObject macro = action.value(QStringLiteral("macro")).toObject();
        result = macroPlay(macro.value(QStringLiteral("profileId")).toString(),
                           macro.value(QStringLiteral("profileName")).toString(), false);
    } else if (type == QLatin1String("key")) {
        const QJsonObject key = action.value(QStringLiteral("key")).toObject();
        KorvanZizoActionRequest request;
        request.keyCode = key.value(QStringLiteral("keyCode")).toInt(0);
        request.modifiers = key.value(QStringLiteral("modifiers")).toInt(0);
        request.text = key.value(QStringLiteral("text")).toString();
        const qint64 requestedMs =
            std::max<qint64>(key.value(QStringLiteral("pressMs")).toInteger(kDefaultRecoveryPressMs), 0);
        // A press longer than the budget is cut at the budget: interrupted,
        // however the waits below happen to fall.
        const bool fitsTheBudget = requestedMs <= context.budgetMs;
        const qint64 holdMs = std::min(requestedMs, context.budgetMs);

        request.phase = QStringLiteral("down");
        result = inputKey(request);
        bool held = false;
        if (result.success) {
            QElapsedTimer holdTimer;
            holdTimer.start();
            for (;;) {
                if (holdTimer.elapsed() >= holdMs) {
                    held = fitsTheBudget;
                    break;
                }
                if (actionTimer.elapsed() >= context.budgetMs || cancelled(context))
                    break;
                runEventsFor(std::min(holdMs - holdTimer.elapsed(), kRecoveryPollMs));
            }
        }
        KorvanZizoActionRequest release = request;
        release.phase = QStringLiteral("up");
        release.text.clear();
        const KorvanZizoActionResult up = inputKey(release);
        if (!up.success && result.success)
            result = up;
        if (!held) {
            stopMacroOnDeviceThread();
            setError(error, QStringLiteral("Navigation recovery key action was cancelled"));
            return false;
        }
    } else {
        setError(error, QStringLiteral("Unsupported navigation recovery action"));
        return false;
    }

    bool waited = true;
    if (result.success && readDevice(false).present)
        waited = waitForRecoveryMacroPlayback(std::max<qint64>(0, context.budgetMs - actionTimer.elapsed()), context);
    if (result.success && waited)
        return true;
    setError(error, !result.success ? result.error : QStringLiteral("Navigation recovery action reached its deadline"));
    return false;
}

bool KorvanZizoActionExecutor::waitForRecoveryMacroPlayback(qint64 remainingMs,
                                                            const NavigationRecoveryActionContext &context) const
{
    if (!isMacroPlayingOnDeviceThread())
        return true;
    QElapsedTimer waitTimer;
    waitTimer.start();
    for (;;) {
        if (!isMacroPlayingOnDeviceThread())
            return true;
        if (waitTimer.elapsed() >= remainingMs || cancelled(context)) {
            stopMacroOnDeviceThread();
            return false;
        }
        runEventsFor(kRecoveryPollMs);
    }
}

} // namespace KorvanZizo
