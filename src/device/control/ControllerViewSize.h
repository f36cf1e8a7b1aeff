#pragma once

#include <QtCore/QSize>

// Qt mouse event types, as every touch path of the Controller gives them.
inline constexpr int kControllerEventPress = 2;
inline constexpr int kControllerEventRelease = 3;
inline constexpr int kControllerEventMove = 5;

// A view length in whole pixels, halves away from zero.
inline int roundViewLength(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

inline QSize roundedViewSize(double width, double height)
{
    return {roundViewLength(width), roundViewLength(height)};
}

inline bool validViewSize(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1;
}
