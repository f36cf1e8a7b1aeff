#pragma once

#include "qml/CardClock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtQuick/QQuickItem>

#include <cstdint>

// The frame path of one device card. It listens to the phone's decoded frames
// on the emitting call itself, because the plane memory is released as soon as
// the signal returns: each frame the card shows is handed to the loaded video
// item, which copies it, before the emission ends. It keeps the card's video
// state (frame size, frame count and rate) and reports frame sizes to the
// phone. The phone may be a local session or a shared group's phone; only the
// members it offers are used.
class VideoFramePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QObject *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(bool embeddedBigMode READ embeddedBigMode WRITE setEmbeddedBigMode NOTIFY embeddedBigModeChanged)
    Q_PROPERTY(CardClock *clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(QSize currentFrameSize READ currentFrameSize NOTIFY currentFrameSizeChanged)
    Q_PROPERTY(bool hasVideoFrame READ hasVideoFrame NOTIFY currentFrameSizeChanged)
    Q_PROPERTY(int fpsCounter READ fpsCounter NOTIFY fpsCounterChanged)
    Q_PROPERTY(double currentFps READ currentFps NOTIFY currentFpsChanged)
    Q_PROPERTY(double lastFpsTime READ lastFpsTime NOTIFY lastFpsTimeChanged)

public:
    explicit VideoFramePresenter(QObject *parent = nullptr);

    QObject *device() const { return m_device; }
    void setDevice(QObject *device);
    // The item whose visibility decides whether frames are shown.
    QQuickItem *surface() const { return m_surface; }
    void setSurface(QQuickItem *surface);
    // The loaded video item; frames go to its present(), clearing to its clearFrame().
    QObject *renderer() const { return m_renderer; }
    void setRenderer(QObject *renderer);
    bool embeddedBigMode() const { return m_embeddedBigMode; }
    void setEmbeddedBigMode(bool embedded);
    // Null means the process's steady clock.
    CardClock *clock() const { return m_clock; }
    void setClock(CardClock *clock);

    QSize currentFrameSize() const { return m_frameSize; }
    bool hasVideoFrame() const { return m_frameSize.width() > 0 && m_frameSize.height() > 0; }
    int fpsCounter() const { return m_fpsCounter; }
    double currentFps() const { return m_currentFps; }
    double lastFpsTime() const { return m_lastFpsTime; }

Q_SIGNALS:
    void deviceChanged();
    void surfaceChanged();
    void rendererChanged();
    void embeddedBigModeChanged();
    void clockChanged();
    void currentFrameSizeChanged();
    void fpsCounterChanged();
    void currentFpsChanged();
    void lastFpsTimeChanged();

public Q_SLOTS:
    // Same parameter types as the phones' frame signal, so the two connect.
    void presentFrame(int width, int height, const uint8_t *yData, int yStride, const uint8_t *uData, int uStride,
                      const uint8_t *vData, int vStride);
    void clearVideoFrame();

private:
    bool showsDevice() const;
    double now() const;
    void setFrameSize(QSize size);
    void setFpsCounter(int count);
    void setCurrentFps(double fps);
    void setLastFpsTime(double time);

    QPointer<QObject> m_device;
    QPointer<QQuickItem> m_surface;
    QPointer<QObject> m_renderer;
    QPointer<CardClock> m_clock;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_clearConnection;
    // Method indices resolved once per object, -1 where the member is missing.
    int m_presentIndex = -1;
    int m_clearFrameIndex = -1;
    int m_setFrameSizeIndex = -1;
    bool m_embeddedBigMode = false;
    QSize m_frameSize{0, 0};
    int m_fpsCounter = 0;
    double m_currentFps = 0.0;
    double m_lastFpsTime = 0.0;
};
