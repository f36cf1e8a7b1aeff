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
class QTimer;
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

    // "type:centerX:centerY:radius:holdDelayMs" with the ratios × 10000
    // rounded: the mappings of one on-screen stick share it.
    static QString keyboardStickGroupKey(const MappingItem &item);

Q_SIGNALS:
    void inputObserved(const ControlObservation &event);
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);
    void keyboardStickFeedbackChanged(const QString &groupKey, double centerXRatio, double centerYRatio,
                                      bool active);

private:
    const MappingItem *lookUp(KeyMappingProfile *profile, int key, int modifiers) const;
    void observe(const MappingItem &item, int eventType, int key, int modifiers, bool autoRepeat);
    void pressItem(KeyMappingProfile *profile, const MappingItem &item, bool autoRepeat);
    void releaseItem(const MappingItem &item);
    bool releaseKey(int key);
    void pressMultiTouch(const MappingItem &item);
    void releaseMultiTouch(const QString &itemId);
    void onSwipeFinished(const MappingItem &item);
    void forgetHeld(const QString &itemId);
    bool isHeld(const QString &itemId) const;
    QPointF liftPoint(const MappingItem &item, const QSize &size) const;

    // The keys of one keyboard stick (types 17 to 19) held together: one
    // finger (or one tap series) following the sum of their directions.
    struct KeyboardStickGroup
    {
        // Copies of the pressed keys' mappings, in press order.
        QList<MappingItem> pressedItems;
        TouchOrigin origin;
        quint64 pointerId = 0;
        bool pointerDown = false;
        // Pixels of the view.
        QPointF currentPosition;
        QPointF center;
        QPointF centerOffset;
        QPointF target;
        bool dragActive = false;
    };

    void pressKeyboardStickKey(const MappingItem &item, bool autoRepeat);
    void releaseKeyboardStickKey(const MappingItem &item);
    void updateKeyboardStickGroup(const QString &groupKey);
    void endKeyboardStickGroup(const QString &groupKey);
    void stepKeyboardStickMove(const QString &groupKey);
    void activateKeyboardStickDrag(const QString &groupKey);
    void tapKeyboardStickTarget(const QString &groupKey);
    void releaseAllKeyboardStickGroups();
    void emitStickFeedback(const QString &groupKey, const QPointF &center, const QSize &size, bool active);
    QTimer *startStickTimer(QMap<QString, QTimer *> &timers, const QString &groupKey, int intervalMs,
                            bool repeating, void (KeyboardButtonMapper::*action)(const QString &));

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
    QMap<QString, KeyboardStickGroup> m_keyboardStickGroups;
    QMap<QString, QTimer *> m_moveTimers;
    QMap<QString, QTimer *> m_holdTimers;
    QMap<QString, QTimer *> m_clickTimers;
};
