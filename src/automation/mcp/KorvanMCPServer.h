#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

namespace KorvanZizo {

class KorvanMcpActivityMonitor;
class KorvanMcpAutomationTools;
class KorvanMcpAndroidAgentTools;
class KorvanMcpClientConnector;
class KorvanMcpDeviceSettingsTools;
class KorvanMcpDeviceTools;
class KorvanMcpDeviceActionTools;
class KorvanMcpHelpTools;
class KorvanMcpHttpTransport;
class KorvanMcpInputProfileTools;
class KorvanMcpKeyMappingTools;
class KorvanMcpJsonRpcDispatcher;
class KorvanMcpZizoTools;

// The program's Model Context Protocol server: JSON-RPC over HTTP on
// 127.0.0.1 with a bearer token, the tool table, the activity monitor, and
// the set-up texts the interface offers for outside AI client programs.
class KorvanMCPServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString endpointUrl READ endpointUrl NOTIFY listeningChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(QString listenError READ listenError NOTIFY listeningChanged)
    Q_PROPERTY(QString accessToken READ accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(QObject *activity READ activity CONSTANT)
    Q_PROPERTY(QObject *aiClients READ aiClients CONSTANT)
    Q_PROPERTY(QString claudeCodeSetupCommand READ claudeCodeSetupCommand NOTIFY accessTokenChanged)
    Q_PROPERTY(QString codexSetupConfig READ codexSetupConfig NOTIFY accessTokenChanged)
    Q_PROPERTY(QString claudeDesktopSetupConfig READ claudeDesktopSetupConfig NOTIFY accessTokenChanged)
    Q_PROPERTY(QObject *deviceGroupManager READ deviceGroupManager WRITE setDeviceGroupManager NOTIFY deviceGroupManagerChanged)
    Q_PROPERTY(QObject *runLogProvider READ runLogProvider WRITE setRunLogProvider NOTIFY runLogProviderChanged)
    Q_PROPERTY(QObject *deviceNetworkManager READ deviceNetworkManager WRITE setDeviceNetworkManager NOTIFY deviceNetworkManagerChanged)

public:
    static constexpr quint16 kDefaultPort = 39231;
    static constexpr char kEndpointPath[] = "/mcp";
    static constexpr char kProtocolVersion[] = "2025-06-18";

    explicit KorvanMCPServer(QObject *parent = nullptr);
    ~KorvanMCPServer() override;

    // Listens on 127.0.0.1 at the port (0 picks a free one); false when the
    // port cannot be had, with the reason in listenError.
    bool start(quint16 port);
    static quint16 defaultPort() { return kDefaultPort; }
    static QJsonObject buildInitializeResult();

    QString endpointUrl() const;
    bool listening() const;
    QString listenError() const { return m_listenError; }
    QString accessToken() const { return m_currentAccessToken; }
    QObject *activity() const;
    QObject *aiClients() const;
    KorvanMcpClientConnector *clientConnector() const { return m_clientConnector; }
    QString claudeCodeSetupCommand() const;
    QString codexSetupConfig() const;
    QString claudeDesktopSetupConfig() const;
    QObject *deviceGroupManager() const { return m_deviceGroupManagerRef; }
    QObject *runLogProvider() const { return m_runLogProviderRef; }
    QObject *deviceNetworkManager() const { return m_deviceNetworkManagerRef; }
    void setDeviceGroupManager(QObject *manager);
    void setRunLogProvider(QObject *provider);
    void setDeviceNetworkManager(QObject *manager);

    // The tool table; tool sets add their tools here while the server is built.
    // Each tool set takes its own copy of the context.
    KorvanMcpToolContext toolContext();
    KorvanMcpToolRegistry &toolRegistry() { return m_toolRegistry; }
    KorvanMcpActivityMonitor *activityMonitor() const { return m_activityMonitor; }

    Q_INVOKABLE void regenerateAccessToken();

Q_SIGNALS:
    void deviceGroupManagerChanged();
    void runLogProviderChanged();
    void deviceNetworkManagerChanged();
    void accessTokenChanged();
    void profileSavedByMcp(const QString &profilePath);
    void listeningChanged();

private:
    void setProvider(QPointer<QObject> &slot, QObject *object, void (KorvanMCPServer::*changed)(), const char *logLine);

    KorvanMcpHttpTransport *m_transport = nullptr;
    KorvanMcpToolRegistry m_toolRegistry;
    KorvanMcpJsonRpcDispatcher *m_dispatcher = nullptr;
    KorvanMcpActivityMonitor *m_activityMonitor = nullptr;
    KorvanMcpClientConnector *m_clientConnector = nullptr;
    std::unique_ptr<KorvanMcpDeviceTools> m_deviceTools;
    std::unique_ptr<KorvanMcpAutomationTools> m_automationTools;
    std::unique_ptr<KorvanMcpZizoTools> m_zizoTools;
    std::unique_ptr<KorvanMcpDeviceActionTools> m_deviceActionTools;
    std::unique_ptr<KorvanMcpInputProfileTools> m_inputProfileTools;
    std::unique_ptr<KorvanMcpKeyMappingTools> m_keyMappingTools;
    std::unique_ptr<KorvanMcpDeviceSettingsTools> m_deviceSettingsTools;
    std::unique_ptr<KorvanMcpAndroidAgentTools> m_androidAgentTools;
    std::unique_ptr<KorvanMcpHelpTools> m_helpTools;
    QString m_tokenFilePath;
    QString m_currentAccessToken;
    QString m_listenError;
    QPointer<QObject> m_deviceGroupManagerRef;
    QPointer<QObject> m_runLogProviderRef;
    QPointer<QObject> m_deviceNetworkManagerRef;
};

} // namespace KorvanZizo
