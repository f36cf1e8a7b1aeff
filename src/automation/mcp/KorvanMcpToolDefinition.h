#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

namespace KorvanZizo {

// What a tool handler returns: the finished tool result, or work that the
// dispatcher runs on the global thread pool and whose result it sends.
struct KorvanMcpToolOutcome
{
    QJsonObject result;
    std::function<QJsonObject()> deferredWork;

    static KorvanMcpToolOutcome immediate(const QJsonObject &result);
    static KorvanMcpToolOutcome deferred(std::function<QJsonObject()> work);
    bool isDeferred() const { return static_cast<bool>(deferredWork); }
};

// One registered tool. The handler runs on the main thread with the call's
// "arguments" object.
struct KorvanMcpToolDefinition
{
    QString name;
    QString description;
    QJsonObject inputSchema;
    bool readOnlyHint = false;
    bool destructiveHint = false;
    bool idempotentHint = false;
    std::function<KorvanMcpToolOutcome(const QJsonObject &arguments)> handler;
    // Set by the registry for a tool registered inside a trailing set.
    bool listedLast = false;
};

} // namespace KorvanZizo
