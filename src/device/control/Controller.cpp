#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControlFlushPolicy.h"
#include "device/control/ControllerOwner.h"
#include "device/control/ControllerViewSize.h"
#include "device/input/AndroidGamepadBridge.h"
#include "device/input/QtInputTranslation.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/MappingFeedbackKind.h"

#include <QtCore/QMetaObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cmath>
#include <utility>

// The key-mapping run time, below this class, raises its feedback with the
// same numbers.
static_assert(int(Controller::GestureTap) == MappingFeedbackTap
              && int(Controller::GestureSwipe) == MappingFeedbackSwipe
              && int(Controller::GestureMacro) == MappingFeedbackMacro
              && int(Controller::GestureAnchor) == MappingFeedbackAnchor
              && int(Controller::GestureLongPress) == MappingFeedbackLongPress
              && int(Controller::GestureDrag) == MappingFeedbackDrag);

namespace {

// One information line for all phones together at most this often.
constexpr qint64 kMappedTouchLogIntervalMs = 250;

} // namespace

Controller::Controller(QObject *parent, QTcpSocket *controlSocket)
    : QObject(parent)
    , m_controlSocket(controlSocket)
    , m_owner(dynamic_cast<ControllerOwner *>(parent))
{
    if (!m_owner)
        qCWarning(logDevice) << "Controller::Constructor - Failed to cast parent to Device*";
    qRegisterMetaType<ControlMsg>("ControlMsg");
    qRegisterMetaType<ControlObservation>("ControlObservation");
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

    createKeyMappingHandler();
}

Controller::~Controller()
{
    // The bridge's adb process ends with it; a UHID gamepad needs nothing.
    if (m_gamepadBridge) {
        m_gamepadBridge->disconnect(this);
        m_gamepadBridge->stop();
    }
    // A swipe cut short still lifts its finger on the phone.
    cancelSwipe();
    // The worker goes with the thread; whatever it still queues is discarded.
    m_senderThread.quit();
    m_senderThread.wait();
    m_worker = nullptr;
    m_heldMessages.clear();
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

    // The pointer's out-of-range report, when one is due, passes through here
    // before this message.
    const bool hold = phonePointerTouchHook(msg);

    PendingControlMessage pending;
    pending.data = msg.serialize();
    pending.lowLatency = lowLatency;
    pending.coalescableMove = allowCoalesce && msg.type() == ControlMsgType::InjectTouchEvent
                              && msg.action == AndroidMotionAction::Move;
    pending.coalescePointerId = pending.coalescableMove ? msg.pointerId : 0;

    if (hold) {
        // The phone must see the stylus leave before the finger arrives.
        releaseHeldMessages();
        if (!m_holdTimer) {
            m_holdTimer = new QTimer(this);
            m_holdTimer->setSingleShot(true);
            m_holdTimer->setTimerType(Qt::PreciseTimer);
            connect(m_holdTimer, &QTimer::timeout, this, &Controller::releaseHeldMessages);
        }
        m_holdTimer->start(kPointerHoldMs);
    }

    if (m_holdTimer && m_holdTimer->isActive())
        m_heldMessages.append(pending);
    else if (!enqueueSerialized(pending))
        return false;

    Q_EMIT messageSent(msg);

    if (m_reshowPointerAfterTouch) {
        // The last finger has lifted: the pointer comes back where the mouse was.
        m_reshowPointerAfterTouch = false;
        sendPhonePointerReport(true, m_pointer.lastPosition);
    }
    return true;
}

bool Controller::enqueueSerialized(const PendingControlMessage &message)
{
    if (!m_worker) {
        KV_DEBUG(logDevice) << "drop control message because control send worker is unavailable";
        return false;
    }
    if (!QMetaObject::invokeMethod(m_worker, "enqueueMessage", Qt::QueuedConnection, Q_ARG(QByteArray, message.data),
                                   Q_ARG(bool, message.lowLatency), Q_ARG(bool, message.coalescableMove),
                                   Q_ARG(quint64, message.coalescePointerId))) {
        KV_DEBUG(logDevice) << "drop control message because enqueue invocation was rejected";
        return false;
    }
    return true;
}

void Controller::releaseHeldMessages()
{
    if (m_holdTimer)
        m_holdTimer->stop();
    const QList<PendingControlMessage> held = std::exchange(m_heldMessages, {});
    for (const PendingControlMessage &message : held)
        enqueueSerialized(message);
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

void Controller::createKeyMappingHandler()
{
    m_keyMappingHandler = new KeyMappingHandler(
        [this](quint64 pointerId, int eventType, double x, double y) {
            sendMappedTouch(pointerId, eventType, x, y);
        },
        [this] { return m_owner ? m_owner->showSize() : QSize(-1, -1); },
        [this] { return m_owner ? m_owner->currentKeyMappingProfile() : nullptr; },
        [this](int trackId, int eventType, double x, double y) { recordMappedTouch(trackId, eventType, x, y); },
        [this](const QString &profileId, const QString &profileName, bool keepPlaying, bool atCursor,
               double cursorXRatio, double cursorYRatio) {
            if (m_owner)
                m_owner->requestMacroKey(profileId, profileName, keepPlaying, atCursor, cursorXRatio,
                                         cursorYRatio);
        },
        [this](const QString &profileId, const QString &profileName, bool startOnly) {
            if (m_owner)
                m_owner->requestZizoKey(profileId, profileName, startOnly);
        },
        [this] { return m_cursorRatio; }, this);

    KeyMappingHandler *h = m_keyMappingHandler;
    connect(h, &KeyMappingHandler::inputObserved, this, &Controller::inputObserved);
    connect(h, &KeyMappingHandler::gamepadStickFeedbackChanged, this, &Controller::gamepadStickFeedbackChanged);
    connect(h, &KeyMappingHandler::gamepadLookSpeedModeChanged, this, &Controller::gamepadLookSpeedModeChanged);
    connect(h, &KeyMappingHandler::korvanCursorPositionChanged, this, &Controller::korvanCursorPositionChanged);
    connect(h, &KeyMappingHandler::mappingFeedbackTriggered, this, &Controller::mappingFeedbackTriggered);
    connect(h, &KeyMappingHandler::keyboardStickFeedbackChanged, this,
            &Controller::keyboardStickFeedbackChanged);
    connect(h, &KeyMappingHandler::mouseLookFeedbackChanged, this, &Controller::mouseLookFeedbackChanged);
    connect(h, &KeyMappingHandler::mouseReleaseTriggered, this, &Controller::mouseReleaseTriggered);
    connect(h, &KeyMappingHandler::mouseLookSpeedToggleTriggered, this,
            &Controller::mouseLookSpeedToggleTriggered);
    connect(h, &KeyMappingHandler::gamepadStickAnchorChanged, this, &Controller::gamepadStickAnchorChanged);
    connect(h, &KeyMappingHandler::gamepadRumbleChanged, this, &Controller::gamepadRumbleChanged);
    connect(h, &KeyMappingHandler::gridSelectCellChanged, this, &Controller::gridSelectCellChanged);
}

TouchPointerPool *Controller::touchPointerPool()
{
    return m_keyMappingHandler->touchPointerPool();
}

void Controller::sendMappedTouch(quint64 pointerId, int eventType, double x, double y)
{
    // A monotonic clock, so that a wall-clock step back cannot silence the line.
    static QElapsedTimer lastLine;
    const QSize show = showSize();
    if (!lastLine.isValid() || lastLine.elapsed() >= kMappedTouchLogIntervalMs) {
        lastLine.start();
        qCInfo(logDevice) << "Controller mapped-touch send"
                          << "eventType" << eventType << "pointerId" << pointerId << "x" << x << "y" << y
                          << "showSize" << show;
    }
    processMouseEvent(pointerId, eventType, 0, 0, show, x, y);
}

void Controller::recordMappedTouch(int trackId, int eventType, double x, double y)
{
    if (!m_owner || !m_owner->macroRecording())
        return;
    const QSize show = showSize();
    if (show.width() <= 0 || show.height() <= 0)
        return;
    m_owner->recordMacroMouseEvent(trackId, eventType, x / show.width(), y / show.height(),
                                   QStringLiteral("mappedTouch"));
}

QSize Controller::frameSize() const
{
    return m_owner ? m_owner->frameSize() : QSize(0, 0);
}

QSize Controller::showSize() const
{
    return m_owner ? m_owner->showSize() : QSize(-1, -1);
}

quint64 Controller::acquireRouterPointer()
{
    return touchPointerPool()->acquire({TouchOriginKind::Router, QString(), -1});
}

void Controller::releaseTouchPointer(quint64 pointerId)
{
    if (pointerId != 0)
        touchPointerPool()->release(pointerId);
}

void Controller::sendRouterTouch(quint64 pointerId, int eventType, QPointF position)
{
    if (pointerId == 0 || !m_owner)
        return;
    const TouchOriginCacheOverride cached(touchPointerPool(), pointerId,
                                          {TouchOriginKind::Router, QString(), -1});
    processMouseEvent(pointerId, eventType, 0, 0, showSize(), position.x(), position.y());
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
