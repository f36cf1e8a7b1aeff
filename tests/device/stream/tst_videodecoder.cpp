// The video decoder with real H.264 from the phone stand-in: pictures of the
// right size, the one-picture hand-over under a slow consumer, stopping,
// conversion to images, and screenshots with their names, sizes, folder and
// messages. The whole road runs too: stand-in connection -> reader on the
// main thread -> decoder thread -> hand-over to the main thread.
#include "StreamGuiTestMain.h"
#include "StreamTestSupport.h"
#include "app/AppConfig.h"
#include "device/stream/FrameImage.h"
#include "device/stream/ScrcpyStreamFormat.h"
#include "device/stream/ScreenshotFile.h"
#include "device/stream/VideoDecoder.h"
#include "device/stream/VideoDemuxer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

using namespace StreamTest;

namespace {

constexpr int kCapturedPackets = 40;

AVPacket *makePacket(const QByteArray &payload, const QByteArray &header12)
{
    AVPacket *p = av_packet_alloc();
    av_new_packet(p, int(payload.size()));
    memcpy(p->data, payload.constData(), size_t(payload.size()));
    const quint64 field = qFromBigEndian<quint64>(header12.constData());
    const bool config = field & ScrcpyStream::kConfigFlag;
    p->pts = p->dts = config ? AV_NOPTS_VALUE : qint64(field & ScrcpyStream::kPtsMask);
    if (field & ScrcpyStream::kKeyFrameFlag)
        p->flags |= AV_PKT_FLAG_KEY;
    return p;
}

AVFrame *greyFrame(int width, int height)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        memset(frame->data[plane], plane == 0 ? 180 : 128, size_t(frame->linesize[plane]) * rows);
    }
    return frame;
}

} // namespace

class TestVideoDecoder : public QObject
{
    Q_OBJECT

    CapturedStream m_stream;

    // A decoder on this thread whose context was opened by a reader that got
    // only the device header.
    struct Direct
    {
        SocketPair pair;
        RecordingOwner owner;
        std::unique_ptr<VideoDecoder> decoder;
        std::unique_ptr<VideoDemuxer> demuxer;
    };

    bool openDirect(Direct &d)
    {
        if (!d.pair.open())
            return false;
        d.decoder = std::make_unique<VideoDecoder>(&d.owner);
        d.demuxer = std::make_unique<VideoDemuxer>(d.pair.desktop, nullptr, nullptr, &d.owner);
        d.decoder->setDemuxer(d.demuxer.get());
        d.pair.phone->write(m_stream.header);
        return QTest::qWaitFor([&]() { return d.demuxer->codecContext() != nullptr; }, 5000);
    }

    void decode(VideoDecoder *decoder, int index)
    {
        AVPacket *p = makePacket(m_stream.payloads.at(index), m_stream.packetHeaders.at(index));
        decoder->decodePacket(p);
        av_packet_free(&p);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(captureFromStandIn({}, true, kCapturedPackets, m_stream), "no stream from the stand-in");
        const quint64 first = qFromBigEndian<quint64>(m_stream.packetHeaders.first().constData());
        QVERIFY(first & ScrcpyStream::kConfigFlag);
    }

    void threePicturesBeforeTheInterfaceTakesOne()
    {
        Direct d;
        QVERIFY(openDirect(d));
        QSignalSpy requested(d.decoder.get(), &VideoDecoder::frameDeliveryRequested);
        for (int i = 0; i <= 3; ++i)
            decode(d.decoder.get(), i);
        QCOMPARE(requested.count(), 1);
        AVFrame *frame = d.decoder->takePendingFrame();
        QVERIFY(frame);
        QCOMPARE(QSize(frame->width, frame->height), QSize(720, 1600));
        QCOMPARE(frame->pts, qint64(qFromBigEndian<quint64>(m_stream.packetHeaders.at(3).constData())
                                    & ScrcpyStream::kPtsMask));
        av_frame_free(&frame);
        const VideoDecoder::MailboxCounters c = d.decoder->mailboxCounters();
        QCOMPARE(c.decoded, 3);
        QCOMPARE(c.delivered, 1);
        QCOMPARE(c.droppedBeforeUi, 2);
        QCOMPARE(d.decoder->decodedFrameCount(), 3);

        // An empty slot gives nothing and counts nothing.
        QVERIFY(!d.decoder->takePendingFrame());
        QCOMPARE(d.decoder->mailboxCounters().delivered, 1);

        // The next picture asks again.
        decode(d.decoder.get(), 4);
        QCOMPARE(requested.count(), 2);
    }

    void waitInTheSlotIsMeasured()
    {
        Direct d;
        QVERIFY(openDirect(d));
        decode(d.decoder.get(), 0);
        QElapsedTimer sincePut; // started before the picture is put: an upper bound
        sincePut.start();
        decode(d.decoder.get(), 1);
        QTest::qWait(45);
        AVFrame *frame = d.decoder->takePendingFrame();
        const qint64 upperBound = sincePut.elapsed();
        QVERIFY(frame);
        av_frame_free(&frame);
        const qint64 waited = d.decoder->mailboxCounters().lastDeliveryWaitMs;
        QVERIFY2(waited >= 40 && waited <= upperBound, QByteArray::number(waited));
    }

    void stoppedDecoderFreesPicturesSilently()
    {
        Direct d;
        QVERIFY(openDirect(d));
        decode(d.decoder.get(), 0);
        decode(d.decoder.get(), 1);
        QSignalSpy requested(d.decoder.get(), &VideoDecoder::frameDeliveryRequested);
        d.decoder->setStopped(true);
        QVERIFY(!d.decoder->takePendingFrame()); // the pending picture was freed
        decode(d.decoder.get(), 2);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(d.decoder->decodedFrameCount(), 1);
        QVERIFY(!d.decoder->cloneLatestFrame());
    }

    void latestPictureForSnapshots()
    {
        Direct d;
        QVERIFY(openDirect(d));
        QVERIFY(d.decoder->latestFrameImage().isNull());
        QVERIFY(!d.decoder->cloneLatestFrame());
        decode(d.decoder.get(), 0);
        decode(d.decoder.get(), 1);
        const QImage image = d.decoder->latestFrameImage();
        QCOMPARE(image.size(), QSize(720, 1600));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        AVFrame *clone = d.decoder->cloneLatestFrame();
        QVERIFY(clone);
        QCOMPARE(clone->width, 720);
        av_frame_free(&clone);
    }

    void noDemuxerDecodesNothing()
    {
        RecordingOwner owner;
        VideoDecoder decoder(&owner);
        QTest::ignoreMessage(QtWarningMsg, "VideoDecoder: demuxer 未设置!");
        decode(&decoder, 0);
        QCOMPARE(decoder.decodedFrameCount(), 0);
    }

    void frameToImageSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QSize>("image");
        QTest::newRow("landscape scaled to 1920") << QSize(2400, 1080) << 1920 << QSize(1920, 864);
        QTest::newRow("portrait not scaled") << QSize(1080, 2400) << 1920 << QSize(1080, 2400);
        QTest::newRow("max width equal to width") << QSize(1080, 2400) << 1080 << QSize(1080, 2400);
        QTest::newRow("full size") << QSize(720, 1600) << 0 << QSize(720, 1600);
        QTest::newRow("no picture") << QSize(0, 0) << 0 << QSize(0, 0);
    }

    void frameToImageSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(int, maxWidth);
        QFETCH(QSize, image);
        FrameScaler scaler;
        AVFrame *frame = picture.isEmpty() ? nullptr : greyFrame(picture.width(), picture.height());
        const QImage converted = frameToImage(frame, maxWidth, scaler);
        QCOMPARE(converted.size(), image);
        if (!converted.isNull()) {
            const QColor centre = converted.pixelColor(converted.width() / 2, converted.height() / 2);
            QVERIFY2(qAbs(centre.red() - 191) <= 4 && qAbs(centre.green() - 191) <= 4, qPrintable(centre.name()));
        }
        av_frame_free(&frame);
    }

    void pipelineDeliversPicturesOfTheStreamSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("720x1600") << 720 << 1600;
        QTest::newRow("1080x2400") << 1080 << 2400;
    }

    void pipelineDeliversPicturesOfTheStreamSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        StandInPhone phone;
        StandInPhone::Options options;
        options.screenWidth = width;
        options.screenHeight = height;
        QVERIFY2(phone.start(options), qPrintable(phone.error()));
        DecodingSession pipeline;
        pipeline.start(phone.videoSocket());
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.sizes.size() >= 10, 15000);
        QCOMPARE(pipeline.thread.objectName(), QStringLiteral("VideoDecodeThread-R58M123"));
        for (const QSize &size : std::as_const(pipeline.sizes))
            QCOMPARE(size, QSize(width, height));
        QCOMPARE(pipeline.demuxer->initialWidth(), width);
        QCOMPARE(pipeline.demuxer->initialHeight(), height);
        pipeline.stop();
        QVERIFY(pipeline.thread.isFinished());
    }

    void configurationInEveryForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("Annex B") << "annexb";
        QTest::newRow("length-prefixed") << "length";
        QTest::newRow("configuration record") << "record";
    }

    void configurationInEveryForm()
    {
        QFETCH(QString, form);
        // The captured stream rewritten as an encoder in AVC form sends it.
        QByteArray bytes = m_stream.header;
        for (int i = 0; i < m_stream.payloads.size(); ++i) {
            const QByteArray &payload = m_stream.payloads.at(i);
            const QList<QByteArray> units = annexBUnits(payload);
            QByteArray rewritten = payload;
            if (form == "length") {
                rewritten = lengthPrefixed(units);
            } else if (form == "record") {
                if (i == 0) {
                    QList<QByteArray> sps, pps;
                    for (const QByteArray &unit : units)
                        ((unit[0] & 0x1f) == 7 ? sps : pps).append(unit);
                    rewritten = avcRecord(sps, pps);
                } else {
                    rewritten = lengthPrefixed(units);
                }
            }
            QByteArray header = m_stream.packetHeaders.at(i);
            qToBigEndian(quint32(rewritten.size()), header.data() + 8);
            bytes += header + rewritten;
        }
        SocketPair pair;
        QVERIFY(pair.open());
        DecodingSession pipeline;
        pipeline.start(pair.desktop);
        pair.phone->write(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.sizes.size() >= 1
                                     && pipeline.deliveredPts.constLast()
                                         == qint64(qFromBigEndian<quint64>(m_stream.packetHeaders.constLast().constData())
                                                   & ScrcpyStream::kPtsMask),
                                 10000);
        for (const QSize &size : std::as_const(pipeline.sizes))
            QCOMPARE(size, QSize(720, 1600));
    }

    void slowConsumerGetsOnlyTheNewestPicture()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        DecodingSession pipeline;
        pipeline.takeFrames = false; // the interface is busy
        int signals_ = 0;
        pipeline.start(pair.desktop);
        QObject::connect(pipeline.decoder, &VideoDecoder::frameDeliveryRequested, &pipeline.context,
                         [&signals_]() { ++signals_; }, Qt::QueuedConnection);
        pair.phone->write(m_stream.header + m_stream.bytes.mid(m_stream.header.size()));
        const qint64 frames = m_stream.payloads.size() - 1;
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.decoder->mailboxCounters().decoded, frames, 10000);
        QCOMPARE(signals_, 1);
        pipeline.takeOne();
        QCOMPARE(pipeline.deliveredPts.size(), 1);
        QCOMPARE(pipeline.deliveredPts.first(),
                 qint64(qFromBigEndian<quint64>(m_stream.packetHeaders.constLast().constData())
                        & ScrcpyStream::kPtsMask));
        const VideoDecoder::MailboxCounters c = pipeline.decoder->mailboxCounters();
        QCOMPARE(c.delivered, 1);
        QCOMPARE(c.droppedBeforeUi, frames - 1);
    }

    void stopsCleanlyWithPacketsStillQueued()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        QVERIFY(pair.deliverAll(m_stream.bytes));
        DecodingSession pipeline;
        pipeline.start(pair.desktop);
        QVERIFY(QMetaObject::invokeMethod(pipeline.demuxer.get(), "read"));
        pipeline.stop(); // queued decode calls are dropped with the decoder
        QVERIFY(pipeline.thread.isFinished());
        QCoreApplication::processEvents();
    }

    // ---- Screenshots

    void screenshotWithoutAPictureFails()
    {
        Direct d;
        QVERIFY(openDirect(d));
        QSignalSpy flag(&d.owner, &RecordingOwner::screenShottingChanged);
        d.decoder->takeScreenshot();
        QVERIFY(flag.wait(5000));
        QCOMPARE(d.owner.errors, QStringList{"Screenshot Failed"});
        QCOMPARE(d.owner.screenShottingCalls, QList<bool>{false});
        QVERIFY(d.owner.actionMessages.isEmpty());
        QVERIFY(QDir(AppConfig::instance()->getScreenshotSavePath()).entryList(QDir::Files).isEmpty());
    }

    void screenshotIsSavedWhereTheMessagePoints_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("namePrefix");
        QTest::newRow("USB serial") << "R58M123" << "R58M123_";
        QTest::newRow("Wi-Fi serial") << "192.168.1.5:5555" << "192.168.1.5_5555_";
    }

    void screenshotIsSavedWhereTheMessagePoints()
    {
        QFETCH(QString, serial);
        QFETCH(QString, namePrefix);
        QTemporaryDir root;
        AppConfig::instance()->setDataRootPath(root.path() + "/first");
        SocketPair pair;
        QVERIFY(pair.open());
        RecordingOwner owner(serial);
        VideoDecoder decoder(&owner);
        VideoDemuxer demuxer(pair.desktop, nullptr, nullptr, &owner);
        decoder.setDemuxer(&demuxer);
        pair.phone->write(m_stream.header);
        QTRY_VERIFY(demuxer.codecContext());
        decode(&decoder, 0);
        decode(&decoder, 1);

        for (const QString &dataRoot : {root.path() + "/first", root.path() + "/second"}) {
            AppConfig::instance()->setDataRootPath(dataRoot);
            owner.actionMessages.clear();
            QSignalSpy flag(&owner, &RecordingOwner::screenShottingChanged);
            const QDateTime before = QDateTime::currentDateTime();
            decoder.takeScreenshot();
            QVERIFY(flag.wait(10000));
            QCOMPARE(flag.first().first().toBool(), false);
            QVERIFY(owner.errors.isEmpty());
            QCOMPARE(owner.actionMessages.size(), 1);
            const RecordingOwner::ActionMessage message = owner.actionMessages.first();
            QCOMPARE(message.message, QStringLiteral("Screenshot Saved"));
            QCOMPARE(message.type, QStringLiteral("success"));
            QCOMPARE(message.timeoutMs, 8000);
            QCOMPARE(message.actionText, QStringLiteral("Open Folder"));
            QCOMPARE(message.folderPath, dataRoot + "/Screenshots");

            const QStringList files = QDir(message.folderPath).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            const QRegularExpression pattern("^" + QRegularExpression::escape(namePrefix)
                                             + R"((\d{8}_\d{6})_(\d{4})\.jpg$)");
            const QRegularExpressionMatch match = pattern.match(files.first());
            QVERIFY2(match.hasMatch(), qPrintable(files.first()));
            const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyyMMdd_hhmmss");
            QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
            const int number = match.captured(2).toInt();
            QVERIFY(number >= 1000 && number <= 9998);
            QImageReader reader(message.folderPath + '/' + files.first());
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(720, 1600));
        }
    }

    void wideScreenshotIsAtMost1920Wide()
    {
        QTemporaryDir folder;
        AVFrame *frame = greyFrame(2400, 1080);
        const Screenshot::SaveResult result = Screenshot::saveFile(frame, "R58M123", folder.path());
        av_frame_free(&frame);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QImage saved(result.filePath);
        QCOMPARE(saved.size(), QSize(1920, 864));
        // The caption's box darkens the lower right corner, not the upper left.
        QVERIFY(qGray(saved.pixel(1910, 850)) < qGray(saved.pixel(10, 10)) - 40);
    }

    void screenshotNamesNeverCollide()
    {
        QTemporaryDir folder;
        AVFrame *frame = greyFrame(64, 64);
        const auto always1234 = []() { return 1234; };
        const Screenshot::SaveResult first = Screenshot::saveFile(frame, "R58M123", folder.path(), always1234);
        QVERIFY(first.ok);
        QFile firstFile(first.filePath);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = firstFile.readAll();
        firstFile.close();
        const Screenshot::SaveResult second = Screenshot::saveFile(frame, "R58M123", folder.path(), always1234);
        av_frame_free(&frame);
        QVERIFY(second.ok);
        QVERIFY(second.filePath != first.filePath);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll(), firstBytes);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    void failedSaveReportsAndClearsTheFlag()
    {
        QTemporaryDir root;
        QFile blocker(root.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppConfig::instance()->setDataRootPath(root.path() + "/file/inside");
        Direct d;
        QVERIFY(openDirect(d));
        decode(d.decoder.get(), 0);
        decode(d.decoder.get(), 1);
        QSignalSpy flag(&d.owner, &RecordingOwner::screenShottingChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Screenshot not saved:"));
        d.decoder->takeScreenshot();
        QVERIFY(flag.wait(10000));
        QCOMPARE(d.owner.errors, QStringList{"Screenshot Failed"});
        QCOMPARE(d.owner.screenShottingCalls, QList<bool>{false});
    }

    void resultIsDroppedWhenThePhoneIsGone()
    {
        QTemporaryDir root;
        AppConfig::instance()->setDataRootPath(root.path());
        Direct d;
        QVERIFY(openDirect(d));
        decode(d.decoder.get(), 0);
        decode(d.decoder.get(), 1);
        auto *owner = new RecordingOwner;
        VideoDecoder decoder(owner);
        decoder.setDemuxer(d.demuxer.get());
        decode(&decoder, 0);
        decode(&decoder, 1);
        decoder.takeScreenshot();
        delete owner; // the job goes on; its report must not reach a deleted phone
        QTRY_COMPARE(QDir(root.path() + "/Screenshots").entryList(QDir::Files).size(), 1);
        QCoreApplication::processEvents();
    }
};

KORVAN_GUI_TEST_MAIN(TestVideoDecoder)
#include "tst_videodecoder.moc"
