#include "automation/mcp/KorvanMcpAndroidAgentTools.h"

#include "account/UserSession.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoNodeSchema.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace KorvanZizo {

namespace {

constexpr char kAgentPackage[] = "com.korvan.agent";
const QString kDeviceSerialsKey = QStringLiteral("deviceSerials");
const QString kNotAvailable = QStringLiteral("Korvan Android Agent is not available in this build.");

KorvanMcpAndroidAgentTools::ManagerFactory &managerFactory()
{
    static KorvanMcpAndroidAgentTools::ManagerFactory factory;
    return factory;
}

struct AgentTarget
{
    QString serial;
    QString displayName;
};

// The strings of the array, trimmed, without empty ones and repeats, in order;
// anything but an array gives an empty list.
QStringList serialList(const QJsonValue &value)
{
    QStringList serials;
    for (const QJsonValue &entry : value.toArray()) {
        const QString serial = entry.toString().trimmed();
        if (!serial.isEmpty() && !serials.contains(serial))
            serials.append(serial);
    }
    return serials;
}

QJsonObject agentStateOf(const AgentTarget &target)
{
    const QString package = QLatin1String(kAgentPackage);
    const QString path =
        runAdbCommand({QStringLiteral("-s"), target.serial, QStringLiteral("shell"), QStringLiteral("pm path %1").arg(package)})
            .trimmed();
    // adb's failures start with "[error]", so they read as not installed.
    const bool installed = path.startsWith(QLatin1String("package:"));
    QString version;
    if (installed) {
        const QString line = runAdbCommand({QStringLiteral("-s"), target.serial, QStringLiteral("shell"),
                                            QStringLiteral("dumpsys package %1 | grep -m1 versionName").arg(package)});
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0)
            version = line.mid(equals + 1).trimmed();
    }
    return QJsonObject{{QStringLiteral("deviceSerial"), target.serial},
                       {QStringLiteral("displayName"), target.displayName},
                       {QStringLiteral("agentInstalled"), installed},
                       {QStringLiteral("agentVersion"), version}};
}

// nodeType -> runtimeSupport.android of the node schema.
QHash<QString, QJsonObject> androidSupportTable()
{
    QHash<QString, QJsonObject> table;
    for (const QJsonValue &entry : readKorvanZizoNodeSchema().value(QStringLiteral("nodeTypes")).toArray()) {
        const QJsonObject node = entry.toObject();
        table.insert(node.value(QStringLiteral("nodeType")).toString(),
                     node.value(QStringLiteral("runtimeSupport")).toObject().value(QStringLiteral("android")).toObject());
    }
    return table;
}

// Each node type the agent cannot run, once, in document order.
QJsonArray unsupportedNodesOf(const QJsonObject &profile)
{
    const QHash<QString, QJsonObject> support = androidSupportTable();
    QSet<QString> reported;
    QJsonArray unsupported;
    for (const QJsonValue &flow : profile.value(QStringLiteral("flows")).toArray()) {
        for (const QJsonValue &node : flow.toObject().value(QStringLiteral("nodes")).toArray()) {
            const QString type = node.toObject().value(QStringLiteral("type")).toString();
            const QJsonObject android = support.value(type);
            if (android.value(QStringLiteral("supported")) == QJsonValue(true) || reported.contains(type))
                continue;
            reported.insert(type);
            const QJsonValue reason = android.value(QStringLiteral("reason"));
            unsupported.append(QJsonObject{
                {QStringLiteral("nodeType"), type},
                {QStringLiteral("reason"),
                 reason.isString() ? reason.toString() : QStringLiteral("Node is not declared for the Android runtime.")}});
        }
    }
    return unsupported;
}

bool signedIn()
{
    return UserSession::instance()->isLoggedIn();
}

// The answer to a start the manager was asked for: the note, or the reason
// it refused (its lastError).
QJsonObject startAnswer(const QObject *manager, bool invoked, bool started, const QString &note)
{
    if (!invoked) {
        qCWarning(logAutomation) << "The Android agent manager cannot be asked to start an operation";
        return mcpFailure(kNotAvailable);
    }
    if (!started)
        return mcpFailure(manager->property("lastError").toString());
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("note"), note}};
}

} // namespace

void KorvanMcpAndroidAgentTools::setManagerFactory(ManagerFactory factory)
{
    managerFactory() = std::move(factory);
}

KorvanMcpAndroidAgentTools::KorvanMcpAndroidAgentTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

KorvanMcpAndroidAgentTools::~KorvanMcpAndroidAgentTools() = default;

QObject *KorvanMcpAndroidAgentTools::agentManager()
{
    if (m_manager)
        return m_manager.get();
    const ManagerFactory &factory = managerFactory();
    if (!factory)
        return nullptr;
    m_manager.reset(factory());
    if (m_manager) {
        m_manager->setProperty("deviceGroupManager",
                               QVariant::fromValue(qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager())));
    }
    return m_manager.get();
}

void KorvanMcpAndroidAgentTools::registerTools(KorvanMcpToolRegistry &registry)
{
    QJsonObject targetProperties;
    addMcpTargetSchemaProperties(&targetProperties);
    registry.registerTool(
        {QStringLiteral("agent.list_devices"),
         QStringLiteral("Check which phones have Korvan Android Agent installed and its version. Korvan Android Agent "
                        "runs Korvan Zizo Profiles on the phone itself (Korvan Zizo Onboard), without the computer.")
             + mcpTargetSelectionHint(),
         mcpObjectSchema(targetProperties, QJsonArray()), true, false, true,
         [this](const QJsonObject &arguments) { return listDevices(arguments); }});

    const QJsonObject serials = mcpArraySchema(QStringLiteral("deviceSerial values from group.list."),
                                               QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
    registry.registerTool(
        {QStringLiteral("agent.install"),
         QStringLiteral("Install or update Korvan Android Agent on phones, like Devices \u2192 Korvan Agent \u2192 Install "
                        "Agent. Requires the user to be signed in. Korvan downloads and verifies the official APK, then "
                        "installs phone by phone in the background; follow progress with agent.get_operation. Only one "
                        "Agent install or deployment runs at a time."),
         mcpObjectSchema({{kDeviceSerialsKey, serials}}, {kDeviceSerialsKey}), false, false, false,
         [this](const QJsonObject &arguments) { return KorvanMcpToolOutcome::immediate(mcpToolResult(install(arguments))); }});

    registry.registerTool(
        {QStringLiteral("agent.deploy_profile"),
         QStringLiteral("Deploy a Korvan Zizo Profile to Korvan Android Agent on phones (Korvan Zizo Onboard \u2192 Deploy "
                        "Profile), so it runs on the phone without the computer; deploying again updates it. Every node "
                        "must support the Android runtime (otherwise the unsupported nodes are listed)")
             + QStringLiteral(", and the user must be signed in. Follow progress with agent.get_operation; the user then "
                              "starts it in the Agent app on the phone."),
         mcpObjectSchema({{QStringLiteral("profilePath"), mcpStringSchema(QStringLiteral("profilePath from zizo.profile.list."))},
                          {kDeviceSerialsKey, serials}},
                         {QStringLiteral("profilePath"), kDeviceSerialsKey}),
         false, false, false,
         [this](const QJsonObject &arguments) {
             return KorvanMcpToolOutcome::immediate(mcpToolResult(deployProfile(arguments)));
         }});

    registry.registerTool(
        {QStringLiteral("agent.get_operation"),
         QStringLiteral("Return the progress of the current or last Agent install / Profile deployment started through "
                        "MCP: running, APK download status, and each phone's status (queued, installing, deploying, "
                        "success, failed) with errorCode and errorMessage. errorCode agentBoundToAnotherMachine means the "
                        "phone's Agent belongs to another computer; the user must unbind it on the website."),
         mcpObjectSchema(QJsonObject(), QJsonArray()), true, false, true,
         [this](const QJsonObject &arguments) { return KorvanMcpToolOutcome::immediate(mcpToolResult(operation(arguments))); }});
}

KorvanMcpToolOutcome KorvanMcpAndroidAgentTools::listDevices(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets resolved =
        resolveMcpDeviceTargets(qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager()), arguments);
    if (!resolved.errorMessage.isEmpty())
        return KorvanMcpToolOutcome::immediate(mcpToolResult(mcpFailure(resolved.errorMessage)));

    // Copies only: the pool work never touches a Device.
    QList<AgentTarget> targets;
    for (const Device *device : resolved.devices)
        targets.append({device->adbConnectionSerial(), mcpDeviceDisplayName(device)});
    return KorvanMcpToolOutcome::deferred([targets] {
        QJsonArray devices;
        for (const AgentTarget &target : targets)
            devices.append(agentStateOf(target));
        return mcpToolResult(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("devices"), devices}});
    });
}

QJsonObject KorvanMcpAndroidAgentTools::install(const QJsonObject &arguments)
{
    const QStringList serials = serialList(arguments.value(kDeviceSerialsKey));
    if (serials.isEmpty())
        return mcpFailure(QStringLiteral("deviceSerials is empty."));
    if (!signedIn())
        return mcpFailure(QStringLiteral("Installing Korvan Android Agent requires the user to sign in to Korvan first."));
    QObject *manager = agentManager();
    if (!manager)
        return mcpFailure(kNotAvailable);
    // refresh() rebuilds the manager's targets from the group manager.
    QMetaObject::invokeMethod(manager, "refresh", Qt::DirectConnection);
    bool started = false;
    const bool invoked = QMetaObject::invokeMethod(manager, "startAgentInstall", Qt::DirectConnection,
                                                   Q_RETURN_ARG(bool, started), Q_ARG(QStringList, serials));
    return startAnswer(manager, invoked, started,
                       QStringLiteral("Installing in the background; call agent.get_operation for progress."));
}

QJsonObject KorvanMcpAndroidAgentTools::deployProfile(const QJsonObject &arguments)
{
    const QFileInfo file(arguments.value(QStringLiteral("profilePath")).toString().trimmed());
    if (!file.isFile() || !isInsideZizoProfilesDirectory(file))
        return mcpFailure(QStringLiteral("profilePath must be a Profile returned by zizo.profile.list."));
    const QString profilePath = file.canonicalFilePath();

    const QStringList serials = serialList(arguments.value(kDeviceSerialsKey));
    if (serials.isEmpty())
        return mcpFailure(QStringLiteral("deviceSerials is empty."));

    const KorvanZizoProfileLoadResult loaded = KorvanZizoProfileStore::loadZizoFromFile(profilePath);
    if (!loaded.ok)
        return mcpFailure(QStringLiteral("The Profile could not be loaded: %1").arg(loaded.error));

    // Reported before the sign-in check, so a signed-out user still learns
    // what to replace.
    const QJsonArray unsupported = unsupportedNodesOf(loaded.profile);
    if (!unsupported.isEmpty()) {
        QJsonObject failure = mcpFailure(QStringLiteral(
            "This Profile has nodes that Korvan Android Agent cannot run; replace them before deploying."));
        failure.insert(QStringLiteral("unsupportedNodes"), unsupported);
        return failure;
    }
    if (!signedIn())
        return mcpFailure(QStringLiteral("Deploying to Korvan Android Agent requires the user to sign in to Korvan first."));
    QObject *manager = agentManager();
    if (!manager)
        return mcpFailure(kNotAvailable);
    QMetaObject::invokeMethod(manager, "refresh", Qt::DirectConnection);
    bool started = false;
    const bool invoked =
        QMetaObject::invokeMethod(manager, "startProfileDeployment", Qt::DirectConnection, Q_RETURN_ARG(bool, started),
                                  Q_ARG(QString, profilePath), Q_ARG(QStringList, serials));
    return startAnswer(manager, invoked, started,
                       QStringLiteral("Deploying in the background; call agent.get_operation for progress."));
}

QJsonObject KorvanMcpAndroidAgentTools::operation(const QJsonObject &) const
{
    if (!m_manager) {
        return QJsonObject{{QStringLiteral("success"), true},
                           {QStringLiteral("running"), false},
                           {QStringLiteral("items"), QJsonArray()},
                           {QStringLiteral("note"),
                            QStringLiteral("No Agent install or deployment has been started through MCP.")}};
    }
    const QObject *manager = m_manager.get();
    QJsonArray items;
    for (const QVariant &item : manager->property("operationItems").toList())
        items.append(QJsonObject::fromVariantMap(item.toMap()));
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("running"), manager->property("running").toBool()},
        {QStringLiteral("operation"), manager->property("operationKind").toString()},
        {QStringLiteral("lastError"), manager->property("lastError").toString()},
        {QStringLiteral("apkDownloadStatus"), manager->property("downloadStatus").toString()},
        {QStringLiteral("apkDownloadProgress"), manager->property("downloadProgress").toDouble()},
        {QStringLiteral("agentVersion"), manager->property("agentVersion").toString()},
        {QStringLiteral("items"), items},
    };
}

} // namespace KorvanZizo
