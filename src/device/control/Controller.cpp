#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControlFlushPolicy.h"
#include "device/input/QtInputTranslation.h"
#include "keymapping/InputJitter.h"
#include "keymapping/MappingFeedbackKind.h"

#include <QtCore/QMetaObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cmath>

// The key-mapping run time, below this class, raises its feedback with the
// same numbers.
static_assert(int(Controller::GestureTap) == MappingFeedbackTap
              && int(Controller::GestureSwipe) == MappingFeedbackSwipe
              && int(Controller::GestureMacro) == MappingFeedbackMacro
              && int(Controller::GestureAnchor) == MappingFeedbackAnchor
              && int(Controller::GestureLongPress) == MappingFeedbackLongPress
              && int(Controller::GestureDrag) == MappingFeedbackDrag);

namespace {

// Qt mouse event types.
constexpr int kEventPress = 2;
constexpr int kEventRelease = 3;
constexpr int kEventMove = 5;

int roundViewLength(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

QSize roundedViewSize(double width, double height)
{
    return {roundViewLength(width), roundViewLength(height)};
}

bool validViewSize(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1;
}

} // namespace

Controller::Controller(QObject *parent, QTcpSocket *controlSocket)
    : QObject(parent)
    , m_controlSocket(controlSocket)
{
    qRegisterMetaType<ControlMsg>("ControlMsg");
    qRegisterMetaType<SerializedControlBatch>("SerializedControlBatch");

    m_worker = new ControlSendWorker;
    m_worker->moveToThread(&m_senderThread);
    connect(&m_senderThread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ControlSendWorker::batchReady, this, &Controller::writeBatch,
            Qt::QueuedConnection);
    m_senderThread.start();

    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setTimerType(Qt::PreciseTimer);
    connect(m_flushTimer, &QTimer::timeout, this, &Controller::flushSocket);
    m_lastFlush.start();
}

Controller::~Controller()
{
    // The worker goes with the thread; whatever it still queues is discarded.
    m_senderThread.quit();
    m_senderThread.wait();
    m_worker = nullptr;
}

void Controller::send(ControlMsg &msg)
{
    sendControlMessage(msg, false, true);
}

bool Controller::sendControlMessage(const ControlMsg &msg, bool lowLatency, bool allowCoalesce)
{
    if (!m_controlSocket || !m_worker) {
        KV_DEBUG(logDevice) << "drop control message because control socket is unavailable";
        return false;
    }
    if (!m_clipboardAllowed
        && (msg.type() == ControlMsgType::GetClipboard || msg.type() == ControlMsgType::SetClipboard)) {
        KV_DEBUG(logDevice) << "drop clipboard message because ADB identity is incompatible";
        return false;
    }

    const bool coalescable = allowCoalesce && msg.type() == ControlMsgType::InjectTouchEvent
                             && msg.action == AndroidMotionAction::Move;
    const bool queued = QMetaObject::invokeMethod(
        m_worker, "enqueueMessage", Qt::QueuedConnection, Q_ARG(QByteArray, msg.serialize()),
        Q_ARG(bool, lowLatency), Q_ARG(bool, coalescable),
        Q_ARG(quint64, coalescable ? msg.pointerId : 0));
    if (!queued) {
        KV_DEBUG(logDevice) << "drop control message because enqueue invocation was rejected";
        return false;
    }

    Q_EMIT messageSent(msg);
    return true;
}

void Controller::writeBatch(const SerializedControlBatch &messages, int pendingPeak, bool shouldFlush,
                            bool lowLatency)
{
    Q_UNUSED(pendingPeak);
    for (const QByteArray &message : messages) {
        if (!m_controlSocket)
            return;
        m_controlSocket->write(message);
    }
    if (shouldFlush)
        scheduleFlush(lowLatency);
}

void Controller::scheduleFlush(bool lowLatency)
{
    if (!m_controlSocket)
        return;
    const ControlFlushDecision decision =
        decideControlFlush(m_lastFlush.isValid() ? m_lastFlush.elapsed() : -1, m_flushTimer->isActive(),
                           m_flushTimer->remainingTime(), lowLatency);
    switch (decision.action) {
    case ControlFlushDecision::FlushNow:
        m_flushTimer->stop();
        flushSocket();
        break;
    case ControlFlushDecision::StartTimer:
    case ControlFlushDecision::RestartTimer:
        m_flushTimer->start(decision.timerMs);
        break;
    case ControlFlushDecision::KeepTimer:
        break;
    }
}

void Controller::flushSocket()
{
    if (!m_controlSocket)
        return;
    m_controlSocket->flush();
    m_lastFlush.restart();
}

void Controller::setClipboardAllowed(bool allowed)
{
    m_clipboardAllowed = allowed;
}

void Controller::setSizeSources(std::function<QSize()> frameSize, std::function<QSize()> showSize)
{
    m_frameSizeSource = std::move(frameSize);
    m_showSizeSource = std::move(showSize);
}

QSize Controller::frameSize() const
{
    return m_frameSizeSource ? m_frameSizeSource() : QSize(0, 0);
}

QSize Controller::showSize() const
{
    return m_showSizeSource ? m_showSizeSource() : QSize(-1, -1);
}

TouchOriginKindOverride Controller::overrideTouchOriginKind(int kind)
{
    return TouchOriginKindOverride(&m_pointerPool, TouchOriginKind(kind));
}

quint64 Controller::acquireRouterPointer()
{
    return m_pointerPool.acquire({TouchOriginKind::Router, QString(), -1});
}

void Controller::releaseTouchPointer(quint64 pointerId)
{
    if (pointerId != 0)
        m_pointerPool.release(pointerId);
}

void Controller::sendRouterTouch(quint64 pointerId, int eventType, QPointF position)
{
    if (pointerId == 0 || !m_showSizeSource)
        return;
    const TouchOriginCacheOverride cached(&m_pointerPool, pointerId,
                                          {TouchOriginKind::Router, QString(), -1});
    processMouseEvent(pointerId, eventType, 0, 0, showSize(), position.x(), position.y());
}

bool Controller::processMouseEvent(quint64 pointerId, int eventType, int button, int buttons,
                                   const QSize &viewSize, double x, double y)
{
    const QSize frame = frameSize();
    if (frame.width() < 1 || frame.height() < 1 || !validViewSize(viewSize)) {
        KV_DEBUG(logAutomation) << "controller touch processMouseEvent ignored invalid size"
                                << "pointerId" << pointerId << "eventType" << eventType << "frameSize"
                                << frame << "showSize" << viewSize;
        return false;
    }

    qint32 action = 0;
    float pressure = 1.0f;
    switch (eventType) {
    case kEventPress:
        action = AndroidMotionAction::Down;
        break;
    case kEventMove:
        action = AndroidMotionAction::Move;
        break;
    case kEventRelease:
        action = AndroidMotionAction::Up;
        pressure = 0.0f;
        break;
    default:
        KV_DEBUG(logAutomation) << "controller touch processMouseEvent ignored eventType"
                                << "pointerId" << pointerId << "eventType" << eventType;
        return false;
    }

    // Truncated toward zero, not clamped: a drag may leave the view.
    const qint32 frameX = qint32(std::trunc(x * frame.width() / viewSize.width()));
    const qint32 frameY = qint32(std::trunc(y * frame.height() / viewSize.height()));

    ControlMsg msg(ControlMsgType::InjectTouchEvent);
    msg.setTouchEvent(pointerId, action, androidButtonForQtButton(button), androidButtonsForQtButtons(buttons),
                      QRect(QPoint(frameX, frameY), frame), pressure);
    msg.touchOrigin = m_pointerPool.origin(pointerId);
    return sendControlMessage(msg, false, true);
}

std::optional<quint64> Controller::resolveNaturalMousePointerId(int eventType, int button, int buttons,
                                                                const QSize &viewSize, double x, double y)
{
    if (!validViewSize(viewSize))
        return std::nullopt;
    if (eventType == kEventPress) {
        // Id 0 (pool exhausted) is kept and used like any other.
        if (!m_naturalPointerActive) {
            m_naturalPointerId = m_pointerPool.acquire({TouchOriginKind::DirectPointer, QString(), -1});
            m_naturalPointerActive = true;
        }
    } else if (!m_naturalPointerActive) {
        return std::nullopt;
    }
    m_naturalPointerX = x;
    m_naturalPointerY = y;
    m_naturalPointerViewSize = viewSize;
    m_naturalPointerButton = button;
    m_naturalPointerButtons = buttons;
    return m_naturalPointerId;
}

void Controller::resetNaturalPointer()
{
    m_naturalPointerActive = false;
    m_naturalPointerId = 0;
    m_naturalPointerX = 0;
    m_naturalPointerY = 0;
    m_naturalPointerViewSize = QSize(-1, -1);
    m_naturalPointerButton = 0;
    m_naturalPointerButtons = 0;
}

void Controller::handleMouseEventWithSize(int eventType, double x, double y, int button, int buttons,
                                          double showWidth, double showHeight)
{
    if (eventType == kEventPress)
        Q_EMIT manualControlStarted();

    const QSize viewSize = roundedViewSize(showWidth, showHeight);
    const std::optional<quint64> pointerId =
        resolveNaturalMousePointerId(eventType, button, buttons, viewSize, x, y);
    if (!pointerId) {
        KV_DEBUG(logAutomation) << "controller touch resolveNaturalMousePointerId failed"
                                << "eventType" << eventType << "showSize" << viewSize;
        return;
    }

    processMouseEvent(*pointerId, eventType, button, buttons, viewSize, x, y);

    if (eventType == kEventRelease && m_naturalPointerActive) {
        m_pointerPool.release(m_naturalPointerId);
        resetNaturalPointer();
    }
}

void Controller::groupSend(ControlMsg &msg)
{
    if (!m_clipboardAllowed
        && (msg.type() == ControlMsgType::GetClipboard || msg.type() == ControlMsgType::SetClipboard)) {
        KV_DEBUG(logDevice) << "drop group clipboard message for incompatible ADB identity";
        return;
    }

    const InputJitterSettings settings = groupControlJitterSettings();
    const int drawnDelay = settings.baseDelayMs() >= 1
                               ? groupReplayDelayMs(settings.baseDelayMs(),
                                                    QRandomGenerator::global()->generate())
                               : 0;

    if (msg.type() != ControlMsgType::InjectTouchEvent) {
        ControlMsg copy(msg);
        QTimer::singleShot(drawnDelay, Qt::PreciseTimer, this,
                           [this, copy]() { sendControlMessage(copy, false, true); });
        return;
    }

    if (!m_groupClock.isValid())
        m_groupClock.start();

    const quint64 pointerId = msg.pointerId;
    QList<GroupTouchTrack> &tracks = m_groupPointerTracks[pointerId];
    qint32 offsetX = 0;
    qint32 offsetY = 0;
    qint32 delay = drawnDelay;
    qint64 previousDue = tracks.isEmpty() ? 0 : tracks.constLast().dueTime;

    if (msg.action == AndroidMotionAction::Down) {
        const double x = msg.position.left();
        const double y = msg.position.top();
        offsetX = roundHalfAwayFromZero(jitterCoordinate(settings, x)) - qint32(x);
        offsetY = roundHalfAwayFromZero(jitterCoordinate(settings, y)) - qint32(y);
        tracks.append({offsetX, offsetY, drawnDelay, previousDue});
    } else if (!tracks.isEmpty()) {
        const GroupTouchTrack &newest = tracks.constLast();
        offsetX = newest.offsetX;
        offsetY = newest.offsetY;
        delay = newest.delay;
    }

    ControlMsg replayed(msg);
    replayed.position.translate(offsetX, offsetY);

    const qint64 due = std::max(previousDue, m_groupClock.elapsed() + delay);
    if (!tracks.isEmpty())
        tracks.last().dueTime = due;
    else
        m_groupPointerTracks.remove(pointerId); // a move or up whose down was never seen

    m_groupPendingTouches[pointerId].append(std::move(replayed));
    const qint64 wait = std::max<qint64>(0, due - m_groupClock.elapsed());
    QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, this,
                       [this, pointerId]() { sendReplayedTouch(pointerId); });
}

void Controller::sendReplayedTouch(quint64 pointerId)
{
    auto pending = m_groupPendingTouches.find(pointerId);
    if (pending == m_groupPendingTouches.end() || pending->isEmpty())
        return;
    const ControlMsg msg = pending->takeFirst();
    if (pending->isEmpty())
        m_groupPendingTouches.erase(pending);

    sendControlMessage(msg, false, true);

    if (msg.action == AndroidMotionAction::Up) {
        auto tracks = m_groupPointerTracks.find(pointerId);
        if (tracks != m_groupPointerTracks.end()) {
            if (!tracks->isEmpty())
                tracks->removeFirst();
            if (tracks->isEmpty())
                m_groupPointerTracks.erase(tracks);
        }
    }
}

void Controller::resetVideo()
{
    ControlMsg msg(ControlMsgType::ResetVideo);
    send(msg);
}
