#include "VisionTestFrames.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace VisionTestFrames {

QImage noiseFrame(QSize size, quint32 seed)
{
    QImage frame(size, QImage::Format_RGB888);
    QRandomGenerator generator(seed);
    const int lineBytes = frame.width() * 3;
    std::vector<quint32> words((lineBytes + 3) / 4);
    for (int y = 0; y < frame.height(); ++y) {
        generator.fillRange(words.data(), words.size());
        std::memcpy(frame.scanLine(y), words.data(), lineBytes);
    }
    return frame;
}

QImage texturedPatch(QSize size, int phase)
{
    QImage patch(size, QImage::Format_RGB888);
    for (int y = 0; y < patch.height(); ++y) {
        uchar *line = patch.scanLine(y);
        for (int x = 0; x < patch.width(); ++x) {
            // Smooth shading for the correlation, sharp blocks for the edge
            // and gradient maps.
            const bool block = ((x + 2 * phase) / 7 + (y + phase) / 5) % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                const double shade = 72.0 + 70.0 * std::sin(x * 0.21 + c + phase)
                    * std::cos(y * 0.17 + 2.0 * c + phase);
                line[x * 3 + c] = static_cast<uchar>(std::lround(shade + (block ? 60.0 : 0.0)));
            }
        }
    }
    return patch;
}

QImage brightened(const QImage &image, int delta)
{
    QImage result = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < result.height(); ++y) {
        uchar *line = result.scanLine(y);
        for (int x = 0; x < result.width() * 3; ++x)
            line[x] = static_cast<uchar>(std::clamp(line[x] + delta, 0, 255));
    }
    return result;
}

QImage uniformImage(QSize size, QRgb color)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

void paste(QImage &frame, const QImage &patch, QPoint topLeft)
{
    const QImage source = patch.convertToFormat(frame.format());
    const int bytesPerPixel = frame.depth() / 8;
    for (int y = 0; y < source.height(); ++y) {
        std::copy_n(source.constScanLine(y), source.width() * bytesPerPixel,
                    frame.scanLine(topLeft.y() + y) + topLeft.x() * bytesPerPixel);
    }
}

} // namespace VisionTestFrames
