#pragma once

#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItem.h"
#include "keymapping/TouchOrigin.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>

class ButtonMappingExecutor;
class KeyMappingProfile;
class TouchPointerPool;

// Turns game-controller buttons and triggers into touches on one phone
// through the gamepad mappings of the current profile's active layer: held
// touches, tap series, swipes, multi-finger taps, cycle touches, macro and
// Zizo requests, and the tap and scroll of grid select. Repeated presses,
// rumble, layer switches, stick toggles, anchors, macros at the app cursor and
// the choice of grid cell are settled by the key-mapping handler before it
// calls here.
//
// What outlives the event is kept as a copy of the mapping keyed by its id,
// since edits reallocate the profile's lists and a reload deletes the profile.
// Main thread only.
class GamepadButtonMapper : public QObject
{
    Q_OBJECT

public:
    // A trigger mapping starts at this value and ends at or below the release
    // value; a trigger resting between them changes nothing.
    static constexpr float kTriggerPressThreshold = 0.35f;
    static constexpr float kTriggerReleaseThreshold = 0.2f;

    GamepadButtonMapper(MappingTouchCallback touchCallback, MappingViewSizeCallback showSizeCallback,
                        TouchPointerPool *pointerPool, MappingPlayMacroCallback playMacroCallback,
                        MappingRunZizoCallback runZizoCallback, QObject *parent = nullptr);

    // action 0 press, any other value release; true when the active layer
    // has an enabled mapping of the button.
    bool handleButtonMapping(KeyMappingProfile *profile, int action, int button);
    // A trigger value (0 to 1); true when the value was used.
    bool handleAxisMapping(KeyMappingProfile *profile, int axis, float value);
    void startSwipeMapping(const GamepadMappingItem &item, const TouchOrigin &origin);
    // centre in ratios of the view.
    void tapGridSelectCell(const GamepadMappingItem &item, const QPointF &centre);
    // start and end in ratios of the view; false while the mapping's previous
    // scroll still runs or without a view.
    bool scrollGridSelect(const GamepadMappingItem &item, const QPointF &start, const QPointF &end);
    // Lifts every held finger and forgets everything; running swipes, tap
    // series and executor sequences finish on their own.
    void releaseAllMappings();

    ButtonMappingExecutor *executor() const { return m_executor; }

Q_SIGNALS:
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);

private:
    void press(const GamepadMappingItem &item);
    // Presses a touch mapping: a held finger for a click count of 1, a tap
    // series otherwise. False when the finger is held (it waits for a lift).
    bool pressTouch(const GamepadMappingItem &item);
    void stepCycleTouch(const GamepadMappingItem &item);
    void onSwipeFinished(const QString &mappingId);
    void liftHeld(const QString &mappingId, const QPointF &point);
    const GamepadMappingItem *heldItem(const QString &mappingId) const;
    QSize showSize() const;

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_showSizeCallback;
    TouchPointerPool *m_pointerPool;
    MappingPlayMacroCallback m_playMacroCallback;
    MappingRunZizoCallback m_runZizoCallback;
    ButtonMappingExecutor *m_executor;

    // Running or held button items, in start order.
    QList<GamepadMappingItem> m_activeMappings;
    QMap<QString, TouchOrigin> m_pendingSwipeOrigins;
    QMap<QString, quint64> m_heldPointerIds;
    QMap<QString, QPointF> m_heldPositions;
    // Trigger items past the press threshold and not yet back at the release one.
    QMap<QString, GamepadMappingItem> m_activeAxisMappings;
};
