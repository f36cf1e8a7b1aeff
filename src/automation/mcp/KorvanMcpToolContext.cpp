#include "automation/mcp/KorvanMcpToolContext.h"

namespace KorvanZizo {

QObject *KorvanMcpToolContext::deviceGroupManager() const
{
    return getDeviceGroupManager ? getDeviceGroupManager() : nullptr;
}

QObject *KorvanMcpToolContext::runLogProvider() const
{
    return getRunLogProvider ? getRunLogProvider() : nullptr;
}

QObject *KorvanMcpToolContext::deviceNetworkManager() const
{
    return getDeviceNetworkManager ? getDeviceNetworkManager() : nullptr;
}

} // namespace KorvanZizo
