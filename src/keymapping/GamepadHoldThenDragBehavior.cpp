#include "keymapping/GamepadHoldThenDragBehavior.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

using namespace stickmath;

namespace {

constexpr qint64 kMoveGapMs = 4;
constexpr double kFirstMoveFactor = 0.72;
// The finger goes down on the first tick this long after the hold began.
constexpr qint64 kPressAfterMs = 15;

bool isZero(const QPointF &v)
{
    return std::abs(v.x()) <= 1e-12 && std::abs(v.y()) <= 1e-12;
}

// The hold's captured direction starts the drag; the live stick from then on.
QPointF dragDirection(const GamepadStickTables &t, const QString &id, const QPointF &live)
{
    if (t.lastMoveTimes.value(id, 0) > 0)
        return live;
    const QPointF initial = t.initialDirections.value(id);
    return isZero(initial) ? live : initial;
}

} // namespace

bool GamepadHoldThenDragBehavior::handleStickInput(GamepadStickBehaviorContext &context,
                                                   const GamepadStickSample &sample)
{
    if (sample.item.id.isEmpty())
        return false;
    auto &t = context.tables;
    const QString &id = sample.item.id;
    const GamepadStickParams params = sample.item.data.stickParams();
    const qint64 delay = std::max(params.holdDelayMs, 0);
    const QPointF input(sample.x, sample.y);
    const QPointF center(sample.centerX, sample.centerY);
    const qint64 start = t.holdStartTimes.value(id, -1);
    if (start >= 0) {
        const qint64 elapsed = context.now - start;
        if (elapsed < delay) {
            t.initialDirections.insert(id, input);
            context.ensureBehaviorTimer();
            KV_DEBUG(logGamepad) << "HoldThenDrag holding"
                                 << "stick" << sample.stickSource << "elapsedMs" << elapsed << "holdDelayMs"
                                 << delay << "currentHoldPos" << t.touchPositions.value(id) << "currentInput"
                                 << input;
            return true;
        }
        const QPointF direction = dragDirection(t, id, input);
        if (t.pointerIds.contains(id)) {
            KV_DEBUG(logGamepad) << "HoldThenDrag leaving hold"
                                 << "stick" << sample.stickSource << "elapsedMs" << elapsed << "holdDelayMs"
                                 << delay << "initialDirection" << t.initialDirections.value(id)
                                 << "currentInput" << input << "dragDirection" << direction << "holdPos"
                                 << t.touchPositions.value(id);
            return advanceDrag(context, sample.item, center, sample.radiusPx, sample.magnitude, sample.threshold,
                               direction);
        }
        context.ensureBehaviorTimer();
        return true;
    }
    t.holdStartTimes.insert(id, context.now);
    t.initialDirections.insert(id, input);
    t.touchPositions.insert(id, center);
    context.ensureBehaviorTimer();
    KV_DEBUG(logGamepad) << "HoldThenDrag started hold"
                         << "stick" << sample.stickSource << "center" << center << "initialDirection" << input
                         << "radiusPixels" << sample.radiusPx << "deadzone" << params.deadzone << "holdDelayMs"
                         << delay;
    return true;
}

bool GamepadHoldThenDragBehavior::advanceDrag(GamepadStickBehaviorContext &context, const GamepadMappingItem &item,
                                              const QPointF &center, double radiusPx, double magnitude,
                                              double threshold, const QPointF &direction)
{
    if (magnitude <= 0 || item.id.isEmpty())
        return false;
    auto &t = context.tables;
    const QString &id = item.id;
    const double reach = normalizedMagnitude(magnitude, threshold) * radiusPx;
    // The direction is divided by the magnitude, not normalised by its own length.
    const QPointF target(center.x() + direction.x() / magnitude * reach,
                         center.y() - direction.y() / magnitude * reach);
    KV_DEBUG(logGamepad) << "HoldThenDrag advanceDrag"
                         << "stick" << item.stick << "center" << center << "radiusPixels" << radiusPx
                         << "magnitude" << magnitude << "deadzone" << threshold << "input" << direction
                         << "normalizedMagnitude" << normalizedMagnitude(magnitude, threshold) << "targetPos"
                         << target << "pointerId" << t.pointerIds.value(id);
    t.targetPositions.insert(id, target);
    const qint64 last = t.lastMoveTimes.value(id, 0);
    if (last > 0 && context.now - last < kMoveGapMs) {
        t.tickingMappings.insert(id);
        context.ensureBehaviorTimer();
        return true;
    }
    const QPointF current = t.touchPositions.value(id, center);
    const QPointF next = smoothStep(current, target, last, context.now, kFirstMoveFactor);
    t.touchPositions.insert(id, next);
    t.tickingMappings.remove(id);
    t.lastMoveTimes.insert(id, context.now);
    if (!fuzzyEqual(next, target)) {
        t.tickingMappings.insert(id);
        context.ensureBehaviorTimer();
    }
    context.touch(t.pointerIds.value(id), kMappingTouchMove, next.x(), next.y());
    context.emitFeedback(item, center, next, radiusPx, true);
    return true;
}

bool GamepadHoldThenDragBehavior::handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick)
{
    if (cameraTick)
        return false;
    auto &t = context.tables;
    const QSize size = context.showSize();
    QSet<QString> candidates = t.activeMappings;
    for (auto it = t.holdStartTimes.cbegin(); it != t.holdStartTimes.cend(); ++it)
        candidates.insert(it.key());
    bool keepRunning = false;
    for (const QString &id : std::as_const(candidates)) {
        const auto found = t.items.constFind(id);
        const qint64 start = t.holdStartTimes.value(id, -1);
        if (found == t.items.cend() || found->type != MIT_STICK_HOLD_THEN_DRAG || start < 0)
            continue;
        const GamepadMappingItem item = *found;
        const GamepadStickParams params = item.data.stickParams();
        const QPointF v = context.stickVector(item.stick);
        const double deadzone = std::clamp(params.deadzone, 0.0, 0.95);
        const double m = length(v);
        if (m <= deadzone) {
            t.tickingMappings.remove(id);
            continue;
        }
        const QPointF c = context.centerPx(item, size);
        const double r = GamepadStickBehaviorContext::radiusPx(item, size);
        const qint64 delay = std::max(params.holdDelayMs, 0);
        const qint64 elapsed = context.now - start;
        if (t.pointerIds.contains(id)) {
            if (elapsed < delay) {
                t.initialDirections.insert(id, v);
                KV_DEBUG(logGamepad) << "HoldThenDrag timer holding"
                                     << "stick" << item.stick << "elapsedMs" << elapsed << "holdDelayMs" << delay
                                     << "holdPos" << t.touchPositions.value(id, c) << "rawState" << v
                                     << "magnitude" << m;
                context.emitFeedback(item, c, t.touchPositions.value(id, c), r, true);
                keepRunning = true;
            } else {
                const QPointF direction = dragDirection(t, id, v);
                KV_DEBUG(logGamepad) << "HoldThenDrag timer drag"
                                     << "stick" << item.stick << "elapsedMs" << elapsed << "holdDelayMs" << delay
                                     << "initialDirection" << t.initialDirections.value(id) << "rawState" << v
                                     << "dragDirection" << direction << "currentPos"
                                     << t.touchPositions.value(id);
                advanceDrag(context, item, c, r, m, deadzone, direction);
                keepRunning = keepRunning || t.tickingMappings.contains(id);
            }
            continue;
        }
        t.initialDirections.insert(id, v);
        keepRunning = true;
        if (elapsed <= kPressAfterMs)
            continue;
        const quint64 pointerId = context.acquire(id);
        if (pointerId == 0)
            continue;
        t.pointerIds.insert(id, pointerId);
        t.touchPositions.insert(id, c);
        t.lastMoveTimes.insert(id, 0);
        t.activeMappings.insert(id);
        context.touch(pointerId, kMappingTouchPress, c.x(), c.y());
        if (elapsed >= delay)
            t.holdStartTimes.insert(id, context.now);
        KV_DEBUG(logGamepad) << "HoldThenDrag committed hold press at center"
                             << "stick" << item.stick << "pointerId" << pointerId << "holdElapsedMs" << elapsed
                             << "center" << c;
        context.emitFeedback(item, c, c, r, true);
    }
    return keepRunning || !t.tickingMappings.isEmpty();
}
