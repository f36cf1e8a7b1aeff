#include "device/stream/FrameImage.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr qsizetype kRowAlignment = 64;
constexpr qsizetype kTailPadding = 256;

} // namespace

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_context);
}

SwsContext *FrameScaler::contextFor(int sourceWidth, int sourceHeight, int sourceFormat, int targetWidth,
                                    int targetHeight)
{
    if (m_context && m_sourceWidth == sourceWidth && m_sourceHeight == sourceHeight
        && m_sourceFormat == sourceFormat && m_targetWidth == targetWidth && m_targetHeight == targetHeight)
        return m_context;
    sws_freeContext(m_context);
    m_context = sws_getContext(sourceWidth, sourceHeight, AVPixelFormat(sourceFormat), targetWidth, targetHeight,
                               AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_sourceFormat = sourceFormat;
    m_targetWidth = targetWidth;
    m_targetHeight = targetHeight;
    return m_context;
}

QSize frameImageTargetSize(QSize pictureSize, int maxWidth)
{
    const int width = pictureSize.width();
    const int height = pictureSize.height();
    if (maxWidth >= 1 && maxWidth <= width - 1)
        return QSize(maxWidth, int(qint64(height) * maxWidth / width));
    return pictureSize;
}

QImage scalerRgbImage(QSize size)
{
    if (size.isEmpty())
        return {};
    const qsizetype stride = (qsizetype(size.width()) * 3 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    auto *pixels = static_cast<uchar *>(av_malloc(size_t(stride * size.height() + kTailPadding)));
    if (!pixels)
        return {};
    return QImage(pixels, size.width(), size.height(), stride, QImage::Format_RGB888,
                  [](void *data) { av_free(data); }, pixels);
}

QImage frameToImage(const AVFrame *picture, int maxWidth, FrameScaler &scaler)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return {};
    const QSize target = frameImageTargetSize(QSize(picture->width, picture->height), maxWidth);
    if (target.isEmpty())
        return {};
    SwsContext *context =
        scaler.contextFor(picture->width, picture->height, picture->format, target.width(), target.height());
    if (!context) {
        qWarning("Failed to create SwsContext for screenshot");
        return {};
    }
    QImage image = scalerRgbImage(target);
    if (image.isNull())
        return {};
    uint8_t *destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(context, picture->data, picture->linesize, 0, picture->height, destination, destinationStride);
    return image;
}
