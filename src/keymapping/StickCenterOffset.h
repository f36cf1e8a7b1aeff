#pragma once

#include "keymapping/InputJitter.h"

#include <QtCore/QPointF>
#include <QtCore/QSize>

// Where a stick's finger goes down relative to the stick's centre: a uniform
// random point of the disc of radius × coordinate percent / 100 (pixels),
// kept inside the picture. (0, 0) with coordinate jitter off, a radius of 0
// or less, or no picture.
QPointF randomStickCenterOffset(const InputJitterSettings &settings, const QPointF &center, const QSize &size,
                                double radius);
