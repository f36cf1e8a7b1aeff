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

QString errorText(const QJsonObject &answer)
{
    return answer.value("isError").toBool() ? answer.value("content").toArray().at(0).toObject().value("text").toString()
                                            : QStringLiteral("<no error>");
}

QJsonObject item(const QString &serial, const QString &status, const QString &message = {})
{
    QJsonObject object{{"deviceSerial", serial}, {"displayName", serial}, {"status", status}};
    if (!message.isEmpty())
        object.insert("message", message);
    return object;
}

// A group of phones behind the fake adb, each with a stand-in server, and
// the SDK client connected to the server.
struct Farm
{
    Fixture fixture;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *group = nullptr;
    QMap<QString, Device *> phones;
    SdkClient client;

    bool setUp(const QStringList &serials, const QString &groupId = QStringLiteral("farm"))
    {
        manager = fixture.createManager();
        group = manager->deviceGroups().constFirst();
        group->setGroupId(groupId);
        // Small frames keep the stand-ins' encoders light.
        group->setMaxSize(280);
        for (const QString &serial : serials)
            add(*group, serial);
        return fixture.startServer() && client.startHttp(fixture.server);
    }
    Device *add(DeviceGroup &into, const QString &serial, const QJsonObject &behaviour = {})
    {
        fixture.standInPhone(serial).setBehaviour(behaviour);
        return phones[serial] = GroupTest::addPhone(into, serial);
    }
    FakeScrcpyPhone &standIn(const QString &serial)
    {
        for (const auto &phone : fixture.phones) {
            if (phone->serial() == serial)
                return *phone;
        }
        qFatal("no stand-in phone");
    }
    bool mirror(const QStringList &serials)
    {
        for (const QString &serial : serials) {
            if (!fixture.mirror(phones.value(serial)))
                return false;
        }
        return true;
    }
};

} // namespace

class TestMcpDeviceControlTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every key of the table reaches the phone as a down and an up message
    // with its Android key code.
    void pressKeyCodes()
    {
        Farm farm;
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
                                          {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{item("A", "sent")}},
                                          {"key", key.key}}));
            expected << keyHex(0, key.code) << keyHex(1, key.code);
            QTRY_COMPARE_WITH_TIMEOUT(messagesOf(phone, 0), expected, kWaitMs);
        }
        // Each press is one down and one up and nothing else.
        QCOMPARE(phone.controlMessages().size(), expected.size());

        // rotate_screen: one ROTATE_DEVICE message, no key and no note.
        const QJsonObject rotated = farm.client.structured("device.rotate_screen", {{"deviceSerials", QJsonArray{"A"}}});
        QCOMPARE(rotated, (QJsonObject{{"success", true}, {"action", "device.rotate_screen"}, {"deviceCount", 1},
                                       {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{item("A", "sent")}}}));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(phone, 11), QStringList{"0b"}, kWaitMs);
    }

    // Refusals come before anything is resolved or sent; phones that cannot
    // take a key are reported, not refused.
    void pressKeyRefusalsAndSkippedPhones()
    {
        Farm farm;
        QVERIFY(farm.setUp({"A", "B"}));
        // C mirrors, but the stand-in never opens its control connection.
        farm.add(*farm.group, "C", {{"holdControl", true}});
        Device *held = farm.phones.value("C");
        farm.fixture.mirroring << held;
        held->startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(!farm.standIn("C").events("connected").isEmpty(), kWaitMs);
        QVERIFY(held->running() && !held->controller());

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
            QCOMPARE(errorText(farm.client.call("device.press_key", refusal.arguments)), refusal.error);

        const QJsonObject off = farm.client.structured("device.press_key", {{"key", "home"}, {"deviceSerials", QJsonArray{"A", "B"}}});
        QCOMPARE(off.value("statusCounts").toObject(), (QJsonObject{{"mirroringOff", 2}}));
        QCOMPARE(off.value("items").toArray(), (QJsonArray{item("A", "mirroringOff", kMirroringOff),
                                                           item("B", "mirroringOff", kMirroringOff)}));
        QCOMPARE(off.value("key").toString(), QStringLiteral("home"));

        // Without a control channel nothing can be sent: a failure, not "sent".
        for (const char *tool : {"device.press_key", "device.rotate_screen"}) {
            const QJsonObject result = farm.client.structured(tool, {{"key", "enter"}, {"deviceSerials", QJsonArray{"C"}}});
            QCOMPARE(result.value("items").toArray(), QJsonArray{item("C", "failed", "Device controller is null")});
            QCOMPARE(result.value("statusCounts").toObject(), (QJsonObject{{"failed", 1}}));
        }
        QVERIFY(farm.standIn("C").controlMessages().isEmpty());
    }

    // Under group control a key sent to the host reaches the followers
    // through the group's replay, once.
    void pressKeyUnderGroupControl()
    {
        Farm farm;
        QVERIFY(farm.setUp({"H", "F1", "F2"}));
        QVERIFY(farm.mirror({"H", "F1", "F2"}));
        farm.group->startGroupControl();
        QCOMPARE(farm.group->hostDevice(), farm.phones.value("H"));

        const QJsonObject result = farm.client.structured("device.press_key", {{"key", "back"}, {"groupId", "farm"}});
        QCOMPARE(result.value("items").toArray(),
                 (QJsonArray{item("F1", "coveredByGroupControl", kCovered), item("F2", "coveredByGroupControl", kCovered),
                             item("H", "sent",
                                  "This device is the group control host, so the action was also replayed to the other "
                                  "2 device(s) in its group.")}));
        QCOMPARE(result.value("statusCounts").toObject(), (QJsonObject{{"coveredByGroupControl", 2}, {"sent", 1}}));
        const QStringList back{keyHex(0, 4), keyHex(1, 4)};
        for (const char *serial : {"H", "F1", "F2"})
            QTRY_COMPARE_WITH_TIMEOUT(messagesOf(farm.standIn(serial), 0), back, kWaitMs);
    }

    void groupControl()
    {
        Farm farm;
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
            QCOMPARE(errorText(farm.client.call("group_control.start", refusal.arguments)), refusal.error);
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
        QCOMPARE(errorText(farm.client.call("group_control.stop", {{"groupId", "nope"}})), kUnknownGroup);

        // Without group control on, naming the third phone moves it too.
        QCOMPARE(farm.client.structured("group_control.start", {{"groupId", "farm"}, {"hostDeviceSerial", "P2"}})
                     .value("movedHostToFirstPosition"),
                 QJsonValue(true));
        QCOMPARE(order(), (QStringList{"P2", "P3", "P1"}));
        QCOMPARE(farm.group->hostDevice(), farm.phones.value("P2"));
    }

    // Sessions start 200 ms apart and stop 300 ms apart, after the answer.
    void mirrorStartAndStop()
    {
        // Declared before the farm: its phones stop, and report it, as it goes.
        QElapsedTimer clock;
        clock.start();
        QMap<QString, QList<qint64>> starts, stops;
        Farm farm;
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
                                       {"items", QJsonArray{item("B", "alreadyRunning"), item("A", "starting"), item("C", "starting")}},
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
                                        {"items", QJsonArray{item("D", "alreadyStopped"), item("A", "stopping"), item("C", "stopping")}}}));
        QTRY_VERIFY_WITH_TIMEOUT(stops.value("C").size() == 1, kWaitMs);
        QCOMPARE(stops.value("A").size(), 1);
        const qint64 stopA = stops.value("A").at(0) - answeredAt.value("mirror.stop");
        const qint64 stopC = stops.value("C").at(0) - answeredAt.value("mirror.stop");
        QVERIFY2(stopA >= 0 && stopA <= late, qPrintable(QString::number(stopA)));
        QVERIFY2(stopC >= 298 && stopC <= 300 + late, qPrintable(QString::number(stopC)));
        QVERIFY(farm.phones.value("B")->running());

        // Two selectors: nothing starts.
        QCOMPARE(errorText(farm.client.call("mirror.start", {{"groupId", "farm"}, {"allDevices", true}})),
                 QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));

        // A phone deleted before its turn is never started.
        const auto serverPushes = [&farm] {
            const QList<QStringList> calls = farm.fixture.adb.calls();
            return std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &call) {
                return call.value(1) == QLatin1String("C") && call.value(2) == QLatin1String("push");
            });
        };
        const qsizetype pushesBefore = serverPushes();
        const QJsonObject again = farm.client.structured("mirror.start", {{"deviceSerials", QJsonArray{"A", "C"}}});
        QCOMPARE(again.value("statusCounts").toObject(), (QJsonObject{{"starting", 2}}));
        QPointer<Device> doomed = farm.phones.take("C");
        farm.group->removeDevice(doomed);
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
