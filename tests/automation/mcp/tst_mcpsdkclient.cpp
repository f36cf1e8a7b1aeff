#include "automation/mcp/KorvanMCPServer.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>

using namespace KorvanZizo;

// The official MCP TypeScript SDK client, run with Node.js, against the real
// server with its bearer token.
class TestMcpSdkClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sdkClientSession()
    {
        QCoreApplication::setApplicationVersion("4.12.0");
        KorvanMCPServer server;
        std::atomic<int> deferredRuns{0};
        server.toolRegistry().registerTool(
            {"test.echo", "Returns its text.", mcpObjectSchema({{"text", mcpStringSchema("Text to return.")}}, {"text"}), true, false, true,
             [](const QJsonObject &args) {
                 return KorvanMcpToolOutcome::immediate(mcpSuccessToolResult({{"success", true}, {"text", args.value("text")}}));
             }});
        server.toolRegistry().registerTool(
            {"test.deferred", "Returns its text after a delay, from the thread pool.",
             mcpObjectSchema({{"text", mcpStringSchema("Text to return.")}, {"delayMs", mcpIntegerSchema("Delay.", 0, 1000)}}, {}),
             false, false, false, [&deferredRuns](const QJsonObject &args) {
                 const int delay = args.value("delayMs").toInt();
                 const QJsonValue text = args.value("text");
                 return KorvanMcpToolOutcome::deferred([delay, text, &deferredRuns] {
                     QThread::msleep(delay);
                     ++deferredRuns;
                     return mcpSuccessToolResult({{"success", true}, {"text", text}, {"deferred", true}});
                 });
             }});
        QVERIFY(server.start(0));

        QProcess node;
        node.setWorkingDirectory(QStringLiteral(KORVAN_MCP_CLIENT_DIR));
        node.start(QStringLiteral(KORVAN_NODE), {QStringLiteral(KORVAN_MCP_CLIENT_DIR "/sdk_client.mjs"), server.endpointUrl(), server.accessToken()});
        QVERIFY2(node.waitForStarted(5000), qPrintable(node.errorString()));
        QSignalSpy finished(&node, &QProcess::finished);
        QVERIFY(finished.wait(45000));
        const QByteArray errors = node.readAllStandardError();
        QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0, errors.constData());
        const QByteArray output = node.readAllStandardOutput().trimmed();
        QJsonParseError parseError;
        const QJsonObject seen = QJsonDocument::fromJson(output.split('\n').last(), &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, output.constData());

        QCOMPARE(seen.value("protocolVersion").toString(), QString("2025-06-18"));
        QCOMPARE(seen.value("serverVersion").toObject(), QJsonObject({{"name", "korvan"}, {"version", "4.12.0"}}));
        QVERIFY(seen.value("serverCapabilities").toObject().contains("tools"));
        QVERIFY(seen.value("instructions").toString().startsWith("Use this Korvan MCP server"));

        // The server's own tools come first, then the test's two, registered
        // last; only the flow tools, which always close the list, follow them.
        const QJsonArray allTools = seen.value("tools").toArray();
        QCOMPARE(allTools.size(), server.toolRegistry().size());
        qsizetype echoAt = -1;
        for (qsizetype i = 0; i < allTools.size(); ++i) {
            if (allTools.at(i).toObject().value("name").toString() == QLatin1String("test.echo"))
                echoAt = i;
        }
        QVERIFY(echoAt >= 0 && echoAt + 1 < allTools.size());
        for (qsizetype i = echoAt + 2; i < allTools.size(); ++i)
            QVERIFY(allTools.at(i).toObject().value("name").toString().startsWith("zizo."));
        const QJsonArray tools{allTools.at(echoAt), allTools.at(echoAt + 1)};
        QCOMPARE(tools.at(0).toObject().value("name").toString(), QString("test.echo"));
        QCOMPARE(tools.at(0).toObject().value("inputSchema").toObject().value("required").toArray(), QJsonArray({"text"}));
        QCOMPARE(tools.at(0).toObject().value("annotations").toObject().value("readOnlyHint").toBool(), true);
        QCOMPARE(tools.at(1).toObject().value("name").toString(), QString("test.deferred"));

        const QJsonObject echo = seen.value("echo").toObject();
        QCOMPARE(echo.value("isError").toBool(true), false);
        QCOMPARE(echo.value("structuredContent").toObject().value("text").toString(), QString("hello from the SDK"));
        QCOMPARE(echo.value("content").toArray().at(0).toObject().value("type").toString(), QString("text"));

        const QJsonObject deferred = seen.value("deferred").toObject();
        QCOMPARE(deferred.value("isError").toBool(true), false);
        QCOMPARE(deferred.value("structuredContent").toObject().value("text").toString(), QString("later"));
        QCOMPARE(deferred.value("structuredContent").toObject().value("deferred").toBool(), true);

        const QJsonObject unknown = seen.value("unknown").toObject();
        QCOMPARE(unknown.value("isError").toBool(), true);
        QCOMPARE(unknown.value("content").toArray().at(0).toObject().value("text").toString(), QString("Unknown tool: test.missing"));

        QJsonArray expectedParallel;
        for (int i = 0; i < 20; ++i)
            expectedParallel.append(QStringLiteral("p%1").arg(i));
        QCOMPARE(seen.value("parallel").toArray(), expectedParallel);
        QCOMPARE(deferredRuns.load(), 11);

        // Without the right token the SDK never gets past the transport.
        QVERIFY2(seen.value("wrongToken").toString().contains("Missing or invalid Korvan MCP access token"), qPrintable(seen.value("wrongToken").toString()));
        QVERIFY2(seen.value("noToken").toString().contains("Missing or invalid Korvan MCP access token"), qPrintable(seen.value("noToken").toString()));
    }
};

KORVAN_TEST_MAIN(TestMcpSdkClient)
#include "tst_mcpsdkclient.moc"
