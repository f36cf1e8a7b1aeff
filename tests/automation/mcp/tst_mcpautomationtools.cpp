// automation.run and automation.stop through the official MCP SDK client:
// real profile files in the data root, phones of a real group mirroring
// through the stand-in scrcpy server, and the process-wide sign-in.

#include "ZizoToolsFixture.h"

#include "automation/runner/KorvanZizoDeviceFlowRun.h"
#include "support/KorvanGuiTestMain.h"

#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kNotAProfile = QStringLiteral("profilePath must be a Profile returned by zizo.profile.list.");

void signIn(bool signedIn)
{
    UserSession *session = UserSession::instance();
    if (signedIn && !session->isLoggedIn())
        QVERIFY(session->signIn("user-1", "user@example.com", "access", "refresh"));
    if (!signedIn)
        session->signOut();
}

} // namespace

class TestMcpAutomationTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installKorvanZizoDeviceFlowRun(); }

    void refusalsComeInOrderBeforeAnyPhone()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S"}, 1));
        signIn(true);
        const QJsonObject declared{
            {"a", QJsonObject{{"valueType", "string"}}},
            {"b", QJsonObject{{"required", false}}},
            {"c", QJsonObject{{"default", QJsonValue::Null}}},
            {"d", QJsonObject{{"valueType", 5}}},
            {"e", "not an object"},
            {"f", QJsonObject{{"required", true}, {"valueType", "number"}}},
        };
        const QString inputsProfile = farm.writeProfile("inputs.json", waitingProfile("needs", declared));
        const QString plain = farm.writeProfile("plain.json", waitingProfile("plain"));
        const QString broken = farm.writeProfile("broken.json", QByteArray("{"));
        const QString noInputNode = farm.writeProfile(
            "noinput.json", parsedJson(R"({"version":2,"name":"x","flows":[{"id":"main","name":"main","startNodeId":"w",)"
                                       R"("nodes":[{"id":"w","name":"w","type":"zizo.wait","params":{"durationMs":10}}]}]})"));
        QTemporaryDir outside;
        QFile::copy(plain, outside.filePath("plain.json"));
        QVERIFY(QFile::link(outside.filePath("plain.json"), farm.profilePath("outward.json")));
        QVERIFY(QFile::link(plain, farm.profilePath("inward.json")));
        QDir().mkpath(farm.profilePath("folder.json"));

        const QJsonObject target{{"deviceSerials", QJsonArray{"S"}}};
        const auto with = [&target](QJsonObject arguments) {
            for (auto it = target.begin(); it != target.end(); ++it)
                arguments.insert(it.key(), it.value());
            return arguments;
        };
        const struct
        {
            QJsonObject arguments;
            QString error;
        } refusals[] = {
            {with({}), kNotAProfile},
            {with({{"profilePath", "  "}}), kNotAProfile},
            {with({{"profilePath", farm.profilePath("folder.json")}}), kNotAProfile},
            {with({{"profilePath", farm.profilePath("missing.json")}}), kNotAProfile},
            {with({{"profilePath", outside.filePath("plain.json")}}), kNotAProfile},
            {with({{"profilePath", farm.profilePath("outward.json")}}), kNotAProfile},
            {with({{"profilePath", farm.profilesFolder() + "/../profiles/../x.json"}}), kNotAProfile},
            {with({{"profilePath", broken}}), "The Profile could not be loaded: "},
            {with({{"profilePath", plain}, {"inputs", QJsonValue::Null}}), "inputs must be an object keyed by input name."},
            {with({{"profilePath", plain}, {"inputs", "x"}}), "inputs must be an object keyed by input name."},
            {with({{"profilePath", plain}, {"inputs", QJsonArray()}}), "inputs must be an object keyed by input name."},
            {with({{"profilePath", noInputNode}}), "The Profile's main Zizo is not runnable: Default flow start node must be zizo.input"},
            {{{"profilePath", plain}}, "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."},
            {{{"profilePath", plain}, {"allDevices", true}, {"groupId", "x"}},
             "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."},
        };
        for (const auto &r : refusals) {
            const QString text = errorText(farm.client.call("automation.run", r.arguments));
            QVERIFY2(text.startsWith(r.error) && (r.error.endsWith(": ") || text == r.error),
                     qPrintable(QJsonDocument(r.arguments).toJson(QJsonDocument::Compact) + " -> " + text));
        }

        // Missing inputs are named before the (bad) target is looked at; a
        // given null, an optional input and a default are not missing.
        const QJsonObject missing = farm.client.call("automation.run", {{"profilePath", inputsProfile}, {"inputs", QJsonObject{{"d", QJsonValue::Null}}}})
                                        .value("structuredContent")
                                        .toObject();
        QCOMPARE(missing,
                 parsedJson(R"({"success":false,"errorMessage":"The main Zizo needs these inputs; ask the user for the )"
                            R"(values and pass them in inputs.","missingInputs":[{"name":"a","valueType":"string"},)"
                            R"({"name":"e","valueType":"any"},{"name":"f","valueType":"number"}]})"));

        // Signed out: one request for the sign-in window and nothing else.
        signIn(false);
        QSignalSpy signInRequests(UserSession::instance(), &UserSession::signInRequested);
        const QString profileBefore = farm.devices.at(0)->currentAutomationProfileName();
        QCOMPARE(errorText(farm.client.call("automation.run", with({{"profilePath", plain}}))),
                 QStringLiteral("Korvan Zizo requires the user to sign in to Korvan. Korvan showed the sign-in window."));
        QCOMPARE(signInRequests.size(), 1);
        QCOMPARE(farm.devices.at(0)->currentAutomationProfileName(), profileBefore);
        QCOMPARE(farm.devices.at(0)->automationRunning(), false);

        // A link inside the folder that stays inside is a profile like any other.
        signIn(true);
        const QJsonObject viaLink = farm.client.structured("automation.run", with({{"profilePath", farm.profilePath("inward.json")}}));
        QCOMPARE(viaLink.value("items").toArray().at(0).toObject().value("status").toString(), QStringLiteral("starting"));
        QVERIFY(farm.devices.at(0)->automationRunning());
        QCOMPARE(farm.devices.at(0)->currentAutomationProfileName(), QStringLiteral("plain"));
        farm.client.structured("automation.stop", target);
        QVERIFY(QTest::qWaitFor([&farm] { return !farm.devices.at(0)->automationRunning(); }, kWaitMs));
    }

    void runAndStop()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"ON", "OFF"}, 1));
        signIn(true);
        const QString nameless = farm.writeProfile("daily.tasks.json", waitingProfile(QString(), QJsonObject{{"who", QJsonObject{}}}));
        const QJsonObject all{{"allDevices", true}};

        QJsonObject arguments{{"profilePath", " " + nameless + " "}, {"inputs", QJsonObject{{"who", "me"}, {"extra", 1}}}, {"allDevices", true}};
        const QJsonObject started = farm.client.structured("automation.run", arguments);
        QCOMPARE(started,
                 parsedJson(R"({"success":true,"action":"automation.run","deviceCount":2,)"
                            R"("statusCounts":{"starting":1,"mirroringOff":1},"items":[)"
                            R"({"deviceSerial":"ON","displayName":"ON","status":"starting"},)"
                            R"({"deviceSerial":"OFF","displayName":"OFF","status":"mirroringOff","message":"Mirroring is off )"
                            R"(for this device; start it with mirror.start first."}],)"
                            R"("note":"Check group.list automationRunning, and zizo.run.get_recent_state if a run fails.",)"
                            R"("profileName":"daily.tasks"})"));
        Device *on = farm.devices.at(0);
        QVERIFY(on->automationRunning());
        QCOMPARE(on->currentAutomationProfileName(), QStringLiteral("daily.tasks"));
        QCOMPARE(farm.devices.at(1)->currentAutomationProfileName(), QString());

        // Once more: the running phone is left alone.
        const QJsonObject again = farm.client.structured("automation.run", {{"profilePath", nameless}, {"inputs", QJsonObject{{"who", 1}}}, {"deviceSerials", QJsonArray{"ON"}}});
        QCOMPARE(again.value("items").toArray(),
                 (QJsonArray{QJsonObject{{"deviceSerial", "ON"}, {"displayName", "ON"}, {"status", "alreadyRunning"},
                                         {"message", "A Zizo is already running (daily.tasks); stop it first with automation.stop."}}}));

        const QJsonObject stopped = farm.client.structured("automation.stop", all);
        QCOMPARE(stopped, parsedJson(R"({"success":true,"action":"automation.stop","deviceCount":2,)"
                                     R"("statusCounts":{"alreadyStopped":1,"stopping":1},"items":[)"
                                     R"({"deviceSerial":"ON","displayName":"ON","status":"stopping"},)"
                                     R"({"deviceSerial":"OFF","displayName":"OFF","status":"alreadyStopped"}]})"));
        QVERIFY(QTest::qWaitFor([on] { return !on->automationRunning(); }, kWaitMs));
        QCOMPARE(farm.client.structured("automation.stop", all).value("statusCounts").toObject(),
                 parsedJson(R"({"alreadyStopped":2})"));
        QCOMPARE(errorText(farm.client.call("automation.stop", {})),
                 QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpAutomationTools)
#include "tst_mcpautomationtools.moc"
