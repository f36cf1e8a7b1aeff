// Timed single-finger gestures (swipe, drag, long press) and the two-finger
// pinch of the Controller.
#include "device/control/Controller.h"

#include "device/control/ControllerOwner.h"
#include "device/control/ControllerViewSize.h"
#include "keymapping/KeyMappingHandler.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSwipeStepMs = 16;
constexpr int kDragHoldMs = 1000;
constexpr qint64 kShortestLongPressMs = 1000;

const TouchOrigin kDirectPointerOrigin{TouchOriginKind::DirectPointer, QString(), -1};

SwipeGesture timedGesture(QPointF start, QPointF end, int durationMs, int holdMs)
{
    SwipeGesture g;
    g.startX = start.x();
    g.startY = start.y();
    g.endX = end.x();
    g.endY = end.y();
    g.holdMs = holdMs;
    if (durationMs > 0) {
        g.steps = std::max(1, int(std::ceil(double(durationMs) / kSwipeStepMs)));
        g.stepIntervalMs = kSwipeStepMs;
    } else {
        g.steps = 1;
        g.stepIntervalMs = 0;
    }
    return g;
}

QPointF clampedToView(double x, double y, const QSize &size)
{
    return {std::clamp(x, 0.0, double(size.width())), std::clamp(y, 0.0, double(size.height()))};
}

} // namespace

struct Controller::SwipeRun
{
    int generation = 0;
    SwipeGesture gesture;
    QPointF start;
    QPointF end;
    quint64 pointerId = 0;
    QSize viewSize;
    int nextIndex = 0;
    QTimer *timer = nullptr;
};

SwipeGesture Controller::swipePresetGesture(int index)
{
    SwipeGesture g;
    switch (index) {
    case 0:
        g.startX = 0.5, g.startY = 0.75, g.endX = 0.5, g.endY = 0.25;
        break;
    case 1:
        g.startX = 0.5, g.startY = 0.25, g.endX = 0.5, g.endY = 0.75;
        break;
    case 2:
        g.startX = 0.75, g.startY = 0.5, g.endX = 0.25, g.endY = 0.5;
        break;
    case 3:
        g.startX = 0.25, g.startY = 0.5, g.endX = 0.75, g.endY = 0.5;
        break;
    default:
        break;
    }
    return g;
}

SwipeGesture Controller::makeSwipeGesture(QPointF start, QPointF end, int durationMs)
{
    return timedGesture(start, end, durationMs, 0);
}

SwipeGesture Controller::makeDragGesture(QPointF start, QPointF end, int durationMs)
{
    return timedGesture(start, end, durationMs, kDragHoldMs);
}

void Controller::actionSwipeUp()
{
    performSwipe(swipePresetGesture(0));
}

void Controller::actionSwipeDown()
{
    performSwipe(swipePresetGesture(1));
}

void Controller::actionSwipeLeft()
{
    performSwipe(swipePresetGesture(2));
}

void Controller::actionSwipeRight()
{
    performSwipe(swipePresetGesture(3));
}

bool Controller::performDrag(const SwipeGesture &gesture)
{
    SwipeGesture drag = gesture;
    if (drag.holdMs <= 0)
        drag.holdMs = kDragHoldMs;
    return performSwipe(drag);
}

bool Controller::performSwipe(const SwipeGesture &gesture)
{
    if (!m_owner || m_swipeActive || m_longPressActive)
        return false;
    const QSize show = showSize();
    if (!validViewSize(show) || !validViewSize(frameSize()))
        return false;
    if (gesture.steps < 1 || gesture.stepIntervalMs < 0)
        return false;

    auto run = std::make_shared<SwipeRun>();
    run->gesture = gesture;
    run->pointerId = m_keyMappingHandler->acquirePointerId(kDirectPointerOrigin);
    run->start = QPointF(gesture.startX * show.width(), gesture.startY * show.height());
    run->end = QPointF(gesture.endX * show.width(), gesture.endY * show.height());
    run->viewSize = show;

    m_swipeActive = true;
    m_swipePointerId = run->pointerId;
    m_swipeLastX = run->start.x();
    m_swipeLastY = run->start.y();
    m_swipeViewSize = show;
    run->generation = ++m_swipeGeneration;

    processMouseEvent(run->pointerId, kControllerEventPress, 1, 1, show, run->start.x(), run->start.y());
    if (gesture.holdMs >= 1)
        QTimer::singleShot(gesture.holdMs, Qt::PreciseTimer, this, [this, run] { runSwipeSteps(run); });
    else
        runSwipeSteps(run);
    return true;
}

void Controller::runSwipeSteps(const std::shared_ptr<SwipeRun> &run)
{
    if (!m_swipeActive || m_swipeGeneration != run->generation)
        return;
    if (run->gesture.stepIntervalMs == 0) {
        while (advanceSwipe(*run)) {
        }
        return;
    }
    run->timer = new QTimer(this);
    run->timer->setTimerType(Qt::PreciseTimer);
    run->timer->setInterval(run->gesture.stepIntervalMs);
    QTimer *timer = run->timer;
    connect(timer, &QTimer::timeout, this, [this, run, timer] {
        if (!m_swipeActive || m_swipeGeneration != run->generation || !advanceSwipe(*run)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

bool Controller::advanceSwipe(SwipeRun &run)
{
    const int k = ++run.nextIndex;
    const int steps = run.gesture.steps;
    if (k <= steps) {
        const double x = std::fma(run.end.x() - run.start.x(), double(k) / steps, run.start.x());
        const double y = std::fma(run.end.y() - run.start.y(), double(k) / steps, run.start.y());
        m_swipeLastX = x;
        m_swipeLastY = y;
        processMouseEvent(run.pointerId, kControllerEventMove, 1, 1, run.viewSize, x, y);
    }
    if (k >= steps) {
        finishSwipe(run);
        return false;
    }
    return true;
}

void Controller::finishSwipe(const SwipeRun &run)
{
    processMouseEvent(run.pointerId, kControllerEventRelease, 1, 1, run.viewSize, run.end.x(), run.end.y());
    m_keyMappingHandler->releasePointerId(run.pointerId);
    resetSwipe();
}

void Controller::resetSwipe()
{
    m_swipeActive = false;
    m_swipePointerId = 0;
    m_swipeLastX = 0;
    m_swipeLastY = 0;
    m_swipeViewSize = QSize(-1, -1);
}

void Controller::cancelSwipe()
{
    if (!m_swipeActive || !m_keyMappingHandler)
        return;
    ++m_swipeGeneration;
    if (validViewSize(m_swipeViewSize))
        processMouseEvent(m_swipePointerId, kControllerEventRelease, 1, 1, m_swipeViewSize, m_swipeLastX,
                          m_swipeLastY);
    m_keyMappingHandler->releasePointerId(m_swipePointerId);
    resetSwipe();
}

bool Controller::performLongPress(QPointF ratio, qint64 durationMs)
{
    if (!m_owner || m_swipeActive || m_longPressActive)
        return false;
    const QSize show = showSize();
    if (!validViewSize(show) || !validViewSize(frameSize()))
        return false;
    const qint64 hold =
        std::min<qint64>(durationMs > kShortestLongPressMs ? durationMs : kShortestLongPressMs,
                         std::numeric_limits<int>::max());

    const quint64 pointerId = m_keyMappingHandler->acquirePointerId(kDirectPointerOrigin);
    m_longPressActive = true;
    const TouchOrigin snapshot = touchPointerPool()->origin(pointerId);
    const int generation = ++m_longPressGeneration;
    const QPointF point(ratio.x() * show.width(), ratio.y() * show.height());
    processMouseEvent(pointerId, kControllerEventPress, 1, 1, show, point.x(), point.y());

    QTimer::singleShot(int(hold), Qt::PreciseTimer, this, [=, this] {
        if (!m_longPressActive || m_longPressGeneration != generation)
            return;
        {
            // The pool may have been reset meanwhile: the release keeps the
            // origin its finger went down with.
            const TouchOriginCacheOverride cached(touchPointerPool(), pointerId, snapshot);
            processMouseEvent(pointerId, kControllerEventRelease, 1, 0, show, point.x(), point.y());
        }
        m_keyMappingHandler->releasePointerId(pointerId);
        m_longPressActive = false;
    });
    return true;
}

void Controller::sendPinchPair(int eventType)
{
    processMouseEvent(m_pinchPrimaryPointerId, eventType, m_pinchButton, m_pinchButtons, m_pinchViewSize,
                      m_pinchPrimary.x(), m_pinchPrimary.y());
    processMouseEvent(m_pinchMirrorPointerId, eventType, m_pinchButton, m_pinchButtons, m_pinchViewSize,
                      m_pinchMirror.x(), m_pinchMirror.y());
}

void Controller::resetPinch()
{
    m_pinchActive = false;
    m_pinchPrimaryPointerId = 0;
    m_pinchMirrorPointerId = 0;
    m_pinchPrimary = QPointF();
    m_pinchMirror = QPointF();
    m_pinchViewSize = QSize(-1, -1);
    m_pinchButton = 0;
    m_pinchButtons = 0;
}

void Controller::storePinch(double x, double y, double centerX, double centerY, int button, int buttons,
                            const QSize &size)
{
    m_pinchPrimary = clampedToView(x, y, size);
    m_pinchMirror = clampedToView(2 * centerX - x, 2 * centerY - y, size);
    m_pinchViewSize = size;
    m_pinchButton = button;
    m_pinchButtons = buttons;
}

void Controller::beginPinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                           int buttons, double showWidth, double showHeight)
{
    const QSize size = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(size))
        return;
    if (m_pinchActive)
        releasePinchPointers(true);
    m_pinchPrimaryPointerId = m_keyMappingHandler->acquirePointerId(kDirectPointerOrigin);
    m_pinchMirrorPointerId = m_keyMappingHandler->acquirePointerId(kDirectPointerOrigin);
    m_pinchActive = true;
    storePinch(x, y, centerX, centerY, button, buttons, size);
    sendPinchPair(kControllerEventPress);
}

void Controller::updatePinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                            int buttons, double showWidth, double showHeight)
{
    const QSize size = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(size) || !m_pinchActive)
        return;
    storePinch(x, y, centerX, centerY, button, buttons, size);
    sendPinchPair(kControllerEventMove);
}

void Controller::endPinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                         int buttons, double showWidth, double showHeight)
{
    const QSize size = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(size) || !m_pinchActive)
        return;
    storePinch(x, y, centerX, centerY, button, buttons, size);
    sendPinchPair(kControllerEventRelease);
    m_keyMappingHandler->releasePointerId(m_pinchPrimaryPointerId);
    m_keyMappingHandler->releasePointerId(m_pinchMirrorPointerId);
    resetPinch();
}

void Controller::beginPinchGesture(double x, double y, double centerX, double centerY, int button, int buttons)
{
    const QSize show = showSize();
    beginPinchGestureWithSize(x, y, centerX, centerY, button, buttons, show.width(), show.height());
}

void Controller::updatePinchGesture(double x, double y, double centerX, double centerY, int button, int buttons)
{
    const QSize show = showSize();
    updatePinchGestureWithSize(x, y, centerX, centerY, button, buttons, show.width(), show.height());
}

void Controller::endPinchGesture(double x, double y, double centerX, double centerY, int button, int buttons)
{
    const QSize show = showSize();
    endPinchGestureWithSize(x, y, centerX, centerY, button, buttons, show.width(), show.height());
}

void Controller::releasePinchPointers(bool sendRelease)
{
    if (!m_pinchActive)
        return;
    if (sendRelease && validViewSize(m_pinchViewSize))
        sendPinchPair(kControllerEventRelease);
    m_keyMappingHandler->releasePointerId(m_pinchPrimaryPointerId);
    m_keyMappingHandler->releasePointerId(m_pinchMirrorPointerId);
    resetPinch();
}
