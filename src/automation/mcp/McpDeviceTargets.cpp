#include "automation/mcp/McpDeviceTargets.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/McpInputSchema.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace KorvanZizo {

namespace {

const QString kDeviceSerialsKey = QStringLiteral("deviceSerials");
const QString kGroupIdKey = QStringLiteral("groupId");
const QString kPinnedGroupsKey = QStringLiteral("pinnedGroups");
const QString kAllDevicesKey = QStringLiteral("allDevices");

bool isJsonTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

void appendOnce(QList<Device *> &devices, Device *device)
{
    if (!devices.contains(device))
        devices.append(device);
}

// The phone carrying the serial among the groups' phones; the last one found
// when several do.
Device *findPhone(const QList<DeviceGroup *> &groups, const QString &serial)
{
    Device *found = nullptr;
    for (const DeviceGroup *group : groups) {
        for (Device *device : group->devices()) {
            if (device && device->adbConnectionSerial() == serial)
                found = device;
        }
    }
    return found;
}

KorvanMcpDeviceTargets failure(const QString &text)
{
    return KorvanMcpDeviceTargets{{}, text};
}

} // namespace

KorvanMcpDeviceTargets resolveMcpDeviceTargets(DeviceGroupManager *manager, const QJsonObject &arguments)
{
    if (!manager)
        return failure(QStringLiteral("Korvan device list is not ready yet."));

    const bool bySerials = arguments.contains(kDeviceSerialsKey);
    const bool byGroup = arguments.contains(kGroupIdKey);
    const bool byPinned = isJsonTrue(arguments.value(kPinnedGroupsKey));
    const bool byAll = isJsonTrue(arguments.value(kAllDevicesKey));
    if (int(bySerials) + int(byGroup) + int(byPinned) + int(byAll) != 1) {
        return failure(QStringLiteral(
            "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));
    }

    QList<DeviceGroup *> groups;
    if (byGroup) {
        DeviceGroup *group = findMcpGroupById(manager, arguments.value(kGroupIdKey).toString());
        if (!group)
            return failure(QStringLiteral("Unknown groupId; call group.list for current groups."));
        groups.append(group);
    } else if (byPinned) {
        groups = manager->pinnedGroups();
        if (groups.isEmpty())
            return failure(QStringLiteral("No groups are pinned."));
    } else {
        groups = manager->deviceGroups();
    }
    groups.removeAll(nullptr);

    KorvanMcpDeviceTargets targets;
    if (bySerials) {
        QStringList missing;
        for (const QJsonValue &entry : arguments.value(kDeviceSerialsKey).toArray()) {
            const QString serial = entry.toString().trimmed();
            if (Device *device = findPhone(groups, serial))
                appendOnce(targets.devices, device);
            else
                missing.append(serial);
        }
        if (!missing.isEmpty()) {
            return failure(QStringLiteral("These devices are not in Korvan: %1. Call group.list for current devices.")
                               .arg(missing.join(QStringLiteral(", "))));
        }
    } else {
        for (const DeviceGroup *group : std::as_const(groups)) {
            for (Device *device : group->devices()) {
                if (device)
                    appendOnce(targets.devices, device);
            }
        }
    }
    if (targets.devices.isEmpty())
        return failure(QStringLiteral("The target contains no devices."));
    return targets;
}

KorvanMcpControlPlan prepareMcpControlTargets(const QList<Device *> &devices)
{
    const QSet<const Device *> targeted(devices.cbegin(), devices.cend());
    KorvanMcpControlPlan plan;
    for (Device *device : devices) {
        if (!device->running()) {
            plan.skippedItems.append(mcpDeviceResultItem(
                device, "mirroringOff", QStringLiteral("Mirroring is off for this device; start it with mirror.start first.")));
            continue;
        }
        const DeviceGroup *group = device->deviceGroup();
        const bool groupControlled = group && group->groupControlMode();
        const Device *host = groupControlled ? group->hostDevice() : nullptr;
        // The action sent to a mirroring host reaches its group through group
        // control; sending it to the other phones as well would act twice.
        if (host && host != device && targeted.contains(host) && host->running()) {
            plan.skippedItems.append(mcpDeviceResultItem(
                device, "coveredByGroupControl",
                QStringLiteral("Group control is on; the host device replayed this action to this device.")));
            continue;
        }
        KorvanMcpControlTarget target;
        target.device = device;
        target.serial = device->adbConnectionSerial();
        target.displayName = mcpDeviceDisplayName(device);
        target.replicaCount = host == device ? group->rowCount() - 1 : 0;
        plan.targets.append(target);
    }
    return plan;
}

QString mcpDeviceDisplayName(const Device *device)
{
    const QString nickname = device->nickname().trimmed();
    return nickname.isEmpty() ? device->adbConnectionSerial() : nickname;
}

QJsonObject mcpDeviceResultItem(const Device *device, const char *status, const QString &message)
{
    return mcpDeviceResultObject(device->adbConnectionSerial(), mcpDeviceDisplayName(device), status, message);
}

DeviceGroup *findMcpGroupById(DeviceGroupManager *manager, const QString &groupId)
{
    const QString id = groupId.trimmed();
    if (!manager || id.isEmpty())
        return nullptr;
    for (DeviceGroup *group : manager->deviceGroups()) {
        if (group && group->groupId() == id)
            return group;
    }
    return nullptr;
}

bool isInsideZizoProfilesDirectory(const QFileInfo &file)
{
    const QString root = QFileInfo(automationProfilesDirectoryPath()).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    return path.startsWith(root + QLatin1Char('/'), Qt::CaseSensitive);
}

QJsonObject mcpDeviceResultObject(const QString &serial, const QString &displayName, const char *status,
                                  const QString &message)
{
    QJsonObject item{
        {QStringLiteral("deviceSerial"), serial},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("status"), QLatin1String(status)},
    };
    if (!message.isEmpty())
        item.insert(QStringLiteral("message"), message);
    return item;
}

QJsonObject mcpSentResultItem(const KorvanMcpControlTarget &target)
{
    const QString message = target.replicaCount >= 1
        ? QStringLiteral("This device is the group control host, so the action was also replayed to the other %1 "
                         "device(s) in its group.")
              .arg(target.replicaCount)
        : QString();
    return mcpDeviceResultObject(target.serial, target.displayName, "sent", message);
}

QJsonObject mcpDeviceBatchResult(const QString &action, const QJsonArray &items, const QString &note)
{
    QJsonObject counts;
    for (const QJsonValue &item : items) {
        const QJsonValue status = item.toObject().value(QStringLiteral("status"));
        const QString key = status.isString() ? status.toString() : QString();
        counts.insert(key, counts.value(key).toInt() + 1);
    }
    QJsonObject result{
        {QStringLiteral("success"), true},
        {QStringLiteral("action"), action},
        {QStringLiteral("deviceCount"), items.size()},
        {QStringLiteral("statusCounts"), counts},
        {QStringLiteral("items"), items},
    };
    if (!note.isEmpty())
        result.insert(QStringLiteral("note"), note);
    return result;
}

QJsonObject addMcpTargetSchemaProperties(QJsonObject *properties)
{
    properties->insert(kDeviceSerialsKey, mcpArraySchema(QStringLiteral("Target these devices by deviceSerial from group.list."),
                                                         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}));
    properties->insert(kGroupIdKey,
                       mcpStringSchema(QStringLiteral("Target every device in this group (groupId from group.list).")));
    properties->insert(kPinnedGroupsKey, mcpBooleanSchema(QStringLiteral(
                                             "true targets every device in all pinned groups (the multi-group view).")));
    properties->insert(kAllDevicesKey, mcpBooleanSchema(QStringLiteral("true targets every device in every group.")));
    return *properties;
}

QString mcpTargetSelectionHint()
{
    return QStringLiteral(
        " Choose the target with exactly one of deviceSerials, groupId, pinnedGroups=true, or allDevices=true.");
}

} // namespace KorvanZizo
