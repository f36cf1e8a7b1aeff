#pragma once

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtGui/QImage>

// Synthetic phone frames for the vision tests: noise that matches nothing
// well, with textured patches pasted where a test wants them.
namespace VisionTestFrames {

inline constexpr QSize kPhoneFrameSize{1080, 2400};

// RGB888 noise, the same for the same seed.
QImage noiseFrame(QSize size = kPhoneFrameSize, quint32 seed = 7);
// A smooth texture whose channel values stay within 0..204, so that adding 51
// to every channel clips nothing.
QImage texturedPatch(QSize size, int phase = 0);
// image with every channel raised by delta.
QImage brightened(const QImage &image, int delta);
QImage uniformImage(QSize size, QRgb color);
void paste(QImage &frame, const QImage &patch, QPoint topLeft);

} // namespace VisionTestFrames
