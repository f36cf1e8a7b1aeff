#pragma once

// The official MCP SDK client run with Node.js (mcp_calls.mjs). Build the test
// with the KORVAN_NODE / KORVAN_MCP_CLIENT_DIR definitions and the mcp_sdk
// fixture (tests/automation/mcp/CMakeLists.txt).

#include "automation/mcp/KorvanMCPServer.h"
#include "support/SlowMachine.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace McpDeviceTest {

inline const int kWaitMs = KorvanTest::scaledMs(15000);

// The official MCP SDK client in a Node.js process (mcp_calls.mjs), over
// Streamable HTTP with the bearer token or over stdio through a program it
// starts. Each run() sends one list of calls and returns the answers; the
// Qt event loop runs while it waits, so the server answers.
class SdkClient
{
public:
    ~SdkClient() { finish(); }

    bool startHttp(const KorvanZizo::KorvanMCPServer &server) { return startHttp(server.endpointUrl(), server.accessToken()); }
    bool startHttp(const QString &endpointUrl, const QString &accessToken)
    {
        return start({QStringLiteral("http"), endpointUrl, accessToken});
    }
    bool startStdio(const QJsonObject &launch)
    {
        return start({QStringLiteral("stdio"), QString::fromUtf8(QJsonDocument(launch).toJson(QJsonDocument::Compact))});
    }
    // What the client saw when it connected (server version, capabilities).
    QJsonObject hello() const { return m_hello; }

    QJsonArray run(const QJsonArray &calls)
    {
        send(calls);
        return receive();
    }
    // run() in two halves, so that another client can call meanwhile.
    void send(const QJsonArray &calls) { m_node.write(QJsonDocument(calls).toJson(QJsonDocument::Compact) + '\n'); }
    QJsonArray receive()
    {
        const QByteArray line = nextLine(kWaitMs * 4);
        return QJsonDocument::fromJson(line).array();
    }
    QJsonObject call(const QString &tool, const QJsonObject &arguments = {})
    {
        return run({QJsonObject{{"tool", tool}, {"arguments", arguments}}}).at(0).toObject();
    }
    // The structured result of one tool call.
    QJsonObject structured(const QString &tool, const QJsonObject &arguments = {})
    {
        return call(tool, arguments).value("structuredContent").toObject();
    }
    QByteArray errors() { return m_node.readAllStandardError(); }

    void finish()
    {
        if (m_node.state() == QProcess::NotRunning)
            return;
        m_node.closeWriteChannel();
        if (!QTest::qWaitFor([this] { return m_node.state() == QProcess::NotRunning; }, kWaitMs)) {
            m_node.kill();
            m_node.waitForFinished(5000);
        }
    }

private:
    bool start(const QStringList &arguments)
    {
        m_node.setWorkingDirectory(QStringLiteral(KORVAN_MCP_CLIENT_DIR));
        m_node.start(QStringLiteral(KORVAN_NODE), QStringList{QStringLiteral(KORVAN_MCP_CLIENT_DIR "/mcp_calls.mjs")} + arguments);
        if (!m_node.waitForStarted(kWaitMs))
            return false;
        // Over stdio the client first starts the bridge with npx, which on a
        // loaded machine takes far longer than a call.
        const QByteArray line = nextLine(KorvanTest::scaledMs(150000));
        m_hello = QJsonDocument::fromJson(line).object();
        if (m_hello.isEmpty())
            qWarning().noquote() << "MCP client did not connect:" << line << m_node.readAllStandardError();
        return !m_hello.isEmpty();
    }
    // Waits for one whole line on standard output; empty when none comes.
    QByteArray nextLine(int limitMs)
    {
        const bool gotLine = QTest::qWaitFor(
            [this] {
                m_buffer += m_node.readAllStandardOutput();
                return m_buffer.contains('\n') || m_node.state() == QProcess::NotRunning;
            },
            limitMs);
        const qsizetype end = m_buffer.indexOf('\n');
        if (!gotLine || end < 0)
            return {};
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }

    QProcess m_node;
    QByteArray m_buffer;
    QJsonObject m_hello;
};

} // namespace McpDeviceTest
