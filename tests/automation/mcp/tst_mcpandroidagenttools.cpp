// The Android agent tools as an AI agent meets them, through the official MCP
// SDK client: the package check on phones behind the fake adb, the checks an
// install or a deployment passes before it reaches the agent manager, and
// what agent.get_operation shows. The manager is reached through the tool
// set's factory; a recording stand-in with the manager's members fills it.

#include "McpDeviceFixture.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/KorvanMcpAndroidAgentTools.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QVariantList>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kNotAvailable = QStringLiteral("Korvan Android Agent is not available in this build.");
const QString kInstallSignIn =
    QStringLiteral("Installing Korvan Android Agent requires the user to sign in to Korvan first.");
const QString kDeploySignIn =
    QStringLiteral("Deploying to Korvan Android Agent requires the user to sign in to Korvan first.");
const QString kBadProfile = QStringLiteral("profilePath must be a Profile returned by zizo.profile.list.");
const QString kNothingStarted = QStringLiteral("No Agent install or deployment has been started through MCP.");
const QString kAlreadyRunning = QStringLiteral("An Android Agent operation is already running.");

QStringList shellCommandsOf(const FakeAdb &adb, const QString &serial)
{
    QStringList commands;
    for (const QStringList &call : adb.calls()) {
        if (call.size() == 4 && call.at(1) == serial && call.at(2) == QLatin1String("shell")
            && call.at(3).contains(QLatin1String("com.korvan.agent")))
            commands << call.at(3);
    }
    return commands;
}

// The manager's members as the tools use them; it records what it is asked
// and keeps one operation at a time.
class RecordingAgentManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *deviceGroupManager MEMBER deviceGroupManager)
    Q_PROPERTY(bool running MEMBER running)
    Q_PROPERTY(QString operationKind MEMBER operationKind)
    Q_PROPERTY(QString lastError MEMBER lastError)
    Q_PROPERTY(QString downloadStatus MEMBER downloadStatus)
    Q_PROPERTY(double downloadProgress MEMBER downloadProgress)
    Q_PROPERTY(QString agentVersion MEMBER agentVersion)
    Q_PROPERTY(QVariantList operationItems MEMBER operationItems)

public:
    Q_INVOKABLE void refresh() { ++refreshes; }
    Q_INVOKABLE bool startAgentInstall(const QStringList &serials)
    {
        return start(QStringLiteral("installAgent"), serials, {});
    }
    Q_INVOKABLE bool startProfileDeployment(const QString &profilePath, const QStringList &serials)
    {
        return start(QStringLiteral("deployProfile"), serials, profilePath);
    }

    QObject *deviceGroupManager = nullptr;
    bool running = false;
    QString operationKind = QStringLiteral("none");
    QString lastError;
    QString downloadStatus;
    double downloadProgress = 0;
    QString agentVersion;
    QVariantList operationItems;

    int refreshes = 0;
    QList<QStringList> requests;
    QStringList profilePaths;
    // The next start is refused with this text.
    QString refusal;

private:
    bool start(const QString &kind, const QStringList &serials, const QString &profilePath)
    {
        requests << serials;
        profilePaths << profilePath;
        if (running) {
            lastError = kAlreadyRunning;
            return false;
        }
        if (!refusal.isEmpty()) {
            lastError = refusal;
            return false;
        }
        lastError.clear();
        operationKind = kind;
        running = true;
        if (kind == QLatin1String("installAgent")) {
            downloadStatus = QStringLiteral("downloading");
            downloadProgress = 0.25;
            agentVersion = QStringLiteral("1.4.2");
        }
        operationItems.clear();
        for (const QString &serial : serials) {
            operationItems << QVariantMap{{"deviceSerial", serial}, {"deviceName", serial}, {"groupId", ""},
                                          {"groupName", ""}, {"operationKind", kind}, {"status", "queued"},
                                          {"errorCode", ""}, {"errorMessage", ""}, {"apkPath", ""},
                                          {"profilePath", profilePath}, {"profileName", ""}, {"zizoId", ""}};
        }
        return true;
    }
};

// Installs the factory for the test's lifetime and keeps the managers made.
struct AgentManagers
{
    AgentManagers()
    {
        KorvanMcpAndroidAgentTools::setManagerFactory([this] {
            auto *manager = new RecordingAgentManager;
            made << manager;
            return manager;
        });
    }
    ~AgentManagers() { KorvanMcpAndroidAgentTools::setManagerFactory({}); }
    AgentManagers(const AgentManagers &) = delete;
    AgentManagers &operator=(const AgentManagers &) = delete;

    QList<QPointer<RecordingAgentManager>> made;
};

void signIn()
{
    QVERIFY(UserSession::instance()->signIn("u-1", "ada@example.com", "access", "refresh"));
}

struct SignedOut
{
    SignedOut() { UserSession::instance()->signOut(); }
    ~SignedOut() { UserSession::instance()->signOut(); }
};

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

QJsonObject node(const QString &id, const QString &type)
{
    return QJsonObject{{"id", id}, {"type", type}, {"params", QJsonObject()}};
}

// A profile whose main Zizo uses `mainTypes` and a second Zizo `otherTypes`.
QByteArray profileDocument(const QStringList &mainTypes, const QStringList &otherTypes)
{
    const auto flow = [](const QString &id, const QStringList &types) {
        QJsonArray nodes{QJsonObject{{"id", id + "-in"}, {"type", "zizo.input"}, {"params", QJsonObject{{"inputs", QJsonObject()}}}}};
        for (qsizetype k = 0; k < types.size(); ++k)
            nodes << node(QStringLiteral("%1-%2").arg(id).arg(k), types.at(k));
        return QJsonObject{{"id", id}, {"name", id}, {"startNodeId", id + "-in"}, {"nodes", nodes}};
    };
    return QJsonDocument(QJsonObject{{"name", "Farm_run"},
                                     {"defaultZizoId", "main"},
                                     {"flows", QJsonArray{flow("main", mainTypes), flow("helper", otherTypes)}}})
        .toJson();
}

// The reason the shipped node schema gives for the type.
QString schemaReason(const QString &type)
{
    QFile file(":/Korvan/src/automation/prompts/korvan_zizo_node_schema.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).object().value("nodeTypes").toArray()) {
        if (entry.toObject().value("nodeType").toString() == type)
            return entry.toObject().value("runtimeSupport").toObject().value("android").toObject().value("reason").toString();
    }
    return {};
}

// Phones P1 (agent installed), P2 (no agent) and U1 (unreachable) in "Farm".
struct Farm
{
    explicit Farm(Fixture &fixture)
        : fixture(fixture)
    {
        fixture.writeGroupsFile({QJsonObject{{"name", "Farm"}}, QJsonObject{{"name", "Spare"}}});
        const auto shell = [](const QString &serial, const QString &command) {
            return QStringList{"-s", serial, "shell", command};
        };
        fixture.adb.on(shell("P1", "pm path com.korvan.agent"), "package:/data/app/~~q1/com.korvan.agent-2/base.apk\n");
        fixture.adb.on(shell("P1", "dumpsys package com.korvan.agent | grep -m1 versionName"),
                       "    versionName=1.4.2\n");
        fixture.adb.on(shell("P2", "pm path com.korvan.agent"), QString(), 1);
        fixture.adb.on({"-s", "U1"}, QString(), 1, "error: device offline\n");
    }
    bool setUp()
    {
        manager = fixture.createManager();
        farm = fixture.group("Farm");
        if (!farm || !fixture.startServer())
            return false;
        for (const char *serial : {"P1", "P2", "U1"})
            GroupTest::addPhone(*farm, QLatin1String(serial));
        farm->deviceAt(0)->setNickName("Agent phone");
        return client.startHttp(fixture.server);
    }

    Fixture &fixture;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *farm = nullptr;
    SdkClient client;
};

} // namespace

class TestMcpAndroidAgentTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolsAndSchemas()
    {
        Fixture fixture;
        QVERIFY(fixture.startServer());
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        const QJsonArray tools = client.run({QJsonObject{{"method", "tools/list"}}}).at(0).toObject().value("tools").toArray();
        QHash<QString, QJsonObject> byName;
        QStringList names;
        for (const QJsonValue &tool : tools) {
            names << tool.toObject().value("name").toString();
            byName.insert(names.constLast(), tool.toObject());
        }
        const QStringList agentTools{"agent.list_devices", "agent.install", "agent.deploy_profile", "agent.get_operation"};
        QCOMPARE(names.mid(names.indexOf(agentTools.constFirst()), 4), agentTools);
        QCOMPARE(byName.value("agent.deploy_profile").value("inputSchema").toObject(), json(R"({
            "type":"object","additionalProperties":false,"required":["profilePath","deviceSerials"],"properties":{
            "profilePath":{"type":"string","description":"profilePath from zizo.profile.list."},
            "deviceSerials":{"type":"array","description":"deviceSerial values from group.list.","items":{"type":"string"}}}})"));
        QCOMPARE(byName.value("agent.list_devices").value("inputSchema").toObject().value("properties").toObject().keys(),
                 (QStringList{"allDevices", "deviceSerials", "groupId", "pinnedGroups"}));
    }

    // One package query for a phone without the agent, two with it; an
    // unreachable phone reads as not installed.
    void listDevices()
    {
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        fixture.adb.clearCalls();
        QCOMPARE(farm.client.structured("agent.list_devices", {{"groupId", farm.farm->groupId()}}), json(R"({"success":true,"devices":[
            {"deviceSerial":"P1","displayName":"Agent phone","agentInstalled":true,"agentVersion":"1.4.2"},
            {"deviceSerial":"P2","displayName":"P2","agentInstalled":false,"agentVersion":""},
            {"deviceSerial":"U1","displayName":"U1","agentInstalled":false,"agentVersion":""}]})"));
        QCOMPARE(shellCommandsOf(fixture.adb, "P1"),
                 (QStringList{"pm path com.korvan.agent", "dumpsys package com.korvan.agent | grep -m1 versionName"}));
        QCOMPARE(shellCommandsOf(fixture.adb, "P2"), QStringList{"pm path com.korvan.agent"});
        QCOMPARE(shellCommandsOf(fixture.adb, "U1"), QStringList{"pm path com.korvan.agent"});

        // A version line without an equals sign gives no version.
        fixture.adb.clearRules();
        fixture.adb.on({"-s", "P1", "shell", "pm path com.korvan.agent"}, "package:/data/app/base.apk\n");
        fixture.adb.on({"-s", "P1", "shell", "dumpsys package com.korvan.agent | grep -m1 versionName"}, "versionName\n");
        QCOMPARE(farm.client.structured("agent.list_devices", {{"deviceSerials", QJsonArray{"P1"}}}).value("devices").toArray(),
                 json(R"({"d":[{"deviceSerial":"P1","displayName":"Agent phone","agentInstalled":true,"agentVersion":""}]})")
                     .value("d").toArray());

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{}, "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."},
            {{{"pinnedGroups", true}}, "No groups are pinned."},
            {{{"deviceSerials", QJsonArray{"P9"}}}, "These devices are not in Korvan: P9. Call group.list for current devices."},
            {{{"groupId", fixture.group("Spare")->groupId()}}, "The target contains no devices."},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.client.call("agent.list_devices", refusal.arguments)), refusal.error);
    }

    // Every check before the manager: serials, sign-in, and without an agent
    // manager in the program an honest refusal; nothing counts as started.
    void installChecks()
    {
        SignedOut signedOut;
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QJsonObject nothing{{"success", true}, {"running", false}, {"items", QJsonArray()}, {"note", kNothingStarted}};

        for (const QJsonValue &serials : {QJsonValue(QJsonArray{"", "  "}), QJsonValue(QJsonArray()), QJsonValue("P1"),
                                          QJsonValue(QJsonArray{7, QJsonValue::Null})})
            QCOMPARE(toolErrorText(farm.client.call("agent.install", {{"deviceSerials", serials}})),
                     QStringLiteral("deviceSerials is empty."));
        QCOMPARE(toolErrorText(farm.client.call("agent.install", {{"deviceSerials", QJsonArray{"P1"}}})), kInstallSignIn);
        QCOMPARE(farm.client.structured("agent.get_operation"), nothing);

        signIn();
        QCOMPARE(toolErrorText(farm.client.call("agent.install", {{"deviceSerials", QJsonArray{"P1"}}})), kNotAvailable);
        QCOMPARE(farm.client.structured("agent.get_operation"), nothing);
    }

    void installThroughTheManager()
    {
        SignedOut signedOut;
        AgentManagers managers;
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());

        // Refused before the manager: none is made.
        QCOMPARE(toolErrorText(farm.client.call("agent.install", {{"deviceSerials", QJsonArray{"P1"}}})), kInstallSignIn);
        QVERIFY(managers.made.isEmpty());
        signIn();

        QCOMPARE(farm.client.structured("agent.install", {{"deviceSerials", QJsonArray{" P1", "P2", "P1", "", "p1"}}}),
                 json(R"({"success":true,"note":"Installing in the background; call agent.get_operation for progress."})"));
        QCOMPARE(managers.made.size(), 1);
        RecordingAgentManager *manager = managers.made.constFirst();
        QCOMPARE(manager->deviceGroupManager, farm.manager);
        QCOMPARE(manager->refreshes, 1);
        QCOMPARE(manager->requests, (QList<QStringList>{{"P1", "P2", "p1"}}));

        const QJsonObject running = farm.client.structured("agent.get_operation");
        QCOMPARE(running.value("running").toBool(), true);
        QCOMPARE(running.value("operation").toString(), QStringLiteral("installAgent"));
        QCOMPARE(running.value("apkDownloadStatus").toString(), QStringLiteral("downloading"));
        QCOMPARE(running.value("apkDownloadProgress").toDouble(), 0.25);
        QCOMPARE(running.value("agentVersion").toString(), QStringLiteral("1.4.2"));
        QCOMPARE(running.value("lastError").toString(), QString());
        const QJsonArray items = running.value("items").toArray();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).toObject().value("deviceSerial").toString(), QStringLiteral("P1"));
        for (const QJsonValue &item : items)
            QCOMPARE(item.toObject().value("status").toString(), QStringLiteral("queued"));

        // One operation at a time: the second is refused and the first goes on.
        QCOMPARE(toolErrorText(farm.client.call("agent.install", {{"deviceSerials", QJsonArray{"P2"}}})), kAlreadyRunning);
        QCOMPARE(managers.made.size(), 1);
        const QJsonObject after = farm.client.structured("agent.get_operation");
        QCOMPARE(after.value("running").toBool(), true);
        QCOMPARE(after.value("lastError").toString(), kAlreadyRunning);
        QCOMPARE(after.value("items").toArray(), items);
    }

    void deployChecks()
    {
        SignedOut signedOut;
        AgentManagers managers;
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString profiles = automationProfilesDirectoryPath();
        QTemporaryDir outside;
        const QString unsupported =
            writeFile(profiles + "/unsupported.json",
                      profileDocument({"autojs.run", "pointer.tap", "autojs.run", "made.up"}, {"autojs.run", "device.screenshot"}));
        const QString outsideFile = writeFile(outside.filePath("elsewhere.json"), profileDocument({"pointer.tap"}, {}));
        const QString besideFolder = writeFile(profiles + "/../escaped.json", profileDocument({"pointer.tap"}, {}));
        QVERIFY(!unsupported.isEmpty() && !outsideFile.isEmpty() && !besideFolder.isEmpty());
        QVERIFY(QFile::link(outsideFile, profiles + "/linked.json"));
        writeFile(profiles + "/broken.json", "{ not json");
        const QJsonArray serials{"P1"};

        const struct
        {
            QString profilePath;
            QJsonValue serials;
            QString error;
        } refused[] = {
            {outsideFile, serials, kBadProfile},
            {profiles + "/../escaped.json", serials, kBadProfile},
            {profiles + "/linked.json", serials, kBadProfile},
            {profiles + "/missing.json", serials, kBadProfile},
            {profiles, serials, kBadProfile},
            {QString(), serials, kBadProfile},
            {"  " + unsupported + " ", QJsonArray{" ", ""}, "deviceSerials is empty."},
        };
        for (const auto &refusal : refused) {
            QCOMPARE(toolErrorText(farm.client.call("agent.deploy_profile",
                                                {{"profilePath", refusal.profilePath}, {"deviceSerials", refusal.serials}})),
                     refusal.error);
        }
        QVERIFY(toolErrorText(farm.client.call("agent.deploy_profile", {{"profilePath", profiles + "/broken.json"},
                                                                    {"deviceSerials", serials}}))
                    .startsWith("The Profile could not be loaded: "));

        // Unsupported nodes come before the sign-in check: each type once, in
        // document order, the main Zizo first.
        const QJsonObject answer =
            farm.client.call("agent.deploy_profile", {{"profilePath", unsupported}, {"deviceSerials", serials}});
        QCOMPARE(toolErrorText(answer),
                 QStringLiteral("This Profile has nodes that Korvan Android Agent cannot run; replace them before deploying."));
        const QJsonArray expected{
            QJsonObject{{"nodeType", "autojs.run"}, {"reason", schemaReason("autojs.run")}},
            QJsonObject{{"nodeType", "made.up"}, {"reason", "Node is not declared for the Android runtime."}},
            QJsonObject{{"nodeType", "device.screenshot"}, {"reason", schemaReason("device.screenshot")}},
        };
        QVERIFY(!schemaReason("autojs.run").isEmpty());
        QCOMPARE(answer.value("structuredContent").toObject().value("unsupportedNodes").toArray(), expected);
        QVERIFY(managers.made.isEmpty());
        QCOMPARE(farm.client.structured("agent.get_operation").value("note").toString(), kNothingStarted);
    }

    void deployThroughTheManager()
    {
        SignedOut signedOut;
        Fixture fixture;
        Farm farm(fixture);
        QVERIFY(farm.setUp());
        const QString profile = writeFile(automationProfilesDirectoryPath() + "/supported.json",
                                          profileDocument({"pointer.tap", "zizo.wait"}, {"pointer.tap"}));
        const QJsonObject arguments{{"profilePath", profile}, {"deviceSerials", QJsonArray{"P2", "P1"}}};

        QCOMPARE(toolErrorText(farm.client.call("agent.deploy_profile", arguments)), kDeploySignIn);
        signIn();
        QCOMPARE(toolErrorText(farm.client.call("agent.deploy_profile", arguments)), kNotAvailable);

        AgentManagers managers;
        QCOMPARE(farm.client.structured("agent.deploy_profile", arguments),
                 json(R"({"success":true,"note":"Deploying in the background; call agent.get_operation for progress."})"));
        QCOMPARE(managers.made.size(), 1);
        RecordingAgentManager *manager = managers.made.constFirst();
        QCOMPARE(manager->requests, (QList<QStringList>{{"P2", "P1"}}));
        QCOMPARE(manager->profilePaths, QStringList{QFileInfo(profile).canonicalFilePath()});
        const QJsonObject operation = farm.client.structured("agent.get_operation");
        QCOMPARE(operation.value("operation").toString(), QStringLiteral("deployProfile"));
        QCOMPARE(operation.value("items").toArray().size(), 2);

        // The manager's own refusal is the answer; its last error shows.
        manager->running = false;
        manager->refusal = QStringLiteral("The Profile does not have a valid default Zizo.");
        QCOMPARE(toolErrorText(farm.client.call("agent.deploy_profile", arguments)), manager->refusal);
        QCOMPARE(farm.client.structured("agent.get_operation").value("lastError").toString(), manager->refusal);
        QCOMPARE(managers.made.size(), 1);
        QCOMPARE(manager->refreshes, 2);
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpAndroidAgentTools)
#include "tst_mcpandroidagenttools.moc"
