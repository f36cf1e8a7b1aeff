// Mirroring, group control, keys and rotation as an AI agent meets them: the
// official MCP SDK client against a real server whose phones mirror through
// the stand-in scrcpy server. What reached each phone is read from the
// stand-in's control log, byte for byte.

#include "McpDeviceFixture.h"

#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QElapsedTimer>

using namespace McpDeviceTest;

namespace {

const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QString kMirroringOff = QStringLiteral("Mirroring is off for this device; start it with mirror.start first.");
const QString kCovered = QStringLiteral("Group control is on; the host device replayed this action to this device.");
const QString kKeyError = QStringLiteral(
    R"(Unknown key. Use one of: ["home","back","recent_apps","volume_up","volume_down","screen_off","wake_up","enter","delete","search"].)");

// INJECT_KEYCODE: type 0, action, key code, repeat 0, meta state 0.
QString keyHex(int action, int keycode)
{
    return QStringLiteral("00%1%2%3%4")
        .arg(action, 2, 16, QLatin1Char('0'))
        .arg(keycode, 8, 16, QLatin1Char('0'))
        .arg(0, 8, 16, QLatin1Char('0'))
        .arg(0, 8, 16, QLatin1Char('0'));
}

// The hex of the phone's control messages of one type, in arrival order.
QStringList messagesOf(const FakeScrcpyPhone &phone, int type)
{
    QStringList hex;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() == type)
            hex << message.value("hex").toString();
    }
    return hex;
}

} // namespace

class TestMcpDeviceControlTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The schemas an agent reads: own properties, the four target
    // properties, and only the tools' own required properties.
    void schemas()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        QMap<QString, QJsonObject> tools;
        for (const QJsonValue &tool : client.run({QJsonObject{{"method", "tools/list"}}}).at(0).toObject().value("tools").toArray())
            tools.insert(tool.toObject().value("name").toString(), tool.toObject());
        const QStringList targets{"allDevices", "deviceSerials", "groupId", "pinnedGroups"};
        const struct
        {
            const char *tool;
            QStringList properties;
            QJsonArray required;
        } cases[] = {
            {"group_control.start", {"groupId", "hostDeviceSerial"}, {"groupId"}},
            {"group_control.stop", {"groupId"}, {"groupId"}},
            {"mirror.start", targets, {}},
            {"mirror.stop", targets, {}},
            {"device.press_key", QStringList{"key"} + targets, {"key"}},
            {"device.rotate_screen", targets, {}},
            {"device.tap", QStringList{"position"} + targets, {"position"}},
            {"device.long_press", QStringList{"durationMs", "position"} + targets, {"position"}},
            {"device.swipe", QStringList{"durationMs", "from", "to"} + targets, {"from", "to"}},
            {"device.input_text", QStringList{"text"} + targets, {"text"}},
            {"device.open_app", QStringList{"packageName"} + targets, {"packageName"}},
            {"device.close_app", QStringList{"packageName"} + targets, {"packageName"}},
            {"device.set_orientation", QStringList{"orientation"} + targets, {"orientation"}},
            {"device.install_apk", QStringList{"apkPath"} + targets, {"apkPath"}},
            {"device.upload_file", QStringList{"filePath"} + targets, {"filePath"}},
            {"device.set_screen_dim", QStringList{"dimmed"} + targets, {"dimmed"}},
            {"device.take_screenshot", targets, {}},
        };
        for (const auto &c : cases) {
            const QJsonObject tool = tools.value(QLatin1String(c.tool));
            const QJsonObject schema = tool.value("inputSchema").toObject();
            QStringList properties = c.properties;
            properties.sort();
            QVERIFY2(schema.value("properties").toObject().keys() == properties, c.tool);
            QVERIFY2(schema.value("required").toArray() == c.required, c.tool);
            const bool targeted = c.properties.contains("allDevices");
            QVERIFY2(tool.value("description").toString().endsWith(
                         " Choose the target with exactly one of deviceSerials, groupId, pinnedGroups=true, or "
                         "allDevices=true.") == targeted,
                     c.tool);
        }
        const auto property = [&tools](const char *tool, const char *name) {
            return tools.value(QLatin1String(tool)).value("inputSchema").toObject().value("properties").toObject().value(
                QLatin1String(name)).toObject();
        };
        QCOMPARE(property("device.press_key", "key").value("enum").toArray(),
                 (QJsonArray{"home", "back", "recent_apps", "volume_up", "volume_down", "screen_off", "wake_up", "enter",
                             "delete", "search"}));
        QCOMPARE(property("device.set_orientation", "orientation").value("enum").toArray(),
                 (QJsonArray{"auto", "portrait", "landscape", "reverse_portrait", "reverse_landscape"}));
        QCOMPARE(property("device.long_press", "durationMs").value("minimum").toInt(), 1000);
        QCOMPARE(property("device.long_press", "durationMs").value("maximum").toInt(), 10000);
        QCOMPARE(property("device.swipe", "durationMs").value("minimum").toInt(), 50);
        QCOMPARE(property("device.swipe", "durationMs").value("maximum").toInt(), 10000);
        QCOMPARE(property("device.swipe", "from").value("description").toString(),
                 QStringLiteral("Start point. Screen-ratio point (0..1, origin top-left) on the phone screen, e.g. measured "
                                "on zizo.context.capture_current_screen."));
        QVERIFY(tools.value("device.tap").value("description").toString().contains(
            " Needs mirroring; phones that are not mirroring are reported as mirroringOff. If group control is on and "
            "the host is targeted, the host replays it to the rest of its group. Choose the target"));
        QVERIFY(!tools.value("device.open_app").value("description").toString().contains("Needs mirroring"));
    }

    // Before the main window hands its group manager over, every tool says so
    // and nothing is scheduled.
    void withoutGroupManager()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        QTemporaryDir files;
        QFile apk(files.filePath("a.apk"));
        QVERIFY(apk.open(QIODevice::WriteOnly));
        const QJsonObject all{{"allDevices", true}};
        const auto with = [&all](const char *key, const QJsonValue &value) {
            QJsonObject arguments = all;
            arguments.insert(QLatin1String(key), value);
            return arguments;
        };
        const QString notReady = QStringLiteral("Korvan device list is not ready yet.");
        const QJsonObject point{{"x", 0.5}, {"y", 0.5}};
        const struct
        {
            const char *tool;
            QJsonObject arguments;
            QString error;
        } calls[] = {
            {"group_control.start", {{"groupId", "farm"}}, kUnknownGroup},
            {"group_control.stop", {{"groupId", "farm"}}, kUnknownGroup},
            {"mirror.start", all, notReady},
            {"mirror.stop", all, notReady},
            {"device.press_key", with("key", "home"), notReady},
            {"device.rotate_screen", all, notReady},
            {"device.tap", with("position", point), notReady},
            {"device.long_press", with("position", point), notReady},
            {"device.swipe", QJsonObject{{"allDevices", true}, {"from", point}, {"to", point}}, notReady},
            {"device.input_text", with("text", "hi"), notReady},
            {"device.open_app", with("packageName", "com.example.app"), notReady},
            {"device.close_app", with("packageName", "com.example.app"), notReady},
            {"device.set_orientation", with("orientation", "auto"), notReady},
            {"device.install_apk", with("apkPath", apk.fileName()), notReady},
            {"device.upload_file", with("filePath", apk.fileName()), notReady},
            {"device.set_screen_dim", with("dimmed", false), notReady},
            {"device.take_screenshot", all, notReady},
        };
        for (const auto &call : calls)
            QVERIFY2(toolErrorText(client.call(call.tool, call.arguments)) == call.error, call.tool);
        QVERIFY(fixture.adb.calls().isEmpty());
    }

    // Every key of the table reaches the phone as a down and an up message
    // with its Android key code.
    void pressKeyCodes()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"A"}));
        QVERIFY(farm.mirror({"A"}));
        const FakeScrcpyPhone &phone = farm.standIn("A");

        const struct
        {
            const char *key;
            int code;
        } keys[] = {{"home", 3},         {"back", 4},        {"recent_apps", 187}, {"volume_up", 24},
                    {"volume_down", 25}, {"screen_off", 223}, {"wake_up", 224},    {"enter", 66},
                    {"delete", 67},      {"search", 84}};
        QStringList expected;
        for (const auto &key : keys) {
            const QJsonObject result =
                farm.client.structured("device.press_key", {{"key", key.key}, {"deviceSerials", QJsonArray{"A"}}});
            QCOMPARE(result, (QJsonObject{{"success", true}, {"action", "device.press_key"}, {"deviceCount", 1},
                                          {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{deviceItem("A", "sent")}},
                                          {"key", key.key}}));
            expected << keyHex(0, key.code) << keyHex(1, key.code);
            QTRY_COMPARE_WITH_TIMEOUT(messagesOf(phone, 0), expected, kWaitMs);
        }
        // Each press is one down and one up and nothing else.
        QCOMPARE(phone.controlMessages().size(), expected.size());

        // rotate_screen: one ROTATE_DEVICE message, no key and no note.
        const QJsonObject rotated = farm.client.structured("device.rotate_screen", {{"deviceSerials", QJsonArray{"A"}}});
        QCOMPARE(rotated, (QJsonObject{{"success", true}, {"action", "device.rotate_screen"}, {"deviceCount", 1},
                                       {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{deviceItem("A", "sent")}}}));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(phone, 11), QStringList{"0b"}, kWaitMs);
    }

    // Refusals come before anything is resolved or sent; phones that cannot
    // take a key are reported, not refused.
    void pressKeyRefusalsAndSkippedPhones()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"A", "B"}));
        // C mirrors, but the stand-in never opens its control connection.
        QVERIFY(farm.mirrorWithoutControl("C"));

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"key", "Home"}, {"deviceSerials", QJsonArray{"A"}}}, kKeyError},
            {{{"key", " home"}, {"deviceSerials", QJsonArray{"A"}}}, kKeyError},
            {{{"key", 3}, {"deviceSerials", QJsonArray{"A"}}}, kKeyError},
            // The key is checked before the (also wrong) target.
            {{{"key", "Home"}, {"groupId", "nope"}}, kKeyError},
            {{{"key", "home"}}, "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."},
            {{{"key", "home"}, {"groupId", "nope"}}, kUnknownGroup},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.client.call("device.press_key", refusal.arguments)), refusal.error);

        const QJsonObject off = farm.client.structured("device.press_key", {{"key", "home"}, {"deviceSerials", QJsonArray{"A", "B"}}});
        QCOMPARE(off.value("statusCounts").toObject(), (QJsonObject{{"mirroringOff", 2}}));
        QCOMPARE(off.value("items").toArray(), (QJsonArray{deviceItem("A", "mirroringOff", kMirroringOff),
                                                           deviceItem("B", "mirroringOff", kMirroringOff)}));
        QCOMPARE(off.value("key").toString(), QStringLiteral("home"));

        // Without a control channel nothing can be sent: a failure, not "sent".
        for (const char *tool : {"device.press_key", "device.rotate_screen"}) {
            const QJsonObject result = farm.client.structured(tool, {{"key", "enter"}, {"deviceSerials", QJsonArray{"C"}}});
            QCOMPARE(result.value("items").toArray(), QJsonArray{deviceItem("C", "failed", "Device controller is null")});
            QCOMPARE(result.value("statusCounts").toObject(), (QJsonObject{{"failed", 1}}));
        }
        QVERIFY(farm.standIn("C").controlMessages().isEmpty());
    }

    // Under group control a key sent to the host reaches the followers
    // through the group's replay, once.
    void pressKeyUnderGroupControl()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"H", "F1", "F2"}));
        QVERIFY(farm.mirror({"H", "F1", "F2"}));
        farm.group->startGroupControl();
        QCOMPARE(farm.group->hostDevice(), farm.phones.value("H").data());

        const QJsonObject result = farm.client.structured("device.press_key", {{"key", "back"}, {"groupId", "farm"}});
        QCOMPARE(result.value("items").toArray(),
                 (QJsonArray{deviceItem("F1", "coveredByGroupControl", kCovered), deviceItem("F2", "coveredByGroupControl", kCovered),
                             deviceItem("H", "sent",
                                  "This device is the group control host, so the action was also replayed to the other "
                                  "2 device(s) in its group.")}));
        QCOMPARE(result.value("statusCounts").toObject(), (QJsonObject{{"coveredByGroupControl", 2}, {"sent", 1}}));
        const QStringList back{keyHex(0, 4), keyHex(1, 4)};
        for (const char *serial : {"H", "F1", "F2"})
            QTRY_COMPARE_WITH_TIMEOUT(messagesOf(farm.standIn(serial), 0), back, kWaitMs);
    }

    void groupControl()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"P1", "P2", "P3"}));
        farm.manager->createDeviceGroup("Other");
        DeviceGroup *other = farm.manager->deviceGroups().constLast();
        other->setGroupId("other");
        farm.add(*other, "Q1");
        farm.manager->createDeviceGroup("Empty");
        farm.manager->deviceGroups().constLast()->setGroupId("empty");
        const auto order = [&farm] {
            QStringList serials;
            for (const Device *device : farm.group->devices())
                serials << device->adbConnectionSerial();
            return serials;
        };
        const QString notMirroring = "The host is not mirroring yet; start mirroring so the user can operate it.";

        // Refusals change nothing.
        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"groupId", "nope"}}, kUnknownGroup},
            {{}, kUnknownGroup},
            {{{"groupId", "empty"}}, "The group has no devices."},
            {{{"groupId", "farm"}, {"hostDeviceSerial", "Q1"}}, "hostDeviceSerial is not a device in this group."},
            {{{"groupId", "farm"}, {"hostDeviceSerial", "p3"}}, "hostDeviceSerial is not a device in this group."},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.client.call("group_control.start", refusal.arguments)), refusal.error);
        QCOMPARE(order(), (QStringList{"P1", "P2", "P3"}));
        QVERIFY(!farm.group->groupControlMode());
        QVERIFY(!other->groupControlMode());

        // The first phone becomes host; a second call changes nothing.
        for (int call = 0; call < 2; ++call) {
            QCOMPARE(farm.client.structured("group_control.start", {{"groupId", " farm "}, {"hostDeviceSerial", "P1"}}),
                     (QJsonObject{{"success", true}, {"groupId", "farm"}, {"groupControlActive", true},
                                  {"hostDeviceSerial", "P1"}, {"hostMirroring", false},
                                  {"movedHostToFirstPosition", false}, {"note", notMirroring}}));
        }

        // Another host while P1 hosts: the third phone moves up and hosts.
        QVERIFY(farm.mirror({"P3"}));
        QCOMPARE(farm.client.structured("group_control.start", {{"groupId", "farm"}, {"hostDeviceSerial", " P3 "}}),
                 (QJsonObject{{"success", true}, {"groupId", "farm"}, {"groupControlActive", true},
                              {"hostDeviceSerial", "P3"}, {"hostMirroring", true}, {"movedHostToFirstPosition", true}}));
        QCOMPARE(order(), (QStringList{"P3", "P1", "P2"}));
        QVERIFY(farm.phones.value("P3")->isHostDevice());
        QVERIFY(!farm.phones.value("P1")->isHostDevice());

        const QJsonObject stopped{{"success", true}, {"groupId", "farm"}, {"groupControlActive", false}};
        QCOMPARE(farm.client.structured("group_control.stop", {{"groupId", "farm"}}), stopped);
        QVERIFY(!farm.group->hostDevice());
        QCOMPARE(farm.client.structured("group_control.stop", {{"groupId", "farm"}}), stopped);
        QCOMPARE(toolErrorText(farm.client.call("group_control.stop", {{"groupId", "nope"}})), kUnknownGroup);

        // Without group control on, naming the third phone moves it too.
        QCOMPARE(farm.client.structured("group_control.start", {{"groupId", "farm"}, {"hostDeviceSerial", "P2"}})
                     .value("movedHostToFirstPosition"),
                 QJsonValue(true));
        QCOMPARE(order(), (QStringList{"P2", "P3", "P1"}));
        QCOMPARE(farm.group->hostDevice(), farm.phones.value("P2").data());
    }

    // Sessions start 200 ms apart and stop 300 ms apart, after the answer.
    void mirrorStartAndStop()
    {
        // Declared before the farm: its phones stop, and report it, as it goes.
        QElapsedTimer clock;
        clock.start();
        QMap<QString, QList<qint64>> starts, stops;
        StandInFarm farm;
        QVERIFY(farm.setUp({"A", "B", "C", "D"}));
        QVERIFY(farm.mirror({"B"}));
        // The sessions are scheduled from the handler, which answers at once:
        // their times count from the end of the call.
        QMap<QString, qint64> answeredAt;
        connect(farm.fixture.server.activityMonitor(), &KorvanZizo::KorvanMcpActivityMonitor::callFinished, this,
                [&](const QString &tool) { answeredAt[tool] = clock.elapsed(); });
        for (auto it = farm.phones.cbegin(); it != farm.phones.cend(); ++it) {
            Device *device = it.value();
            connect(device, &Device::runningChanged, this, [&, device, serial = it.key()] {
                (device->running() ? starts : stops)[serial] << clock.elapsed();
            });
        }

        const QJsonObject started = farm.client.structured("mirror.start", {{"deviceSerials", QJsonArray{"A", "B", "C"}}});
        QCOMPARE(started, (QJsonObject{{"success", true}, {"action", "mirror.start"}, {"deviceCount", 3},
                                       {"statusCounts", QJsonObject{{"alreadyRunning", 1}, {"starting", 2}}},
                                       {"items", QJsonArray{deviceItem("B", "alreadyRunning"), deviceItem("A", "starting"), deviceItem("C", "starting")}},
                                       {"note", "Call group.list in a few seconds to confirm mirroring=true."}}));
        QTRY_VERIFY_WITH_TIMEOUT(starts.value("C").size() == 1, kWaitMs);
        QCOMPARE(starts.value("A").size(), 1);
        QVERIFY(!starts.contains("B") && !starts.contains("D"));
        const qint64 late = KorvanTest::scaledMs(1000);
        const qint64 startA = starts.value("A").at(0) - answeredAt.value("mirror.start");
        const qint64 startC = starts.value("C").at(0) - answeredAt.value("mirror.start");
        QVERIFY2(startA >= 0 && startA <= late, qPrintable(QString::number(startA)));
        QVERIFY2(startC >= 198 && startC <= 200 + late, qPrintable(QString::number(startC)));
        for (const char *serial : {"A", "C"})
            farm.fixture.mirroring << farm.phones.value(serial);

        const QJsonObject stopping = farm.client.structured("mirror.stop", {{"deviceSerials", QJsonArray{"D", "A", "C"}}});
        QCOMPARE(stopping, (QJsonObject{{"success", true}, {"action", "mirror.stop"}, {"deviceCount", 3},
                                        {"statusCounts", QJsonObject{{"alreadyStopped", 1}, {"stopping", 2}}},
                                        {"items", QJsonArray{deviceItem("D", "alreadyStopped"), deviceItem("A", "stopping"), deviceItem("C", "stopping")}}}));
        QTRY_VERIFY_WITH_TIMEOUT(stops.value("C").size() == 1, kWaitMs);
        QCOMPARE(stops.value("A").size(), 1);
        const qint64 stopA = stops.value("A").at(0) - answeredAt.value("mirror.stop");
        const qint64 stopC = stops.value("C").at(0) - answeredAt.value("mirror.stop");
        QVERIFY2(stopA >= 0 && stopA <= late, qPrintable(QString::number(stopA)));
        QVERIFY2(stopC >= 298 && stopC <= 300 + late, qPrintable(QString::number(stopC)));
        QVERIFY(farm.phones.value("B")->running());

        // Two selectors: nothing starts.
        QCOMPARE(toolErrorText(farm.client.call("mirror.start", {{"groupId", "farm"}, {"allDevices", true}})),
                 QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));

        // A phone deleted before its turn is never started.
        const auto serverPushes = [&farm] {
            const QList<QStringList> calls = farm.fixture.adb.calls();
            return std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &call) {
                return call.value(1) == QLatin1String("C") && call.value(2) == QLatin1String("push");
            });
        };
        const qsizetype pushesBefore = serverPushes();
        // C goes as soon as the call has answered, before its turn 200 ms
        // later, however slowly the client reads the answer.
        QPointer<Device> doomed = farm.phones.take("C");
        const QMetaObject::Connection removeOnAnswer =
            connect(farm.fixture.server.activityMonitor(), &KorvanZizo::KorvanMcpActivityMonitor::callFinished, this,
                    [&](const QString &tool) {
                        if (tool == QLatin1String("mirror.start") && doomed)
                            farm.group->removeDevice(doomed);
                    });
        const QJsonObject again = farm.client.structured("mirror.start", {{"deviceSerials", QJsonArray{"A", "C"}}});
        disconnect(removeOnAnswer);
        QCOMPARE(again.value("statusCounts").toObject(), (QJsonObject{{"starting", 2}}));
        GroupTest::settle();
        QVERIFY(doomed.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(starts.value("A").size(), 2, kWaitMs);
        // C's turn would have come 200 ms after A's: no server is pushed for it.
        QTest::qWait(KorvanTest::scaledMs(500));
        QCOMPARE(serverPushes(), pushesBefore);
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDeviceControlTools)
#include "tst_mcpdevicecontroltools.moc"
