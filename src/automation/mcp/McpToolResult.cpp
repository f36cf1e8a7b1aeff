#include "automation/mcp/McpToolResult.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace KorvanZizo {

namespace {

QJsonObject toolResult(const QString &text, const QJsonObject &structured, bool isError)
{
    return QJsonObject{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
        {QStringLiteral("structuredContent"), structured},
        {QStringLiteral("isError"), isError},
    };
}

} // namespace

QJsonObject mcpSuccessToolResult(const QJsonObject &structured)
{
    return toolResult(QString::fromUtf8(QJsonDocument(structured).toJson(QJsonDocument::Compact)), structured, false);
}

QJsonObject mcpErrorToolResult(const QJsonObject &structured)
{
    const QJsonValue message = structured.value(QStringLiteral("errorMessage"));
    return toolResult(message.isString() ? message.toString() : QStringLiteral("Tool call failed"), structured, true);
}

QJsonObject mcpFailure(const QString &errorMessage)
{
    return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), errorMessage}};
}

QJsonObject mcpToolResult(const QJsonObject &structured)
{
    return structured.value(QStringLiteral("success")).toBool(false) ? mcpSuccessToolResult(structured)
                                                                      : mcpErrorToolResult(structured);
}

} // namespace KorvanZizo
