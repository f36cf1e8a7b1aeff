#pragma once

#include "keymapping/AppCursorState.h"
#include "keymapping/ControlObservation.h"
#include "keymapping/GamepadRumbleState.h"
#include "keymapping/GridSelectCell.h"
#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <cstdint>
#include <functional>
#include <memory>

class GamepadButtonMapper;
class GamepadMotionCameraMapper;
class GamepadStickMapper;
class KeyboardButtonMapper;
class KeyMappingProfile;
class MouseButtonMapper;
class QTimer;
struct GamepadMappingItem;
struct GamepadMotionSample;

// Turns the desktop input aimed at one phone into touches on that phone,
// following the phone's current key-mapping profile, which it asks its owner
// for at every event. It never talks to the phone: every touch and every
// size, profile, macro or Zizo request goes out through the owner's callbacks.
// Owns the phone's touch pointer pool and the mappers. Every handle operation
// answers whether the input was consumed. Lives on the owner's thread.
class KeyMappingHandler : public QObject
{
    Q_OBJECT

public:
    // Track numbers given to the recording callback.
    static constexpr int kButtonTrack = 0;
    static constexpr int kStickTrack = 1;
    static constexpr int kMotionTrack = 2;

    // touchRecordCallback may be empty; the others are required.
    KeyMappingHandler(MappingTouchCallback touchCallback, MappingViewSizeCallback viewSizeCallback,
                      MappingProfileCallback currentProfileCallback,
                      MappingTouchRecordCallback touchRecordCallback,
                      MappingPlayMacroCallback playMacroCallback, MappingRunZizoCallback runZizoCallback,
                      MappingCursorPositionCallback cursorPositionCallback, QObject *parent = nullptr);
    ~KeyMappingHandler() override;

    // eventType: 6 key press, 7 key release; text is not used.
    bool handleKeyMapping(int eventType, int key, int modifiers, const QString &text, bool isAutoRepeat);
    // button 1 to 5; without a current profile never consumed.
    bool handleMouseButtonMapping(int button, bool pressed);
    // wheelCode 6 up, 7 down; position and size of the view that got the
    // event, magnitude the absolute angle delta.
    bool handleMouseWheelMapping(int wheelCode, const QPointF &position, const QSize &viewSize,
                                 double magnitude);

    // A game-controller button (action 0 press, any other value release,
    // button 0 to 14), axis (0 to 3 sticks, 4 and 5 triggers) or motion
    // sample of the controller bound to the phone in mapping mode.
    bool handleGamepadButtonMapping(int action, int button);
    bool handleGamepadAxisMapping(int axis, float value);
    bool handleGamepadMotionMapping(const GamepadMotionSample &sample);
    // A recorded axis value played back by a macro: its touches are the
    // macro's; nothing of the live axis path (rumble, held axes, toggles,
    // clicks) runs.
    bool replayGamepadAxisMapping(int axis, float value);
    // D-pad buttons 11 to 14 walking the active layer's first grid-select
    // mapping; true when grid select consumed the event.
    bool handleGridSelectDirection(KeyMappingProfile *profile, bool released, int button);

    // Rumble of a press of an input source ("button:%1", "axis:%1") with its
    // mapping (may be null), and the level's recomputation.
    void pressGamepadRumble(const QString &source, const GamepadMappingItem *mapping);
    void updateGamepadRumble();
    bool rumbleTimerActive() const;

    // The monotonic clock (ms) of rumble pulses and of the motion log limits;
    // a process-wide one when not set. The rumble timer still runs on real
    // time; with a clock set, tests call updateGamepadRumble themselves.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The desktop cursor over the view, in ratios.
    void updateSystemCursorPos(const QPointF &ratio);
    // Moves, shows or hides the app cursor; always true.
    bool setKorvanCursorPosition(const QPointF &ratio, bool visible);
    const AppCursorState &appCursor() const { return m_appCursor; }

    // The owner's own touches share the phone's pool.
    quint64 acquirePointerId(const TouchOrigin &origin) { return m_pointerPool.acquire(origin); }
    void releasePointerId(quint64 pointerId) { m_pointerPool.release(pointerId); }
    TouchPointerPool *touchPointerPool() { return &m_pointerPool; }
    // The mappers, for the controller input path and its tests.
    GamepadButtonMapper *gamepadButtonMapper() { return m_gamepadButtonMapper.get(); }
    GamepadStickMapper *gamepadStickMapper() { return m_stickMapper.get(); }
    GamepadMotionCameraMapper *gamepadMotionCameraMapper() { return m_motionCamera.get(); }

    // Lifts everything the mappers hold; with resetPointerPool every id of
    // the pool is freed as well.
    void releaseAllHeldMappings(bool resetPointerPool);

Q_SIGNALS:
    void inputObserved(const ControlObservation &event);
    void mouseReleaseTriggered(bool fromReleaseMouseBinding, const QString &bindingKey);
    void mouseLookSpeedToggleTriggered();
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);
    void keyboardStickFeedbackChanged(const QString &groupKey, double centerXRatio, double centerYRatio,
                                      bool active);
    void mouseLookFeedbackChanged(double centerXRatio, double centerYRatio, double currentXRatio,
                                  double currentYRatio, bool active);
    void gamepadStickFeedbackChanged(int stickSource, double centerXRatio, double centerYRatio,
                                     double currentXRatio, double currentYRatio, double radiusRatio,
                                     bool active);
    void gamepadLookSpeedModeChanged(int stickSource, bool highSpeedMode);
    void korvanCursorPositionChanged(double xRatio, double yRatio, bool visible);
    void gridSelectCellChanged(const QString &mappingId, int row, int column);
    void gamepadRumbleChanged(quint16 strongMagnitude, quint16 weakMagnitude);
    void gamepadStickAnchorChanged(int stickSource, bool active, double xRatio, double yRatio);

private:
    MappingTouchCallback touchWrapper(int track) const;
    KeyMappingProfile *currentProfile() const;
    qint64 now() const;
    void applyButtonToggles(KeyMappingProfile *profile, int button, bool *handled);
    bool playMacroAtCursor(const GamepadMappingItem &mapping, int button);
    bool toggleStickAnchor(const GamepadMappingItem &mapping, int button);
    bool switchLayer(KeyMappingProfile *profile, int button);
    void confirmGridSelect(KeyMappingProfile *profile, const GamepadMappingItem &mapping);
    void checkGridSelectCache(KeyMappingProfile *profile);
    // A cursor-mode tap at the app cursor, with its tap mark when it landed.
    void clickAtCursor(const GamepadMappingItem &mapping);
    // Rising edge of an axis in one of the edge maps: true when the axis is
    // pressed now and was not at its last value.
    static bool axisRoseIn(QMap<int, bool> &states, int axis, bool pressed);

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_viewSizeCallback;
    MappingProfileCallback m_currentProfileCallback;
    MappingTouchRecordCallback m_touchRecordCallback;
    MappingPlayMacroCallback m_playMacroCallback;
    MappingRunZizoCallback m_runZizoCallback;
    AppCursorState m_appCursor;
    TouchPointerPool m_pointerPool;
    // Freed before the pool they borrow, in the reverse of this order.
    std::unique_ptr<KeyboardButtonMapper> m_keyboardMapper;
    std::unique_ptr<GamepadButtonMapper> m_gamepadButtonMapper;
    std::unique_ptr<GamepadStickMapper> m_stickMapper;
    std::unique_ptr<GamepadMotionCameraMapper> m_motionCamera;
    std::unique_ptr<MouseButtonMapper> m_mouseMapper;
    // Controller buttons down now, and axes at 0.5 or more.
    QSet<int> m_heldGamepadButtons;
    QSet<int> m_heldGamepadAxes;
    GamepadRumbleState m_rumbleState;
    QTimer *m_rumbleTimer;
    quint16 m_currentRumbleLevel = 0;
    std::function<qint64()> m_clock;
    // Stick source to the button whose Stick Anchor mapping anchored it.
    QMap<int, int> m_stickAnchorButtons;
    // Axis to the pressed state last seen by the trigger-bound cursor clicks
    // and speed toggles.
    QMap<int, bool> m_cursorClickAxisStates;
    QMap<int, bool> m_speedToggleAxisStates;
    // Selected cell per grid-select mapping id, valid for one profile object
    // and one of its layer-switch generations.
    QHash<QString, GridSelectCell> m_gridSelectCells;
    QPointer<KeyMappingProfile> m_gridSelectProfile;
    std::uint64_t m_gridSelectLayerGeneration = 0;
    // D-pad buttons whose press grid select consumed; their release is owed.
    QSet<int> m_pressedGridSelectButtons;
};
