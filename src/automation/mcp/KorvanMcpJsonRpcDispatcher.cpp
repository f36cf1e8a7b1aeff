#include "automation/mcp/KorvanMcpJsonRpcDispatcher.h"

#include "app/LogCategories.h"
#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpToolResult.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QJsonDocument>
#include <QtCore/QThreadPool>

#include <exception>
#include <optional>

namespace KorvanZizo {

namespace {

const QString kJsonRpcVersion = QStringLiteral("2.0");

bool isErrorResult(const QJsonObject &toolResult)
{
    return toolResult.value(QStringLiteral("isError")).toBool(false);
}

// Runs a tool's work so that it always yields a tool result: a handler that
// throws must not leave its call unanswered.
template<typename Work>
QJsonObject guardedToolWork(const QString &toolName, Work &&work)
{
    QString failure;
    try {
        return work();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    qCWarning(logAutomation) << "Korvan MCP tool failed with an exception" << toolName << failure;
    return mcpErrorToolResult(QJsonObject{
        {QStringLiteral("success"), false},
        {QStringLiteral("errorMessage"), QStringLiteral("Tool %1 failed: %2").arg(toolName, failure)},
    });
}

// The document parser takes only objects and arrays at the top; a lone
// number, string, boolean or null is valid JSON all the same.
bool isJsonScalar(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return false;
    const QJsonValue value = wrapped.array().first();
    return !value.isArray() && !value.isObject();
}

} // namespace

struct KorvanMcpJsonRpcDispatcher::BatchState
{
    QList<QJsonValue> results;
    qsizetype remaining = 0;
    ResponseCallback respond;
};

KorvanMcpJsonRpcDispatcher::KorvanMcpJsonRpcDispatcher(KorvanMcpToolRegistry *registry,
                                                       std::function<QJsonObject()> initializeResultProvider,
                                                       KorvanMcpActivityMonitor *monitor, QObject *parent)
    : QObject(parent)
    , m_toolRegistry(registry)
    , m_initializeResultProvider(std::move(initializeResultProvider))
    , m_activityMonitor(monitor)
{
}

QString KorvanMcpJsonRpcDispatcher::pausedMessage()
{
    return QStringLiteral(
        "The user paused AI control in Korvan. Tell the user and wait until they resume AI control in Korvan.");
}

void KorvanMcpJsonRpcDispatcher::handleRequestBody(const QByteArray &body, const ResponseCallback &respond)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError && isJsonScalar(body)) {
        respond(200, serializeResponse(makeErrorResponse(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"))));
        return;
    }
    if (parseError.error != QJsonParseError::NoError) {
        respond(200, serializeResponse(makeErrorResponse(QJsonValue::Null, kParseError,
                                                         QStringLiteral("Parse error: ") + parseError.errorString())));
        return;
    }
    if (document.isArray()) {
        handleBatch(document.array(), respond);
        return;
    }
    if (document.isObject()) {
        dispatchJsonRpcRequest(document.object(), [respond](const QJsonValue &response) {
            if (response.isUndefined())
                respond(202, QByteArray());
            else
                respond(200, serializeResponse(response));
        });
        return;
    }
    respond(200, serializeResponse(makeErrorResponse(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"))));
}

void KorvanMcpJsonRpcDispatcher::handleBatch(const QJsonArray &batch, const ResponseCallback &respond)
{
    if (batch.isEmpty()) {
        respond(202, QByteArray());
        return;
    }
    auto state = std::make_shared<BatchState>();
    state->results = QList<QJsonValue>(batch.size(), QJsonValue(QJsonValue::Null));
    state->remaining = batch.size();
    state->respond = respond;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const QJsonValue element = batch.at(i);
        if (element.isObject()) {
            dispatchJsonRpcRequest(element.toObject(), [state, i](const QJsonValue &response) {
                state->results[i] = response;
                completeBatchEntry(state);
            });
        } else {
            state->results[i] = makeErrorResponse(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"));
            completeBatchEntry(state);
        }
    }
}

void KorvanMcpJsonRpcDispatcher::completeBatchEntry(const std::shared_ptr<BatchState> &state)
{
    if (--state->remaining > 0)
        return;
    QJsonArray answers;
    for (const QJsonValue &value : std::as_const(state->results)) {
        if (!value.isUndefined())
            answers.append(value);
    }
    if (answers.isEmpty())
        state->respond(202, QByteArray());
    else
        state->respond(200, serializeResponse(answers));
}

void KorvanMcpJsonRpcDispatcher::dispatchJsonRpcRequest(const QJsonObject &message, const JsonRpcReply &reply)
{
    const bool hasId = message.contains(QStringLiteral("id"));
    const QJsonValue id = hasId ? message.value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null);
    const QString method = message.value(QStringLiteral("method")).toString();
    if (method.isEmpty()) {
        reply(makeErrorResponse(id, kInvalidRequest, QStringLiteral("Invalid Request")));
        return;
    }
    if (!hasId) {
        // A notification: accepted, never executed.
        reply(QJsonValue(QJsonValue::Undefined));
        return;
    }
    if (method == QLatin1String("ping")) {
        reply(makeResultResponse(id, QJsonObject()));
    } else if (method == QLatin1String("initialize")) {
        reply(makeResultResponse(id, m_initializeResultProvider ? m_initializeResultProvider() : QJsonObject()));
    } else if (method == QLatin1String("tools/list")) {
        reply(makeResultResponse(
            id, QJsonObject{{QStringLiteral("tools"), m_toolRegistry ? m_toolRegistry->listToolsJson() : QJsonArray()}}));
    } else if (method == QLatin1String("tools/call")) {
        callTool(message.value(QStringLiteral("params")).toObject(),
                 [reply, id](const QJsonObject &toolResult) { reply(makeResultResponse(id, toolResult)); });
    } else {
        reply(makeErrorResponse(id, kMethodNotFound, QStringLiteral("Method not found: ") + method));
    }
}

void KorvanMcpJsonRpcDispatcher::callTool(const QJsonObject &params, const ToolResultReply &reply)
{
    const QString name = params.value(QStringLiteral("name")).toString();
    const KorvanMcpToolDefinition *definition = m_toolRegistry ? m_toolRegistry->findTool(name) : nullptr;
    if (!definition) {
        reply(makeToolErrorResult(QStringLiteral("Unknown tool: ") + name));
        return;
    }
    if (m_activityMonitor && m_activityMonitor->paused()) {
        m_activityMonitor->recordRejectedCall(name);
        reply(makeToolErrorResult(pausedMessage()));
        return;
    }
    const int callId = m_activityMonitor ? m_activityMonitor->beginCall(name, definition->readOnlyHint) : 0;
    const auto handler = definition->handler;
    const QJsonObject arguments = params.value(QStringLiteral("arguments")).toObject();

    // A handler that throws (or is missing) answers with a tool error.
    std::optional<KorvanMcpToolOutcome> outcome;
    const QJsonObject failure = guardedToolWork(name, [&] {
        outcome = handler(arguments);
        return QJsonObject();
    });
    if (!outcome)
        outcome = KorvanMcpToolOutcome::immediate(failure);

    QPointer<KorvanMcpActivityMonitor> monitor = m_activityMonitor;
    QPointer<KorvanMcpJsonRpcDispatcher> self(this);
    auto finish = [self, monitor, callId, reply](const QJsonObject &toolResult) {
        if (!self)
            return; // the server is gone; nobody is left to answer
        if (monitor)
            monitor->finishCall(callId, !isErrorResult(toolResult));
        reply(toolResult);
    };
    if (!outcome->isDeferred()) {
        finish(outcome->result);
        return;
    }
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [name, work = std::move(outcome->deferredWork)] { return guardedToolWork(name, work); })
        .then(this, finish)
        .onCanceled(this, [finish, name] {
            finish(makeToolErrorResult(QStringLiteral("Tool %1 was cancelled before it finished").arg(name)));
        });
}

QJsonObject KorvanMcpJsonRpcDispatcher::makeResultResponse(const QJsonValue &id, const QJsonValue &result)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), kJsonRpcVersion}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

QJsonObject KorvanMcpJsonRpcDispatcher::makeErrorResponse(const QJsonValue &id, int code, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("jsonrpc"), kJsonRpcVersion},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
    };
}

QByteArray KorvanMcpJsonRpcDispatcher::serializeResponse(const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Compact);
}

QJsonObject KorvanMcpJsonRpcDispatcher::makeToolErrorResult(const QString &message)
{
    return mcpErrorToolResult(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), message}});
}

} // namespace KorvanZizo
