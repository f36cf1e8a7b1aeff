#pragma once

#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItemData.h"
#include "keymapping/TouchOrigin.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSet>

class TouchPointerPool;

// Takes a pointer id for a gesture. A full pool answers 0: the gesture must
// then send nothing, since every id is some other owner's finger and lifting
// "0" would end none of ours. Writes one warning in that case.
quint64 acquireGesturePointer(TouchPointerPool *pool, const TouchOrigin &origin, const char *gesture);

// Runs the timed touch sequences of one button mapper: taps, multi-finger
// taps, cycle touches, stepped swipes and held drags. Positions it sends are
// pixels of the phone's on-screen view. Items are named by their mapping id,
// never by an address into a profile's lists, which edits reallocate.
// Lives on its mapper's thread; every timer has the executor as context, so
// destroying it drops every sequence still in flight.
class ButtonMappingExecutor : public QObject
{
    Q_OBJECT

public:
    ButtonMappingExecutor(MappingTouchCallback touchCallback, MappingViewSizeCallback viewSizeCallback,
                          TouchPointerPool *pointerPool, QObject *parent = nullptr);

    // The next swipe sequence id; once per swipe.
    int nextSequenceId() { return m_sequenceCounter++; }

    // The caller has acquired pointerId, pressed it at the start and raised
    // the swipe feedback. Moves the finger in totalSteps steps, the first at
    // once; with autoReleaseAtEnd it lifts at the end, returns the id and
    // calls onAutoReleased(itemKey).
    void startSwipe(const QString &itemKey, quint64 pointerId, int totalSteps, int stepDelay,
                    bool autoReleaseAtEnd, int sequenceId,
                    std::function<void(const QString &)> onAutoReleased, double startX, double startY,
                    double endX, double endY);
    // Forgets the item's swipe: its pending steps send nothing. Lifts nothing.
    void cancelSwipe(const QString &itemKey);
    QPointF currentSwipePosition(const QString &itemKey, const QPointF &fallback) const;
    // Where a held item lifts: a hold-drag swipe where its finger is now (its
    // end point once done), a held touch where it went down (touchPositions)
    // or else at its point on the view of the moment.
    QPointF heldLiftPoint(const QString &itemKey, int type, const MappingItemData &data, const QSize &size,
                          const QMap<QString, QPointF> &touchPositions) const;

    // point in ratios of the view.
    void executeTap(const QPointF &point, const QString &mappingId, const InputJitterSettings &jitter);
    void executeMultiTouchTap(const MultiPointActionData &touchData, const QString &mappingId,
                              const InputJitterSettings &jitter);
    // A tap series on an id the caller acquired: count taps at the point
    // (ratios of the view, jittered afresh per tap), each held 50 to 150 ms,
    // intervalMs (delay-jittered) apart; the id goes back after the last lift.
    // Every touch carries origin. A count below 1 gives the id back at once.
    void runTapSeries(quint64 pointerId, const TouchOrigin &origin, const QPointF &point, int count,
                      int intervalMs, const InputJitterSettings &jitter);
    // Presses a touch mapping with the key-mapping jitter. A click count of 1
    // holds one finger at the jittered point, whose id is answered and whose
    // view position goes to *heldAt; the caller lifts it. Any other count runs
    // a tap series on one finger and answers 0, as does a full pool.
    quint64 pressTouchMapping(const TouchOrigin &origin, const TouchActionData &touch, QPointF *heldAt);
    // Starts a swipe mapping with the key-mapping jitter: presses at its
    // start, raises the swipe mark and moves in the button-swipe steps; a
    // Swipe-Once swipe lifts at its end and calls onFinished(itemKey), a Hold
    // Drag swipe stays down for the caller to lift. Answers the finger's id
    // (0 when the pool is full) and its path in view pixels.
    struct StartedSwipe
    {
        quint64 pointerId = 0;
        QPointF start;
        QPointF end;
    };
    StartedSwipe startSwipeMapping(const QString &itemKey, const TouchOrigin &origin, const SwipeActionData &swipe,
                                   std::function<void(const QString &)> onFinished);
    void executeCycleTouch(const MultiPointActionData &touchData, const QString &mappingId,
                           const QString &cycleKey, const InputJitterSettings &jitter);
    // start and end in ratios of the view; false without a view or while a
    // drag of the mapping runs.
    bool startHeldDrag(const QPointF &start, const QPointF &end, int durationMs, const QString &mappingId);

    // Coordinates in view pixels; emits them as clamped ratios of the view.
    void emitFeedback(int feedbackKind, double x, double y, double endX, double endY);

    // The monotonic clock (ms) on which the multi-touch window is measured;
    // the executor's own when not set.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Sends one touch under the origin recorded when its sequence began.
    void sendTagged(quint64 pointerId, int eventType, const QPointF &point, const TouchOrigin &origin);

Q_SIGNALS:
    void feedbackTriggered(int feedbackKind, double xRatio, double yRatio, double endXRatio,
                           double endYRatio);

private:
    struct SwipeRun
    {
        QString itemKey;
        quint64 pointerId = 0;
        int totalSteps = 0;
        int stepDelay = 0;
        bool autoReleaseAtEnd = false;
        int sequenceId = 0;
        std::function<void(const QString &)> onAutoReleased;
        QPointF start;
        QPointF end;
        // Started with the swipe: step k is due k step delays after it.
        QElapsedTimer clock;
    };

    struct TapSeries
    {
        quint64 pointerId = 0;
        TouchOrigin origin;
        QPointF point;
        int count = 0;
        int intervalMs = 0;
        InputJitterSettings jitter;
    };

    void performSwipeStep(const SwipeRun &run, int currentStep);
    void runTapSeriesStep(const TapSeries &series, int index);
    bool hasView(QSize *size) const;

    MappingTouchCallback m_touchCallback;
    MappingViewSizeCallback m_viewSizeCallback;
    TouchPointerPool *m_pointerPool;
    QHash<QString, int> m_swipeSequenceIds;
    QHash<QString, TouchOrigin> m_swipeOrigins;
    QHash<QString, QPointF> m_swipePositions;
    QHash<QString, int> m_cycleTouchIndices;
    QSet<QString> m_activeHeldDrags;
    int m_sequenceCounter = 1;
    std::function<qint64()> m_clock;
    QElapsedTimer m_multiTouchClock;
    qint64 m_lastMultiTouchMs = -1;
};
