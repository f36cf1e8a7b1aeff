#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonObject>

class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The tools through which an agent plays and stops recorded macros on phones
// and reads or changes the human-like input settings (random position offsets
// and timing variation for key mapping, macros and group control). They act
// on the macro library, each phone's Device and the application settings the
// windows use. Every handler runs on the main thread and answers at once.
class KorvanMcpInputProfileTools
{
public:
    explicit KorvanMcpInputProfileTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

private:
    DeviceGroupManager *groupManager() const;

    QJsonObject listMacros(const QJsonObject &arguments) const;
    QJsonObject playMacro(const QJsonObject &arguments) const;
    QJsonObject stopMacros(const QJsonObject &arguments) const;
    QJsonObject humanLikeSettings(const QJsonObject &arguments) const;
    QJsonObject setHumanLikeSettings(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

} // namespace KorvanZizo
