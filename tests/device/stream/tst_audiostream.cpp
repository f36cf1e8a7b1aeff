// The audio road: the audio reader on a loopback connection (byte tables and
// real Opus from the phone stand-in), decoding, conversion to 48 kHz stereo
// PCM, the capped PCM queue and a player that stays silent without an output.
#include "StreamGuiTestMain.h"
#include "StreamTestSupport.h"
#include "device/stream/AudioDecoder.h"
#include "device/stream/AudioDemuxer.h"
#include "device/stream/PcmQueue.h"
#include "device/stream/ScrcpyStreamFormat.h"
#include "device/stream/SimpleAudioPlayer.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QAudioDevice>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cmath>

using namespace StreamTest;

namespace {

QByteArray codecHeader(quint32 id)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(id >> (24 - 8 * i));
    return out;
}

// A block of a 440 Hz tone in planar float, as the Opus decoder gives them.
AVFrame *toneBlock(int sampleRate, int channels, int samples)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    if (channels > 0)
        av_channel_layout_default(&frame->ch_layout, channels);
    else
        frame->ch_layout.nb_channels = 0;
    AVChannelLayout allocation{};
    av_channel_layout_default(&allocation, channels > 0 ? channels : 2);
    av_channel_layout_copy(&frame->ch_layout, &allocation);
    av_frame_get_buffer(frame, 0);
    for (int c = 0; c < allocation.nb_channels; ++c) {
        auto *plane = reinterpret_cast<float *>(frame->extended_data[c]);
        for (int i = 0; i < samples; ++i)
            plane[i] = float(0.5 * std::sin(2 * M_PI * 440 * i / sampleRate));
    }
    if (channels <= 0) {
        // The block claims no channels; its data stays stereo.
        av_channel_layout_uninit(&frame->ch_layout);
    }
    av_channel_layout_uninit(&allocation);
    return frame;
}

struct Decoded
{
    QList<int> rates;
    QList<int> channels;
    QList<int> samples;
};

} // namespace

class TestAudioStream : public QObject
{
    Q_OBJECT

    void countBlocks(AudioDecoder &decoder, int &blocks)
    {
        connect(&decoder, &AudioDecoder::frameDecoded, this, [&blocks](AVFrame *frame) {
            ++blocks;
            av_frame_free(&frame);
        }, Qt::DirectConnection);
    }

private Q_SLOTS:
    void opusFromTheStandInIsDecoded()
    {
        StandInPhone phone;
        StandInPhone::Options options;
        options.video = false;
        options.audio = true;
        QVERIFY2(phone.start(options), qPrintable(phone.error()));
        RecordingRecorder recorder;
        AudioDecoder decoder;
        AudioDemuxer demuxer(phone.audioSocket(), &recorder, &decoder);
        decoder.setDemuxer(&demuxer);
        Decoded decoded;
        SimpleAudioPlayer player;
        QByteArray pcm;
        connect(&decoder, &AudioDecoder::frameDecoded, this, [&](AVFrame *frame) {
            decoded.rates << frame->sample_rate;
            decoded.channels << frame->ch_layout.nb_channels;
            decoded.samples << frame->nb_samples;
            pcm += player.convertFrame(frame);
            av_frame_free(&frame);
        }, Qt::DirectConnection);
        QTRY_VERIFY_WITH_TIMEOUT(decoded.rates.size() >= 10, 10000);
        QCOMPARE(demuxer.codecIdBytes(), QByteArray("opus"));
        AVCodecContext *context = demuxer.codecContext();
        QVERIFY(context);
        QCOMPARE(context->codec_id, AV_CODEC_ID_OPUS);
        QCOMPARE(context->sample_rate, 48000);
        QCOMPARE(context->ch_layout.nb_channels, 2);
        // The configuration packet reopened the decoder with it as extradata;
        // it went to the recorder too, without a time stamp.
        QVERIFY(!recorder.audio.isEmpty());
        QCOMPARE(recorder.audio.first().pts, AV_NOPTS_VALUE);
        QCOMPARE(context->extradata_size, int(recorder.audio.first().data.size()));
        QVERIFY(QByteArray(reinterpret_cast<const char *>(context->extradata), context->extradata_size)
                    .startsWith("OpusHead"));
        for (int i = 0; i < decoded.rates.size(); ++i) {
            QCOMPARE(decoded.rates.at(i), 48000);
            QCOMPARE(decoded.channels.at(i), 2);
        }
        // 48 kHz stereo 16-bit: 4 bytes a sample, the tone is not silence.
        QVERIFY(pcm.size() >= 4 * 960 * 5);
        QCOMPARE(pcm.size() % 4, 0);
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        int loudest = 0;
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            loudest = qMax(loudest, qAbs(int(samples[i])));
        QVERIFY2(loudest > 3000, QByteArray::number(loudest));
    }

    void burstBeyondOneTurnIsNotLeftWaiting()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        QByteArray bytes = codecHeader(ScrcpyStream::kAudioCodecRaw);
        for (int i = 0; i < 51; ++i)
            bytes += packet(quint64(i), QByteArray(8, char(i)));
        QVERIFY(pair.deliverAll(bytes));
        RecordingRecorder recorder;
        AudioDecoder decoder;
        AudioDemuxer demuxer(pair.desktop, &recorder, &decoder);
        decoder.setDemuxer(&demuxer);
        int blocks = 0;
        countBlocks(decoder, blocks);
        QVERIFY(QMetaObject::invokeMethod(&demuxer, "read"));
        QCOMPARE(recorder.audio.size(), AudioDemuxer::kDrainPacketBudget);
        // The 51st follows from the event loop, with no new data arriving.
        QTRY_COMPARE(recorder.audio.size(), 51);
        QCOMPARE(blocks, 51);
        QCOMPARE(recorder.audio.last().pts, 50);
    }

    void invalidLengthsAndFlags()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        RecordingRecorder recorder;
        AudioDemuxer demuxer(pair.desktop, &recorder, nullptr);
        pair.phone->write(codecHeader(ScrcpyStream::kAudioCodecRaw) + packetWithLength(0, 0, {})
                          + packetWithLength(0, 1048577, {}) + packet(ScrcpyStream::kKeyFrameFlag | 2000, "abcd")
                          + packet(ScrcpyStream::kConfigFlag, "conf"));
        QTRY_COMPARE(recorder.audio.size(), 2);
        QCOMPARE(recorder.audio.at(0).data, QByteArray("abcd"));
        QCOMPARE(recorder.audio.at(0).pts, 2000); // the key-frame bit is no part of the time
        QCOMPARE(recorder.audio.at(1).pts, AV_NOPTS_VALUE);
    }

    void unknownCodecStillHandsPacketsOn()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        RecordingRecorder recorder;
        AudioDecoder decoder;
        AudioDemuxer demuxer(pair.desktop, &recorder, &decoder);
        decoder.setDemuxer(&demuxer);
        int blocks = 0;
        countBlocks(decoder, blocks);
        QTest::ignoreMessage(QtWarningMsg, "[Audio] 未知音频 codec id: 61626364");
        pair.phone->write(codecHeader(0x61626364));
        QTRY_VERIFY(demuxer.handshakeDone());
        QVERIFY(!demuxer.codecContext());
        pair.phone->write(packet(1, "abcd") + packet(ScrcpyStream::kConfigFlag, "conf"));
        QTRY_COMPARE(recorder.audio.size(), 2);
        QCOMPARE(blocks, 0);
    }

    void conversionTo48kStereo_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("minBytes");
        QTest::addColumn<int>("maxBytes");
        // 44.1 kHz is resampled: about 48000/44100 as many samples (the
        // resampler keeps a few back at first).
        QTest::newRow("44100 Hz stereo") << 44100 << 2 << 4410 << 4 * 4700 << 4 * 4900;
        QTest::newRow("48000 Hz mono") << 48000 << 1 << 960 << 4 * 900 << 4 * 960;
        QTest::newRow("no channels taken as stereo") << 48000 << 0 << 960 << 4 * 900 << 4 * 960;
        QTest::newRow("4000 Hz taken as 48000") << 4000 << 2 << 960 << 4 * 900 << 4 * 960;
    }

    void conversionTo48kStereo()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, samples);
        QFETCH(int, minBytes);
        QFETCH(int, maxBytes);
        SimpleAudioPlayer player;
        AVFrame *block = toneBlock(rate, channels, samples);
        const QByteArray pcm = player.convertFrame(block);
        av_frame_free(&block);
        QVERIFY2(pcm.size() >= minBytes && pcm.size() <= maxBytes,
                 QByteArray::number(pcm.size()));
        QCOMPARE(pcm.size() % 4, 0);
        // The same player keeps its resampler for the next block.
        AVFrame *next = toneBlock(rate, channels, samples);
        QVERIFY(!player.convertFrame(next).isEmpty());
        av_frame_free(&next);
    }

    void sizesOfThePlaybackFormat()
    {
        const QAudioFormat format = SimpleAudioPlayer::playbackFormat();
        QCOMPARE(format.sampleRate(), 48000);
        QCOMPARE(format.channelCount(), 2);
        QCOMPARE(format.sampleFormat(), QAudioFormat::Int16);
        QCOMPARE(SimpleAudioPlayer::sinkBufferBytes(format), 3840);
        QCOMPARE(SimpleAudioPlayer::maxQueuedBytes(format), 9600);
    }

    void queueKeepsTheNewest50ms()
    {
        PcmQueue queue(9600);
        QByteArray all;
        for (int i = 0; i < 6; ++i) {
            const QByteArray tenMs(1920, char('a' + i));
            queue.append(tenMs);
            all += tenMs;
        }
        QCOMPARE(queue.size(), 9600);
        QCOMPARE(queue.bytes(), all.right(9600));

        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(queue.writeTo(&sink, 3840), 3840);
        QCOMPARE(sink.data(), all.right(9600).left(3840));
        QCOMPARE(queue.size(), 9600 - 3840);
        QCOMPARE(queue.writeTo(&sink, 100000), 9600 - 3840);
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.writeTo(&sink, 10), 0);
    }

    void playerWithoutAnOutputStaysSilent()
    {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has an audio output");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no audio output device"));
        SimpleAudioPlayer player;
        QVERIFY(!player.hasOutput());
        player.start();
        QVERIFY(!player.isStarted());
        player.enqueuePcm(QByteArray(1920, 'x'));
        QCOMPARE(player.queuedBytes(), 0);
    }

    void playerBeforeStartKeepsNothing()
    {
        SimpleAudioPlayer player;
        player.enqueuePcm(QByteArray(1920, 'x'));
        QCOMPARE(player.queuedBytes(), 0);
        if (!player.hasOutput())
            return;
        player.start();
        QVERIFY(player.isStarted());
        player.enqueuePcm(QByteArray(1920 * 6, 'x'));
        QVERIFY(player.queuedBytes() <= 9600);
        player.start(); // a second start leaves the queue alone
        QVERIFY(player.isStarted());
    }
};

KORVAN_GUI_TEST_MAIN(TestAudioStream)
#include "tst_audiostream.moc"
