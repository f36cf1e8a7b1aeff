// The recording's time line and file names.
#include "device/record/H264ParameterSets.h"
#include "device/record/RecordingFileName.h"
#include "device/record/RecordingTimeline.h"
#include "support/KorvanTestMain.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

using namespace RecordingTimeline;

class TestRecordingTimeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void videoDurationsFollowThePhone();
    void gapLimits_data();
    void gapLimits();
    void frameTimes_data();
    void frameTimes();
    void fileNames_data();
    void fileNames();
    void pictureSizeFromParameterSets_data();
    void pictureSizeFromParameterSets();
    void pictureSizeOfBadBytes();
};

void TestRecordingTimeline::videoDurationsFollowThePhone()
{
    // Phone time stamps 0, 33 333, 66 666, 2 066 666 with a nominal 33 333:
    // each packet is written with the clock, its duration told by the next.
    const qint64 stamps[] = {0, 33'333, 66'666, 2'066'666};
    qint64 clock = 0;
    qint64 previous = 0;
    bool havePrevious = false;
    QList<qint64> written;
    QList<qint64> durations;
    for (qint64 stamp : stamps) {
        if (havePrevious) {
            const qint64 duration = packetDuration(true, stamp - previous, kDefaultVideoFrameUs, kVideoGapFrames);
            durations << duration;
            clock += duration;
        }
        written << clock;
        previous = stamp;
        havePrevious = true;
    }
    QCOMPARE(written, (QList<qint64>{0, 33'333, 66'666, 99'999}));
    QCOMPARE(durations, (QList<qint64>{33'333, 33'333, 33'333}));
}

void TestRecordingTimeline::gapLimits_data()
{
    QTest::addColumn<bool>("gapKnown");
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<qint64>("nominal");
    QTest::addColumn<qint64>("maxFrames");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("first packet") << false << qint64(5) << kDefaultVideoFrameUs << kVideoGapFrames << kDefaultVideoFrameUs;
    QTest::newRow("video gap 3 x nominal kept") << true << 3 * kDefaultVideoFrameUs << kDefaultVideoFrameUs
                                                << kVideoGapFrames << 3 * kDefaultVideoFrameUs;
    QTest::newRow("video gap 3 x nominal + 1 shortened")
        << true << 3 * kDefaultVideoFrameUs + 1 << kDefaultVideoFrameUs << kVideoGapFrames << kDefaultVideoFrameUs;
    QTest::newRow("repeated stamp") << true << qint64(0) << kDefaultVideoFrameUs << kVideoGapFrames
                                    << kDefaultVideoFrameUs;
    QTest::newRow("stamp going back") << true << qint64(-500) << kDefaultVideoFrameUs << kVideoGapFrames
                                      << kDefaultVideoFrameUs;
    QTest::newRow("audio 100 ms gap shortened") << true << qint64(100'000) << kDefaultAudioFrameUs
                                                << kAudioGapFrames << kDefaultAudioFrameUs;
    QTest::newRow("audio 80 ms gap kept") << true << qint64(80'000) << kDefaultAudioFrameUs << kAudioGapFrames
                                          << qint64(80'000);
}

void TestRecordingTimeline::gapLimits()
{
    QFETCH(bool, gapKnown);
    QFETCH(qint64, gap);
    QFETCH(qint64, nominal);
    QFETCH(qint64, maxFrames);
    QFETCH(qint64, duration);
    QCOMPARE(packetDuration(gapKnown, gap, nominal, maxFrames), duration);
}

void TestRecordingTimeline::frameTimes_data()
{
    QTest::addColumn<bool>("fromRate");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("30 fps") << true << 30 << 1 << qint64(33'333);
    QTest::newRow("60 fps") << true << 60 << 1 << qint64(16'667);
    QTest::newRow("NTSC 30000/1001") << true << 30'000 << 1'001 << qint64(33'367);
    QTest::newRow("no rate") << true << 0 << 1 << kDefaultVideoFrameUs;
    QTest::newRow("5 fps is beyond 100 ms") << true << 5 << 1 << kDefaultVideoFrameUs;
    QTest::newRow("absurd rate") << true << 10'000'000 << 1 << kDefaultVideoFrameUs;
    QTest::newRow("opus 960 at 48 kHz") << false << 960 << 48'000 << qint64(20'000);
    QTest::newRow("aac 1024 at 48 kHz") << false << 1'024 << 48'000 << qint64(21'333);
    QTest::newRow("no frame size") << false << 0 << 48'000 << kDefaultAudioFrameUs;
    QTest::newRow("no sample rate") << false << 960 << 0 << kDefaultAudioFrameUs;
}

void TestRecordingTimeline::frameTimes()
{
    QFETCH(bool, fromRate);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(qint64, expected);
    if (fromRate)
        QCOMPARE(frameTimeFromRate(a, b, kDefaultVideoFrameUs), expected);
    else
        QCOMPARE(frameTimeFromSamples(a, b, kDefaultAudioFrameUs), expected);
}

void TestRecordingTimeline::fileNames_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    const QString stamp = "_20261216_143005_123.mkv";
    QTest::newRow("nickname and serial") << "Pixel" << "R58N12345" << "Pixel_R58N12345" + stamp;
    QTest::newRow("nickname with a space") << "My Phone" << "R58N12345" << "My Phone_R58N12345" + stamp;
    QTest::newRow("no nickname") << "" << "R58N12345" << "_R58N12345" + stamp;
    QTest::newRow("network serial") << "" << "192.168.1.5:5555" << "_192.168.1.5_5555" + stamp;
    QTest::newRow("nickname climbing out") << "../../etc/x" << "R58" << "_._.._etc_x_R58" + stamp;
    QTest::newRow("separators and reserved") << "a/b\\c:d*e?f\"g<h>i|j" << "R58" << "a_b_c_d_e_f_g_h_i_j_R58" + stamp;
    QTest::newRow("control characters") << QString("tab\there\nnew") << "R58" << "tab_here_new_R58" + stamp;
    QTest::newRow("other scripts stay") << QString::fromUtf8("测试手机 Ω") << "R58"
                                        << QString::fromUtf8("测试手机 Ω_R58") + stamp;
    QTest::newRow("serial of dots") << "" << ".." << "___" + QString(stamp).mid(1);
}

void TestRecordingTimeline::fileNames()
{
    QFETCH(QString, nickname);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2026, 12, 16), QTime(14, 30, 5, 123));
    const QString name = RecordingFileName::fileName(nickname, serial, time);
    QCOMPARE(name, expected);
    QVERIFY(!name.contains('/'));
    QCOMPARE(RecordingFileName::filePath("/videos", nickname, serial, time), "/videos/" + expected);
}

void TestRecordingTimeline::pictureSizeFromParameterSets_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("profile");
    QTest::newRow("portrait phone") << 576 << 1024 << "baseline";
    QTest::newRow("cropped to odd macroblocks") << 330 << 186 << "baseline";
    QTest::newRow("full-size phone, high profile") << 1080 << 2400 << "high";
    QTest::newRow("high 4:4:4 predictive") << 250 << 98 << "high444";
}

void TestRecordingTimeline::pictureSizeFromParameterSets()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, profile);
    // The parameter sets libx264 writes as a global header, in Annex B form.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        QSKIP("FFmpeg without libx264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = profile == "high444" ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    context->time_base = {1, 30};
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // "ultrafast" settles for the baseline profile; "veryfast" needs high.
    av_opt_set(context->priv_data, "preset", profile == "high" ? "veryfast" : "ultrafast", 0);
    av_opt_set(context->priv_data, "profile", profile.toLatin1().constData(), 0);
    QCOMPARE(avcodec_open2(context, codec, nullptr), 0);
    QVERIFY(context->extradata_size > 0);
    QCOMPARE(h264PictureSize(context->extradata, context->extradata_size), QSize(width, height));
    avcodec_free_context(&context);
}

void TestRecordingTimeline::pictureSizeOfBadBytes()
{
    const unsigned char noSps[] = {0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
    QVERIFY(!h264PictureSize(noSps, sizeof noSps).isValid());
    const unsigned char cutShort[] = {0, 0, 0, 1, 0x67, 0x42, 0xc0};
    QVERIFY(!h264PictureSize(cutShort, sizeof cutShort).isValid());
    QVERIFY(!h264PictureSize(nullptr, 0).isValid());
}

KORVAN_TEST_MAIN(TestRecordingTimeline)
#include "tst_recordingtimeline.moc"
