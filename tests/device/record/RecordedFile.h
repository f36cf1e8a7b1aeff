#pragma once

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtGui/QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// What FFmpeg's own tools and libraries make of a recorded file.
namespace RecordedFile {

struct Stream
{
    QString type;
    QString codec;
    int width = 0;
    int height = 0;
    int packets = 0;
    int frames = 0;
    double startTime = -1.0;
};

struct Probe
{
    bool ok = false;
    QString errors; // everything ffprobe reported while decoding every frame
    double duration = 0.0;
    QList<Stream> streams;

    const Stream *stream(const QString &type) const
    {
        for (const Stream &s : streams) {
            if (s.type == type)
                return &s;
        }
        return nullptr;
    }
};

// ffprobe decodes every frame of every stream and counts packets and frames.
inline Probe probe(const QString &path)
{
    Probe result;
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-count_packets", "-show_entries",
                              "stream=codec_type,codec_name,width,height,nb_read_packets,nb_read_frames,start_time:format=duration",
                              "-of", "json", path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        result.errors = QString::fromUtf8(ffprobe.readAllStandardError());
        return result;
    }
    result.errors = QString::fromUtf8(ffprobe.readAllStandardError()).trimmed();
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue &value : root.value("streams").toArray()) {
        const QJsonObject s = value.toObject();
        result.streams << Stream{s.value("codec_type").toString(), s.value("codec_name").toString(),
                                 s.value("width").toInt(), s.value("height").toInt(),
                                 s.value("nb_read_packets").toString().toInt(),
                                 s.value("nb_read_frames").toString().toInt(),
                                 s.value("start_time").toString().toDouble()};
    }
    result.ok = true;
    return result;
}

inline QImage lumaOf(const AVFrame *frame)
{
    QImage image(frame->width, frame->height, QImage::Format_Grayscale8);
    for (int y = 0; y < frame->height; ++y)
        memcpy(image.scanLine(y), frame->data[0] + y * frame->linesize[0], size_t(frame->width));
    return image;
}

// The luma plane of every video frame of the file, in order.
inline QList<QImage> videoFrames(const QString &path, int maxFrames = 1000)
{
    QList<QImage> frames;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *decoder = nullptr;
    if (index >= 0) {
        const AVCodec *codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto receive = [&]() {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (frames.size() < maxFrames)
                frames << lumaOf(frame);
            av_frame_unref(frame);
        }
    };
    while (decoder && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) == 0)
            receive();
        av_packet_unref(packet);
    }
    if (decoder) {
        avcodec_send_packet(decoder, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return frames;
}

// The picture of the first key frame after the first configuration packet of
// a phone's packets, decoded as the phone sent it.
inline QImage firstKeyFrame(const QList<AVPacket *> &packets)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_open2(decoder, codec, nullptr);
    AVFrame *frame = av_frame_alloc();
    QImage image;
    bool configSeen = false;
    for (const AVPacket *packet : packets) {
        const bool config = packet->pts == AV_NOPTS_VALUE;
        configSeen = configSeen || config;
        if (!configSeen || (!config && !(packet->flags & AV_PKT_FLAG_KEY)))
            continue;
        if (avcodec_send_packet(decoder, packet) == 0 && avcodec_receive_frame(decoder, frame) == 0) {
            image = lumaOf(frame);
            break;
        }
    }
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    return image;
}

// Mean absolute luma difference of two pictures inside a rectangle.
inline double meanDifference(const QImage &a, const QImage &b, const QRect &area)
{
    double sum = 0;
    qint64 count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
            ++count;
        }
    }
    return count ? sum / double(count) : 0.0;
}

} // namespace RecordedFile
