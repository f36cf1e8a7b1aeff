#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtTypes>

// One decoded I420 frame copied out of the decoder's buffers, rows packed:
// Y is width x height bytes, U and V ((width + 1) / 2) x ((height + 1) / 2).
// The arrays are implicitly shared and never change after the copy, so a copy
// of the record can cross to the render thread. An empty record (0 x 0, no
// bytes) stands for "no frame".
struct YuvFrameCopy
{
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    QByteArray Y;
    QByteArray U;
    QByteArray V;

    static int chromaWidth(int width) { return (width + 1) / 2; }
    static int chromaHeight(int height) { return (height + 1) / 2; }

    // A packed copy of the planes: only width (chroma: (width + 1) / 2) bytes
    // of each source row are read. Empty when width or height is below 1 or a
    // plane is null; the strides are not checked (a stride of 0 repeats the
    // first row), callers that refuse them do so before.
    static YuvFrameCopy copy(int width, int height, const uchar *yData, int yStride, const uchar *uData,
                             int uStride, const uchar *vData, int vStride);

    // Size at least 1 x 1 and three non-empty planes.
    bool isValid() const { return width >= 1 && height >= 1 && !Y.isEmpty() && !U.isEmpty() && !V.isEmpty(); }
};

// The display adjustments every video item offers.
namespace VideoAdjust {

inline constexpr double kMinBrightness = -0.25;
inline constexpr double kMaxBrightness = 0.25;
inline constexpr double kMinSaturation = 0.0;
inline constexpr double kMaxSaturation = 2.0;

// Clamps value to [low, high] and stores it in current unless it equals the
// current value under Qt's fuzzy comparison; true when it was stored.
bool assignClamped(double &current, double value, double low, double high);

// True when a value differs from 0 by more than 1e-12.
bool isNonZero(double value);

} // namespace VideoAdjust
