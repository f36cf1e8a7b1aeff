#pragma once

#include "device/video/YuvFrameCopy.h"

#include <QtCore/QMutex>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

// Software fallback: converts a frame with i420ToImage when it is painted and
// draws the last converted image over the whole item. While one frame waits
// to be painted, newer frames are dropped.
class YuvPaintedItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(qreal brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(qreal saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)

public:
    explicit YuvPaintedItem(QQuickItem *parent = nullptr);
    ~YuvPaintedItem() override;

    qreal brightness() const;
    void setBrightness(qreal brightness);
    qreal saturation() const;
    void setSaturation(qreal saturation);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void brightnessChanged();
    void saturationChanged();

public Q_SLOTS:
    void present(int width, int height, const uchar *yData, int yStride, const uchar *uData, int uStride,
                 const uchar *vData, int vStride);
    void clearFrame();

private:
    mutable QMutex m_frameMutex;
    YuvFrameCopy m_pendingFrame;
    bool m_framePending = false;
    QImage m_lastImage;
    // Read by paint() on the render thread; written on the main thread.
    double m_brightness = 0.0;
    double m_saturation = 1.0;
};
