#include "device/control/PhonePointerHid.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxFrameSide = 32768;
constexpr double kSameAspectTolerance = 0.02;
// Eight logical steps per pixel up to this larger side (3640 x 8 = 29120).
constexpr int kFinestSideLimit = 3641;
constexpr int kFinestFactor = 8;
constexpr int kScaledSideLimit = 16384;
constexpr int kLogicalMax = 32767;

constexpr int kXMaxOffset = 37;
constexpr int kYMaxOffset = 50;

// 26 WW at 36 and 26 HH at 49 are filled in for the logical size.
constexpr unsigned char kDescriptorTemplate[kPhonePointerDescriptorSize] = {
    0x05, 0x0D,       // Usage Page (Digitizers)
    0x09, 0x01,       // Usage (Digitizer)
    0xA1, 0x01,       // Collection (Application)
    0x09, 0x20,       //   Usage (Stylus)
    0xA1, 0x00,       //   Collection (Physical)
    0x09, 0x42,       //     Usage (Tip Switch)
    0x09, 0x32,       //     Usage (In Range)
    0x15, 0x00,       //     Logical Minimum (0)
    0x25, 0x01,       //     Logical Maximum (1)
    0x75, 0x01,       //     Report Size (1)
    0x95, 0x02,       //     Report Count (2)
    0x81, 0x02,       //     Input (Data, Variable, Absolute)
    0x75, 0x06,       //     Report Size (6)
    0x95, 0x01,       //     Report Count (1)
    0x81, 0x03,       //     Input (Constant, Variable, Absolute): padding
    0x05, 0x01,       //     Usage Page (Generic Desktop)
    0x09, 0x30,       //     Usage (X)
    0x15, 0x00,       //     Logical Minimum (0)
    0x26, 0x00, 0x00, //     Logical Maximum (W - 1)
    0x75, 0x10,       //     Report Size (16)
    0x95, 0x01,       //     Report Count (1)
    0x81, 0x02,       //     Input (Data, Variable, Absolute)
    0x09, 0x31,       //     Usage (Y)
    0x15, 0x00,       //     Logical Minimum (0)
    0x26, 0x00, 0x00, //     Logical Maximum (H - 1)
    0x75, 0x10,       //     Report Size (16)
    0x95, 0x01,       //     Report Count (1)
    0x81, 0x02,       //     Input (Data, Variable, Absolute)
    0xC0,             //   End Collection
    0xC0,             // End Collection
};

int positionOnAxis(double ratio, int length)
{
    const double v = ratio * (length - 1);
    if (!std::isfinite(v))
        return 0;
    const qint64 rounded = qint64(v < 0 ? v - 0.5 : v + 0.5);
    return int(std::clamp<qint64>(rounded, 0, std::max(0, length - 1)));
}

} // namespace

QSize phonePointerLogicalSize(const QSize &frameSize, const QSize &screenSize)
{
    int d = frameSize.width();
    int e = frameSize.height();
    if (d < 2 || e < 2 || std::max(d, e) >= kMaxFrameSide)
        return {};

    if (screenSize.width() >= 2 && screenSize.height() >= 2) {
        const int smaller = std::min(screenSize.width(), screenSize.height());
        const int larger = std::max(screenSize.width(), screenSize.height());
        const int l = d < e ? smaller : larger;
        const int m = d < e ? larger : smaller;
        const double screenAspect = double(l) / m;
        const double frameAspect = double(d) / e;
        if (std::abs(frameAspect - screenAspect) / screenAspect < kSameAspectTolerance && larger < kMaxFrameSide) {
            d = l;
            e = m;
        }
    }

    const int f = std::max(d, e);
    const int factor = f < kFinestSideLimit ? kFinestFactor : f < kScaledSideLimit ? kLogicalMax / f : 1;
    return {d * factor, e * factor};
}

QByteArray phonePointerReportDescriptor(const QSize &logicalSize)
{
    QByteArray descriptor(reinterpret_cast<const char *>(kDescriptorTemplate), kPhonePointerDescriptorSize);
    qToLittleEndian<quint16>(quint16(logicalSize.width() - 1), descriptor.data() + kXMaxOffset);
    qToLittleEndian<quint16>(quint16(logicalSize.height() - 1), descriptor.data() + kYMaxOffset);
    return descriptor;
}

QPoint phonePointerPosition(double xRatio, double yRatio, const QSize &logicalSize)
{
    return {positionOnAxis(xRatio, logicalSize.width()), positionOnAxis(yRatio, logicalSize.height())};
}

QByteArray phonePointerReport(bool inRange, const QPoint &position)
{
    QByteArray report(kPhonePointerReportSize, '\0');
    report[0] = char(inRange ? 0x02 : 0x00);
    qToLittleEndian<quint16>(quint16(position.x()), report.data() + 1);
    qToLittleEndian<quint16>(quint16(position.y()), report.data() + 3);
    return report;
}
