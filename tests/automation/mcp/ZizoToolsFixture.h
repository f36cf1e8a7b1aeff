#pragma once

// Phones of one group "Farm" behind the fake adb, some mirroring through the
// stand-in scrcpy server (1080 x 2400 frames), a real MCP server whose tools
// reach them, Zizo profiles in the data root, and the official SDK client.

#include "McpDeviceFixture.h"

#include "automation/KorvanZizoAutomationPaths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

namespace McpDeviceTest {

inline QJsonObject parsedJson(const QString &text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad JSON in a test" << error.errorString() << text;
    return object;
}

// The text item of an error answer, or a marker when the answer succeeded.
inline QString errorText(const QJsonObject &answer)
{
    return answer.value("isError").toBool() ? answer.value("content").toArray().at(0).toObject().value("text").toString()
                                            : QStringLiteral("<no error>");
}

inline QStringList toolNames(const QJsonArray &tools)
{
    QStringList names;
    for (const QJsonValue &tool : tools)
        names << tool.toObject().value("name").toString();
    return names;
}

// A profile whose main Zizo starts at a zizo.input node declaring `inputs`
// and then waits `waitMs`.
inline QJsonObject waitingProfile(const QString &name, const QJsonObject &inputs = {}, int waitMs = 60000)
{
    QJsonObject profile{
        {"version", 2},
        {"transitionSemanticsVersion", 2},
        {"flows",
         QJsonArray{QJsonObject{
             {"id", "main"},
             {"name", "main"},
             {"startNodeId", "in"},
             {"nodes",
              QJsonArray{QJsonObject{{"id", "in"}, {"name", "in"}, {"type", "zizo.input"},
                                     {"params", QJsonObject{{"inputs", inputs}}}, {"transitions", QJsonObject{{"success", "wait"}}}},
                         QJsonObject{{"id", "wait"}, {"name", "wait"}, {"type", "zizo.wait"},
                                     {"params", QJsonObject{{"durationMs", waitMs}}}}}}}}}};
    if (!name.isNull())
        profile.insert("name", name);
    return profile;
}

struct ZizoFarm
{
    explicit ZizoFarm(Fixture &fixture)
        : fixture(fixture)
    {
        fixture.writeGroupsFile({QJsonObject{{"name", "Farm"}}});
    }

    // Serials of the group's phones; the first `mirrored` of them mirror.
    bool setUp(const QStringList &serials, int mirrored, bool startClient = true)
    {
        manager = fixture.createManager();
        farm = fixture.group("Farm");
        if (!farm || !fixture.startServer())
            return false;
        // Frames at the phone's full 1080 x 2400.
        farm->setMaxSize(2400);
        for (const QString &serial : serials) {
            phones << &fixture.standInPhone(serial);
            if (!phoneBehaviour.isEmpty())
                phones.last()->setBehaviour(phoneBehaviour);
            devices << GroupTest::addPhone(*farm, serial);
        }
        for (int i = 0; i < mirrored; ++i) {
            Device *device = devices.at(i);
            if (!fixture.mirror(device)
                || !QTest::qWaitFor([device] { return !device->latestFrameImage().isNull(); }, kWaitMs))
                return false;
        }
        return !startClient || client.startHttp(fixture.server);
    }

    QString profilesFolder() const { return KorvanZizo::automationProfilesDirectoryPath(); }
    QString profilePath(const QString &fileName) const { return profilesFolder() + '/' + fileName; }
    // Writes the file into the profiles folder, making the folder.
    QString writeProfile(const QString &fileName, const QByteArray &content) const
    {
        QDir().mkpath(profilesFolder());
        QFile file(profilePath(fileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(content);
        return QFileInfo(file).absoluteFilePath();
    }
    QString writeProfile(const QString &fileName, const QJsonObject &profile) const
    {
        return writeProfile(fileName, QJsonDocument(profile).toJson());
    }

    Fixture &fixture;
    // The stand-in phones' behaviour (for example a "screenImage"), set before setUp.
    QJsonObject phoneBehaviour;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *farm = nullptr;
    QList<FakeScrcpyPhone *> phones;
    QList<Device *> devices;
    SdkClient client;
};

} // namespace McpDeviceTest
