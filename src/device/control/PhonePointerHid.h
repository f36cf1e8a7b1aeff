#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QtTypes>

// The phone pointer as a HID device: a stylus that hovers (in range, tip
// never down), which the phone shows as a pointer. Pure functions for its
// coordinate space, report descriptor and input report.

inline constexpr quint16 kPhonePointerUhidId = 4;
inline constexpr quint16 kPhonePointerVendorId = 0x1D6B;
inline constexpr quint16 kPhonePointerProductId = 0x0C01;
inline constexpr char kPhonePointerUhidName[] = "Korvan Pointer";
inline constexpr int kPhonePointerDescriptorSize = 60;
inline constexpr int kPhonePointerReportSize = 5;

// The pointer's coordinate space for a decoded frame of frameSize: the
// phone's physical screen (screenSize, turned like the frame) when the frame
// is a scaled picture of the whole screen (aspect ratios within 2 %),
// otherwise the frame, times up to eight logical steps per pixel so that the
// larger side stays at most 32767 (the descriptor's maxima are signed 16-bit
// items). An empty size when the frame allows no pointer: a side below 2, or
// the larger side 32768 or more.
QSize phonePointerLogicalSize(const QSize &frameSize, const QSize &screenSize);
// The 60-byte descriptor with logical maxima W - 1 and H - 1.
QByteArray phonePointerReportDescriptor(const QSize &logicalSize);
// Ratios of the view to a point of the logical space, halves away from
// zero, limited to 0..W - 1 and 0..H - 1.
QPoint phonePointerPosition(double xRatio, double yRatio, const QSize &logicalSize);
// Byte 0: bit 1 in range; then X and Y little-endian.
QByteArray phonePointerReport(bool inRange, const QPoint &position);
