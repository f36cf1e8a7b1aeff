#pragma once

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <functional>

class Device;
class InputRouter;
class QTimer;
class SyntheticInput;

// The entry through which a phone's views hand desktop input to the phone:
// each call becomes an input record, stamped with the time, given to the
// adapter's router with the phone's current Controller. It also captures the
// mouse for mouse look (one adapter in the process at a time): the cursor is
// hidden and parked in the view, the raw relative motion is coalesced and
// drags the phone's look finger, which is lifted once the mouse rests.
class QtInputAdapter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_PROPERTY(bool mouseLookRelativeCaptureActive READ mouseLookRelativeCaptureActive NOTIFY
                   mouseLookRelativeCaptureActiveChanged)

public:
    explicit QtInputAdapter(Device *device, QObject *parent = nullptr);
    ~QtInputAdapter() override;

    Q_INVOKABLE void handleQtKeyEvent(int eventType, int key, int modifiers, const QString &text,
                                      bool isAutoRepeat = false);
    Q_INVOKABLE void handleQtMouseEventWithSize(int eventType, double x, double y, int button, int buttons,
                                                double showWidth, double showHeight);
    // True when a Controller took the wheel event.
    Q_INVOKABLE bool handleQtWheelEventWithSize(double x, double y, double angleDeltaX, double angleDeltaY,
                                                int buttons, double showWidth, double showHeight);
    Q_INVOKABLE void handleQtTextInput(const QString &text);
    // Phase 2 (press) begins, 5 (move) updates, anything else ends the pinch.
    Q_INVOKABLE void handleQtPinchAction(int phase, double x, double y, double centerX, double centerY, int button,
                                         int buttons, double showWidth, double showHeight);

    Q_INVOKABLE void moveCursorToGlobal(double globalX, double globalY);
    // Keeps the cursor one pixel inside the rectangle; returns where it is.
    Q_INVOKABLE QPointF confineCursorToGlobalRect(double globalX, double globalY, double width, double height);

    // The last view to claim may put the pointer back when the window
    // regains focus. Ids start at 1 and never repeat.
    Q_INVOKABLE int claimPointerRestore();
    Q_INVOKABLE bool hasPointerRestoreClaim(int claimId) const;
    Q_INVOKABLE void releasePointerRestoreClaim(int claimId);

    Q_INVOKABLE bool startMouseLookRelativeCapture(double showWidth, double showHeight, double centerXRatio,
                                                   double centerYRatio, double sensitivity, double cursorBoundsX,
                                                   double cursorBoundsY, double cursorBoundsWidth,
                                                   double cursorBoundsHeight);
    Q_INVOKABLE void stopMouseLookRelativeCapture(bool releasePointer = true);
    Q_INVOKABLE void logMouseLookQmlState(const QString &stage, const QString &detail) const;

    bool mouseLookRelativeCaptureActive() const { return m_captureActive; }
    Device *device() const { return m_device.data(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Another pointer source than the platform's (made on first use), and
    // another clock (milliseconds since the epoch) than the system's.
    void setSyntheticInput(SyntheticInput *input);
    void setClock(std::function<qint64()> nowMs);

    static constexpr int kReleaseAfterMs = 140;
    static constexpr int kIgnoreAfterStartMs = 40;
    static constexpr int kDispatchIntervalMs = 2;

Q_SIGNALS:
    void mouseLookRelativeCaptureActiveChanged(bool active);
    // 1 left, 2 right, 3 middle, 4 and 5 the side buttons.
    void mouseLookCapturedMouseButton(int button, bool pressed);

private:
    bool ensureRawListener();
    void setCaptureActive(bool active);
    void handleRawMotion(double dx, double dy, const QPointF &global);
    void handleRawButton(int button, bool pressed);
    // Hands the deltas to the phone and restarts the resting lift.
    void moveLookFinger(double dx, double dy);
    void sendDeltas(double dx, double dy);
    void flushPendingDeltas();
    void releaseLookPointer();
    void clearPendingDeltas();
    bool hasCursorBounds() const;
    QString serialForLog() const;
    qint64 now() const;

    QPointer<Device> m_device;
    InputRouter *m_router = nullptr;
    QTimer *m_releaseTimer = nullptr;
    QTimer *m_flushTimer = nullptr;
    SyntheticInput *m_input = nullptr;
    std::function<qint64()> m_now;

    bool m_captureActive = false;
    int m_showWidth = -1;
    int m_showHeight = -1;
    double m_centerXRatio = 0.74;
    double m_centerYRatio = 0.5;
    double m_sensitivity = 1.15;
    double m_boundsX = 0;
    double m_boundsY = 0;
    double m_boundsWidth = 0;
    double m_boundsHeight = 0;
    bool m_mouseDetached = false;
    bool m_cursorHidden = false;
    qint64 m_ignoreUntil = 0;
    bool m_firstSamplePending = false;
    double m_pendingX = 0;
    double m_pendingY = 0;
    qint64 m_pendingSince = 0;
    qint64 m_lastDispatch = 0;
    bool m_deltasPending = false;
    // On the adapter clock; restarted at every start and every cadence report.
    qint64 m_cadenceStart = 0;
    qint64 m_sourceDeltas = 0;
    qint64 m_dispatchedDeltas = 0;
};
