#include "keymapping/ButtonMappingExecutor.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/MappingItemType.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

// Fingers of a multi-touch tap stay down this long; the mapping's hold time
// is not used.
constexpr int kMultiTouchHoldMs = 120;
// A second multi-touch tap of the same mapper within this window is ignored.
constexpr qint64 kMultiTouchMinGapMs = 80;
// A held drag moves once a frame and lifts this long after its last move.
constexpr int kHeldDragStepMs = 16;
constexpr int kHeldDragReleaseDelayMs = 120;
// A button swipe moves once a frame, in 10 to 60 steps.
constexpr int kSwipeFrameMs = 16;
constexpr int kSwipeMinSteps = 10;
constexpr int kSwipeMaxSteps = 60;
constexpr int kSwipeHoldDrag = 1;

double clampRatio(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

int fingerCount(const MultiPointActionData &data)
{
    return data.pointCount >= 3 ? 3 : 2;
}

QPointF multiPoint(const MultiPointActionData &data, int index)
{
    switch (index) {
    case 1:
        return {data.x2, data.y2};
    case 2:
        return {data.x3, data.y3};
    default:
        return {data.x1, data.y1};
    }
}

QPointF jitteredViewPoint(const QPointF &ratio, const QSize &size, const InputJitterSettings &jitter)
{
    return {jitterCoordinate(jitter, ratio.x()) * size.width(),
            jitterCoordinate(jitter, ratio.y()) * size.height()};
}

// The steps of a button swipe: one a frame, 10 to 60 of them, the step delay
// delay-jittered and at least 1 ms.
struct ButtonSwipeSteps
{
    int steps = 0;
    int stepDelay = 0;
};

ButtonSwipeSteps buttonSwipeSteps(int durationMs, const InputJitterSettings &jitter)
{
    ButtonSwipeSteps plan;
    plan.steps = std::clamp(durationMs / kSwipeFrameMs, kSwipeMinSteps, kSwipeMaxSteps);
    plan.stepDelay = std::max(1, int(jitterDelay(jitter, durationMs / plan.steps)));
    return plan;
}

} // namespace

quint64 acquireGesturePointer(TouchPointerPool *pool, const TouchOrigin &origin, const char *gesture)
{
    const quint64 id = pool ? pool->acquire(origin) : 0;
    if (id == 0)
        qWarning().noquote() << "Touch pointer pool full, gesture not sent:" << gesture << "mappingId"
                             << origin.mappingId;
    return id;
}

ButtonMappingExecutor::ButtonMappingExecutor(MappingTouchCallback touchCallback,
                                             MappingViewSizeCallback viewSizeCallback,
                                             TouchPointerPool *pointerPool, QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_viewSizeCallback(std::move(viewSizeCallback))
    , m_pointerPool(pointerPool)
{
}

bool ButtonMappingExecutor::hasView(QSize *size) const
{
    *size = m_viewSizeCallback ? m_viewSizeCallback() : QSize(-1, -1);
    return size->width() >= 1 && size->height() >= 1;
}

void ButtonMappingExecutor::sendTagged(quint64 pointerId, int eventType, const QPointF &point,
                                       const TouchOrigin &origin)
{
    const TouchOriginCacheOverride tag(m_pointerPool, pointerId, origin);
    m_touchCallback(pointerId, eventType, point.x(), point.y());
}

void ButtonMappingExecutor::startSwipe(const QString &itemKey, quint64 pointerId, int totalSteps,
                                       int stepDelay, bool autoReleaseAtEnd, int sequenceId,
                                       std::function<void(const QString &)> onAutoReleased,
                                       double startX, double startY, double endX, double endY)
{
    m_swipeSequenceIds.insert(itemKey, sequenceId);
    m_swipeOrigins.insert(itemKey, m_pointerPool->origin(pointerId));
    m_swipePositions.insert(itemKey, QPointF(startX, startY));
    KV_DEBUG(logDevice) << "Button mapping swipe start"
                        << "itemKey" << itemKey << "pointerId" << pointerId << "sequenceId" << sequenceId
                        << "autoReleaseAtEnd" << (autoReleaseAtEnd ? "true" : "false") << "totalSteps"
                        << totalSteps << "stepDelay" << stepDelay << "startX" << startX << "startY"
                        << startY << "endX" << endX << "endY" << endY;
    SwipeRun run{itemKey,    pointerId,
                 totalSteps, stepDelay,
                 autoReleaseAtEnd, sequenceId,
                 std::move(onAutoReleased), QPointF(startX, startY),
                 QPointF(endX, endY), QElapsedTimer()};
    run.clock.start();
    performSwipeStep(run, 0);
}

void ButtonMappingExecutor::performSwipeStep(const SwipeRun &run, int currentStep)
{
    const int expected = m_swipeSequenceIds.value(run.itemKey, -1);
    if (expected != run.sequenceId) {
        KV_DEBUG(logDevice) << "Button mapping swipe stale step ignored"
                            << "itemKey" << run.itemKey << "pointerId" << run.pointerId
                            << "expectedSequenceId" << expected << "stepSequenceId" << run.sequenceId
                            << "currentStep" << currentStep;
        return;
    }
    const TouchOrigin origin = m_swipeOrigins.value(run.itemKey);
    if (currentStep < run.totalSteps) {
        const float t = float(currentStep + 1) / float(run.totalSteps);
        const QPointF position = run.start + (run.end - run.start) * t;
        m_swipePositions.insert(run.itemKey, position);
        sendTagged(run.pointerId, kMappingTouchMove, position, origin);
        // Each step is due on the swipe's own schedule, so a late timer does
        // not push every later step back.
        const qint64 due = qint64(currentStep + 1) * run.stepDelay;
        const qint64 wait = std::max<qint64>(0, due - run.clock.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, this,
                           [this, run, currentStep] { performSwipeStep(run, currentStep + 1); });
        return;
    }
    if (run.autoReleaseAtEnd) {
        KV_DEBUG(logDevice) << "Button mapping swipe auto release"
                            << "itemKey" << run.itemKey << "pointerId" << run.pointerId << "sequenceId"
                            << run.sequenceId << "endX" << run.end.x() << "endY" << run.end.y();
        cancelSwipe(run.itemKey);
        sendTagged(run.pointerId, kMappingTouchRelease, run.end, origin);
        m_pointerPool->release(run.pointerId);
        if (run.onAutoReleased)
            run.onAutoReleased(run.itemKey);
        return;
    }
    cancelSwipe(run.itemKey);
}

void ButtonMappingExecutor::cancelSwipe(const QString &itemKey)
{
    m_swipeSequenceIds.remove(itemKey);
    m_swipeOrigins.remove(itemKey);
    m_swipePositions.remove(itemKey);
}

QPointF ButtonMappingExecutor::currentSwipePosition(const QString &itemKey, const QPointF &fallback) const
{
    return m_swipePositions.value(itemKey, fallback);
}

QPointF ButtonMappingExecutor::heldLiftPoint(const QString &itemKey, int type, const MappingItemData &data,
                                             const QSize &size, const QMap<QString, QPointF> &touchPositions) const
{
    if (type == MIT_SWIPE) {
        const SwipeActionData swipe = data.swipe();
        return currentSwipePosition(itemKey, QPointF(swipe.endX * size.width(), swipe.endY * size.height()));
    }
    const TouchActionData touch = data.touch();
    return touchPositions.value(itemKey, QPointF(touch.x * size.width(), touch.y * size.height()));
}

void ButtonMappingExecutor::executeTap(const QPointF &point, const QString &mappingId,
                                       const InputJitterSettings &jitter)
{
    QSize size;
    if (!hasView(&size))
        return;
    const QPointF p = jitteredViewPoint(point, size, jitter);
    const quint64 pointerId = acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(mappingId), "tap");
    if (pointerId == 0)
        return;
    const int hold = randomTapHoldMs();
    m_touchCallback(pointerId, kMappingTouchPress, p.x(), p.y());
    emitFeedback(MappingFeedbackTap, p.x(), p.y(), p.x(), p.y());
    const TouchOrigin origin = m_pointerPool->origin(pointerId);
    QTimer::singleShot(hold, this, [this, pointerId, p, origin] {
        sendTagged(pointerId, kMappingTouchRelease, p, origin);
        m_pointerPool->release(pointerId);
    });
}

quint64 ButtonMappingExecutor::pressTouchMapping(const TouchOrigin &origin, const TouchActionData &touch,
                                                 QPointF *heldAt)
{
    if (touch.count < 1)
        return 0;
    const InputJitterSettings jitter = keymapInputJitterSettings();
    const quint64 id = acquireGesturePointer(m_pointerPool, origin, touch.count == 1 ? "held touch" : "tap series");
    if (id == 0)
        return 0;
    if (touch.count != 1) {
        runTapSeries(id, m_pointerPool->origin(id), QPointF(touch.x, touch.y), touch.count, touch.intervalMs, jitter);
        return 0;
    }
    const QSize size = m_viewSizeCallback ? m_viewSizeCallback() : QSize(-1, -1);
    const QPointF point = jitteredViewPoint({touch.x, touch.y}, size, jitter);
    *heldAt = point;
    m_touchCallback(id, kMappingTouchPress, point.x(), point.y());
    emitFeedback(MappingFeedbackTap, point.x(), point.y(), point.x(), point.y());
    return id;
}

ButtonMappingExecutor::StartedSwipe ButtonMappingExecutor::startSwipeMapping(
    const QString &itemKey, const TouchOrigin &origin, const SwipeActionData &swipe,
    std::function<void(const QString &)> onFinished)
{
    const InputJitterSettings jitter = keymapInputJitterSettings();
    const QSize size = m_viewSizeCallback ? m_viewSizeCallback() : QSize(-1, -1);
    const QPointF start = jitteredViewPoint({swipe.startX, swipe.startY}, size, jitter);
    const QPointF end = jitteredViewPoint({swipe.endX, swipe.endY}, size, jitter);

    const quint64 id = acquireGesturePointer(m_pointerPool, origin, "swipe");
    if (id == 0)
        return {};
    const int sequenceId = nextSequenceId();
    m_touchCallback(id, kMappingTouchPress, start.x(), start.y());
    emitFeedback(MappingFeedbackSwipe, start.x(), start.y(), end.x(), end.y());
    const ButtonSwipeSteps plan = buttonSwipeSteps(swipe.duration, jitter);
    startSwipe(itemKey, id, plan.steps, plan.stepDelay, swipe.releaseMode != kSwipeHoldDrag, sequenceId,
               std::move(onFinished), start.x(), start.y(), end.x(), end.y());
    return {id, start, end};
}

void ButtonMappingExecutor::runTapSeries(quint64 pointerId, const TouchOrigin &origin, const QPointF &point,
                                         int count, int intervalMs, const InputJitterSettings &jitter)
{
    if (count < 1) {
        m_pointerPool->release(pointerId);
        return;
    }
    runTapSeriesStep({pointerId, origin, point, count, intervalMs, jitter}, 0);
}

void ButtonMappingExecutor::runTapSeriesStep(const TapSeries &series, int index)
{
    const int hold = randomTapHoldMs();
    KV_DEBUG(logDevice) << "multi-click press duration:" << hold << "ms";
    const QSize size = m_viewSizeCallback ? m_viewSizeCallback() : QSize(-1, -1);
    const QPointF p(jitterCoordinate(series.jitter, series.point.x()) * size.width(),
                    jitterCoordinate(series.jitter, series.point.y()) * size.height());
    sendTagged(series.pointerId, kMappingTouchPress, p, series.origin);
    emitFeedback(MappingFeedbackTap, p.x(), p.y(), p.x(), p.y());
    QTimer::singleShot(hold, this, [this, series, index, p] {
        sendTagged(series.pointerId, kMappingTouchRelease, p, series.origin);
        if (index + 1 < series.count) {
            const int pause = std::max(1, int(jitterDelay(series.jitter, series.intervalMs)));
            QTimer::singleShot(pause, this, [this, series, index] { runTapSeriesStep(series, index + 1); });
        } else {
            m_pointerPool->release(series.pointerId);
        }
    });
}

void ButtonMappingExecutor::executeMultiTouchTap(const MultiPointActionData &touchData,
                                                 const QString &mappingId,
                                                 const InputJitterSettings &jitter)
{
    if (!m_multiTouchClock.isValid())
        m_multiTouchClock.start();
    const qint64 now = m_clock ? m_clock() : m_multiTouchClock.elapsed();
    if (m_lastMultiTouchMs >= 0 && now - m_lastMultiTouchMs < kMultiTouchMinGapMs)
        return;
    m_lastMultiTouchMs = now;

    QSize size;
    if (!hasView(&size))
        return;
    const int n = fingerCount(touchData);
    QList<QPointF> points;
    for (int k = 0; k < n; ++k)
        points.append(jitteredViewPoint(multiPoint(touchData, k), size, jitter));

    QList<quint64> ids;
    for (int k = 0; k < n; ++k) {
        const quint64 id =
            acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(mappingId), "multi-touch tap");
        if (id == 0) {
            for (quint64 taken : std::as_const(ids))
                m_pointerPool->release(taken);
            return;
        }
        ids.append(id);
    }
    for (int k = 0; k < n; ++k)
        m_touchCallback(ids[k], kMappingTouchPress, points[k].x(), points[k].y());
    for (const QPointF &p : std::as_const(points))
        emitFeedback(MappingFeedbackTap, p.x(), p.y(), p.x(), p.y());

    const TouchOrigin origin = m_pointerPool->origin(ids.constFirst());
    QTimer::singleShot(kMultiTouchHoldMs, this, [this, ids, points, origin] {
        for (qsizetype k = ids.size() - 1; k >= 0; --k) {
            sendTagged(ids[k], kMappingTouchRelease, points[k], origin);
            m_pointerPool->release(ids[k]);
        }
    });
}

void ButtonMappingExecutor::executeCycleTouch(const MultiPointActionData &touchData,
                                              const QString &mappingId, const QString &cycleKey,
                                              const InputJitterSettings &jitter)
{
    QSize size;
    if (!hasView(&size))
        return;
    const int n = fingerCount(touchData);
    const int c = m_cycleTouchIndices.value(cycleKey, 0) % n;
    const QPointF p = jitteredViewPoint(multiPoint(touchData, c), size, jitter);
    const quint64 pointerId =
        acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(mappingId), "cycle touch");
    if (pointerId == 0)
        return;
    m_cycleTouchIndices.insert(cycleKey, (c + 1) % n);
    m_touchCallback(pointerId, kMappingTouchPress, p.x(), p.y());
    emitFeedback(MappingFeedbackTap, p.x(), p.y(), p.x(), p.y());
    const TouchOrigin origin = m_pointerPool->origin(pointerId);
    QTimer::singleShot(std::max(1, touchData.holdMs), this, [this, pointerId, p, origin] {
        sendTagged(pointerId, kMappingTouchRelease, p, origin);
        m_pointerPool->release(pointerId);
    });
}

bool ButtonMappingExecutor::startHeldDrag(const QPointF &start, const QPointF &end, int durationMs,
                                          const QString &mappingId)
{
    QSize size;
    if (!hasView(&size))
        return false;
    if (m_activeHeldDrags.contains(mappingId))
        return false;
    const QPointF startPx(start.x() * size.width(), start.y() * size.height());
    const QPointF endPx(end.x() * size.width(), end.y() * size.height());
    const int steps = std::max(2, durationMs / kHeldDragStepMs);

    const quint64 pointerId =
        acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(mappingId), "held drag");
    if (pointerId == 0)
        return false;
    const TouchOrigin origin = m_pointerPool->origin(pointerId);
    m_activeHeldDrags.insert(mappingId);
    KV_DEBUG(logDevice) << "Button mapping held drag start"
                        << "mappingId" << mappingId << "pointerId" << pointerId << "start" << startPx
                        << "end" << endPx << "durationMs" << durationMs << "totalSteps" << steps;

    m_touchCallback(pointerId, kMappingTouchPress, startPx.x(), startPx.y());
    emitFeedback(MappingFeedbackSwipe, startPx.x(), startPx.y(), endPx.x(), endPx.y());
    for (int i = 1; i <= steps; ++i) {
        const QPointF p = startPx + (endPx - startPx) * (double(i) / steps);
        QTimer::singleShot(kHeldDragStepMs * i, this,
                           [this, pointerId, p, origin] { sendTagged(pointerId, kMappingTouchMove, p, origin); });
    }
    QTimer::singleShot(steps * kHeldDragStepMs + kHeldDragReleaseDelayMs, this,
                       [this, pointerId, endPx, origin, mappingId] {
                           sendTagged(pointerId, kMappingTouchRelease, endPx, origin);
                           m_pointerPool->release(pointerId);
                           m_activeHeldDrags.remove(mappingId);
                           KV_DEBUG(logDevice) << "Button mapping held drag end"
                                               << "mappingId" << mappingId << "pointerId" << pointerId;
                       });
    return true;
}

void ButtonMappingExecutor::emitFeedback(int feedbackKind, double x, double y, double endX, double endY)
{
    const QSize size = m_viewSizeCallback ? m_viewSizeCallback() : QSize(-1, -1);
    if (size.width() <= 0 || size.height() <= 0)
        return;
    Q_EMIT feedbackTriggered(feedbackKind, clampRatio(x / size.width()), clampRatio(y / size.height()),
                             clampRatio(endX / size.width()), clampRatio(endY / size.height()));
}
