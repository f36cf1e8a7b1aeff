#include "device/control/ControlMsg.h"
#include "support/KorvanTestMain.h"

#include <cmath>
#include <limits>

namespace {

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

ControlMsg touch(quint64 pointer, qint32 action, const QRect &where, float pressure, qint32 actionButton = 0,
                 qint32 buttons = 0)
{
    ControlMsg m(ControlMsgType::InjectTouchEvent);
    m.setTouchEvent(pointer, action, actionButton, buttons, where, pressure);
    return m;
}

ControlMsg scroll(float h, float v, qint32 buttons = 0)
{
    ControlMsg m(ControlMsgType::InjectScrollEvent);
    m.setScrollEvent(QRect(10, 20, 1080, 2340), h, v, buttons);
    return m;
}

ControlMsg text(const QString &value)
{
    ControlMsg m(ControlMsgType::InjectText);
    m.setInjectText(value);
    return m;
}

ControlMsg clipboard(const QString &value, bool paste, quint64 sequence)
{
    ControlMsg m(ControlMsgType::SetClipboard);
    m.setClipboard(value, paste, sequence);
    return m;
}

// Length field and text bytes of an InjectText or SetClipboard message.
QByteArray wireText(const QByteArray &wire, int lengthOffset)
{
    const quint32 n = qFromBigEndian<quint32>(wire.constData() + lengthOffset);
    if (wire.size() != lengthOffset + 4 + qsizetype(n))
        return "<length mismatch>";
    return wire.mid(lengthOffset + 4);
}

} // namespace

class TestControlMsg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wireBytes_data()
    {
        QTest::addColumn<ControlMsg>("msg");
        QTest::addColumn<QByteArray>("wire");

        ControlMsg key(ControlMsgType::InjectKeycode);
        key.setInjectKeycode(1, 66, 3, 0x1001);
        QTest::newRow("0 key up enter") << key << hex("00 01 00000042 00000003 00001001");
        ControlMsg negativeMeta(ControlMsgType::InjectKeycode);
        negativeMeta.setInjectKeycode(0, 4, 0, -1);
        QTest::newRow("0 key all meta bits") << negativeMeta << hex("00 00 00000004 00000000 ffffffff");

        QTest::newRow("1 text ascii") << text("hi") << hex("01 00000002 6869");
        QTest::newRow("1 text empty") << text(QString()) << hex("01 00000000");
        QTest::newRow("1 text multibyte") << text(QString::fromUtf8("é€😀"))
                                          << hex("01 00000009 c3a9 e282ac f09f9880");

        QTest::newRow("2 touch down") << touch(1, 0, QRect(540, 1170, 1080, 2340), 1.0f)
                                      << hex("02 00 0000000000000001 0000021c 00000492 0438 0924 ffff "
                                             "00000000 00000000");
        QTest::newRow("2 touch up half pressure buttons")
            << touch(0x0102030405060708ull, 1, QRect(-3, 7, 720, 1600), 0.5f, 1, 0x11)
            << hex("02 01 0102030405060708 fffffffd 00000007 02d0 0640 8000 00000001 00000011");
        QTest::newRow("2 touch pressure zero") << touch(2, 2, QRect(0, 0, 10, 10), 0.0f)
                                               << hex("02 02 0000000000000002 00000000 00000000 000a 000a "
                                                      "0000 00000000 00000000");
        QTest::newRow("2 touch negative pressure") << touch(2, 2, QRect(0, 0, 10, 10), -0.3f)
                                                   << hex("02 02 0000000000000002 00000000 00000000 000a "
                                                          "000a 0000 00000000 00000000");
        QTest::newRow("2 touch nan pressure")
            << touch(2, 2, QRect(0, 0, 10, 10), std::numeric_limits<float>::quiet_NaN())
            << hex("02 02 0000000000000002 00000000 00000000 000a 000a 0000 00000000 00000000");
        QTest::newRow("2 touch pressure above one") << touch(2, 3, QRect(0, 0, 10, 10), 7.5f)
                                                    << hex("02 03 0000000000000002 00000000 00000000 000a "
                                                           "000a ffff 00000000 00000000");

        QTest::newRow("3 scroll one notch up") << scroll(0, 1)
                                               << hex("03 0000000a 00000014 0438 0924 0000 0800 00000000");
        QTest::newRow("3 scroll 40 notches") << scroll(40, -40, 1)
                                             << hex("03 0000000a 00000014 0438 0924 7fff 8000 00000001");
        QTest::newRow("3 scroll 16 down") << scroll(-16, -0.5f)
                                          << hex("03 0000000a 00000014 0438 0924 8000 fc00 00000000");

        ControlMsg back(ControlMsgType::BackOrScreenOn);
        back.action = 1;
        QTest::newRow("4 back or screen on") << back << hex("04 01");
        QTest::newRow("5 expand notifications") << ControlMsg(ControlMsgType::ExpandNotificationPanel)
                                                << hex("05");
        QTest::newRow("6 expand settings") << ControlMsg(ControlMsgType::ExpandSettingsPanel) << hex("06");
        QTest::newRow("7 collapse panels") << ControlMsg(ControlMsgType::CollapsePanels) << hex("07");

        ControlMsg getClipboard;
        getClipboard.setClipboardRequest(0);
        QTest::newRow("8 get clipboard") << getClipboard << hex("08 00");
        QTest::newRow("9 set clipboard paste")
            << clipboard("abc", true, 0x0102030405060708ull) << hex("09 0102030405060708 01 00000003 616263");
        QTest::newRow("9 set clipboard empty")
            << clipboard(QString(), false, 7) << hex("09 0000000000000007 00 00000000");

        ControlMsg power(ControlMsgType::SetDisplayPower);
        power.on = 1;
        QTest::newRow("10 display power") << power << hex("0a 01");
        QTest::newRow("11 rotate") << ControlMsg(ControlMsgType::RotateDevice) << hex("0b");

        ControlMsg create;
        create.setUhidCreate(3, 0x045e, 0x028e, QStringLiteral("Korvan Gamepad"), hex("0501 0905"));
        QTest::newRow("12 uhid create") << create
                                        << hex("0c 0003 045e 028e 0e 4b6f7276616e2047616d65706164 0004 05010905");
        ControlMsg input;
        input.setUhidInput(4, hex("010203"));
        QTest::newRow("13 uhid input") << input << hex("0d 0004 0003 010203");
        ControlMsg destroy;
        destroy.setUhidDestroy(3);
        QTest::newRow("14 uhid destroy") << destroy << hex("0e 0003");
        QTest::newRow("15 keyboard settings") << ControlMsg(ControlMsgType::OpenHardKeyboardSettings)
                                              << hex("0f");
        QTest::newRow("16 start app") << ControlMsg(ControlMsgType::StartApp) << hex("10");
        QTest::newRow("17 reset video") << ControlMsg(ControlMsgType::ResetVideo) << hex("11");
    }
    void wireBytes()
    {
        QFETCH(ControlMsg, msg);
        QFETCH(QByteArray, wire);
        QCOMPARE(msg.serialize().toHex(' '), wire.toHex(' '));
    }

    void unknownTypeIsItsByteAloneWithWarning()
    {
        QTest::ignoreMessage(QtWarningMsg, "Unknown control message type: -1");
        QCOMPARE(ControlMsg().serialize(), hex("ff"));
    }

    void textLimits_data()
    {
        QTest::addColumn<bool>("isClipboard");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("expected");

        const QString emoji = QString::fromUtf8("😀");
        QTest::newRow("text 301 ascii keeps 300")
            << false << QString(301, 'a') << QByteArray(300, 'a');
        QTest::newRow("text 300 three-byte units") << false << QString(300, QChar(0x20ac))
                                                   << QString(300, QChar(0x20ac)).toUtf8();
        QTest::newRow("text cut inside surrogate pair keeps whole characters")
            << false << QString(299, 'a') + emoji << QByteArray(299, 'a');
        QTest::newRow("text pair ending at the limit stays")
            << false << QString(298, 'a') + emoji + "b" << QByteArray(298, 'a') + emoji.toUtf8();
        QTest::newRow("text stops at U+0000") << false << QString("ab") + QChar(0) + "cd" << QByteArray("ab");
        QTest::newRow("clipboard 300000 ascii keeps 262130")
            << true << QString(300000, 'x') << QByteArray(262130, 'x');
        QTest::newRow("clipboard multibyte counts units")
            << true << QString(262131, QChar(0xe9)) << QString(262130, QChar(0xe9)).toUtf8();
        QTest::newRow("clipboard cut inside surrogate pair")
            << true << QString(262129, 'x') + emoji << QByteArray(262129, 'x');
    }
    void textLimits()
    {
        QFETCH(bool, isClipboard);
        QFETCH(QString, input);
        QFETCH(QByteArray, expected);
        const QByteArray wire = isClipboard ? clipboard(input, false, 1).serialize() : text(input).serialize();
        const QByteArray got = wireText(wire, isClipboard ? 10 : 1);
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    void uhidFieldsLongerThanTheirLengthFieldsAreCut()
    {
        ControlMsg create;
        create.setUhidCreate(1, 2, 3, QString(300, 'n'), QByteArray(70000, '\x05'));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("uhid name"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("uhid report descriptor"));
        const QByteArray wire = create.serialize();
        QCOMPARE(quint8(wire.at(7)), quint8(255));
        QCOMPARE(qFromBigEndian<quint16>(wire.constData() + 8 + 255), quint16(0xffff));
        QCOMPARE(wire.size(), 10 + 255 + 0xffff);
    }

    void setterReplacesPayloadOfOtherType()
    {
        ControlMsg m = text("hello");
        QVERIFY(m.text());
        m.setTouchEvent(1, 0, 0, 0, QRect(0, 0, 1, 1), 1.0f);
        QCOMPARE(m.type(), ControlMsgType::InjectTouchEvent);
        QVERIFY(!m.text());

        ControlMsg c = clipboard("old", false, 1);
        c.setClipboard(QString(), true, 2);
        QVERIFY(!c.text());
        QCOMPARE(c.serialize(), hex("09 0000000000000002 01 00000000"));

        ControlMsg u;
        u.setUhidCreate(3, 1, 2, "pad", "desc");
        u.setUhidInput(3, "xy");
        QVERIFY(u.name.isEmpty() && u.reportDescriptor.isEmpty());
        u.setUhidDestroy(3);
        QVERIFY(u.data.isEmpty());
    }

    void copiesOwnTheirText()
    {
        auto source = std::make_unique<ControlMsg>(text("keep me"));
        ControlMsg copy(*source);
        ControlMsg assigned;
        assigned = *source;
        QVERIFY(copy.text() != source->text());
        source.reset();
        QCOMPARE(QByteArray(copy.text()), QByteArray("keep me"));
        QCOMPARE(QByteArray(assigned.text()), QByteArray("keep me"));

        ControlMsg moved(std::move(copy));
        QVERIFY(!copy.text());
        QCOMPARE(moved.serialize(), hex("01 00000007") + "keep me");

        ControlMsg target = clipboard("target", false, 1);
        target = std::move(moved);
        QCOMPARE(target.type(), ControlMsgType::InjectText);
        QCOMPARE(QByteArray(target.text()), QByteArray("keep me"));

        const QVariant asVariant = QVariant::fromValue(target);
        QCOMPARE(QByteArray(asVariant.value<ControlMsg>().text()), QByteArray("keep me"));
    }

    void newMessageIsEmpty()
    {
        ControlMsg m(ControlMsgType::InjectTouchEvent);
        QCOMPARE(m.touchOrigin, TouchOrigin{});
        QCOMPARE(m.touchOrigin.layerIndex, -1);
        QCOMPARE(m.pointerId, 0u);
        QVERIFY(!m.text());
    }
};

KORVAN_TEST_MAIN(TestControlMsg)
#include "tst_controlmsg.moc"
