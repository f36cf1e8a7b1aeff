// The phone pointer on the wire: its coordinate space for frame and screen
// sizes, the descriptor a HID parser reads, shows, hides, nudges on a
// controlled clock, the step aside for a finger with its 30 ms hold as the
// phone's end of the control socket sees it, and replacement on rotation.

#include "device/control/PhonePointerHid.h"
#include "device/control/HidDescriptorReader.h"
#include "support/ControlLink.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include "app/KorvanLogging.h"

#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>

namespace {

const int kWaitMs = KorvanTest::scaledMs(10000);

QByteArray pointerCreate(const QSize &logical)
{
    const QByteArray descriptor = phonePointerReportDescriptor(logical);
    return QByteArray(1, char(12)) + bigEndian16(4) + bigEndian16(0x1D6B) + bigEndian16(0x0C01) + char(14) + QByteArray("Korvan Pointer")
           + bigEndian16(quint16(descriptor.size())) + descriptor;
}

QByteArray pointerReport(bool inRange, int x, int y)
{
    QByteArray report(5, '\0');
    report[0] = char(inRange ? 2 : 0);
    qToLittleEndian<quint16>(quint16(x), report.data() + 1);
    qToLittleEndian<quint16>(quint16(y), report.data() + 3);
    return QByteArray(1, char(13)) + bigEndian16(4) + bigEndian16(5) + report;
}

const QByteArray kDestroy = QByteArray(1, char(14)) + bigEndian16(4);

} // namespace

class TestPhonePointer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void logicalSize_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("logical");
        QTest::newRow("frame is the screen") << QSize(1080, 2400) << QSize(1080, 2400) << QSize(8640, 19200);
        QTest::newRow("scaled stream") << QSize(720, 1600) << QSize(1080, 2400) << QSize(8640, 19200);
        QTest::newRow("screen reported landscape") << QSize(720, 1600) << QSize(2400, 1080) << QSize(8640, 19200);
        QTest::newRow("rotated frame") << QSize(1600, 720) << QSize(1080, 2400) << QSize(19200, 8640);
        QTest::newRow("screen unknown") << QSize(1080, 2400) << QSize() << QSize(8640, 19200);
        QTest::newRow("other aspect: the frame") << QSize(120, 280) << QSize(1080, 2400) << QSize(960, 2240);
        QTest::newRow("degenerate screen") << QSize(720, 1600) << QSize(1, 2400) << QSize(5760, 12800);
        QTest::newRow("factor 6") << QSize(5000, 3000) << QSize() << QSize(30000, 18000);
        QTest::newRow("factor 1") << QSize(20000, 100) << QSize() << QSize(20000, 100);
        QTest::newRow("largest finest side") << QSize(3640, 10) << QSize() << QSize(29120, 80);
        QTest::newRow("first scaled side") << QSize(3641, 10) << QSize() << QSize(29128, 80);
        QTest::newRow("no frame yet") << QSize(0, 0) << QSize(1080, 2400) << QSize();
        QTest::newRow("side below 2") << QSize(1, 500) << QSize() << QSize();
        QTest::newRow("side of 32768") << QSize(32768, 100) << QSize() << QSize();
    }
    void logicalSize()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, screen);
        QFETCH(QSize, logical);
        QCOMPARE(phonePointerLogicalSize(frame, screen), logical);
    }

    void descriptorDeclaresTheReport()
    {
        const QByteArray descriptor = phonePointerReportDescriptor(QSize(8640, 19200));
        QCOMPARE(descriptor.size(), 60);
        QCOMPARE(descriptor.mid(36, 3), QByteArray::fromHex("26bf21"));
        QCOMPARE(descriptor.mid(49, 3), QByteArray::fromHex("26ff4a"));
        const HidDescriptor hid = readHidDescriptor(descriptor);
        QVERIFY(hid.ok);
        QCOMPARE(hid.inputBits, 40);
        QCOMPARE(hid.inputBits / 8, kPhonePointerReportSize);
        QCOMPARE(hid.inputs.size(), 4);
        QCOMPARE(hid.inputs.at(0).usages, (QList<quint32>{0x42, 0x32}));
        QCOMPARE(hid.inputs.at(1).flags, 0x03u);
        QCOMPARE(hid.inputs.at(2).usages, QList<quint32>{0x30});
        QCOMPARE(hid.inputs.at(2).logicalMaximum, 8639);
        QCOMPARE(hid.inputs.at(3).usages, QList<quint32>{0x31});
        QCOMPARE(hid.inputs.at(3).logicalMaximum, 19199);
        // The largest logical side still reads as a positive maximum.
        QCOMPARE(readHidDescriptor(phonePointerReportDescriptor(QSize(32767, 32767))).inputs.at(2).logicalMaximum,
                 32766);
    }

    void showsAtThePosition_data()
    {
        QTest::addColumn<double>("xRatio");
        QTest::addColumn<double>("yRatio");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("middle, halves up") << 0.5 << 0.5 << QPoint(4320, 9600);
        QTest::newRow("limited") << -0.2 << 1.3 << QPoint(0, 19199);
        QTest::newRow("corner") << 1.0 << 0.0 << QPoint(8639, 0);
    }
    void showsAtThePosition()
    {
        QFETCH(double, xRatio);
        QFETCH(double, yRatio);
        QFETCH(QPoint, position);
        ControlLink link;
        link.frameSize = QSize(1080, 2400);
        link.owner.screen = QSize(1080, 2400);
        QVERIFY(link.open());
        link.controller->showPhoneCursor(xRatio, yRatio);
        QCOMPARE(link.receivedBeforeMarker(kWaitMs), (QList<QByteArray>{pointerCreate(QSize(8640, 19200)),
                                                   pointerReport(true, position.x(), position.y())}));
        if (position == QPoint(4320, 9600))
            QCOMPARE(link.receivedBeforeMarker(kWaitMs).last().mid(5), QByteArray::fromHex("02e0108025"));

        // Hidden at the same spot, then removed; a second hide and destroy send nothing.
        link.controller->hidePhoneCursor();
        link.controller->hidePhoneCursor();
        link.controller->destroyPhoneCursor();
        link.controller->destroyPhoneCursor();
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).mid(2),
                 (QList<QByteArray>{pointerReport(false, position.x(), position.y()), kDestroy}));
    }

    void nothingWithoutAPointer()
    {
        ControlLink link;
        link.frameSize = QSize(0, 0);
        QVERIFY(link.open());
        link.controller->hidePhoneCursor();
        link.controller->destroyPhoneCursor();
        link.controller->showPhoneCursor(0.5, 0.5); // no frame yet
        QCOMPARE(link.receivedBeforeMarker(kWaitMs), QList<QByteArray>());

        // A Controller without a phone never makes one.
        Controller lone;
        lone.showPhoneCursor(0.5, 0.5);
        QCOMPARE(lone.phonePointerLogicalSize(), QSize(-1, -1));
    }

    // Repeated shows at one spot nudge the pointer during its first 1.5 s.
    void nudgesOnTheCreationClock()
    {
        ControlLink link;
        link.frameSize = QSize(1080, 2400);
        QVERIFY(link.open());
        qint64 now = 5000;
        link.controller->setPhonePointerClock([&now] { return now; });
        link.controller->showPhoneCursor(0.5, 0.5);
        now += 100;
        link.controller->showPhoneCursor(0.5, 0.5);
        now += 70;
        link.controller->showPhoneCursor(0.5, 0.5);
        now += 50;
        link.controller->showPhoneCursor(0.5, 0.5);
        now = 5000 + 1500;
        link.controller->showPhoneCursor(0.5, 0.5);
        QCOMPARE(link.receivedBeforeMarker(kWaitMs), (QList<QByteArray>{pointerCreate(QSize(8640, 19200)), pointerReport(true, 4320, 9600),
                                                   pointerReport(true, 4319, 9600), pointerReport(true, 4320, 9600)}));

        // At x 0 the nudge goes right.
        ControlLink edge;
        edge.frameSize = QSize(1080, 2400);
        QVERIFY(edge.open());
        edge.controller->setPhonePointerClock([&now] { return now; });
        edge.controller->showPhoneCursor(0.0, 0.5);
        now += 60;
        edge.controller->showPhoneCursor(0.0, 0.5);
        QCOMPARE(edge.receivedBeforeMarker(kWaitMs).last(), pointerReport(true, 1, 9600));
    }

    // A finger goes down while the pointer is shown: the stylus leaves at
    // once, the finger and everything after it follow 30 ms later, and the
    // pointer comes back after the last finger lifts.
    void stepsAsideForAFinger()
    {
        ControlLink link;
        link.frameSize = QSize(1080, 2400);
        QVERIFY(link.open());
        link.controller->showPhoneCursor(0.25, 0.25);
        QVERIFY(link.peer.waitForMessages(2, kWaitMs));

        ControlMsg down = touchMessage(1, AndroidMotionAction::Down, 100, 200);
        ControlMsg key = keyMessage(4);
        QVERIFY(link.controller->sendControlMessage(down, false, true));
        QVERIFY(link.controller->sendControlMessage(key, false, true));
        // A show while the finger is down only remembers the spot.
        link.controller->showPhoneCursor(0.5, 0.5);
        QVERIFY(link.peer.waitForMessages(5, kWaitMs));
        const auto messages = link.peer.messages();
        QCOMPARE(messages.at(2).bytes, pointerReport(false, 2160, 4800));
        QCOMPARE(messages.at(3).bytes, down.serialize());
        QCOMPARE(messages.at(4).bytes, key.serialize());
        const double gapMs = double(messages.at(3).arrivalNs - messages.at(2).arrivalNs) / 1e6;
        QVERIFY2(gapMs >= 20, qPrintable(QString::number(gapMs)));

        ControlMsg up = touchMessage(1, AndroidMotionAction::Up, 100, 200);
        QVERIFY(link.controller->sendControlMessage(up, false, true));
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).mid(5), (QList<QByteArray>{up.serialize(), pointerReport(true, 4320, 9600)}));

        // Hidden by the interface: a finger passes without a hold or a return.
        link.controller->hidePhoneCursor();
        ControlMsg down2 = touchMessage(2, AndroidMotionAction::Down, 1, 1);
        ControlMsg up2 = touchMessage(2, AndroidMotionAction::Up, 1, 1);
        QVERIFY(link.controller->sendControlMessage(down2, false, true));
        QVERIFY(link.controller->sendControlMessage(up2, false, true));
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).mid(7),
                 (QList<QByteArray>{pointerReport(false, 4320, 9600), down2.serialize(), up2.serialize()}));
    }

    // A scroll while shown takes the pointer out of range as well; it comes
    // back with the next show.
    void stepsAsideForAScroll()
    {
        ControlLink link;
        link.frameSize = QSize(1080, 2400);
        QVERIFY(link.open());
        link.controller->showPhoneCursor(0.5, 0.5);
        ControlMsg scroll(ControlMsgType::InjectScrollEvent);
        scroll.setScrollEvent(QRect(10, 10, 1080, 2400), 0, 1, 0);
        QVERIFY(link.controller->sendControlMessage(scroll, false, true));
        link.controller->showPhoneCursor(0.5, 0.5);
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).mid(2), (QList<QByteArray>{pointerReport(false, 4320, 9600), scroll.serialize(),
                                                          pointerReport(true, 4320, 9600)}));
    }

    // The phone turns: the device is replaced with the new maxima; fingers
    // down stay down.
    void rotationReplacesTheDevice()
    {
        ControlLink link;
        link.frameSize = QSize(360, 800);
        link.owner.screen = QSize(1080, 2400);
        QVERIFY(link.open());
        link.controller->showPhoneCursor(0.5, 0.5);
        link.frameSize = QSize(800, 360);
        link.controller->showPhoneCursor(0.5, 0.5);
        const QList<QByteArray> wire = link.receivedBeforeMarker(kWaitMs);
        QCOMPARE(wire.size(), 5);
        QCOMPARE(wire.at(2), kDestroy);
        QCOMPARE(wire.at(3), pointerCreate(QSize(19200, 8640)));
        const HidDescriptor hid = readHidDescriptor(wire.at(3).mid(24));
        QCOMPARE(hid.inputs.at(2).logicalMaximum, 19199);
        QCOMPARE(hid.inputs.at(3).logicalMaximum, 8639);
        QCOMPARE(wire.at(4), pointerReport(true, 9600, 4320));
    }

    void appCursor()
    {
        ControlLink link;
        QVERIFY(link.open());
        QSignalSpy moved(link.controller.get(), &Controller::korvanCursorPositionChanged);
        QVERIFY(link.controller->setKorvanCursorPosition(1.5, 0.25));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0), (QList<QVariant>{1.0, 0.25, true}));
        QVERIFY(link.controller->setKorvanCursorPosition(0.5, 0.5, false));
        QCOMPARE(moved.at(1).at(2).toBool(), false);
        link.controller->updateSystemCursorPos(0.3, 0.7);
    }
};

KORVAN_TEST_MAIN(TestPhonePointer)
#include "tst_phonepointer.moc"
