#include "automation/mcp/KorvanMcpDeviceTools.h"

#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "device/adb/ADBDeviceInfo.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kNotReady = QStringLiteral("Korvan device list is not ready yet.");
const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");

QJsonObject noProperties()
{
    return mcpObjectSchema(QJsonObject(), QJsonArray());
}

// A "groupId" of another JSON type reads as empty and so finds no group.
DeviceGroup *argumentGroup(DeviceGroupManager *manager, const QJsonObject &arguments)
{
    return findMcpGroupById(manager, arguments.value(QStringLiteral("groupId")).toString());
}

QJsonObject deviceEntry(const Device *device)
{
    return QJsonObject{
        {QStringLiteral("deviceSerial"), device->adbConnectionSerial()},
        {QStringLiteral("displayName"), mcpDeviceDisplayName(device)},
        {QStringLiteral("model"), device->deviceInfo().model},
        {QStringLiteral("connectionType"),
         device->connectionType() == Device::USB ? QStringLiteral("usb") : QStringLiteral("wifi")},
        {QStringLiteral("mirroring"), device->running()},
        {QStringLiteral("isGroupControlHost"), device->isHostDevice()},
        {QStringLiteral("screenDimmed"), device->isScreenDimmed()},
        // Read by name: the phone reports a Zizo run once runs on a phone
        // exist; until then the property is absent and reads false.
        {QStringLiteral("automationRunning"), device->property("automationRunning").toBool()},
        {QStringLiteral("automationProfileName"), device->currentAutomationProfileName()},
    };
}

QJsonObject summaryIn(DeviceGroupManager *manager, DeviceGroup *group)
{
    return mcpGroupSummary(group, group == manager->currentSelectedGroup(), manager->isPinnedGroup(group));
}

// A whole JSON number as an int; anything else reads as 0.
int integralArgument(const QJsonValue &value)
{
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    return int(qBound(lowest, value.toInteger(0), highest));
}

} // namespace

QJsonObject mcpGroupSummary(DeviceGroup *group, bool selected, bool pinned)
{
    QJsonArray devices;
    for (const Device *device : group->devices()) {
        if (device)
            devices.append(deviceEntry(device));
    }
    const Device *host = group->hostDevice();
    return QJsonObject{
        {QStringLiteral("groupId"), group->groupId()},
        {QStringLiteral("name"), group->name()},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("pinned"), pinned},
        {QStringLiteral("isSharing"), group->isSharing()},
        {QStringLiteral("deviceCount"), devices.size()},
        {QStringLiteral("groupControl"),
         QJsonObject{{QStringLiteral("active"), group->groupControlMode()},
                     {QStringLiteral("hostDeviceSerial"), host ? host->adbConnectionSerial() : QString()}}},
        {QStringLiteral("layout"),
         QJsonObject{
             {QStringLiteral("orientation"), group->orientation() == DeviceGroup::Landscape ? QStringLiteral("landscape")
                                                                                             : QStringLiteral("portrait")},
             {QStringLiteral("mode"), group->layoutMode() == DeviceGroup::AutoColumns ? QStringLiteral("devicesPerRow")
                                                                                       : QStringLiteral("cellWidth")},
             {QStringLiteral("devicesPerRow"), group->devicesPerRow()},
             {QStringLiteral("cellWidth"), group->cellWidth()},
             {QStringLiteral("showControlButtons"), group->showControlButtons()},
         }},
        {QStringLiteral("devices"), devices},
    };
}

QJsonArray mcpAdbDeviceList(const QList<ADBDeviceInfo> &infos)
{
    QJsonArray list;
    for (const ADBDeviceInfo &info : infos) {
        list.append(QJsonObject{
            {QStringLiteral("deviceSerial"), info.adb_serial},
            {QStringLiteral("model"), info.model},
            {QStringLiteral("connectionType"), info.is_usb_connection ? QStringLiteral("usb") : QStringLiteral("wifi")},
        });
    }
    return list;
}

KorvanMcpDeviceTools::KorvanMcpDeviceTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpDeviceTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpDeviceTools::registerTools(KorvanMcpToolRegistry &registry)
{
    using Handler = QJsonObject (KorvanMcpDeviceTools::*)(const QJsonObject &) const;
    const auto add = [this, &registry](const char *name, const QString &description, const QJsonObject &schema,
                                       bool readOnly, bool destructive, bool idempotent, Handler handler) {
        registry.registerTool({QLatin1String(name), description, schema, readOnly, destructive, idempotent,
                               [this, handler](const QJsonObject &arguments) {
                                   return KorvanMcpToolOutcome::immediate(mcpToolResult((this->*handler)(arguments)));
                               }});
    };

    add("group.list",
        QStringLiteral("Return the current state of Korvan: every device group with its devices (mirroring on/off, group "
                       "control host, screen dim, running automation), whether each group is being shared (share.*), "
                       "which group is shown in the main window, pinned groups, group layout")
            + QStringLiteral(", and phones that ADB sees but that are not yet added to Korvan. Call this first, and "
                             "again after an action to confirm its effect."),
        noProperties(), true, false, true, &KorvanMcpDeviceTools::listGroups);

    add("device.scan",
        QStringLiteral("Ask Korvan to scan ADB for newly connected phones, like the scan in the Add Devices dialog. The "
                       "scan runs in the background; call group.list about 2 seconds later and read unaddedDevices."),
        noProperties(), true, false, true, &KorvanMcpDeviceTools::scanDevices);

    add("group.select",
        QStringLiteral("Show one device group in the Korvan main window (single-group view), like clicking the group "
                       "in the device list."),
        mcpObjectSchema({{QStringLiteral("groupId"), mcpStringSchema(QStringLiteral("groupId from group.list."))}},
                        {QStringLiteral("groupId")}),
        false, false, true, &KorvanMcpDeviceTools::selectGroup);

    add("group.create", QStringLiteral("Create a new, empty device group. Names must be unique."),
        mcpObjectSchema({{QStringLiteral("name"), mcpStringSchema(QStringLiteral("Group name shown in Korvan."))}},
                        {QStringLiteral("name")}),
        false, false, false, &KorvanMcpDeviceTools::createGroup);

    add("group.add_devices",
        QStringLiteral("Add phones that ADB sees but Korvan has not added yet (group.list unaddedDevices) to a device "
                       "group."),
        mcpObjectSchema(
            {{QStringLiteral("groupId"), mcpStringSchema(QStringLiteral("Destination groupId from group.list."))},
             {QStringLiteral("deviceSerials"),
              mcpArraySchema(QStringLiteral("deviceSerial values from group.list unaddedDevices.available."),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}})}},
            {QStringLiteral("groupId"), QStringLiteral("deviceSerials")}),
        false, false, false, &KorvanMcpDeviceTools::addDevices);

    add("group.set_layout",
        QStringLiteral("Change how a group's mirrored screens are laid out in the Korvan window: portrait or landscape "
                       "tiles, a fixed number of devices per row, and whether each phone shows its button column. This "
                       "only changes the Korvan display, not the phones; use device.rotate_screen to rotate a phone "
                       "itself."),
        mcpObjectSchema(
            {{QStringLiteral("groupId"), mcpStringSchema(QStringLiteral("groupId from group.list."))},
             {QStringLiteral("orientation"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("enum"), QJsonArray{QStringLiteral("portrait"), QStringLiteral("landscape")}},
                          {QStringLiteral("description"), QStringLiteral("Tile orientation for the group's mirrored screens.")}}},
             {QStringLiteral("devicesPerRow"),
              mcpIntegerSchema(
                  QStringLiteral("Show this many devices per row (switches the group to devices-per-row layout)."), 1, 10)},
             {QStringLiteral("showControlButtons"),
              mcpBooleanSchema(QStringLiteral(
                  "Show or hide the button column beside each mirrored phone (Show Control Buttons)."))}},
            {QStringLiteral("groupId")}),
        false, false, true, &KorvanMcpDeviceTools::setLayout);

    const QJsonObject groupIdProperty{{QStringLiteral("groupId"), mcpStringSchema(QStringLiteral("groupId from group.list."))}};
    QJsonObject hostProperties = groupIdProperty;
    hostProperties.insert(QStringLiteral("hostDeviceSerial"),
                          mcpStringSchema(QStringLiteral("Optional deviceSerial in this group to become the host; it is "
                                                         "moved to the first position.")));
    add("group_control.start",
        QStringLiteral("Turn on group control for a group: whatever happens on the host phone (taps, swipes, keys, "
                       "text) is replayed on every other phone in the group. In Korvan the host is always the first "
                       "phone in the group. To choose another host, pass hostDeviceSerial: Korvan moves that phone to "
                       "the first position, like the user dragging it there. The host must be mirroring for the user "
                       "to operate it."),
        mcpObjectSchema(hostProperties, {QStringLiteral("groupId")}), false, false, true,
        &KorvanMcpDeviceTools::startGroupControl);

    add("group_control.stop",
        QStringLiteral("Turn off group control for a group so each phone is controlled on its own again."),
        mcpObjectSchema(groupIdProperty, {QStringLiteral("groupId")}), false, false, true,
        &KorvanMcpDeviceTools::stopGroupControl);

    QJsonObject targetProperties;
    addMcpTargetSchemaProperties(&targetProperties);
    const QJsonObject targetsOnly = mcpObjectSchema(targetProperties, QJsonArray());
    add("mirror.start",
        QStringLiteral("Start screen mirroring for phones, like the start button on each device or the group toolbar. "
                       "Phones start one by one about 0.2 s apart; call group.list a few seconds later to confirm "
                       "mirroring=true.")
            + mcpTargetSelectionHint(),
        targetsOnly, false, false, true, &KorvanMcpDeviceTools::startMirroring);

    add("mirror.stop",
        QStringLiteral("Stop screen mirroring for phones. The phones stay in their groups.") + mcpTargetSelectionHint(),
        targetsOnly, false, false, true, &KorvanMcpDeviceTools::stopMirroring);

    QJsonObject keyProperties = targetProperties;
    keyProperties.insert(QStringLiteral("key"),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                     {QStringLiteral("enum"), mcpPressKeyNames()},
                                     {QStringLiteral("description"), QStringLiteral("Phone button to press.")}});
    add("device.press_key",
        QStringLiteral("Press a phone button on mirrored phones: home, back, recent_apps, volume_up, volume_down, "
                       "screen_off, wake_up, or (after typing) enter, delete and search. Phones that are not mirroring "
                       "are reported as mirroringOff. If group control is on and the host is targeted, the host "
                       "replays the key to the rest of its group.")
            + mcpTargetSelectionHint(),
        mcpObjectSchema(keyProperties, {QStringLiteral("key")}), false, false, false, &KorvanMcpDeviceTools::pressKey);

    add("device.rotate_screen",
        QStringLiteral("Rotate the phone's own screen once (portrait \u2194 landscape), like the rotate button on a "
                       "device. Only affects phones that are mirroring; the current app must allow rotation.")
            + mcpTargetSelectionHint(),
        targetsOnly, false, false, false, &KorvanMcpDeviceTools::rotateScreen);
}

QJsonObject KorvanMcpDeviceTools::listGroups(const QJsonObject &) const
{
    DeviceGroupManager *manager = groupManager();
    if (!manager)
        return mcpFailure(kNotReady);
    QJsonArray groups;
    for (DeviceGroup *group : manager->deviceGroups()) {
        if (group)
            groups.append(summaryIn(manager, group));
    }
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("groups"), groups},
        {QStringLiteral("unaddedDevices"),
         QJsonObject{{QStringLiteral("scanning"), manager->isScanning()},
                     {QStringLiteral("available"), mcpAdbDeviceList(manager->availableDeviceInfos())},
                     {QStringLiteral("unauthorized"), mcpAdbDeviceList(manager->unauthorizedDeviceInfos())},
                     {QStringLiteral("offline"), mcpAdbDeviceList(manager->offlineDeviceInfos())}}},
    };
}

QJsonObject KorvanMcpDeviceTools::scanDevices(const QJsonObject &) const
{
    DeviceGroupManager *manager = groupManager();
    if (!manager)
        return mcpFailure(kNotReady);
    // Ignored by the manager while a scan runs; either way one is under way.
    manager->scanDevices();
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("scanning"), true},
        {QStringLiteral("note"),
         QStringLiteral("Call group.list in about 2 seconds and read unaddedDevices. Unauthorized phones need the user "
                        "to tap Allow on the USB debugging prompt.")},
    };
}

QJsonObject KorvanMcpDeviceTools::selectGroup(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);
    manager->setCurrentSelectedGroup(group);
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("groupId"), group->groupId()},
        {QStringLiteral("name"), group->name()},
        {QStringLiteral("note"),
         QStringLiteral("If the user has the multi-group view open, the selected group shows after they switch back to "
                        "single-group mode.")},
    };
}

QJsonObject KorvanMcpDeviceTools::createGroup(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    if (!manager)
        return mcpFailure(kNotReady);
    const QString name = arguments.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return mcpFailure(QStringLiteral("Group name cannot be empty."));
    for (const DeviceGroup *group : manager->deviceGroups()) {
        if (group && group->name() == name)
            return mcpFailure(QStringLiteral("A group with this name already exists."));
    }
    manager->createDeviceGroup(name);
    const QList<DeviceGroup *> groups = manager->deviceGroups();
    DeviceGroup *created = groups.isEmpty() ? nullptr : groups.constLast();
    if (!created || created->name() != name)
        return mcpFailure(QStringLiteral("Korvan did not create the group."));
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("groupId"), created->groupId()},
        {QStringLiteral("name"), created->name()},
    };
}

QJsonObject KorvanMcpDeviceTools::addDevices(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);

    const QList<ADBDeviceInfo> available = manager->availableDeviceInfos();
    QList<ADBDeviceInfo> selection;
    QStringList missing;
    for (const QJsonValue &entry : arguments.value(QStringLiteral("deviceSerials")).toArray()) {
        const QString serial = entry.toString().trimmed();
        const auto found = std::find_if(available.cbegin(), available.cend(),
                                        [&serial](const ADBDeviceInfo &info) { return info.adb_serial == serial; });
        if (found == available.cend()) {
            missing.append(serial);
            continue;
        }
        const bool chosen = std::any_of(selection.cbegin(), selection.cend(),
                                        [&serial](const ADBDeviceInfo &info) { return info.adb_serial == serial; });
        if (!chosen)
            selection.append(*found);
    }
    if (!missing.isEmpty()) {
        return mcpFailure(QStringLiteral("These phones are not in unaddedDevices.available: %1. Call device.scan, then "
                                         "group.list.")
                              .arg(missing.join(QStringLiteral(", "))));
    }
    if (selection.isEmpty())
        return mcpFailure(QStringLiteral("deviceSerials is empty."));

    // The group adds the phones one by one on timers, after this answer.
    group->addDevices(selection);
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("groupId"), group->groupId()},
        {QStringLiteral("addingDeviceCount"), selection.size()},
        {QStringLiteral("note"), QStringLiteral("Phones are added one by one; call group.list in a few seconds to see them.")},
    };
}

QJsonObject KorvanMcpDeviceTools::setLayout(const QJsonObject &arguments) const
{
    DeviceGroupManager *manager = groupManager();
    DeviceGroup *group = argumentGroup(manager, arguments);
    if (!group)
        return mcpFailure(kUnknownGroup);

    const QString orientation = arguments.value(QStringLiteral("orientation")).toString();
    const bool hasPerRow = arguments.contains(QStringLiteral("devicesPerRow"));
    const QJsonValue showButtons = arguments.value(QStringLiteral("showControlButtons"));
    // Every check comes before the first change, so a refused call changes nothing.
    if (!showButtons.isUndefined() && !showButtons.isBool())
        return mcpFailure(QStringLiteral("showControlButtons must be true or false."));
    if (orientation.isEmpty() && !hasPerRow && showButtons.isUndefined())
        return mcpFailure(QStringLiteral("Provide orientation, devicesPerRow, showControlButtons, or a combination."));
    const bool portrait = orientation == QLatin1String("portrait");
    if (!orientation.isEmpty() && !portrait && orientation != QLatin1String("landscape"))
        return mcpFailure(QStringLiteral("orientation must be portrait or landscape."));

    // Orientation first: devices per row is stored for the current orientation.
    if (!orientation.isEmpty())
        group->setOrientation(portrait ? DeviceGroup::Portrait : DeviceGroup::Landscape);
    if (showButtons.isBool())
        group->setShowControlButtons(showButtons.toBool());
    if (hasPerRow) {
        group->setLayoutMode(DeviceGroup::AutoColumns);
        group->setDevicesPerRow(integralArgument(arguments.value(QStringLiteral("devicesPerRow"))));
    }

    QJsonObject result = summaryIn(manager, group);
    result.remove(QStringLiteral("devices"));
    result.insert(QStringLiteral("success"), true);
    return result;
}

} // namespace KorvanZizo
