#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

class Device;
class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The tools through which an agent changes what a user changes in Manage
// Device Groups, Group Settings and a phone's menu: group names, deletion,
// pins and stream quality; phone names, membership, audio, the Wi-Fi link and
// the adb server. Every handler runs on the main thread, answers at once and
// reads the group manager anew; nothing is kept between calls.
class KorvanMcpDeviceSettingsTools
{
public:
    explicit KorvanMcpDeviceSettingsTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

private:
    // Null without a provider, or when it is not a DeviceGroupManager.
    DeviceGroupManager *groupManager() const;

    QJsonObject renameGroup(const QJsonObject &arguments) const;
    QJsonObject deleteGroup(const QJsonObject &arguments) const;
    QJsonObject setGroupPinned(const QJsonObject &arguments) const;
    QJsonObject setGroupQuality(const QJsonObject &arguments) const;
    QJsonObject renameDevice(const QJsonObject &arguments) const;
    QJsonObject moveDevicesToGroup(const QJsonObject &arguments) const;
    QJsonObject removeDevicesFromGroup(const QJsonObject &arguments) const;
    QJsonObject setDeviceAudio(const QJsonObject &arguments) const;
    QJsonObject setDeviceWifiConnection(const QJsonObject &arguments) const;
    QJsonObject restartAdbServer(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

// {"type": "integer", "enum": values in order, "description"}.
QJsonObject mcpIntegerEnumSchema(const QString &description, const QList<int> &values);
// An array schema whose items are strings.
QJsonObject mcpStringArraySchema(const QString &description);
// The first phone, groups in list order and phones in row order, whose serial
// equals `serial` exactly; null for a null manager or no match.
Device *findMcpDeviceBySerial(DeviceGroupManager *manager, const QString &serial);

} // namespace KorvanZizo
