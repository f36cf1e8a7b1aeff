#pragma once

#include "device/stream/PcmQueue.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtMultimedia/QAudioFormat>

class QAudioSink;
class QIODevice;
class QTimer;
struct AVFrame;
struct SwrContext;

// Plays a phone's decoded sound as 48 kHz stereo signed 16-bit PCM on the
// default audio output with little buffering: a 20 ms sink buffer, at most
// 50 ms waiting (the oldest dropped), fed every 5 ms. Without an audio output
// the player stays silent; conversion still works, so the PCM can go on to
// sharing peers.
class SimpleAudioPlayer : public QObject
{
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kFeedIntervalMs = 5;

    explicit SimpleAudioPlayer(QObject *parent = nullptr);
    ~SimpleAudioPlayer() override;

    // Resamples one decoded block; empty bytes on failure.
    QByteArray convertFrame(const AVFrame *frame);
    void start();
    void enqueuePcm(const QByteArray &pcm);

    bool hasOutput() const { return m_sink != nullptr; }
    bool isStarted() const { return m_started; }
    qsizetype queuedBytes() const { return m_buffer.size(); }

    static QAudioFormat playbackFormat();
    // Bytes of sound of the format: a fiftieth and a twentieth of a second.
    static qsizetype sinkBufferBytes(const QAudioFormat &format);
    static qsizetype maxQueuedBytes(const QAudioFormat &format);

private:
    void initSink();
    bool initResampler(const AVFrame *frame);
    void feedSink();

    QAudioSink *m_sink = nullptr;
    QAudioFormat m_format;
    QIODevice *m_io = nullptr;
    SwrContext *m_resampler = nullptr;
    bool m_resamplerReady = false;
    bool m_started = false;
    PcmQueue m_buffer;
    QTimer *m_feedTimer = nullptr;
};
