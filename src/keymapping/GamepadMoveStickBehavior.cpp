#include "keymapping/GamepadMoveStickBehavior.h"

#include <QtCore/QTimer>

using namespace stickmath;

namespace {

constexpr qint64 kMoveGapMs = 4;
// The first tick move of a finger with no move yet.
constexpr double kFirstTickFactor = 0.72;

} // namespace

bool GamepadMoveStickBehavior::handleStickInput(GamepadStickBehaviorContext &context,
                                                const GamepadStickSample &sample)
{
    if (sample.item.id.isEmpty() || sample.magnitude <= 0)
        return false;
    auto &t = context.tables;
    const QString &id = sample.item.id;
    const QPointF center(sample.centerX, sample.centerY);
    const double reach = normalizedMagnitude(sample.magnitude, sample.threshold) * sample.radiusPx;
    const QPointF target = center + screenOffset(QPointF(sample.x, sample.y), sample.magnitude, reach);
    t.targetPositions.insert(id, target);
    const qint64 last = t.lastMoveTimes.value(id, 0);
    if (last >= 1 && context.now - last <= kMoveGapMs - 1) {
        // Too soon after the last move: the tick sends it.
        t.tickingMappings.insert(id);
        context.ensureBehaviorTimer();
        return true;
    }
    const QPointF current = t.touchPositions.value(id, center);
    const QPointF next = last >= 1 ? smoothStep(current, target, last, context.now, 1.0) : target;
    t.touchPositions.insert(id, next);
    t.tickingMappings.remove(id);
    t.lastMoveTimes.insert(id, context.now);
    if (!fuzzyEqual(next, target)) {
        t.tickingMappings.insert(id);
        context.ensureBehaviorTimer();
    }
    context.touch(t.pointerIds.value(id), kMappingTouchMove, next.x(), next.y());
    context.emitFeedback(sample.item, center, next, sample.radiusPx, true);
    return true;
}

bool GamepadMoveStickBehavior::handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick)
{
    auto &t = context.tables;
    if (cameraTick || t.tickingMappings.isEmpty())
        return false;
    const QSize size = context.showSize();
    const QSet<QString> ticking = t.tickingMappings;
    for (const QString &id : ticking) {
        const auto item = t.items.constFind(id);
        if (item == t.items.cend() || !t.pointerIds.contains(id) || !t.activeMappings.contains(id)) {
            t.tickingMappings.remove(id);
            continue;
        }
        const qint64 last = t.lastMoveTimes.value(id, 0);
        if (last >= 1 && context.now - last < kMoveGapMs)
            continue;
        const bool hasCurrent = t.touchPositions.contains(id);
        const bool hasTarget = t.targetPositions.contains(id);
        QPointF current = t.touchPositions.value(id);
        QPointF target = hasTarget ? t.targetPositions.value(id) : current;
        if (!hasCurrent)
            current = target;
        const QPointF next = smoothStep(current, target, last, context.now, kFirstTickFactor);
        t.touchPositions.insert(id, next);
        t.lastMoveTimes.insert(id, context.now);
        if (fuzzyEqual(next, target))
            t.tickingMappings.remove(id);
        const GamepadMappingItem mapping = *item;
        context.touch(t.pointerIds.value(id), kMappingTouchMove, next.x(), next.y());
        context.emitFeedback(mapping, context.centerPx(mapping, size), next,
                             GamepadStickBehaviorContext::radiusPx(mapping, size), true);
    }
    return !t.tickingMappings.isEmpty();
}
