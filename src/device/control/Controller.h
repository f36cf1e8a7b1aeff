#pragma once

#include "device/control/ControlMsg.h"
#include "device/control/ControlSendWorker.h"
#include "device/control/GroupControlReplay.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QThread>

#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

// The control channel of one phone: builds touches in the phone's frame
// coordinates, serializes every control message on the calling (main)
// thread, hands the bytes to its ControlSendWorker on its own sender thread,
// and writes the returned batches to the control socket with timed flushes.
// On a group-control follower it also replays the host's messages.
class Controller : public QObject
{
    Q_OBJECT

public:
    enum GestureFeedbackKind {
        GestureTap = 0,
        GestureSwipe = 1,
        GestureMacro = 2,
        GestureAnchor = 3,
        GestureLongPress = 4,
        GestureDrag = 5,
    };
    Q_ENUM(GestureFeedbackKind)

    explicit Controller(QObject *parent = nullptr, QTcpSocket *controlSocket = nullptr);
    ~Controller() override;

    // Normal latency, touch moves coalescable.
    Q_INVOKABLE void send(ControlMsg &msg);
    // Replays a group-control host's message (already scaled to this phone).
    Q_INVOKABLE void groupSend(ControlMsg &msg);
    // Asks the phone's server to restart its video encoder: a configuration
    // packet and a key frame follow on the video connection.
    Q_INVOKABLE void resetVideo();
    // The send path: true when the message was handed on to the sender thread.
    bool sendControlMessage(const ControlMsg &msg, bool lowLatency, bool allowCoalesce);

    // Touch pointers of the route follower.
    Q_INVOKABLE quint64 acquireRouterPointer();
    Q_INVOKABLE void releaseTouchPointer(quint64 pointerId);
    Q_INVOKABLE void sendRouterTouch(quint64 pointerId, int eventType, QPointF position);

    // One desktop mouse event in view pixels with the view size (the natural
    // mouse: one finger held from press to release).
    Q_INVOKABLE void handleMouseEventWithSize(int eventType, double x, double y, int button,
                                              int buttons, double showWidth, double showHeight);
    // The touch builder: maps a view point to the decoded frame and sends the
    // touch with the pointer's origin. Event types are Qt's: 2 press, 5 move,
    // 3 release.
    bool processMouseEvent(quint64 pointerId, int eventType, int button, int buttons,
                           const QSize &viewSize, double x, double y);
    // Forces the origin kind of every pointer acquired while the token lives.
    TouchOriginKindOverride overrideTouchOriginKind(int kind);

    // False blocks clipboard get and set messages (set from the phone's ADB
    // identity check).
    void setClipboardAllowed(bool allowed);
    bool clipboardAllowed() const { return m_clipboardAllowed; }

    // Where the phone's decoded frame size and on-screen view size are read
    // (its Device's); without them no touch can be mapped.
    void setSizeSources(std::function<QSize()> frameSize, std::function<QSize()> showSize);

    TouchPointerPool *touchPointerPool() { return &m_pointerPool; }
    QThread *senderThread() { return &m_senderThread; }

Q_SIGNALS:
    void messageSent(const ControlMsg &msg);
    void manualControlStarted();

private Q_SLOTS:
    void writeBatch(const SerializedControlBatch &messages, int pendingPeak, bool shouldFlush,
                    bool lowLatency);

private:
    void scheduleFlush(bool lowLatency);
    void flushSocket();
    QSize frameSize() const;
    QSize showSize() const;
    std::optional<quint64> resolveNaturalMousePointerId(int eventType, int button, int buttons,
                                                        const QSize &viewSize, double x, double y);
    void resetNaturalPointer();
    void sendReplayedTouch(quint64 pointerId);

    QPointer<QTcpSocket> m_controlSocket;
    QThread m_senderThread;
    ControlSendWorker *m_worker = nullptr;
    QTimer *m_flushTimer = nullptr;
    QElapsedTimer m_lastFlush;
    bool m_clipboardAllowed = true;
    TouchPointerPool m_pointerPool;
    std::function<QSize()> m_frameSizeSource;
    std::function<QSize()> m_showSizeSource;

    bool m_naturalPointerActive = false;
    quint64 m_naturalPointerId = 0;
    double m_naturalPointerX = 0;
    double m_naturalPointerY = 0;
    QSize m_naturalPointerViewSize{-1, -1};
    int m_naturalPointerButton = 0;
    int m_naturalPointerButtons = 0;

    QElapsedTimer m_groupClock;
    QMap<quint64, QList<GroupTouchTrack>> m_groupPointerTracks;
    // Replayed touches of each pointer waiting for their timers, oldest
    // first: whichever timer of the pointer fires sends the oldest, so a
    // finger's events leave in order even when two timers land on the same
    // millisecond.
    QHash<quint64, QList<ControlMsg>> m_groupPendingTouches;
};
