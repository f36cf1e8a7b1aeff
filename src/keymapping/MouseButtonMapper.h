#pragma once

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
class TouchPointerPool;

// Turns desktop mouse buttons and wheel steps into touches on one phone
// through the mouse mappings of the current profile's active layer: held
// touches, tap series, swipes, wheel swipes, multi-finger taps, cycle touches,
// macro and Zizo requests, layer switches and mouse-release requests.
//
// What outlives the event (held items, running and queued swipes, wheel
// presses) is kept as a copy of the mapping keyed by its id, since edits
// reallocate the profile's lists and a reload deletes the profile.
// Main thread only.
class MouseButtonMapper : public QObject
{
    Q_OBJECT

public:
    MouseButtonMapper(MappingTouchCallback touchCallback, MappingViewSizeCallback showSizeCallback,
                      TouchPointerPool *pointerPool, MappingPlayMacroCallback playMacroCallback,
                      MappingRunZizoCallback runZizoCallback, MappingCursorPositionCallback cursorCallback,
                      QObject *parent = nullptr);

    // button 1 to 5; true when consumed.
    bool handleMouseButton(KeyMappingProfile *profile, int button, bool pressed);
    // button 6 (up) or 7 (down); position and size are the view's that got
    // the wheel event, magnitude the absolute angle delta.
    bool handleMouseWheel(KeyMappingProfile *profile, int button, const QPointF &position, const QSize &size,
                          double magnitude);
    void startSwipeMapping(const MouseMappingItem &item, const TouchOrigin &origin);
    // position and size in show-size pixels.
    void startSwipeMappingFromPosition(const MouseMappingItem &item, const TouchOrigin &origin,
                                       const QPointF &position, const QSize &size);
    void releaseHeldMapping(const QString &mappingId);
    // Lifts everything held and forgets all state; running Swipe-Once swipes
    // and tap series finish on their own.
    void releaseAll();

Q_SIGNALS:
    void mouseReleaseTriggered(bool fromReleaseMouseBinding, const QString &bindingKey);
    void mappingFeedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                                  double endYRatio);

private:
    const MouseMappingItem *lookUp(KeyMappingProfile *profile, int button) const;
    bool releaseMouseLookBinding(KeyMappingProfile *profile, int button);
    void press(KeyMappingProfile *profile, const MouseMappingItem &item);
    void pressTouch(const MouseMappingItem &item);
    void onSwipeFinished(const QString &mappingId);
    QPointF liftPoint(const MouseMappingItem &item, const QSize &size) const;
    void liftHeld(const QString &mappingId);
    bool isActive(const QString &mappingId) const;
    QSize showSize() const;

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_showSizeCallback;
    TouchPointerPool *m_pointerPool;
    MappingPlayMacroCallback m_playMacroCallback;
    MappingRunZizoCallback m_runZizoCallback;
    MappingCursorPositionCallback m_cursorCallback;
    ButtonMappingExecutor *m_executor;

    // Running or held items, in start order.
    QList<MouseMappingItem> m_activeMappings;
    QMap<QString, TouchOrigin> m_pendingSwipeOrigins;
    QMap<QString, quint64> m_heldPointerIds;
    QMap<QString, QPointF> m_heldPositions;
    int m_lastWheelButton = 0;
    double m_wheelAccumulator = 0;
    // Pressed by a wheel notch, timed release pending.
    QSet<QString> m_wheelPressedMappings;
};
