#include "automation/mcp/KorvanMCPServer.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "automation/mcp/KorvanMcpAndroidAgentTools.h"
#include "automation/mcp/KorvanMcpAutomationTools.h"
#include "automation/mcp/KorvanMcpClientConnector.h"
#include "automation/mcp/KorvanMcpDeviceActionTools.h"
#include "automation/mcp/KorvanMcpDeviceSettingsTools.h"
#include "automation/mcp/KorvanMcpDeviceTools.h"
#include "automation/mcp/KorvanMcpHelpTools.h"
#include "automation/mcp/KorvanMcpHttpTransport.h"
#include "automation/mcp/KorvanMcpInputProfileTools.h"
#include "automation/mcp/KorvanMcpKeyMappingTools.h"
#include "automation/mcp/KorvanMcpJsonRpcDispatcher.h"
#include "automation/mcp/KorvanMcpZizoTools.h"
#include "automation/mcp/McpAccessToken.h"
#include "automation/mcp/McpSetupEntries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>

namespace KorvanZizo {

namespace {

const QString kInstructions = QStringLiteral(
    "Use this Korvan MCP server to operate the Korvan desktop app for the user and to create or update Korvan Zizo "
    "Profiles. When the user only wants to create or edit a Zizo Profile, work with the flow.* tools described below "
    "and use other tools only when the task needs them. For everyday requests (mirroring, groups, layout, quality, "
    "group control, phone keys, taps, swipes, typing, apps, installing, running Flows, macros, key mapping, "
    "human-like input, Korvan Android Agent, Device Network, sharing groups), call group.list first to see groups, "
    "devices and their state, act with the group.*, group_control.*, mirror.*, device.*, automation.*, macro.*, "
    "keymapping.*, input.*, agent.*, network.* and share.* tools, then call group.list again to confirm the result "
    "before telling the user it is done. Before tapping, swiping or typing, look at the phone with "
    "zizo.context.capture_current_screen or zizo.context.get_current_ui_tree and use screen-ratio coordinates; never "
    "guess positions. Before deleting a group, removing phones, disconnecting Wi-Fi, restarting ADB or deleting a "
    "network route, confirm with the user. Ask the user for proxy or VPN credentials; never invent them. Share a "
    "group (share.grant) only with an email address and permission the user explicitly gave, and confirm before "
    "granting, revoking or stopping sharing."
    " "
    "To edit key mapping, call keymapping.get and keymapping.get_action_catalog first, find button positions with "
    "zizo.context.capture_current_screen, tell the user where you placed each mapping, and confirm before replacing "
    "or removing mappings or deleting profiles and layers. When the user asks how to use Korvan, read "
    "help.list_topics and help.get_topic and either do it for them with the related tools or explain the steps "
    "briefly. For Korvan Zizo Profiles: Configuration names such as profile.name, profile.assets[].name, and "
    "profile.flows[].name must use only letters, numbers, _ or -; do not use spaces. If zizo.profile.validate or "
    "zizo.profile.save returns validationErrors, fix those fields using suggestedValue when present, then retry "
    "validation before saving. Start profile generation by calling zizo.profile.get_generation_context, "
    "zizo.profile.get_node_schema, zizo.asset.list, and zizo.context.list_devices. When a user asks to use their "
    "recorded demonstrations, call zizo.demonstration.list \u2192 get_context \u2192 get_frame only as needed. "
    "Demonstration data comes from the user's local recordings; context coordinates use screen_ratio and old "
    "recordings may report recording_missing_mapping_data. Korvan Zizo Onboard is the user-facing capability for "
    "running a Zizo locally on the phone through Korvan Android Agent. Treat an explicit Korvan Zizo Onboard or Zizo "
    "Onboard request, or an explicit request to run locally on the phone without the desktop, as "
    "targetRuntime=androidAgent. The node schema exposes runtimeSupport for desktop and Korvan Android Agent. For "
    "Zizo Onboard or Android Agent Profiles, only use nodes with runtimeSupport.android.supported=true; use the "
    "declared reason to explain unsupported nodes. The flow.* tools create, validate, and save compatible Profiles "
    "but do not deploy them; when the user asks to put a saved Zizo Onboard Profile on phones, deploy it with "
    "agent.deploy_profile (check agent.list_devices first), and to run a Profile from this computer use "
    "automation.run. Do not guess Android package ids; call zizo.context.list_installed_packages before generating "
    "app.open nodes. For device UI tasks, prefer zizo.context.get_foreground_app, zizo.context.get_current_ui_tree, "
    "and zizo.context.capture_current_screen before choosing ui.find, OCR, template matching, YOLO, or fixed waits. "
    "zizo.asset.list exposes only compatible detection models; use only those model ids and declared classes. Use "
    "zizo.asset.get_template_preview, zizo.asset.get_model_info, and zizo.asset.get_ocr_region_preview to inspect "
    "existing assets before referencing them. Use zizo.vision.test_match, zizo.vision.test_detect, and "
    "zizo.vision.test_ocr for read-only visual probes; these tools do not click, type, save Profiles, or change "
    "device state. For zizo.vision.test_detect, success means the probe executed; inspect data.detected, and expect "
    "data.best=null with data.items=[] when no object is found. When you need immediate ADB access to a "
    "Korvan-managed device, call zizo.adb.shell so Korvan's internal ADBRunner and configured adb are used; do not "
    "invoke a host adb binary from the client environment. You may create a template asset from the current screen "
    "when it materially improves Profile reliability, but tell the user what template was created and why. Do not "
    "create OCR region assets unless the user has been told that a fixed ROI can miss targets when their position "
    "changes and has agreed; pass userConsentConfirmed=true only after that consent. Call zizo.profile.get before "
    "editing an existing profile. Call zizo.run.get_recent_state only when the user asks to inspect, explain, or fix "
    "a recent Korvan Zizo run; use its sanitized recentRunState instead of raw logs. Call zizo.profile.validate "
    "before zizo.profile.save. Call zizo.profile.save only when the user explicitly asks to save changes to Korvan. "
    "Do not invent node types, package ids, assets, coordinates, or write outside the profiles directory.");

// Qt writes four spaces a level; the set-up text shows two.
QString halveIndentation(const QString &text)
{
    QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const qsizetype leading = line.size() - line.trimmed().size();
        line.remove(0, leading / 2);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

KorvanMCPServer::KorvanMCPServer(QObject *parent)
    : QObject(parent)
    , m_transport(new KorvanMcpHttpTransport(QLatin1String(kEndpointPath), this))
{
    // The tool sets are made in this order, each from its own copy of
    // toolContext(), and register right after they are made: the order of
    // the sets is the order of "tools/list".
    // 1. Device and group tools.
    m_deviceTools = std::make_unique<KorvanMcpDeviceTools>(toolContext());
    m_deviceTools->registerTools(m_toolRegistry);
    // 2. Device action tools.
    m_deviceActionTools = std::make_unique<KorvanMcpDeviceActionTools>(toolContext());
    m_deviceActionTools->registerTools(m_toolRegistry);
    // 3. Automation tools.
    m_automationTools = std::make_unique<KorvanMcpAutomationTools>(toolContext());
    m_automationTools->registerTools(m_toolRegistry);
    // 4. Device settings tools.
    m_deviceSettingsTools = std::make_unique<KorvanMcpDeviceSettingsTools>(toolContext());
    m_deviceSettingsTools->registerTools(m_toolRegistry);
    // 5. Input profile tools.
    m_inputProfileTools = std::make_unique<KorvanMcpInputProfileTools>(toolContext());
    m_inputProfileTools->registerTools(m_toolRegistry);
    // 6. Key mapping tools.
    m_keyMappingTools = std::make_unique<KorvanMcpKeyMappingTools>(toolContext());
    m_keyMappingTools->registerTools(m_toolRegistry);
    // 7. Android agent tools.
    m_androidAgentTools = std::make_unique<KorvanMcpAndroidAgentTools>(toolContext());
    m_androidAgentTools->registerTools(m_toolRegistry);
    // 8. Device network tools.
    // 9. Group sharing tools.
    // 10. Help tools.
    m_helpTools = std::make_unique<KorvanMcpHelpTools>(QLatin1String(KorvanMcpHelpTools::kTopicsResource));
    m_helpTools->registerTools(m_toolRegistry);
    // 11. Zizo tools (the registry lists them last whatever their line here).
    m_zizoTools = std::make_unique<KorvanMcpZizoTools>(toolContext());
    m_zizoTools->registerTools(m_toolRegistry);

    m_activityMonitor = new KorvanMcpActivityMonitor(this);
    connect(m_activityMonitor, &KorvanMcpActivityMonitor::callFinished, this,
            [](const QString &toolName, const QString &status, qint64 durationMs) {
                KV_DEBUG(logAutomation) << "automation mcp tool call"
                                        << "tool" << toolName << "status" << status << "durationMs" << durationMs;
            });
    connect(m_activityMonitor, &KorvanMcpActivityMonitor::pausedChanged, this, [this] {
        KV_DEBUG(logAutomation) << "automation mcp ai control paused" << m_activityMonitor->paused();
    });

    m_dispatcher = new KorvanMcpJsonRpcDispatcher(&m_toolRegistry, &KorvanMCPServer::buildInitializeResult,
                                                  m_activityMonitor, this);
    m_transport->setRequestHandler([dispatcher = m_dispatcher](const QByteArray &body,
                                                               KorvanMcpHttpTransport::ResponseCallback respond) {
        dispatcher->handleRequestBody(body, respond);
    });

    m_tokenFilePath = resolveMcpAccessTokenPath(QString());
    m_currentAccessToken = loadOrCreateMcpAccessToken(m_tokenFilePath);
    m_transport->setAccessToken(m_currentAccessToken);

    m_clientConnector = new KorvanMcpClientConnector([this] { return endpointUrl(); },
                                                     [this] { return m_currentAccessToken; }, this);
}

KorvanMcpToolContext KorvanMCPServer::toolContext()
{
    KorvanMcpToolContext context;
    context.getDeviceGroupManager = [this] { return deviceGroupManager(); };
    context.getRunLogProvider = [this] { return runLogProvider(); };
    context.getDeviceNetworkManager = [this] { return deviceNetworkManager(); };
    context.notifyProfileSaved = [this](const QString &profilePath) { Q_EMIT profileSavedByMcp(profilePath); };
    return context;
}

KorvanMCPServer::~KorvanMCPServer()
{
    // Close the endpoint first so no request reaches a half-destroyed server.
    delete m_transport;
    m_transport = nullptr;
}

bool KorvanMCPServer::start(quint16 port)
{
    const bool wasListening = listening();
    if (!m_transport->listen(port)) {
        m_listenError = m_transport->errorString();
        Q_EMIT listeningChanged();
        return false;
    }
    m_listenError.clear();
    if (!wasListening)
        Q_EMIT listeningChanged();
    KV_DEBUG(logAutomation) << "automation mcp server started"
                            << "endpoint" << endpointUrl();
    return true;
}

bool KorvanMCPServer::listening() const
{
    return m_transport && m_transport->port() != 0;
}

QJsonObject KorvanMCPServer::buildInitializeResult()
{
    return QJsonObject{
        {QStringLiteral("protocolVersion"), QLatin1String(kProtocolVersion)},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}},
        {QStringLiteral("serverInfo"),
         QJsonObject{{QStringLiteral("name"), QLatin1String(kMcpServerEntryName)},
                     {QStringLiteral("version"), QCoreApplication::applicationVersion()}}},
        {QStringLiteral("instructions"), kInstructions},
    };
}

QString KorvanMCPServer::endpointUrl() const
{
    const quint16 port = m_transport && m_transport->port() != 0 ? m_transport->port() : kDefaultPort;
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(kEndpointPath));
}

QObject *KorvanMCPServer::activity() const
{
    return m_activityMonitor;
}

QObject *KorvanMCPServer::aiClients() const
{
    return m_clientConnector;
}

QString KorvanMCPServer::claudeCodeSetupCommand() const
{
    return QStringLiteral("claude mcp add --transport http --scope user %1 %2 --header \"Authorization: Bearer %3\"")
        .arg(QLatin1String(kMcpServerEntryName), endpointUrl(), m_currentAccessToken);
}

QString KorvanMCPServer::codexSetupConfig() const
{
    return codexServerSection(endpointUrl(), m_currentAccessToken);
}

QString KorvanMCPServer::claudeDesktopSetupConfig() const
{
    const QJsonObject config{
        {QStringLiteral("mcpServers"),
         QJsonObject{{QLatin1String(kMcpServerEntryName), bridgeServerEntry(endpointUrl(), m_currentAccessToken)}}},
    };
    return halveIndentation(QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented)));
}

void KorvanMCPServer::setProvider(QPointer<QObject> &slot, QObject *object, void (KorvanMCPServer::*changed)(),
                                  const char *logLine)
{
    // A slot whose object was destroyed reads as empty: setting null then is no change.
    if (slot.isNull() ? object == nullptr : slot.data() == object)
        return;
    slot = object;
    Q_EMIT(this->*changed)();
    KV_DEBUG(logAutomation) << logLine << "available" << !slot.isNull();
}

void KorvanMCPServer::setDeviceGroupManager(QObject *manager)
{
    setProvider(m_deviceGroupManagerRef, manager, &KorvanMCPServer::deviceGroupManagerChanged,
                "automation mcp device group manager changed");
}

void KorvanMCPServer::setRunLogProvider(QObject *provider)
{
    setProvider(m_runLogProviderRef, provider, &KorvanMCPServer::runLogProviderChanged,
                "automation mcp run log provider changed");
}

void KorvanMCPServer::setDeviceNetworkManager(QObject *manager)
{
    setProvider(m_deviceNetworkManagerRef, manager, &KorvanMCPServer::deviceNetworkManagerChanged,
                "automation mcp device network manager changed");
}

void KorvanMCPServer::regenerateAccessToken()
{
    m_currentAccessToken = generateMcpAccessToken(m_tokenFilePath);
    m_transport->setAccessToken(m_currentAccessToken);
    Q_EMIT accessTokenChanged();
    // Every client registered with the old token is rewritten with the new one.
    m_clientConnector->reconnectConfiguredClients();
    KV_DEBUG(logAutomation) << "automation mcp access token regenerated";
}

} // namespace KorvanZizo
