#pragma once

#include "automation/mcp/KorvanMcpToolDefinition.h"

#include <QtCore/QJsonArray>
#include <QtCore/QList>

namespace KorvanZizo {

// Every tool of the MCP server, in registration order. Filled while the
// server is built, read afterwards; names are unique and case-sensitive.
// A tool set that must close the listing whatever order the server makes the
// sets in registers inside a TrailingTools scope: "tools/list" shows every
// other tool first, then the trailing ones, each part in registration order.
class KorvanMcpToolRegistry
{
public:
    class TrailingTools
    {
    public:
        explicit TrailingTools(KorvanMcpToolRegistry &registry)
            : m_registry(registry)
            , m_previous(registry.m_registeringTrailing)
        {
            registry.m_registeringTrailing = true;
        }
        ~TrailingTools() { m_registry.m_registeringTrailing = m_previous; }
        TrailingTools(const TrailingTools &) = delete;
        TrailingTools &operator=(const TrailingTools &) = delete;

    private:
        KorvanMcpToolRegistry &m_registry;
        bool m_previous;
    };

    void registerTool(KorvanMcpToolDefinition definition);
    const KorvanMcpToolDefinition *findTool(const QString &name) const;
    QJsonArray listToolsJson() const;
    qsizetype size() const { return m_tools.size(); }

private:
    QList<KorvanMcpToolDefinition> m_tools;
    bool m_registeringTrailing = false;
};

} // namespace KorvanZizo
