// The phone's virtual gamepad on the wire: the UHID gamepad's creation,
// reports and tie-breaks as the phone's end of the control socket receives
// them, the descriptor as a HID parser reads it, and the bridge back end
// against the stand-in phone program with its fallback to UHID.

#include "device/control/VirtualGamepad.h"
#include "device/input/GamepadEnums.h"
#include "support/ControlLink.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_gamepad_bridge/BridgeBuilds.h"
#include "support/fake_gamepad_bridge/FakeGamepadBridge.h"
#include "device/control/HidDescriptorReader.h"

#include "app/KorvanLogging.h"

#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>

namespace {

const int kWaitMs = KorvanTest::scaledMs(10000);
constexpr char kSerial[] = "PAD-7";
const QByteArray kNeutral = QByteArray::fromHex("008000800080008000000000000000");

QByteArray uhidCreate(quint16 id, quint16 vendor, quint16 product, const QByteArray &name,
                      const QByteArray &descriptor)
{
    return QByteArray(1, char(12)) + bigEndian16(id) + bigEndian16(vendor) + bigEndian16(product) + char(name.size()) + name
           + bigEndian16(quint16(descriptor.size())) + descriptor;
}

QByteArray uhidInput(quint16 id, const QByteArray &report)
{
    return QByteArray(1, char(13)) + bigEndian16(id) + bigEndian16(quint16(report.size())) + report;
}

QByteArray uhidDestroy(quint16 id)
{
    return QByteArray(1, char(14)) + bigEndian16(id);
}

const QByteArray kCreate = uhidCreate(3, 0x045E, 0x028E, "Korvan Gamepad",
                                      QByteArray::fromHex("05010905a101a10005010930093109330934150027ffff0000"
                                                          "7510950481020501093209351500"
                                                          "26ff7f75109502810205091901291015002501951075018102"
                                                          "0501093915012508750495018142c0c0"));

QByteArray reportWith(const std::function<void(QByteArray &)> &change)
{
    QByteArray report = kNeutral;
    change(report);
    return report;
}

} // namespace

class TestVirtualGamepad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    // The tabled descriptor, read back as a host's HID parser reads it.
    void descriptorDeclaresTheReport()
    {
        const QByteArray descriptor = gamepadReportDescriptor();
        QCOMPARE(descriptor.size(), 80);
        const HidDescriptor hid = readHidDescriptor(descriptor);
        QVERIFY(hid.ok);
        // 116 bits: the report's 15 bytes end four bits after the hat.
        QCOMPARE(hid.inputBits, 116);
        QCOMPARE((hid.inputBits + 7) / 8, kGamepadReportSize);
        QCOMPARE(hid.inputs.size(), 4);
        const HidInputField sticks = hid.inputs.at(0);
        QCOMPARE(sticks.usages, (QList<quint32>{0x30, 0x31, 0x33, 0x34}));
        QCOMPARE(sticks.logicalMinimum, 0);
        QCOMPARE(sticks.logicalMaximum, 65535);
        QCOMPARE(sticks.reportSize * sticks.reportCount, 64);
        const HidInputField triggers = hid.inputs.at(1);
        QCOMPARE(triggers.usages, (QList<quint32>{0x32, 0x35}));
        QCOMPARE(triggers.logicalMaximum, 32767);
        const HidInputField buttons = hid.inputs.at(2);
        QCOMPARE(buttons.usagePage, 9u);
        QCOMPARE(buttons.usageMaximum, 16u);
        QCOMPARE(buttons.reportCount, 16);
        const HidInputField hat = hid.inputs.at(3);
        QCOMPARE(hat.usages, QList<quint32>{0x39});
        QCOMPARE(hat.logicalMinimum, 1);
        QCOMPARE(hat.logicalMaximum, 8);
        QCOMPARE(hat.flags, 0x42u);
    }

    // A fresh Controller given an unknown button: the gamepad is made with a
    // neutral report, and the button itself changes nothing.
    void firstUpdateCreatesTheGamepad_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("button 15") << true;
        QTest::newRow("axis -1") << false;
    }
    void firstUpdateCreatesTheGamepad()
    {
        QFETCH(bool, button);
        ControlLink link;
        QVERIFY(link.open());
        KorvanTest::LogCapture log;
        if (button)
            link.controller->updateGamepadButtonState(15, true);
        else
            link.controller->updateGamepadAxisState(-1, 0.5f);
        QVERIFY(link.controller->gamepadCreated());
        QCOMPARE(link.receivedBeforeMarker(kWaitMs), (QList<QByteArray>{kCreate, uhidInput(3, kNeutral)}));
        if (button)
            QVERIFY(log.lines().join('\n').contains("Controller::updateGamepadButtonState ignore unmapped button"));

        // A second creation changes nothing.
        link.controller->createGamepadUhid();
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).size(), 2);
    }

    // One report per update, with the value where the report keeps it.
    void updatesReachTheReport_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("left Y +1 (up is low)") << int(GamepadEnums::LeftY) << 1.0f << 2 << QByteArray::fromHex("0100");
        QTest::newRow("left Y -1") << int(GamepadEnums::LeftY) << -1.0f << 2 << QByteArray::fromHex("ffff");
        QTest::newRow("left Y 1.5 clamped") << int(GamepadEnums::LeftY) << 1.5f << 2 << QByteArray::fromHex("0100");
        QTest::newRow("left X -1") << int(GamepadEnums::LeftX) << -1.0f << 0 << QByteArray::fromHex("0100");
        QTest::newRow("right X +1") << int(GamepadEnums::RightX) << 1.0f << 4 << QByteArray::fromHex("ffff");
        QTest::newRow("right Y half") << int(GamepadEnums::RightY) << 0.5f << 6 << QByteArray::fromHex("0040");
        QTest::newRow("trigger 0.5 rounds up") << int(GamepadEnums::LeftTrigger) << 0.5f << 8
                                               << QByteArray::fromHex("0040");
        QTest::newRow("trigger -0.3 is 0") << int(GamepadEnums::RightTrigger) << -0.3f << 10
                                           << QByteArray::fromHex("0000");
        QTest::newRow("trigger 1") << int(GamepadEnums::RightTrigger) << 1.0f << 10 << QByteArray::fromHex("ff7f");
        // An unknown axis stores nothing but still resends the state.
        QTest::newRow("axis 9") << 9 << 1.0f << 0 << QByteArray::fromHex("0080");
    }
    void updatesReachTheReport()
    {
        QFETCH(int, axis);
        QFETCH(float, value);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        ControlLink link;
        QVERIFY(link.open());
        link.controller->createGamepadUhid();
        link.controller->updateGamepadAxisState(axis, value);
        const QByteArray expected = reportWith([&](QByteArray &r) { r.replace(offset, 2, bytes); });
        QCOMPARE(link.receivedBeforeMarker(kWaitMs), (QList<QByteArray>{kCreate, uhidInput(3, kNeutral), uhidInput(3, expected)}));
    }

    void buttonsAndHat_data()
    {
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<QByteArray>("tail"); // report bytes 12..14
        QTest::addColumn<int>("bridgeButtons");
        QTest::addColumn<int>("hatX");
        QTest::addColumn<int>("hatY");
        QTest::newRow("South") << QList<int>{0} << QByteArray::fromHex("010000") << 0x1 << 0 << 0;
        QTest::newRow("West and Guide") << QList<int>{2, 5} << QByteArray::fromHex("081000") << (0x4 | 0x100) << 0 << 0;
        QTest::newRow("shoulders and Start") << QList<int>{9, 10, 6} << QByteArray::fromHex("c00800") << 0xB0 << 0 << 0;
        QTest::newRow("up and down") << QList<int>{11, 12} << QByteArray::fromHex("000001") << 0 << 0 << 1;
        QTest::newRow("left and right") << QList<int>{13, 14} << QByteArray::fromHex("000007") << 0 << 1 << 0;
        QTest::newRow("up-right") << QList<int>{11, 14} << QByteArray::fromHex("000002") << 0 << 1 << -1;
        QTest::newRow("down-left") << QList<int>{12, 13} << QByteArray::fromHex("000006") << 0 << -1 << 1;
        QTest::newRow("down") << QList<int>{12} << QByteArray::fromHex("000005") << 0 << 0 << 1;
    }
    void buttonsAndHat()
    {
        QFETCH(QList<int>, held);
        QFETCH(QByteArray, tail);
        QFETCH(int, bridgeButtons);
        QFETCH(int, hatX);
        QFETCH(int, hatY);
        ControlLink link;
        QVERIFY(link.open());
        VirtualGamepadState state;
        for (int button : held) {
            link.controller->updateGamepadButtonState(button, true);
            state.buttons |= gamepadButtonBit(button);
        }
        const QList<QByteArray> wire = link.receivedBeforeMarker(kWaitMs);
        QCOMPARE(wire.size(), 2 + held.size());
        QCOMPARE(wire.last(), uhidInput(3, reportWith([&](QByteArray &r) { r.replace(12, 3, tail); })));

        // The bridge's hat breaks ties the other way.
        const GamepadBridgeState bridge = gamepadBridgeState(state);
        QCOMPARE(int(bridge.buttons), bridgeButtons);
        QCOMPARE(bridge.hatX, hatX);
        QCOMPARE(bridge.hatY, hatY);

        // A release sends the state again; releasing one not held too.
        link.controller->updateGamepadButtonState(held.first(), false);
        link.controller->updateGamepadButtonState(held.first(), false);
        QCOMPARE(link.receivedBeforeMarker(kWaitMs).size(), 4 + held.size());
    }

    void bridgeStateUnits()
    {
        VirtualGamepadState state;
        setGamepadAxis(state, GamepadEnums::LeftX, 1.0f);
        setGamepadAxis(state, GamepadEnums::LeftY, 1.0f);
        setGamepadAxis(state, GamepadEnums::LeftTrigger, 1.0f);
        setGamepadAxis(state, GamepadEnums::RightTrigger, 0.5f);
        const GamepadBridgeState bridge = gamepadBridgeState(state);
        QCOMPARE(bridge.leftStickX, 32767);
        QCOMPARE(bridge.leftStickY, -32767);
        QCOMPARE(bridge.rightStickX, 0);
        QCOMPARE(bridge.leftTrigger, 1023);
        QCOMPARE(bridge.rightTrigger, 16384 * 1023 / 32767);
    }

    void destroyAndRecreate()
    {
        ControlLink link;
        QVERIFY(link.open());
        link.controller->destroyGamepadUhid(); // never created: nothing
        link.controller->updateGamepadButtonState(GamepadEnums::South, true);
        link.controller->destroyGamepadUhid();
        QVERIFY(!link.controller->gamepadCreated());
        link.controller->createGamepadUhid();
        // The new gamepad starts neutral: South is no longer held.
        const QByteArray south = reportWith([](QByteArray &r) { r[12] = 1; });
        QCOMPARE(link.receivedBeforeMarker(kWaitMs),
                 (QList<QByteArray>{kCreate, uhidInput(3, kNeutral), uhidInput(3, south), uhidDestroy(3), kCreate,
                                    uhidInput(3, kNeutral)}));
    }

    // ---- The bridge back end against the stand-in phone program ----

    void bridgeCarriesButtonsAndRumble()
    {
        Bridged bridged;
        QVERIFY(bridged.start());
        QSignalSpy rumble(bridged.link.controller.get(), &Controller::gamepadRumbleChanged);
        QVERIFY(bridged.phone->command("ready"));
        bridged.link.controller->updateGamepadButtonState(GamepadEnums::South, true);
        QTRY_COMPARE_WITH_TIMEOUT(bridged.phone->received(), QByteArray("K 304 1\nY\n"), kWaitMs);

        QVERIFY(bridged.phone->command("rumble 100 200"));
        QTRY_COMPARE_WITH_TIMEOUT(rumble.size(), 1, kWaitMs);
        QCOMPARE(rumble.at(0).at(0).value<quint16>(), quint16(100));
        QCOMPARE(rumble.at(0).at(1).value<quint16>(), quint16(200));
        // No UHID gamepad on the control channel at all.
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs).size(), 0);

        // Taking it down stops the program and the rumble.
        bridged.link.controller->destroyGamepadUhid();
        QTRY_VERIFY_WITH_TIMEOUT(!bridged.phone->isRunning(), kWaitMs);
        QCOMPARE(rumble.size(), 2);
        QCOMPARE(rumble.at(1).at(0).value<quint16>(), quint16(0));
    }

    // The program fails while South is held and the stick pushed: the UHID
    // gamepad takes over with what is held.
    void bridgeFailureFallsBackKeepingHeldInput()
    {
        Bridged bridged;
        QVERIFY(bridged.start());
        QVERIFY(bridged.phone->command("ready"));
        bridged.link.controller->updateGamepadButtonState(GamepadEnums::South, true);
        QTRY_COMPARE_WITH_TIMEOUT(bridged.phone->received(), QByteArray("K 304 1\nY\n"), kWaitMs);
        bridged.link.controller->updateGamepadAxisState(GamepadEnums::LeftX, 1.0f);
        QTRY_COMPARE_WITH_TIMEOUT(bridged.phone->received(), QByteArray("K 304 1\nY\nA 0 32767\nY\n"), kWaitMs);

        KorvanTest::LogCapture log;
        QVERIFY(bridged.phone->command("fail"));
        QTRY_VERIFY_WITH_TIMEOUT(!bridged.link.controller->gamepadUsesBridge(), kWaitMs);
        QVERIFY(bridged.link.controller->gamepadCreated());
        QVERIFY(log.lines().join('\n').contains("falling back to UHID gamepad"));
        const QByteArray held = reportWith([](QByteArray &r) {
            r[0] = char(0xff);
            r[1] = char(0xff);
            r[12] = 1;
        });
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs),
                 (QList<QByteArray>{kCreate, uhidInput(3, kNeutral), uhidInput(3, held)}));

        // It stays UHID: later updates are reports.
        bridged.link.controller->updateGamepadButtonState(GamepadEnums::South, false);
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs).size(), 4);
    }

    // Switching the rumble option rebuilds a created gamepad on the other
    // back end, with everything released.
    void switchingTheOptionRebuilds()
    {
        Bridged bridged(false);
        QVERIFY(bridged.link.open());
        Controller &controller = *bridged.link.controller;
        controller.updateGamepadButtonState(GamepadEnums::South, true);
        controller.setGamepadRumbleBridgeEnabled(true);
        QVERIFY(controller.gamepadUsesBridge());
        QTRY_VERIFY_WITH_TIMEOUT(bridged.phone->isRunning(), kWaitMs);
        QVERIFY(bridged.phone->command("ready"));
        const QByteArray south = reportWith([](QByteArray &r) { r[12] = 1; });
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs),
                 (QList<QByteArray>{kCreate, uhidInput(3, kNeutral), uhidInput(3, south), uhidDestroy(3)}));
        // The bridge starts neutral: nothing to tell the program.
        controller.updateGamepadButtonState(GamepadEnums::East, true);
        QTRY_COMPARE_WITH_TIMEOUT(bridged.phone->received(), QByteArray("K 305 1\nY\n"), kWaitMs);

        controller.setGamepadRumbleBridgeEnabled(false);
        QVERIFY(!controller.gamepadUsesBridge());
        QTRY_VERIFY_WITH_TIMEOUT(!bridged.phone->isRunning(), kWaitMs);
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs).mid(4), (QList<QByteArray>{kCreate, uhidInput(3, kNeutral)}));

        // The same option again changes nothing.
        controller.setGamepadRumbleBridgeEnabled(false);
        QCOMPARE(bridged.link.receivedBeforeMarker(kWaitMs).size(), 6);
    }

    // A Controller that goes ends the program on the phone.
    void destructionStopsTheBridge()
    {
        Bridged bridged;
        QVERIFY(bridged.start());
        bridged.link.controller.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!bridged.phone->isRunning(), kWaitMs);
    }

private:
    // A phone behind the fake adb with the stand-in bridge program, and a
    // Controller for it.
    struct Bridged
    {
        FakeAdb adb;
        ControlLink link;
        std::unique_ptr<FakeGamepadBridge> phone;

        explicit Bridged(bool openLink = true)
        {
            FakeBridgeTree::linkAdb(KORVAN_FAKE_ADB);
            FakeBridgeTree::layOutBuilds({"arm64-v8a"});
            adb.setPhone({{"serial", kSerial}});
            adb.on({"-s", kSerial, "shell", "getprop", "ro.product.cpu.abilist"}, "arm64-v8a\n");
            phone = std::make_unique<FakeGamepadBridge>(adb, kSerial);
            link.owner.serial = kSerial;
            m_opened = openLink && link.open();
        }
        ~Bridged()
        {
            link.controller.reset();
            (void)QTest::qWaitFor([this] { return !phone->isRunning(); }, kWaitMs);
        }
        bool start()
        {
            if (!m_opened)
                return false;
            link.controller->setGamepadRumbleBridgeEnabled(true);
            link.controller->createGamepadUhid();
            return link.controller->gamepadUsesBridge()
                   && QTest::qWaitFor([this] { return phone->isRunning(); }, kWaitMs);
        }

    private:
        bool m_opened = false;
    };
};

KORVAN_TEST_MAIN(TestVirtualGamepad)
#include "tst_virtualgamepad.moc"
