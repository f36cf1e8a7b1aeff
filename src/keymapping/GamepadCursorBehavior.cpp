#include "keymapping/GamepadCursorBehavior.h"

using namespace stickmath;

namespace {

constexpr double kCursorDeadzone = 0.05;
// Pixels per 8 ms at full deflection and cursor speed 1.
constexpr double kCursorStepPx = 10.0;

} // namespace

bool GamepadCursorBehavior::handleStickInput(GamepadStickBehaviorContext &context,
                                             const GamepadStickSample &sample)
{
    if (sample.item.id.isEmpty())
        return false;
    auto &t = context.tables;
    const QString &id = sample.item.id;
    const QPointF center(sample.centerX, sample.centerY);
    const QPointF at = t.touchPositions.value(id, center);
    t.touchPositions.insert(id, at);
    t.lastMoveTimes.insert(id, context.now);
    t.activeMappings.insert(id);
    t.tickingMappings.insert(id);
    context.ensureBehaviorTimer();
    context.emitFeedback(sample.item, center, at, 0, true);
    return true;
}

bool GamepadCursorBehavior::handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick)
{
    if (cameraTick)
        return false;
    auto &t = context.tables;
    const QSize size = context.showSize();
    bool moved = false;
    const QSet<QString> active = t.activeMappings;
    for (const QString &id : active) {
        const auto found = t.items.constFind(id);
        if (found == t.items.cend() || found->type != MIT_STICK_CURSOR_MODE)
            continue;
        const GamepadMappingItem item = *found;
        const QPointF v = context.stickVector(item.stick);
        const double m = length(v);
        if (m <= kCursorDeadzone) {
            t.tickingMappings.remove(id);
            continue;
        }
        const double deflection = std::clamp((m - kCursorDeadzone) / (1 - kCursorDeadzone), 0.0, 1.0);
        const QPointF c = context.centerPx(item, size);
        const QPointF current = t.touchPositions.value(id, c);
        const qint64 last = t.lastMoveTimes.value(id, context.now);
        const double dt = double(std::clamp<qint64>(context.now - last, 1, 24));
        const double step = std::max(item.data.stickParams().cursorSpeed, 0.1) * kCursorStepPx * dt / 8;
        QPointF next = current + screenOffset(v, m, deflection * step);
        next.setX(std::clamp(next.x(), 0.0, double(size.width())));
        next.setY(std::clamp(next.y(), 0.0, double(size.height())));
        t.touchPositions.insert(id, next);
        t.lastMoveTimes.insert(id, context.now);
        t.tickingMappings.insert(id);
        context.emitFeedback(item, c, next, 0, true);
        moved = true;
    }
    return moved;
}
