#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>

#include <functional>

class Device;
class DeviceGroup;
class DeviceGroupManager;
struct ADBDeviceInfo;

namespace KorvanZizo {

class KorvanMcpToolRegistry;
struct KorvanMcpDeviceTargets;

// The tools through which an agent sees the phone farm and arranges it:
// groups with their phones, the phones adb sees that are in no group yet,
// scans, selecting, creating and filling groups, a group's tile layout,
// mirroring and group control, and keys and rotation on mirrored phones.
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
    QJsonObject startGroupControl(const QJsonObject &arguments) const;
    QJsonObject stopGroupControl(const QJsonObject &arguments) const;
    QJsonObject startMirroring(const QJsonObject &arguments) const;
    QJsonObject stopMirroring(const QJsonObject &arguments) const;
    QJsonObject pressKey(const QJsonObject &arguments) const;
    QJsonObject rotateScreen(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

// One group as group.list shows it, phones included.
QJsonObject mcpGroupSummary(DeviceGroup *group, bool selected, bool pinned);
// Phones adb reports that are in no group: serial, model, connection type.
QJsonArray mcpAdbDeviceList(const QList<ADBDeviceInfo> &infos);

// Runs the command on every phone of the control plan of the targets, on the
// main thread, and reports them: the skipped phones first, then one item per
// phone acted on. The command answers an empty text when it sent the action,
// else why it could not ("failed" with that text).
QJsonObject runMcpDeviceCommand(const QString &action, const KorvanMcpDeviceTargets &targets,
                                const std::function<QString(Device *)> &command);
// The keys of device.press_key, in the order its schema and errors list them.
QJsonArray mcpPressKeyNames();

} // namespace KorvanZizo
