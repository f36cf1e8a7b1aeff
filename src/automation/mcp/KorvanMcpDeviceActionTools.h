#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"
#include "automation/mcp/KorvanMcpToolDefinition.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;
struct KorvanZizoActionRequest;

// The tools through which an agent acts on phones: touch and text through
// the Zizo action executor (on the thread pool, group control honoured), apps
// and orientation over adb (on the thread pool, every phone itself), and
// packages, files, screen dimming and screenshots through the phones' own
// operations (on the main thread). Handlers run on the main thread and read
// the group manager anew.
class KorvanMcpDeviceActionTools
{
public:
    // A phone's adb operation: its trimmed output, or a text beginning with
    // "[error]". Runs on a pool thread.
    using AdbCall = std::function<QString(const QString &serial)>;

    explicit KorvanMcpDeviceActionTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

    KorvanMcpToolOutcome runControlAction(const QString &name, const QJsonObject &arguments,
                                          const KorvanZizoActionRequest &request) const;
    KorvanMcpToolOutcome openApp(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome closeApp(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome setOrientation(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome runAdbAction(const QString &name, const QJsonObject &arguments, const AdbCall &adbCall) const;

private:
    // Null without a provider, or when it is not a DeviceGroupManager.
    DeviceGroupManager *groupManager() const;
    // An adb operation on a package, from the trimmed "packageName".
    KorvanMcpToolOutcome packageAction(const QString &name, const QJsonObject &arguments,
                                       QString (*operation)(const QString &serial, const QString &package)) const;

    KorvanMcpToolOutcome tap(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome longPress(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome swipe(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome inputText(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome installApk(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome uploadFile(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome setScreenDim(const QJsonObject &arguments) const;
    KorvanMcpToolOutcome takeScreenshot(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

// The item of one phone of an adb action from the operation's answer:
// "failed" with the trimmed answer (its first 500 UTF-16 units) when it
// begins with "[error]" in any letter case, else "done" without a message.
QJsonObject mcpAdbActionItem(const QString &serial, const QString &displayName, const QString &answer);

} // namespace KorvanZizo
