// The device messages the phone writes back on the control connection: the
// wire parser, the buffering stream with its length cap, and the receiver on
// a real socket pair with the desktop clipboard.

#include "device/session/DeviceMessage.h"
#include "device/session/DeviceMessageReceiver.h"
#include "support/KorvanGuiTestMain.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <memory>

Q_DECLARE_METATYPE(DeviceMessageParseStatus)

namespace {

QByteArray be(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

QByteArray clipboardText(const QByteArray &text)
{
    return QByteArray(1, '\0') + be(quint64(text.size()), 4) + text;
}

QByteArray clipboardAck(quint64 sequence)
{
    return QByteArray(1, '\1') + be(sequence, 8);
}

QByteArray uhidOutput(quint16 id, const QByteArray &data)
{
    return QByteArray(1, '\2') + be(id, 2) + be(quint64(data.size()), 2) + data;
}

// A connected socket pair on 127.0.0.1: `phone` writes, `desktop` reads.
struct SocketPair
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> desktop = std::make_unique<QTcpSocket>();
    QTcpSocket *phone = nullptr;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        desktop->connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!desktop->waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        phone = server.nextPendingConnection();
        return phone != nullptr;
    }
    void send(const QByteArray &bytes)
    {
        phone->write(bytes);
        phone->flush();
    }
};

} // namespace

class TestDeviceMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseHead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DeviceMessageParseStatus>("status");
        QTest::addColumn<qint64>("consumed");

        using S = DeviceMessageParseStatus;
        QTest::newRow("empty") << QByteArray() << S::Incomplete << qint64(0);
        QTest::newRow("text header only") << clipboardText("abc").left(4) << S::Incomplete << qint64(0);
        QTest::newRow("text missing a byte") << clipboardText("abc").chopped(1) << S::Incomplete << qint64(0);
        QTest::newRow("text") << clipboardText("abc") << S::Complete << qint64(8);
        QTest::newRow("text with trailing ack") << clipboardText("abc") + clipboardAck(1) << S::Complete << qint64(8);
        QTest::newRow("ack short") << clipboardAck(5).left(8) << S::Incomplete << qint64(0);
        QTest::newRow("ack") << clipboardAck(5) << S::Complete << qint64(9);
        QTest::newRow("uhid header only") << uhidOutput(3, QByteArray(4, 'x')).left(5) << S::Incomplete << qint64(0);
        QTest::newRow("uhid") << uhidOutput(3, QByteArray(64, 'x')) << S::Complete << qint64(69);
        QTest::newRow("uhid empty") << uhidOutput(4, {}) << S::Complete << qint64(5);
        QTest::newRow("unknown type") << QByteArray("\x05\x01\x02") << S::Malformed << qint64(0);
        QTest::newRow("type 255") << QByteArray("\xff") << S::Malformed << qint64(0);
        // The cap is judged on the header alone: no wait for 4 GiB of text.
        QTest::newRow("text over the cap") << QByteArray(1, '\0') + be(0xffffffffu, 4) << S::Oversized
                                           << qint64(5) + 0xffffffffLL;
        QTest::newRow("text one over the cap")
            << QByteArray(1, '\0') + be(DeviceMessageWire::kMaxClipboardTextBytes + 1, 4) << S::Oversized
            << qint64(5) + DeviceMessageWire::kMaxClipboardTextBytes + 1;
        QTest::newRow("text at the cap, incomplete")
            << QByteArray(1, '\0') + be(DeviceMessageWire::kMaxClipboardTextBytes, 4) << S::Incomplete << qint64(0);
    }
    void parseHead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DeviceMessageParseStatus, status);
        QFETCH(qint64, consumed);
        const DeviceMessageParseResult result = parseDeviceMessage(bytes);
        QCOMPARE(result.status, status);
        QCOMPARE(result.consumed, consumed);
    }

    void parseFields()
    {
        const DeviceMessageParseResult ack = parseDeviceMessage(clipboardAck(0x0102030405060708ULL));
        QCOMPARE(ack.message.type, DeviceMessageWire::ClipboardAck);
        QCOMPARE(ack.message.sequence, 0x0102030405060708ULL);
        const DeviceMessageParseResult maxAck = parseDeviceMessage(clipboardAck(~0ULL));
        QCOMPARE(maxAck.message.sequence, ~0ULL);

        const DeviceMessageParseResult uhid = parseDeviceMessage(uhidOutput(0x0304, "\x01\x02"));
        QCOMPARE(uhid.message.type, DeviceMessageWire::UhidOutput);
        QCOMPARE(uhid.message.uhidId, quint16(0x0304));
        QCOMPARE(uhid.message.uhidData, QByteArray("\x01\x02"));

        const DeviceMessageParseResult text = parseDeviceMessage(clipboardText("h\xc3\xa9llo"));
        QCOMPARE(text.message.type, DeviceMessageWire::ClipboardText);
        QCOMPARE(deviceClipboardText(text.message.text), QString::fromUtf8("h\xc3\xa9llo"));
    }

    void clipboardTextConversion_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("plain") << QByteArray("copy me") << QStringLiteral("copy me");
        QTest::newRow("up to the first NUL") << QByteArray("abc\0def", 7) << QStringLiteral("abc");
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("a\xff" "b") << QStringLiteral("a\uFFFDb");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("\U0001F600");
    }
    void clipboardTextConversion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(deviceClipboardText(bytes), text);
    }

    // A clipboard text cut into the type byte, two length bytes and the rest
    // comes out once, after the last piece.
    void streamJoinsSplitMessage()
    {
        DeviceMessageStream stream;
        const QByteArray message = clipboardText("split text");
        QVERIFY(stream.feed(message.left(1)).messages.isEmpty());
        QVERIFY(stream.feed(message.mid(1, 2)).messages.isEmpty());
        const auto last = stream.feed(message.mid(3));
        QCOMPARE(last.messages.size(), 1);
        QCOMPARE(last.messages.first().text, QByteArray("split text"));
        QCOMPARE(stream.bufferedBytes(), 0);
    }

    void streamKeepsOrder()
    {
        DeviceMessageStream stream;
        const auto fed = stream.feed(clipboardAck(7) + clipboardText("x") + uhidOutput(3, QByteArray(64, 'u'))
                                     + clipboardAck(8).left(3));
        QCOMPARE(fed.messages.size(), 3);
        QCOMPARE(fed.messages.at(0).type, DeviceMessageWire::ClipboardAck);
        QCOMPARE(fed.messages.at(0).sequence, 7u);
        QCOMPARE(fed.messages.at(1).type, DeviceMessageWire::ClipboardText);
        QCOMPARE(fed.messages.at(2).type, DeviceMessageWire::UhidOutput);
        QCOMPARE(stream.bufferedBytes(), 3);
        const auto rest = stream.feed(clipboardAck(8).mid(3));
        QCOMPARE(rest.messages.size(), 1);
        QCOMPARE(rest.messages.first().sequence, 8u);
    }

    // An unknown type byte throws away everything buffered, the valid ack
    // behind it included; the next read starts at a message boundary.
    void streamDropsBufferOnUnknownType()
    {
        DeviceMessageStream stream;
        const auto fed = stream.feed(clipboardAck(1) + QByteArray("\x05\x01\x02") + clipboardAck(2));
        QCOMPARE(fed.messages.size(), 1);
        QCOMPARE(fed.messages.first().sequence, 1u);
        QCOMPARE(fed.malformedDiscarded, 3 + 9);
        QCOMPARE(stream.bufferedBytes(), 0);
        const auto next = stream.feed(clipboardAck(3));
        QCOMPARE(next.messages.size(), 1);
        QCOMPARE(next.messages.first().sequence, 3u);
    }

    // A text announced past the cap is never buffered: its bytes are skipped
    // as they arrive, and the message after it is read normally.
    void streamSkipsOversizedText()
    {
        constexpr quint32 cap = 16;
        DeviceMessageStream stream(cap);
        const QByteArray big = clipboardText(QByteArray(100, 'B'));
        const auto first = stream.feed(big.left(30));
        QVERIFY(first.messages.isEmpty());
        QCOMPARE(first.refusedTextLengths, QList<quint32>{100});
        QCOMPARE(stream.bufferedBytes(), 0);
        QCOMPARE(stream.pendingSkipBytes(), 105 - 30);
        QVERIFY(stream.feed(big.mid(30, 40)).messages.isEmpty());
        QCOMPARE(stream.bufferedBytes(), 0);
        const auto last = stream.feed(big.mid(70) + clipboardText("ok") + clipboardAck(4));
        QCOMPARE(last.messages.size(), 2);
        QCOMPARE(last.messages.at(0).text, QByteArray("ok"));
        QCOMPARE(last.messages.at(1).sequence, 4u);
        QCOMPARE(stream.pendingSkipBytes(), 0);

        // Within one read as well.
        const auto whole = stream.feed(big + clipboardText("after"));
        QCOMPARE(whole.refusedTextLengths, QList<quint32>{100});
        QCOMPARE(whole.messages.size(), 1);
        QCOMPARE(whole.messages.first().text, QByteArray("after"));
        // A text exactly at the cap is taken.
        const auto atCap = stream.feed(clipboardText(QByteArray(cap, 'c')));
        QCOMPARE(atCap.messages.size(), 1);
        QVERIFY(stream.bufferedBytes() <= stream.maxBufferedBytes());
    }

    void receiverOnSocket()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        DeviceMessageReceiver receiver(nullptr, pair.desktop.get());
        QSignalSpy texts(&receiver, &DeviceMessageReceiver::clipboardTextReceived);
        QSignalSpy acks(&receiver, &DeviceMessageReceiver::clipboardAckReceived);

        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const QByteArray text = clipboardText("from the phone \xe2\x9c\x93");
        pair.send(text.left(1));
        QTest::qWait(20);
        pair.send(text.mid(1, 2));
        QTest::qWait(20);
        QCOMPARE(texts.size(), 0);
        pair.send(text.mid(3) + clipboardAck(42));
        QTRY_COMPARE(acks.size(), 1);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().first().toString(), QString::fromUtf8("from the phone \xe2\x9c\x93"));
        QCOMPARE(acks.first().first().toULongLong(), 42u);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("from the phone \xe2\x9c\x93"));

        // An empty text empties the desktop clipboard.
        pair.send(clipboardText({}));
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts.last().first().toString(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        // UHID output is consumed without a signal.
        pair.send(uhidOutput(3, QByteArray(64, 'r')) + clipboardAck(43));
        QTRY_COMPARE(acks.size(), 2);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(receiver.bufferedBytes(), 0);
    }

    void receiverWarnsAndRecovers()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        DeviceMessageReceiver receiver(nullptr, pair.desktop.get());
        QSignalSpy acks(&receiver, &DeviceMessageReceiver::clipboardAckReceived);
        QSignalSpy texts(&receiver, &DeviceMessageReceiver::clipboardTextReceived);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("unknown device message type.*bytes= 12")));
        pair.send(QByteArray("\x05\x01\x02") + clipboardAck(1));
        QTRY_VERIFY(receiver.bufferedBytes() == 0 && pair.desktop->bytesAvailable() == 0);
        QTest::qWait(20);
        QCOMPARE(acks.size(), 0);

        // A phone announcing a clipboard text past the limit: refused with a
        // warning, nothing kept, and the next message still arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused phone clipboard text")));
        const quint32 tooLong = DeviceMessageWire::kMaxClipboardTextBytes + 1;
        pair.send(QByteArray(1, '\0') + be(tooLong, 4));
        const QByteArray chunk(64 * 1024, 'z');
        for (quint32 sent = 0; sent < tooLong; sent += quint32(chunk.size()))
            pair.send(chunk.left(qsizetype(std::min<quint32>(tooLong - sent, quint32(chunk.size())))));
        pair.send(clipboardAck(9));
        QTRY_COMPARE(acks.size(), 1);
        QCOMPARE(acks.first().first().toULongLong(), 9u);
        QCOMPARE(texts.size(), 0);
        QCOMPARE(receiver.bufferedBytes(), 0);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceMessage)
#include "tst_devicemessage.moc"
