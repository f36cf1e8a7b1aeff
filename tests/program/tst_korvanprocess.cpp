// Starts the real Korvan program under the X server of the test, with the
// stand-in web service and the fake adb, and checks its start-up and shutdown.
#include "McpTestHttp.h"
#include "app/AppConfig.h"
#include "automation/mcp/KorvanMCPServer.h"
#include "automation/mcp/McpAccessToken.h"
#include "platform/ProcessTable.h"
#include "KorvanRun.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

namespace {

// The program always serves its MCP server on this one loopback port: a test
// run beside a running Korvan cannot start a second one.
constexpr quint16 kMcpPort = KorvanZizo::KorvanMCPServer::kDefaultPort;

// Why the port cannot be used by the program under test, naming who holds it.
QString portTakenMessage()
{
    QStringList holders;
    for (qint64 pid : ProcessTable::listenersOnTcpPort(kMcpPort).processIds) {
        ProcessTable::Identity identity;
        holders << (ProcessTable::readIdentity(pid, &identity) ? QStringLiteral("%1 (%2)").arg(pid).arg(identity.executablePath)
                                                                : QString::number(pid));
    }
    return QStringLiteral("port 127.0.0.1:%1 is taken%2; the Korvan started by this test serves its MCP server "
                          "there: end the program holding it (another Korvan?) and run the test again")
        .arg(kMcpPort)
        .arg(holders.isEmpty() ? QString() : QStringLiteral(" by process ") + holders.join(QStringLiteral(", ")));
}

bool mcpPortAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, kMcpPort);
    return socket.waitForConnected(200);
}

// The structured result of group.list from the program's MCP server, with
// the token the program keeps in its data folder; empty without an answer.
QJsonObject askGroupList()
{
    QFile tokenFile(KorvanZizo::defaultMcpAccessTokenPath());
    if (!tokenFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                      {"id", 1},
                                                      {"method", "tools/call"},
                                                      {"params", QJsonObject{{"name", "group.list"}, {"arguments", QJsonObject()}}}})
                                .toJson(QJsonDocument::Compact);
    const McpTestHttp::Response response =
        McpTestHttp::exchange(kMcpPort, McpTestHttp::postRequest(kMcpPort, tokenFile.readAll().trimmed(), body));
    return QJsonDocument::fromJson(response.body).object().value("result").toObject().value("structuredContent").toObject();
}

bool askedToKillAdbServer(const FakeAdb &adb)
{
    return adb.calls().contains(QStringList{QStringLiteral("kill-server")});
}


} // namespace

class KorvanProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        QVERIFY2(!mcpPortAnswers(), qPrintable(portTakenMessage()));
        QVERIFY(m_service.listen());
        m_adb.on({QStringLiteral("kill-server")}, QString());
    }

    void init() { m_adb.clearCalls(); }

    // The service offers the running version: the data folder and update
    // windows pass on their own, the main window opens with the MCP server
    // listening, and a normal quit stops the adb server.
    void startsThroughToTheMainWindowAndQuitsCleanly()
    {
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        {
            // A configured language loads its translation from the program's resources.
            QSettings settings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
            settings.setValue(QStringLiteral("app_settings/locale"), QStringLiteral("zh_CN"));
        }
        const qsizetype requestsBefore = m_service.requests().size();
        KorvanRun run(m_service.baseUrl());
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));

        // The update window asks once, the main window once more when it loads.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), requestsBefore + 2, KorvanTest::scaledMs(10000));
        const FakeWebService::ReceivedRequest request = m_service.requests().last();
        QVERIFY(request.signatureValid);
        QVERIFY(request.target.contains("version=4.12.0"));
        QVERIFY(!askedToKillAdbServer(m_adb));
        QVERIFY2(run.output.contains("Application translation loaded: \":/translations/Korvan_CN.qm\""),
                 run.output.constData());

        QVERIFY(run.terminate());
        run.output += run.process.readAll();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(askedToKillAdbServer(m_adb), run.output.constData());
        QVERIFY(run.output.contains("Cleaning up adb processes..."));
        QVERIFY(run.output.contains("ADB server killed successfully"));
        QVERIFY(!mcpPortAnswers());
        QVERIFY2(!run.output.contains(".qml:"), run.output.constData());
    }

    // The main window comes back where it was left, on a screen, and keeps
    // its place as the outer frame when the program quits.
    void mainWindowKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("frame") << QStringLiteral("frame") << QRect(140, 90, 1000, 700) << QRect(140, 90, 1000, 700);
        QTest::newRow("content") << QStringLiteral("content") << QRect(40, 50, 900, 600) << QRect(40, 50, 900, 600);
        // The test's screen is 1600 x 1000: bounds beyond it come back inside.
        QTest::newRow("missing screen") << QStringLiteral("frame") << QRect(4000, 3000, 900, 600)
                                        << QRect(700, 400, 900, 600);
    }

    void mainWindowKeepsItsPlace()
    {
        QFETCH(QString, format);
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        {
            QSettings settings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
            settings.setValue(QStringLiteral("app_settings/mainWindowX"), QString::number(stored.x()));
            settings.setValue(QStringLiteral("app_settings/mainWindowY"), QString::number(stored.y()));
            settings.setValue(QStringLiteral("app_settings/mainWindowWidth"), QString::number(stored.width()));
            settings.setValue(QStringLiteral("app_settings/mainWindowHeight"), QString::number(stored.height()));
            settings.setValue(QStringLiteral("app_settings/mainWindowGeometryFormat"), format);
        }
        KorvanRun run(m_service.baseUrl());
        QVERIFY(run.process.waitForStarted(KorvanTest::scaledMs(5000)));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));
        QTRY_VERIFY_WITH_TIMEOUT(run.output.contains("Restored window bounds:"), KorvanTest::scaledMs(10000));
        QVERIFY(run.terminate());
        QSettings settings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
        const auto number = [&settings](const char *key) {
            return settings.value(QStringLiteral("app_settings/") + QLatin1String(key)).toString().toInt();
        };
        QCOMPARE(settings.value(QStringLiteral("app_settings/mainWindowGeometryFormat")).toString(),
                 QStringLiteral("frame"));
        QCOMPARE(QRect(number("mainWindowX"), number("mainWindowY"), number("mainWindowWidth"),
                       number("mainWindowHeight")),
                 expected);
    }

    // The main window hands its group manager to the MCP server: an agent
    // sees the groups of the groups file.
    void mcpGroupToolsSeeTheMainWindowsGroups()
    {
        const QString groupsFolder = AppConfig::instance()->getDeviceGroupSavePath();
        QVERIFY(QDir().mkpath(groupsFolder));
        QFile groupsFile(groupsFolder + QStringLiteral("/device_groups.json"));
        QVERIFY(groupsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        groupsFile.write(R"({"device_groups":[{"name":"Program Farm"}]})");
        groupsFile.close();
        m_adb.on({QStringLiteral("devices")}, QStringLiteral("List of devices attached\n\n"));
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));

        KorvanRun run(m_service.baseUrl());
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));
        QJsonObject listed;
        QTRY_VERIFY2_WITH_TIMEOUT((listed = askGroupList()).value("success").toBool(),
                                  QJsonDocument(listed).toJson().constData(), KorvanTest::scaledMs(30000));
        const QJsonArray groups = listed.value("groups").toArray();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.at(0).toObject().value("name").toString(), QStringLiteral("Program Farm"));
        QVERIFY(run.terminate());
        QCOMPARE(run.process.exitCode(), 0);
    }

    // The service cannot be reached: the update window waits for the user, so
    // the main window never opened; leaving from there stops nothing.
    void leavingFromTheUpdateWindowSkipsTheCleanUp()
    {
        KorvanRun run(QStringLiteral("http://127.0.0.1:9/v1"));
        QVERIFY(run.process.waitForStarted(KorvanTest::scaledMs(5000)));
        QTRY_VERIFY_WITH_TIMEOUT(run.output.contains("Request failed:"), KorvanTest::scaledMs(30000));
        QTest::qWait(300);
        QVERIFY(!mcpPortAnswers());

        QVERIFY(run.terminate());
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY(!askedToKillAdbServer(m_adb));
        // The windows outlive their gates at shutdown without a script error.
        run.output += run.process.readAll();
        QVERIFY2(!run.output.contains(".qml:"), run.output.constData());
    }

private:
    FakeWebService m_service;
    FakeAdb m_adb;
};

KORVAN_TEST_MAIN(KorvanProcessTest)
#include "tst_korvanprocess.moc"
