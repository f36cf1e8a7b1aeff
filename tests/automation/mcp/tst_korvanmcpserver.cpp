#include "McpTestHttp.h"
#include "app/KorvanLogging.h"
#include "automation/mcp/KorvanMCPServer.h"
#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "automation/mcp/McpAccessToken.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace KorvanZizo;
using McpTestHttp::exchange;
using McpTestHttp::postRequest;

namespace {

QJsonObject envelopeOf(const McpTestHttp::Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

QByteArray toolCall(int id, const QString &tool, const QJsonObject &arguments)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                     {"id", id},
                                     {"method", "tools/call"},
                                     {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}})
        .toJson(QJsonDocument::Compact);
}

// Every tool of the server in "tools/list" order, with its hints. Each tool
// set adds its rows at its place in the server's order of tool sets.
struct ExpectedTool
{
    const char *name;
    bool readOnly;
    bool destructive;
    bool idempotent;
};
const ExpectedTool kExpectedTools[] = {
    // 1. Device and group tools.
    {"group.list", true, false, true},
    {"device.scan", true, false, true},
    {"group.select", false, false, true},
    {"group.create", false, false, false},
    {"group.add_devices", false, false, false},
    {"group.set_layout", false, false, true},
    {"group_control.start", false, false, true},
    {"group_control.stop", false, false, true},
    {"mirror.start", false, false, true},
    {"mirror.stop", false, false, true},
    {"device.press_key", false, false, false},
    {"device.rotate_screen", false, false, false},
    // 2. Device action tools.
    {"device.tap", false, false, false},
    {"device.long_press", false, false, false},
    {"device.swipe", false, false, false},
    {"device.input_text", false, false, false},
    {"device.open_app", false, false, false},
    {"device.close_app", false, true, true},
    {"device.set_orientation", false, false, true},
    {"device.install_apk", false, false, false},
    {"device.upload_file", false, false, false},
    {"device.set_screen_dim", false, false, true},
    {"device.take_screenshot", false, false, false},
    // 3. Automation tools.
    {"automation.run", false, false, false},
    {"automation.stop", false, false, true},
    // 4. Device settings tools.
    {"group.rename", false, false, true},
    {"group.delete", false, true, true},
    {"group.set_pinned", false, false, true},
    {"group.set_quality", false, false, true},
    {"device.rename", false, false, true},
    {"device.move_to_group", false, false, true},
    {"device.remove_from_group", false, true, true},
    {"device.set_audio", false, false, true},
    {"device.set_wifi_connection", false, true, false},
    {"device.restart_adb_server", false, true, false},
    // 5. Input profile tools.
    {"macro.list", true, false, true},
    {"macro.play", false, false, false},
    {"macro.stop", false, false, true},
    {"input.get_human_like_settings", true, false, true},
    {"input.set_human_like_settings", false, false, true},
    // 6. Key mapping tools.
    {"keymapping.list", true, false, true},
    {"keymapping.assign", false, false, true},
    {"keymapping.get", true, false, true},
    {"keymapping.get_action_catalog", true, false, true},
    {"keymapping.create_profile", false, false, false},
    {"keymapping.rename_profile", false, false, true},
    {"keymapping.delete_profile", false, true, false},
    {"keymapping.import_profile", false, false, false},
    {"keymapping.add_layer", false, false, false},
    {"keymapping.rename_layer", false, false, true},
    {"keymapping.delete_layer", false, true, false},
    {"keymapping.move_layer", false, false, true},
    {"keymapping.set_mapping", false, false, false},
    {"keymapping.set_keyboard_stick", false, false, false},
    {"keymapping.remove_mapping", false, true, false},
    // 7. Android agent tools.
    {"agent.list_devices", true, false, true},
    {"agent.install", false, false, false},
    {"agent.deploy_profile", false, false, false},
    {"agent.get_operation", true, false, true},
    // 10. Help tools.
    {"help.list_topics", true, false, true},
    {"help.get_topic", true, false, true},
    // 11. Zizo tools, always last.
    {"zizo.profile.get_generation_context", true, false, true},
    {"zizo.profile.get_node_schema", true, false, true},
    {"zizo.asset.list", true, false, true},
    {"zizo.asset.get_template_preview", true, false, true},
    {"zizo.asset.get_model_info", true, false, true},
    {"zizo.asset.get_ocr_region_preview", true, false, true},
    {"zizo.asset.create_template_from_current_screen", false, false, false},
    {"zizo.asset.create_ocr_region_from_current_screen", false, false, false},
    {"zizo.asset.create_template_and_ocr_region_from_current_screen", false, false, false},
    {"zizo.context.list_devices", true, false, true},
    {"zizo.context.list_installed_packages", true, false, true},
    {"zizo.context.get_current_ui_tree", true, false, true},
    {"zizo.context.capture_current_screen", true, false, true},
    {"zizo.context.get_foreground_app", true, false, true},
    {"zizo.demonstration.list", true, false, true},
    {"zizo.demonstration.get_context", true, false, true},
    {"zizo.demonstration.get_frame", true, false, true},
    {"zizo.adb.shell", false, true, false},
    {"zizo.vision.test_match", true, false, true},
    {"zizo.vision.test_detect", true, false, true},
    {"zizo.vision.test_ocr", true, false, true},
    {"zizo.run.get_recent_state", true, false, true},
    {"zizo.profile.list", true, false, true},
    {"zizo.profile.get", true, false, true},
    {"zizo.profile.validate", true, false, true},
    {"zizo.profile.save", false, true, true},
};

} // namespace

class TestKorvanMcpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion("4.12.0");
    }

    void endpointBeforeAndAfterStart()
    {
        KorvanMCPServer server;
        QCOMPARE(KorvanMCPServer::defaultPort(), quint16(39231));
        QCOMPARE(server.endpointUrl(), QString("http://127.0.0.1:39231/mcp"));
        QVERIFY(!server.listening());
        QSignalSpy listening(&server, &KorvanMCPServer::listeningChanged);
        QVERIFY(server.start(0));
        QCOMPARE(listening.size(), 1);
        QVERIFY(server.listening());
        QCOMPARE(server.endpointUrl(), QString("http://127.0.0.1:%1/mcp").arg(QUrl(server.endpointUrl()).port()));
        QVERIFY(!server.endpointUrl().contains(":39231/"));
    }

    void portInUseIsReported()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        KorvanMCPServer server;
        QSignalSpy listening(&server, &KorvanMCPServer::listeningChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Automation MCP server failed to listen"));
        QVERIFY(!server.start(occupant.serverPort()));
        QVERIFY(!server.listening());
        QVERIFY(!server.listenError().isEmpty());
        QCOMPARE(listening.size(), 1);
        QCOMPARE(server.endpointUrl(), QString("http://127.0.0.1:39231/mcp"));
    }

    void tokenAndSetupTexts()
    {
        KorvanMCPServer server;
        const QString token = server.accessToken();
        QVERIFY(isValidMcpAccessToken(token));
        QFile file(defaultMcpAccessTokenPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), token.toLatin1());
        QVERIFY(mcpAccessTokenFileIsPrivate(defaultMcpAccessTokenPath()));
        {
            KorvanMCPServer again; // the next start keeps the token
            QCOMPARE(again.accessToken(), token);
        }

        QCOMPARE(server.claudeCodeSetupCommand(),
                 "claude mcp add --transport http --scope user korvan http://127.0.0.1:39231/mcp --header \"Authorization: Bearer "
                     + token + "\"");
        QCOMPARE(server.codexSetupConfig(), "[mcp_servers.korvan]\nurl = \"http://127.0.0.1:39231/mcp\"\nhttp_headers = { Authorization = \"Bearer "
                                                + token + "\" }");
        const QString desktop = server.claudeDesktopSetupConfig();
        QCOMPARE(desktop, QString("{\n"
                                  "  \"mcpServers\": {\n"
                                  "    \"korvan\": {\n"
                                  "      \"args\": [\n"
                                  "        \"-y\",\n"
                                  "        \"mcp-remote\",\n"
                                  "        \"http://127.0.0.1:39231/mcp\",\n"
                                  "        \"--header\",\n"
                                  "        \"Authorization:${KORVAN_MCP_AUTH}\"\n"
                                  "      ],\n"
                                  "      \"command\": \"npx\",\n"
                                  "      \"env\": {\n"
                                  "        \"KORVAN_MCP_AUTH\": \"Bearer %1\"\n"
                                  "      }\n"
                                  "    }\n"
                                  "  }\n"
                                  "}").arg(token));
    }

    void regeneratingTheTokenLocksOutTheOldOne()
    {
        KorvanMCPServer server;
        QVERIFY(server.start(0));
        const quint16 port = QUrl(server.endpointUrl()).port();
        const QByteArray oldToken = server.accessToken().toLatin1();
        const QByteArray ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}";
        QCOMPARE(exchange(port, postRequest(port, oldToken, ping)).status, 200);

        QSignalSpy changed(&server, &KorvanMCPServer::accessTokenChanged);
        server.regenerateAccessToken();
        QCOMPARE(changed.size(), 1);
        const QByteArray newToken = server.accessToken().toLatin1();
        QVERIFY(newToken != oldToken);
        QCOMPARE(exchange(port, postRequest(port, oldToken, ping)).status, 401);
        QCOMPARE(exchange(port, postRequest(port, newToken, ping)).status, 200);
        for (const QString &text : {server.claudeCodeSetupCommand(), server.codexSetupConfig(), server.claudeDesktopSetupConfig()}) {
            QVERIFY(text.contains(QString::fromLatin1(newToken)));
            QVERIFY(!text.contains(QString::fromLatin1(oldToken)));
        }
        QFile file(defaultMcpAccessTokenPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), newToken);
    }

    void initializeResult()
    {
        const QJsonObject result = KorvanMCPServer::buildInitializeResult();
        QCOMPARE(result.value("protocolVersion").toString(), QString("2025-06-18"));
        QCOMPARE(QJsonDocument(result.value("capabilities").toObject()).toJson(QJsonDocument::Compact), QByteArray("{\"tools\":{}}"));
        QCOMPARE(result.value("serverInfo").toObject(), QJsonObject({{"name", "korvan"}, {"version", "4.12.0"}}));
        const QString instructions = result.value("instructions").toString();
        QVERIFY(instructions.startsWith("Use this Korvan MCP server to operate the Korvan desktop app"));
        QVERIFY(instructions.endsWith("or write outside the profiles directory."));
        QVERIFY(instructions.contains("confirm before granting, revoking or stopping sharing. To edit key mapping"));
        QVERIFY(instructions.contains(QString("zizo.demonstration.list %1 get_context %1 get_frame").arg(QChar(0x2192))));
        QVERIFY(!instructions.contains('\n'));
    }

    void toolsListOrder()
    {
        KorvanMCPServer server;
        QStringList expected;
        for (const ExpectedTool &tool : kExpectedTools)
            expected << QLatin1String(tool.name);
        const QJsonArray tools = server.toolRegistry().listToolsJson();
        QStringList listed;
        for (const QJsonValue &tool : tools)
            listed << tool.toObject().value("name").toString();
        QCOMPARE(listed, expected);
        for (qsizetype i = 0; i < tools.size(); ++i) {
            const ExpectedTool &want = kExpectedTools[i];
            QCOMPARE(tools.at(i).toObject().value("annotations").toObject(),
                     (QJsonObject{{"readOnlyHint", want.readOnly}, {"destructiveHint", want.destructive},
                                  {"idempotentHint", want.idempotent}, {"openWorldHint", false}}));
        }
    }

    void providers()
    {
        KorvanMCPServer server;
        const KorvanMcpToolContext context = server.toolContext();
        QSignalSpy groups(&server, &KorvanMCPServer::deviceGroupManagerChanged);
        QSignalSpy runs(&server, &KorvanMCPServer::runLogProviderChanged);
        QSignalSpy network(&server, &KorvanMCPServer::deviceNetworkManagerChanged);
        server.setDeviceGroupManager(nullptr);
        QCOMPARE(groups.size(), 0);
        QVERIFY(!context.deviceGroupManager());

        auto manager = std::make_unique<QObject>();
        server.setDeviceGroupManager(manager.get());
        server.setDeviceGroupManager(manager.get());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(context.deviceGroupManager(), manager.get()); // a copy made earlier sees the latest
        QObject other;
        server.setDeviceGroupManager(&other);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(context.deviceGroupManager(), &other);
        server.setDeviceGroupManager(manager.get());
        manager.reset();
        QCOMPARE(groups.size(), 3);
        QVERIFY(!server.deviceGroupManager()); // destroyed: null without a signal
        QVERIFY(!context.deviceGroupManager());
        QCOMPARE(groups.size(), 3);

        QObject runLog, networkManager;
        server.setRunLogProvider(&runLog);
        server.setDeviceNetworkManager(&networkManager);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(network.size(), 1);
        QCOMPARE(context.runLogProvider(), &runLog);
        QCOMPARE(context.deviceNetworkManager(), &networkManager);
        server.setRunLogProvider(nullptr);
        QCOMPARE(runs.size(), 2);
        QVERIFY(!context.runLogProvider());
        QVERIFY(!KorvanMcpToolContext().deviceGroupManager());

        QSignalSpy saved(&server, &KorvanMCPServer::profileSavedByMcp);
        context.notifyProfileSaved("/data/profiles/a.json");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), QString("/data/profiles/a.json"));
    }

    void answersOverHttp_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expected"); // a piece of the answer
        QTest::newRow("malformed JSON") << QByteArray("{\"id\":1,") << 200 << QByteArray("\"code\":-32700,\"message\":\"Parse error: ");
        QTest::newRow("initialize") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2024-11-05\"}}")
                                    << 200 << QByteArray("\"protocolVersion\":\"2025-06-18\"");
        QTest::newRow("batch") << QByteArray("[{\"id\":1,\"method\":\"ping\"},{\"method\":\"notifications/initialized\"},{\"id\":2,\"method\":\"nope\"}]")
                               << 200 << QByteArray("[{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}},{\"error\":{\"code\":-32601,\"message\":\"Method not found: nope\"},\"id\":2,\"jsonrpc\":\"2.0\"}]");
        QTest::newRow("notification") << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}") << 202 << QByteArray();
        QTest::newRow("tool") << toolCall(4, "test.echo", {{"text", "hi"}}) << 200 << QByteArray("\\\"text\\\":\\\"hi\\\"");
        QTest::newRow("unknown tool") << toolCall(5, "nothing.here", {}) << 200 << QByteArray("Unknown tool: nothing.here");
    }
    void answersOverHttp()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, expected);
        KorvanMCPServer server;
        server.toolRegistry().registerTool({"test.echo", "Echo", mcpObjectSchema({{"text", mcpStringSchema("Text")}}, {}), true, false, true,
                                            [](const QJsonObject &args) {
                                                return KorvanMcpToolOutcome::immediate(mcpSuccessToolResult({{"text", args.value("text")}}));
                                            }});
        QVERIFY(server.start(0));
        const quint16 port = QUrl(server.endpointUrl()).port();
        const auto response = exchange(port, postRequest(port, server.accessToken().toLatin1(), body));
        QCOMPARE(response.status, status);
        QVERIFY2(response.body.contains(expected), response.body.constData());
        if (expected.isEmpty())
            QVERIFY(response.body.isEmpty());
    }

    void pausedServerRefusesAndLogs()
    {
        KorvanMCPServer server;
        int calls = 0;
        server.toolRegistry().registerTool({"test.change", "Change", mcpObjectSchema({}, {}), false, false, false, [&](const QJsonObject &) {
                                                ++calls;
                                                return KorvanMcpToolOutcome::immediate(mcpSuccessToolResult({{"success", true}}));
                                            }});
        QVERIFY(server.start(0));
        const quint16 port = QUrl(server.endpointUrl()).port();
        const QByteArray token = server.accessToken().toLatin1();
        auto *monitor = qobject_cast<KorvanMcpActivityMonitor *>(server.activity());
        QVERIFY(monitor);

        KorvanLogging::setDiagnosticsEnabled(true);
        QTest::ignoreMessage(QtDebugMsg, "automation mcp ai control paused true");
        monitor->setPaused(true);
        QTest::ignoreMessage(QtDebugMsg, "automation mcp tool call tool \"test.change\" status \"rejectedWhilePaused\" durationMs 0");
        auto response = exchange(port, postRequest(port, token, toolCall(1, "test.change", {})));
        QVERIFY(response.body.contains("The user paused AI control in Korvan."));
        QCOMPARE(calls, 0);

        QTest::ignoreMessage(QtDebugMsg, "automation mcp ai control paused false");
        monitor->setPaused(false);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^automation mcp tool call tool \"test.change\" status \"succeeded\" durationMs \\d+$"));
        response = exchange(port, postRequest(port, token, toolCall(2, "test.change", {})));
        QCOMPARE(envelopeOf(response).value("result").toObject().value("isError").toBool(true), false);
        QCOMPARE(calls, 1);
        QVERIFY(monitor->controlActive());
        QCOMPARE(monitor->lastControlToolName(), QString("test.change"));
        KorvanLogging::setDiagnosticsEnabled(false);
    }

    // Many clients at once on loopback, some without the token: every
    // authorised call is answered with its own result, and no unauthorised
    // request reaches a tool.
    void loadFromConcurrentClients()
    {
        constexpr int kClients = 32;
        constexpr int kCallsPerClient = 40;
        constexpr int kIntruders = 8;
        constexpr int kIntruderCalls = 20;

        KorvanMCPServer server;
        QMutex seenLock;
        QSet<QString> seen;
        auto record = [&](const QJsonObject &args) {
            const QMutexLocker locker(&seenLock);
            seen.insert(args.value("tag").toString());
            return mcpSuccessToolResult({{"tag", args.value("tag")}});
        };
        server.toolRegistry().registerTool({"load.echo", "Echo", mcpObjectSchema({}, {}), true, false, true,
                                            [&](const QJsonObject &args) { return KorvanMcpToolOutcome::immediate(record(args)); }});
        server.toolRegistry().registerTool({"load.pool", "Echo on the pool", mcpObjectSchema({}, {}), true, false, true,
                                            [&](const QJsonObject &args) {
                                                return KorvanMcpToolOutcome::deferred([&record, args] { return record(args); });
                                            }});
        QVERIFY(server.start(0));
        const quint16 port = QUrl(server.endpointUrl()).port();
        const QByteArray token = server.accessToken().toLatin1();

        std::atomic<int> answered{0}, wrong{0}, refused{0}, finishedThreads{0};
        std::vector<std::thread> threads;
        for (int client = 0; client < kClients; ++client) {
            threads.emplace_back([&, client] {
                for (int i = 0; i < kCallsPerClient; ++i) {
                    const int id = client * 1000 + i;
                    const QString tag = QStringLiteral("c%1-%2").arg(client).arg(i);
                    const QString tool = i % 4 == 0 ? QStringLiteral("load.pool") : QStringLiteral("load.echo");
                    const auto response = McpTestHttp::blockingExchange(port, postRequest(port, token, toolCall(id, tool, {{"tag", tag}})));
                    const QJsonObject envelope = envelopeOf(response);
                    const bool right = response.status == 200 && envelope.value("id").toInt() == id
                        && envelope.value("result").toObject().value("structuredContent").toObject().value("tag").toString() == tag;
                    (right ? answered : wrong)++;
                }
                ++finishedThreads;
            });
        }
        for (int intruder = 0; intruder < kIntruders; ++intruder) {
            threads.emplace_back([&, intruder] {
                for (int i = 0; i < kIntruderCalls; ++i) {
                    const QByteArray badToken = i % 2 ? QByteArray() : QByteArray(64, 'f');
                    const auto response = McpTestHttp::blockingExchange(
                        port, postRequest(port, badToken, toolCall(i, "load.echo", {{"tag", QStringLiteral("intruder%1").arg(intruder)}})));
                    if (response.status == 401)
                        ++refused;
                }
                ++finishedThreads;
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(finishedThreads.load() == kClients + kIntruders, 40000);
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(answered.load(), kClients * kCallsPerClient);
        QCOMPARE(refused.load(), kIntruders * kIntruderCalls);
        QCOMPARE(seen.size(), kClients * kCallsPerClient);
        for (const QString &tag : std::as_const(seen))
            QVERIFY(!tag.startsWith("intruder"));
    }
};

KORVAN_TEST_MAIN(TestKorvanMcpServer)
#include "tst_korvanmcpserver.moc"
