// The device action tools that reach phones through adb alone: they work
// whether or not a phone mirrors, and group control plays no part.
#include "automation/mcp/KorvanMcpDeviceActionTools.h"

#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpToolResult.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/session/Device.h"

#include <QtCore/QList>
#include <QtCore/QPair>

namespace KorvanZizo {

namespace {

// How much of a failed command's output an item carries, in UTF-16 units.
constexpr qsizetype kAdbMessageLimit = 500;

const QString kPackageEmpty = QStringLiteral("packageName is empty.");

struct OrientationRow
{
    const char *name;
    // -1: the sensor decides again.
    int userRotation;
};

constexpr OrientationRow kOrientations[] = {
    {"auto", -1}, {"portrait", 0}, {"landscape", 1}, {"reverse_portrait", 2}, {"reverse_landscape", 3},
};

// The phone's shell runs the line; the user rotation is written only once
// turning the sensor off succeeded.
QString orientationCommand(int userRotation)
{
    if (userRotation < 0)
        return QStringLiteral("settings put system accelerometer_rotation 1");
    return QStringLiteral("settings put system accelerometer_rotation 0 && settings put system user_rotation %1")
        .arg(userRotation);
}

} // namespace

QJsonObject mcpAdbActionItem(const QString &serial, const QString &displayName, const QString &answer)
{
    const QString trimmed = answer.trimmed();
    if (!trimmed.startsWith(QLatin1String("[error]"), Qt::CaseInsensitive))
        return mcpDeviceResultObject(serial, displayName, "done", QString());
    return mcpDeviceResultObject(serial, displayName, "failed", trimmed.left(kAdbMessageLimit));
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::openApp(const QJsonObject &arguments) const
{
    return packageAction(QStringLiteral("device.open_app"), arguments, adbLaunchApp);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::closeApp(const QJsonObject &arguments) const
{
    return packageAction(QStringLiteral("device.close_app"), arguments, adbForceStopApp);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::packageAction(const QString &name, const QJsonObject &arguments,
                                                               QString (*operation)(const QString &, const QString &)) const
{
    const QString package = arguments.value(QStringLiteral("packageName")).toString().trimmed();
    if (package.isEmpty())
        return KorvanMcpToolOutcome::immediate(mcpToolResult(mcpFailure(kPackageEmpty)));
    // The package reaches the phone's shell as one quoted word.
    return runAdbAction(name, arguments,
                        [package, operation](const QString &serial) { return operation(serial, package); });
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::setOrientation(const QJsonObject &arguments) const
{
    const QString orientation = arguments.value(QStringLiteral("orientation")).toString();
    const OrientationRow *row = nullptr;
    for (const OrientationRow &candidate : kOrientations) {
        if (orientation == QLatin1String(candidate.name))
            row = &candidate;
    }
    if (!row) {
        return KorvanMcpToolOutcome::immediate(mcpToolResult(mcpFailure(
            QStringLiteral("orientation must be auto, portrait, landscape, reverse_portrait, or reverse_landscape."))));
    }
    return runAdbAction(QStringLiteral("device.set_orientation"), arguments,
                        [command = orientationCommand(row->userRotation)](const QString &serial) {
                            return runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"), command});
                        });
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::runAdbAction(const QString &name, const QJsonObject &arguments,
                                                              const AdbCall &adbCall) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return KorvanMcpToolOutcome::immediate(mcpToolResult(mcpFailure(targets.errorMessage)));

    // Copies taken here, on the main thread: the work touches no phone, so a
    // phone removed meanwhile is still commanded by its serial.
    QList<QPair<QString, QString>> phones;
    for (const Device *device : targets.devices)
        phones.append({device->adbConnectionSerial(), mcpDeviceDisplayName(device)});
    return KorvanMcpToolOutcome::deferred([name, phones, adbCall] {
        QJsonArray items;
        for (const auto &[serial, displayName] : phones)
            items.append(mcpAdbActionItem(serial, displayName, adbCall(serial)));
        return mcpToolResult(mcpDeviceBatchResult(name, items, QString()));
    });
}

} // namespace KorvanZizo
