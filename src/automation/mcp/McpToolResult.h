#pragma once

#include <QtCore/QJsonObject>

// The MCP tool result made of a tool's structured result object
// ({"success", "errorMessage", ...}): {"content", "structuredContent", "isError"}.
namespace KorvanZizo {

QJsonObject mcpSuccessToolResult(const QJsonObject &structured);
QJsonObject mcpErrorToolResult(const QJsonObject &structured);

} // namespace KorvanZizo
