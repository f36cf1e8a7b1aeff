#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

namespace KorvanZizo {

class KorvanMcpActivityMonitor;
class KorvanMcpToolRegistry;

// Turns the body of one accepted MCP request (a JSON-RPC 2.0 message or a
// batch) into exactly one answer: 200 with a compact JSON body, or 202 with
// an empty body when nothing needs an answer.
class KorvanMcpJsonRpcDispatcher : public QObject
{
    Q_OBJECT

public:
    using ResponseCallback = std::function<void(int statusCode, const QByteArray &body)>;
    // An undefined value means the message gets no response.
    using JsonRpcReply = std::function<void(const QJsonValue &response)>;
    using ToolResultReply = std::function<void(const QJsonObject &toolResult)>;

    static constexpr int kParseError = -32700;
    static constexpr int kInvalidRequest = -32600;
    static constexpr int kMethodNotFound = -32601;

    KorvanMcpJsonRpcDispatcher(KorvanMcpToolRegistry *registry, std::function<QJsonObject()> initializeResultProvider,
                               KorvanMcpActivityMonitor *monitor, QObject *parent = nullptr);

    // Calls respond exactly once, now or after deferred tool work, on this
    // object's thread.
    void handleRequestBody(const QByteArray &body, const ResponseCallback &respond);
    void handleBatch(const QJsonArray &batch, const ResponseCallback &respond);
    void dispatchJsonRpcRequest(const QJsonObject &message, const JsonRpcReply &reply);
    void callTool(const QJsonObject &params, const ToolResultReply &reply);

    static QString pausedMessage();

private:
    struct BatchState;

    static QJsonObject makeResultResponse(const QJsonValue &id, const QJsonValue &result);
    static QJsonObject makeErrorResponse(const QJsonValue &id, int code, const QString &message);
    static QByteArray serializeResponse(const QJsonValue &value);
    static QJsonObject makeToolErrorResult(const QString &message);
    static void completeBatchEntry(const std::shared_ptr<BatchState> &state);

    KorvanMcpToolRegistry *m_toolRegistry = nullptr;
    std::function<QJsonObject()> m_initializeResultProvider;
    QPointer<KorvanMcpActivityMonitor> m_activityMonitor;
};

} // namespace KorvanZizo
