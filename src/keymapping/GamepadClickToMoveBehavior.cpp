#include "keymapping/GamepadClickToMoveBehavior.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/GamepadStickMapper.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

using namespace stickmath;

namespace {

constexpr int kTapMs = 30;
constexpr double kRestThreshold = 0.01;

} // namespace

bool GamepadClickToMoveBehavior::handleStickInput(GamepadStickBehaviorContext &context,
                                                  const GamepadStickSample &sample)
{
    if (sample.item.id.isEmpty())
        return false;
    context.tables.activeMappings.insert(sample.item.id);
    context.tables.tickingMappings.insert(sample.item.id);
    context.ensureBehaviorTimer();
    return true;
}

bool GamepadClickToMoveBehavior::handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick)
{
    if (cameraTick)
        return false;
    auto &t = context.tables;
    const QSize size = context.showSize();
    bool keepRunning = false;
    const QSet<QString> active = t.activeMappings;
    for (const QString &id : active) {
        const auto found = t.items.constFind(id);
        if (found == t.items.cend() || found->type != MIT_STICK_CLICK_TO_MOVE)
            continue;
        const GamepadMappingItem item = *found;
        const QPointF v = context.stickVector(item.stick);
        const double m = length(v);
        if (m <= kRestThreshold) {
            t.tickingMappings.remove(id);
            continue;
        }
        const GamepadStickParams params = item.data.stickParams();
        const QPointF c = context.centerPx(item, size);
        const double r = GamepadStickBehaviorContext::radiusPx(item, size);
        const qint64 interval = std::max(1, params.clickIntervalMs);
        const qint64 lastTap = t.lastTapTimes.value(id, -1);
        if (lastTap < 0 || context.now - lastTap >= interval) {
            const quint64 pointerId = context.acquire(id);
            t.lastTapTimes.insert(id, context.now);
            // The deflection chooses only the direction: taps land on the rim.
            const QPointF tap = c + screenOffset(v, m, r);
            if (pointerId != 0) {
                KV_DEBUG(logGamepad) << "ClickToMove triggerTap"
                                     << "stick" << item.stick << "center" << c << "radiusPixels" << r
                                     << "magnitude" << m << "deadzone" << params.deadzone << "input" << v
                                     << "target" << tap;
                context.touch(pointerId, kMappingTouchPress, tap.x(), tap.y());
                const TouchOrigin origin = context.pointerPool->origin(pointerId);
                TouchPointerPool *pool = context.pointerPool;
                QTimer::singleShot(kTapMs, Qt::PreciseTimer, context.mapper,
                                   [touch = context.touch, pool, pointerId, tap, origin] {
                                       const TouchOriginCacheOverride tag(pool, pointerId, origin);
                                       touch(pointerId, kMappingTouchRelease, tap.x(), tap.y());
                                       pool->release(pointerId);
                                   });
                context.emitFeedback(item, c, tap, r, true);
            }
        }
        t.tickingMappings.insert(id);
        keepRunning = true;
    }
    return keepRunning;
}
