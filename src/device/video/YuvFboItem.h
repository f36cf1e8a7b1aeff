#pragma once

#include "device/video/YuvFrameCopy.h"

#include <QtCore/QMutex>
#include <QtQuick/QQuickFramebufferObject>

#include <cstdint>

// Draws I420 frames with an OpenGL shader into a framebuffer object; used
// when the whole program runs on OpenGL. Keeps only the newest frame: when
// the renderer falls behind, frames are replaced before they are drawn.
class YuvFboItem : public QQuickFramebufferObject
{
    Q_OBJECT
    Q_PROPERTY(qreal brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(qreal saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(qreal renderedFps READ renderedFps NOTIFY renderedFpsChanged)

public:
    explicit YuvFboItem(QQuickItem *parent = nullptr);
    ~YuvFboItem() override;

    qreal brightness() const { return m_brightness; }
    void setBrightness(qreal brightness);
    qreal saturation() const { return m_saturation; }
    void setSaturation(qreal saturation);
    qreal renderedFps() const { return m_renderedFps; }
    // Frames the renderer has taken to draw since the item was made. Written
    // while the interface thread waits for the scene graph's synchronisation,
    // so it is read there without a lock.
    qint64 drawnFrameCount() const { return m_drawnFrameCount; }

    Renderer *createRenderer() const override;

Q_SIGNALS:
    void brightnessChanged();
    void saturationChanged();
    void renderedFpsChanged();

public Q_SLOTS:
    // The planes are read only during the call; strides are not examined.
    void present(int w, int h, const uint8_t *y, int strideY, const uint8_t *u, int strideU, const uint8_t *v,
                 int strideV);
    void clearFrame();

private Q_SLOTS:
    void updateRenderedFps(double fps);

private:
    friend class YuvFboRenderer;

    QMutex m_frameMutex;
    YuvFrameCopy m_latestFrame;
    bool m_frameDirty = false;
    double m_brightness = 0.0;
    double m_saturation = 1.0;
    double m_renderedFps = 0.0;
    qint64 m_drawnFrameCount = 0;
};
