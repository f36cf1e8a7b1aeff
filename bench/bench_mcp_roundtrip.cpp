// Round trip of an MCP "tools/call" on a trivial tool over loopback HTTP,
// one client at a time and 16 at once, for Korvan's server (tool answered on
// the main thread, and deferred to the thread pool) and for a minimal server
// of the official MCP TypeScript SDK run with Node.js in the same run.
// Counters: p50_us and p99_us per call, calls_per_s.
#include "McpTestHttp.h"
#include "automation/mcp/KorvanMCPServer.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace KorvanZizo;

namespace {

enum class Target { KorvanImmediate, KorvanDeferred, Sdk };

struct Endpoint
{
    quint16 port = 0;
    QByteArray token;
    QByteArray tool;
    QString error;
};

// Korvan's server on its own thread with its own event loop, as the
// program's main thread would run it.
class KorvanSide
{
public:
    KorvanSide()
    {
        // The access token file goes to a private folder, not the user's.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "bench_mcp_roundtrip";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this] {
            m_server = new KorvanMCPServer;
            const QJsonObject result = mcpSuccessToolResult({{QStringLiteral("success"), true}});
            m_server->toolRegistry().registerTool({QStringLiteral("bench.echo"), QStringLiteral("Returns a fixed result."),
                                                   mcpObjectSchema({}, {}), true, false, true,
                                                   [result](const QJsonObject &) { return KorvanMcpToolOutcome::immediate(result); }});
            m_server->toolRegistry().registerTool({QStringLiteral("bench.pool"), QStringLiteral("Returns a fixed result from the pool."),
                                                   mcpObjectSchema({}, {}), true, false, true, [result](const QJsonObject &) {
                                                       return KorvanMcpToolOutcome::deferred([result] { return result; });
                                                   }});
            m_server->start(0);
            m_port = quint16(QUrl(m_server->endpointUrl()).port());
            m_token = m_server->accessToken().toLatin1();
        }, Qt::BlockingQueuedConnection);
    }
    ~KorvanSide()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Endpoint endpoint(const QByteArray &tool) const { return {m_port, m_token, tool, {}}; }

private:
    QTemporaryDir m_data;
    std::unique_ptr<QCoreApplication> m_app;
    QThread m_thread;
    QObject m_context;
    KorvanMCPServer *m_server = nullptr;
    quint16 m_port = 0;
    QByteArray m_token;
};

// node with the SDK's server, from the build tree where the tests installed the SDK.
class SdkSide
{
public:
    SdkSide()
    {
        const QString folder = QStringLiteral(KORVAN_MCP_CLIENT_DIR);
        if (!QFileInfo::exists(folder + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json"))) {
            m_error = QStringLiteral("MCP SDK not installed in %1; run the test suite first (ctest -R mcp_sdk_install)").arg(folder);
            return;
        }
        m_node.setWorkingDirectory(folder);
        m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_node.start(QStringLiteral(KORVAN_NODE), {folder + QStringLiteral("/mcp_sdk_server.mjs")});
        if (!m_node.waitForStarted(5000) || !m_node.waitForReadyRead(15000)) {
            m_error = QStringLiteral("node with the SDK server did not start: %1").arg(m_node.errorString());
            return;
        }
        m_port = quint16(QJsonDocument::fromJson(m_node.readLine()).object().value(QStringLiteral("port")).toInt());
        if (m_port == 0)
            m_error = QStringLiteral("the SDK server reported no port");
    }
    ~SdkSide()
    {
        m_node.closeWriteChannel(); // the server exits when its input ends
        if (!m_node.waitForFinished(5000))
            m_node.kill();
    }
    Endpoint endpoint() const { return {m_port, {}, QByteArrayLiteral("bench.echo"), m_error}; }

private:
    QProcess m_node;
    quint16 m_port = 0;
    QString m_error;
};

KorvanSide &korvan()
{
    static KorvanSide side;
    return side;
}

SdkSide &sdk()
{
    static SdkSide side;
    return side;
}

Endpoint endpointFor(Target target)
{
    switch (target) {
    case Target::KorvanImmediate: return korvan().endpoint("bench.echo");
    case Target::KorvanDeferred: return korvan().endpoint("bench.pool");
    case Target::Sdk: return sdk().endpoint();
    }
    return {};
}

QByteArray callRequest(const Endpoint &endpoint, int id)
{
    const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
        + R"(,"method":"tools/call","params":{"name":")" + endpoint.tool + R"(","arguments":{}}})";
    QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(endpoint.port) + "\r\n";
    if (!endpoint.token.isEmpty())
        request += "Authorization: Bearer " + endpoint.token + "\r\n";
    request += "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\nConnection: close\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return request + body;
}

// One call; the microseconds it took, or nothing when the answer was wrong.
std::optional<double> timedCall(const Endpoint &endpoint, const QByteArray &request)
{
    const auto start = std::chrono::steady_clock::now();
    const McpTestHttp::Response response = McpTestHttp::blockingExchange(endpoint.port, request);
    const auto end = std::chrono::steady_clock::now();
    if (response.status != 200 || !response.body.contains(R"("success":true)"))
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(end - start).count();
}

void setPercentiles(benchmark::State &state, std::vector<double> &latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void toolCallRoundTrip(benchmark::State &state, Target target)
{
    const Endpoint endpoint = endpointFor(target);
    if (!endpoint.error.isEmpty()) {
        state.SkipWithError(endpoint.error.toStdString());
        return;
    }
    std::vector<double> latencies;
    int id = 0;
    for (auto _ : state) {
        const std::optional<double> micros = timedCall(endpoint, callRequest(endpoint, ++id));
        if (!micros) {
            state.SkipWithError("a call was not answered with the tool's result");
            return;
        }
        latencies.push_back(*micros);
    }
    setPercentiles(state, latencies);
    state.counters["calls_per_s"] = benchmark::Counter(double(latencies.size()), benchmark::Counter::kIsRate);
}

void toolCallsFrom16Clients(benchmark::State &state, Target target)
{
    constexpr int kClients = 16;
    constexpr int kCallsPerClient = 100;
    const Endpoint endpoint = endpointFor(target);
    if (!endpoint.error.isEmpty()) {
        state.SkipWithError(endpoint.error.toStdString());
        return;
    }
    std::vector<double> latencies;
    std::mutex latenciesLock;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int client = 0; client < kClients; ++client) {
            clients.emplace_back([&, client] {
                std::vector<double> mine;
                for (int i = 0; i < kCallsPerClient; ++i) {
                    const std::optional<double> micros = timedCall(endpoint, callRequest(endpoint, client * kCallsPerClient + i));
                    if (micros)
                        mine.push_back(*micros);
                    else
                        ++failures;
                }
                const std::lock_guard<std::mutex> locker(latenciesLock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread &client : clients)
            client.join();
    }
    if (failures.load() != 0) {
        state.SkipWithError("calls were not answered with the tool's result");
        return;
    }
    state.counters["calls_per_s"] = benchmark::Counter(double(latencies.size()), benchmark::Counter::kIsRate);
    setPercentiles(state, latencies);
}

} // namespace

BENCHMARK_CAPTURE(toolCallRoundTrip, korvan, Target::KorvanImmediate)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(toolCallRoundTrip, korvan_deferred, Target::KorvanDeferred)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(toolCallRoundTrip, sdk, Target::Sdk)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(toolCallsFrom16Clients, korvan, Target::KorvanImmediate)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(toolCallsFrom16Clients, korvan_deferred, Target::KorvanDeferred)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(toolCallsFrom16Clients, sdk, Target::Sdk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
