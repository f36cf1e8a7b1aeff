#pragma once

#include "device/stream/ScrcpyStreamFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>

class QTcpSocket;
class StreamOwner;
class StreamRecorder;
class VideoDecoder;
struct AVCodecContext;

// Reads one phone's scrcpy video connection on the main thread: consumes the
// device header, opens the decoder context for the announced codec, cuts the
// rest into packets in Annex B form and hands each to the recorder, to the
// video decoder on its thread (a new reference, by a queued call) and to the
// phone's sharing peers (a byte copy). One drain handles at most 80 packets
// or about 5 ms, then continues from the event loop.
class VideoDemuxer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPacketBudget = 80;
    static constexpr qint64 kDrainTimeBudgetNs = 5'000'000;
    static constexpr qsizetype kBacklogBufferBytes = 2 * 1024 * 1024;
    static constexpr qint64 kBacklogTraceIntervalMs = 1000;

    VideoDemuxer(QTcpSocket *socket, StreamRecorder *recorder, VideoDecoder *decoder, StreamOwner *device);
    ~VideoDemuxer() override;

    // Stops reading: later readyRead signals and a queued drain do nothing.
    // Neither closes the socket nor clears the buffer.
    void stop();

    // Owned by the reader; used by the decoder on its thread and by the recorder.
    AVCodecContext *codecContext() const { return m_codecContext.load(std::memory_order_acquire); }
    int initialWidth() const { return m_initialWidth; }
    int initialHeight() const { return m_initialHeight; }
    QString deviceName() const { return m_deviceName; }
    QByteArray codecTag() const { return m_codecTag; }
    bool handshakeDone() const { return m_handshakeDone; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private Q_SLOTS:
    void read();

private:
    bool consumeHandshake();
    void drainBufferedPackets();
    // Moves what the socket holds into the buffer, up to its cap.
    qsizetype pullFromSocket();
    bool hasCompletePacketOrInvalidHeader() const;
    QString serial() const;

    QPointer<QTcpSocket> m_socket;
    quint32 m_handshakeDone = 0;
    ScrcpyStream::PacketBuffer m_buffer{ScrcpyStream::kVideoBufferCap};
    bool m_drainScheduled = false;
    bool m_stopped = false;
    QElapsedTimer m_backlogLogTimer;
    // Published once configured; read by the decoder thread.
    std::atomic<AVCodecContext *> m_codecContext{nullptr};
    StreamRecorder *m_recorder = nullptr;
    QPointer<VideoDecoder> m_decoder;
    StreamOwner *m_device = nullptr;
    QString m_deviceName;
    QByteArray m_codecTag;
    qint32 m_initialWidth = 0;
    qint32 m_initialHeight = 0;
    bool m_capWarned = false;
};
