#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

// The MCP tool result made of a tool's structured result object
// ({"success", "errorMessage", ...}): {"content", "structuredContent", "isError"}.
namespace KorvanZizo {

QJsonObject mcpSuccessToolResult(const QJsonObject &structured);
QJsonObject mcpErrorToolResult(const QJsonObject &structured);

// {"success": false, "errorMessage": the text}.
QJsonObject mcpFailure(const QString &errorMessage);
// The success form when "success" is the JSON true, else the error form: a
// tool failure reaches the client as a result with "isError" true.
QJsonObject mcpToolResult(const QJsonObject &structured);

} // namespace KorvanZizo
