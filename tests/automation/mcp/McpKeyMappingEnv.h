#pragma once

// The MCP fixture with the program's own key-mapping profile manager and macro
// library moved onto the fixture's temporary data root, and the SDK client
// connected. Profile files, the index and macros are read back from there.

#include "McpDeviceFixture.h"

#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"

namespace McpDeviceTest {

// The text of an error result; "<no error>" for a success.
inline QString errorText(const QJsonObject &answer)
{
    return answer.value("isError").toBool() ? answer.value("content").toArray().at(0).toObject().value("text").toString()
                                            : QStringLiteral("<no error>");
}

inline QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject parsedJson(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

class KeyMappingEnv
{
public:
    KeyMappingEnv()
    {
        // The process-wide stores follow the data root the fixture just set.
        // A store whose folder holds nothing yet keeps what it had, so what
        // an earlier test left is removed (from the new folder's files).
        profiles()->loadFromFile();
        macros()->loadFromFile();
        for (const QString &name : profiles()->profileNames())
            profiles()->removeProfile(name);
        for (const QString &name : macros()->profileNames())
            macros()->removeProfile(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ~KeyMappingEnv()
    {
        client.finish();
        // Files still queued for the macro worker go to this data root now,
        // before the fixture removes it.
        macros()->flushPendingWrites();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A group manager (so the tools see phones), the server and the client.
    bool start()
    {
        manager = fixture.createManager();
        return fixture.startServer() && client.startHttp(fixture.server);
    }

    static KeyMappingProfileManager *profiles() { return KeyMappingProfileManager::instance(); }
    static MacroManager *macros() { return MacroManager::instance(); }

    // "tools/list" through the client: every tool by name and the names in
    // order; false when a tool's input schema does not compile.
    bool listTools(QStringList &names, QHash<QString, QJsonObject> &tools)
    {
        const QJsonArray answers = client.run({QJsonObject{{"method", "tools/list"}},
                                               QJsonObject{{"method", "compileSchemas"}}});
        for (const QJsonValue &value : answers.at(0).toObject().value("tools").toArray()) {
            names << value.toObject().value("name").toString();
            tools.insert(names.last(), value.toObject());
        }
        return !names.isEmpty() && answers.at(1).toObject().value("errors").toArray().isEmpty();
    }

    QJsonObject call(const QString &tool, const QJsonObject &arguments = {}) { return client.call(tool, arguments); }
    QJsonObject structured(const QString &tool, const QJsonObject &arguments = {})
    {
        return client.structured(tool, arguments);
    }

    QJsonObject indexFile() const { return readJsonFile(profiles()->indexFilePath()); }
    QJsonObject profileFile(const QString &name) const { return readJsonFile(profiles()->profileFilePath(name)); }
    QStringList indexedProfiles() const
    {
        QStringList names;
        for (const QJsonValue &name : indexFile().value("profiles").toArray())
            names << name.toString();
        return names;
    }

    // A recorded tap at (0.5, 0.25) held for holdMs; a long hold keeps the
    // macro playing until it is stopped.
    MacroProfile *addMacro(const QString &name, int holdMs)
    {
        if (!macros()->addProfile(name))
            return nullptr;
        MacroProfile *macro = macros()->getProfile(name);
        const auto tap = [](int type, int delayMs) {
            return QVariantMap{{"kind", "mouse"}, {"eventType", type}, {"xRatio", 0.5}, {"yRatio", 0.25},
                               {"button", 1}, {"buttons", type == 3 ? 0 : 1}, {"delayMs", delayMs}};
        };
        macro->setEvents({tap(2, 0), tap(3, holdMs)}); // press, release
        return macro;
    }

    Fixture fixture;
    DeviceGroupManager *manager = nullptr;
    SdkClient client;
};

} // namespace McpDeviceTest
