#pragma once

#include "device/stream/ScrcpyStreamFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class AudioDecoder;
class QTcpSocket;
class StreamRecorder;
struct AVCodecContext;

// Reads one phone's scrcpy audio connection on the main thread: consumes the
// codec header, opens the decoder context, and cuts the rest into packets for
// the recorder and, decoded at once on this thread, for the AudioDecoder.
// Configuration packets reopen the context with their payload as extradata.
// One turn handles at most 50 packets; further complete packets are handled
// in later turns from the event loop.
class AudioDemuxer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPacketBudget = 50;

    AudioDemuxer(QTcpSocket *socket, StreamRecorder *recorder, AudioDecoder *decoder);
    ~AudioDemuxer() override;

    // Owned by the reader; used by the AudioDecoder and by the recorder.
    AVCodecContext *codecContext() const { return m_codecContext; }
    QByteArray codecIdBytes() const { return m_codecIdBytes; }
    bool handshakeDone() const { return m_handshakeDone; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private Q_SLOTS:
    void read();

private:
    bool consumeHandshake();
    void drainBufferedPackets();
    void reopenWithExtradata(const uint8_t *data, int size);

    QPointer<QTcpSocket> m_socket;
    quint32 m_handshakeDone = 0;
    ScrcpyStream::PacketBuffer m_buffer{ScrcpyStream::kAudioBufferCap};
    AVCodecContext *m_codecContext = nullptr;
    StreamRecorder *m_recorder = nullptr;
    AudioDecoder *m_decoder = nullptr;
    QByteArray m_codecIdBytes;
    bool m_drainScheduled = false;
};
