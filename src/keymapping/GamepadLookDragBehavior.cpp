#include "keymapping/GamepadLookDragBehavior.h"

#include "keymapping/TouchPointerPool.h"

#include <numbers>

using namespace stickmath;

namespace {

// One Euro filter settings.
constexpr double kMinCutoffHz = 1.0;
constexpr double kBeta = 0.05;
constexpr double kDerivativeCutoffHz = 1.0;
// A longer gap between samples restarts the filter.
constexpr qint64 kFilterGapMs = 100;
// After this long at rest the tick lifts the finger.
constexpr qint64 kTickRestMs = 130;
// The drag box keeps this far inside the picture.
constexpr double kEdgeMarginPx = 48;
constexpr double kBaseStepShare = 0.12 * 0.0175;
constexpr double kMinStepPx = 0.01;

double smoothingFactor(double cutoffHz, double te)
{
    return 1.0 / (1.0 + (1.0 / (2 * std::numbers::pi * cutoffHz)) / te);
}

} // namespace

bool GamepadLookDragBehavior::handleStickInput(GamepadStickBehaviorContext &context,
                                               const GamepadStickSample &sample)
{
    const int index = sample.stickSource == 0 ? 0 : 1;
    QPointF &filtered = context.filteredSticks[index];
    FilterState &state = m_filters[index];
    const QPointF raw(sample.x, sample.y);
    const qint64 now = context.now;
    if (state.lastMs != 0 && now - state.lastMs <= kFilterGapMs) {
        const double te = std::max(0.001, double(now - state.lastMs) / 1000.0);
        const double aD = smoothingFactor(kDerivativeCutoffHz, te);
        const double dx = aD * (raw.x() - filtered.x()) / te + (1 - aD) * state.derivativeX;
        const double dy = aD * (raw.y() - filtered.y()) / te + (1 - aD) * state.derivativeY;
        const double ax = smoothingFactor(kMinCutoffHz + kBeta * std::abs(dx), te);
        const double ay = smoothingFactor(kMinCutoffHz + kBeta * std::abs(dy), te);
        filtered = QPointF(ax * raw.x() + (1 - ax) * filtered.x(), ay * raw.y() + (1 - ay) * filtered.y());
        state = {dx, dy, now};
    } else {
        filtered = raw;
        state = {0, 0, now};
    }
    return true;
}

bool GamepadLookDragBehavior::handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick)
{
    if (!cameraTick)
        return false;
    auto &t = context.tables;
    if (t.activeMappings.isEmpty()) {
        context.lastCameraTickMs = 0;
        return false;
    }
    const QSize size = context.showSize();
    if (size.width() < 1 || size.height() < 1)
        return true;
    const qint64 now = context.now;
    double frameScale = 1.0;
    if (context.lastCameraTickMs >= 1)
        frameScale = double(std::clamp<qint64>(now - context.lastCameraTickMs, 1, 24)) / 8.0;
    context.lastCameraTickMs = now;
    const double w = size.width();
    const double h = size.height();
    const double baseStep = std::min(w, h) * kBaseStepShare * frameScale;

    bool keepRunning = false;
    const QSet<QString> active = t.activeMappings;
    for (const QString &id : active) {
        const auto found = t.items.constFind(id);
        if (found == t.items.cend() || found->type != MIT_STICK_CAMERA)
            continue;
        keepRunning = true;
        if (!t.pointerIds.contains(id))
            continue;
        const GamepadMappingItem item = *found;
        const GamepadStickParams params = item.data.stickParams();
        const QPointF f = context.filteredSticks[item.stick == 0 ? 0 : 1];
        const QPointF v = context.stickVector(item.stick);
        const QPointF c = context.centerPx(item, size);
        const double deadzone = std::clamp(params.deadzone, 0.0, 0.95);
        const double m = length(v);

        if (m <= deadzone) {
            const qint64 since = t.releaseSince.value(id, -1);
            if (since >= 0 && now - since >= kTickRestMs) {
                const QPointF at = t.touchPositions.value(id, c);
                m_dragRemainders.remove(id);
                context.releaseTouch(item, at);
            } else if (since < 0) {
                t.releaseSince.insert(id, now);
            }
            continue;
        }
        t.releaseSince.remove(id);

        const double sensitivity = std::max(params.sensitivity, 0.01);
        const double high = std::max(sensitivity, params.highSensitivity);
        const double multiplier = std::max(context.lookSpeedMultiplier(item.stick), 1.0);
        const double speed = fuzzyEqual(multiplier, 1.0) ? sensitivity : high;
        const double deflection = normalizedMagnitude(m, deadzone);
        const double fLength = length(f);
        QPointF d = fLength > 0.0001 ? f / fLength : QPointF();
        const double assist = std::clamp(params.axisAssistAngleDegrees, 0.0, 45.0);
        if (assist > 0) {
            const double sA = std::sin(assist * std::numbers::pi / 180);
            const double cA = std::cos(assist * std::numbers::pi / 180);
            if (std::abs(d.x()) >= cA && std::abs(d.y()) <= sA)
                d = QPointF(d.x() > 0 ? 1 : -1, 0);
            else if (std::abs(d.x()) <= sA && std::abs(d.y()) >= cA)
                d = QPointF(0, d.y() > 0 ? 1 : -1);
        }
        const double step = baseStep * speed * deflection;
        const QPointF remainder = m_dragRemainders.value(id) + QPointF(step * d.x(), -step * d.y());
        if (std::abs(remainder.x()) < kMinStepPx && std::abs(remainder.y()) < kMinStepPx) {
            m_dragRemainders.insert(id, remainder);
            continue;
        }
        m_dragRemainders.insert(id, QPointF());

        const double r = GamepadStickBehaviorContext::radiusPx(item, size);
        const double rx = std::min({r, c.x() - kEdgeMarginPx, (w - kEdgeMarginPx) - c.x()});
        const double ry = std::min({r, c.y() - kEdgeMarginPx, (h - kEdgeMarginPx) - c.y()});
        const double left = c.x() - std::max(rx, 0.0);
        const double right = c.x() + std::max(rx, 0.0);
        const double top = c.y() - std::max(ry, 0.0);
        const double bottom = c.y() + std::max(ry, 0.0);
        const auto clampToBox = [&](const QPointF &p) {
            return QPointF(std::clamp(p.x(), left, right), std::clamp(p.y(), top, bottom));
        };

        const QPointF current = t.touchPositions.value(id, c);
        QPointF next = current + remainder;
        const bool pastRight = rx > 0 && next.x() > right;
        const bool pastLeft = rx > 0 && next.x() < left;
        const bool pastBottom = ry > 0 && next.y() > bottom;
        const bool pastTop = ry > 0 && next.y() < top;
        if (pastRight || pastLeft || pastBottom || pastTop) {
            // Re-grip on the opposite side under a new id of the same origin.
            const QPointF restart(pastRight ? left + 1 : (pastLeft ? right - 1 : current.x()),
                                  pastBottom ? top + 1 : (pastTop ? bottom - 1 : current.y()));
            const quint64 oldId = t.pointerIds.value(id);
            const QPointF lift = clampToBox(current);
            context.touch(oldId, kMappingTouchRelease, lift.x(), lift.y());
            const TouchOrigin origin = context.pointerPool->origin(oldId);
            context.pointerPool->release(oldId);
            const quint64 newId = context.pointerPool->acquire(origin);
            t.pointerIds.insert(id, newId);
            context.touch(newId, kMappingTouchPress, restart.x(), restart.y());
            next = restart + remainder;
        }
        next = clampToBox(next);
        t.touchPositions.insert(id, next);
        context.touch(t.pointerIds.value(id), kMappingTouchMove, next.x(), next.y());
        context.emitFeedback(item, c, next, r, true);
    }
    if (!keepRunning)
        context.lastCameraTickMs = 0;
    return keepRunning;
}
