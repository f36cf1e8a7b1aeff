#pragma once

#include <QtCore/QString>

#include <functional>

class QObject;

namespace KorvanZizo {

// What a tool set may reach of the rest of the program. Each provider asks
// the server anew, so a tool sees the object set last, or null when none is
// set or it is gone.
struct KorvanMcpToolContext
{
    std::function<QObject *()> getDeviceGroupManager;
    std::function<QObject *()> getRunLogProvider;
    std::function<QObject *()> getDeviceNetworkManager;
    std::function<void(const QString &profilePath)> notifyProfileSaved;

    QObject *deviceGroupManager() const;
    QObject *runLogProvider() const;
    QObject *deviceNetworkManager() const;
};

} // namespace KorvanZizo
