#include "automation/mcp/KorvanMcpToolRegistry.h"

#include "app/LogCategories.h"

namespace KorvanZizo {

KorvanMcpToolOutcome KorvanMcpToolOutcome::immediate(const QJsonObject &result)
{
    return KorvanMcpToolOutcome{result, {}};
}

KorvanMcpToolOutcome KorvanMcpToolOutcome::deferred(std::function<QJsonObject()> work)
{
    return KorvanMcpToolOutcome{QJsonObject(), std::move(work)};
}

void KorvanMcpToolRegistry::registerTool(KorvanMcpToolDefinition definition)
{
    if (findTool(definition.name)) {
        qCWarning(logAutomation) << "Duplicate MCP tool registration ignored" << definition.name;
        return;
    }
    definition.listedLast = m_registeringTrailing;
    m_tools.append(std::move(definition));
}

const KorvanMcpToolDefinition *KorvanMcpToolRegistry::findTool(const QString &name) const
{
    for (const KorvanMcpToolDefinition &tool : m_tools) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

QJsonArray KorvanMcpToolRegistry::listToolsJson() const
{
    QJsonArray tools;
    const auto append = [&tools](const KorvanMcpToolDefinition &tool) {
        tools.append(QJsonObject{
            {QStringLiteral("name"), tool.name},
            {QStringLiteral("description"), tool.description},
            {QStringLiteral("inputSchema"), tool.inputSchema},
            {QStringLiteral("annotations"),
             QJsonObject{
                 {QStringLiteral("readOnlyHint"), tool.readOnlyHint},
                 {QStringLiteral("destructiveHint"), tool.destructiveHint},
                 {QStringLiteral("idempotentHint"), tool.idempotentHint},
                 {QStringLiteral("openWorldHint"), false},
             }},
        });
    };
    for (const bool trailing : {false, true}) {
        for (const KorvanMcpToolDefinition &tool : m_tools) {
            if (tool.listedLast == trailing)
                append(tool);
        }
    }
    return tools;
}

} // namespace KorvanZizo
