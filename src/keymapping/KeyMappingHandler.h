#pragma once

#include "keymapping/AppCursorState.h"
#include "keymapping/ControlObservation.h"
#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSet>

#include <memory>

class GamepadMotionCameraMapper;
class GamepadStickMapper;
class KeyboardButtonMapper;
class MouseButtonMapper;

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

    // The desktop cursor over the view, in ratios.
    void updateSystemCursorPos(const QPointF &ratio);
    // Moves, shows or hides the app cursor; always true.
    bool setKorvanCursorPosition(const QPointF &ratio, bool visible);
    const AppCursorState &appCursor() const { return m_appCursor; }

    // The owner's own touches share the phone's pool.
    quint64 acquirePointerId(const TouchOrigin &origin) { return m_pointerPool.acquire(origin); }
    void releasePointerId(quint64 pointerId) { m_pointerPool.release(pointerId); }
    TouchPointerPool *touchPointerPool() { return &m_pointerPool; }
    // The controller-stick mapper, for the controller input path.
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

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_viewSizeCallback;
    MappingProfileCallback m_currentProfileCallback;
    MappingTouchRecordCallback m_touchRecordCallback;
    MappingPlayMacroCallback m_playMacroCallback;
    MappingRunZizoCallback m_runZizoCallback;
    AppCursorState m_appCursor;
    TouchPointerPool m_pointerPool;
    // Freed before the pool it borrows.
    std::unique_ptr<KeyboardButtonMapper> m_keyboardMapper;
    std::unique_ptr<MouseButtonMapper> m_mouseMapper;
    std::unique_ptr<GamepadStickMapper> m_stickMapper;
    std::unique_ptr<GamepadMotionCameraMapper> m_motionCamera;
    // Controller buttons down now, and triggers at 0.5 or more.
    QSet<int> m_heldGamepadButtons;
    QSet<int> m_heldTriggers;
};
