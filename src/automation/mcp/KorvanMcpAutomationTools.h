#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonObject>

class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// automation.run and automation.stop: start a saved Zizo profile on phones,
// each on its own, as Run Zizo does, and ask running ones to stop. Both
// answer at once on the main thread; a run is started, not awaited.
class KorvanMcpAutomationTools
{
public:
    explicit KorvanMcpAutomationTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

    QJsonObject runProfile(const QJsonObject &arguments) const;
    QJsonObject stopProfile(const QJsonObject &arguments) const;

private:
    DeviceGroupManager *groupManager() const;

    KorvanMcpToolContext m_context;
};

} // namespace KorvanZizo
