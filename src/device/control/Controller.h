#pragma once

#include "device/control/ControlMsg.h"
#include "device/control/ControlSendWorker.h"
#include "device/control/GroupControlReplay.h"
#include "keymapping/ControlObservation.h"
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
#include <memory>
#include <optional>

class ControllerOwner;
class KeyMappingHandler;
class QTcpSocket;
class QTimer;

// A timed single-finger gesture; positions are ratios of the phone screen.
struct SwipeGesture
{
    double startX = 0;
    double startY = 0;
    double endX = 0;
    double endY = 0;
    // Rest at the start before the first move.
    int holdMs = 0;
    // Moves from start to end; at least 1 to be performed.
    int steps = 14;
    // Between two moves; 0 sends every move at once.
    int stepIntervalMs = 14;
};

// One held touch of a macro track.
struct MacroTrackTouch
{
    quint64 pointerId = 0;
    double x = 0;
    double y = 0;
    QSize viewSize{-1, -1};
    int button = 0;
    int buttons = 0;
};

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

    // ---- Touch input: view pixels mapped to the decoded frame ----
    // One desktop mouse event in view pixels with the view size (the natural
    // mouse: one finger held from press to release).
    Q_INVOKABLE void handleMouseEventWithSize(int eventType, double x, double y, int button,
                                              int buttons, double showWidth, double showHeight);
    // The same with the phone's show size.
    Q_INVOKABLE void handleMouseEvent(int eventType, double x, double y, int button, int buttons);
    // One touch of a caller-chosen pointer with the phone's show size.
    Q_INVOKABLE void processMouseEvent(qulonglong pointerId, int eventType, double x, double y, int button,
                                       int buttons);
    // The touch builder: maps a view point to the decoded frame and sends the
    // touch with the pointer's origin. Event types are Qt's: 2 press, 5 move,
    // 3 release.
    bool processMouseEvent(quint64 pointerId, int eventType, int button, int buttons,
                           const QSize &viewSize, double x, double y);
    // A natural-mouse event of the Zizo executor; false when it was refused.
    bool dispatchZizoTouch(int eventType, int button, int buttons, double x, double y, double showWidth,
                           double showHeight);
    // Forces the origin kind of every pointer acquired while the token lives.
    TouchOriginKindOverride overrideTouchOriginKind(int kind);
    // An unmapped wheel event; deltas in eighths of a degree (120 a notch).
    Q_INVOKABLE void sendScrollEventWithSize(int buttons, double hDelta, double vDelta, double x, double y,
                                             double showWidth, double showHeight);
    // One recorded mouse event of a macro track (0 to 3).
    Q_INVOKABLE void handleMacroTrackMouseEventWithSize(int track, int eventType, int button, int buttons,
                                                        double x, double y, double showWidth,
                                                        double showHeight);
    Q_INVOKABLE void releaseMacroTrackPointers(bool sendRelease);
    bool sendMacroTrackTouch(quint64 pointerId, int eventType, int button, int buttons, const QSize &viewSize,
                             double x, double y);

    // ---- Gestures ----
    static SwipeGesture swipePresetGesture(int index);
    static SwipeGesture makeSwipeGesture(QPointF start, QPointF end, int durationMs);
    static SwipeGesture makeDragGesture(QPointF start, QPointF end, int durationMs);
    Q_INVOKABLE void actionSwipeUp();
    Q_INVOKABLE void actionSwipeDown();
    Q_INVOKABLE void actionSwipeLeft();
    Q_INVOKABLE void actionSwipeRight();
    // Each answers whether the gesture started; refusals are silent.
    bool performSwipe(const SwipeGesture &gesture);
    bool performDrag(const SwipeGesture &gesture);
    bool performLongPress(QPointF ratio, qint64 durationMs);
    Q_INVOKABLE void beginPinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                               int buttons, double showWidth, double showHeight);
    Q_INVOKABLE void updatePinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                                int buttons, double showWidth, double showHeight);
    Q_INVOKABLE void endPinchGestureWithSize(double x, double y, double centerX, double centerY, int button,
                                             int buttons, double showWidth, double showHeight);
    Q_INVOKABLE void beginPinchGesture(double x, double y, double centerX, double centerY, int button,
                                       int buttons);
    Q_INVOKABLE void updatePinchGesture(double x, double y, double centerX, double centerY, int button,
                                        int buttons);
    Q_INVOKABLE void endPinchGesture(double x, double y, double centerX, double centerY, int button,
                                     int buttons);
    void releasePinchPointers(bool sendRelease);

    // ---- Mouse look ----
    Q_INVOKABLE void handleMouseLookDeltaWithSize(double deltaX, double deltaY, double showWidth,
                                                  double showHeight, double centerXRatio, double centerYRatio,
                                                  double sensitivity);
    Q_INVOKABLE void releaseMouseLookPointer();
    void endMouseLook(bool sendRelease);
    bool mouseLookActive() const { return m_mouseLookActive; }

    // ---- Key-mapping hooks: true when a mapping consumed the input ----
    Q_INVOKABLE bool handleKeyMapping(int eventType, int key, int modifiers, const QString &text,
                                      bool isAutoRepeat);
    Q_INVOKABLE bool handleKeyMapping(int eventType, int key, int modifiers, const QString &text);
    Q_INVOKABLE bool handleMouseButtonMapping(int button, bool pressed);
    Q_INVOKABLE bool handleMouseWheelMapping(double angleDeltaY, double x, double y, double showWidth,
                                             double showHeight);
    Q_INVOKABLE bool handleGamepadButtonMapping(int action, int button);
    Q_INVOKABLE bool handleGamepadAxisMapping(int axis, float value);
    Q_INVOKABLE bool handleGamepadMotionMapping(int source, float yawRate, float pitchRate, float rollRate,
                                                qlonglong timestamp);
    bool replayMacroGamepadAxis(int axis, float value);
    // Lifts everything the phone holds for the desktop.
    Q_INVOKABLE void releaseAllHeldMappings();
    // The same, keeping the mouse-look finger down.
    Q_INVOKABLE void releaseAllHeldMappingsPreservingMouseLook();

    // ---- System keys and phone actions ----
    // Each key is one down and one up message, metastate 0.
    Q_INVOKABLE void actionHome();
    Q_INVOKABLE void actionBack();
    Q_INVOKABLE void actionShowTaskList();
    Q_INVOKABLE void actionSleep();
    Q_INVOKABLE void actionWakeUp();
    Q_INVOKABLE void actionVolumeUp();
    Q_INVOKABLE void actionVolumeDown();
    Q_INVOKABLE void actionRotateScreen();
    // adb actions; their results are not shown. Both run on the thread pool,
    // so that a slow adb never holds the main thread (and every phone's video
    // and input with it).
    Q_INVOKABLE void actionReboot();
    Q_INVOKABLE void actionShutdown();

    // False blocks clipboard get and set messages (set from the phone's ADB
    // identity check).
    void setClipboardAllowed(bool allowed);
    bool clipboardAllowed() const { return m_clipboardAllowed; }

    KeyMappingHandler *keyMappingHandler() const { return m_keyMappingHandler; }
    // The key-mapping handler's pool: every path of this phone takes its ids there.
    TouchPointerPool *touchPointerPool();
    QThread *senderThread() { return &m_senderThread; }

Q_SIGNALS:
    void messageSent(const ControlMsg &msg);
    void inputObserved(const ControlObservation &event);
    void manualControlStarted();
    void mouseReleaseTriggered(bool fromReleaseMouseBinding, const QString &bindingKey);
    void mouseLookSpeedToggleTriggered();
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);
    void keyboardStickFeedbackChanged(const QString &groupKey, double centerXRatio, double centerYRatio,
                                      bool active);
    void zizoGestureFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                      double endYRatio, qlonglong durationMs);
    void mouseLookFeedbackChanged(double centerXRatio, double centerYRatio, double currentXRatio,
                                  double currentYRatio, bool active);
    void gamepadRumbleChanged(quint16 strongMagnitude, quint16 weakMagnitude);
    void gamepadStickFeedbackChanged(int stickSource, double centerXRatio, double centerYRatio,
                                     double currentXRatio, double currentYRatio, double radiusRatio,
                                     bool active);
    void gamepadLookSpeedModeChanged(int stickSource, bool highSpeedMode);
    void korvanCursorPositionChanged(double xRatio, double yRatio, bool visible);
    void gamepadStickAnchorChanged(int stickSource, bool active, double xRatio, double yRatio);
    void gridSelectCellChanged(const QString &mappingId, int row, int column);

private Q_SLOTS:
    void writeBatch(const SerializedControlBatch &messages, int pendingPeak, bool shouldFlush,
                    bool lowLatency);

private:
    struct SwipeRun;

    void createKeyMappingHandler();
    void sendMappedTouch(quint64 pointerId, int eventType, double x, double y);
    void recordMappedTouch(int trackId, int eventType, double x, double y);
    void scheduleFlush(bool lowLatency);
    void flushSocket();
    QSize frameSize() const;
    QSize showSize() const;
    bool buildTouch(quint64 pointerId, int eventType, int button, int buttons, const QSize &viewSize, double x,
                    double y, bool logRefusals, ControlMsg *msg) const;
    void storeCursorRatio(const QSize &viewSize, double x, double y);
    std::optional<quint64> resolveNaturalMousePointerId(int eventType, int button, int buttons,
                                                        const QSize &viewSize, double x, double y);
    void naturalMouseEvent(int eventType, double x, double y, int button, int buttons, const QSize &viewSize,
                           bool logRefusal);
    void releaseNaturalPointer(bool sendRelease);
    void resetNaturalPointer();
    void sendReplayedTouch(quint64 pointerId);
    void runSwipeSteps(const std::shared_ptr<SwipeRun> &run);
    bool advanceSwipe(SwipeRun &run);
    void finishSwipe(const SwipeRun &run);
    void cancelSwipe();
    void resetSwipe();
    void storePinch(double x, double y, double centerX, double centerY, int button, int buttons,
                    const QSize &size);
    void resetPinch();
    void sendPinchPair(int eventType);
    void sendMouseLookTouch(quint64 pointerId, int eventType, const QSize &viewSize, double x, double y);
    void recordMouseLookEvent(int eventType, const QSize &viewSize, double x, double y);
    void releaseHeld(bool keepMouseLook);
    // One InjectKeycode (repeat 0) on the normal path; false when refused.
    bool sendKeycode(AndroidKeyeventAction action, AndroidKeycode keycode, AndroidMetastate metastate);
    void pressKey(AndroidKeycode keycode);

    QPointer<QTcpSocket> m_controlSocket;
    ControllerOwner *m_owner = nullptr;
    QThread m_senderThread;
    ControlSendWorker *m_worker = nullptr;
    QTimer *m_flushTimer = nullptr;
    QElapsedTimer m_lastFlush;
    bool m_clipboardAllowed = true;
    KeyMappingHandler *m_keyMappingHandler = nullptr;
    // The desktop cursor over the view, in ratios of the view.
    QPointF m_cursorRatio;

    bool m_naturalPointerActive = false;
    quint64 m_naturalPointerId = 0;
    double m_naturalPointerX = 0;
    double m_naturalPointerY = 0;
    QSize m_naturalPointerViewSize{-1, -1};
    int m_naturalPointerButton = 0;
    int m_naturalPointerButtons = 0;
    QMap<int, MacroTrackTouch> m_macroTrackTouches;

    bool m_swipeActive = false;
    quint64 m_swipePointerId = 0;
    double m_swipeLastX = 0;
    double m_swipeLastY = 0;
    QSize m_swipeViewSize{-1, -1};
    int m_swipeGeneration = 0;
    bool m_longPressActive = false;
    int m_longPressGeneration = 0;

    bool m_pinchActive = false;
    quint64 m_pinchPrimaryPointerId = 0;
    quint64 m_pinchMirrorPointerId = 0;
    QPointF m_pinchPrimary;
    QPointF m_pinchMirror;
    QSize m_pinchViewSize{-1, -1};
    int m_pinchButton = 0;
    int m_pinchButtons = 0;

    bool m_mouseLookActive = false;
    quint64 m_mouseLookPointerId = 0;
    TouchOrigin m_mouseLookOrigin;
    QPointF m_mouseLookAnchor;
    QPointF m_mouseLookPosition;
    QSize m_mouseLookViewSize{-1, -1};

    QElapsedTimer m_groupClock;
    QMap<quint64, QList<GroupTouchTrack>> m_groupPointerTracks;
    // Replayed touches of each pointer waiting for their timers, oldest
    // first: whichever timer of the pointer fires sends the oldest, so a
    // finger's events leave in order even when two timers land on the same
    // millisecond.
    QHash<quint64, QList<ControlMsg>> m_groupPendingTouches;
};
