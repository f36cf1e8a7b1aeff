#pragma once

#include "device/video/YuvFrameCopy.h"

#include <QtCore/QMutex>
#include <QtQuick/QQuickRhiItem>

#include <deque>

// Draws I420 frames through Qt's rendering hardware interface with the
// precompiled shader pack: planes go to three R8 textures, the fragment stage
// converts with full-range BT.601 and applies brightness and saturation.
// Frames are copied in present() and queued (at most two, the newest win)
// for the renderer on the render thread.
class YuvRhiItem : public QQuickRhiItem
{
    Q_OBJECT
    Q_PROPERTY(qreal brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(qreal saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(qreal renderedFps READ renderedFps NOTIFY renderedFpsChanged)

public:
    static constexpr int kMaxQueuedFrames = 2;

    explicit YuvRhiItem(QQuickItem *parent = nullptr);
    ~YuvRhiItem() override;

    qreal brightness() const { return m_brightness; }
    void setBrightness(qreal brightness);
    qreal saturation() const { return m_saturation; }
    void setSaturation(qreal saturation);
    qreal renderedFps() const { return m_renderedFps; }
    // Frames the renderer has taken to draw since the item was made. Written
    // while the interface thread waits for the scene graph's synchronisation,
    // so it is read there without a lock.
    qint64 drawnFrameCount() const { return m_drawnFrameCount; }

Q_SIGNALS:
    void brightnessChanged();
    void saturationChanged();
    void renderedFpsChanged();

public Q_SLOTS:
    // The planes are read only during the call.
    void present(int width, int height, const uchar *yData, int yStride, const uchar *uData, int uStride,
                 const uchar *vData, int vStride);
    void clearFrame();

private Q_SLOTS:
    void updateRenderedFps(double fps);

protected:
    QQuickRhiItemRenderer *createRenderer() override;

private:
    friend class YuvRhiRenderer;

    QMutex m_frameMutex;
    std::deque<YuvFrameCopy> m_frameQueue;
    quint32 m_overflowCount = 0;
    bool m_clearPending = false;
    double m_brightness = 0.0;
    double m_saturation = 1.0;
    double m_renderedFps = 0.0;
    qint64 m_drawnFrameCount = 0;
};
