#include "automation/mcp/KorvanMcpInputProfileTools.h"

#include "app/AppConfig.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"

#include <QtCore/QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace KorvanZizo {

namespace {

constexpr int kMaxJitterPercent = 20;
constexpr int kMaxBaseDelayMs = 1000;
constexpr int kBaseDelayStepMs = 50;
const QString kBaseDelay = u"groupControlBaseDelayMs"_s;

// One family of human-like settings: its switch and its strength in percent.
struct HumanLikeRow
{
    const char *name;
    bool (AppConfig::*enabled)() const;
    void (AppConfig::*setEnabled)(bool);
    int (AppConfig::*percent)() const;
    void (AppConfig::*setPercent)(int);
};

// The order of the schema, of validation and of application.
const HumanLikeRow kRows[] = {
    {"keymapCoordinateJitter", &AppConfig::getKeymapCoordinateJitterEnabled,
     &AppConfig::setKeymapCoordinateJitterEnabled, &AppConfig::getKeymapCoordinateJitterPercent,
     &AppConfig::setKeymapCoordinateJitterPercent},
    {"keymapDelayJitter", &AppConfig::getKeymapDelayJitterEnabled, &AppConfig::setKeymapDelayJitterEnabled,
     &AppConfig::getKeymapDelayJitterPercent, &AppConfig::setKeymapDelayJitterPercent},
    {"macroCoordinateJitter", &AppConfig::getMacroCoordinateJitterEnabled, &AppConfig::setMacroCoordinateJitterEnabled,
     &AppConfig::getMacroCoordinateJitterPercent, &AppConfig::setMacroCoordinateJitterPercent},
    {"macroDelayJitter", &AppConfig::getMacroDelayJitterEnabled, &AppConfig::setMacroDelayJitterEnabled,
     &AppConfig::getMacroDelayJitterPercent, &AppConfig::setMacroDelayJitterPercent},
    {"groupControlCoordinateJitter", &AppConfig::getGroupControlCoordinateJitterEnabled,
     &AppConfig::setGroupControlCoordinateJitterEnabled, &AppConfig::getGroupControlCoordinateJitterPercent,
     &AppConfig::setGroupControlCoordinateJitterPercent},
};

QString switchName(const HumanLikeRow &row)
{
    return QLatin1String(row.name);
}

QString strengthName(const HumanLikeRow &row)
{
    return QLatin1String(row.name) + u"Percent"_s;
}

// A whole 32-bit number from minimum to maximum. Strengths and the base delay
// are whole numbers; a fraction, or a number past the 32-bit range, is
// refused rather than cut to something the caller did not ask for.
bool isWholeNumberIn(const QJsonValue &value, int minimum, int maximum)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && number >= minimum && number <= maximum;
}

QJsonObject settingsDocument()
{
    const AppConfig *config = AppConfig::instance();
    QJsonObject settings;
    for (const HumanLikeRow &row : kRows) {
        settings.insert(switchName(row), (config->*row.enabled)());
        settings.insert(strengthName(row), (config->*row.percent)());
    }
    settings.insert(kBaseDelay, config->getGroupControlBaseDelayMs());
    return settings;
}

} // namespace

KorvanMcpInputProfileTools::KorvanMcpInputProfileTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpInputProfileTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpInputProfileTools::registerTools(KorvanMcpToolRegistry &registry)
{
    using Handler = QJsonObject (KorvanMcpInputProfileTools::*)(const QJsonObject &) const;
    const auto add = [this, &registry](const char *name, const QString &description, const QJsonObject &schema,
                                       bool readOnly, bool destructive, bool idempotent, Handler handler) {
        registry.registerTool({QLatin1String(name), description, schema, readOnly, destructive, idempotent,
                               [this, handler](const QJsonObject &arguments) {
                                   return KorvanMcpToolOutcome::immediate(mcpToolResult((this->*handler)(arguments)));
                               }});
    };

    add("macro.list",
        u"List the macros recorded in Tools → Macro Recorder (id, name, event count), and which macro each phone has "
        "selected and whether it is playing (see group.list for phones)."_s,
        mcpObjectSchema(QJsonObject(), QJsonArray()), true, false, true, &KorvanMcpInputProfileTools::listMacros);

    QJsonObject playProperties{{u"macroId"_s, mcpStringSchema(u"Macro id from macro.list."_s)}};
    addMcpTargetSchemaProperties(&playProperties);
    add("macro.play",
        u"Play a recorded macro on phones, like Run Macro / Group Play Macro. The macro becomes each phone's selected "
        "macro and replays its recorded taps and keys (with its own repeat settings). Needs mirroring; if group "
        "control is on and the host is targeted, the host replays it to the rest of its group."_s
            + mcpTargetSelectionHint(),
        mcpObjectSchema(playProperties, {u"macroId"_s}), false, false, false, &KorvanMcpInputProfileTools::playMacro);

    QJsonObject stopProperties;
    addMcpTargetSchemaProperties(&stopProperties);
    add("macro.stop", u"Stop macros playing on phones (Stop Macro / Group Stop Macro)."_s + mcpTargetSelectionHint(),
        mcpObjectSchema(stopProperties, QJsonArray()), false, false, true, &KorvanMcpInputProfileTools::stopMacros);

    add("input.get_human_like_settings",
        u"Read Tools → Human-like Input Settings: random position offsets (coordinate jitter) and timing variation "
        "(delay jitter) for key mapping, macros and group control, so automated input looks less mechanical."_s,
        mcpObjectSchema(QJsonObject(), QJsonArray()), true, false, true,
        &KorvanMcpInputProfileTools::humanLikeSettings);

    QJsonObject settingProperties;
    for (const HumanLikeRow &row : kRows) {
        settingProperties.insert(switchName(row), mcpBooleanSchema(u"Turn %1 on or off."_s.arg(switchName(row))));
        settingProperties.insert(strengthName(row),
                                 mcpIntegerSchema(u"Strength of %1 in percent."_s.arg(switchName(row)), 0,
                                                  kMaxJitterPercent));
    }
    settingProperties.insert(
        kBaseDelay, mcpIntegerSchema(u"Base delay before group control replays the host's input on other phones, in "
                                     "steps of 50 ms."_s,
                                     0, kMaxBaseDelayMs));
    add("input.set_human_like_settings", u"Change Human-like Input Settings. Pass only the fields to change."_s,
        mcpObjectSchema(settingProperties, QJsonArray()), false, false, true,
        &KorvanMcpInputProfileTools::setHumanLikeSettings);
}

QJsonObject KorvanMcpInputProfileTools::listMacros(const QJsonObject &) const
{
    MacroManager *macros = MacroManager::instance();
    QJsonArray macroItems;
    for (const QVariant &option : macros->profileOptions()) {
        const QVariantMap map = option.toMap();
        const QString id = map.value(u"id"_s).toString();
        const MacroProfile *macro = macros->getProfileById(id);
        macroItems.append(QJsonObject{
            {u"macroId"_s, id},
            {u"name"_s, map.value(u"name"_s).toString()},
            {u"eventCount"_s, macro ? macro->eventCount() : 0},
        });
    }
    QJsonArray devices;
    for (Device *device : resolveMcpDeviceTargets(groupManager(), {{u"allDevices"_s, true}}).devices) {
        const MacroProfile *selected = device->currentMacroProfile();
        devices.append(QJsonObject{
            {u"deviceSerial"_s, device->adbConnectionSerial()},
            {u"displayName"_s, mcpDeviceDisplayName(device)},
            {u"selectedMacroId"_s, selected ? selected->id() : QString()},
            {u"playing"_s, device->isMacroPlaying()},
        });
    }
    return QJsonObject{{u"success"_s, true}, {u"macros"_s, macroItems}, {u"devices"_s, devices}};
}

QJsonObject KorvanMcpInputProfileTools::playMacro(const QJsonObject &arguments) const
{
    const MacroProfile *macro =
        MacroManager::instance()->getProfileById(arguments.value(u"macroId"_s).toString().trimmed());
    if (!macro)
        return mcpFailure(u"Unknown macroId; call macro.list."_s);
    if (macro->eventCount() == 0)
        return mcpFailure(u"This macro has no recorded events."_s);
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    const KorvanMcpControlPlan plan = prepareMcpControlTargets(targets.devices);
    QJsonArray items = plan.skippedItems;
    const QString id = macro->id();
    const QString name = macro->name();
    for (const KorvanMcpControlTarget &target : plan.targets) {
        Device *device = target.device.data();
        // A phone already playing keeps its replay: playing again selects the
        // named macro but starts nothing, which is not the replay asked for.
        const bool alreadyPlaying = device && device->isMacroPlaying();
        const bool started = device && device->playMacroProfileByReference(id, name);
        if (started && !alreadyPlaying)
            items.append(mcpSentResultItem(target));
        else if (alreadyPlaying)
            items.append(mcpDeviceResultObject(
                target.serial, target.displayName, "failed",
                u"A macro is already playing on this phone; stop it with macro.stop first."_s));
        else
            items.append(mcpDeviceResultObject(target.serial, target.displayName, "failed",
                                               u"Korvan did not start the macro on this phone."_s));
    }
    QJsonObject result = mcpDeviceBatchResult(u"macro.play"_s, items, QString());
    result.insert(u"macroName"_s, name);
    return result;
}

QJsonObject KorvanMcpInputProfileTools::stopMacros(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);
    QJsonArray items;
    for (Device *device : targets.devices) {
        if (device->isMacroPlaying()) {
            device->stopCurrentMacro();
            items.append(mcpDeviceResultItem(device, "stopping", QString()));
        } else {
            items.append(mcpDeviceResultItem(device, "alreadyStopped", QString()));
        }
    }
    return mcpDeviceBatchResult(u"macro.stop"_s, items, QString());
}

QJsonObject KorvanMcpInputProfileTools::humanLikeSettings(const QJsonObject &) const
{
    return QJsonObject{{u"success"_s, true}, {u"settings"_s, settingsDocument()}};
}

QJsonObject KorvanMcpInputProfileTools::setHumanLikeSettings(const QJsonObject &arguments) const
{
    for (const HumanLikeRow &row : kRows) {
        const QJsonValue enabled = arguments.value(switchName(row));
        if (!enabled.isUndefined() && !enabled.isBool())
            return mcpFailure(u"%1 must be true or false."_s.arg(switchName(row)));
        const QJsonValue percent = arguments.value(strengthName(row));
        if (!percent.isUndefined() && !isWholeNumberIn(percent, 0, kMaxJitterPercent))
            return mcpFailure(u"%1Percent must be 0 to %2."_s.arg(switchName(row)).arg(kMaxJitterPercent));
    }
    const QJsonValue baseDelay = arguments.value(kBaseDelay);
    if (!baseDelay.isUndefined()
        && (!isWholeNumberIn(baseDelay, 0, kMaxBaseDelayMs) || baseDelay.toInt() % kBaseDelayStepMs != 0))
        return mcpFailure(u"groupControlBaseDelayMs must be 0 to 1000 in steps of 50."_s);

    AppConfig *config = AppConfig::instance();
    bool anySwitchOn = false;
    for (const HumanLikeRow &row : kRows) {
        if (const QJsonValue enabled = arguments.value(switchName(row)); enabled.isBool())
            (config->*row.setEnabled)(enabled.toBool());
        if (const QJsonValue percent = arguments.value(strengthName(row)); percent.isDouble())
            (config->*row.setPercent)(percent.toInt());
        anySwitchOn = anySwitchOn || (config->*row.enabled)();
    }
    if (baseDelay.isDouble())
        config->setGroupControlBaseDelayMs(baseDelay.toInt());
    config->setAntiDetectionEnabled(anySwitchOn);
    config->sync();
    return humanLikeSettings(arguments);
}

} // namespace KorvanZizo
