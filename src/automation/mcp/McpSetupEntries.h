#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

// How outside AI client programs are told about the MCP server: a JSON
// server entry that starts the "npx" "mcp-remote" bridge, and a TOML table
// for Codex. Both carry the endpoint and "Bearer <token>".
namespace KorvanZizo {

inline constexpr char kMcpServerEntryName[] = "korvan";
inline constexpr char kMcpAuthVariable[] = "KORVAN_MCP_AUTH";

QString mcpBearerValue(const QString &token);
QJsonObject bridgeServerEntry(const QString &endpointUrl, const QString &token);
QString codexServerSection(const QString &endpointUrl, const QString &token);

} // namespace KorvanZizo
