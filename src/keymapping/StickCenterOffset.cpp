#include "keymapping/StickCenterOffset.h"

#include <QtCore/QRandomGenerator64>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A uniform fraction in [0, 1) from the top 53 bits of one draw.
double unitDraw()
{
    return double(QRandomGenerator64::global()->generate() >> 11) * 0x1.0p-53;
}

} // namespace

QPointF randomStickCenterOffset(const InputJitterSettings &settings, const QPointF &center, const QSize &size,
                                double radius)
{
    const int percent = settings.coordinatePercent();
    if (radius <= 0 || percent < 1 || size.width() < 1 || size.height() < 1)
        return {0, 0};
    const double u1 = unitDraw();
    const double u2 = unitDraw();
    const double angle = 2 * std::numbers::pi * u1;
    // The square root spreads the points evenly over the disc's area.
    const double distance = radius * std::sqrt(u2) * percent / 100.0;
    const QPointF placed(std::clamp(center.x() + distance * std::cos(angle), 0.0, double(size.width() - 1)),
                         std::clamp(center.y() + distance * std::sin(angle), 0.0, double(size.height() - 1)));
    return placed - center;
}
