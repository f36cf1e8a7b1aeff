// The group manager: the groups file with its machine and owner rules (the
// load decision by table, the file itself against golden files), the group
// list, selection, order and pinning, and groups surviving a restart.

#include "GroupTestSupport.h"

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "device/group/DeviceGroupManager.h"
#include "device/group/DeviceGroupsLoadPlan.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace GroupTest;

namespace {

const QString kThisMachine = QStringLiteral("machine-A");

// Group ids replaced by "<uuid-N>" in order of first appearance.
QString normalised(QString text)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    QStringList seen;
    QRegularExpressionMatch match;
    qsizetype from = 0;
    while ((match = uuid.match(text, from)).hasMatch()) {
        const QString id = match.captured();
        if (!seen.contains(id))
            seen << id;
        const QString token = QStringLiteral("<uuid-%1>").arg(seen.indexOf(id) + 1);
        text.replace(match.capturedStart(), match.capturedLength(), token);
        from = match.capturedStart() + token.size();
    }
    return text;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file as written, ids normalised, against a golden file; with
// KORVAN_UPDATE_GOLDEN set the golden file is rewritten from the result.
bool matchesGolden(const QString &filePath, const char *name)
{
    const QString actual = normalised(QString::fromUtf8(readAll(filePath)));
    const QString goldenPath = QStringLiteral(KORVAN_GROUP_GOLDEN_DIR "/") + QLatin1String(name);
    if (qEnvironmentVariableIsSet("KORVAN_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(actual.toUtf8()) >= 0;
    }
    const QString expected = QString::fromUtf8(readAll(goldenPath));
    if (actual != expected)
        qWarning().noquote() << "Written:\n" << actual << "\nGolden" << goldenPath << ":\n" << expected;
    return actual == expected;
}

QJsonArray entries(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

const QByteArray kTwoGroups = R"({
    "machineId": "machine-A",
    "device_groups": [
        {"groupId": "aaaaaaaa-0000-0000-0000-000000000001", "ownerUserId": "user-1", "name": "Farm",
         "settings": {"maxSize": 720, "deviceOrder": ["S2", "S1"]}},
        {"groupId": "aaaaaaaa-0000-0000-0000-000000000002", "ownerUserId": "user-1", "name": "Spare"}
    ]
})";

using Plan = QList<QPair<QString, QString>>; // name, reused id

} // namespace

class TestDeviceGroupManager : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;
    std::unique_ptr<QTemporaryDir> m_root;

    QString filePath() const
    {
        return AppConfig::instance()->getDeviceGroupSavePath() + QStringLiteral("/device_groups.json");
    }
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(AppConfig::instance()->getDeviceGroupSavePath());
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static void signIn(const QString &user)
    {
        if (user.isEmpty())
            UserSession::instance()->signOut();
        else
            QVERIFY(UserSession::instance()->signIn(user, user + QStringLiteral("@example.com"), "a", "r"));
    }
    static QStringList names(const DeviceGroupManager &manager)
    {
        QStringList result;
        for (const DeviceGroup *group : manager.deviceGroups())
            result << group->name();
        return result;
    }
    QStringList asideFiles() const
    {
        return QDir(AppConfig::instance()->getDeviceGroupSavePath())
            .entryList({QStringLiteral("device_groups.json.corrupt-*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_adb.fallback(QString());
        UserSession::setDefaultCredentialStore(std::make_shared<MemoryCredentialStore>());
        KorvanLogging::setDiagnosticsEnabled(true);
        QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
        settings.setValue(QStringLiteral("identity/machineId"), kThisMachine);
    }
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppConfig::instance()->setDataRootPath(m_root->path());
        UserSession::instance()->signOut();
    }
    void cleanup() { settle(); }

    // The load decision: which entries become groups, which keep their ids,
    // and whether the file is written again at once.
    void loadPlan_data()
    {
        QTest::addColumn<QString>("fileMachine");
        QTest::addColumn<QString>("thisUser");
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<Plan>("expected");
        QTest::addColumn<bool>("save");

        const QByteArray owned = R"([{"groupId":"id-1","ownerUserId":"u1","name":"A"},
                                      {"groupId":"id-2","ownerUserId":"u2","name":"B"}])";
        QTest::newRow("same machine, nobody signed in")
            << "machine-A" << "" << owned << Plan{{"A", "id-1"}, {"B", "id-2"}} << false;
        QTest::newRow("same machine, the owner of one")
            << "machine-A" << "u1" << owned << Plan{{"A", "id-1"}, {"B", ""}} << true;
        QTest::newRow("same machine, owner of none")
            << "machine-A" << "u3" << owned << Plan{{"A", ""}, {"B", ""}} << true;
        QTest::newRow("foreign machine") << "machine-B" << "" << owned << Plan{{"A", ""}, {"B", ""}} << true;
        QTest::newRow("machine differs in case") << "MACHINE-A" << "" << owned << Plan{{"A", ""}, {"B", ""}} << true;
        QTest::newRow("no machine in the file") << "" << "" << owned << Plan{{"A", ""}, {"B", ""}} << true;
        QTest::newRow("blanks around ids are trimmed")
            << "  machine-A " << "u1"
            << QByteArray(R"([{"groupId":" id-1 ","ownerUserId":" u1\t","name":" A "}])") << Plan{{" A ", "id-1"}}
            << false;
        QTest::newRow("empty or missing id")
            << "machine-A" << ""
            << QByteArray(R"([{"groupId":"  ","name":"A"},{"name":"B"},{"groupId":"id-3","name":"C"}])")
            << Plan{{"A", ""}, {"B", ""}, {"C", "id-3"}} << true;
        QTest::newRow("nameless and non-object entries dropped")
            << "machine-A" << ""
            << QByteArray(R"([{"groupId":"id-1","name":""},7,"x",{"groupId":"id-2"},{"groupId":"id-3","name":"C"}])")
            << Plan{{"C", "id-3"}} << false;
        QTest::newRow("no entries, same machine") << "machine-A" << "" << QByteArray("[]") << Plan{} << false;
    }
    void loadPlan()
    {
        QFETCH(QString, fileMachine);
        QFETCH(QString, thisUser);
        QFETCH(QByteArray, entries);
        QFETCH(Plan, expected);
        QFETCH(bool, save);

        const DeviceGroupsLoadPlan plan = planDeviceGroupsLoad(fileMachine, kThisMachine, thisUser, ::entries(entries));
        Plan got;
        for (const DeviceGroupsLoadPlan::Group &group : plan.groups)
            got << qMakePair(group.name, group.reusedId);
        QCOMPARE(got, expected);
        QCOMPARE(plan.save, save);
    }

    void loadPlanKeepsSettingsPresence()
    {
        const DeviceGroupsLoadPlan plan = planDeviceGroupsLoad(
            kThisMachine, kThisMachine, {},
            entries(R"([{"name":"A","settings":{"maxSize":1}},{"name":"B","settings":3},{"name":"C"}])"));
        QCOMPARE(plan.groups.size(), 3);
        QVERIFY(plan.groups[0].hasSettings);
        QCOMPARE(plan.groups[0].settings.value("maxSize").toInt(), 1);
        QVERIFY(plan.groups[1].hasSettings);
        QVERIFY(plan.groups[1].settings.isEmpty());
        QVERIFY(!plan.groups[2].hasSettings);
    }

    void firstRunWritesTheDefaultGroup()
    {
        signIn(QStringLiteral("user-1"));
        DeviceGroupManager manager;
        QCOMPARE(names(manager), QStringList{"Default Group"});
        DeviceGroup *group = manager.deviceGroups().constFirst();
        QCOMPARE(manager.currentSelectedGroup(), group);
        QCOMPARE(group->ownerUserId(), QStringLiteral("user-1"));
        QCOMPARE(group->parent(), &manager);
        QVERIFY(matchesGolden(filePath(), "default_group_signed_in.json"));
    }

    void foreignMachineGetsNewIdsAndIsRewritten()
    {
        writeFile(QByteArray(kTwoGroups).replace("machine-A", "machine-B"));
        DeviceGroupManager manager;
        QCOMPARE(names(manager), (QStringList{"Farm", "Spare"}));
        for (DeviceGroup *group : manager.deviceGroups()) {
            QVERIFY(!group->groupId().startsWith("aaaaaaaa"));
            QVERIFY(group->ownerUserId().isEmpty());
        }
        QCOMPARE(manager.deviceGroups().constFirst()->maxSize(), 720);
        QCOMPARE(manager.deviceGroups().constFirst()->deviceOrder(), (QStringList{"S2", "S1"}));
        QVERIFY(matchesGolden(filePath(), "two_groups_rewritten.json"));
    }

    void anotherUserGetsNewIdsAndOwnsThem()
    {
        writeFile(kTwoGroups);
        signIn(QStringLiteral("user-2"));
        KorvanTest::LogCapture log;
        DeviceGroupManager manager;
        QCOMPARE(log.lines().filter("Device groups data saved to:").size(), 1);
        const QJsonObject stored = QJsonDocument::fromJson(readAll(filePath())).object();
        const QJsonArray groups = stored.value("device_groups").toArray();
        QCOMPARE(groups.size(), 2);
        for (int i = 0; i < 2; ++i) {
            DeviceGroup *group = manager.deviceGroups().at(i);
            QVERIFY(!group->groupId().startsWith("aaaaaaaa"));
            QCOMPARE(group->ownerUserId(), QStringLiteral("user-2"));
            QCOMPARE(groups.at(i).toObject().value("groupId").toString(), group->groupId());
            QCOMPARE(groups.at(i).toObject().value("ownerUserId").toString(), QStringLiteral("user-2"));
        }
    }

    void theOwnerKeepsIdsWithoutARewrite()
    {
        writeFile(kTwoGroups);
        signIn(QStringLiteral("user-1"));
        const QDateTime before = QFileInfo(filePath()).lastModified();
        DeviceGroupManager manager;
        QCOMPARE(manager.deviceGroups().at(0)->groupId(), QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
        QCOMPARE(manager.deviceGroups().at(1)->groupId(), QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002"));
        QCOMPARE(readAll(filePath()), kTwoGroups);
        QCOMPARE(QFileInfo(filePath()).lastModified(), before);
    }

    void nobodySignedInKeepsIdsAndTheFile()
    {
        writeFile(kTwoGroups);
        QFile file(filePath());
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        const QDateTime before = QFileInfo(filePath()).lastModified();

        DeviceGroupManager manager;
        QCOMPARE(manager.deviceGroups().at(0)->groupId(), QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
        QCOMPARE(manager.deviceGroups().at(1)->groupId(), QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002"));
        QVERIFY(manager.deviceGroups().at(0)->ownerUserId().isEmpty());
        QCOMPARE(readAll(filePath()), kTwoGroups);
        QCOMPARE(QFileInfo(filePath()).lastModified(), before);
        // Selecting and pinning never save.
        manager.setCurrentSelectedGroup(manager.deviceGroups().at(1));
        manager.pinGroup(manager.deviceGroups().at(0));
        QCOMPARE(readAll(filePath()), kTwoGroups);
    }

    void emptyGroupIdIsReplacedWithOneSave()
    {
        writeFile(R"({"machineId":"machine-A","device_groups":[
            {"groupId":"","name":"A"},{"name":"B"},{"groupId":"aaaaaaaa-0000-0000-0000-000000000003","name":"C"}]})");
        KorvanTest::LogCapture log;
        DeviceGroupManager manager;
        QCOMPARE(log.lines().filter("Device groups data saved to:").size(), 1);
        QCOMPARE(names(manager), (QStringList{"A", "B", "C"}));
        QCOMPARE(manager.deviceGroups().at(2)->groupId(), QStringLiteral("aaaaaaaa-0000-0000-0000-000000000003"));
        QVERIFY(matchesGolden(filePath(), "empty_ids_rewritten.json"));
    }

    void onlyANamelessEntryGivesTheDefaultGroup()
    {
        writeFile(R"({"machineId":"machine-A","device_groups":[{"groupId":"aaaaaaaa-0000-0000-0000-000000000001","name":""}]})");
        DeviceGroupManager manager;
        QCOMPARE(names(manager), QStringList{"Default Group"});
        QCOMPARE(manager.currentSelectedGroup(), manager.deviceGroups().constFirst());
        QVERIFY(matchesGolden(filePath(), "default_group.json"));
    }

    void brokenFileIsMovedAsideFirst()
    {
        const QByteArray broken = R"({"machineId":"machine-A","device_groups":[{"name":"Lost")";
        writeFile(broken);
        DeviceGroupManager manager;
        QCOMPARE(names(manager), QStringList{"Default Group"});
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression("^device_groups\\.json\\.corrupt-\\d{8}-\\d{6}$").match(aside.first()).hasMatch());
        QCOMPARE(readAll(AppConfig::instance()->getDeviceGroupSavePath() + '/' + aside.first()), broken);
        QVERIFY(matchesGolden(filePath(), "default_group.json"));
    }

    void folderInPlaceOfTheFileIsMovedAside()
    {
        QVERIFY(QDir().mkpath(filePath()));
        QFile inner(filePath() + QStringLiteral("/keep.txt"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
        inner.write("kept");
        inner.close();

        DeviceGroupManager manager;
        QCOMPARE(names(manager), QStringList{"Default Group"});
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(AppConfig::instance()->getDeviceGroupSavePath() + '/' + aside.first() + "/keep.txt"),
                 QByteArray("kept"));
        QVERIFY(QFileInfo(filePath()).isFile());
        QVERIFY(matchesGolden(filePath(), "default_group.json"));
    }

    void listOperationsAndWhatTheySave()
    {
        DeviceGroupManager manager;
        QSignalSpy groupsChanged(&manager, &DeviceGroupManager::deviceGroupsChanged);
        QSignalSpy selected(&manager, &DeviceGroupManager::currentSelectedGroupChanged);
        manager.createDeviceGroup(QStringLiteral("B"));
        manager.createDeviceGroup(QString());
        QCOMPARE(names(manager), (QStringList{"Default Group", "B", ""}));
        QCOMPARE(groupsChanged.size(), 2);
        QCOMPARE(manager.currentSelectedGroup(), manager.deviceGroups().constFirst());
        QCOMPARE(QJsonDocument::fromJson(readAll(filePath())).object().value("device_groups").toArray().size(), 3);

        DeviceGroup *first = manager.deviceGroups().constFirst();
        manager.setCurrentSelectedGroup(first);
        manager.setCurrentSelectedGroup(first);
        QCOMPARE(selected.size(), 2);

        // Removal keeps the object as the manager's child.
        DeviceGroup *removed = manager.deviceGroups().at(2);
        manager.pinGroup(removed);
        QSignalSpy pinned(&manager, &DeviceGroupManager::pinnedGroupsChanged);
        manager.removeDeviceGroup(removed);
        QCOMPARE(pinned.size(), 1);
        QVERIFY(manager.pinnedGroups().isEmpty());
        QCOMPARE(removed->parent(), &manager);
        QCOMPARE(names(manager), (QStringList{"Default Group", "B"}));
        QCOMPARE(QJsonDocument::fromJson(readAll(filePath())).object().value("device_groups").toArray().size(), 2);
    }

    void moveGroupBoundsAndNoOp()
    {
        DeviceGroupManager manager;
        manager.createDeviceGroup(QStringLiteral("B"));
        const QByteArray saved = readAll(filePath());
        QFile::remove(filePath());
        QSignalSpy groupsChanged(&manager, &DeviceGroupManager::deviceGroupsChanged);
        QVERIFY(manager.moveGroup(0, 0));
        QVERIFY(!manager.moveGroup(-1, 0));
        QVERIFY(!manager.moveGroup(0, -1));
        QVERIFY(!manager.moveGroup(0, 2));
        QVERIFY(!manager.moveGroup(2, 0));
        QCOMPARE(groupsChanged.size(), 0);
        QVERIFY(!QFile::exists(filePath()));
        QVERIFY(manager.moveGroup(1, 0));
        QCOMPARE(names(manager), (QStringList{"B", "Default Group"}));
        QVERIFY(QFile::exists(filePath()));
        QVERIFY(readAll(filePath()) != saved);
    }

    void moveGroupSortsThePinnedList_data()
    {
        QTest::addColumn<QStringList>("pinOrder");
        QTest::addColumn<QStringList>("pinnedAfter");
        QTest::addColumn<int>("pinnedSignals");
        QTest::newRow("already in order") << QStringList{"C", "A"} << QStringList{"C", "A"} << 0;
        QTest::newRow("re-sorted") << QStringList{"A", "C"} << QStringList{"C", "A"} << 1;
    }
    void moveGroupSortsThePinnedList()
    {
        QFETCH(QStringList, pinOrder);
        QFETCH(QStringList, pinnedAfter);
        QFETCH(int, pinnedSignals);

        writeFile(R"({"machineId":"machine-A","device_groups":[{"name":"A"},{"name":"B"},{"name":"C"}]})");
        DeviceGroupManager manager;
        const auto byName = [&manager](const QString &name) {
            for (DeviceGroup *group : manager.deviceGroups()) {
                if (group->name() == name)
                    return group;
            }
            return static_cast<DeviceGroup *>(nullptr);
        };
        for (const QString &name : pinOrder)
            manager.pinGroup(byName(name));
        QSignalSpy pinned(&manager, &DeviceGroupManager::pinnedGroupsChanged);
        QVERIFY(manager.moveGroup(2, 0));
        QCOMPARE(names(manager), (QStringList{"C", "A", "B"}));
        QStringList pinnedNames;
        for (DeviceGroup *group : manager.pinnedGroups())
            pinnedNames << group->name();
        QCOMPARE(pinnedNames, pinnedAfter);
        QCOMPARE(pinned.size(), pinnedSignals);
    }

    void pinOperations()
    {
        writeFile(R"({"machineId":"machine-A","device_groups":[{"name":"A"},{"name":"B"},{"name":"C"}]})");
        DeviceGroupManager manager;
        DeviceGroup *a = manager.deviceGroups().at(0);
        DeviceGroup *b = manager.deviceGroups().at(1);
        DeviceGroup *c = manager.deviceGroups().at(2);
        QSignalSpy pinned(&manager, &DeviceGroupManager::pinnedGroupsChanged);
        QVERIFY(!manager.hasPinnedGroups());
        manager.pinGroup(a);
        manager.pinGroup(c);
        manager.pinGroup(b);
        QCOMPARE(manager.pinnedGroups(), (QList<DeviceGroup *>{a, c, b}));
        QCOMPARE(pinned.size(), 3);
        manager.pinGroup(a);
        manager.unpinGroup(nullptr);
        manager.pinGroup(nullptr);
        manager.togglePinnedGroup(nullptr);
        QCOMPARE(pinned.size(), 3);
        QVERIFY(!manager.isPinnedGroup(nullptr));
        QVERIFY(manager.isPinnedGroup(c));
        manager.unpinGroup(c);
        manager.unpinGroup(c);
        QCOMPARE(pinned.size(), 4);
        manager.togglePinnedGroup(c);
        manager.togglePinnedGroup(c);
        QCOMPARE(pinned.size(), 6);
        QCOMPARE(manager.pinnedGroups(), (QList<DeviceGroup *>{a, b}));
        QVERIFY(manager.property("hasPinnedGroups").toBool());

        addPhone(*a, QStringLiteral("P1"));
        const int before = int(pinned.size());
        QCOMPARE(manager.totalPinnedDeviceCount(), 1);
        QCOMPARE(int(pinned.size()), before);
    }

    void renameSavesButACountChangeDoesNot()
    {
        DeviceGroupManager manager;
        DeviceGroup *group = manager.deviceGroups().constFirst();
        QSignalSpy groupsChanged(&manager, &DeviceGroupManager::deviceGroupsChanged);
        group->renameTo(QStringLiteral("Phones"));
        QCOMPARE(groupsChanged.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(readAll(filePath()))
                     .object()
                     .value("device_groups")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("name")
                     .toString(),
                 QStringLiteral("Phones"));

        const QByteArray saved = readAll(filePath());
        QFile::remove(filePath());
        Q_EMIT group->deviceCountChanged();
        QCOMPARE(groupsChanged.size(), 2);
        QVERIFY(!QFile::exists(filePath()));
        QCOMPARE(manager.totalCurrentDeviceCount(), 0);
        Q_UNUSED(saved);

        group->setMaxFPS(30);
        QVERIFY(QFile::exists(filePath()));
    }

    void groupsSurviveARestart()
    {
        signIn(QStringLiteral("user-1"));
        QStringList ids;
        {
            DeviceGroupManager manager;
            manager.createDeviceGroup(QStringLiteral("Second"));
            manager.createDeviceGroup(QStringLiteral("Third"));
            manager.deviceGroups().at(1)->renameTo(QStringLiteral("Renamed"));
            QVERIFY(manager.moveGroup(2, 0));
            DeviceGroup *third = manager.deviceGroups().constFirst();
            third->setOrientation(DeviceGroup::Landscape);
            third->setDevicesPerRow(6);
            third->setAspectRatio(1.7);
            third->setKeyframeInterval(5);
            rememberOrder(*third, {QStringLiteral("S9"), QStringLiteral("S3")});
            for (DeviceGroup *group : manager.deviceGroups())
                ids << group->groupId();
        }
        settle();
        DeviceGroupManager restarted;
        QCOMPARE(names(restarted), (QStringList{"Third", "Default Group", "Renamed"}));
        QStringList reread;
        for (DeviceGroup *group : restarted.deviceGroups())
            reread << group->groupId();
        QCOMPARE(reread, ids);
        DeviceGroup *third = restarted.deviceGroups().constFirst();
        QCOMPARE(third->orientation(), DeviceGroup::Landscape);
        QCOMPARE(third->devicesPerRow(), 6);
        QCOMPARE(third->aspectRatio(), 1.7);
        QCOMPARE(third->keyframeInterval(), 5);
        QCOMPARE(third->deviceOrder(), (QStringList{"S9", "S3"}));
        QCOMPARE(restarted.currentSelectedGroup(), third);
        QVERIFY(restarted.pinnedGroups().isEmpty());
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceGroupManager)
#include "tst_devicegroupmanager.moc"
