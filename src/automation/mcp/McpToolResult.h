#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

// The MCP tool result made of a tool's structured result object
// ({"success", "errorMessage", ...}): {"content", "structuredContent", "isError"}.
namespace KorvanZizo {

QJsonObject mcpSuccessToolResult(const QJsonObject &structured);
// The text is "errorMessage" when that is a JSON string (even an empty one),
// else "Tool call failed"; the whole object is the structured content.
QJsonObject mcpErrorToolResult(const QJsonObject &structured);
// A picture travels once, as an image item beside the text: the "base64" of
// the top-level "image" object is moved out of the structured content into
// that item, which is added even when the text is empty.
QJsonObject mcpImageToolResult(const QJsonObject &structured);
// The same for an "image" inside "data"; without a picture (no or empty
// "base64") the plain success form of the unchanged object.
QJsonObject mcpDataImageToolResult(const QJsonObject &structured);
// The success form when "success" is the JSON true; otherwise the error form
// of {"success": false, "errorMessage"} alone, every other member dropped.
QJsonObject mcpToolResultWithBareError(const QJsonObject &structured);

// {"success": false, "errorMessage": the text}.
QJsonObject mcpFailure(const QString &errorMessage);
// The success form when "success" is the JSON true, else the error form: a
// tool failure reaches the client as a result with "isError" true.
QJsonObject mcpToolResult(const QJsonObject &structured);

} // namespace KorvanZizo
