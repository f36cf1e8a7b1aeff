// The video reader on a real loopback connection, fed with byte tables: the
// device header split across reads, codec selection, invalid lengths, time
// stamps and flags, bursts handled in bounded turns, stopping, and the cap on
// what it buffers.
#include "StreamTestSupport.h"
#include "device/stream/ScrcpyStreamFormat.h"
#include "device/stream/VideoDemuxer.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace StreamTest;
using ScrcpyStream::kConfigFlag;
using ScrcpyStream::kKeyFrameFlag;

namespace {

QByteArray h264Header()
{
    return deviceHeader("Pixel 8", ScrcpyStream::kVideoCodecH264, 720, 1600);
}

QByteArray smallPackets(int count, int firstPts = 0)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += packet(quint64(firstPts + i), QByteArray::number(i).rightJustified(6, '0'));
    return bytes;
}

struct Fixture
{
    SocketPair pair;
    RecordingRecorder recorder;
    RecordingOwner owner;
    std::unique_ptr<VideoDemuxer> demuxer;

    bool open()
    {
        if (!pair.open())
            return false;
        demuxer = std::make_unique<VideoDemuxer>(pair.desktop, &recorder, nullptr, &owner);
        return true;
    }
    // 200 packets already waiting in the socket, then one readyRead's work.
    bool readBurstInOneRead(int packets)
    {
        if (!pair.open() || !pair.deliverAll(h264Header() + smallPackets(packets)))
            return false;
        demuxer = std::make_unique<VideoDemuxer>(pair.desktop, &recorder, nullptr, &owner);
        return QMetaObject::invokeMethod(demuxer.get(), "read");
    }
    void send(const QByteArray &bytes)
    {
        pair.phone->write(bytes);
        pair.phone->flush();
    }
};

} // namespace

class TestVideoDemuxer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerSplitAcrossThreeReads()
    {
        Fixture f;
        QVERIFY(f.open());
        const QByteArray header = h264Header();
        f.send(header.left(30));
        QTRY_COMPARE(f.demuxer->bufferedBytes(), 30);
        f.send(header.mid(30, 30));
        QTRY_COMPARE(f.demuxer->bufferedBytes(), 60);
        QVERIFY(!f.demuxer->handshakeDone());
        // The last piece carries the end of the header and a packet.
        f.send(header.mid(60) + packet(kKeyFrameFlag | 5, "abcd"));
        QTRY_VERIFY(f.demuxer->handshakeDone());
        QCOMPARE(f.recorder.video.size(), 1);
        QCOMPARE(f.demuxer->deviceName(), QStringLiteral("Pixel 8"));
        QCOMPARE(f.demuxer->initialWidth(), 720);
        QCOMPARE(f.demuxer->initialHeight(), 1600);
        QCOMPARE(f.recorder.video.first().data, QByteArray("abcd"));
    }

    void packetsSplitAnywhereArriveWhole_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("inside headers") << 7;
        QTest::newRow("header sized") << 12;
        QTest::newRow("header and one byte") << 13;
        QTest::newRow("across packets") << 250;
    }

    // Each piece is read before the next is sent, so a header or payload is
    // left half read at every possible place.
    void packetsSplitAnywhereArriveWhole()
    {
        QFETCH(int, chunk);
        Fixture f;
        QVERIFY(f.open());
        f.send(h264Header());
        QTRY_VERIFY(f.demuxer->handshakeDone());
        const QList<QByteArray> payloads{"first", QByteArray(300, 'x'), "z"};
        const QByteArray stream = packet(1, payloads[0]) + packet(2, payloads[1]) + packet(kKeyFrameFlag | 3, payloads[2]);
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const auto before = std::make_pair(f.demuxer->bufferedBytes(), f.recorder.video.size());
            f.send(stream.mid(at, chunk));
            QTRY_VERIFY(std::make_pair(f.demuxer->bufferedBytes(), f.recorder.video.size()) != before);
        }
        QCOMPARE(f.demuxer->bufferedBytes(), 0);
        QCOMPARE(f.recorder.video.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.recorder.video.at(i).data, payloads.at(i));
            QCOMPARE(f.recorder.video.at(i).pts, i + 1);
        }
        QVERIFY(f.recorder.video.at(2).key);
    }

    void codecSelection_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<bool>("hasContext");
        QTest::addColumn<bool>("h264Options");
        QTest::newRow("h264") << QByteArray("h264") << true << true;
        QTest::newRow("another FFmpeg decoder") << QByteArray("hevc") << true << false;
        QTest::newRow("unknown name") << QByteArray("zzzz") << false << false;
        QTest::newRow("leading NUL") << QByteArray("\0h26", 4) << false << false;
    }

    void codecSelection()
    {
        QFETCH(QByteArray, tag);
        QFETCH(bool, hasContext);
        QFETCH(bool, h264Options);
        Fixture f;
        QVERIFY(f.open());
        if (!hasContext)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VideoDemuxer::consumeHandshake codec not found "
                                                                  "serial=R58M123 codec="));
        const quint32 id = (quint32(uchar(tag[0])) << 24) | (quint32(uchar(tag[1])) << 16)
            | (quint32(uchar(tag[2])) << 8) | uchar(tag[3]);
        f.send(deviceHeader("phone", id, 64, 64));
        QTRY_VERIFY(f.demuxer->handshakeDone());
        f.send(packet(1, "abcd"));
        QTRY_COMPARE(f.recorder.video.size(), 1); // packets are handed on whatever the codec
        AVCodecContext *context = f.demuxer->codecContext();
        QCOMPARE(context != nullptr, hasContext);
        if (!context)
            return;
        QVERIFY(context->flags & AV_CODEC_FLAG_LOW_DELAY);
        QCOMPARE(context->thread_type, FF_THREAD_SLICE);
        QCOMPARE(context->thread_count, ScrcpyStream::videoDecoderThreadCount(QThread::idealThreadCount()));
        QCOMPARE(bool(context->flags2 & AV_CODEC_FLAG2_FAST), h264Options);
        QCOMPARE(bool(context->flags2 & AV_CODEC_FLAG2_CHUNKS), h264Options);
        QCOMPARE(context->skip_loop_filter == AVDISCARD_NONREF, h264Options);
    }

    void invalidLengthsAreSkipped()
    {
        Fixture f;
        QVERIFY(f.open());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VideoDemuxer::read invalid packet length "
                                                              "serial=R58M123 len=0 bufferSize="));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VideoDemuxer::read invalid packet length "
                                                              "serial=R58M123 len=8388609 bufferSize="));
        f.send(h264Header() + packetWithLength(0, 0, {}) + packetWithLength(0, 8388609, {})
               + packet(7, "after"));
        QTRY_COMPARE(f.recorder.video.size(), 1);
        QCOMPARE(f.recorder.video.first().data, QByteArray("after"));
        QCOMPARE(f.recorder.video.first().pts, 7);
    }

    void largestPacketIsAccepted()
    {
        Fixture f;
        QVERIFY(f.open());
        QByteArray payload(ScrcpyStream::kMaxVideoPayload, '\x5a');
        payload[0] = 0;
        payload[1] = 0;
        payload[2] = 1; // Annex B already: passed as it is
        f.send(h264Header() + packet(1, payload));
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder.video.size(), 1, 10000);
        QCOMPARE(f.recorder.video.first().data.size(), payload.size());
        QVERIFY(f.recorder.video.first().data == payload);
    }

    void timeStampsAndFlags_data()
    {
        QTest::addColumn<quint64>("field");
        QTest::addColumn<qint64>("pts");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("config");
        QTest::newRow("key frame at 1000") << (kKeyFrameFlag | 1000) << qint64(1000) << true << false;
        QTest::newRow("configuration") << (kConfigFlag | kKeyFrameFlag) << qint64(AV_NOPTS_VALUE) << true << true;
        QTest::newRow("plain frame") << quint64(33'333) << qint64(33'333) << false << false;
    }

    void timeStampsAndFlags()
    {
        QFETCH(quint64, field);
        QFETCH(qint64, pts);
        QFETCH(bool, key);
        QFETCH(bool, config);
        Fixture f;
        QVERIFY(f.open());
        const QByteArray annexB = QByteArray::fromHex("0000000165888480");
        f.send(h264Header() + packet(field, annexB));
        QTRY_COMPARE(f.recorder.video.size(), 1);
        const SeenPacket &seen = f.recorder.video.first();
        QCOMPARE(seen.pts, pts);
        QCOMPARE(seen.dts, pts);
        QCOMPARE(seen.key, key);
        QCOMPARE(f.owner.shared.size(), 1);
        QCOMPARE(f.owner.shared.first().payload, annexB);
        QCOMPARE(f.owner.shared.first().isConfig, config);
        QCOMPARE(f.owner.shared.first().isKeyFrame, key);
        QCOMPARE(f.owner.shared.first().pts, pts);
    }

    void payloadsReachEveryoneInAnnexBForm_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("handedOn");
        const QByteArray sps = QByteArray::fromHex("6764001facd9"), pps = QByteArray::fromHex("68ebe3cb");
        const QByteArray start = QByteArray::fromHex("00000001");
        QTest::newRow("configuration record") << avcRecord({sps}, {pps}) << start + sps + start + pps;
        QTest::newRow("length-prefixed units") << lengthPrefixed({sps, pps}) << start + sps + start + pps;
        QTest::newRow("Annex B") << start + sps + start + pps << start + sps + start + pps;
    }

    void payloadsReachEveryoneInAnnexBForm()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, handedOn);
        Fixture f;
        QVERIFY(f.open());
        f.send(h264Header() + packet(kConfigFlag, payload));
        QTRY_COMPARE(f.recorder.video.size(), 1);
        QCOMPARE(f.recorder.video.first().data, handedOn);
        QCOMPARE(f.owner.shared.first().payload, handedOn);
    }

    void burstIsHandledInBoundedTurns()
    {
        Fixture f;
        QVERIFY(f.readBurstInOneRead(200));
        const qsizetype firstTurn = f.recorder.video.size();
        QVERIFY2(firstTurn > 0 && firstTurn <= VideoDemuxer::kDrainPacketBudget, QByteArray::number(firstTurn));
        // The rest follows from the event loop without any new data.
        QTRY_COMPARE(f.recorder.video.size(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(f.recorder.video.at(i).pts, i);
    }

    void stopCancelsAQueuedDrain()
    {
        Fixture f;
        QVERIFY(f.readBurstInOneRead(200));
        const qsizetype firstTurn = f.recorder.video.size();
        QVERIFY(firstTurn < 200);
        f.demuxer->stop();
        f.send(smallPackets(3, 500));
        QTest::qWait(50); // time for a queued drain and a readyRead that must do nothing
        QCOMPARE(f.recorder.video.size(), firstTurn);
    }

    void bufferStaysCappedUnderLargePackets()
    {
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.pair.desktop->readBufferSize(), ScrcpyStream::kVideoBufferCap);
        qsizetype largest = 0;
        f.recorder.onPacket = [&]() { largest = qMax(largest, f.demuxer->bufferedBytes()); };
        QByteArray bytes = h264Header();
        constexpr int kPackets = 5;
        for (int i = 0; i < kPackets; ++i)
            bytes += packet(quint64(i), QByteArray(ScrcpyStream::kMaxVideoPayload, char('a' + i)));
        f.send(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder.video.size(), kPackets, 20000);
        QVERIFY(largest <= ScrcpyStream::kVideoBufferCap);
        for (int i = 0; i < kPackets; ++i) {
            QCOMPARE(f.recorder.video.at(i).data.size(), qsizetype(ScrcpyStream::kMaxVideoPayload));
            QCOMPARE(f.recorder.video.at(i).data.back(), char('a' + i));
        }
    }
};

KORVAN_TEST_MAIN(TestVideoDemuxer)
#include "tst_videodemuxer.moc"
