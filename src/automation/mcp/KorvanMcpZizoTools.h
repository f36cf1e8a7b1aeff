#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"
#include "automation/mcp/KorvanMcpZizoPreparedWork.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The zizo.* tools through which an agent writes Zizo profiles: the rules,
// the node schema and the generation context; the phones and what they show
// (screen, user-interface tree, foreground app, one shell command, installed
// packages, the latest run); and listing, reading, validating and saving
// profiles. Every handler runs on the main thread; the phone work of the
// prepared tools runs on the thread pool with copies only. The set lists
// after every other tool set.
class KorvanMcpZizoTools
{
public:
    explicit KorvanMcpZizoTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

    static QJsonObject nodeSchemaResult();
    QJsonObject captureCurrentScreen(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork currentUiTree(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork foregroundApp(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork adbShell(const QJsonObject &arguments) const;

    QJsonObject listDevices() const;
    QJsonObject listInstalledPackages(const QJsonObject &arguments) const;
    QJsonObject recentRunState(const QJsonObject &arguments) const;

    static QJsonObject listProfiles();
    static QJsonObject getProfile(const QJsonObject &arguments);
    static QJsonObject validateProfile(const QJsonObject &arguments);
    QJsonObject saveProfile(const QJsonObject &arguments) const;

private:
    DeviceGroupManager *groupManager() const;

    KorvanMcpToolContext m_context;
};

} // namespace KorvanZizo
