#include "device/stream/SimpleAudioPlayer.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/FfmpegText.h"

#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kMinInputRate = 8000;
constexpr int kMaxInputRate = 192000;

int bytesPerSample(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return 1;
    case QAudioFormat::Int16:
        return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        return 4;
    default:
        return 0;
    }
}

} // namespace

QAudioFormat SimpleAudioPlayer::playbackFormat()
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

qsizetype SimpleAudioPlayer::sinkBufferBytes(const QAudioFormat &format)
{
    return qsizetype(format.sampleRate()) * bytesPerSample(format.sampleFormat()) * format.channelCount() / 50;
}

qsizetype SimpleAudioPlayer::maxQueuedBytes(const QAudioFormat &format)
{
    return qsizetype(format.sampleRate()) * bytesPerSample(format.sampleFormat()) * format.channelCount() / 20;
}

SimpleAudioPlayer::SimpleAudioPlayer(QObject *parent)
    : QObject(parent)
    , m_format(playbackFormat())
    , m_buffer(maxQueuedBytes(playbackFormat()))
{
    initSink();
    m_feedTimer = new QTimer(this);
    m_feedTimer->setInterval(kFeedIntervalMs);
    connect(m_feedTimer, &QTimer::timeout, this, [this]() { feedSink(); });
}

SimpleAudioPlayer::~SimpleAudioPlayer()
{
    if (m_started) {
        if (m_sink)
            m_sink->stop();
        m_io = nullptr;
        m_started = false;
        m_buffer.clear();
        m_feedTimer->stop();
    }
    swr_free(&m_resampler);
    delete m_sink;
}

void SimpleAudioPlayer::initSink()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        qWarning("[Audio] no audio output device; phone sound is not played");
        return;
    }
    m_sink = new QAudioSink(output, m_format, this);
    m_sink->setBufferSize(sinkBufferBytes(m_format));
}

bool SimpleAudioPlayer::initResampler(const AVFrame *frame)
{
    m_resampler = swr_alloc();
    if (!m_resampler) {
        qWarning("无法创建音频重采样器");
        return false;
    }
    AVChannelLayout inLayout{};
    if (frame->ch_layout.nb_channels >= 1)
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&inLayout, 2);
    AVChannelLayout outLayout{};
    av_channel_layout_from_mask(&outLayout, AV_CH_LAYOUT_STEREO);
    const int inRate =
        (frame->sample_rate >= kMinInputRate && frame->sample_rate <= kMaxInputRate) ? frame->sample_rate : kSampleRate;

    av_opt_set_chlayout(m_resampler, "in_chlayout", &inLayout, 0);
    av_opt_set_chlayout(m_resampler, "out_chlayout", &outLayout, 0);
    av_opt_set_int(m_resampler, "in_sample_rate", inRate, 0);
    av_opt_set_int(m_resampler, "out_sample_rate", kSampleRate, 0);
    av_opt_set_sample_fmt(m_resampler, "in_sample_fmt", AVSampleFormat(frame->format), 0);
    av_opt_set_sample_fmt(m_resampler, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        return false;
    }
    m_resamplerReady = true;
    return true;
}

QByteArray SimpleAudioPlayer::convertFrame(const AVFrame *frame)
{
    if (!frame)
        return {};
    if (!m_resamplerReady)
        initResampler(frame);
    if (!m_resamplerReady)
        return {};
    const int outSamples = swr_get_out_samples(m_resampler, frame->nb_samples);
    if (outSamples <= 0)
        return {};
    const int byteSize = av_samples_get_buffer_size(nullptr, kChannels, outSamples, AV_SAMPLE_FMT_S16, 1);
    if (byteSize <= 0)
        return {};
    QByteArray pcm(byteSize, Qt::Uninitialized);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(pcm.data())};
    const int converted = swr_convert(m_resampler, out, outSamples,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        KV_DEBUG(logAudio).noquote() << "audio swr_convert failed" << logField("nb_samples=", frame->nb_samples)
                                     << logField("format=", frame->format);
        return {};
    }
    pcm.truncate(qMax(0, av_samples_get_buffer_size(nullptr, kChannels, converted, AV_SAMPLE_FMT_S16, 1)));
    return pcm;
}

void SimpleAudioPlayer::start()
{
    if (m_started || !m_sink)
        return;
    m_io = m_sink->start();
    m_started = true;
    m_buffer.clear();
    if (!m_feedTimer->isActive())
        m_feedTimer->start();
}

void SimpleAudioPlayer::enqueuePcm(const QByteArray &pcm)
{
    if (!m_started || !m_io || pcm.isEmpty())
        return;
    m_buffer.append(pcm);
    feedSink();
    if (!m_buffer.isEmpty() && !m_feedTimer->isActive())
        m_feedTimer->start();
}

void SimpleAudioPlayer::feedSink()
{
    if (m_started && m_sink && !m_buffer.isEmpty()) {
        if (m_sink->state() == QAudio::StoppedState && m_sink->error() == QAudio::NoError) {
            qWarning("[Audio] sink stopped unexpectedly, restarting");
            m_io = m_sink->start();
            if (!m_io)
                return;
        }
        if (!m_io)
            return;
        const qsizetype free = m_sink->bytesFree();
        if (free <= 0)
            return;
        m_buffer.writeTo(m_io, free);
        if (m_buffer.isEmpty())
            m_feedTimer->stop();
    } else if (m_buffer.isEmpty()) {
        m_feedTimer->stop();
    }
}
