// The group tools as an AI agent meets them: the official MCP SDK client
// (and mcp-remote, started as the Claude Desktop entry says) against a real
// server whose group manager holds groups from a groups file and phones
// behind the fake adb. The groups file is read back after every change.

#include "McpDeviceFixture.h"

#include "automation/mcp/McpSetupEntries.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

// A Wi-Fi phone's serial; a loopback address, so nothing leaves the machine
// even if something tried to reach it.
const QString kWifiSerial = QStringLiteral("127.0.0.9:5555");
const QString kNotReady = QStringLiteral("Korvan device list is not ready yet.");
const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QStringList kToolNames{"group.list", "device.scan", "group.select", "group.create", "group.add_devices",
                             "group.set_layout"};

// A phone of the adb list in its long form.
QStringList listingLine(const QString &serial, const QString &state, const QString &model = {})
{
    QStringList line{serial, state};
    if (serial.startsWith('P') || serial.startsWith('N'))
        line << QStringLiteral("usb:1-%1").arg(serial.mid(1));
    if (!model.isEmpty())
        line << "product:" + serial.toLower() << "model:" + model;
    return line;
}

QStringList toolNames(const QJsonArray &tools)
{
    QStringList names;
    for (const QJsonValue &tool : tools)
        names << tool.toObject().value("name").toString();
    return names;
}

// Group "Farm" of the groups file with its two phones (P1 by USB, a Wi-Fi
// phone), group "Spare" (pinned, no phones), and from adb also a ready
// phone N1 whose model is "Error_9", the unauthorized U1 and the offline O1.
struct Farm
{
    explicit Farm(Fixture &fixture, const QList<QStringList> &moreAdbLines = {})
        : fixture(fixture)
    {
        QList<QStringList> lines{listingLine("P1", "device", "Pixel_7"), listingLine(kWifiSerial, "device", "Wifi_Phone"),
                                 listingLine("N1", "device", "Error_9"), listingLine("U1", "unauthorized"),
                                 listingLine("O1", "offline")};
        fixture.setDeviceList(lines + moreAdbLines);
        fixture.setModel("P1", "Pixel 7");
        fixture.writeGroupsFile(
            {QJsonObject{{"name", "Farm"}, {"settings", QJsonObject{{"deviceOrder", QJsonArray{"P1", kWifiSerial}}}}},
             QJsonObject{{"name", "Spare"}}});
    }
    bool setUp()
    {
        manager = fixture.createManager();
        farm = fixture.group("Farm");
        spare = fixture.group("Spare");
        if (!farm || !spare || !fixture.startServer())
            return false;
        farm->addDevices({GroupTest::adbLine("P1", true), GroupTest::adbLine(kWifiSerial, false)});
        if (!QTest::qWaitFor([this] { return farm->rowCount() == 2 && !farm->batchAddingDevices(); }, kWaitMs))
            return false;
        Device *usbPhone = farm->deviceAt(0);
        if (!QTest::qWaitFor([usbPhone] { return usbPhone->deviceInfo().model == QLatin1String("Pixel 7"); }, kWaitMs))
            return false;
        usbPhone->setNickName("  Left rack  ");
        farm->deviceAt(1)->setNickName("   ");
        manager->pinGroup(spare);
        return fixture.scan() && client.startHttp(fixture.server);
    }

    Fixture &fixture;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *farm = nullptr;
    DeviceGroup *spare = nullptr;
    SdkClient client;
};

} // namespace

class TestMcpDeviceTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupList()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        QCOMPARE(farm.client.hello().value("serverVersion").toObject().value("name").toString(), QStringLiteral("korvan"));

        const QString groups = QStringLiteral(R"({"success":true,"groups":[
            {"groupId":"%1","name":"Farm","selected":%3,"pinned":false,"isSharing":false,"deviceCount":2,
             "groupControl":{"active":false,"hostDeviceSerial":""},
             "layout":{"orientation":"portrait","mode":"cellWidth","devicesPerRow":4,"cellWidth":220,"showControlButtons":true},
             "devices":[
               {"deviceSerial":"P1","displayName":"Left rack","model":"Pixel 7","connectionType":"usb","mirroring":false,
                "isGroupControlHost":false,"screenDimmed":false,"automationRunning":false,"automationProfileName":""},
               {"deviceSerial":"%5","displayName":"%5","model":"","connectionType":"wifi","mirroring":false,
                "isGroupControlHost":false,"screenDimmed":false,"automationRunning":false,"automationProfileName":""}]},
            {"groupId":"%2","name":"Spare","selected":%4,"pinned":true,"isSharing":false,"deviceCount":0,
             "groupControl":{"active":false,"hostDeviceSerial":""},
             "layout":{"orientation":"portrait","mode":"cellWidth","devicesPerRow":4,"cellWidth":220,"showControlButtons":true},
             "devices":[]}],
          "unaddedDevices":{"scanning":false,
            "available":[{"deviceSerial":"N1","model":"Error_9","connectionType":"usb"}],
            "unauthorized":[{"deviceSerial":"U1","model":"","connectionType":"usb"}],
            "offline":[{"deviceSerial":"O1","model":"","connectionType":"usb"}]}})");
        const QString farmId = farm.farm->groupId();
        const QString spareId = farm.spare->groupId();
        QCOMPARE(farm.client.structured("group.list"), json(groups.arg(farmId, spareId, "true", "false", kWifiSerial)));

        // Selecting shows the group in the main window: exactly it is selected.
        QSignalSpy selected(farm.manager, &DeviceGroupManager::currentSelectedGroupChanged);
        QCOMPARE(farm.client.structured("group.select", {{"groupId", " " + spareId + " "}}),
                 json(QStringLiteral(R"({"success":true,"groupId":"%1","name":"Spare","note":"If the user has the )"
                                     R"(multi-group view open, the selected group shows after they switch back to )"
                                     R"(single-group mode."})").arg(spareId)));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(farm.manager->currentSelectedGroup(), farm.spare);
        QCOMPARE(farm.client.structured("group.list"), json(groups.arg(farmId, spareId, "false", "true", kWifiSerial)));
        QCOMPARE(toolErrorText(farm.client.call("group.select", {{"groupId", spareId.toUpper()}})), kUnknownGroup);
        QCOMPARE(toolErrorText(farm.client.call("group.select", {{"groupId", QJsonValue::Null}})), kUnknownGroup);

        // Without groups the phones adb sees are still reported.
        for (DeviceGroup *group : farm.manager->deviceGroups())
            farm.manager->removeDeviceGroup(group);
        const QJsonObject empty = farm.client.structured("group.list");
        QCOMPARE(empty.value("groups").toArray(), QJsonArray());
        QCOMPARE(empty.value("unaddedDevices").toObject().value("available").toArray().size(), 1);
        QCOMPARE(fixture.groupsFile(), QJsonArray());
    }

    void groupCreate()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());

        const QJsonObject created = farm.client.structured("group.create", {{"name", "  Farm A  "}});
        QCOMPARE(created.value("success").toBool(), true);
        QCOMPARE(created.value("name").toString(), QStringLiteral("Farm A"));
        const QString id = created.value("groupId").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(created.keys(), (QStringList{"groupId", "name", "success"}));
        QCOMPARE(fixture.storedGroup("Farm A").value("groupId").toString(), id);
        QCOMPARE(farm.manager->deviceGroups().constLast()->name(), QStringLiteral("Farm A"));

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"name", "Farm A"}}, "A group with this name already exists."},
            {{{"name", " Farm "}}, "A group with this name already exists."},
            {{{"name", ""}}, "Group name cannot be empty."},
            {{{"name", "   "}}, "Group name cannot be empty."},
            {{}, "Group name cannot be empty."},
            {{{"name", 7}}, "Group name cannot be empty."},
        };
        for (const auto &refusal : refused) {
            QCOMPARE(toolErrorText(farm.client.call("group.create", refusal.arguments)), refusal.error);
            QCOMPARE(fixture.groupsFile().size(), 3);
        }

        // Letter case makes another name.
        const QJsonObject lower = farm.client.structured("group.create", {{"name", "farm a"}});
        QCOMPARE(lower.value("success").toBool(), true);
        QVERIFY(lower.value("groupId").toString() != id);
        QCOMPARE(fixture.groupsFile().size(), 4);
        QCOMPARE(fixture.storedGroup("farm a").value("groupId").toString(), lower.value("groupId").toString());
    }

    void groupAddDevices()
    {
        Fixture fixture;
        Farm farm(fixture, {listingLine("N2", "device", "Pixel_8"), listingLine("N3", "device", "Pixel_8"),
                            listingLine("N4", "device", "Pixel_8")});
        QVERIFY(farm.setUp());
        const QString spareId = farm.spare->groupId();
        const QByteArray before = QJsonDocument(fixture.groupsFile()).toJson();

        QCOMPARE(toolErrorText(farm.client.call("group.add_devices", {{"groupId", spareId}, {"deviceSerials", QJsonArray{"N1", " ZZ ", "P1"}}})),
                 QStringLiteral("These phones are not in unaddedDevices.available: ZZ, P1. Call device.scan, then group.list."));
        QCOMPARE(toolErrorText(farm.client.call("group.add_devices", {{"groupId", spareId}, {"deviceSerials", QJsonArray()}})),
                 QStringLiteral("deviceSerials is empty."));
        QCOMPARE(toolErrorText(farm.client.call("group.add_devices", {{"groupId", spareId}})),
                 QStringLiteral("deviceSerials is empty."));
        QCOMPARE(toolErrorText(farm.client.call("group.add_devices", {{"groupId", "nope"}, {"deviceSerials", QJsonArray{"N1"}}})),
                 kUnknownGroup);
        QTest::qWait(300); // a refused call must not add a phone later either
        QCOMPARE(farm.spare->rowCount(), 0);
        QCOMPARE(QJsonDocument(fixture.groupsFile()).toJson(), before);

        QCOMPARE(farm.client.structured("group.add_devices", {{"groupId", spareId}, {"deviceSerials", QJsonArray{"N1", "N1 "}}}),
                 json(QStringLiteral(R"({"success":true,"groupId":"%1","addingDeviceCount":1,"note":"Phones are added )"
                                     R"(one by one; call group.list in a few seconds to see them."})").arg(spareId)));
        QTRY_COMPARE_WITH_TIMEOUT(farm.spare->rowCount(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.storedGroup("Spare").value("settings").toObject().value("deviceOrder").toArray(),
                                  QJsonArray{"N1"}, kWaitMs);

        // Three phones arrive one every 200 ms after the answer.
        QElapsedTimer clock;
        QList<qint64> arrivals;
        connect(farm.spare, &DeviceGroup::batchAddingDevicesChanged, this, [&] {
            if (farm.spare->batchAddingDevices())
                clock.start();
        });
        connect(farm.spare, &DeviceGroup::deviceAddedIntoGroup, this, [&] { arrivals << clock.elapsed(); });
        const QJsonObject three = farm.client.structured("group.add_devices", {{"groupId", spareId}, {"deviceSerials", QJsonArray{"N2", "N3", "N4"}}});
        QCOMPARE(three.value("addingDeviceCount").toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 3, kWaitMs);
        // Never early; late by whatever a loaded machine's main thread adds.
        const qint64 late = KorvanTest::scaledMs(2000);
        for (int k = 0; k < 3; ++k)
            QVERIFY2(arrivals.at(k) >= k * 200 - 2 && arrivals.at(k) <= k * 200 + late, qPrintable(QString::number(arrivals.at(k))));
        QVERIFY(arrivals.at(0) < arrivals.at(1) && arrivals.at(1) < arrivals.at(2));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.storedGroup("Spare").value("settings").toObject().value("deviceOrder").toArray(),
                                  (QJsonArray{"N1", "N2", "N3", "N4"}), kWaitMs);

        const QJsonArray listed = farm.client.structured("group.list").value("groups").toArray();
        QJsonArray spareSerials;
        for (const QJsonValue &device : listed.at(1).toObject().value("devices").toArray())
            spareSerials << device.toObject().value("deviceSerial");
        QCOMPARE(spareSerials, (QJsonArray{"N1", "N2", "N3", "N4"}));
        QCOMPARE(listed.at(1).toObject().value("deviceCount").toInt(), 4);
    }

    void groupSetLayout()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString farmId = farm.farm->groupId();
        const QByteArray before = QJsonDocument(fixture.groupsFile()).toJson();

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"groupId", farmId}}, "Provide orientation, devicesPerRow, showControlButtons, or a combination."},
            {{{"groupId", farmId}, {"orientation", ""}}, "Provide orientation, devicesPerRow, showControlButtons, or a combination."},
            {{{"groupId", farmId}, {"orientation", "landscape"}, {"showControlButtons", "true"}}, "showControlButtons must be true or false."},
            {{{"groupId", farmId}, {"orientation", "landscape"}, {"showControlButtons", QJsonValue::Null}}, "showControlButtons must be true or false."},
            {{{"groupId", farmId}, {"orientation", "Landscape"}}, "orientation must be portrait or landscape."},
            {{{"groupId", farmId}, {"orientation", "landscape "}, {"devicesPerRow", 2}}, "orientation must be portrait or landscape."},
            {{{"groupId", "missing"}, {"orientation", "landscape"}}, kUnknownGroup},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.client.call("group.set_layout", refusal.arguments)), refusal.error);
        QCOMPARE(QJsonDocument(fixture.groupsFile()).toJson(), before);

        const QJsonObject landscape =
            farm.client.structured("group.set_layout", {{"groupId", farmId}, {"orientation", "landscape"}, {"devicesPerRow", 3}});
        QCOMPARE(landscape, json(QStringLiteral(R"({"success":true,"groupId":"%1","name":"Farm","selected":true,
            "pinned":false,"isSharing":false,"deviceCount":2,"groupControl":{"active":false,"hostDeviceSerial":""},
            "layout":{"orientation":"landscape","mode":"devicesPerRow","devicesPerRow":3,"cellWidth":220,
                      "showControlButtons":true}})").arg(farmId)));
        QVERIFY(!landscape.contains("devices"));
        QJsonObject stored = fixture.storedGroup("Farm").value("settings").toObject();
        QCOMPARE(stored.value("orientation").toInt(), 1);
        QCOMPARE(stored.value("layoutMode").toInt(), 1);
        QCOMPARE(stored.value("landscapeDevicesPerRow").toInt(), 3);
        QCOMPARE(stored.value("portraitDevicesPerRow").toInt(), 4);

        const struct
        {
            QJsonValue perRow;
            int shown;
        } counts[] = {{0, 1}, {2.5, 1}, {"4", 1}, {QJsonValue::Null, 1}, {25, 10}, {7, 7}, {-3, 1}, {1e12, 10}};
        for (const auto &count : counts) {
            const QJsonObject layout = farm.client.structured("group.set_layout", {{"groupId", farmId}, {"devicesPerRow", count.perRow}})
                                           .value("layout").toObject();
            QCOMPARE(layout.value("devicesPerRow").toInt(), count.shown);
            QCOMPARE(layout.value("mode").toString(), QStringLiteral("devicesPerRow"));
            QCOMPARE(fixture.storedGroup("Farm").value("settings").toObject().value("landscapeDevicesPerRow").toInt(), count.shown);
        }

        const QJsonObject hidden = farm.client.structured("group.set_layout", {{"groupId", farmId}, {"showControlButtons", false}, {"orientation", "portrait"}});
        QCOMPARE(hidden.value("layout").toObject(),
                 json(R"({"orientation":"portrait","mode":"devicesPerRow","devicesPerRow":4,"cellWidth":220,"showControlButtons":false})"));
        stored = fixture.storedGroup("Farm").value("settings").toObject();
        QCOMPARE(stored.value("showControlButtons").toBool(true), false);
        QCOMPARE(stored.value("orientation").toInt(), 0);
        QCOMPARE(stored.value("landscapeDevicesPerRow").toInt(), 10);
    }

    // One scan at a time: the second request while adb answers slowly starts none.
    void deviceScanRunsAdbOnce()
    {
        Fixture fixture;
        fixture.setDeviceList({listingLine("N1", "device", "Error_9")}, 1000);
        DeviceGroupManager *manager = fixture.createManager();
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        fixture.adb.clearCalls();

        const QJsonObject started = json(R"({"success":true,"scanning":true,"note":"Call group.list in about 2 seconds )"
                                         R"(and read unaddedDevices. Unauthorized phones need the user to tap Allow on )"
                                         R"(the USB debugging prompt."})");
        const QJsonArray answers = client.run({QJsonObject{{"tool", "device.scan"}}, QJsonObject{{"tool", "device.scan"}},
                                               QJsonObject{{"tool", "group.list"}}});
        QCOMPARE(answers.at(0).toObject().value("structuredContent").toObject(), started);
        QCOMPARE(answers.at(1).toObject().value("structuredContent").toObject(), started);
        QCOMPARE(answers.at(2).toObject().value("structuredContent").toObject().value("unaddedDevices").toObject().value("scanning").toBool(), true);
        QVERIFY(QTest::qWaitFor([manager] { return !manager->isScanning(); }, kWaitMs));
        QCOMPARE(fixture.adb.calls().count(kDevicesL), 1);
        QCOMPARE(client.structured("group.list").value("unaddedDevices").toObject().value("available").toArray(),
                 json(R"({"a":[{"deviceSerial":"N1","model":"Error_9","connectionType":"usb"}]})").value("a").toArray());
    }

    // The table of every tool, in tools/list order, with its hints; the
    // other tool sets add their rows in their places.
    void toolsListAndSchemas()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        const QJsonArray answers = client.run({QJsonObject{{"method", "tools/list"}}, QJsonObject{{"method", "compileSchemas"}}});
        const QJsonArray tools = answers.at(0).toObject().value("tools").toArray();
        QCOMPARE(toolNames(tools).mid(0, kToolNames.size()), kToolNames);
        const QJsonObject compiled = answers.at(1).toObject();
        QCOMPARE(compiled.value("errors").toArray(), QJsonArray());
        QCOMPARE(compiled.value("compiled").toInt(), tools.size());
        const QJsonObject layout = tools.at(5).toObject().value("inputSchema").toObject();
        QCOMPARE(layout.value("required").toArray(), QJsonArray{"groupId"});
        QCOMPARE(layout.value("properties").toObject().value("devicesPerRow").toObject(),
                 json(R"({"type":"integer","description":"Show this many devices per row (switches the group to devices-per-row layout).","minimum":1,"maximum":10})"));
        QCOMPARE(layout.value("properties").toObject().value("orientation").toObject().value("enum").toArray(),
                 (QJsonArray{"portrait", "landscape"}));
        QCOMPARE(tools.at(4).toObject().value("inputSchema").toObject().value("required").toArray(),
                 (QJsonArray{"groupId", "deviceSerials"}));
        QCOMPARE(tools.at(0).toObject().value("inputSchema").toObject(),
                 json(R"({"type":"object","additionalProperties":false,"properties":{}})"));
        QVERIFY(tools.at(0).toObject().value("description").toString().endsWith(
            "group layout, and phones that ADB sees but that are not yet added to Korvan. Call this first, and again "
            "after an action to confirm its effect."));
    }

    // Claude Desktop's entry: "npx" "mcp-remote" bridging stdio to the endpoint.
    void throughMcpRemote()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QJsonObject entry = QJsonDocument::fromJson(fixture.server.claudeDesktopSetupConfig().toUtf8())
                                      .object().value("mcpServers").toObject().value(QLatin1String(kMcpServerEntryName)).toObject();
        QCOMPARE(entry.value("command").toString(), QStringLiteral("npx"));
        QTemporaryDir bridgeHome;
        QJsonObject env = entry.value("env").toObject();
        // The bridge keeps its own files there instead of in the user's home.
        env.insert("MCP_REMOTE_CONFIG_DIR", bridgeHome.path());
        SdkClient bridged;
        QVERIFY2(bridged.startStdio({{"command", entry.value("command")}, {"args", entry.value("args")}, {"env", env},
                                     {"cwd", KORVAN_MCP_CLIENT_DIR}}),
                 bridged.errors().constData());
        QCOMPARE(bridged.hello().value("serverVersion").toObject().value("name").toString(), QStringLiteral("korvan"));
        const QJsonArray answers = bridged.run({QJsonObject{{"method", "tools/list"}}, QJsonObject{{"tool", "group.list"}}});
        QCOMPARE(toolNames(answers.at(0).toObject().value("tools").toArray()).mid(0, kToolNames.size()), kToolNames);
        const QJsonObject listed = answers.at(1).toObject().value("structuredContent").toObject();
        QCOMPARE(listed.value("groups").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Farm"));
        QCOMPARE(listed.value("groups").toArray().at(0).toObject().value("deviceCount").toInt(), 2);
    }

    // The main window's manager is gone: the tools say so, and nothing is signalled.
    void managerDeleted()
    {
        Fixture fixture;
        fixture.createManager();
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        const QString id = fixture.manager->deviceGroups().constFirst()->groupId();
        QCOMPARE(client.structured("group.list").value("success").toBool(), true);

        QSignalSpy changed(&fixture.server, &KorvanMCPServer::deviceGroupManagerChanged);
        fixture.manager.reset();
        QCOMPARE(toolErrorText(client.call("group.list")), kNotReady);
        QCOMPARE(client.call("group.list").value("structuredContent").toObject(),
                 (QJsonObject{{"success", false}, {"errorMessage", kNotReady}}));
        QCOMPARE(toolErrorText(client.call("device.scan")), kNotReady);
        QCOMPARE(toolErrorText(client.call("group.create", {{"name", "New"}})), kNotReady);
        QCOMPARE(toolErrorText(client.call("group.select", {{"groupId", id}})), kUnknownGroup);
        QCOMPARE(toolErrorText(client.call("group.add_devices", {{"groupId", id}, {"deviceSerials", QJsonArray{"N1"}}})), kUnknownGroup);
        QCOMPARE(toolErrorText(client.call("group.set_layout", {{"groupId", id}, {"devicesPerRow", 2}})), kUnknownGroup);
        QCOMPARE(changed.size(), 0);

        // A provider of another class is no manager either.
        QObject other;
        fixture.server.setDeviceGroupManager(&other);
        QCOMPARE(toolErrorText(client.call("group.list")), kNotReady);
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDeviceTools)
#include "tst_mcpdevicetools.moc"
