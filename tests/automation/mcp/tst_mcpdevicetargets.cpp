// How the MCP tools choose their phones and report on them, on real groups
// and phones: target resolution, the control plan under group control with
// phones mirroring through the stand-in server, the per-phone results, and
// the profiles-folder check.

#include "McpDeviceFixture.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QFileInfo>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

QStringList serialsOf(const QList<Device *> &devices)
{
    QStringList serials;
    for (const Device *device : devices)
        serials << device->adbConnectionSerial();
    return serials;
}

QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

const QString kProvideOne =
    QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true.");
const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QString kNoDevices = QStringLiteral("The target contains no devices.");

} // namespace

class TestMcpDeviceTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Groups g1 (A, B), g2 (C) and g3 (no phones); U is a phone adb sees
    // that is in no group.
    void resolution()
    {
        const QStringList none;
        const struct
        {
            const char *name;
            const char *arguments;
            QStringList pinned;
            QStringList expected;
            QString error;
        } cases[] = {
            {"no target", "{}", none, none, kProvideOne},
            {"serials and all devices", R"({"deviceSerials":["A"],"allDevices":true})", none, none, kProvideOne},
            {"group and all devices", R"({"groupId":"g1","allDevices":true})", none, none, kProvideOne},
            {"group, pinned false", R"({"groupId":"g1","pinnedGroups":false})", none, {"A", "B"}, {}},
            {"group id with spaces", R"({"groupId":" g1 "})", none, {"A", "B"}, {}},
            {"group id in other case", R"({"groupId":"G1"})", none, none, kUnknownGroup},
            {"group id null", R"({"groupId":null})", none, none, kUnknownGroup},
            {"group id a number", R"({"groupId":1})", none, none, kUnknownGroup},
            {"group without phones", R"({"groupId":"g3"})", none, none, kNoDevices},
            {"one phone twice", R"({"deviceSerials":["A"," A "]})", none, {"A"}, {}},
            {"serials in the given order", R"({"deviceSerials":["C","A"]})", none, {"C", "A"}, {}},
            {"missing serial twice", R"({"deviceSerials":["A","Z","Z"]})", none, none,
             "These devices are not in Korvan: Z, Z. Call group.list for current devices."},
            {"phone in no group", R"({"deviceSerials":["U"]})", none, none,
             "These devices are not in Korvan: U. Call group.list for current devices."},
            {"serial in other case", R"({"deviceSerials":["a"]})", none, none,
             "These devices are not in Korvan: a. Call group.list for current devices."},
            {"empty serial list", R"({"deviceSerials":[]})", none, none, kNoDevices},
            {"serial list null", R"({"deviceSerials":null})", none, none, kNoDevices},
            {"nothing pinned", R"({"pinnedGroups":true})", none, none, "No groups are pinned."},
            {"pinned in pinning order", R"({"pinnedGroups":true})", {"g2", "g1"}, {"C", "A", "B"}, {}},
            {"only empty groups pinned", R"({"pinnedGroups":true})", {"g3"}, none, kNoDevices},
            {"all devices", R"({"allDevices":true})", none, {"A", "B", "C"}, {}},
            {"all devices as text", R"({"allDevices":"true"})", none, none, kProvideOne},
        };

        Fixture fixture;
        fixture.setDeviceList({{"A", "device", "usb:1-1"}, {"U", "device", "usb:1-4"}});
        DeviceGroupManager *manager = fixture.createManager();
        manager->removeDeviceGroup(manager->deviceGroups().constFirst());
        for (const char *id : {"g1", "g2", "g3"}) {
            manager->createDeviceGroup(QString::fromLatin1(id).toUpper());
            manager->deviceGroups().constLast()->setGroupId(QLatin1String(id));
        }
        GroupTest::addPhone(*findMcpGroupById(manager, "g1"), "A");
        GroupTest::addPhone(*findMcpGroupById(manager, "g1"), "B");
        GroupTest::addPhone(*findMcpGroupById(manager, "g2"), "C");
        QVERIFY(fixture.scan());
        QCOMPARE(manager->availableDeviceInfos().size(), 1); // U: adb sees it, no group holds it

        for (const auto &c : cases) {
            for (DeviceGroup *group : manager->pinnedGroups())
                manager->unpinGroup(group);
            for (const QString &id : c.pinned)
                manager->pinGroup(findMcpGroupById(manager, id));
            const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(manager, parsed(c.arguments));
            QVERIFY2(targets.errorMessage == c.error, qPrintable(QStringLiteral("%1: %2").arg(c.name, targets.errorMessage)));
            QVERIFY2(serialsOf(targets.devices) == c.expected,
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, serialsOf(targets.devices).join(','))));
        }
    }

    void withoutAManager()
    {
        const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(nullptr, parsed(R"({"allDevices":true})"));
        QCOMPARE(targets.errorMessage, QStringLiteral("Korvan device list is not ready yet."));
        QVERIFY(targets.devices.isEmpty());
        QVERIFY(!findMcpGroupById(nullptr, "g1"));
    }

    // H, F1 and F2 mirror through the stand-in server; H is the host.
    void controlPlanUnderGroupControl()
    {
        Fixture fixture;
        DeviceGroupManager *manager = fixture.createManager();
        DeviceGroup *group = manager->deviceGroups().constFirst();
        group->setGroupId("farm");
        QList<Device *> phones;
        for (const char *serial : {"H", "F1", "F2"}) {
            fixture.standInPhone(QLatin1String(serial));
            phones << GroupTest::addPhone(*group, QLatin1String(serial));
        }
        for (Device *phone : std::as_const(phones))
            QVERIFY(fixture.mirror(phone));
        group->startGroupControl();
        QCOMPARE(group->hostDevice(), phones.at(0));

        const KorvanMcpControlPlan byGroup =
            prepareMcpControlTargets(resolveMcpDeviceTargets(manager, parsed(R"({"groupId":"farm"})")).devices);
        QCOMPARE(byGroup.targets.size(), 1);
        QCOMPARE(byGroup.targets.at(0).device.data(), phones.at(0));
        QCOMPARE(byGroup.targets.at(0).serial, QStringLiteral("H"));
        QCOMPARE(byGroup.targets.at(0).replicaCount, 2);
        QCOMPARE(mcpSentResultItem(byGroup.targets.at(0)),
                 parsed(R"({"deviceSerial":"H","displayName":"H","status":"sent","message":"This device is the group )"
                        R"(control host, so the action was also replayed to the other 2 device(s) in its group."})"));
        const QString covered = "Group control is on; the host device replayed this action to this device.";
        QCOMPARE(byGroup.skippedItems,
                 (QJsonArray{QJsonObject{{"deviceSerial", "F1"}, {"displayName", "F1"}, {"status", "coveredByGroupControl"},
                                         {"message", covered}},
                             QJsonObject{{"deviceSerial", "F2"}, {"displayName", "F2"}, {"status", "coveredByGroupControl"},
                                         {"message", covered}}}));

        // Without its host in the target, a phone is acted on itself.
        const KorvanMcpControlPlan alone =
            prepareMcpControlTargets(resolveMcpDeviceTargets(manager, parsed(R"({"deviceSerials":["F1"]})")).devices);
        QVERIFY(alone.skippedItems.isEmpty());
        QCOMPARE(alone.targets.size(), 1);
        QCOMPARE(alone.targets.at(0).replicaCount, 0);
        QCOMPARE(mcpSentResultItem(alone.targets.at(0)),
                 parsed(R"({"deviceSerial":"F1","displayName":"F1","status":"sent"})"));

        // A host that does not mirror covers nobody.
        phones.at(0)->stopScrcpySession();
        QVERIFY(group->groupControlMode());
        const KorvanMcpControlPlan hostOff =
            prepareMcpControlTargets(resolveMcpDeviceTargets(manager, parsed(R"({"deviceSerials":["H","F1"]})")).devices);
        QCOMPARE(hostOff.skippedItems,
                 (QJsonArray{QJsonObject{{"deviceSerial", "H"}, {"displayName", "H"}, {"status", "mirroringOff"},
                                         {"message", "Mirroring is off for this device; start it with mirror.start first."}}}));
        QCOMPARE(hostOff.targets.size(), 1);
        QCOMPARE(hostOff.targets.at(0).serial, QStringLiteral("F1"));
        QCOMPARE(hostOff.targets.at(0).replicaCount, 0);

        // The plan's phone reads as gone once the phone is deleted.
        KorvanMcpControlTarget target = alone.targets.at(0);
        group->removeDevice(phones.at(1));
        GroupTest::settle();
        QVERIFY(target.device.isNull());
        QCOMPARE(target.displayName, QStringLiteral("F1"));
    }

    void displayNames()
    {
        Fixture fixture;
        DeviceGroupManager *manager = fixture.createManager();
        DeviceGroup *group = manager->deviceGroups().constFirst();
        Device *named = GroupTest::addPhone(*group, "N1");
        Device *blank = GroupTest::addPhone(*group, "N2");
        Device *plain = GroupTest::addPhone(*group, "N3");
        named->setNickName("  Left rack  ");
        blank->setNickName("   ");
        QCOMPARE(mcpDeviceDisplayName(named), QStringLiteral("Left rack"));
        QCOMPARE(mcpDeviceDisplayName(blank), QStringLiteral("N2"));
        QCOMPARE(mcpDeviceDisplayName(plain), QStringLiteral("N3"));
        QCOMPARE(mcpDeviceResultItem(named, "failed", "no"),
                 parsed(R"({"deviceSerial":"N1","displayName":"Left rack","status":"failed","message":"no"})"));
    }

    void batchResult()
    {
        const QJsonArray items{mcpDeviceResultObject("A", "A", "sent", {}),
                               mcpDeviceResultObject("B", "B", "failed", "[error] closed"),
                               mcpDeviceResultObject("C", "C", "sent", {})};
        const QJsonObject batch = mcpDeviceBatchResult("device.tap", items, QString());
        QCOMPARE(batch, (QJsonObject{{"success", true}, {"action", "device.tap"}, {"deviceCount", 3},
                                     {"statusCounts", QJsonObject{{"failed", 1}, {"sent", 2}}}, {"items", items}}));
        QVERIFY(!batch.contains("note"));
        QCOMPARE(QJsonDocument(batch.value("statusCounts").toObject()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"failed":1,"sent":2})"));

        const QJsonObject withNote = mcpDeviceBatchResult("device.tap", {QJsonObject{{"deviceSerial", "D"}}}, "Look again.");
        QCOMPARE(withNote.value("note").toString(), QStringLiteral("Look again."));
        QCOMPARE(withNote.value("statusCounts").toObject(), (QJsonObject{{"", 1}}));

        // A batch is a success whatever its items say; a failure is an error result.
        QCOMPARE(mcpToolResult(batch).value("isError").toBool(true), false);
        const QJsonObject failed = mcpToolResult(mcpFailure("No groups are pinned."));
        QCOMPARE(failed.value("isError").toBool(), true);
        QCOMPARE(failed.value("content").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("No groups are pinned."));
        QCOMPARE(failed.value("structuredContent").toObject(),
                 (QJsonObject{{"success", false}, {"errorMessage", "No groups are pinned."}}));
        QCOMPARE(mcpToolResult(QJsonObject{{"success", "true"}}).value("isError").toBool(), true);
    }

    void targetSchemaAndHint()
    {
        QJsonObject properties{{"groupId", QJsonObject{{"type", "integer"}}}, {"x", QJsonObject{{"type", "number"}}}};
        const QJsonObject returned = addMcpTargetSchemaProperties(&properties);
        QCOMPARE(returned, properties);
        QCOMPARE(properties.keys(), (QStringList{"allDevices", "deviceSerials", "groupId", "pinnedGroups", "x"}));
        QCOMPARE(properties.value("groupId").toObject(),
                 parsed(R"({"type":"string","description":"Target every device in this group (groupId from group.list)."})"));
        QCOMPARE(properties.value("deviceSerials").toObject(),
                 parsed(R"({"type":"array","description":"Target these devices by deviceSerial from group.list.","items":{"type":"string"}})"));
        QVERIFY(mcpTargetSelectionHint().startsWith(" Choose the target with exactly one of"));
    }

    void profilesFolder()
    {
        Fixture fixture;
        const QString profiles = automationProfilesDirectoryPath();
        QVERIFY(QDir().mkpath(profiles + "/nested"));
        QVERIFY(QDir().mkpath(profiles + "-old"));
        const auto touch = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
        };
        QVERIFY(touch(profiles + "/inside.json"));
        QVERIFY(touch(profiles + "/nested/deep.json"));
        QVERIFY(touch(profiles + "-old/x.json"));
        QVERIFY(touch(fixture.dataRoot.filePath("outside.json")));
        QVERIFY(QFile::link(fixture.dataRoot.filePath("outside.json"), profiles + "/out-link.json"));
        QVERIFY(QFile::link(profiles + "/nested/deep.json", profiles + "/in-link.json"));

        QVERIFY(isInsideZizoProfilesDirectory(QFileInfo(profiles + "/inside.json")));
        QVERIFY(isInsideZizoProfilesDirectory(QFileInfo(profiles + "/nested/deep.json")));
        QVERIFY(isInsideZizoProfilesDirectory(QFileInfo(profiles + "/in-link.json")));
        QVERIFY(isInsideZizoProfilesDirectory(QFileInfo(profiles + "/nested/../inside.json")));
        QVERIFY(!isInsideZizoProfilesDirectory(QFileInfo(profiles + "/missing.json")));
        QVERIFY(!isInsideZizoProfilesDirectory(QFileInfo(profiles)));
        QVERIFY(!isInsideZizoProfilesDirectory(QFileInfo(profiles + "/")));
        QVERIFY(!isInsideZizoProfilesDirectory(QFileInfo(profiles + "-old/x.json")));
        QVERIFY(!isInsideZizoProfilesDirectory(QFileInfo(profiles + "/out-link.json")));
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDeviceTargets)
#include "tst_mcpdevicetargets.moc"
