#pragma once

#include <QtGui/QImage>

// One I420 frame as a 32-bit RGB image (0xffRRGGBB), converted with
// limited-range BT.601 integer arithmetic (luma 16 .. 235):
//   L = clamp(Y + offset, 16, 235), C = 298 (L - 16) + 128,
//   R = (C + 409 V') >> 8, G = (C - 100 U' - 208 V') >> 8, B = (C + 516 U') >> 8,
// with offset = round(clamp(brightness, -0.25, 0.25) x 255) and
// U' = round(saturation x (U - 128)), V' likewise, saturation clamped to 0 .. 2.
// A null image when a size or stride is below 1, a plane is null or the image
// cannot be allocated.
QImage i420ToImage(int width, int height, const uchar *y, int yStride, const uchar *u, int uStride, const uchar *v,
                   int vStride, double brightness, double saturation);
