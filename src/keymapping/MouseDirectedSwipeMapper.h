#pragma once

#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItem.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>

class TouchPointerPool;

// Mouse-aimed casts: while a key mapped to a cast is held, one finger presses
// the skill button and is dragged toward where a cursor stands as seen from
// the aim origin. Eight calibration points relate cursor direction and
// distance to drag direction and length. Lengths of the cast are measured in
// view heights on both axes, so a circle stays round on a tall view.
// Each cast keeps its own copy of the mapping: the profile may change or go
// while the key is held. Main thread only.
class MouseDirectedSwipeMapper : public QObject
{
    Q_OBJECT

public:
    MouseDirectedSwipeMapper(MappingTouchCallback touchCallback, MappingViewSizeCallback showSizeCallback,
                             TouchPointerPool *pointerPool, QObject *parent = nullptr);

    void startCast(const MappingItem &item);
    void releaseCast(const MappingItem &item);
    void releaseAll();
    bool hasActiveCasts() const { return !m_activeCasts.isEmpty(); }
    // Ratios; clamped into 0..1 and stored, then every active cast re-aims.
    void updateSystemCursor(const QPointF &ratio);
    void updateKorvanCursor(const QPointF &ratio);

    // Where the finger goes for a cursor, in pixels of showSize.
    static QPointF castTargetPoint(const MouseDirectedSwipeActionData &data, const QSize &showSize,
                                   const QPointF &cursorRatio);

Q_SIGNALS:
    // The skill button and the finger's current point, in ratios.
    void feedbackChanged(double centerXRatio, double centerYRatio, double targetXRatio,
                         double targetYRatio);

private:
    struct MouseCastState
    {
        MappingItem item;
        quint64 pointerId = 0;
        QPointF lastPoint;
    };

    void updateCast(MouseCastState &state);

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_showSizeCallback;
    TouchPointerPool *m_pointerPool;
    QPointF m_systemCursorRatio{0.5, 0.5};
    QPointF m_korvanCursorRatio{0.5, 0.5};
    // Keyed by mapping id.
    QMap<QString, MouseCastState> m_activeCasts;
};
