#include "automation/mcp/KorvanMCPServer.h"
#include "automation/mcp/KorvanMcpClientConnector.h"
#include "automation/mcp/McpClientCatalogue.h"
#include "automation/mcp/McpClientConfig.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "AiClientTestHome.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QThreadPool>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace KorvanZizo;

namespace {

const QString kUrl = QStringLiteral("http://127.0.0.1:39231/mcp");

QVariantMap recordOf(const KorvanMcpClientConnector &connector, const QString &id)
{
    for (const QVariant &record : connector.clients()) {
        if (record.toMap().value("clientId").toString() == id)
            return record.toMap();
    }
    return {};
}

QByteArray claudeCodeFile(const QString &token)
{
    const QJsonObject entry{{"type", "http"}, {"url", kUrl}, {"headers", QJsonObject{{"Authorization", "Bearer " + token}}}};
    return QJsonDocument(QJsonObject{{"mcpServers", QJsonObject{{"korvan", entry}}}}).toJson();
}

// Runs the SDK client through what each "<kind>=<file>" registration says,
// with the event loop turning so the server on this thread can answer.
QJsonArray reachThroughFiles(const QStringList &registrations, const QString &authorization = {})
{
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(KORVAN_MCP_CLIENT_DIR));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // npx for Claude Desktop's bridge command; mcp-remote is installed beside the SDK.
    environment.insert("PATH", QFileInfo(QStringLiteral(KORVAN_NODE)).absolutePath() + ":/usr/bin:/bin");
    node.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral(KORVAN_MCP_CLIENT_DIR "/registered_client.mjs")};
    if (!authorization.isEmpty())
        arguments << "--authorization" << authorization;
    QSignalSpy finished(&node, &QProcess::finished);
    node.start(QStringLiteral(KORVAN_NODE), arguments + registrations);
    if (!finished.wait(KorvanTest::scaledMs(60000))) {
        node.kill();
        node.waitForFinished();
        qWarning() << "registered clients did not finish" << node.readAllStandardError();
        return {};
    }
    const QByteArray output = node.readAllStandardOutput().trimmed();
    if (node.exitCode() != 0)
        qWarning() << node.readAllStandardError();
    return QJsonDocument::fromJson(output.split('\n').last()).array();
}

QStringList idsOf(const KorvanMcpClientConnector &connector)
{
    QStringList ids;
    for (const QVariant &record : connector.clients())
        ids.append(record.toMap().value("clientId").toString());
    return ids;
}

} // namespace

class TestMcpClientConnector : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AiClientTestHome> m_home;
    QString m_token = QStringLiteral("T");
    std::unique_ptr<KorvanMcpClientConnector> makeConnector()
    {
        return std::make_unique<KorvanMcpClientConnector>([] { return kUrl; }, [this] { return m_token; }, nullptr);
    }
    QString home() const { return m_home->home(); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<AiClientTestHome>();
        m_token = QStringLiteral("T");
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_home.reset();
    }

    void refreshListsInstalledClientsFirst()
    {
        auto connector = makeConnector();
        QVERIFY(connector->clients().isEmpty());
        QVERIFY(QDir().mkpath(home() + "/.kiro"));
        QVERIFY(QDir().mkpath(home() + "/.cursor"));
        QVERIFY(QDir().mkpath(m_home->config() + "/Claude"));
        // Claude Code's file holds a current entry, but without its tool it
        // is not installed.
        QVERIFY(AiClientTestHome::writeFile(home() + "/.claude.json", claudeCodeFile(m_token)));
        QSignalSpy changed(connector.get(), &KorvanMcpClientConnector::clientsChanged);
        connector->refresh();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(idsOf(*connector), (QStringList{"claudeDesktop", "cursor", "kiro", "claudeCode", "codex", "dsh",
                                                 "vscode", "geminiCli", "qwenCode", "lmStudio"}));
        QCOMPARE(readClientStatus("claudeCode", kUrl, m_token), ConfigStatus::Configured);
        QCOMPARE(recordOf(*connector, "claudeDesktop"),
                 (QVariantMap{{"clientId", "claudeDesktop"}, {"displayName", "Claude Desktop"}, {"installed", true},
                              {"state", "notConnected"}, {"busy", false}, {"restartTarget", "computer"}}));
        QCOMPARE(recordOf(*connector, "claudeCode").value("state"), QVariant("notInstalled"));
        QCOMPARE(recordOf(*connector, "kiro").value("restartTarget"), QVariant("none"));
        connector->refresh();
        QCOMPARE(changed.count(), 2);
    }

    void oneOperationPerClient()
    {
        auto connector = makeConnector();
        QVERIFY(QDir().mkpath(home() + "/.cursor"));
        QStringList order;
        connect(connector.get(), &KorvanMcpClientConnector::clientsChanged, this, [&] { order.append("changed"); });
        QSignalSpy finished(connector.get(), &KorvanMcpClientConnector::operationFinished);
        connect(connector.get(), &KorvanMcpClientConnector::operationFinished, this,
                [&](const QString &id) { order.append("finished " + id); });

        connector->connectClient("cursor");
        connector->connectClient("cursor");
        QCOMPARE(recordOf(*connector, "cursor").value("busy"), QVariant(true));
        for (const QVariant &record : connector->clients()) {
            if (record.toMap().value("clientId") != "cursor")
                QCOMPARE(record.toMap().value("busy"), QVariant(false));
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, KorvanTest::scaledMs(5000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0), (QVariantList{"cursor", true, QString()}));
        QCOMPARE(order, (QStringList{"changed", "changed", "finished cursor"}));
        QCOMPARE(recordOf(*connector, "cursor").value("busy"), QVariant(false));
        QCOMPARE(recordOf(*connector, "cursor").value("state"), QVariant("connected"));
    }

    void unknownAndNotInstalledClients()
    {
        auto connector = makeConnector();
        QSignalSpy finished(connector.get(), &KorvanMcpClientConnector::operationFinished);
        connector->connectClient("nope");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, KorvanTest::scaledMs(5000));
        QCOMPARE(finished.at(0), (QVariantList{"nope", false, "Unknown AI client"}));
        QVERIFY(!idsOf(*connector).contains("nope"));

        // Connecting two clients at once runs two jobs; the one not installed
        // still gets its file.
        connector->connectClient("lmStudio");
        connector->connectClient("kiro");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, KorvanTest::scaledMs(5000));
        QVERIFY(QFileInfo::exists(home() + "/.lmstudio/mcp.json"));
        QCOMPARE(recordOf(*connector, "lmStudio").value("state"), QVariant("connected"));

        connector->disconnectClient("lmStudio");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, KorvanTest::scaledMs(5000));
        QCOMPARE(recordOf(*connector, "lmStudio").value("state"), QVariant("notConnected"));
    }

    void tokenChangeRewritesConfiguredClients()
    {
        auto connector = makeConnector();
        QVERIFY(QDir().mkpath(home() + "/.cursor"));
        QVERIFY(QDir().mkpath(home() + "/.codex"));
        QVERIFY(QDir().mkpath(m_home->config() + "/Claude"));
        QVERIFY(performOperation("cursor", true, kUrl, m_token).succeeded);
        QVERIFY(performOperation("claudeDesktop", true, kUrl, m_token).succeeded);
        // Not installed: left alone although its file holds an entry.
        QVERIFY(AiClientTestHome::writeFile(home() + "/.claude.json", claudeCodeFile(m_token)));

        m_token = QStringLiteral("T2");
        QSignalSpy finished(connector.get(), &KorvanMcpClientConnector::operationFinished);
        connector->reconnectConfiguredClients();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, KorvanTest::scaledMs(5000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 2);
        QStringList ids{finished.at(0).at(0).toString(), finished.at(1).at(0).toString()};
        ids.sort();
        QCOMPARE(ids, (QStringList{"claudeDesktop", "cursor"}));
        QCOMPARE(recordOf(*connector, "claudeDesktop").value("state"), QVariant("connected"));
        QCOMPARE(recordOf(*connector, "cursor").value("state"), QVariant("connected"));
        QCOMPARE(recordOf(*connector, "codex").value("state"), QVariant("notConnected"));
        QCOMPARE(readClientStatus("claudeCode", kUrl, m_token), ConfigStatus::Outdated);
    }

    void serverOwnsConnectorAndRewritesAfterNewToken()
    {
        QVERIFY(QDir().mkpath(home() + "/.cursor"));
        KorvanMCPServer server;
        auto *connector = qobject_cast<KorvanMcpClientConnector *>(server.property("aiClients").value<QObject *>());
        QVERIFY(connector);
        QCOMPARE(connector->parent(), &server);
        QVERIFY(performOperation("cursor", true, server.endpointUrl(), server.accessToken()).succeeded);

        QSignalSpy finished(connector, &KorvanMcpClientConnector::operationFinished);
        server.regenerateAccessToken();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, KorvanTest::scaledMs(5000));
        QCOMPARE(readClientStatus("cursor", server.endpointUrl(), server.accessToken()), ConfigStatus::Configured);

        QQmlEngine engine;
        engine.rootContext()->setContextProperty("mcpServer", &server);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property var ids: mcpServer.aiClients.clients.map(c => c.clientId)\n"
                          "property string state: mcpServer.aiClients.clients[0].state }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("ids").toStringList().first(), QString("cursor"));
        QCOMPARE(object->property("state").toString(), QString("connected"));
    }

    void registeredClientsReachTheServer()
    {
        for (const QString &folder : {home() + "/.cursor", m_home->config() + "/Code/User", home() + "/.gemini",
                                      home() + "/.qwen", home() + "/.kiro", home() + "/.lmstudio", home() + "/.codex",
                                      home() + "/.dsh", m_home->config() + "/Claude"})
            QVERIFY(QDir().mkpath(folder));
        KorvanMCPServer server;
        server.toolRegistry().registerTool(
            {"test.echo", "Returns its text.", mcpObjectSchema({{"text", mcpStringSchema("Text to return.")}}, {"text"}),
             true, false, true, [](const QJsonObject &args) {
                 return KorvanMcpToolOutcome::immediate(mcpSuccessToolResult({{"text", args.value("text")}}));
             }});
        QVERIFY(server.start(0));
        const QStringList ids{"cursor", "vscode", "geminiCli", "qwenCode", "kiro", "lmStudio", "codex", "dsh",
                              "claudeDesktop"};
        for (const QString &id : ids) {
            const OperationResult result = performOperation(id, true, server.endpointUrl(), server.accessToken());
            QVERIFY2(result.succeeded, qPrintable(result.errorMessage));
        }
        const QStringList registrations{
            "mcpServers=" + findJsonFileClient("cursor")->configPath(),
            "servers=" + findJsonFileClient("vscode")->configPath(),
            "mcpServers=" + findJsonFileClient("geminiCli")->configPath(),
            "mcpServers=" + findJsonFileClient("qwenCode")->configPath(),
            "mcpServers=" + findJsonFileClient("kiro")->configPath(),
            "mcpServers=" + findJsonFileClient("lmStudio")->configPath(),
            "codex=" + codexConfigPath(),
            "dsh=" + dshConfigPath(),
            "bridge=" + claudeDesktopConfigPath(),
        };
        const auto verifyAllReach = [&](const QJsonArray &results) {
            QCOMPARE(results.size(), registrations.size());
            for (const QJsonValue &result : results) {
                const QJsonObject seen = result.toObject();
                QVERIFY2(seen.value("tools").toArray().contains(QJsonValue("test.echo")),
                         qPrintable(QJsonDocument(seen).toJson(QJsonDocument::Compact)));
            }
        };
        verifyAllReach(reachThroughFiles(registrations));
        if (QTest::currentTestFailed())
            return;

        const QString oldHeader = "Bearer " + server.accessToken();
        QSignalSpy finished(server.clientConnector(), &KorvanMcpClientConnector::operationFinished);
        server.regenerateAccessToken();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), int(ids.size()), KorvanTest::scaledMs(10000));
        for (const QVariantList &arguments : finished)
            QVERIFY2(arguments.at(1).toBool(), qPrintable(arguments.at(2).toString()));
        const QJsonArray refused = reachThroughFiles(registrations.mid(0, 1), oldHeader);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.at(0).toObject().value("status") == QJsonValue(401),
                 qPrintable(QJsonDocument(refused).toJson(QJsonDocument::Compact)));
        verifyAllReach(reachThroughFiles(registrations));
    }

    void destroyingTheServerDuringAJobIsQuiet()
    {
        auto server = std::make_unique<KorvanMCPServer>();
        auto *connector = server->clientConnector();
        bool signalled = false;
        connect(connector, &KorvanMcpClientConnector::operationFinished, this, [&] { signalled = true; });
        connect(connector, &KorvanMcpClientConnector::clientsChanged, this, [&] { signalled = true; });
        QSignalSpy destroyed(connector, &QObject::destroyed);
        connector->connectClient("cursor");
        signalled = false;
        server.reset();
        QCOMPARE(destroyed.count(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!signalled);
        // The job still finished its file work.
        QVERIFY(QFileInfo::exists(home() + "/.cursor/mcp.json"));
    }
};

KORVAN_TEST_MAIN(TestMcpClientConnector)
#include "tst_mcpclientconnector.moc"
