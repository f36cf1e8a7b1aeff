#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>

class DeviceGroup;
class DeviceGroupManager;
struct ADBDeviceInfo;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The tools through which an agent sees the phone farm and arranges it:
// groups with their phones, the phones adb sees that are in no group yet,
// scans, selecting, creating and filling groups, and a group's tile layout.
// Every handler runs on the main thread and reads the group manager anew.
class KorvanMcpDeviceTools
{
public:
    explicit KorvanMcpDeviceTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

private:
    // Null without a provider, or when it is not a DeviceGroupManager.
    DeviceGroupManager *groupManager() const;

    QJsonObject listGroups(const QJsonObject &arguments) const;
    QJsonObject scanDevices(const QJsonObject &arguments) const;
    QJsonObject selectGroup(const QJsonObject &arguments) const;
    QJsonObject createGroup(const QJsonObject &arguments) const;
    QJsonObject addDevices(const QJsonObject &arguments) const;
    QJsonObject setLayout(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

// One group as group.list shows it, phones included.
QJsonObject mcpGroupSummary(DeviceGroup *group, bool selected, bool pinned);
// Phones adb reports that are in no group: serial, model, connection type.
QJsonArray mcpAdbDeviceList(const QList<ADBDeviceInfo> &infos);

} // namespace KorvanZizo
