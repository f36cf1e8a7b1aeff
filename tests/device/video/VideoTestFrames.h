#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QColor>

#include <algorithm>
#include <cmath>

// I420 test frames with padded rows, and the colours the two conversions of
// the video items give for one (Y, U, V) sample.
struct TestFrame
{
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    QByteArray y;
    QByteArray u;
    QByteArray v;

    const uchar *yData() const { return reinterpret_cast<const uchar *>(y.constData()); }
    const uchar *uData() const { return reinterpret_cast<const uchar *>(u.constData()); }
    const uchar *vData() const { return reinterpret_cast<const uchar *>(v.constData()); }
};

struct Yuv
{
    int y;
    int u;
    int v;
};

// Four quadrants (top-left, top-right, bottom-left, bottom-right); width and
// height are multiples of 4 so every chroma sample lies inside one quadrant.
// Each row carries `padding` bytes of 0xEE past its end.
inline TestFrame quadrantFrame(int width, int height, const Yuv (&quadrants)[4], int padding = 16)
{
    TestFrame frame;
    frame.width = width;
    frame.height = height;
    frame.yStride = width + padding;
    frame.uStride = frame.vStride = (width + 1) / 2 + padding;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    frame.y = QByteArray(frame.yStride * height, char(0xEE));
    frame.u = QByteArray(frame.uStride * ch, char(0xEE));
    frame.v = QByteArray(frame.vStride * ch, char(0xEE));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            frame.y[r * frame.yStride + c] = char(quadrants[(r >= height / 2) * 2 + (c >= width / 2)].y);
    }
    for (int r = 0; r < ch; ++r) {
        for (int c = 0; c < cw; ++c) {
            const Yuv &q = quadrants[(r >= ch / 2) * 2 + (c >= cw / 2)];
            frame.u[r * frame.uStride + c] = char(q.u);
            frame.v[r * frame.vStride + c] = char(q.v);
        }
    }
    return frame;
}

inline TestFrame solidFrame(int width, int height, Yuv colour, int padding = 0)
{
    const Yuv quadrants[4] = {colour, colour, colour, colour};
    return quadrantFrame(width, height, quadrants, padding);
}

// Full-range BT.601 as the shaders compute it, in 0 .. 255.
inline QColor fullRangeColour(Yuv s, double brightness = 0.0, double saturation = 1.0)
{
    const double y = std::clamp(s.y / 255.0 + brightness, 0.0, 1.0);
    const double u = (s.u / 255.0 - 0.5) * saturation;
    const double v = (s.v / 255.0 - 0.5) * saturation;
    const auto to8 = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return QColor(to8(y + 1.402 * v), to8(y - 0.344136 * u - 0.714136 * v), to8(y + 1.772 * u));
}

// Limited-range BT.601 in integers, as the software path computes it.
inline QColor limitedRangeColour(Yuv s, double brightness = 0.0, double saturation = 1.0)
{
    const int offset = int(std::lround(std::clamp(brightness, -0.25, 0.25) * 255.0));
    const double gain = std::clamp(saturation, 0.0, 2.0);
    const int c = 298 * (std::clamp(s.y + offset, 16, 235) - 16) + 128;
    const int u = int(std::lround(gain * (s.u - 128)));
    const int v = int(std::lround(gain * (s.v - 128)));
    const auto to8 = [](int sum) { return sum < 0 ? 0 : std::min(sum >> 8, 255); };
    return QColor(to8(c + 409 * v), to8(c - 100 * u - 208 * v), to8(c + 516 * u));
}

inline int colourDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
