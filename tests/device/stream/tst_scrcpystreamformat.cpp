// The scrcpy stream wire format as pure functions: device header, packet
// headers and cutting, the capped receive buffer, the Annex B rewrite, the
// packets made over received bytes and the codec tables.
#include "device/stream/ScrcpyStreamFormat.h"
#include "device/stream/StreamReading.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QTest>

extern "C" {
#include <libavcodec/defs.h>
#include <libavcodec/packet.h>
}

using namespace ScrcpyStream;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray header12(quint64 flags, quint32 length)
{
    QByteArray out(12, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(flags >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        out[8 + i] = char(length >> (24 - 8 * i));
    return out;
}

} // namespace

class TestScrcpyStreamFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("codecTag");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");

        const QByteArray tail = hex("68323634" "000002d0" "00000640");
        QByteArray named("Pixel 8");
        named.append(64 - named.size(), '\0');
        QTest::newRow("NUL-padded name") << named + tail << true << "Pixel 8" << QByteArray("h264") << 720 << 1600;
        const QByteArray full(64, 'A');
        QTest::newRow("64-byte name without NUL") << full + tail << true << QString(64, u'A') << QByteArray("h264")
                                                  << 720 << 1600;
        QByteArray utf8 = QStringLiteral("Téléphone ✓").toUtf8();
        utf8.append(64 - utf8.size(), '\0');
        QTest::newRow("UTF-8 name") << utf8 + tail << true << QStringLiteral("Téléphone ✓") << QByteArray("h264")
                                    << 720 << 1600;
        QTest::newRow("75 bytes wait for more") << (named + tail).left(75) << false << QString() << QByteArray() << 0
                                                << 0;
        QTest::newRow("more than the header") << named + tail + "xyz" << true << "Pixel 8" << QByteArray("h264")
                                              << 720 << 1600;
    }

    void deviceHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        const auto header = parseDeviceHeader(bytes);
        QCOMPARE(header.has_value(), complete);
        if (!complete)
            return;
        QTEST(header->deviceName, "name");
        QTEST(header->codecTag, "codecTag");
        QTEST(int(header->initialWidth), "width");
        QTEST(int(header->initialHeight), "height");
    }

    void codecNameFromTag_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("h264") << QByteArray("h264") << QByteArray("h264");
        QTest::newRow("leading NUL") << QByteArray("\0aac", 4) << QByteArray();
        QTest::newRow("inner NUL") << QByteArray("av\0x", 4) << QByteArray("av");
    }

    void codecNameFromTag()
    {
        QFETCH(QByteArray, tag);
        QTEST(ScrcpyStream::codecNameFromTag(tag), "name");
    }

    void packetHeaderFlags_data()
    {
        QTest::addColumn<quint64>("field");
        QTest::addColumn<bool>("config");
        QTest::addColumn<bool>("key");
        QTest::addColumn<qint64>("pts");
        QTest::newRow("key frame at 1000") << (kKeyFrameFlag | 1000) << false << true << qint64(1000);
        QTest::newRow("config and key, no time") << (kConfigFlag | kKeyFrameFlag) << true << true << qint64(0);
        QTest::newRow("plain frame") << quint64(16'666) << false << false << qint64(16'666);
        QTest::newRow("largest time") << kPtsMask << false << false << qint64(kPtsMask);
    }

    void packetHeaderFlags()
    {
        QFETCH(quint64, field);
        const PacketHeader header = parsePacketHeader(header12(field, 5).constData());
        QTEST(header.config, "config");
        QTEST(header.keyFrame, "key");
        QTEST(header.pts(), "pts");
        QCOMPARE(header.rawPts, field);
        QCOMPARE(header.length, 5u);
    }

    void cutPacket_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<quint32>("maxPayload");
        QTest::addColumn<int>("status");

        const int needMore = int(CutStatus::NeedMore), invalid = int(CutStatus::InvalidLength),
                  packet = int(CutStatus::Packet);
        QTest::newRow("11 bytes") << QByteArray(11, '\0') << kMaxVideoPayload << needMore;
        QTest::newRow("video length 0") << header12(0, 0) << kMaxVideoPayload << invalid;
        QTest::newRow("video length 8 MiB + 1") << header12(0, kMaxVideoPayload + 1) << kMaxVideoPayload << invalid;
        QTest::newRow("video length 8 MiB, payload pending") << header12(0, kMaxVideoPayload) << kMaxVideoPayload
                                                             << needMore;
        QTest::newRow("audio length 1 MiB + 1") << header12(0, kMaxAudioPayload + 1) << kMaxAudioPayload << invalid;
        QTest::newRow("audio length 1 MiB, payload pending") << header12(0, kMaxAudioPayload) << kMaxAudioPayload
                                                             << needMore;
        QTest::newRow("one byte short") << header12(0, 4) + "abc" << kMaxVideoPayload << needMore;
        QTest::newRow("complete") << header12(0, 4) + "abcd" << kMaxVideoPayload << packet;
        QTest::newRow("complete with more behind") << header12(0, 1) + "a" + header12(0, 0) << kMaxVideoPayload
                                                   << packet;
    }

    void cutPacket()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(quint32, maxPayload);
        QTEST(int(ScrcpyStream::cutPacket(buffer, maxPayload).status), "status");
    }

    void largestVideoPacketIsAccepted()
    {
        const QByteArray bytes = header12(0, kMaxVideoPayload) + QByteArray(kMaxVideoPayload, 'x');
        QCOMPARE(ScrcpyStream::cutPacket(bytes, kMaxVideoPayload).status, CutStatus::Packet);
    }

    void packetBufferKeepsItsCap()
    {
        PacketBuffer buffer(32);
        QCOMPARE(buffer.append(QByteArray(20, 'a')), 20);
        QCOMPARE(buffer.append(QByteArray(20, 'b')), 12);
        QCOMPARE(buffer.size(), 32);
        QCOMPARE(buffer.room(), 0);
        QCOMPARE(buffer.append("c"), 0);

        buffer.consume(30);
        QCOMPARE(buffer.view(), QByteArrayView("bb"));
        QCOMPARE(buffer.room(), 30);
        char *target = buffer.reserveForWrite(10);
        memcpy(target, "0123", 4);
        buffer.commit(4); // a short read gives back the rest
        QCOMPARE(buffer.view(), QByteArrayView("bb0123"));
        buffer.consume(100);
        QVERIFY(buffer.isEmpty());
        QCOMPARE(buffer.room(), 32);
    }

    // Pieces appended while packets are cut from the front: the unparsed
    // bytes stay in order whenever and however the buffer moves them.
    void packetBufferAppendedInPiecesWhileCutting()
    {
        PacketBuffer buffer(64);
        QByteArray expected;
        char next = 'a';
        for (int step = 0; step < 200; ++step) {
            QByteArray piece;
            for (int i = 0; i < 1 + step % 13; ++i) {
                piece += next;
                next = next == 'z' ? 'a' : char(next + 1);
            }
            const qsizetype taken = buffer.append(piece);
            expected += piece.left(taken);
            QCOMPARE(buffer.view(), QByteArrayView(expected));
            const qsizetype cut = qMin<qsizetype>(step % 17, expected.size());
            buffer.consume(cut);
            expected.remove(0, cut);
            QCOMPARE(buffer.view(), QByteArrayView(expected));
            QCOMPARE(buffer.room(), 64 - expected.size());
        }
    }

    void packetOverReceivedBytes_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("padded copy") << 0;
        QTest::newRow("no room after the bytes") << 1;
        QTest::newRow("bytes another holder shares") << 2;
        QTest::newRow("room only before the bytes") << 3;
    }

    // The packet reads the payload followed by the zeroed padding; nobody
    // else's bytes are written, and a later change to a holder's copy never
    // reaches the packet.
    void packetOverReceivedBytes()
    {
        QFETCH(int, form);
        const QByteArray payload = hex("0000000165888440") + QByteArray(300, char(0x5a));
        QByteArray bytes = form == 0 ? paddedCopy(payload) : QByteArray(payload.constData(), payload.size());
        QByteArray otherHolder;
        if (form == 2)
            otherHolder = bytes;
        if (form == 1)
            bytes.squeeze();
        const char *before = nullptr;
        if (form == 3) {
            // Cut from the front, as the receive buffer does: the allocation
            // is larger than the bytes, but nothing of it lies after them.
            bytes = QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, 'h') + payload;
            bytes.squeeze();
            bytes.remove(0, AV_INPUT_BUFFER_PADDING_SIZE);
            QVERIFY(bytes.capacity() - bytes.size() >= AV_INPUT_BUFFER_PADDING_SIZE);
            QVERIFY(bytes.data_ptr().freeSpaceAtEnd() < AV_INPUT_BUFFER_PADDING_SIZE);
            before = bytes.constData();
        }

        AVPacket *packet = packetSharingBytes(bytes);
        QVERIFY(packet);
        QCOMPARE(QByteArrayView(packet->data, packet->size), QByteArrayView(payload));
        // Bytes with room after them are not copied again.
        if (form == 0)
            QCOMPARE(static_cast<const void *>(packet->data), static_cast<const void *>(bytes.constData()));
        QCOMPARE(bytes, payload);
        for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
            QCOMPARE(packet->data[packet->size + i], uint8_t(0));
        if (form == 2)
            QCOMPARE(otherHolder, payload);
        if (form == 3)
            QVERIFY(static_cast<const void *>(packet->data) != static_cast<const void *>(before));

        bytes[0] = 'X';
        otherHolder.fill('Y');
        QCOMPARE(QByteArrayView(packet->data, packet->size), QByteArrayView(payload));
        AVPacket *reference = av_packet_clone(packet);
        av_packet_free(&packet);
        QCOMPARE(QByteArrayView(reference->data, reference->size), QByteArrayView(payload));
        av_packet_free(&reference);
    }

    void noPacketOverNoBytes()
    {
        QByteArray empty;
        QCOMPARE(packetSharingBytes(empty), nullptr);
    }

    void annexB_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QByteArray>("result");

        const QByteArray sps = hex("6764001facd9");
        const QByteArray pps = hex("68ebe3cb");
        auto record = [](const QByteArray &tail) { return hex("0164001fff") + tail; };
        QTest::newRow("three bytes") << hex("000001") << false << QByteArray();
        QTest::newRow("four-byte start code") << hex("000000016742") << false << QByteArray();
        QTest::newRow("three-byte start code") << hex("0000016742") << false << QByteArray();
        QTest::newRow("record with one SPS and one PPS")
            << record(hex("e1") + hex("0006") + sps + hex("01") + hex("0004") + pps) << true
            << hex("00000001") + sps + hex("00000001") + pps;
        QTest::newRow("record of five bytes") << hex("0164001fff") << false << QByteArray();
        QTest::newRow("record with a zero-length set") << record(hex("e1") + hex("0000") + hex("00")) << false
                                                       << QByteArray();
        QTest::newRow("record with a set past the end") << record(hex("e1") + hex("0010") + sps) << false
                                                        << QByteArray();
        QTest::newRow("record without the PPS count") << record(hex("e1") + hex("0006") + sps) << false
                                                      << QByteArray();
        // No sets at all: the bytes are then read as length-prefixed units,
        // which they are not.
        QTest::newRow("record with no sets") << record(hex("e0") + hex("00")) << false << QByteArray();
        QTest::newRow("two length-prefixed units")
            << hex("00000003") + hex("65aabb") + hex("00000002") + hex("41cc") << true
            << hex("00000001") + hex("65aabb") + hex("00000001") + hex("41cc");
        QTest::newRow("unit claiming more than remains") << hex("00000003") + hex("65aabb") + hex("00000009") + hex("41cc")
                                                         << false << QByteArray();
        QTest::newRow("zero-length unit") << hex("00000000") + hex("65aabb") << false << QByteArray();
        QTest::newRow("trailing bytes dropped") << hex("00000002") + hex("41cc") + hex("0000") << true
                                                << hex("00000001") + hex("41cc");
        QTest::newRow("nothing but a short tail") << hex("0a0b0c0d") << false << QByteArray();
    }

    void annexB()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, changed);
        const std::optional<QByteArray> converted = toAnnexB(payload);
        QCOMPARE(converted.has_value(), changed);
        if (changed)
            QTEST(*converted, "result");
    }

    void decoderThreads_data()
    {
        QTest::addColumn<int>("ideal");
        QTest::addColumn<int>("threads");
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("5") << 5 << 2;
        QTest::newRow("6") << 6 << 3;
        QTest::newRow("9") << 9 << 4;
        QTest::newRow("10") << 10 << 4;
        QTest::newRow("64") << 64 << 4;
    }

    void decoderThreads()
    {
        QFETCH(int, ideal);
        QTEST(videoDecoderThreadCount(ideal), "threads");
    }

    void audioCodecs_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("avCodecId");
        QTest::addColumn<bool>("s16");
        QTest::newRow("opus") << kAudioCodecOpus << true << 86076 << false;
        QTest::newRow("aac") << kAudioCodecAac << true << 86018 << false;
        QTest::newRow("flac") << kAudioCodecFlac << true << 86028 << true;
        QTest::newRow("raw") << kAudioCodecRaw << true << 65536 << true;
        QTest::newRow("h264 is no audio codec") << kVideoCodecH264 << false << 0 << false;
    }

    void audioCodecs()
    {
        QFETCH(quint32, id);
        const AudioCodecInfo info = audioCodecForId(id);
        QTEST(info.known, "known");
        QTEST(info.avCodecId, "avCodecId");
        QTEST(info.forceS16, "s16");
    }
};

KORVAN_TEST_MAIN(TestScrcpyStreamFormat)
#include "tst_scrcpystreamformat.moc"
