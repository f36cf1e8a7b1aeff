#include "automation/mcp/KorvanMcpAutomationTools.h"

#include "account/UserSession.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

namespace KorvanZizo {

namespace {

// Inputs of the main Zizo that a run cannot start without: required (the
// default), no "default" key whatever its value, and no key of that name in
// the given inputs (a given null counts as given).
QJsonArray missingInputs(const QJsonObject &declared, const QJsonObject &given)
{
    QJsonArray missing;
    for (auto it = declared.constBegin(); it != declared.constEnd(); ++it) {
        const QJsonObject declaration = it.value().toObject();
        const QJsonValue required = declaration.value(QStringLiteral("required"));
        const bool isRequired = !required.isBool() || required.toBool();
        if (!isRequired || declaration.contains(QStringLiteral("default")) || given.contains(it.key()))
            continue;
        const QJsonValue valueType = declaration.value(QStringLiteral("valueType"));
        missing.append(QJsonObject{{QStringLiteral("name"), it.key()},
                                   {QStringLiteral("valueType"),
                                    valueType.isString() ? valueType.toString() : QStringLiteral("any")}});
    }
    return missing;
}

} // namespace

KorvanMcpAutomationTools::KorvanMcpAutomationTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpAutomationTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpAutomationTools::registerTools(KorvanMcpToolRegistry &registry)
{
    QJsonObject runProperties{
        {QStringLiteral("profilePath"), mcpStringSchema(QStringLiteral("profilePath from zizo.profile.list."))},
        {QStringLiteral("inputs"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("description"),
                      QStringLiteral("Values for the main Zizo's declared inputs, by input name.")}}},
    };
    addMcpTargetSchemaProperties(&runProperties);
    QJsonObject stopProperties;
    addMcpTargetSchemaProperties(&stopProperties);

    registry.registerTool(
        {QStringLiteral("automation.run"),
         QStringLiteral("Run a saved Korvan Zizo Profile on phones, like Run Korvan Zizo / Group Run Korvan Zizo. Each "
                        "phone runs it independently and the Profile becomes that phone's selected Zizo. Requires the "
                        "user to be signed in to Korvan, and the phones to be mirroring")
             + QStringLiteral(". ")
             + QStringLiteral("If the Profile's main Zizo declares inputs, pass them in inputs (a missing required input "
                              "is reported before anything runs). Watch progress with group.list automationRunning and "
                              "zizo.run.get_recent_state.")
             + mcpTargetSelectionHint(),
         mcpObjectSchema(runProperties, {QStringLiteral("profilePath")}), false, false, false,
         [this](const QJsonObject &arguments) { return KorvanMcpToolOutcome::immediate(mcpToolResult(runProfile(arguments))); }});
    registry.registerTool(
        {QStringLiteral("automation.stop"),
         QStringLiteral("Stop the Korvan Zizo running on phones, like Stop Korvan Zizo / Group Stop Korvan Zizo.")
             + mcpTargetSelectionHint(),
         mcpObjectSchema(stopProperties, {}), false, false, true,
         [this](const QJsonObject &arguments) { return KorvanMcpToolOutcome::immediate(mcpToolResult(stopProfile(arguments))); }});
}

QJsonObject KorvanMcpAutomationTools::runProfile(const QJsonObject &arguments) const
{
    const QJsonValue pathValue = arguments.value(QStringLiteral("profilePath"));
    const QFileInfo file(pathValue.isString() ? pathValue.toString().trimmed() : QString());
    if (file.filePath().isEmpty() || !file.isFile() || !isInsideZizoProfilesDirectory(file))
        return mcpFailure(QStringLiteral("profilePath must be a Profile returned by zizo.profile.list."));
    const QString profilePath = file.canonicalFilePath();

    const KorvanZizoProfileLoadResult loaded = KorvanZizoProfileStore::loadZizoFromFile(profilePath);
    if (!loaded.ok)
        return mcpFailure(QStringLiteral("The Profile could not be loaded: %1").arg(loaded.error));

    QJsonObject inputs;
    if (arguments.contains(QStringLiteral("inputs"))) {
        const QJsonValue given = arguments.value(QStringLiteral("inputs"));
        if (!given.isObject())
            return mcpFailure(QStringLiteral("inputs must be an object keyed by input name."));
        inputs = given.toObject();
    }

    QJsonObject declared;
    QString zizoError;
    if (!KorvanZizoRunner::readDefaultZizoInputs(loaded.profile, nullptr, &declared, &zizoError))
        return mcpFailure(QStringLiteral("The Profile's main Zizo is not runnable: %1").arg(zizoError));
    const QJsonArray missing = missingInputs(declared, inputs);
    if (!missing.isEmpty()) {
        QJsonObject failure = mcpFailure(QStringLiteral(
            "The main Zizo needs these inputs; ask the user for the values and pass them in inputs."));
        failure.insert(QStringLiteral("missingInputs"), missing);
        return failure;
    }

    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    UserSession *session = UserSession::instance();
    if (!session->isLoggedIn()) {
        KV_DEBUG(logUi) << "Korvan Zizo access denied: user is not logged in";
        session->requestSignIn();
        return mcpFailure(
            QStringLiteral("Korvan Zizo requires the user to sign in to Korvan. Korvan showed the sign-in window."));
    }

    QString profileName = loaded.profile.value(QStringLiteral("name")).toString().trimmed();
    if (profileName.isEmpty())
        profileName = QFileInfo(profilePath).completeBaseName();
    const QVariantMap runtimeInputs = inputs.toVariantMap();

    QJsonArray items;
    for (Device *device : targets.devices) {
        if (!device->running()) {
            items.append(mcpDeviceResultItem(device, "mirroringOff",
                                             QStringLiteral("Mirroring is off for this device; start it with "
                                                            "mirror.start first.")));
            continue;
        }
        if (device->automationRunning()) {
            items.append(mcpDeviceResultItem(device, "alreadyRunning",
                                             QStringLiteral("A Zizo is already running (%1); stop it first with "
                                                            "automation.stop.")
                                                 .arg(device->currentAutomationProfileName())));
            continue;
        }
        device->setCurrentAutomationProfile(profilePath, profileName);
        if (device->runCurrentAutomationProfileWithInputs(runtimeInputs))
            items.append(mcpDeviceResultItem(device, "starting", QString()));
        else
            items.append(mcpDeviceResultItem(device, "failed", QStringLiteral("Korvan did not start the Zizo on this device.")));
    }
    QJsonObject result = mcpDeviceBatchResult(
        QStringLiteral("automation.run"), items,
        QStringLiteral("Check group.list automationRunning, and zizo.run.get_recent_state if a run fails."));
    result.insert(QStringLiteral("profileName"), profileName);
    return result;
}

QJsonObject KorvanMcpAutomationTools::stopProfile(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);
    QJsonArray items;
    for (Device *device : targets.devices) {
        if (device->automationRunning()) {
            device->stopCurrentAutomationProfile(QStringLiteral("mcp"));
            items.append(mcpDeviceResultItem(device, "stopping", QString()));
        } else {
            items.append(mcpDeviceResultItem(device, "alreadyStopped", QString()));
        }
    }
    return mcpDeviceBatchResult(QStringLiteral("automation.stop"), items, QString());
}

} // namespace KorvanZizo
