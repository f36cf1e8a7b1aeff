#include "device/video/I420Image.h"

#include "device/video/YuvFrameCopy.h"

#include <algorithm>
#include <cmath>

namespace {

int roundHalfAway(double value) { return int(std::lround(value)); }

quint32 channel(int sum)
{
    if (sum < 0)
        return 0;
    return quint32(std::min(sum >> 8, 255));
}

} // namespace

QImage i420ToImage(int width, int height, const uchar *y, int yStride, const uchar *u, int uStride, const uchar *v,
                   int vStride, double brightness, double saturation)
{
    if (width < 1 || height < 1 || yStride < 1 || uStride < 1 || vStride < 1 || !y || !u || !v)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int offset = roundHalfAway(std::clamp(brightness, VideoAdjust::kMinBrightness, VideoAdjust::kMaxBrightness)
                                     * 255.0);
    const double s = std::clamp(saturation, VideoAdjust::kMinSaturation, VideoAdjust::kMaxSaturation);

    for (int row = 0; row < height; ++row) {
        const uchar *yRow = y + qsizetype(row) * yStride;
        const uchar *uRow = u + qsizetype(row / 2) * uStride;
        const uchar *vRow = v + qsizetype(row / 2) * vStride;
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const int luma = std::clamp(int(yRow[column]) + offset, 16, 235);
            const int c = 298 * luma - 4640;
            const int uc = roundHalfAway(s * (int(uRow[column / 2]) - 128));
            const int vc = roundHalfAway(s * (int(vRow[column / 2]) - 128));
            const quint32 r = channel(c + 409 * vc);
            const quint32 g = channel(c - 100 * uc - 208 * vc);
            const quint32 b = channel(c + 516 * uc);
            out[column] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}
