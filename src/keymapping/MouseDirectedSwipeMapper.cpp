#include "keymapping/MouseDirectedSwipeMapper.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QLineF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kStep = std::numbers::pi / 4;
// Moves smaller than this (pixels) are not sent.
constexpr double kMinMovePx = 0.25;

QPointF clampedRatio(const QPointF &p)
{
    return {std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)};
}

// Right, down-right, down, down-left, left, up-left, up, up-right.
std::array<QPointF, 8> calibrationPoints(const MouseDirectedSwipeActionData &d)
{
    return {QPointF(d.castPointRightX, d.castPointRightY),
            QPointF(d.castPointDownRightX, d.castPointDownRightY),
            QPointF(d.castPointDownX, d.castPointDownY),
            QPointF(d.castPointDownLeftX, d.castPointDownLeftY),
            QPointF(d.castPointLeftX, d.castPointLeftY),
            QPointF(d.castPointUpLeftX, d.castPointUpLeftY),
            QPointF(d.castPointUpX, d.castPointUpY),
            QPointF(d.castPointUpRightX, d.castPointUpRightY)};
}

bool showable(const QSize &size)
{
    return size.width() > 0 && size.height() >= 1;
}

} // namespace

MouseDirectedSwipeMapper::MouseDirectedSwipeMapper(MappingTouchCallback touchCallback,
                                                   MappingViewSizeCallback showSizeCallback,
                                                   TouchPointerPool *pointerPool, QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_showSizeCallback(std::move(showSizeCallback))
    , m_pointerPool(pointerPool)
{
}

void MouseDirectedSwipeMapper::startCast(const MappingItem &item)
{
    if (!m_pointerPool || !m_touchCallback || !m_showSizeCallback || m_activeCasts.contains(item.id))
        return;
    const QSize size = m_showSizeCallback();
    if (!showable(size))
        return;
    const MouseDirectedSwipeActionData data = item.data.mouseDirectedSwipe();
    const quint64 id = acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(item), "cast");
    if (id == 0)
        return;
    const QPointF center(std::clamp(data.centerX, 0.0, 1.0) * size.width(),
                         std::clamp(data.centerY, 0.0, 1.0) * size.height());
    m_touchCallback(id, kMappingTouchPress, center.x(), center.y());
    MouseCastState &state = m_activeCasts.insert(item.id, {item, id, center}).value();

    if (KorvanLogging::diagnosticsEnabled() && logDevice().isDebugEnabled()) {
        const bool appCursor = data.aimSource == MouseDirectedAimAppCursor;
        QList<QPointF> points;
        for (const QPointF &p : calibrationPoints(data))
            points.append(p);
        qCDebug(logDevice) << (data.castMode == MouseDirectedCastPosition ? "Mouse-position cast started"
                                                                          : "Mouse-directed cast started")
                           << "aimSource" << data.aimSource << "cursorRatio"
                           << (appCursor ? m_korvanCursorRatio : m_systemCursorRatio)
                           << "calibrationPoints" << points;
    }
    updateCast(state);
}

void MouseDirectedSwipeMapper::updateCast(MouseCastState &state)
{
    const QSize size = m_showSizeCallback();
    if (!showable(size))
        return;
    const MouseDirectedSwipeActionData data = state.item.data.mouseDirectedSwipe();
    const QPointF cursor = data.aimSource == MouseDirectedAimAppCursor ? m_korvanCursorRatio
                                                                       : m_systemCursorRatio;
    const QPointF target = castTargetPoint(data, size, cursor);
    if (QLineF(state.lastPoint, target).length() > kMinMovePx) {
        m_touchCallback(state.pointerId, kMappingTouchMove, target.x(), target.y());
        state.lastPoint = target;
    }
    Q_EMIT feedbackChanged(data.centerX, data.centerY, state.lastPoint.x() / size.width(),
                           state.lastPoint.y() / size.height());
}

void MouseDirectedSwipeMapper::releaseCast(const MappingItem &item)
{
    const auto it = m_activeCasts.find(item.id);
    if (it == m_activeCasts.end())
        return;
    const MouseCastState state = it.value();
    m_activeCasts.erase(it);
    m_touchCallback(state.pointerId, kMappingTouchRelease, state.lastPoint.x(), state.lastPoint.y());
    m_pointerPool->release(state.pointerId);
}

void MouseDirectedSwipeMapper::releaseAll()
{
    const QList<MouseCastState> casts = m_activeCasts.values();
    for (const MouseCastState &state : casts)
        releaseCast(state.item);
}

void MouseDirectedSwipeMapper::updateSystemCursor(const QPointF &ratio)
{
    m_systemCursorRatio = clampedRatio(ratio);
    for (MouseCastState &state : m_activeCasts)
        updateCast(state);
}

void MouseDirectedSwipeMapper::updateKorvanCursor(const QPointF &ratio)
{
    m_korvanCursorRatio = clampedRatio(ratio);
    for (MouseCastState &state : m_activeCasts)
        updateCast(state);
}

QPointF MouseDirectedSwipeMapper::castTargetPoint(const MouseDirectedSwipeActionData &data,
                                                  const QSize &showSize, const QPointF &cursorRatio)
{
    const double w = showSize.width();
    const double h = showSize.height();
    if (w < 1 || h < 1)
        return {0, 0};
    const QPointF aim = clampedRatio({data.aimOriginX, data.aimOriginY});
    const QPointF button = clampedRatio({data.centerX, data.centerY});
    const QPointF cursor = clampedRatio(cursorRatio);
    const QPointF b(button.x() * w, button.y() * h);

    const double dx = cursor.x() * w - aim.x() * w;
    const double dy = cursor.y() * h - aim.y() * h;
    const double dist = std::hypot(dx, dy);
    if (dist <= 1.0)
        return b;
    const double r = std::clamp(data.radius, 0.01, 0.5);

    std::array<double, 8> angle{};
    std::array<double, 8> length{};
    const std::array<QPointF, 8> points = calibrationPoints(data);
    for (int k = 0; k < 8; ++k) {
        QPointF p(std::clamp(points[k].x(), -1.0, 1.0) * h, std::clamp(points[k].y(), -1.0, 1.0) * h);
        const double minLength = 0.01 * h;
        if (std::hypot(p.x(), p.y()) < minLength)
            p = QPointF(minLength * std::cos(k * kStep), minLength * std::sin(k * kStep));
        double a = std::atan2(p.y(), p.x());
        while (a - k * kStep > kPi)
            a -= kTwoPi;
        while (a - k * kStep < -kPi)
            a += kTwoPi;
        angle[k] = a;
        length[k] = std::hypot(p.x(), p.y());
    }

    double a = std::atan2(dy, dx);
    if (a < 0)
        a += kTwoPi;
    if (a < angle[0])
        a += kTwoPi;
    else if (a > angle[0] + kTwoPi)
        a -= kTwoPi;

    int i = 7;
    for (int k = 0; k < 7; ++k) {
        if (a <= angle[k + 1]) {
            i = k;
            break;
        }
    }
    const double upperAngle = i == 7 ? angle[0] + kTwoPi : angle[i + 1];
    const double upperLength = i == 7 ? length[0] : length[i + 1];
    const double t = std::clamp((a - angle[i]) / std::max(upperAngle - angle[i], 0.000001), 0.0, 1.0);
    const double s = t * t * (3 - 2 * t);
    const double reach = std::max(1.0, length[i] + s * (upperLength - length[i]));
    const double f = std::min(dist / reach, 1.0);

    const double theta = (i + t) * kStep;
    QPointF v(std::cos(theta) * f, std::sin(theta) * f);
    if (data.castMode != MouseDirectedCastPosition) {
        const double len = std::hypot(v.x(), v.y());
        if (len <= 0.000001)
            return b;
        v /= len;
    }
    return {std::clamp(b.x() + r * h * v.x(), 0.0, w), std::clamp(b.y() + r * h * v.y(), 0.0, h)};
}
