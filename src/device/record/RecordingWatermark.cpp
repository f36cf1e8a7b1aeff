#include "device/record/RecordingWatermark.h"

#include "device/stream/FrameImage.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/ScreenshotFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>

namespace {

QString sizeText(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

bool isUsable(QSize size) { return size.width() >= 1 && size.height() >= 1; }

// Process-wide: the first few occurrences of each are worth a debug line.
std::atomic<int> g_packetsWithoutOutput{0};
std::atomic<int> g_packetsEncoded{0};
constexpr int kDebugLinesPerKind = 3;

} // namespace

RecordingWatermark::~RecordingWatermark() { release(); }

QSize RecordingWatermark::chooseSize(const Sizes &sizes)
{
    for (const QSize &candidate : {sizes.frameSize, sizes.handshake, sizes.codec}) {
        if (isUsable(candidate))
            return candidate;
    }
    return {};
}

bool RecordingWatermark::setUp(const Sizes &sizes, const AVCodecParameters *decoderParameters,
                               const AVPacket *configPacket, const QDateTime &clockOrigin)
{
    release();
    const QSize size = chooseSize(sizes);
    if (!size.isValid()) {
        qWarning().noquote() << "[Record] watermark: invalid video size, watermark disabled"
                             << logField("frameSize=", sizeText(sizes.frameSize))
                             << logField("handshake=", sizeText(sizes.handshake))
                             << logField("codec=", sizeText(sizes.codec));
        return false;
    }
    const AVCodec *decoderCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoderCodec)
        return false;
    m_decoder = avcodec_alloc_context3(decoderCodec);
    if (!m_decoder)
        return false;
    if (decoderParameters)
        avcodec_parameters_to_context(m_decoder, decoderParameters);
    m_decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_decoder->flags2 |= AV_CODEC_FLAG2_FAST;
    if (avcodec_open2(m_decoder, decoderCodec, nullptr) < 0) {
        qWarning() << "[Record] watermark: failed to open decoder";
        release();
        return false;
    }
    m_decodedFrame = av_frame_alloc();
    if (!m_decodedFrame) {
        release();
        return false;
    }
    if (configPacket && configPacket->size > 0 && avcodec_send_packet(m_decoder, configPacket) == 0) {
        while (avcodec_receive_frame(m_decoder, m_decodedFrame) == 0)
            av_frame_unref(m_decodedFrame);
    }

    const AVCodec *encoderCodec = avcodec_find_encoder_by_name(kEncoderName);
    if (!encoderCodec) {
        qWarning() << "[Record] watermark: libx264 not found, watermark disabled";
        release();
        return false;
    }
    m_encoder = avcodec_alloc_context3(encoderCodec);
    if (!m_encoder) {
        release();
        return false;
    }
    m_encoder->width = size.width();
    m_encoder->height = size.height();
    m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    m_encoder->time_base = {1, kTimeBaseDen};
    m_encoder->framerate = {kFrameRate, 1};
    m_encoder->sample_aspect_ratio = {1, 1};
    m_encoder->max_b_frames = 0;
    m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    KV_DEBUG(logDevice).noquote() << "record watermark opening encoder" << logField("selected=", sizeText(size))
                                  << logField("ctx=", sizeText({m_encoder->width, m_encoder->height}))
                                  << logField("coded=", sizeText({m_encoder->coded_width, m_encoder->coded_height}))
                                  << logField("frameSize=", sizeText(sizes.frameSize))
                                  << logField("handshake=", sizeText(sizes.handshake))
                                  << logField("codec=", sizeText(sizes.codec));
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", "23", 0);
    const int opened = avcodec_open2(m_encoder, encoderCodec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        qWarning().noquote() << "[Record] watermark: failed to open encoder" << ffmpegErrorText(opened);
        release();
        return false;
    }

    m_toYuv = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB24, size.width(), size.height(),
                             AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    m_encoderFrame = av_frame_alloc();
    // libswscale reads and writes this image in whole vector blocks.
    m_image = scalerRgbImage(size);
    if (!m_toYuv || !m_encoderFrame || m_image.isNull()) {
        release();
        return false;
    }
    m_encoderFrame->format = AV_PIX_FMT_YUV420P;
    m_encoderFrame->width = size.width();
    m_encoderFrame->height = size.height();
    if (av_frame_get_buffer(m_encoderFrame, 0) < 0) {
        release();
        return false;
    }
    m_size = size;
    m_clockOrigin = clockOrigin;
    m_on = true;
    qWarning().noquote() << "[Record] watermark: enabled, resolution" << sizeText(size);
    return true;
}

bool RecordingWatermark::toRgb(const AVFrame *decoded)
{
    const int w = m_size.width();
    const int h = m_size.height();
    // Fit the decoded picture into the fixed size, aspect kept.
    int fitW = w;
    int fitH = h;
    if (decoded->width != w || decoded->height != h) {
        if (qint64(decoded->width) * h > qint64(w) * decoded->height)
            fitH = std::max(2, int(qint64(w) * decoded->height / decoded->width) & ~1);
        else
            fitW = std::max(2, int(qint64(h) * decoded->width / decoded->height) & ~1);
        m_image.fill(Qt::black);
    }
    m_toRgb = sws_getCachedContext(m_toRgb, decoded->width, decoded->height, AVPixelFormat(decoded->format), fitW,
                                   fitH, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_toRgb)
        return false;
    const int x = (w - fitW) / 2;
    const int y = (h - fitH) / 2;
    uint8_t *target[4] = {m_image.bits() + qsizetype(y) * m_image.bytesPerLine() + qsizetype(x) * 3, nullptr,
                          nullptr, nullptr};
    const int targetStride[4] = {int(m_image.bytesPerLine()), 0, 0, 0};
    return sws_scale(m_toRgb, decoded->data, decoded->linesize, 0, decoded->height, target, targetStride) > 0;
}

void RecordingWatermark::receiveEncoded(qint64 duration, const PacketWriter &write, bool &wrote)
{
    AVPacket *encoded = av_packet_alloc();
    if (!encoded)
        return;
    while (avcodec_receive_packet(m_encoder, encoded) == 0) {
        encoded->duration = duration;
        const qint64 pts = encoded->pts;
        if (write(encoded)) {
            wrote = true;
            if (g_packetsEncoded.fetch_add(1) < kDebugLinesPerKind) {
                KV_DEBUG(logDevice).noquote() << "record watermark wrote encoded packet" << logField("ptsUs=", pts)
                                              << logField("durationUs=", duration);
            }
        }
        av_packet_unref(encoded);
    }
    av_packet_free(&encoded);
}

bool RecordingWatermark::writePacket(const AVPacket *packet, const PacketWriter &write)
{
    if (!m_on || !packet)
        return false;
    if (avcodec_send_packet(m_decoder, packet) < 0)
        return false;
    bool decodedAny = false;
    bool wrote = false;
    while (avcodec_receive_frame(m_decoder, m_decodedFrame) == 0) {
        decodedAny = true;
        const bool painted = toRgb(m_decodedFrame);
        av_frame_unref(m_decodedFrame);
        if (!painted)
            continue;
        Screenshot::paintCaption(m_image, m_clockOrigin.addMSecs(packet->pts / 1000));
        if (av_frame_make_writable(m_encoderFrame) < 0)
            break;
        const uint8_t *source[4] = {m_image.constBits(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {int(m_image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toYuv, source, sourceStride, 0, m_size.height(), m_encoderFrame->data,
                  m_encoderFrame->linesize);
        m_encoderFrame->pts = packet->pts;
        if (avcodec_send_frame(m_encoder, m_encoderFrame) < 0)
            break;
        receiveEncoded(packet->duration, write, wrote);
    }
    // Frames still in the decoder after a refused encode are dropped.
    while (avcodec_receive_frame(m_decoder, m_decodedFrame) == 0)
        av_frame_unref(m_decodedFrame);
    if (!decodedAny && g_packetsWithoutOutput.fetch_add(1) < kDebugLinesPerKind) {
        KV_DEBUG(logDevice).noquote() << "record watermark decoder accepted packet without output"
                                      << logField("ptsUs=", packet->pts) << logField("packetSize=", packet->size);
    }
    return decodedAny || wrote;
}

void RecordingWatermark::drain(const PacketWriter &write)
{
    if (!m_on)
        return;
    if (avcodec_send_frame(m_encoder, nullptr) < 0)
        return;
    bool wrote = false;
    receiveEncoded(0, write, wrote);
}

void RecordingWatermark::release()
{
    avcodec_free_context(&m_decoder);
    avcodec_free_context(&m_encoder);
    sws_freeContext(m_toRgb);
    m_toRgb = nullptr;
    sws_freeContext(m_toYuv);
    m_toYuv = nullptr;
    av_frame_free(&m_decodedFrame);
    av_frame_free(&m_encoderFrame);
    m_image = QImage();
    m_on = false;
    m_size = QSize();
}
