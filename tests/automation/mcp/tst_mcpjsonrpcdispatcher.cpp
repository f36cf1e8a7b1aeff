#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "automation/mcp/KorvanMcpJsonRpcDispatcher.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <stdexcept>

using namespace KorvanZizo;

namespace {

struct Answer
{
    int calls = 0;
    int status = 0;
    QByteArray body;
    QJsonValue json() const
    {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
};

QJsonObject ok(const QString &what)
{
    return mcpSuccessToolResult(QJsonObject{{"success", true}, {"what", what}});
}

// Registry, monitor and dispatcher with tools that show what the dispatcher does.
struct Fixture
{
    KorvanMcpToolRegistry registry;
    KorvanMcpActivityMonitor monitor;
    KorvanMcpJsonRpcDispatcher dispatcher{&registry, [] { return QJsonObject{{"protocolVersion", "2025-06-18"}}; }, &monitor};
    int handlerCalls = 0;
    QSemaphore release;
    std::atomic<bool> workRan{false};
    Qt::HANDLE workThread = nullptr;

    Fixture()
    {
        auto add = [this](const QString &name, bool readOnly, std::function<KorvanMcpToolOutcome(const QJsonObject &)> handler) {
            registry.registerTool({name, name, mcpObjectSchema({}, {}), readOnly, false, false, std::move(handler)});
        };
        add("test.read", true, [this](const QJsonObject &args) {
            ++handlerCalls;
            return KorvanMcpToolOutcome::immediate(ok(args.value("say").toString()));
        });
        add("test.fail", false, [this](const QJsonObject &) {
            ++handlerCalls;
            return KorvanMcpToolOutcome::immediate(mcpErrorToolResult({{"success", false}, {"errorMessage", "no"}}));
        });
        add("test.noflag", false, [this](const QJsonObject &) {
            ++handlerCalls;
            return KorvanMcpToolOutcome::immediate(QJsonObject{{"content", QJsonArray()}});
        });
        add("test.deferred", false, [this](const QJsonObject &) {
            ++handlerCalls;
            return KorvanMcpToolOutcome::deferred([this] {
                workThread = QThread::currentThreadId();
                release.acquire();
                workRan = true;
                return ok("deferred");
            });
        });
        add("test.throws", false, [this](const QJsonObject &) {
            ++handlerCalls;
            return KorvanMcpToolOutcome::deferred([]() -> QJsonObject { throw std::runtime_error("disk gone"); });
        });
        add("test.handlerThrows", false, [this](const QJsonObject &) -> KorvanMcpToolOutcome {
            ++handlerCalls;
            throw std::runtime_error("bad state");
        });
        add("test.noHandler", true, {});
    }

    Answer send(const QByteArray &body, bool wait = true)
    {
        auto answer = std::make_shared<Answer>();
        dispatcher.handleRequestBody(body, [answer](int status, const QByteArray &reply) {
            ++answer->calls;
            answer->status = status;
            answer->body = reply;
        });
        if (wait && answer->calls == 0)
            (void)QTest::qWaitFor([&] { return answer->calls > 0; }, 5000);
        return *answer;
    }
};

QByteArray call(const QByteArray &tool, int id = 1, const QByteArray &arguments = "{}")
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool
        + "\",\"arguments\":" + arguments + "}}";
}

QString toolText(const QJsonValue &envelope)
{
    return envelope.toObject().value("result").toObject().value("content").toArray().at(0).toObject().value("text").toString();
}

} // namespace

class TestMcpJsonRpcDispatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void envelopes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("ping") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}") << 200
                              << QByteArray("{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}");
        QTest::newRow("string id") << QByteArray("{\"id\":\"a-1\",\"method\":\"ping\"}") << 200
                                   << QByteArray("{\"id\":\"a-1\",\"jsonrpc\":\"2.0\",\"result\":{}}");
        QTest::newRow("null id is a request") << QByteArray("{\"id\":null,\"method\":\"ping\"}") << 200
                                              << QByteArray("{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}");
        QTest::newRow("initialize ignores params")
            << QByteArray("{\"id\":0,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"1999-01-01\"}}") << 200
            << QByteArray("{\"id\":0,\"jsonrpc\":\"2.0\",\"result\":{\"protocolVersion\":\"2025-06-18\"}}");
        QTest::newRow("notification") << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}") << 202 << QByteArray();
        QTest::newRow("missing method with id") << QByteArray("{\"id\":3}") << 200
                                                << QByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":3,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("neither id nor method") << QByteArray("{\"jsonrpc\":\"2.0\"}") << 200
                                               << QByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":null,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("method not a string") << QByteArray("{\"id\":4,\"method\":7}") << 200
                                             << QByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":4,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("unknown method") << QByteArray("{\"id\":5,\"method\":\"resources/list\"}") << 200
                                        << QByteArray("{\"error\":{\"code\":-32601,\"message\":\"Method not found: resources/list\"},\"id\":5,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("method case matters") << QByteArray("{\"id\":6,\"method\":\"Ping\"}") << 200
                                             << QByteArray("{\"error\":{\"code\":-32601,\"message\":\"Method not found: Ping\"},\"id\":6,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("scalar body") << QByteArray("42") << 200
                                     << QByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":null,\"jsonrpc\":\"2.0\"}");
        QTest::newRow("empty batch") << QByteArray("[]") << 202 << QByteArray();
        QTest::newRow("batch of notifications") << QByteArray("[{\"method\":\"a\"},{\"method\":\"tools/call\",\"params\":{\"name\":\"test.read\"}}]")
                                                << 202 << QByteArray();
        QTest::newRow("batch with a non-object")
            << QByteArray("[1,{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}]") << 200
            << QByteArray("[{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":null,\"jsonrpc\":\"2.0\"},{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}]");
        QTest::newRow("batch skips notifications")
            << QByteArray("[{\"method\":\"x\"},{\"id\":8,\"method\":\"ping\"}]") << 200 << QByteArray("[{\"id\":8,\"jsonrpc\":\"2.0\",\"result\":{}}]");
    }
    void envelopes()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture fixture;
        const Answer reply = fixture.send(request);
        QCOMPARE(reply.calls, 1);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, answer);
        QCOMPARE(fixture.handlerCalls, 0);
    }

    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"id\":1,\"method\":\"pi");
    }
    void parseErrors()
    {
        QFETCH(QByteArray, request);
        Fixture fixture;
        const Answer reply = fixture.send(request);
        QCOMPARE(reply.status, 200);
        const QJsonObject envelope = reply.json().toObject();
        QVERIFY(envelope.value("id").isNull());
        QCOMPARE(envelope.value("error").toObject().value("code").toInt(), -32700);
        QVERIFY(envelope.value("error").toObject().value("message").toString().startsWith("Parse error: "));
        QVERIFY(envelope.value("error").toObject().value("message").toString().size() > 13);
    }

    void toolsListInRegistrationOrder()
    {
        Fixture fixture;
        const QJsonObject result = fixture.send("{\"id\":1,\"method\":\"tools/list\",\"params\":{\"cursor\":\"x\"}}").json().toObject().value("result").toObject();
        QCOMPARE(result.keys(), QStringList{"tools"});
        const QJsonArray tools = result.value("tools").toArray();
        QCOMPARE(tools.size(), fixture.registry.size());
        QCOMPARE(tools.first().toObject().value("name").toString(), QString("test.read"));
        QCOMPARE(tools.last().toObject().value("name").toString(), QString("test.noHandler"));
    }

    void toolCalls()
    {
        Fixture fixture;
        QSignalSpy finished(&fixture.monitor, &KorvanMcpActivityMonitor::callFinished);
        Answer reply = fixture.send(call("test.read", 1, "{\"say\":\"hi\"}"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().toObject().value("result").toObject(), ok("hi"));
        QCOMPARE(finished.last().at(1).toString(), QString("succeeded"));

        reply = fixture.send(call("test.fail"));
        QCOMPARE(reply.json().toObject().value("result").toObject().value("isError").toBool(), true);
        QCOMPARE(finished.last().at(1).toString(), QString("failed"));

        fixture.send(call("test.noflag"));
        QCOMPARE(finished.last().at(1).toString(), QString("succeeded"));
        QCOMPARE(fixture.handlerCalls, 3);

        // A call without an id is a notification: the tool never runs.
        reply = fixture.send("{\"method\":\"tools/call\",\"params\":{\"name\":\"test.read\"}}");
        QCOMPARE(reply.status, 202);
        QCOMPARE(fixture.handlerCalls, 3);
    }

    void unknownTools_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("text");
        QTest::newRow("unregistered") << call("test.nothing") << QString("Unknown tool: test.nothing");
        QTest::newRow("no params") << QByteArray("{\"id\":2,\"method\":\"tools/call\"}") << QString("Unknown tool: ");
        QTest::newRow("name not a string") << QByteArray("{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":3}}") << QString("Unknown tool: ");
    }
    void unknownTools()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, text);
        for (const bool paused : {false, true}) {
            Fixture fixture;
            fixture.monitor.setPaused(paused);
            QSignalSpy finished(&fixture.monitor, &KorvanMcpActivityMonitor::callFinished);
            const QJsonValue envelope = fixture.send(request).json();
            QCOMPARE(toolText(envelope), text);
            QCOMPARE(envelope.toObject().value("result").toObject().value("isError").toBool(), true);
            QCOMPARE(envelope.toObject().value("result").toObject().value("structuredContent").toObject(),
                     QJsonObject({{"success", false}, {"errorMessage", text}}));
            QCOMPARE(finished.size(), 0);
        }
    }

    void pausedRefusesEveryTool()
    {
        Fixture fixture;
        fixture.monitor.setPaused(true);
        QSignalSpy finished(&fixture.monitor, &KorvanMcpActivityMonitor::callFinished);
        const QJsonValue envelope = fixture.send(call("test.read")).json();
        QCOMPARE(toolText(envelope), KorvanMcpJsonRpcDispatcher::pausedMessage());
        QCOMPARE(fixture.handlerCalls, 0);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.last().at(1).toString(), QString("rejectedWhilePaused"));
        fixture.monitor.setPaused(false);
        QCOMPARE(toolText(fixture.send(call("test.read", 2, "{\"say\":\"again\"}")).json()), QString("{\"success\":true,\"what\":\"again\"}"));
    }

    void deferredRunsOnThePoolAndAnswersOnTheMainThread()
    {
        Fixture fixture;
        QSignalSpy finished(&fixture.monitor, &KorvanMcpActivityMonitor::callFinished);
        QThread *answeredOn = nullptr;
        int calls = 0;
        QByteArray body;
        fixture.dispatcher.handleRequestBody(call("test.deferred", 9), [&](int, const QByteArray &reply) {
            ++calls;
            body = reply;
            answeredOn = QThread::currentThread();
        });
        QCOMPARE(calls, 0);
        QVERIFY(fixture.monitor.controlActive());
        QTest::qWait(20);
        QCOMPARE(calls, 0);
        QCOMPARE(finished.size(), 0);
        fixture.release.release();
        QTRY_COMPARE(calls, 1);
        QCOMPARE(answeredOn, QThread::currentThread());
        QVERIFY(fixture.workThread != QThread::currentThreadId());
        QCOMPARE(QJsonDocument::fromJson(body).object().value("result").toObject(), ok("deferred"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.last().at(1).toString(), QString("succeeded"));
        QVERIFY(finished.last().at(2).toLongLong() >= 20);
    }

    void batchWaitsForItsSlowestElement()
    {
        Fixture fixture;
        auto answer = std::make_shared<Answer>();
        fixture.dispatcher.handleRequestBody("[" + call("test.deferred", 1) + ",{\"id\":2,\"method\":\"ping\"}]",
                                             [answer](int status, const QByteArray &reply) {
                                                 ++answer->calls;
                                                 answer->status = status;
                                                 answer->body = reply;
                                             });
        QTest::qWait(20);
        QCOMPARE(answer->calls, 0);
        fixture.release.release();
        QTRY_COMPARE(answer->calls, 1);
        const QJsonArray entries = answer->json().toArray();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value("id").toInt(), 1);
        QCOMPARE(entries.at(0).toObject().value("result").toObject(), ok("deferred"));
        QCOMPARE(entries.at(1).toObject().value("id").toInt(), 2);
    }

    void failuresStillAnswerAndEndTheActivity_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QString>("text");
        QTest::newRow("work throws") << QByteArray("test.throws") << QString("Tool test.throws failed: disk gone");
        QTest::newRow("handler throws") << QByteArray("test.handlerThrows") << QString("Tool test.handlerThrows failed: bad state");
        QTest::newRow("no handler") << QByteArray("test.noHandler") << QString("Tool test.noHandler failed: bad_function_call");
    }
    void failuresStillAnswerAndEndTheActivity()
    {
        QFETCH(QByteArray, tool);
        QFETCH(QString, text);
        Fixture fixture;
        QSignalSpy finished(&fixture.monitor, &KorvanMcpActivityMonitor::callFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Korvan MCP tool failed with an exception"));
        const Answer reply = fixture.send(call(tool));
        QCOMPARE(reply.calls, 1);
        QCOMPARE(reply.status, 200);
        QVERIFY2(toolText(reply.json()).startsWith(text), qPrintable(toolText(reply.json())));
        QCOMPARE(reply.json().toObject().value("result").toObject().value("isError").toBool(), true);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.last().at(1).toString(), QString("failed"));
    }

    void withoutMonitorCallsStillRun()
    {
        KorvanMcpToolRegistry registry;
        registry.registerTool({"t", "t", {}, false, false, false, [](const QJsonObject &) { return KorvanMcpToolOutcome::immediate(ok("t")); }});
        QByteArray body;
        {
            auto monitor = std::make_unique<KorvanMcpActivityMonitor>();
            monitor->setPaused(true);
            KorvanMcpJsonRpcDispatcher dispatcher(&registry, {}, monitor.get());
            monitor.reset(); // gone: no pause check, no records
            dispatcher.handleRequestBody(call("t"), [&](int, const QByteArray &reply) { body = reply; });
        }
        QCOMPARE(QJsonDocument::fromJson(body).object().value("result").toObject(), ok("t"));
    }

    void destroyedDispatcherSendsNothingLater()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        KorvanMcpToolRegistry registry;
        registry.registerTool({"slow", "slow", {}, false, false, false, [gate, done](const QJsonObject &) {
                                   return KorvanMcpToolOutcome::deferred([gate, done] {
                                       gate->acquire();
                                       *done = true;
                                       return ok("slow");
                                   });
                               }});
        int calls = 0;
        auto dispatcher = std::make_unique<KorvanMcpJsonRpcDispatcher>(&registry, std::function<QJsonObject()>(), nullptr);
        dispatcher->handleRequestBody(call("slow"), [&](int, const QByteArray &) { ++calls; });
        dispatcher.reset();
        gate->release();
        QTRY_VERIFY(done->load());
        QTest::qWait(20);
        QCOMPARE(calls, 0);
    }
};

KORVAN_TEST_MAIN(TestMcpJsonRpcDispatcher)
#include "tst_mcpjsonrpcdispatcher.moc"
