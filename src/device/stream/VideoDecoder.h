#pragma once

#include "device/stream/FrameImage.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

class StreamOwner;
class VideoDemuxer;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Decodes one phone's video on the phone's decoder thread with the context
// its VideoDemuxer opened, and offers each picture through a one-picture
// mailbox: a newer picture replaces one the interface has not taken, and
// frameDeliveryRequested() is sent only when the slot was empty, so decoding
// never waits for the interface. Keeps the last picture for snapshots and
// screenshots. Every AVFrame* it hands out is a new reference the caller frees.
class VideoDecoder : public QObject
{
    Q_OBJECT

public:
    struct MailboxCounters
    {
        qint64 decoded = 0;
        qint64 delivered = 0;
        qint64 droppedBeforeUi = 0;
        qint64 lastDeliveryWaitMs = 0;
        qint64 lastDeliveryWaitNs = 0;
        bool pending = false;
    };

    static constexpr qint64 kMailboxTraceIntervalMs = 1000;

    explicit VideoDecoder(StreamOwner *device, QObject *parent = nullptr);
    ~VideoDecoder() override;

    // Owner's thread, before the first packet.
    void setDemuxer(VideoDemuxer *demuxer);

    // Decoder thread; the packet stays the caller's.
    void decodePacket(AVPacket *packet);

    // Any thread (the interface's): the waiting picture or null.
    AVFrame *takePendingFrame();
    MailboxCounters mailboxCounters() const;

    // Decoder thread.
    Q_INVOKABLE void takeScreenshot();
    Q_INVOKABLE QImage latestFrameImage();
    AVFrame *cloneLatestFrame();
    qint64 decodedFrameCount() const;
    void setStopped(bool stopped);

Q_SIGNALS:
    void frameDeliveryRequested();

private:
    AVCodecContext *codecContext() const;
    void receiveFrames(AVCodecContext *context);
    void deliverFrame(AVFrame *picture);

    AVFrame *m_decodeFrame = nullptr;
    StreamOwner *m_device = nullptr;
    VideoDemuxer *m_demuxer = nullptr;
    bool m_stopped = false;
    FrameScaler m_scaler;
    AVFrame *m_latestFrame = nullptr;

    mutable QMutex m_mailboxMutex;
    AVFrame *m_pendingFrame = nullptr;
    bool m_deliveryRequested = false;
    qint64 m_decodedCount = 0;
    qint64 m_deliveredCount = 0;
    qint64 m_droppedBeforeUiCount = 0;
    qint64 m_pendingSinceNs = 0;
    qint64 m_lastDeliveryWaitMs = 0;
    qint64 m_lastDeliveryWaitNs = 0;

    QElapsedTimer m_waitClock;
    QElapsedTimer m_mailboxLogTimer;
    QString m_serial;
    QPointer<QObject> m_deviceObject;
    // The context decoded with, handed back to the reader that frees it.
    const void *m_decodedWith = nullptr;
};
