// Text and clipboard actions of the Zizo action executor: on a mirrored
// stand-in phone that acknowledges clipboard messages only when the test
// says so, with the wire bytes read back from the phone's control log, and
// on a phone whose adb shell forbids clipboard messages.

#include "LinkedPhone.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/adb/AdbDeviceQueries.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

using namespace KorvanZizo;
using namespace DeviceTest;

namespace {

constexpr int kTypeInjectKeycode = 0;
constexpr int kTypeInjectText = 1;
constexpr int kTypeGetClipboard = 8;
constexpr int kTypeSetClipboard = 9;

KorvanZizoActionRequest textRequest(quint32 kind, const QString &text = {})
{
    KorvanZizoActionRequest request;
    request.kind = kind;
    request.text = text;
    return request;
}

ADBShellIdentity shellIdentity(int callerUid)
{
    ADBShellIdentity identity;
    identity.probeSucceeded = true;
    identity.callerUid = callerUid;
    identity.shellPackageUid = 2000;
    return identity;
}

// A mirrored phone whose adb shell allows clipboard messages and whose
// server acknowledges none by itself.
std::unique_ptr<PhoneSession> clipboardPhone()
{
    auto session = std::make_unique<PhoneSession>();
    session->adb.on({"-s", kSerial, "shell", "id", "-u"}, "2000\n");
    session->adb.on({"-s", kSerial, "shell", "pm", "list", "packages", "-U", "com.android.shell"},
                    "package:com.android.shell uid:2000\n");
    session->phone.setBehaviour({{"clipboardAck", "manual"}, {"clipboard", "on the phone"}});
    if (!session->mirror()
        || !QTest::qWaitFor([&] { return session->device.clipboardControlAvailable(); }, kWaitMs))
        return nullptr;
    return session;
}

QList<QByteArray> messagesOfType(const FakeScrcpyPhone &phone, int type)
{
    QList<QByteArray> bytes;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() == type)
            bytes << QByteArray::fromHex(message.value("hex").toString().toLatin1());
    }
    return bytes;
}

// INJECT_KEYCODE: type, action, key code, repeat, meta state.
QByteArray keyBytes(int action, int keycode, int metastate)
{
    QByteArray b(1, char(kTypeInjectKeycode));
    b.append(char(action));
    for (quint32 value : {quint32(keycode), 0u, quint32(metastate)}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(char((value >> shift) & 0xff));
    }
    return b;
}

const QList<QByteArray> kPasteKeys{keyBytes(0, 113, 0x3000), keyBytes(0, 50, 0x3000), keyBytes(1, 50, 0x3000),
                                   keyBytes(1, 113, 0)};

using ResultFuture = QFuture<KorvanZizoActionResult>;

ResultFuture onPool(const KorvanZizoActionExecutor &executor, const KorvanZizoActionRequest &request)
{
    return QtConcurrent::run([&executor, request] { return executor.execute(request); });
}

bool finished(ResultFuture &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs);
}

} // namespace

class TestZizoTextActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { settleDeviceWork(); }

    // SET_CLIPBOARD with sequence 1 and no paste flag; the paste shortcut
    // only once the phone acknowledged 1.
    void inputTextPastesAfterTheAcknowledgement()
    {
        const auto session = clipboardPhone();
        QVERIFY(session);
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        ResultFuture future = onPool(executor, textRequest(7, QStringLiteral("hello")));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeSetClipboard).size(), 1, kWaitMs);
        const QByteArray set = messagesOfType(session->phone, kTypeSetClipboard).first();
        // Type, sequence, paste flag, length, text.
        QCOMPARE(set, QByteArray::fromHex("09" "0000000000000001" "00" "00000005") + "hello");
        QVERIFY(!future.isFinished());
        QVERIFY(messagesOfType(session->phone, kTypeInjectKeycode).isEmpty());

        session->phone.sendClipboardAck(1);
        QVERIFY(finished(future));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        QVERIFY(future.result().output.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeInjectKeycode), kPasteKeys, kWaitMs);
    }

    // Another sequence number is not this text's acknowledgement.
    void anotherAcknowledgementTimesOut()
    {
        const auto session = clipboardPhone();
        QVERIFY(session);
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        QElapsedTimer clock;
        clock.start();
        ResultFuture future = onPool(executor, textRequest(7, QStringLiteral("hello")));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeSetClipboard).size(), 1, kWaitMs);
        session->phone.sendClipboardAck(2);
        QVERIFY(finished(future));
        QCOMPARE(future.result().error, QStringLiteral("device.clipboard_ack_timeout"));
        QVERIFY2(clock.elapsed() >= 2000 && clock.elapsed() < 2000 + KorvanTest::scaledMs(2000),
                 qPrintable(QString::number(clock.elapsed())));
        // A marker key shows that no paste went out before it.
        KorvanZizoActionRequest marker;
        marker.kind = 12;
        marker.keyCode = 4;
        QVERIFY(executor.execute(marker).success);
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeInjectKeycode),
                                  (QList<QByteArray>{keyBytes(0, 4, 0), keyBytes(1, 4, 0)}), kWaitMs);
    }

    void controlSocketClosedWhileWaiting()
    {
        const auto session = clipboardPhone();
        QVERIFY(session);
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        ResultFuture future = onPool(executor, textRequest(8, QStringLiteral("copied")));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeSetClipboard).size(), 1, kWaitMs);
        QElapsedTimer clock;
        clock.start();
        session->phone.send({{"closeSocket", "control"}});
        QVERIFY(finished(future));
        QCOMPARE(future.result().error, QStringLiteral("device.control_channel_disconnected"));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // Spaces are text; the phone's clipboard gets them without a paste.
    void clipboardSetAcceptsSpaces()
    {
        const auto session = clipboardPhone();
        QVERIFY(session);
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        ResultFuture future = onPool(executor, textRequest(8, QStringLiteral("   ")));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOfType(session->phone, kTypeSetClipboard).size(), 1, kWaitMs);
        const QJsonObject set = session->phone.controlMessages().constLast();
        QCOMPARE(set.value("text").toString(), QStringLiteral("   "));
        QCOMPARE(set.value("paste").toBool(), false);
        session->phone.sendClipboardAck(set.value("sequence").toString().toULongLong());
        QVERIFY(finished(future));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        QVERIFY(future.result().output.isEmpty());
    }

    // GET_CLIPBOARD with copy key none; the phone's answer is the text.
    void clipboardGetReadsThePhone()
    {
        const auto session = clipboardPhone();
        QVERIFY(session);
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        ResultFuture future = onPool(executor, textRequest(9));
        QVERIFY(finished(future));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        QCOMPARE(future.result().output, (QJsonObject{{"text", "on the phone"}}));
        QCOMPARE(messagesOfType(session->phone, kTypeGetClipboard), (QList<QByteArray>{QByteArray::fromHex("0800")}));
    }

    void clipboardGetWithoutAnswer()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        phone.device.applyAdbShellIdentity(shellIdentity(2000));
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QElapsedTimer clock;
        clock.start();
        ResultFuture future = onPool(executor, textRequest(9));
        QVERIFY(finished(future));
        QCOMPARE(future.result().error, QStringLiteral("clipboard.get timed out waiting for device clipboard"));
        QVERIFY2(clock.elapsed() >= 1500 && clock.elapsed() < 1500 + KorvanTest::scaledMs(2000),
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(phone.peer.waitForMessages(1));
        QCOMPARE(phone.peer.messages().first().bytes, QByteArray::fromHex("0800"));
    }

    // The lost channel wins over an acknowledgement that came with it.
    void lostChannelWinsOverTheAcknowledgement()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QTimer::singleShot(50, &phone.device, [&phone] {
            Q_EMIT phone.device.clipboardAckReceived(1);
            Q_EMIT phone.device.controlChannelDisconnected();
        });
        QElapsedTimer clock;
        clock.start();
        const KorvanZizoActionResult result = executor.execute(textRequest(7, QStringLiteral("x")));
        QCOMPARE(result.error, QStringLiteral("device.control_channel_disconnected"));
        QVERIFY(clock.elapsed() < 1500);
    }

    // With the clipboard forbidden (adb as root) printable ASCII is typed at
    // once; anything else cannot be typed.
    void withoutClipboardControl_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("ascii typed") << 7u << "abc" << "";
        QTest::newRow("accent") << 7u << QStringLiteral("\u00e9") << "device.text_input_unicode_unsupported";
        QTest::newRow("clipboard.set") << 8u << "abc" << "device.clipboard_unavailable";
        QTest::newRow("clipboard.paste with text") << 10u << "abc" << "device.clipboard_unavailable";
        QTest::newRow("clipboard.get") << 9u << "" << "device.clipboard_unavailable";
    }
    void withoutClipboardControl()
    {
        QFETCH(quint32, kind);
        QFETCH(QString, text);
        QFETCH(QString, error);
        LinkedPhone phone;
        QVERIFY(phone.open());
        phone.device.applyAdbShellIdentity(shellIdentity(0));
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        const KorvanZizoActionResult result = executor.execute(textRequest(kind, text));
        QCOMPARE(result.error, error);
        QCOMPARE(result.success, error.isEmpty());
        if (!error.isEmpty())
            return;
        QVERIFY(phone.peer.waitForMessages(1));
        QCOMPARE(phone.peer.messages().first().bytes, QByteArray::fromHex("0100000003") + "abc");
        QVERIFY(result.elapsedMs < 1000);
    }

    void checksBeforeThePhone_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("input.text empty") << 7u << "" << "input.text text is empty";
        QTest::newRow("clipboard.set empty") << 8u << "" << "clipboard.set text is empty";
        QTest::newRow("input.text without channel") << 7u << "x" << "device.control_channel_disconnected";
        QTest::newRow("clipboard.set without channel") << 8u << "x" << "device.control_channel_disconnected";
        QTest::newRow("paste of the phone's clipboard") << 10u << "" << "Device controller is null";
        QTest::newRow("clipboard.get") << 9u << "" << "Device controller is null";
    }
    void checksBeforeThePhone()
    {
        QFETCH(quint32, kind);
        QFETCH(QString, text);
        QFETCH(QString, error);
        LinkedPhone phone;
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        const KorvanZizoActionResult result = executor.execute(textRequest(kind, text));
        QCOMPARE(result.error, error);
        QVERIFY(result.output.isEmpty());
        QCOMPARE(result.elapsedMs, 0);
    }

    // Without text the paste shortcut pastes what the phone holds.
    void pasteWithoutText()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QVERIFY(executor.execute(textRequest(10)).success);
        QVERIFY(phone.peer.waitForMessages(4));
        QList<QByteArray> sent;
        for (const ControlSocketPeer::Message &m : phone.peer.messages())
            sent << m.bytes;
        QCOMPARE(sent, kPasteKeys);
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoTextActions)
#include "tst_zizotextactions.moc"
