#include "device/stream/AudioDemuxer.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/AudioDecoder.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/StreamOwner.h"
#include "device/stream/StreamReading.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cstring>

using namespace ScrcpyStream;

namespace {

constexpr int kSampleRate = 48000;

void setStereo48k(AVCodecContext *context)
{
    av_channel_layout_uninit(&context->ch_layout);
    av_channel_layout_from_mask(&context->ch_layout, AV_CH_LAYOUT_STEREO);
    context->sample_rate = kSampleRate;
}

} // namespace

AudioDemuxer::AudioDemuxer(QTcpSocket *socket, StreamRecorder *recorder, AudioDecoder *decoder)
    : m_socket(socket)
    , m_recorder(recorder)
    , m_decoder(decoder)
{
    if (socket) {
        socket->setReadBufferSize(kAudioBufferCap);
        connect(socket, &QTcpSocket::readyRead, this, &AudioDemuxer::read);
    }
}

AudioDemuxer::~AudioDemuxer()
{
    avcodec_free_context(&m_codecContext);
}

void AudioDemuxer::read()
{
    pullFromSocket(m_socket, m_buffer);
    if (!m_handshakeDone && !consumeHandshake())
        return;
    drainBufferedPackets();
}

bool AudioDemuxer::consumeHandshake()
{
    if (m_buffer.size() < kAudioHeaderSize)
        return false;
    const QByteArrayView view = m_buffer.view();
    m_codecIdBytes = view.first(kAudioHeaderSize).toByteArray();
    const quint32 codecId = readBigEndian32(view.data());
    m_buffer.consume(kAudioHeaderSize);
    m_handshakeDone = 1;

    const AudioCodecInfo info = audioCodecForId(codecId);
    KV_DEBUG(logAudio).noquote() << logField("audio handshake codecId=", QString::number(codecId, 16))
                                 << logField("avCodecId=", info.avCodecId);
    if (!info.known) {
        qWarning().noquote() << "[Audio] 未知音频 codec id:" << QString::number(codecId, 16);
        return false;
    }
    const AVCodec *codec = avcodec_find_decoder(AVCodecID(info.avCodecId));
    if (!codec) {
        qWarning().noquote() << QString::asprintf("找不到音频解码器, codec id: 0x%08x", codecId);
        return false;
    }
    m_codecContext = avcodec_alloc_context3(codec);
    if (!m_codecContext) {
        qWarning().noquote() << QStringLiteral("分配音频解码器上下文失败");
        return false;
    }
    setStereo48k(m_codecContext);
    if (info.forceS16)
        m_codecContext->sample_fmt = AV_SAMPLE_FMT_S16;
    const int rc = avcodec_open2(m_codecContext, codec, nullptr);
    if (rc < 0) {
        qWarning().noquote() << QStringLiteral("打开音频解码器失败: %1 (错误代码: %2)").arg(ffmpegErrorText(rc)).arg(rc);
        // No half-open context: the decoder then drops packets quietly.
        avcodec_free_context(&m_codecContext);
        return false;
    }
    return true;
}

void AudioDemuxer::reopenWithExtradata(const uint8_t *data, int size)
{
    const AVCodec *codec = avcodec_find_decoder(m_codecContext->codec_id);
    if (!codec)
        return;
    avcodec_free_context(&m_codecContext);
    m_codecContext = avcodec_alloc_context3(codec);
    if (!m_codecContext)
        return;
    setStereo48k(m_codecContext);
    m_codecContext->extradata = static_cast<uint8_t *>(av_mallocz(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!m_codecContext->extradata) {
        avcodec_free_context(&m_codecContext);
        return;
    }
    std::memcpy(m_codecContext->extradata, data, size_t(size));
    m_codecContext->extradata_size = size;
    const int rc = avcodec_open2(m_codecContext, codec, nullptr);
    if (rc < 0) {
        qWarning().noquote() << "[Audio] config: reopen decoder failed:" << ffmpegErrorText(rc);
        return;
    }
    KV_DEBUG(logAudio).noquote() << logField("audio config: reopened decoder with extradata size=", qint64(size));
}

void AudioDemuxer::drainBufferedPackets()
{
    m_drainScheduled = false;
    int handled = 0;
    while (handled < kDrainPacketBudget) {
        const CutResult cut = cutPacket(m_buffer.view(), kMaxAudioPayload);
        if (cut.status == CutStatus::NeedMore) {
            if (pullFromSocket(m_socket, m_buffer) > 0)
                continue;
            break;
        }
        if (cut.status == CutStatus::InvalidLength) {
            m_buffer.consume(kPacketHeaderSize);
            ++handled;
            continue;
        }
        const int length = int(cut.header.length);
        AVPacket *packet = packetWithBytes(m_buffer.view().data() + kPacketHeaderSize, length);
        if (!packet) {
            m_buffer.consume(kPacketHeaderSize);
            ++handled;
            continue;
        }
        m_buffer.consume(kPacketHeaderSize + length);
        // Bit 62 may mark an audio packet as a key frame; it is no part of the time.
        packet->pts = cut.header.config ? AV_NOPTS_VALUE : cut.header.pts();
        packet->dts = packet->pts;

        if (m_recorder)
            m_recorder->pushAudioPacket(packet);
        if (cut.header.config) {
            if (m_codecContext)
                reopenWithExtradata(packet->data, packet->size);
        } else if (m_decoder) {
            m_decoder->decodePacket(packet);
        }
        av_packet_free(&packet);
        ++handled;
    }

    // A burst beyond one turn goes on from the event loop, as video does,
    // instead of waiting for the phone to send more.
    const bool hasMore = cutPacket(m_buffer.view(), kMaxAudioPayload).status != CutStatus::NeedMore
        || (m_socket && m_socket->bytesAvailable() > 0 && m_buffer.room() > 0);
    if (hasMore && !m_drainScheduled) {
        m_drainScheduled = true;
        QTimer::singleShot(0, this, [this]() { drainBufferedPackets(); });
    }
}
