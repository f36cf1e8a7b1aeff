#include "automation/mcp/KorvanMcpZizoPreparedWork.h"

#include "automation/mcp/McpToolResult.h"

namespace KorvanZizo {

KorvanMcpToolOutcome preparedToolOutcome(const KorvanMcpZizoPreparedWork &prepared)
{
    if (prepared.work) {
        return KorvanMcpToolOutcome::deferred([work = prepared.work] { return mcpToolResult(work()); });
    }
    return KorvanMcpToolOutcome::immediate(mcpToolResult(prepared.result));
}

} // namespace KorvanZizo
