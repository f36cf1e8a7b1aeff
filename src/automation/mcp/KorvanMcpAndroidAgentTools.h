#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"
#include "automation/mcp/KorvanMcpToolDefinition.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>

class QObject;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The tools that tell which phones carry Korvan Android Agent, install it,
// deploy a saved Zizo profile to it and follow what they started. Installs
// and deployments are run by an Android agent manager that the tool set makes
// for itself on first use and keeps until it is destroyed; agent.get_operation
// therefore sees only what was started through these tools.
class KorvanMcpAndroidAgentTools
{
public:
    // Makes a parentless Android agent manager. The tools reach it through its
    // meta-object: the property deviceGroupManager (written once), the
    // invokable refresh(), startAgentInstall(QStringList) -> bool and
    // startProfileDeployment(QString, QStringList) -> bool, and the readable
    // properties running, operationKind, lastError, downloadStatus,
    // downloadProgress, agentVersion and operationItems. While no factory is
    // installed the program has no agent manager, and installs and
    // deployments answer so. Main thread only.
    using ManagerFactory = std::function<QObject *()>;
    static void setManagerFactory(ManagerFactory factory);

    explicit KorvanMcpAndroidAgentTools(KorvanMcpToolContext context);
    ~KorvanMcpAndroidAgentTools();
    KorvanMcpAndroidAgentTools(const KorvanMcpAndroidAgentTools &) = delete;
    KorvanMcpAndroidAgentTools &operator=(const KorvanMcpAndroidAgentTools &) = delete;

    void registerTools(KorvanMcpToolRegistry &registry);

    // agent.list_devices: a target failure at once, else work for the thread
    // pool that asks each phone's package manager in turn.
    KorvanMcpToolOutcome listDevices(const QJsonObject &arguments) const;

private:
    QJsonObject install(const QJsonObject &arguments);
    QJsonObject deployProfile(const QJsonObject &arguments);
    QJsonObject operation(const QJsonObject &arguments) const;

    // The manager, made on first use; null when the program has none.
    QObject *agentManager();

    KorvanMcpToolContext m_context;
    std::unique_ptr<QObject> m_manager;
};

} // namespace KorvanZizo
