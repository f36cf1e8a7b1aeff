#pragma once

#include <cmath>

namespace KorvanZizo {

// Regions arrive as screen ratios from profiles and tools; a ratio far out
// of range (or not a number) must still give a defined pixel coordinate,
// which the frame rectangle then cuts down.
inline int saturatedPixel(double value)
{
    constexpr double kLimit = 1 << 28;
    if (std::isnan(value))
        return 0;
    if (value > kLimit)
        return static_cast<int>(kLimit);
    if (value < -kLimit)
        return -static_cast<int>(kLimit);
    return static_cast<int>(value);
}

} // namespace KorvanZizo
