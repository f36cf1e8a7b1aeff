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
// device header, opens the decoder context for the announced codec, reads the
// rest packet by packet (each payload straight from the socket into the
// packet's own bytes), brings it to Annex B form and hands it to the recorder,
// to the video decoder on its thread (a new reference, by a queued call) and
// to the phone's sharing peers (the same bytes). One drain handles at most 80
// packets or about 5 ms, then continues from the event loop.
class VideoDemuxer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPacketBudget = 80;
    static constexpr qint64 kDrainTimeBudgetNs = 5'000'000;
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
    // Received bytes the reader holds: the device header until it is
    // complete, then the packet being read.
    qsizetype bufferedBytes() const { return m_buffer.size() + m_headerFilled + m_payloadFilled; }

private Q_SLOTS:
    void read();

private:
    enum class ReadStatus { NeedMore, InvalidLength, Packet };

    bool consumeHandshake();
    void drainBufferedPackets();
    // Reads what the socket holds of the packet being read; a whole payload
    // leaves the bytes in m_payload and the header in m_header.
    ReadStatus readPacket();
    void handOn(QByteArray payload);
    void warnWhenHeldBack();
    QString serial() const;

    QPointer<QTcpSocket> m_socket;
    quint32 m_handshakeDone = 0;
    // Only the device header passes through here; packets are read in place.
    ScrcpyStream::PacketBuffer m_buffer{ScrcpyStream::kDeviceHeaderSize};
    char m_headerBytes[ScrcpyStream::kPacketHeaderSize] = {};
    qsizetype m_headerFilled = 0;
    ScrcpyStream::PacketHeader m_header;
    QByteArray m_payload;
    qsizetype m_payloadFilled = 0;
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
