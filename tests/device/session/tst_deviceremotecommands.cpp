// The commands a viewer sends on its stream's control channel: the parser
// on its own, then the commands raised by the recording engine from a
// thread of its own and run on a phone (the phone stand-in and a group),
// within the viewer's control right, and what a leaving viewer held down.

#include "DeviceControlLink.h"

#include "device/control/ControlMsg.h"
#include "device/group/DeviceGroup.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/RemoteCommand.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"
#include "support/RecordingProviderEngine.h"

#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>

using namespace DeviceTest;

namespace {

constexpr char kTouchDown[] = R"({"type":"touch","eventType":2,"x":100,"y":200,"frameWidth":1080,)"
                              R"("frameHeight":2400,"button":1,"buttons":1,"pointerId":"3"})";

ProviderSignalingClient *signaling()
{
    return RecordingProviderEngine::signalingToken();
}

// An InjectTouchEvent as the phone reads it, in hex.
QString touchHex(int action, quint64 pointer, int x, int y, QSize frame, bool pressed, int actionButton, int buttons)
{
    auto field = [](quint64 value, int bytes) { return QString::number(value, 16).rightJustified(bytes * 2, '0'); };
    return "02" + field(action, 1) + field(pointer, 8) + field(quint32(x), 4) + field(quint32(y), 4)
           + field(frame.width(), 2) + field(frame.height(), 2) + (pressed ? "ffff" : "0000")
           + field(actionButton, 4) + field(buttons, 4);
}

// Control messages the stand-in received, as hex.
QStringList phoneHex(const FakeScrcpyPhone &phone)
{
    QStringList hex;
    for (const QJsonObject &message : phone.controlMessages())
        hex << message.value("hex").toString();
    return hex;
}

// A mirrored phone with a controlling viewer and a viewer that may only view.
struct SharedPhone
{
    PhoneSession session;
    Device &device = session.device;
    FakeScrcpyPhone &phone = session.phone;

    bool start()
    {
        if (!session.mirror())
            return false;
        device.startProviderStream(signaling(), "controller", {}, true);
        device.startProviderStream(signaling(), "viewer", {}, false);
        return engine("controller") && engine("viewer");
    }
    RecordingProviderEngine *engine(const QString &peer) const
    {
        const ProviderSession *session = device.providerSession(peer);
        return session ? qobject_cast<RecordingProviderEngine *>(session->engine.data()) : nullptr;
    }
    // Runs the commands from the engine's thread and waits until a marker
    // command behind them has reached the phone.
    bool run(const QString &peer, const QStringList &commands)
    {
        const qsizetype before = phone.controlMessages().size();
        const QString marker = QStringLiteral(R"({"type":"text","text":"end-%1"})").arg(before);
        engine(peer)->raiseCommands(commands);
        engine("controller")->raiseCommands({marker});
        return QTest::qWaitFor([&] { return phoneHex(phone).filter("656e642d").size() > 0 && lastIsMarker(before); },
                               kWaitMs);
    }
    bool lastIsMarker(qsizetype before) const
    {
        const QList<QJsonObject> messages = phone.controlMessages();
        if (messages.size() <= before)
            return false;
        const QString text = QStringLiteral("end-%1").arg(before);
        return messages.last().value("text").toString() == text;
    }
    // What the commands sent, the marker left out.
    QStringList sentBy(const QString &peer, const QStringList &commands)
    {
        const qsizetype before = phone.controlMessages().size();
        if (!run(peer, commands))
            return {QStringLiteral("timeout")};
        QStringList hex = phoneHex(phone).mid(before);
        hex.removeLast();
        return hex;
    }
};

} // namespace

class TestDeviceRemoteCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RecordingProviderEngine::install(); }
    void cleanup()
    {
        RecordingProviderEngine::uninstall();
        settleDeviceWork();
    }

    // The strict member rules of the parser.
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("members");
        QTest::newRow("touch") << QString(kTouchDown) << int(RemoteCommand::Touch)
                               << QVariantMap{{"eventType", 2}, {"x", 100}, {"y", 200}, {"frameWidth", 1080},
                                              {"frameHeight", 2400}, {"button", 1}, {"buttons", 1},
                                              {"pointerId", 3ull}};
        QTest::newRow("no pointer id") << R"({"type":"touch"})" << int(RemoteCommand::Touch)
                                       << QVariantMap{{"pointerId", 0xFFFFFFFFFFFFFFFEull}};
        QTest::newRow("numeric pointer id") << R"({"type":"touch","pointerId":3})" << int(RemoteCommand::Touch)
                                            << QVariantMap{{"pointerId", 0ull}};
        QTest::newRow("signed pointer id") << R"({"type":"touch","pointerId":"-3"})" << int(RemoteCommand::Touch)
                                           << QVariantMap{{"pointerId", 0ull}};
        QTest::newRow("huge pointer id") << R"({"type":"touch","pointerId":"18446744073709551616"})"
                                         << int(RemoteCommand::Touch) << QVariantMap{{"pointerId", 0ull}};
        QTest::newRow("largest pointer id") << R"({"type":"touch","pointerId":"18446744073709551615"})"
                                            << int(RemoteCommand::Touch)
                                            << QVariantMap{{"pointerId", 18446744073709551615ull}};
        QTest::newRow("fractional x") << R"({"type":"touch","x":100.5,"y":"7"})" << int(RemoteCommand::Touch)
                                      << QVariantMap{{"x", 0}, {"y", 0}};
        QTest::newRow("out of range") << R"({"type":"touch","x":2147483648,"y":-2147483648})"
                                      << int(RemoteCommand::Touch) << QVariantMap{{"x", 0}, {"y", -2147483647 - 1}};
        QTest::newRow("pinch") << R"({"type":"pinch","eventType":5,"xRatio":0.25,"centerYRatio":1})"
                               << int(RemoteCommand::Pinch)
                               << QVariantMap{{"eventType", 5}, {"xRatio", 0.25}, {"yRatio", 0.0},
                                              {"centerYRatio", 1.0}};
        QTest::newRow("key") << R"({"type":"key","eventType":6,"key":65,"modifiers":2,"text":"A"})"
                             << int(RemoteCommand::Key)
                             << QVariantMap{{"eventType", 6}, {"key", 65}, {"modifiers", 2}, {"text", "A"}};
        QTest::newRow("text of another kind") << R"({"type":"text","text":5})" << int(RemoteCommand::Text)
                                              << QVariantMap{{"text", QString()}};
        QTest::newRow("gamepad button") << R"({"type":"gamepad_button","action":1,"button":0})"
                                        << int(RemoteCommand::GamepadButton)
                                        << QVariantMap{{"action", 1}, {"button", 0}};
        QTest::newRow("gamepad axis") << R"({"type":"gamepad_axis","axis":2,"value":-0.5})"
                                      << int(RemoteCommand::GamepadAxis) << QVariantMap{{"axis", 2}, {"value", -0.5}};
        QTest::newRow("start") << R"({"type":"start_scrcpy","isBigView":true})" << int(RemoteCommand::StartScrcpy)
                               << QVariantMap{{"hasIsBigView", true}, {"isBigView", true}};
        QTest::newRow("restart big view as text") << R"({"type":"restart_scrcpy","isBigView":"true"})"
                                                  << int(RemoteCommand::RestartScrcpy)
                                                  << QVariantMap{{"hasIsBigView", false}};
        QTest::newRow("stop") << R"({"type":"stop_scrcpy"})" << int(RemoteCommand::StopScrcpy) << QVariantMap{};
        QTest::newRow("group settings") << R"({"type":"group_settings","maxFPS":"x","keyframeInterval":7})"
                                        << int(RemoteCommand::GroupSettings) << QVariantMap{};
        QTest::newRow("spaced JSON") << "{ \"type\" : \"home\" }" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("action word as type") << R"({"type":"home"})" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("type case") << R"({"type":"Touch"})" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("type not text") << R"({"type":1})" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("array") << R"([{"type":"touch"}])" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("broken") << R"({"type":"touch")" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("home") << "home" << int(RemoteCommand::Home) << QVariantMap{};
        QTest::newRow("leading space") << " home" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("capital") << "Home" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("trailing newline") << "home\n" << int(RemoteCommand::Invalid) << QVariantMap{};
        QTest::newRow("brightness") << "restore_screen_brightness" << int(RemoteCommand::RestoreScreenBrightness)
                                    << QVariantMap{};
        QTest::newRow("empty") << "" << int(RemoteCommand::Invalid) << QVariantMap{};
    }
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QVariantMap, members);
        const RemoteCommand command = RemoteCommand::parse(text);
        QCOMPARE(int(command.kind), kind);
        const QVariantMap actual{{"eventType", command.eventType}, {"x", command.x}, {"y", command.y},
                                 {"frameWidth", command.frameWidth}, {"frameHeight", command.frameHeight},
                                 {"button", command.button}, {"buttons", command.buttons},
                                 {"pointerId", command.pointerId}, {"xRatio", command.xRatio},
                                 {"yRatio", command.yRatio}, {"centerYRatio", command.centerYRatio},
                                 {"key", command.key}, {"modifiers", command.modifiers}, {"text", command.text},
                                 {"action", command.action}, {"axis", command.axis}, {"value", command.value},
                                 {"hasIsBigView", command.hasIsBigView}, {"isBigView", command.isBigView}};
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            QCOMPARE(actual.value(it.key()), it.value());
    }

    void groupSettingsKeepOrderAndPresence()
    {
        const RemoteCommand command = RemoteCommand::parse(
            R"({"type":"group_settings","bitRateBigView":1,"maxFPS":"x","maxSize":720,"keyframeInterval":7})");
        using P = std::pair<RemoteCommand::GroupSetting, int>;
        QCOMPARE(command.groupSettings, (QList<P>{{RemoteCommand::MaxSize, 720}, {RemoteCommand::MaxFps, 0},
                                                  {RemoteCommand::KeyframeInterval, 7},
                                                  {RemoteCommand::BitRateBigView, 1}}));
        QVERIFY(RemoteCommand::parse(R"({"type":"group_settings"})").groupSettings.isEmpty());
    }

    // Random texts, and mutations of real commands, never upset the parser.
    void parserFuzz()
    {
        const QStringList seeds{kTouchDown, R"({"type":"pinch","eventType":2,"xRatio":0.5})",
                                R"({"type":"start_scrcpy","maxSize":1024,"enableAudio":true})", "swipe_left"};
        QRandomGenerator random(55);
        for (int round = 0; round < 20000; ++round) {
            QString text = seeds.at(round % seeds.size());
            const int edits = 1 + int(random.bounded(4));
            for (int i = 0; i < edits && !text.isEmpty(); ++i) {
                const int at = int(random.bounded(text.size()));
                switch (random.bounded(3)) {
                case 0: text.remove(at, 1); break;
                case 1: text.insert(at, QChar(char16_t(random.bounded(0x20, 0x7f)))); break;
                default: text[at] = QChar(char16_t(random.bounded(0x1, 0xffff))); break;
                }
            }
            const RemoteCommand command = RemoteCommand::parse(text);
            if (!text.startsWith('{'))
                QVERIFY(command.kind == RemoteCommand::Invalid || command.kind >= RemoteCommand::SetHostOn);
            else
                QVERIFY(command.kind <= RemoteCommand::GroupSettings);
        }
    }

    // Touches reach the phone as the viewer gave them, without scaling.
    void touchesOnThePhone()
    {
        SharedPhone shared;
        QVERIFY(shared.start());
        const QString down = "0200000000000000000300000064000000c804380960ffff0000000100000001";
        QCOMPARE(touchHex(0, 3, 100, 200, {1080, 2400}, true, 1, 1), down);
        QCOMPARE(shared.sentBy("controller", {kTouchDown}), QStringList{down});
        const QString up = QStringLiteral(R"({"type":"touch","eventType":3,"x":100,"y":200,"frameWidth":1080,)"
                                          R"("frameHeight":2400,"button":1,"buttons":0,"pointerId":"3"})");
        QCOMPARE(shared.sentBy("controller", {up}), QStringList{touchHex(1, 3, 100, 200, {1080, 2400}, false, 1, 0)});
        // The phone's decoded frame stands in for missing frame members;
        // other members follow the strict rules.
        const QSize frame = shared.device.frameSize();
        QVERIFY(!frame.isEmpty());
        const QStringList sent = shared.sentBy(
            "controller", {R"({"type":"touch","eventType":2,"x":100.5,"y":9,"button":3,"buttons":255})",
                           R"({"type":"touch","eventType":4,"x":1,"y":1})",
                           R"({"type":"touch","eventType":5,"x":-4,"y":1,"frameWidth":0,"frameHeight":50})",
                           R"({"type":"touch","eventType":3,"x":1,"y":1,"pointerId":3})"});
        QCOMPARE(sent, (QStringList{touchHex(0, RemoteCommand::kGenericFingerId, 0, 9, frame, true, 0, 31),
                                    touchHex(2, RemoteCommand::kGenericFingerId, -4, 1, frame, true, 0, 0),
                                    touchHex(1, 0, 1, 1, frame, false, 0, 0)}));
        shared.device.stopScrcpySession();
    }

    // Action words need exact text; a view-only viewer gets only its stream
    // commands.
    void actionsAndControlRight()
    {
        SharedPhone shared;
        QVERIFY(shared.start());
        QCOMPARE(shared.sentBy("controller", {"home"}),
                 (QStringList{"0000000000030000000000000000", "0001000000030000000000000000"}));
        QCOMPARE(shared.sentBy("controller", {" home", "Home", R"({"type":"home"})", "{not json"}), QStringList());
        QCOMPARE(shared.sentBy("viewer", {"home", kTouchDown, R"({"type":"text","text":"x"})"}), QStringList());

        QSignalSpy bigView(&shared.device, &Device::isBigViewChanged);
        QSignalSpy running(&shared.device, &Device::runningChanged);
        // A start while running changes nothing but still signals the view.
        shared.engine("viewer")->raiseCommands({R"({"type":"start_scrcpy"})"});
        QTRY_COMPARE_WITH_TIMEOUT(bigView.size(), 1, kWaitMs);
        QCOMPARE(running.size(), 0);
        QVERIFY(shared.device.running());

        // A view-only viewer may restart the sharer's mirroring with its values.
        const int startsBefore = int(shared.phone.events("started").size());
        shared.engine("viewer")->raiseCommands({R"({"type":"restart_scrcpy","maxSize":1024,"isBigView":false})"});
        QTRY_COMPARE_WITH_TIMEOUT(int(shared.phone.events("started").size()), startsBefore + 1,
                                  KorvanTest::scaledMs(20000));
        QVERIFY(shared.device.providerSettingsActive());
        QCOMPARE(shared.device.providerServerParamsSmallView()->maxSize(), 1024);
        QCOMPARE(shared.phone.events("started").last().value("options").toObject().value("max_size").toString(),
                 "1024");
        shared.device.stopScrcpySession();
    }

    // Ending a controlling viewer's session lifts what it held.
    void aLeavingViewerReleasesWhatItHeld()
    {
        SharedPhone shared;
        QVERIFY(shared.start());
        const QStringList pressed = shared.sentBy(
            "controller", {kTouchDown, R"({"type":"key","eventType":6,"key":16777220,"modifiers":0})",
                           R"({"type":"touch","eventType":5,"x":150,"y":250,"frameWidth":1080,"frameHeight":2400,)"
                           R"("button":0,"buttons":1,"pointerId":"3"})",
                           R"({"type":"touch","eventType":2,"x":5,"y":6,"frameWidth":1080,"frameHeight":2400,)"
                           R"("button":1,"buttons":1,"pointerId":"4"})",
                           R"({"type":"touch","eventType":3,"x":5,"y":6,"frameWidth":1080,"frameHeight":2400,)"
                           R"("button":1,"buttons":0,"pointerId":"4"})"});
        QCOMPARE(pressed.size(), 5);
        const qsizetype before = shared.phone.controlMessages().size();
        shared.device.stopProviderStream("controller");
        // An up for pointer 3 at its last point, and the Enter key's release.
        QTRY_COMPARE_WITH_TIMEOUT(shared.phone.controlMessages().size(), before + 2, kWaitMs);
        const QStringList released = phoneHex(shared.phone).mid(before);
        QVERIFY(released.contains(touchHex(1, 3, 150, 250, {1080, 2400}, false, 1, 0)));
        QVERIFY(released.contains("0001000000420000000000000000"));
        // A view-only viewer leaving sends nothing.
        shared.device.stopProviderStream("viewer");
        QTest::qWait(KorvanTest::scaledMs(300));
        QCOMPARE(shared.phone.controlMessages().size(), before + 2);
        shared.device.stopScrcpySession();
    }

    // Commands that need no Controller, and those that do without one.
    void groupAndHostCommands()
    {
        FakeAdb adb;
        adb.fallback(QString());
        DeviceGroup group;
        Device device(nullptr, &group, kSerial);
        Device other(nullptr, &group, "OTHER");
        device.startProviderStream(signaling(), "controller", {}, true);
        auto *engine = qobject_cast<RecordingProviderEngine *>(device.providerSession("controller")->engine.data());
        QSignalSpy host(&device, &Device::isHostDeviceChanged);

        group.setHostDevice(&other);
        engine->raiseCommands({"set_host_off"});
        QTRY_COMPARE_WITH_TIMEOUT(host.size(), 1, kWaitMs);
        QCOMPARE(group.hostDevice(), &other);
        engine->raiseCommands({"set_host_on"});
        QTRY_COMPARE_WITH_TIMEOUT(host.size(), 2, kWaitMs);
        QVERIFY(device.isHostDevice());
        QCOMPARE(group.hostDevice(), &device);
        engine->raiseCommands({"set_host_off"});
        QTRY_COMPARE_WITH_TIMEOUT(host.size(), 3, kWaitMs);
        QVERIFY(!group.hostDevice());

        group.setKeyframeInterval(5);
        QCOMPARE(group.keyframeInterval(), 5);
        const int fps = group.maxFPS();
        engine->raiseCommands({R"({"type":"group_settings","keyframeInterval":7,"maxSize":640})", "ui_landscape"});
        QTRY_COMPARE_WITH_TIMEOUT(group.orientation(), DeviceGroup::Landscape, kWaitMs);
        QCOMPARE(group.keyframeInterval(), 30);
        QCOMPARE(group.maxFPS(), fps);
        QCOMPARE(group.maxSize(), 640);
        engine->raiseCommands({"ui_portrait"});
        QTRY_COMPARE_WITH_TIMEOUT(group.orientation(), DeviceGroup::Portrait, kWaitMs);

        // Without a Controller the input commands do nothing; dimming too.
        adb.clearCalls();
        engine->raiseCommands({"dim_screen", "home", kTouchDown, "set_host_on"});
        QTRY_COMPARE_WITH_TIMEOUT(host.size(), 4, kWaitMs);
        QVERIFY(!device.isScreenDimmed());
        QCOMPARE(adb.calls(), QList<QStringList>());
        device.stopProviderStream();
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceRemoteCommands)
#include "tst_deviceremotecommands.moc"
