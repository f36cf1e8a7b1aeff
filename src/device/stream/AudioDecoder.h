#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class AudioDemuxer;
class StreamOwner;
struct AVFrame;
struct AVPacket;
struct AVCodecContext;

// Decodes a phone's audio packets on the main thread with the context of its
// AudioDemuxer and emits every decoded block. The receiver of frameDecoded
// owns the block and frees it with av_frame_free.
class AudioDecoder : public QObject
{
    Q_OBJECT

public:
    // The parent, when it is the phone's session (a StreamOwner), gives the
    // serial for log messages.
    explicit AudioDecoder(QObject *parent = nullptr);
    ~AudioDecoder() override;

    void setDemuxer(AudioDemuxer *demuxer);
    void decodePacket(const AVPacket *packet);

Q_SIGNALS:
    void frameDecoded(AVFrame *frame);

private:
    AVCodecContext *codecContext() const;
    void receiveFrames(AVCodecContext *context);
    QString serial() const;

    AVFrame *m_decodeFrame = nullptr;
    StreamOwner *m_device = nullptr;
    AudioDemuxer *m_demuxer = nullptr;
};
