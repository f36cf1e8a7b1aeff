#include "device/video/YuvPaintedItem.h"

#include "device/video/I420Image.h"

#include <QtCore/QMutexLocker>
#include <QtGui/QPainter>

YuvPaintedItem::YuvPaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setFillColor(Qt::black);
}

YuvPaintedItem::~YuvPaintedItem() = default;

qreal YuvPaintedItem::brightness() const
{
    QMutexLocker locker(&m_frameMutex);
    return m_brightness;
}

void YuvPaintedItem::setBrightness(qreal brightness)
{
    {
        QMutexLocker locker(&m_frameMutex);
        if (!VideoAdjust::assignClamped(m_brightness, brightness, VideoAdjust::kMinBrightness,
                                        VideoAdjust::kMaxBrightness))
            return;
    }
    Q_EMIT brightnessChanged();
    update();
}

qreal YuvPaintedItem::saturation() const
{
    QMutexLocker locker(&m_frameMutex);
    return m_saturation;
}

void YuvPaintedItem::setSaturation(qreal saturation)
{
    {
        QMutexLocker locker(&m_frameMutex);
        if (!VideoAdjust::assignClamped(m_saturation, saturation, VideoAdjust::kMinSaturation,
                                        VideoAdjust::kMaxSaturation))
            return;
    }
    Q_EMIT saturationChanged();
    update();
}

void YuvPaintedItem::present(int width, int height, const uchar *yData, int yStride, const uchar *uData,
                             int uStride, const uchar *vData, int vStride)
{
    if (width < 1 || height < 1 || yStride < 1 || uStride < 1 || vStride < 1 || !yData || !uData || !vData)
        return;
    {
        QMutexLocker locker(&m_frameMutex);
        if (m_framePending)
            return;
    }
    YuvFrameCopy frame = YuvFrameCopy::copy(width, height, yData, yStride, uData, uStride, vData, vStride);
    {
        QMutexLocker locker(&m_frameMutex);
        if (m_framePending)
            return;
        m_pendingFrame = std::move(frame);
        m_framePending = true;
    }
    update();
}

void YuvPaintedItem::clearFrame()
{
    {
        QMutexLocker locker(&m_frameMutex);
        m_pendingFrame = {};
        m_framePending = false;
        m_lastImage = QImage();
    }
    update();
}

void YuvPaintedItem::paint(QPainter *painter)
{
    const QRectF bounds = boundingRect();
    painter->fillRect(bounds, Qt::black);
    YuvFrameCopy frame;
    double brightness = 0.0;
    double saturation = 1.0;
    {
        QMutexLocker locker(&m_frameMutex);
        brightness = m_brightness;
        saturation = m_saturation;
        if (m_framePending) {
            frame = std::move(m_pendingFrame);
            m_pendingFrame = {};
            m_framePending = false;
        }
    }
    if (frame.isValid()) {
        QImage image = i420ToImage(frame.width, frame.height, reinterpret_cast<const uchar *>(frame.Y.constData()),
                                   frame.yStride, reinterpret_cast<const uchar *>(frame.U.constData()),
                                   frame.uStride, reinterpret_cast<const uchar *>(frame.V.constData()),
                                   frame.vStride, brightness, saturation);
        if (!image.isNull()) {
            QMutexLocker locker(&m_frameMutex);
            m_lastImage = std::move(image);
        }
    }
    QImage image;
    {
        QMutexLocker locker(&m_frameMutex);
        image = m_lastImage;
    }
    if (!image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(bounds, image);
    }
}
