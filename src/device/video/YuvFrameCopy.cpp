#include "device/video/YuvFrameCopy.h"

#include <QtCore/QtNumeric>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void copyPlane(QByteArray &target, const uchar *source, int stride, int rowBytes, int rows)
{
    target.resize(qsizetype(rowBytes) * rows);
    char *out = target.data();
    for (int row = 0; row < rows; ++row)
        std::memcpy(out + qsizetype(row) * rowBytes, source + qsizetype(row) * stride, size_t(rowBytes));
}

} // namespace

YuvFrameCopy YuvFrameCopy::copy(int width, int height, const uchar *yData, int yStride, const uchar *uData,
                                int uStride, const uchar *vData, int vStride)
{
    YuvFrameCopy frame;
    if (width < 1 || height < 1 || !yData || !uData || !vData)
        return frame;
    const int cw = chromaWidth(width);
    const int ch = chromaHeight(height);
    frame.width = width;
    frame.height = height;
    frame.yStride = width;
    frame.uStride = cw;
    frame.vStride = cw;
    copyPlane(frame.Y, yData, yStride, width, height);
    copyPlane(frame.U, uData, uStride, cw, ch);
    copyPlane(frame.V, vData, vStride, cw, ch);
    return frame;
}

namespace VideoAdjust {

bool assignClamped(double &current, double value, double low, double high)
{
    const double clamped = std::clamp(value, low, high);
    if (qFuzzyCompare(clamped, current))
        return false;
    // qFuzzyCompare never matches 0 against a tiny value; values this close
    // to 0 count as 0 too.
    if (std::abs(clamped) <= 1e-12 && std::abs(current) <= 1e-12)
        return false;
    current = clamped;
    return true;
}

bool isNonZero(double value) { return std::abs(value) > 1e-12; }

} // namespace VideoAdjust
