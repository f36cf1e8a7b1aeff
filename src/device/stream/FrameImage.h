#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>

struct AVFrame;
struct SwsContext;

// A picture-to-RGB scaling context with the five values it was made for;
// reused while they stay the same. Used on one thread at a time.
class FrameScaler
{
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler &) = delete;
    FrameScaler &operator=(const FrameScaler &) = delete;

    // Null when the context cannot be made.
    SwsContext *contextFor(int sourceWidth, int sourceHeight, int sourceFormat, int targetWidth,
                           int targetHeight);

private:
    SwsContext *m_context = nullptr;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_sourceFormat = -1;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
};

// The picture's size, or, when maxWidth is between 1 and width - 1, maxWidth
// wide with the height scaled down in integers.
QSize frameImageTargetSize(QSize pictureSize, int maxWidth);

// An RGB888 image that libswscale may write into or read from: its converters
// work in whole vector blocks, past the last pixel of a row whose width is no
// multiple of their block, so rows are padded to 64 bytes and the buffer ends
// with a spare block. Null when the memory cannot be had.
QImage scalerRgbImage(QSize size);

// The picture as an RGB888 image of frameImageTargetSize; a null image when
// there is no picture, its size is not positive or no scaler can be made.
QImage frameToImage(const AVFrame *picture, int maxWidth, FrameScaler &scaler);
