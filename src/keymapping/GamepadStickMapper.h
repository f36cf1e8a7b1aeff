#pragma once

#include "keymapping/IGamepadStickBehavior.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMap>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <vector>

class KeyMappingProfile;
struct AppCursorState;

// Turns the two analog sticks of a game controller into finger gestures on
// one phone: joysticks, camera drags, hold-then-drag, click-to-move and the
// app cursor, each through the behaviour of its mapping's type. Continuous
// movement comes from two precise 4 ms timers that run only while a
// behaviour asks for them. Mappings are kept as copies keyed by their id.
// Main thread only.
class GamepadStickMapper : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLiveInput = 1;
    static constexpr int kReplayInput = 2;

    // appCursor may be null.
    GamepadStickMapper(MappingTouchCallback touch, TouchPointerPool *pointerPool,
                       MappingViewSizeCallback showSize, AppCursorState *appCursor, QObject *parent = nullptr);
    ~GamepadStickMapper() override;

    // axis 0 left X, 1 left Y, 2 right X, 3 right Y; value -1..1, Y up.
    bool handleStickAxis(KeyMappingProfile *profile, int axis, int inputOrigin, float value);
    bool toggleCursorMode(KeyMappingProfile *profile, int stickSource);
    bool isCursorModeActive(KeyMappingProfile *profile, int stickSource) const;
    bool triggerCursorClick(const GamepadMappingItem &item);
    QPointF currentCursorPosition() const;
    bool toggleLookStickSpeedMode(int stickSource);
    void setStickAnchorPosition(int stickSource, double xRatio, double yRatio);
    void clearStickAnchorPosition(int stickSource);
    bool hasStickAnchor(int stickSource) const { return m_stickAnchors.contains(stickSource); }
    void releaseAllStickTouches(bool clearAxisValues);
    void redispatchHeldSticks(KeyMappingProfile *profile);
    bool hasActiveCameraMapping() const;

    // The clock (ms) of every stick decision. With a clock set the timers
    // still start and stop, but their ticks come only from the owner's calls.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void onBehaviorTimer();
    void onCameraTimer();
    bool behaviorTimerActive() const;
    bool cameraTimerActive() const;

    // Used by the behaviours through their context.
    QPointF stickVector(int stickSource) const;
    double lookSpeedMultiplier(int stickSource) const { return m_lookSpeedMultipliers.value(stickSource, 1.0); }
    QPointF centerRatio(const GamepadMappingItem &item) const;
    void releaseStickTouch(const GamepadMappingItem &item, const QPointF &point);
    void emitStickFeedback(const GamepadMappingItem &item, bool active, const QPointF &center,
                           const QPointF &current, double radiusPx);
    quint64 acquireFor(const QString &mappingId, const TouchOrigin &origin);

Q_SIGNALS:
    void stickFeedbackChanged(int stickSource, double centerXRatio, double centerYRatio, double currentXRatio,
                              double currentYRatio, double radiusRatio, bool active);
    void lookStickSpeedModeChanged(int stickSource, bool highSpeedMode);
    void stickAnchorStateChanged(int stickSource, bool active, double xRatio, double yRatio);

private:
    qint64 now() const;
    GamepadStickBehaviorContext createBehaviorContext();
    const GamepadMappingItem *chooseMapping(KeyMappingProfile *profile, int stickSource) const;
    bool processStickSample(KeyMappingProfile *profile, int stickSource, int inputOrigin, float x, float y);
    quint64 ensureStickTouch(const GamepadMappingItem &item, bool camera, int inputOrigin, const QPointF &center,
                             double radiusPx);
    void deactivateStickMapping(KeyMappingProfile *profile, int stickSource);
    void activateCursorMapping(KeyMappingProfile *profile, int stickSource);
    void stopIdleTimers();
    void forgetMapping(const QString &mappingId);
    void clearFresh(int stickSource);
    bool redispatch(KeyMappingProfile *profile, int stickSource);

    MappingTouchCallback m_touch;
    TouchPointerPool *m_pointerPool;
    MappingViewSizeCallback m_showSize;
    AppCursorState *m_appCursor;
    GamepadStickTables m_tables;
    float m_stickAxes[4] = {0, 0, 0, 0};
    bool m_axisFresh[4] = {false, false, false, false};
    QPointF m_filteredSticks[2];
    QMap<int, QPointF> m_stickAnchors;
    QSet<int> m_cursorModeSticks;
    QMap<int, double> m_lookSpeedMultipliers;
    std::vector<std::unique_ptr<IGamepadStickBehavior>> m_behaviors;
    // Mappings refused by a full pool since their stick last rested.
    QSet<QString> m_refusedMappings;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    QTimer *m_behaviorTimer;
    QTimer *m_cameraTimer;
    qint64 m_lastCameraTickMs = 0;
};
