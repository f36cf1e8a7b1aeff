#include "automation/mcp/KorvanMcpDeviceSettingsTools.h"

#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/group/GroupSharingHost.h"
#include "device/session/Device.h"

#include <QtCore/QPointer>

#include <array>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QString kUnknownDevice = QStringLiteral("Unknown deviceSerial; call group.list for current devices.");
const QString kNotReady = QStringLiteral("Korvan device list is not ready yet.");
const QString kEnabledNotBoolean = QStringLiteral("enabled must be true or false.");
const QString kDeviceSerialsKey = QStringLiteral("deviceSerials");

// The values the Group Settings window offers; the schema's enums and the
// handler's checks read the same lists.
const QList<int> kResolutionPresets{360, 540, 720, 900, 1080, 1280, 1600, 1920, 2560, 3200, 3840};
const QList<int> kFrameRatePresets{15, 30, 45, 60, 90, 120};
const QList<int> kBitRateMbpsPresets{1, 2, 4, 8, 12, 16, 32};
const QList<int> kKeyframeIntervalPresets{1, 2, 5, 10};

constexpr int kBitsPerMegabit = 1000000;

struct QualityKey
{
    const char *name;
    const QList<int> *presets;
};

// The order in which the keys are checked.
const std::array<QualityKey, 4> kQualityKeys{{
    {"resolution", &kResolutionPresets},
    {"frameRate", &kFrameRatePresets},
    {"bitRateMbps", &kBitRateMbpsPresets},
    {"keyframeIntervalSeconds", &kKeyframeIntervalPresets},
}};

// A whole JSON number within int; -1 for anything else (text, fraction, null).
int presetArgument(const QJsonValue &value)
{
    if (!value.isDouble())
        return -1;
    const qint64 whole = value.toInteger(-1);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return -1;
    return int(whole);
}

struct StreamSettings
{
    int maxSize = 0;
    int maxFPS = 0;
    int bitRate = 0;
    int maxSizeBigView = 0;
    int maxFPSBigView = 0;
    int bitRateBigView = 0;
    int keyframeInterval = 0;

    static StreamSettings of(const DeviceGroup *group)
    {
        return {group->maxSize(),        group->maxFPS(),        group->bitRate(),         group->maxSizeBigView(),
                group->maxFPSBigView(), group->bitRateBigView(), group->keyframeInterval()};
    }
    bool operator==(const StreamSettings &) const = default;

    QJsonObject toJson() const
    {
        const auto view = [](int size, int fps, int bits) {
            return QJsonObject{{QStringLiteral("resolution"), size},
                               {QStringLiteral("frameRate"), fps},
                               {QStringLiteral("bitRateMbps"), bits / kBitsPerMegabit}};
        };
        return QJsonObject{{QStringLiteral("small"), view(maxSize, maxFPS, bitRate)},
                           {QStringLiteral("big"), view(maxSizeBigView, maxFPSBigView, bitRateBigView)},
                           {QStringLiteral("keyframeIntervalSeconds"), keyframeInterval}};
    }
};

// The call's deviceSerials alone, so that another target key of the call
// (a destination groupId) is not read as a target.
QJsonObject serialsOnly(const QJsonObject &arguments)
{
    QJsonObject only;
    if (arguments.contains(kDeviceSerialsKey))
        only.insert(kDeviceSerialsKey, arguments.value(kDeviceSerialsKey));
    return only;
}

// The group named by "groupId"; a value of another JSON type reads as empty
// and so names none.
DeviceGroup *argumentGroup(DeviceGroupManager *manager, const QJsonObject &arguments)
{
    return findMcpGroupById(manager, arguments.value(QStringLiteral("groupId")).toString());
}

bool groupIsSharing(const DeviceGroup *group)
{
    return group && group->remoteManager() && group->remoteManager()->isSharing();
}

QJsonObject success(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    QJsonObject result{{QStringLiteral("success"), true}};
    for (const auto &[key, value] : members)
        result.insert(key, value);
    return result;
}

} // namespace

QJsonObject mcpIntegerEnumSchema(const QString &description, const QList<int> &values)
{
    QJsonArray choices;
    for (int value : values)
        choices.append(value);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                       {QStringLiteral("enum"), choices},
                       {QStringLiteral("description"), description}};
}

QJsonObject mcpStringArraySchema(const QString &description)
{
    return mcpArraySchema(description, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
}

Device *findMcpDeviceBySerial(DeviceGroupManager *manager, const QString &serial)
{
    if (!manager)
        return nullptr;
    for (const DeviceGroup *group : manager->deviceGroups()) {
        if (!group)
            continue;
        for (Device *device : group->devices()) {
            if (device && device->adbConnectionSerial() == serial)
                return device;
        }
    }
    return nullptr;
}

KorvanMcpDeviceSettingsTools::KorvanMcpDeviceSettingsTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpDeviceSettingsTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpDeviceSettingsTools::registerTools(KorvanMcpToolRegistry &registry)
{
    using Handler = QJsonObject (KorvanMcpDeviceSettingsTools::*)(const QJsonObject &) const;
    const auto add = [this, &registry](const char *name, const QString &description, const QJsonObject &schema,
                                       bool readOnly, bool destructive, bool idempotent, Handler handler) {
        registry.registerTool({QLatin1String(name), description, schema, readOnly, destructive, idempotent,
                               [this, handler](const QJsonObject &arguments) {
                                   return KorvanMcpToolOutcome::immediate(mcpToolResult((this->*handler)(arguments)));
                               }});
    };
    const QJsonObject groupId = mcpStringSchema(QStringLiteral("groupId from group.list."));
    const QJsonObject deviceSerial = mcpStringSchema(QStringLiteral("deviceSerial from group.list."));
    const QJsonObject deviceSerials = mcpStringArraySchema(QStringLiteral("deviceSerial values from group.list."));

    add("group.rename", QStringLiteral("Rename a device group. Names must be unique and not empty."),
        mcpObjectSchema({{QStringLiteral("groupId"), groupId},
                         {QStringLiteral("name"), mcpStringSchema(QStringLiteral("New group name."))}},
                        {QStringLiteral("groupId"), QStringLiteral("name")}),
        false, false, true, &KorvanMcpDeviceSettingsTools::renameGroup);

    add("group.delete",
        QStringLiteral("Delete an empty device group, like Delete in Manage Device Groups. Korvan keeps at least one "
                       "group. Move or remove its phones first (device.move_to_group / device.remove_from_group) and "
                       "stop sharing it; if it is the group shown in the main window, another group is shown instead. "
                       "Confirm with the user before deleting."),
        mcpObjectSchema({{QStringLiteral("groupId"), groupId}}, {QStringLiteral("groupId")}), false, true, true,
        &KorvanMcpDeviceSettingsTools::deleteGroup);

    add("group.set_pinned",
        QStringLiteral("Pin or unpin a group for the multi-group view (Pin Group / Unpin Group). Pins last until Korvan "
                       "restarts. pinnedGroups=true targets in other tools use the pinned groups."),
        mcpObjectSchema({{QStringLiteral("groupId"), groupId},
                         {QStringLiteral("pinned"), mcpBooleanSchema(QStringLiteral("true pins, false unpins."))}},
                        {QStringLiteral("groupId"), QStringLiteral("pinned")}),
        false, false, true, &KorvanMcpDeviceSettingsTools::setGroupPinned);

    add("group.set_quality",
        QStringLiteral("Change a group's mirroring quality like Group Settings: resolution (longest side in pixels), "
                       "frame rate, bit rate and keyframe interval, for the normal small tiles, the big view, or both. "
                       "Only the preset values the dialog offers are accepted. Phones that are mirroring restart their "
                       "mirroring to apply the change."),
        mcpObjectSchema(
            {{QStringLiteral("groupId"), groupId},
             {QStringLiteral("window"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("enum"),
                           QJsonArray{QStringLiteral("small"), QStringLiteral("big"), QStringLiteral("both")}},
                          {QStringLiteral("description"),
                           QStringLiteral("Which view the resolution, frame rate and bit rate apply to. Default both.")}}},
             {QStringLiteral("resolution"),
              mcpIntegerEnumSchema(QStringLiteral("Maximum size of the longest side in pixels."), kResolutionPresets)},
             {QStringLiteral("frameRate"),
              mcpIntegerEnumSchema(QStringLiteral("Maximum frames per second."), kFrameRatePresets)},
             {QStringLiteral("bitRateMbps"),
              mcpIntegerEnumSchema(QStringLiteral("Video bit rate in Mbps."), kBitRateMbpsPresets)},
             {QStringLiteral("keyframeIntervalSeconds"),
              mcpIntegerEnumSchema(QStringLiteral("Keyframe interval in seconds (applies to both views)."),
                                   kKeyframeIntervalPresets)}},
            {QStringLiteral("groupId")}),
        false, false, true, &KorvanMcpDeviceSettingsTools::setGroupQuality);

    add("device.rename", QStringLiteral("Set the name Korvan shows for a phone (Naming Device)."),
        mcpObjectSchema({{QStringLiteral("deviceSerial"), deviceSerial},
                         {QStringLiteral("name"), mcpStringSchema(QStringLiteral("New display name."))}},
                        {QStringLiteral("deviceSerial"), QStringLiteral("name")}),
        false, false, true, &KorvanMcpDeviceSettingsTools::renameDevice);

    add("device.move_to_group",
        QStringLiteral("Move phones to another group (Move to Group). They take the destination group's settings; "
                       "mirroring keeps running."),
        mcpObjectSchema({{kDeviceSerialsKey, deviceSerials},
                         {QStringLiteral("groupId"), mcpStringSchema(QStringLiteral("Destination groupId from group.list."))}},
                        {kDeviceSerialsKey, QStringLiteral("groupId")}),
        false, false, true, &KorvanMcpDeviceSettingsTools::moveDevicesToGroup);

    add("device.remove_from_group",
        QStringLiteral("Remove phones from Korvan (Remove From Group): mirroring stops and the phone leaves its group; "
                       "it can be added back from group.list unaddedDevices after device.scan. Phones that are "
                       "mirroring in a shared group cannot be removed."),
        mcpObjectSchema({{kDeviceSerialsKey, deviceSerials}}, {kDeviceSerialsKey}), false, true, true,
        &KorvanMcpDeviceSettingsTools::removeDevicesFromGroup);

    QJsonObject audioProperties{
        {QStringLiteral("enabled"), mcpBooleanSchema(QStringLiteral("true plays the phone's sound on this computer."))}};
    addMcpTargetSchemaProperties(&audioProperties);
    add("device.set_audio",
        QStringLiteral("Turn phone sound playback on this computer on or off (Audio Enabled / Audio Disabled). Phones "
                       "that are mirroring restart their mirroring so the change applies.")
            + mcpTargetSelectionHint(),
        mcpObjectSchema(audioProperties, {QStringLiteral("enabled")}), false, false, true,
        &KorvanMcpDeviceSettingsTools::setDeviceAudio);

    add("device.set_wifi_connection",
        QStringLiteral("enabled=true switches a USB-connected phone to a Wi-Fi connection (Enable WiFi Connection); the "
                       "phone and computer must be on the same network, and the result appears after a few seconds in "
                       "group.list connectionType. enabled=false disconnects a Wi-Fi phone (Disconnect WiFi), which also "
                       "removes it from its group."),
        mcpObjectSchema({{QStringLiteral("deviceSerial"), deviceSerial},
                         {QStringLiteral("enabled"),
                          mcpBooleanSchema(QStringLiteral("true switches to Wi-Fi, false disconnects Wi-Fi."))}},
                        {QStringLiteral("deviceSerial"), QStringLiteral("enabled")}),
        false, true, false, &KorvanMcpDeviceSettingsTools::setDeviceWifiConnection);

    add("device.restart_adb_server",
        QStringLiteral("Restart Korvan's ADB server (Devices \u2192 Restart ADB Server) to recover stuck connections. "
                       "Every phone disconnects; scan and add them again afterwards. Confirm with the user first."),
        mcpObjectSchema(QJsonObject(), QJsonArray()), false, true, false, &KorvanMcpDeviceSettingsTools::restartAdbServer);
}

QJsonObject KorvanMcpDeviceSettingsTools::renameGroup(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);
    const QString name = arguments.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return mcpFailure(QStringLiteral("Group name cannot be empty."));
    for (const DeviceGroup *other : manager->deviceGroups()) {
        if (other && other != group && other->name() == name)
            return mcpFailure(QStringLiteral("A group with this name already exists."));
    }
    group->renameTo(name);
    return success({{QStringLiteral("groupId"), group->groupId()}, {QStringLiteral("name"), group->name()}});
}

QJsonObject KorvanMcpDeviceSettingsTools::deleteGroup(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);
    const QList<DeviceGroup *> groups = manager->deviceGroups();
    if (groups.size() <= 1)
        return mcpFailure(QStringLiteral("Korvan keeps at least one group."));
    const int phones = group->rowCount();
    if (phones > 0) {
        return mcpFailure(QStringLiteral("The group still has %1 phone(s). Move them with device.move_to_group or "
                                         "remove them with device.remove_from_group first.")
                              .arg(phones));
    }
    if (groupIsSharing(group))
        return mcpFailure(QStringLiteral("The group is being shared; stop sharing it in Korvan first."));

    const QString name = group->name();
    // Another group is shown first, so the main window never shows a removed one.
    if (manager->currentSelectedGroup() == group) {
        for (DeviceGroup *other : groups) {
            if (other && other != group) {
                manager->setCurrentSelectedGroup(other);
                break;
            }
        }
    }
    manager->removeDeviceGroup(group);
    return success({{QStringLiteral("deletedGroupName"), name}});
}

QJsonObject KorvanMcpDeviceSettingsTools::setGroupPinned(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);
    const QJsonValue pinned = arguments.value(QStringLiteral("pinned"));
    if (!pinned.isBool())
        return mcpFailure(QStringLiteral("pinned must be true or false."));
    if (pinned.toBool())
        manager->pinGroup(group);
    else
        manager->unpinGroup(group);
    return success({{QStringLiteral("groupId"), group->groupId()},
                    {QStringLiteral("pinned"), manager->isPinnedGroup(group)}});
}

QJsonObject KorvanMcpDeviceSettingsTools::setGroupQuality(const QJsonObject &arguments) const
{
    DeviceGroup *group = argumentGroup(groupManager(), arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);

    const QJsonValue windowValue = arguments.value(QStringLiteral("window"));
    const QString window = windowValue.isString() ? windowValue.toString() : QStringLiteral("both");
    const bool both = window == QLatin1String("both");
    const bool small = both || window == QLatin1String("small");
    const bool big = both || window == QLatin1String("big");
    if (!small && !big)
        return mcpFailure(QStringLiteral("window must be small, big, or both."));

    // Every key is checked before the first change, so a refused call changes nothing.
    std::array<int, kQualityKeys.size()> values{};
    std::array<bool, kQualityKeys.size()> present{};
    for (size_t k = 0; k < kQualityKeys.size(); ++k) {
        const QString key = QLatin1String(kQualityKeys[k].name);
        present[k] = arguments.contains(key);
        if (!present[k])
            continue;
        values[k] = presetArgument(arguments.value(key));
        if (!kQualityKeys[k].presets->contains(values[k]))
            return mcpFailure(QStringLiteral("Use only the preset values listed in the tool schema."));
    }
    const auto [hasResolution, hasFrameRate, hasBitRate, hasKeyframe] = present;
    if (!hasResolution && !hasFrameRate && !hasBitRate && !hasKeyframe) {
        return mcpFailure(
            QStringLiteral("Provide at least one of resolution, frameRate, bitRateMbps, keyframeIntervalSeconds."));
    }
    const auto [resolution, frameRate, bitRateMbps, keyframeInterval] = values;

    const StreamSettings before = StreamSettings::of(group);
    if (hasResolution && small)
        group->setMaxSize(resolution);
    if (hasResolution && big)
        group->setMaxSizeBigView(resolution);
    if (hasFrameRate && small)
        group->setMaxFPS(frameRate);
    if (hasFrameRate && big)
        group->setMaxFPSBigView(frameRate);
    if (hasBitRate && small)
        group->setBitRate(bitRateMbps * kBitsPerMegabit);
    if (hasBitRate && big)
        group->setBitRateBigView(bitRateMbps * kBitsPerMegabit);
    if (hasKeyframe)
        group->setKeyframeInterval(keyframeInterval);
    const StreamSettings after = StreamSettings::of(group);

    const bool changed = !(after == before);
    if (changed)
        group->restartRunningDevicesScrcpySessions();
    return success({{QStringLiteral("groupId"), group->groupId()},
                    {QStringLiteral("changed"), changed},
                    {QStringLiteral("restartedMirroring"), changed},
                    {QStringLiteral("quality"), after.toJson()}});
}

QJsonObject KorvanMcpDeviceSettingsTools::renameDevice(const QJsonObject &arguments) const
{
    Device *device =
        findMcpDeviceBySerial(groupManager(), arguments.value(QStringLiteral("deviceSerial")).toString().trimmed());
    if (!device)
        return mcpFailure(kUnknownDevice);
    const QString name = arguments.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return mcpFailure(QStringLiteral("Device name cannot be empty."));
    device->setNickName(name);
    return success({{QStringLiteral("deviceSerial"), device->adbConnectionSerial()},
                    {QStringLiteral("displayName"), mcpDeviceDisplayName(device)}});
}

QJsonObject KorvanMcpDeviceSettingsTools::moveDevicesToGroup(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *destination = argumentGroup(manager, arguments);
    if (!destination)
        return mcpFailure(kUnknownGroup);
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(manager, serialsOnly(arguments));
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    QJsonArray items;
    for (Device *device : targets.devices) {
        DeviceGroup *source = device->deviceGroup();
        if (source == destination) {
            items.append(mcpDeviceResultItem(device, "done", QStringLiteral("Already in this group.")));
            continue;
        }
        if (source)
            source->moveDevicesToGroup({device->adbConnectionSerial()}, destination);
        if (device->deviceGroup() == destination)
            items.append(mcpDeviceResultItem(device, "done", QString()));
        else
            items.append(mcpDeviceResultItem(device, "failed", QStringLiteral("Korvan did not move this phone.")));
    }
    QJsonObject result = mcpDeviceBatchResult(QStringLiteral("device.move_to_group"), items, QString());
    result.insert(QStringLiteral("groupId"), destination->groupId());
    return result;
}

QJsonObject KorvanMcpDeviceSettingsTools::removeDevicesFromGroup(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), serialsOnly(arguments));
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    QJsonArray items;
    for (Device *device : targets.devices) {
        // Read before the removal: the group deletes a removed phone later on
        // the event loop.
        const QString serial = device->adbConnectionSerial();
        const QString displayName = mcpDeviceDisplayName(device);
        const QPointer<DeviceGroup> group = device->deviceGroup();
        if (groupIsSharing(group) && device->running()) {
            items.append(mcpDeviceResultObject(
                serial, displayName, "failed",
                QStringLiteral("The group is being shared and this phone is mirroring; stop sharing first.")));
            continue;
        }
        device->removeFromDeviceGroup();
        if (group && group->devices().contains(device)) {
            items.append(
                mcpDeviceResultObject(serial, displayName, "failed", QStringLiteral("Korvan kept this phone in its group.")));
        } else {
            items.append(mcpDeviceResultObject(serial, displayName, "done", QString()));
        }
    }
    return mcpDeviceBatchResult(QStringLiteral("device.remove_from_group"), items, QString());
}

QJsonObject KorvanMcpDeviceSettingsTools::setDeviceAudio(const QJsonObject &arguments) const
{
    const QJsonValue enabledValue = arguments.value(QStringLiteral("enabled"));
    if (!enabledValue.isBool())
        return mcpFailure(kEnabledNotBoolean);
    const bool enabled = enabledValue.toBool();
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    QJsonArray items;
    for (Device *device : targets.devices) {
        if (device->isAudioEnabled() == enabled) {
            items.append(mcpDeviceResultItem(device, "done", QStringLiteral("Already set.")));
            continue;
        }
        device->setEnableAudio(enabled);
        if (device->running()) {
            device->restartScrcpySession();
            items.append(mcpDeviceResultItem(device, "done", QStringLiteral("Mirroring restarted to apply the change.")));
        } else {
            items.append(mcpDeviceResultItem(device, "done", QStringLiteral("Applies the next time mirroring starts.")));
        }
    }
    return mcpDeviceBatchResult(QStringLiteral("device.set_audio"), items, QString());
}

QJsonObject KorvanMcpDeviceSettingsTools::setDeviceWifiConnection(const QJsonObject &arguments) const
{
    Device *device =
        findMcpDeviceBySerial(groupManager(), arguments.value(QStringLiteral("deviceSerial")).toString().trimmed());
    if (!device)
        return mcpFailure(kUnknownDevice);
    const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
    if (!enabled.isBool())
        return mcpFailure(kEnabledNotBoolean);
    const QString serial = device->adbConnectionSerial();

    if (enabled.toBool()) {
        if (device->connectionType() != Device::USB)
            return mcpFailure(QStringLiteral("Only a USB-connected phone can be switched to Wi-Fi."));
        // Waits for "adb tcpip"; the connect step follows on a timer. A switch
        // that is no longer under way on return means "tcpip" failed.
        device->setWiFiConnection();
        if (!device->wifiSwitchInProgress())
            return mcpFailure(QStringLiteral("Korvan could not switch this phone to Wi-Fi (adb tcpip failed)."));
        return success({{QStringLiteral("deviceSerial"), serial},
                        {QStringLiteral("note"),
                         QStringLiteral("Switching to Wi-Fi; Korvan shows the result on the phone. Run device.scan and "
                                        "group.list after about 5 seconds: the Wi-Fi connection appears as a new phone "
                                        "(ip:port) to add.")}});
    }

    if (device->connectionType() != Device::WiFi)
        return mcpFailure(QStringLiteral("This phone is not connected over Wi-Fi."));
    if (!device->disconnectWiFi())
        return mcpFailure(QStringLiteral("Korvan could not disconnect Wi-Fi for this phone."));
    return success({{QStringLiteral("deviceSerial"), serial},
                    {QStringLiteral("note"),
                     QStringLiteral("Wi-Fi disconnected and the phone left its group; connect it by USB and add it again.")}});
}

QJsonObject KorvanMcpDeviceSettingsTools::restartAdbServer(const QJsonObject &) const
{
    DeviceGroupManager *manager = groupManager();
    if (!manager)
        return mcpFailure(kNotReady);
    if (!manager->restartADBServer())
        return mcpFailure(QStringLiteral("Korvan could not restart the ADB server."));
    return success({{QStringLiteral("note"),
                     QStringLiteral("ADB restarted. Call device.scan, then group.list, and add the phones again.")}});
}

} // namespace KorvanZizo
