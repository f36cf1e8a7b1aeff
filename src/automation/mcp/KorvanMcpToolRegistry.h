#pragma once

#include "automation/mcp/KorvanMcpToolDefinition.h"

#include <QtCore/QJsonArray>
#include <QtCore/QList>

namespace KorvanZizo {

// Every tool of the MCP server, in registration order. Filled while the
// server is built, read afterwards; names are unique and case-sensitive.
class KorvanMcpToolRegistry
{
public:
    void registerTool(KorvanMcpToolDefinition definition);
    const KorvanMcpToolDefinition *findTool(const QString &name) const;
    QJsonArray listToolsJson() const;
    qsizetype size() const { return m_tools.size(); }

private:
    QList<KorvanMcpToolDefinition> m_tools;
};

} // namespace KorvanZizo
