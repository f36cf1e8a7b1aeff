#pragma once

#include "keymapping/ControlObservation.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItem.h"
#include "keymapping/TouchOrigin.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSet>

class ButtonMappingExecutor;
class KeyMappingProfile;
class MouseDirectedSwipeMapper;
class TouchPointerPool;

// Turns desktop key presses and releases into touches on one phone through
// the keyboard mappings of the current profile's active layer: held touches,
// multi-clicks, multi-finger taps, cycle touches, swipes, macro and Zizo
// requests, layer switches and mouse-aimed casts.
//
// Whatever outlives the key event (held items, running and queued swipes,
// multi-clicks, casts) keeps its own copy of the mapping, keyed by the
// mapping's id: the profile's lists reallocate on every edit and a reload
// deletes the profile, so no pointer into them is kept past the call that
// found it. Main thread only.
class KeyboardButtonMapper : public QObject
{
    Q_OBJECT

public:
    KeyboardButtonMapper(MappingTouchCallback touchCallback, MappingViewSizeCallback showSizeCallback,
                         TouchPointerPool *pointerPool, MappingPlayMacroCallback playMacroCallback,
                         MappingRunZizoCallback runZizoCallback,
                         MappingCursorPositionCallback cursorPositionCallback, QObject *parent = nullptr);

    // eventType 6 press, 7 release; true when consumed.
    bool handleKeyEvent(KeyMappingProfile *profile, int eventType, int key, int modifiers, bool autoRepeat);
    void startSwipeMapping(const MappingItem &item, const TouchOrigin &origin);
    // Lifts everything held and forgets all held state.
    void releaseAllHeld();
    void updateSystemCursorPos(const QPointF &ratio);
    void updateAppCursorPos(const QPointF &ratio);

Q_SIGNALS:
    void inputObserved(const ControlObservation &event);
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);
    void keyboardStickFeedbackChanged(const QString &groupKey, double centerXRatio, double centerYRatio,
                                      bool active);

private:
    struct MultiClick
    {
        quint64 pointerId = 0;
        TouchOrigin origin;
        double x = 0;
        double y = 0;
        int count = 0;
        int intervalMs = 0;
        InputJitterSettings jitter;
    };

    const MappingItem *lookUp(KeyMappingProfile *profile, int key, int modifiers) const;
    void observe(const MappingItem &item, int eventType, int key, int modifiers, bool autoRepeat);
    void pressItem(KeyMappingProfile *profile, const MappingItem &item, bool autoRepeat);
    void releaseItem(const MappingItem &item);
    bool releaseKey(int key);
    void runMultiClick(const MultiClick &click, int index);
    void pressMultiTouch(const MappingItem &item);
    void releaseMultiTouch(const QString &itemId);
    void onSwipeFinished(const MappingItem &item);
    void forgetHeld(const QString &itemId);
    bool isHeld(const QString &itemId) const;
    QPointF liftPoint(const MappingItem &item, const QSize &size) const;

    // Keyboard sticks (types 17 to 19): their keys are observed and consumed
    // here and handed to these entry points, which the stick groups fill.
    void handleKeyboardStickPress(const MappingItem &item);
    void handleKeyboardStickRelease(const MappingItem &item);
    void releaseAllKeyboardStickGroups();

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_showSizeCallback;
    TouchPointerPool *m_pointerPool;
    MappingPlayMacroCallback m_playMacroCallback;
    MappingRunZizoCallback m_runZizoCallback;
    MappingCursorPositionCallback m_cursorPositionCallback;
    ButtonMappingExecutor *m_executor;
    MouseDirectedSwipeMapper *m_castMapper;

    // Items whose touches are in progress, in press order.
    QList<MappingItem> m_heldItems;
    QMap<QString, quint64> m_heldPointerIds;
    QMap<QString, QPointF> m_heldTouchPositions;
    QMap<QString, QList<quint64>> m_multiTouchPointerIds;
    QMap<QString, QList<QPointF>> m_multiTouchPositions;
    QSet<QString> m_cycleTouchPressed;
    QMap<QString, TouchOrigin> m_pendingSwipeRestarts;
    // What a key's press triggered and its release must lift.
    QMap<int, QList<MappingItem>> m_pressedItemsByKey;
};
