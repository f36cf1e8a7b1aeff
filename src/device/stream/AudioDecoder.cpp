#include "device/stream/AudioDecoder.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/AudioDemuxer.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/StreamOwner.h"

#include <QtCore/QMetaMethod>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

AudioDecoder::AudioDecoder(QObject *parent)
    : QObject(parent)
    , m_device(dynamic_cast<StreamOwner *>(parent))
{
    m_decodeFrame = av_frame_alloc();
}

AudioDecoder::~AudioDecoder()
{
    av_frame_free(&m_decodeFrame);
}

void AudioDecoder::setDemuxer(AudioDemuxer *demuxer)
{
    m_demuxer = demuxer;
}

QString AudioDecoder::serial() const
{
    return m_device ? m_device->adbConnectionSerial() : QString();
}

AVCodecContext *AudioDecoder::codecContext() const
{
    if (!m_demuxer) {
        qWarning("AudioDecoder: demuxer 未设置!");
        return nullptr;
    }
    return m_demuxer->codecContext();
}

void AudioDecoder::decodePacket(const AVPacket *packet)
{
    AVCodecContext *context = codecContext();
    if (!context || !m_decodeFrame || !avcodec_is_open(context))
        return;
    int rc = avcodec_send_packet(context, packet);
    if (rc == AVERROR(EAGAIN)) {
        receiveFrames(context);
        rc = avcodec_send_packet(context, packet);
    }
    if (rc >= 0) {
        receiveFrames(context);
        return;
    }
    KV_DEBUG(logAudio).noquote() << "audio send packet failed" << logField("serial=", serial())
                                 << logField("error=", ffmpegErrorText(rc)) << logField("code=", rc);
}

void AudioDecoder::receiveFrames(AVCodecContext *context)
{
    for (;;) {
        const int rc = avcodec_receive_frame(context, m_decodeFrame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            KV_DEBUG(logAudio).noquote() << "audio receive frame failed" << logField("serial=", serial())
                                         << logField("error=", ffmpegErrorText(rc)) << logField("code=", rc);
            break;
        }
        if (!isSignalConnected(QMetaMethod::fromSignal(&AudioDecoder::frameDecoded))) {
            // Nobody would own the block.
        } else if (AVFrame *block = av_frame_clone(m_decodeFrame)) {
            Q_EMIT frameDecoded(block);
        } else {
            KV_DEBUG(logAudio).noquote() << "audio decoder clone frame failed" << logField("serial=", serial());
        }
        av_frame_unref(m_decodeFrame);
    }
}
