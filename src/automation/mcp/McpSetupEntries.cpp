#include "automation/mcp/McpSetupEntries.h"

#include <QtCore/QJsonArray>

namespace KorvanZizo {

QString mcpBearerValue(const QString &token)
{
    return QStringLiteral("Bearer %1").arg(token);
}

QJsonObject bridgeServerEntry(const QString &endpointUrl, const QString &token)
{
    // The header names the variable; the token itself stays in "env".
    const QString header = QStringLiteral("Authorization:${%1}").arg(QLatin1String(kMcpAuthVariable));
    return QJsonObject{
        {QStringLiteral("command"), QStringLiteral("npx")},
        {QStringLiteral("args"),
         QJsonArray{QStringLiteral("-y"), QStringLiteral("mcp-remote"), endpointUrl, QStringLiteral("--header"), header}},
        {QStringLiteral("env"), QJsonObject{{QLatin1String(kMcpAuthVariable), mcpBearerValue(token)}}},
    };
}

QString codexServerSection(const QString &endpointUrl, const QString &token)
{
    return QStringLiteral("[mcp_servers.%1]\nurl = \"%2\"\nhttp_headers = { Authorization = \"%3\" }")
        .arg(QLatin1String(kMcpServerEntryName), endpointUrl, mcpBearerValue(token));
}

} // namespace KorvanZizo
