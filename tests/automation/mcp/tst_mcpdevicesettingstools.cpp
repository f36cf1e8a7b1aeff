// The group and phone settings tools as an AI agent meets them: the official
// MCP SDK client against a real server whose group manager holds groups from
// a groups file and phones behind the fake adb (some mirroring through the
// stand-in scrcpy server). The groups file, the nicknames file and the
// settings store are read back after each change.

#include "McpDeviceFixture.h"

#include "app/DeviceSettings.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QString kUnknownDevice = QStringLiteral("Unknown deviceSerial; call group.list for current devices.");
const QString kNotReady = QStringLiteral("Korvan device list is not ready yet.");
const QString kOneTarget =
    QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true.");
const QString kPresetsOnly = QStringLiteral("Use only the preset values listed in the tool schema.");
const QString kEnabledText = QStringLiteral("enabled must be true or false.");
// A Wi-Fi phone's serial on a loopback address: nothing leaves the machine.
const QString kWifiSerial = QStringLiteral("127.0.0.9:5555");
const QStringList kToolNames{"group.rename",        "group.delete",      "group.set_pinned",
                             "group.set_quality",   "device.rename",     "device.move_to_group",
                             "device.remove_from_group", "device.set_audio", "device.set_wifi_connection",
                             "device.restart_adb_server"};

// How late a timer step may run on a loaded machine; never early.
const qint64 kLateMs = KorvanTest::scaledMs(1500);

QJsonObject settingsOf(Fixture &fixture, const QString &group)
{
    return fixture.storedGroup(group).value("settings").toObject();
}

QJsonArray deviceOrder(Fixture &fixture, const QString &group)
{
    return settingsOf(fixture, group).value("deviceOrder").toArray();
}

QJsonObject nicknamesFile()
{
    QFile file(DeviceSettings::nicknameFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("device_nicknames").toObject();
}

// The audio choice the phone's selections keep in the settings store.
QVariant storedAudio(const QString &serial)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Korvan-Veviv", "DeviceProfileSelections");
    return store.value(serial + "/enableAudio");
}

// The adb calls that move a phone's link: tcpip, connect, disconnect (the
// phones' own fact queries run beside them on the pool).
QList<QStringList> linkCalls(const FakeAdb &adb)
{
    QList<QStringList> calls;
    for (const QStringList &call : adb.calls()) {
        if ((call.size() >= 3 && QStringList{"tcpip", "connect"}.contains(call.at(2)))
            || call.value(0) == QLatin1String("disconnect"))
            calls << call;
    }
    return calls;
}

// The adb server calls, in order.
QList<QStringList> serverCalls(const FakeAdb &adb)
{
    QList<QStringList> calls;
    for (const QStringList &call : adb.calls()) {
        if (call == QStringList{"kill-server"} || call == QStringList{"start-server"} || call == kDevicesL)
            calls << call;
    }
    return calls;
}

// When each phone's mirroring stopped and started, from the clock's start.
struct RunningTimes
{
    RunningTimes(const QList<Device *> &phones, const QElapsedTimer &clock)
    {
        for (Device *phone : phones) {
            connections << QObject::connect(phone, &Device::runningChanged, phone, [this, phone, &clock] {
                auto &times = phone->running() ? started : stopped;
                if (!times.contains(phone->adbConnectionSerial())) {
                    times.insert(phone->adbConnectionSerial(), clock.elapsed());
                    if (!phone->running())
                        stopOrder << phone->adbConnectionSerial();
                }
            });
        }
    }
    // The phones outlive the record: their last stop comes with the fixture.
    ~RunningTimes()
    {
        for (const QMetaObject::Connection &connection : std::as_const(connections))
            QObject::disconnect(connection);
    }
    RunningTimes(const RunningTimes &) = delete;
    RunningTimes &operator=(const RunningTimes &) = delete;

    QList<QMetaObject::Connection> connections;
    QMap<QString, qint64> started;
    QMap<QString, qint64> stopped;
    // Late timers can fire in one pass of the event loop, at the same
    // millisecond: their order is kept here.
    QStringList stopOrder;
};

// Groups "Farm" (P1, P2 and the Wi-Fi phone), "Spare" (empty) and "Other"
// (P3) from the groups file; the phones join at once.
struct Farm
{
    explicit Farm(Fixture &fixture)
        : fixture(fixture)
    {
        fixture.writeGroupsFile({QJsonObject{{"name", "Farm"}}, QJsonObject{{"name", "Spare"}},
                                 QJsonObject{{"name", "Other"}}});
    }
    bool setUp()
    {
        manager = fixture.createManager();
        farm = fixture.group("Farm");
        spare = fixture.group("Spare");
        other = fixture.group("Other");
        if (!farm || !spare || !other || !fixture.startServer())
            return false;
        // The nickname store lives as long as the process.
        for (const QString &serial : {QStringLiteral("P1"), QStringLiteral("P2"), kWifiSerial, QStringLiteral("P3")})
            DeviceSettings::instance()->removeDeviceNickname(serial);
        p1 = GroupTest::addPhone(*farm, "P1");
        p2 = GroupTest::addPhone(*farm, "P2");
        wifi = GroupTest::addPhone(*farm, kWifiSerial);
        wifi->setConnectionType(Device::WiFi);
        p3 = GroupTest::addPhone(*other, "P3");
        return client.startHttp(fixture.server);
    }
    QJsonObject call(const QString &tool, const QJsonObject &arguments) { return client.call(tool, arguments); }
    QJsonObject structured(const QString &tool, const QJsonObject &arguments = {})
    {
        return client.structured(tool, arguments);
    }

    Fixture &fixture;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *farm = nullptr;
    DeviceGroup *spare = nullptr;
    DeviceGroup *other = nullptr;
    Device *p1 = nullptr;
    Device *p2 = nullptr;
    Device *wifi = nullptr;
    Device *p3 = nullptr;
    SdkClient client;
};

} // namespace

class TestMcpDeviceSettingsTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolsAndSchemas()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        const QJsonArray answers = client.run({QJsonObject{{"method", "tools/list"}}, QJsonObject{{"method", "compileSchemas"}}});
        QCOMPARE(answers.at(1).toObject().value("errors").toArray(), QJsonArray());
        QHash<QString, QJsonObject> tools;
        QStringList names;
        for (const QJsonValue &tool : answers.at(0).toObject().value("tools").toArray()) {
            names << tool.toObject().value("name").toString();
            tools.insert(names.constLast(), tool.toObject());
        }
        // The set registers its ten tools together, in this order.
        const qsizetype first = names.indexOf(kToolNames.constFirst());
        QVERIFY(first >= 0);
        QCOMPARE(names.mid(first, kToolNames.size()), kToolNames);

        const QJsonObject quality = tools.value("group.set_quality").value("inputSchema").toObject();
        QCOMPARE(quality.value("required").toArray(), QJsonArray{"groupId"});
        QCOMPARE(quality.value("properties").toObject(), json(R"({
            "groupId":{"type":"string","description":"groupId from group.list."},
            "window":{"type":"string","enum":["small","big","both"],"description":"Which view the resolution, frame rate and bit rate apply to. Default both."},
            "resolution":{"type":"integer","enum":[360,540,720,900,1080,1280,1600,1920,2560,3200,3840],"description":"Maximum size of the longest side in pixels."},
            "frameRate":{"type":"integer","enum":[15,30,45,60,90,120],"description":"Maximum frames per second."},
            "bitRateMbps":{"type":"integer","enum":[1,2,4,8,12,16,32],"description":"Video bit rate in Mbps."},
            "keyframeIntervalSeconds":{"type":"integer","enum":[1,2,5,10],"description":"Keyframe interval in seconds (applies to both views)."}})"));
        const QJsonObject audio = tools.value("device.set_audio").value("inputSchema").toObject();
        QCOMPARE(audio.value("required").toArray(), QJsonArray{"enabled"});
        QCOMPARE(audio.value("properties").toObject().keys(),
                 (QStringList{"allDevices", "deviceSerials", "enabled", "groupId", "pinnedGroups"}));
        QVERIFY(tools.value("device.set_audio").value("description").toString().endsWith(
            "restart their mirroring so the change applies. Choose the target with exactly one of deviceSerials, "
            "groupId, pinnedGroups=true, or allDevices=true."));
        QCOMPARE(tools.value("device.move_to_group").value("inputSchema").toObject().value("properties").toObject()
                     .value("deviceSerials").toObject(),
                 json(R"({"type":"array","description":"deviceSerial values from group.list.","items":{"type":"string"}})"));
        QCOMPARE(tools.value("device.restart_adb_server").value("inputSchema").toObject(),
                 json(R"({"type":"object","additionalProperties":false,"properties":{}})"));
    }

    void groupRename()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString spareId = farm.spare->groupId();
        const QByteArray before = QJsonDocument(fixture.groupsFile()).toJson();

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"groupId", spareId}, {"name", "Farm"}}, "A group with this name already exists."},
            {{{"groupId", spareId}, {"name", "  Other "}}, "A group with this name already exists."},
            {{{"groupId", spareId}, {"name", "   "}}, "Group name cannot be empty."},
            {{{"groupId", spareId}}, "Group name cannot be empty."},
            {{{"groupId", spareId}, {"name", 5}}, "Group name cannot be empty."},
            {{{"groupId", "   "}, {"name", "New"}}, kUnknownGroup},
            {{{"groupId", spareId.toUpper()}, {"name", "New"}}, kUnknownGroup},
            {{{"name", "New"}}, kUnknownGroup},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.call("group.rename", refusal.arguments)), refusal.error);
        QCOMPARE(QJsonDocument(fixture.groupsFile()).toJson(), before);

        // Its own name is no conflict and changes nothing.
        QSignalSpy renamed(farm.farm, &DeviceGroup::nameChanged);
        QCOMPARE(farm.structured("group.rename", {{"groupId", farm.farm->groupId()}, {"name", " Farm "}}),
                 (QJsonObject{{"success", true}, {"groupId", farm.farm->groupId()}, {"name", "Farm"}}));
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(QJsonDocument(fixture.groupsFile()).toJson(), before);

        // Letter case makes another name; blanks around it are dropped.
        QCOMPARE(farm.structured("group.rename", {{"groupId", " " + spareId + " "}, {"name", "  farm "}}),
                 (QJsonObject{{"success", true}, {"groupId", spareId}, {"name", "farm"}}));
        QCOMPARE(farm.spare->name(), QStringLiteral("farm"));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.storedGroup("farm").value("groupId").toString(), spareId, kWaitMs);
        QVERIFY(fixture.storedGroup("Spare").isEmpty());
        QCOMPARE(fixture.groupsFile().size(), 3);
    }

    void groupDelete()
    {
        GroupTest::SharingDoubles sharing;
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        GroupTest::addPhone(*farm.other, "P4");
        GroupTest::addPhone(*farm.other, "P5");
        const QString otherId = farm.other->groupId();

        QCOMPARE(toolErrorText(farm.call("group.delete", {{"groupId", otherId}})),
                 QStringLiteral("The group still has 3 phone(s). Move them with device.move_to_group or remove them "
                                "with device.remove_from_group first."));
        sharing.made.at(1)->setSharing(true);
        QCOMPARE(toolErrorText(farm.call("group.delete", {{"groupId", farm.spare->groupId()}})),
                 QStringLiteral("The group is being shared; stop sharing it in Korvan first."));
        QCOMPARE(toolErrorText(farm.call("group.delete", {{"groupId", "nope"}})), kUnknownGroup);
        QCOMPARE(fixture.groupsFile().size(), 3);
        sharing.made.at(1)->setSharing(false);

        // The shown, pinned group: the first other group is shown before it goes.
        farm.manager->setCurrentSelectedGroup(farm.spare);
        farm.manager->pinGroup(farm.spare);
        QStringList shownWhileListed;
        connect(farm.manager, &DeviceGroupManager::currentSelectedGroupChanged, this, [&] {
            QStringList names;
            for (const DeviceGroup *group : farm.manager->deviceGroups())
                names << group->name();
            shownWhileListed << farm.manager->currentSelectedGroup()->name() + " of " + names.join(',');
        });
        const QString spareId = farm.spare->groupId();
        QCOMPARE(farm.structured("group.delete", {{"groupId", spareId}}),
                 (QJsonObject{{"success", true}, {"deletedGroupName", "Spare"}}));
        QCOMPARE(shownWhileListed, QStringList{"Farm of Farm,Spare,Other"});
        QCOMPARE(farm.manager->pinnedGroups(), QList<DeviceGroup *>());
        QCOMPARE(farm.manager->deviceGroups().size(), 2);
        QVERIFY(fixture.storedGroup("Spare").isEmpty());
        QCOMPARE(fixture.groupsFile().size(), 2);
        QCOMPARE(toolErrorText(farm.call("group.delete", {{"groupId", spareId}})), kUnknownGroup);
    }

    void lastGroupIsKept()
    {
        Fixture fixture;
        fixture.writeGroupsFile({QJsonObject{{"name", "Only"}}});
        DeviceGroupManager *manager = fixture.createManager();
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        QCOMPARE(manager->deviceGroups().size(), 1);
        QCOMPARE(toolErrorText(client.call("group.delete", {{"groupId", manager->deviceGroups().constFirst()->groupId()}})),
                 QStringLiteral("Korvan keeps at least one group."));
        QCOMPARE(manager->deviceGroups().size(), 1);
        QCOMPARE(fixture.groupsFile().size(), 1);
    }

    void groupSetPinned()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString id = farm.spare->groupId();
        const struct
        {
            QJsonValue pinned;
        } refused[] = {{"true"}, {1}, {QJsonValue::Null}, {QJsonValue::Undefined}};
        for (const auto &refusal : refused) {
            QJsonObject arguments{{"groupId", id}};
            if (!refusal.pinned.isUndefined())
                arguments.insert("pinned", refusal.pinned);
            QCOMPARE(toolErrorText(farm.call("group.set_pinned", arguments)), QStringLiteral("pinned must be true or false."));
        }
        QCOMPARE(farm.manager->pinnedGroups(), QList<DeviceGroup *>());

        for (int round = 0; round < 2; ++round) {
            QCOMPARE(farm.structured("group.set_pinned", {{"groupId", id}, {"pinned", true}}),
                     (QJsonObject{{"success", true}, {"groupId", id}, {"pinned", true}}));
            QCOMPARE(farm.manager->pinnedGroups(), QList<DeviceGroup *>{farm.spare});
        }
        QCOMPARE(farm.structured("group.set_pinned", {{"groupId", farm.farm->groupId()}, {"pinned", false}}),
                 (QJsonObject{{"success", true}, {"groupId", farm.farm->groupId()}, {"pinned", false}}));
        QCOMPARE(farm.structured("group.set_pinned", {{"groupId", id}, {"pinned", false}}).value("pinned").toBool(true),
                 false);
        QCOMPARE(farm.manager->pinnedGroups(), QList<DeviceGroup *>());
        QCOMPARE(toolErrorText(farm.call("group.set_pinned", {{"groupId", "nope"}, {"pinned", "x"}})), kUnknownGroup);
    }

    // Each case on a new group with the default settings: 1280 px, 60 fps,
    // 8 Mbps in both views, key frames every 30 s.
    void groupSetQuality()
    {
        const QList<int> unchanged{1280, 60, 8000000, 1280, 60, 8000000, 30};
        const struct
        {
            const char *name;
            QJsonObject arguments;
            QString error;
            // maxSize, maxFPS, bitRate, maxSizeBigView, maxFPSBigView, bitRateBigView, keyframeInterval.
            QList<int> after;
        } cases[] = {
            {"both by default", {{"resolution", 1080}}, {}, {1080, 60, 8000000, 1080, 60, 8000000, 30}},
            {"small only", {{"resolution", 1080}, {"window", "small"}}, {}, {1080, 60, 8000000, 1280, 60, 8000000, 30}},
            {"big only, keyframe for both",
             {{"frameRate", 30}, {"keyframeIntervalSeconds", 5}, {"window", "big"}},
             {},
             {1280, 60, 8000000, 1280, 30, 8000000, 5}},
            {"window not text means both", {{"bitRateMbps", 12}, {"window", 3}}, {}, {1280, 60, 12000000, 1280, 60, 12000000, 30}},
            {"window in capitals", {{"resolution", 1080}, {"window", "Small"}}, "window must be small, big, or both.", unchanged},
            {"empty window", {{"resolution", 1080}, {"window", ""}}, "window must be small, big, or both.", unchanged},
            {"resolution off the list", {{"resolution", 1000}, {"frameRate", 30}}, kPresetsOnly, unchanged},
            {"frame rate as text", {{"frameRate", "60"}, {"resolution", 720}}, kPresetsOnly, unchanged},
            {"fractional bit rate", {{"resolution", 720}, {"bitRateMbps", 8.5}}, kPresetsOnly, unchanged},
            {"null counts as present", {{"resolution", 720}, {"keyframeIntervalSeconds", QJsonValue::Null}}, kPresetsOnly, unchanged},
            {"beyond int", {{"resolution", 4294968376.0}}, kPresetsOnly, unchanged},
            {"nothing to set", {{"window", "big"}},
             "Provide at least one of resolution, frameRate, bitRateMbps, keyframeIntervalSeconds.", unchanged},
        };
        const char *keys[] = {"maxSize", "maxFPS", "bitRate", "maxSizeBigView", "maxFPSBigView", "bitRateBigView",
                              "keyframeInterval"};

        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        for (const auto &c : cases) {
            const QString name = QLatin1String(c.name);
            farm.manager->createDeviceGroup(name);
            DeviceGroup *group = fixture.group(name);
            QVERIFY(group);
            const QString id = group->groupId();
            QJsonObject arguments = c.arguments;
            arguments.insert("groupId", id);

            const QJsonObject answer = farm.call("group.set_quality", arguments);
            const QList<int> read{group->maxSize(),        group->maxFPS(),        group->bitRate(),
                                  group->maxSizeBigView(), group->maxFPSBigView(), group->bitRateBigView(),
                                  group->keyframeInterval()};
            QVERIFY2(read == c.after, c.name);
            if (!c.error.isEmpty()) {
                QVERIFY2(toolErrorText(answer) == c.error, c.name);
                continue;
            }
            const QJsonObject stored = settingsOf(fixture, name);
            for (int k = 0; k < 7; ++k)
                QVERIFY2(stored.value(QLatin1String(keys[k])).toInt() == c.after.at(k), c.name);
            const QString expected =
                QStringLiteral(R"({"success":true,"groupId":"%1","changed":true,"restartedMirroring":true,"quality":{
                    "small":{"resolution":%2,"frameRate":%3,"bitRateMbps":%4},
                    "big":{"resolution":%5,"frameRate":%6,"bitRateMbps":%7},"keyframeIntervalSeconds":%8}})")
                    .arg(id)
                    .arg(c.after.at(0)).arg(c.after.at(1)).arg(c.after.at(2) / 1000000)
                    .arg(c.after.at(3)).arg(c.after.at(4)).arg(c.after.at(5) / 1000000)
                    .arg(c.after.at(6));
            QVERIFY2(answer.value("structuredContent").toObject() == json(expected), c.name);
        }
    }

    // A bit rate tuned in the window reads truncated; the same values again
    // change nothing and restart nobody; a change restarts the group's
    // mirroring phones 120 ms apart.
    void qualityRestartsMirroringPhones()
    {
        Fixture fixture;
        for (const char *serial : {"P3", "P6", "P7"})
            fixture.standInPhone(QLatin1String(serial));
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        DeviceGroup *group = farm.other;
        QList<Device *> phones{farm.p3};
        for (const char *serial : {"P6", "P7"})
            phones << GroupTest::addPhone(*group, QLatin1String(serial));
        for (Device *phone : std::as_const(phones))
            QVERIFY(fixture.mirror(phone));
        group->setBitRate(2500000);
        const QString id = group->groupId();

        QElapsedTimer clock;
        RunningTimes times(phones, clock);
        clock.start();
        const QJsonObject same = farm.structured("group.set_quality", {{"groupId", id}, {"resolution", 1280}, {"frameRate", 60}});
        QCOMPARE(same.value("changed").toBool(true), false);
        QCOMPARE(same.value("restartedMirroring").toBool(true), false);
        QCOMPARE(same.value("quality").toObject().value("small").toObject().value("bitRateMbps").toInt(), 2);
        QCOMPARE(same.value("quality").toObject().value("big").toObject().value("bitRateMbps").toInt(), 8);

        clock.start();
        const QJsonObject changed = farm.structured("group.set_quality", {{"groupId", id}, {"bitRateMbps", 4}, {"window", "small"}});
        QCOMPARE(changed.value("changed").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(times.stopped.size(), 3, kWaitMs);
        // Timers due 0, 120 and 240 ms after the call, in row order: never
        // early, late by what a loaded machine adds.
        const QList<qint64> stops{times.stopped.value("P3"), times.stopped.value("P6"), times.stopped.value("P7")};
        for (int k = 0; k < 3; ++k)
            QVERIFY2(stops.at(k) >= k * 120 - 2 && stops.at(k) <= k * 120 + kLateMs, qPrintable(QString::number(stops.at(k))));
        QCOMPARE(times.stopOrder, (QStringList{"P3", "P6", "P7"}));
        QTRY_COMPARE_WITH_TIMEOUT(times.started.size(), 3, kWaitMs);
        for (Device *phone : std::as_const(phones))
            QTRY_VERIFY_WITH_TIMEOUT(phone->controller() != nullptr, kWaitMs);
        QCOMPARE(settingsOf(fixture, "Other").value("bitRate").toInt(), 4000000);
    }

    void deviceRename()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        QCOMPARE(farm.structured("device.rename", {{"deviceSerial", " P2 "}, {"name", "  Rack two "}}),
                 (QJsonObject{{"success", true}, {"deviceSerial", "P2"}, {"displayName", "Rack two"}}));
        QCOMPARE(nicknamesFile().value("P2").toString(), QStringLiteral("Rack two"));
        QCOMPARE(farm.p2->nickname(), QStringLiteral("Rack two"));

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"deviceSerial", "P2"}, {"name", "    "}}, "Device name cannot be empty."},
            {{{"deviceSerial", "P2"}}, "Device name cannot be empty."},
            {{{"deviceSerial", "p2"}, {"name", "x"}}, kUnknownDevice},
            {{{"deviceSerial", "ZZ"}, {"name", "   "}}, kUnknownDevice},
            {{{"name", "x"}}, kUnknownDevice},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.call("device.rename", refusal.arguments)), refusal.error);
        QCOMPARE(nicknamesFile().value("P2").toString(), QStringLiteral("Rack two"));
    }

    void deviceMoveToGroup()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString farmId = farm.farm->groupId();
        const QString spareId = farm.spare->groupId();

        QCOMPARE(farm.structured("device.move_to_group", {{"deviceSerials", QJsonArray{"P1"}}, {"groupId", farmId}}),
                 json(QStringLiteral(R"({"success":true,"action":"device.move_to_group","deviceCount":1,
                     "statusCounts":{"done":1},"groupId":"%1","items":[
                     {"deviceSerial":"P1","displayName":"P1","status":"done","message":"Already in this group."}]})").arg(farmId)));
        QCOMPARE(toolErrorText(farm.call("device.move_to_group", {{"deviceSerials", QJsonArray{"nobody"}}, {"groupId", "none"}})),
                 kUnknownGroup);
        QCOMPARE(toolErrorText(farm.call("device.move_to_group", {{"groupId", spareId}})), kOneTarget);
        QCOMPARE(toolErrorText(farm.call("device.move_to_group", {{"deviceSerials", QJsonArray{"P1", "nobody"}}, {"groupId", spareId}})),
                 QStringLiteral("These devices are not in Korvan: nobody. Call group.list for current devices."));
        QCOMPARE(farm.spare->rowCount(), 0);

        // From two groups into a third; the group given is the destination, not a target.
        QCOMPARE(farm.structured("device.move_to_group", {{"deviceSerials", QJsonArray{"P3", " P2"}}, {"groupId", spareId}}),
                 json(QStringLiteral(R"({"success":true,"action":"device.move_to_group","deviceCount":2,
                     "statusCounts":{"done":2},"groupId":"%1","items":[
                     {"deviceSerial":"P3","displayName":"P3","status":"done"},
                     {"deviceSerial":"P2","displayName":"P2","status":"done"}]})").arg(spareId)));
        QCOMPARE(GroupTest::rowSerials(*farm.spare), (QStringList{"P3", "P2"}));
        QCOMPARE(GroupTest::rowSerials(*farm.farm), (QStringList{"P1", kWifiSerial}));
        QCOMPARE(farm.other->rowCount(), 0);
        QCOMPARE(farm.p2->deviceGroup(), farm.spare);
        QTRY_COMPARE_WITH_TIMEOUT(deviceOrder(fixture, "Spare"), (QJsonArray{"P3", "P2"}), kWaitMs);
    }

    void deviceRemoveFromGroup()
    {
        GroupTest::SharingDoubles sharing;
        Fixture fixture;
        fixture.standInPhone("P1");
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        QCOMPARE(toolErrorText(farm.call("device.remove_from_group", {})), kOneTarget);
        QCOMPARE(toolErrorText(farm.call("device.remove_from_group", {{"deviceSerials", QJsonArray{"gone"}}})),
                 QStringLiteral("These devices are not in Korvan: gone. Call group.list for current devices."));

        // P1 mirrors in the shared group Farm, P2 is in it without mirroring,
        // P3 is in the unshared group Other.
        QVERIFY(fixture.mirror(farm.p1));
        farm.p2->setNickName("Bench");
        sharing.made.at(0)->setSharing(true);
        const QPointer<Device> p3 = farm.p3;
        QCOMPARE(farm.structured("device.remove_from_group", {{"deviceSerials", QJsonArray{"P1", "P2", "P3"}}}),
                 json(R"({"success":true,"action":"device.remove_from_group","deviceCount":3,
                     "statusCounts":{"failed":2,"done":1},"items":[
                     {"deviceSerial":"P1","displayName":"P1","status":"failed","message":"The group is being shared and this phone is mirroring; stop sharing first."},
                     {"deviceSerial":"P2","displayName":"Bench","status":"failed","message":"Korvan kept this phone in its group."},
                     {"deviceSerial":"P3","displayName":"P3","status":"done"}]})"));
        QVERIFY(farm.p1->running());
        QCOMPARE(GroupTest::rowSerials(*farm.farm), (QStringList{"P1", "P2", kWifiSerial}));
        QCOMPARE(farm.other->rowCount(), 0);
        // The removed phone object goes on the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(p3.isNull(), kWaitMs);

        sharing.made.at(0)->setSharing(false);
        QCOMPARE(farm.structured("device.remove_from_group", {{"deviceSerials", QJsonArray{"P1"}}}).value("statusCounts").toObject(),
                 (QJsonObject{{"done", 1}}));
        QCOMPARE(GroupTest::rowSerials(*farm.farm), (QStringList{"P2", kWifiSerial}));
    }

    void deviceSetAudio()
    {
        Fixture fixture;
        fixture.standInPhone("P1");
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        // A bad enabled fails before the targets are read.
        for (const QJsonObject &arguments : {QJsonObject{{"enabled", "true"}}, QJsonObject{{"deviceSerials", QJsonArray{"P1"}}},
                                             QJsonObject{{"enabled", 1}, {"allDevices", true}}})
            QCOMPARE(toolErrorText(farm.call("device.set_audio", arguments)), kEnabledText);
        QCOMPARE(toolErrorText(farm.call("device.set_audio", {{"enabled", true}})), kOneTarget);
        QCOMPARE(toolErrorText(farm.call("device.set_audio", {{"enabled", true}, {"groupId", "none"}})), kUnknownGroup);

        const bool before = farm.p2->isAudioEnabled();
        QCOMPARE(farm.structured("device.set_audio", {{"enabled", !before}, {"deviceSerials", QJsonArray{"P2"}}}),
                 json(QStringLiteral(R"({"success":true,"action":"device.set_audio","deviceCount":1,"statusCounts":{"done":1},
                     "items":[{"deviceSerial":"P2","displayName":"P2","status":"done","message":"Applies the next time mirroring starts."}]})")));
        QCOMPARE(farm.p2->isAudioEnabled(), !before);
        QCOMPARE(storedAudio("P2"), QVariant(!before));
        QVERIFY(!farm.p2->running());
        QCOMPARE(farm.structured("device.set_audio", {{"enabled", !before}, {"deviceSerials", QJsonArray{"P2"}}})
                     .value("items").toArray().at(0).toObject().value("message").toString(),
                 QStringLiteral("Already set."));

        // One item per phone of every group.
        const QJsonObject all = farm.structured("device.set_audio", {{"enabled", !before}, {"allDevices", true}});
        QCOMPARE(all.value("deviceCount").toInt(), 4);
        QCOMPARE(all.value("statusCounts").toObject(), (QJsonObject{{"done", 4}}));
        for (Device *phone : {farm.p1, farm.p2, farm.wifi, farm.p3})
            QCOMPARE(phone->isAudioEnabled(), !before);

        // A mirroring phone stops at once and starts again a second later.
        QVERIFY(fixture.mirror(farm.p1));
        QElapsedTimer clock;
        RunningTimes times({farm.p1}, clock);
        clock.start();
        QCOMPARE(farm.structured("device.set_audio", {{"enabled", before}, {"deviceSerials", QJsonArray{"P1"}}})
                     .value("items").toArray().at(0).toObject().value("message").toString(),
                 QStringLiteral("Mirroring restarted to apply the change."));
        QTRY_COMPARE_WITH_TIMEOUT(times.started.size(), 1, kWaitMs);
        const qint64 gap = times.started.value("P1") - times.stopped.value("P1");
        QVERIFY2(gap >= 998 && gap <= 1000 + kLateMs, qPrintable(QString::number(gap)));
        QCOMPARE(storedAudio("P1"), QVariant(before));
        QTRY_VERIFY_WITH_TIMEOUT(farm.p1->controller() != nullptr, kWaitMs);
    }

    void deviceWifiRefusals()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"deviceSerial", "P1"}, {"enabled", false}}, "This phone is not connected over Wi-Fi."},
            {{{"deviceSerial", kWifiSerial}, {"enabled", true}}, "Only a USB-connected phone can be switched to Wi-Fi."},
            {{{"deviceSerial", "ZZ"}, {"enabled", "yes"}}, kUnknownDevice},
            {{{"deviceSerial", " P1 "}, {"enabled", "true"}}, kEnabledText},
            {{{"deviceSerial", "P1"}}, kEnabledText},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.call("device.set_wifi_connection", refusal.arguments)), refusal.error);
        QCOMPARE(linkCalls(fixture.adb), QList<QStringList>());
    }

    // "tcpip 5555" while the tool waits, then the connect a second later.
    void deviceWifiSwitch()
    {
        Fixture fixture;
        fixture.adb.on({"-s", "P1", "shell", "ip addr show wlan0"},
                       "3: wlan0: <UP>\n    inet 192.168.1.20/24 brd 192.168.1.255 scope global wlan0\n");
        fixture.adb.on({"-s", "P1", "tcpip", "5555"}, "restarting in TCP mode port: 5555\n");
        fixture.adb.on({"-s", "P1", "connect"}, "connected to 192.168.1.20:5555\n");
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        QTRY_COMPARE_WITH_TIMEOUT(farm.p1->ipAddress(), QStringLiteral("192.168.1.20"), kWaitMs);
        fixture.adb.clearCalls();

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(farm.structured("device.set_wifi_connection", {{"deviceSerial", "P1"}, {"enabled", true}}),
                 json(R"({"success":true,"deviceSerial":"P1","note":"Switching to Wi-Fi; Korvan shows the result on the )"
                      R"(phone. Run device.scan and group.list after about 5 seconds: the Wi-Fi connection appears as a new )"
                      R"(phone (ip:port) to add."})"));
        const qint64 answeredAt = clock.elapsed();
        QCOMPARE(linkCalls(fixture.adb), (QList<QStringList>{{"-s", "P1", "tcpip", "5555"}}));
        QVERIFY(farm.p1->wifiSwitchInProgress());
        // While switching, the phone keeps its place in its group.
        QCOMPARE(farm.structured("device.remove_from_group", {{"deviceSerials", QJsonArray{"P1"}}})
                     .value("items").toArray().at(0).toObject().value("message").toString(),
                 QStringLiteral("Korvan kept this phone in its group."));
        const QStringList connect{"-s", "P1", "connect", "192.168.1.20:5555"};
        QTRY_VERIFY_WITH_TIMEOUT(linkCalls(fixture.adb).contains(connect), kWaitMs);
        const qint64 connectedAfter = clock.elapsed();
        // Due a second after "tcpip" returned, which is before the answer.
        QVERIFY2(connectedAfter >= 1000 && connectedAfter - answeredAt <= 1000 + kLateMs,
                 qPrintable(QStringLiteral("%1 %2").arg(connectedAfter).arg(answeredAt)));
        QCOMPARE(linkCalls(fixture.adb), (QList<QStringList>{{"-s", "P1", "tcpip", "5555"}, connect}));
        QTRY_VERIFY_WITH_TIMEOUT(!farm.p1->wifiSwitchInProgress(), kWaitMs);
        // The cabled phone stays in its group.
        QCOMPARE(farm.p1->deviceGroup(), farm.farm);
    }

    // A refused "tcpip" is reported as the failure it is; no connect follows.
    void deviceWifiSwitchFailure()
    {
        Fixture fixture;
        fixture.adb.on({"-s", "P2", "tcpip", "5555"}, QString(), 1, "error: closed\n");
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        fixture.adb.clearCalls();
        QCOMPARE(toolErrorText(farm.call("device.set_wifi_connection", {{"deviceSerial", "P2"}, {"enabled", true}})),
                 QStringLiteral("Korvan could not switch this phone to Wi-Fi (adb tcpip failed)."));
        QVERIFY(!farm.p2->wifiSwitchInProgress());
        QCOMPARE(linkCalls(fixture.adb), (QList<QStringList>{{"-s", "P2", "tcpip", "5555"}}));
    }

    void deviceWifiDisconnect()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QPointer<Device> wifi = farm.wifi;

        fixture.adb.on({"disconnect", kWifiSerial}, "error: no such device '127.0.0.9:5555'\n");
        QCOMPARE(toolErrorText(farm.call("device.set_wifi_connection", {{"deviceSerial", kWifiSerial}, {"enabled", false}})),
                 QStringLiteral("Korvan could not disconnect Wi-Fi for this phone."));
        QCOMPARE(farm.farm->rowCount(), 3);

        fixture.adb.clearRules();
        fixture.adb.on({"disconnect", kWifiSerial}, "disconnected 127.0.0.9:5555\n");
        QCOMPARE(farm.structured("device.set_wifi_connection", {{"deviceSerial", kWifiSerial}, {"enabled", false}}),
                 (QJsonObject{{"success", true}, {"deviceSerial", kWifiSerial},
                              {"note", "Wi-Fi disconnected and the phone left its group; connect it by USB and add it again."}}));
        QCOMPARE(GroupTest::rowSerials(*farm.farm), (QStringList{"P1", "P2"}));
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isNull(), kWaitMs);
    }

    void restartAdbServer()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        fixture.adb.clearCalls();
        QCOMPARE(toolErrorText(client.call("device.restart_adb_server")), kNotReady);
        QCOMPARE(serverCalls(fixture.adb), QList<QStringList>());

        fixture.setDeviceList({});
        fixture.createManager();
        fixture.adb.clearCalls();
        QCOMPARE(client.structured("device.restart_adb_server", {{"ignored", 1}}),
                 (QJsonObject{{"success", true},
                              {"note", "ADB restarted. Call device.scan, then group.list, and add the phones again."}}));
        QCOMPARE(serverCalls(fixture.adb), (QList<QStringList>{{"kill-server"}, {"start-server"}, kDevicesL}));

        fixture.adb.on({"start-server"}, QString(), 1, "error: could not install *smartsocket* listener\n");
        QCOMPARE(toolErrorText(client.call("device.restart_adb_server")),
                 QStringLiteral("Korvan could not restart the ADB server."));
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDeviceSettingsTools)
#include "tst_mcpdevicesettingstools.moc"
