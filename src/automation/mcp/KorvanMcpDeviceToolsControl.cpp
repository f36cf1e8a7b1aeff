// The tools of the device tool set that switch phones' live state and act on
// mirrored phones: group control, mirroring, keys and rotation.
#include "automation/mcp/KorvanMcpDeviceTools.h"

#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpToolResult.h"
#include "device/control/Controller.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace KorvanZizo {

namespace {

const QString kUnknownGroup = QStringLiteral("Unknown groupId; call group.list for current groups.");
const QString kControllerNull = QStringLiteral("Device controller is null");

// Sessions of several phones start this far apart, and stop farther apart:
// each start pushes and launches a server over adb.
constexpr int kMirrorStartSpacingMs = 200;
constexpr int kMirrorStopSpacingMs = 300;

// Android key event actions.
constexpr int kKeyDown = 0;
constexpr int kKeyUp = 1;

struct PressKeyRow
{
    const char *name;
    // The phone's own operation for the key; null where the key code goes
    // straight to the phone's Controller.
    void (Device::*operation)();
    int keycode;
};

constexpr PressKeyRow kPressKeys[] = {
    {"home", &Device::home, 3},
    {"back", &Device::back, 4},
    {"recent_apps", &Device::showTaskList, 187},
    {"volume_up", &Device::volumeUp, 24},
    {"volume_down", &Device::volumeDown, 25},
    {"screen_off", &Device::sleep, 223},
    {"wake_up", &Device::wakeUp, 224},
    {"enter", nullptr, 66},
    {"delete", nullptr, 67},
    {"search", nullptr, 84},
};

const PressKeyRow *findPressKey(const QString &name)
{
    for (const PressKeyRow &row : kPressKeys) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// Presses the key on the phone; without a Controller nothing can reach the
// phone, which is a failure of that phone, not a key "sent".
QString pressOn(Device *device, const PressKeyRow &row)
{
    Controller *controller = device->controller();
    if (!controller)
        return kControllerNull;
    if (row.operation) {
        (device->*row.operation)();
        return {};
    }
    controller->injectAndroidKeycode(kKeyDown, row.keycode, 0);
    controller->injectAndroidKeycode(kKeyUp, row.keycode, 0);
    return {};
}

} // namespace

QJsonArray mcpPressKeyNames()
{
    QJsonArray names;
    for (const PressKeyRow &row : kPressKeys)
        names.append(QLatin1String(row.name));
    return names;
}

QJsonObject runMcpDeviceCommand(const QString &action, const KorvanMcpDeviceTargets &targets,
                                const std::function<QString(Device *)> &command)
{
    const KorvanMcpControlPlan plan = prepareMcpControlTargets(targets.devices);
    QJsonArray items = plan.skippedItems;
    for (const KorvanMcpControlTarget &target : plan.targets) {
        const QString error = target.device ? command(target.device.data()) : QStringLiteral("Device is null");
        items.append(error.isEmpty() ? mcpSentResultItem(target)
                                     : mcpDeviceResultObject(target.serial, target.displayName, "failed", error));
    }
    return mcpDeviceBatchResult(action, items, QString());
}

QJsonObject KorvanMcpDeviceTools::startGroupControl(const QJsonObject &arguments) const
{
    DeviceGroup *group = findMcpGroupById(groupManager(), arguments.value(QStringLiteral("groupId")).toString());
    if (!group)
        return mcpFailure(kUnknownGroup);
    if (group->rowCount() == 0)
        return mcpFailure(QStringLiteral("The group has no devices."));

    const QString host = arguments.value(QStringLiteral("hostDeviceSerial")).toString().trimmed();
    bool moved = false;
    if (!host.isEmpty()) {
        const QList<Device *> devices = group->devices();
        qsizetype position = -1;
        for (qsizetype i = 0; i < devices.size() && position < 0; ++i) {
            if (devices.at(i) && devices.at(i)->adbConnectionSerial() == host)
                position = i;
        }
        if (position < 0)
            return mcpFailure(QStringLiteral("hostDeviceSerial is not a device in this group."));
        // The group's host is always its first phone; moving one there while
        // group control is on makes it the host.
        if (position > 0)
            moved = group->moveDevice(int(position), 0);
    }
    group->startGroupControl();

    const Device *hostDevice = group->hostDevice();
    QJsonObject result{
        {QStringLiteral("success"), true},
        {QStringLiteral("groupId"), group->groupId()},
        {QStringLiteral("groupControlActive"), group->groupControlMode()},
        {QStringLiteral("hostDeviceSerial"), hostDevice ? hostDevice->adbConnectionSerial() : QString()},
        {QStringLiteral("hostMirroring"), hostDevice && hostDevice->running()},
        {QStringLiteral("movedHostToFirstPosition"), moved},
    };
    if (hostDevice && !hostDevice->running())
        result.insert(QStringLiteral("note"),
                      QStringLiteral("The host is not mirroring yet; start mirroring so the user can operate it."));
    return result;
}

QJsonObject KorvanMcpDeviceTools::stopGroupControl(const QJsonObject &arguments) const
{
    DeviceGroup *group = findMcpGroupById(groupManager(), arguments.value(QStringLiteral("groupId")).toString());
    if (!group)
        return mcpFailure(kUnknownGroup);
    group->stopGroupControl();
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("groupId"), group->groupId()},
        {QStringLiteral("groupControlActive"), group->groupControlMode()},
    };
}

QJsonObject KorvanMcpDeviceTools::startMirroring(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    QJsonArray items;
    QList<Device *> starting;
    for (Device *device : targets.devices) {
        if (device->running())
            items.append(mcpDeviceResultItem(device, "alreadyRunning", QString()));
        else
            starting.append(device);
    }
    for (qsizetype i = 0; i < starting.size(); ++i) {
        Device *device = starting.at(i);
        items.append(mcpDeviceResultItem(device, "starting", QString()));
        // The phone is the timer's context: a phone deleted before its turn
        // is not started. One started meanwhile by the user is left alone.
        QTimer::singleShot(int(i) * kMirrorStartSpacingMs, device, [device] {
            if (!device->running())
                device->startScrcpySession();
        });
    }
    return mcpDeviceBatchResult(QStringLiteral("mirror.start"), items,
                                QStringLiteral("Call group.list in a few seconds to confirm mirroring=true."));
}

QJsonObject KorvanMcpDeviceTools::stopMirroring(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);

    QJsonArray items;
    int stopping = 0;
    for (Device *device : targets.devices) {
        if (!device->running()) {
            items.append(mcpDeviceResultItem(device, "alreadyStopped", QString()));
            continue;
        }
        items.append(mcpDeviceResultItem(device, "stopping", QString()));
        QTimer::singleShot(stopping++ * kMirrorStopSpacingMs, device, [device] {
            if (device->running())
                device->stopScrcpySession();
        });
    }
    return mcpDeviceBatchResult(QStringLiteral("mirror.stop"), items, QString());
}

QJsonObject KorvanMcpDeviceTools::pressKey(const QJsonObject &arguments) const
{
    const QString key = arguments.value(QStringLiteral("key")).toString();
    const PressKeyRow *row = findPressKey(key);
    if (!row) {
        const QByteArray names = QJsonDocument(mcpPressKeyNames()).toJson(QJsonDocument::Compact);
        return mcpFailure(QStringLiteral("Unknown key. Use one of: %1.").arg(QString::fromUtf8(names)));
    }
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);
    QJsonObject result = runMcpDeviceCommand(QStringLiteral("device.press_key"), targets,
                                             [row](Device *device) { return pressOn(device, *row); });
    result.insert(QStringLiteral("key"), key);
    return result;
}

QJsonObject KorvanMcpDeviceTools::rotateScreen(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return mcpFailure(targets.errorMessage);
    return runMcpDeviceCommand(QStringLiteral("device.rotate_screen"), targets, [](Device *device) {
        if (!device->controller())
            return kControllerNull;
        device->rotateScreen();
        return QString();
    });
}

} // namespace KorvanZizo
