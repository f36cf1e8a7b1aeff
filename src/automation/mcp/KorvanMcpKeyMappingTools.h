#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The tools through which an agent reads and edits the input mapping profiles
// (named profiles of layers of keyboard, mouse and gamepad mappings) and
// chooses a profile for phones. They work on the process-wide profile manager
// the mapping window uses, so a change is saved and shown as one made there.
// Every handler runs on the main thread and answers at once.
class KorvanMcpKeyMappingTools
{
public:
    explicit KorvanMcpKeyMappingTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

private:
    // Null without a provider, or when it is not a DeviceGroupManager.
    DeviceGroupManager *groupManager() const;

    QJsonObject listProfiles(const QJsonObject &arguments) const;
    QJsonObject assignProfile(const QJsonObject &arguments) const;
    QJsonObject getProfile(const QJsonObject &arguments) const;
    QJsonObject actionCatalog(const QJsonObject &arguments) const;
    QJsonObject createProfile(const QJsonObject &arguments) const;
    QJsonObject renameProfile(const QJsonObject &arguments) const;
    QJsonObject deleteProfile(const QJsonObject &arguments) const;
    QJsonObject importProfile(const QJsonObject &arguments) const;
    QJsonObject addLayer(const QJsonObject &arguments) const;
    QJsonObject renameLayer(const QJsonObject &arguments) const;
    QJsonObject deleteLayer(const QJsonObject &arguments) const;
    QJsonObject moveLayer(const QJsonObject &arguments) const;
    // KorvanMcpKeyMappingEditTools.cpp
    QJsonObject setMapping(const QJsonObject &arguments) const;
    QJsonObject setKeyboardStick(const QJsonObject &arguments) const;
    QJsonObject removeMapping(const QJsonObject &arguments) const;

    KorvanMcpToolContext m_context;
};

// mcpStringSchema with an "enum" of the values, in the given order.
QJsonObject mcpStringEnumSchema(const QString &description, const QStringList &values);
// The "input" property of the edit tools: which key, mouse button or gamepad
// source a mapping listens to.
QJsonObject mcpPhysicalInputSchema();

} // namespace KorvanZizo
