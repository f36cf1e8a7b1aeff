#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

class Device;
class DeviceGroup;
class DeviceGroupManager;
class QFileInfo;

// How the MCP tools that act on phones choose them (exactly one of
// deviceSerials, groupId, pinnedGroups=true, allDevices=true) and report on
// them: one item per phone and a batch with counts per status word.
namespace KorvanZizo {

struct KorvanMcpDeviceTargets
{
    // In resolution order, each phone once; not owned. Empty on failure.
    QList<Device *> devices;
    QString errorMessage;
};

struct KorvanMcpControlTarget
{
    // Guarded so that deferred work checks the phone on its owning thread
    // before touching it; serial and name are copied for reports made off it.
    QPointer<Device> device;
    QString serial;
    QString displayName;
    // The host of a group in group control: the other phones of its group.
    int replicaCount = 0;
};

struct KorvanMcpControlPlan
{
    QJsonArray skippedItems;
    QList<KorvanMcpControlTarget> targets;
};

// Main thread: these read the manager, its groups and phones.
KorvanMcpDeviceTargets resolveMcpDeviceTargets(DeviceGroupManager *manager, const QJsonObject &arguments);
KorvanMcpControlPlan prepareMcpControlTargets(const QList<Device *> &devices);
QString mcpDeviceDisplayName(const Device *device);
QJsonObject mcpDeviceResultItem(const Device *device, const char *status, const QString &message);
// The group whose id equals the trimmed id exactly; null for a null manager,
// an empty id or no match.
DeviceGroup *findMcpGroupById(DeviceGroupManager *manager, const QString &groupId);
// Whether the file, links resolved, lies below the Zizo profiles folder.
bool isInsideZizoProfilesDirectory(const QFileInfo &file);

// Values only; also called from deferred work on pool threads.
QJsonObject mcpDeviceResultObject(const QString &serial, const QString &displayName, const char *status,
                                  const QString &message);
QJsonObject mcpSentResultItem(const KorvanMcpControlTarget &target);
QJsonObject mcpDeviceBatchResult(const QString &action, const QJsonArray &items, const QString &note);

// The four target properties, put into `properties`; none is ever required.
QJsonObject addMcpTargetSchemaProperties(QJsonObject *properties);
// Appended to the description of every tool that takes the target properties.
QString mcpTargetSelectionHint();

} // namespace KorvanZizo
