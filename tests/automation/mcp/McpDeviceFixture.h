#pragma once

// A real MCP server on a free loopback port whose tools work on a real
// DeviceGroupManager (groups file in a temporary data root), phones behind
// the fake adb (any number of them mirroring through the stand-in scrcpy
// server), and the official MCP SDK client run with Node.js. Build the test
// with korvan_use_fake_phone and the KORVAN_NODE / KORVAN_MCP_CLIENT_DIR
// definitions (tests/automation/mcp/CMakeLists.txt: korvan_add_mcp_device_test).

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "automation/mcp/KorvanMCPServer.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/group/GroupTestSupport.h"
#include "device/session/Device.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace McpDeviceTest {

inline const int kWaitMs = KorvanTest::scaledMs(15000);

inline const QStringList kDevicesL{QStringLiteral("devices"), QStringLiteral("-l")};

// adb's device list in its long form, one line per (serial, state, extra).
inline QString devicesListing(const QList<QStringList> &lines)
{
    QString text = QStringLiteral("List of devices attached\n");
    for (const QStringList &line : lines)
        text += line.join(QLatin1Char(' ')) + QLatin1Char('\n');
    return text + QLatin1Char('\n');
}

class Fixture
{
public:
    Fixture()
    {
        adb.fallback(QString());
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        AppConfig::instance()->setDataRootPath(dataRoot.path());
    }
    ~Fixture()
    {
        for (const QPointer<Device> &device : std::as_const(mirroring)) {
            if (device)
                device->stopScrcpySession();
        }
        manager.reset();
        GroupTest::settle();
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // What `adb devices -l` answers, after `delayMs`.
    void setDeviceList(const QList<QStringList> &lines, int delayMs = 0)
    {
        adb.on(kDevicesL, devicesListing(lines), 0, {}, delayMs);
    }
    // What the phone answers to `getprop ro.product.model`.
    void setModel(const QString &serial, const QString &model)
    {
        adb.on({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("getprop"),
                QStringLiteral("ro.product.model")},
               model + QLatin1Char('\n'));
    }

    QString groupsFilePath() const { return AppConfig::instance()->getDeviceGroupSavePath() + "/device_groups.json"; }
    void writeGroupsFile(const QJsonArray &groups)
    {
        QDir().mkpath(AppConfig::instance()->getDeviceGroupSavePath());
        QFile file(groupsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"device_groups", groups}}).toJson());
    }
    QJsonArray groupsFile() const
    {
        QFile file(groupsFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("device_groups").toArray();
    }
    QJsonObject storedGroup(const QString &name) const
    {
        for (const QJsonValue &group : groupsFile()) {
            if (group.toObject().value("name").toString() == name)
                return group.toObject();
        }
        return {};
    }

    // The manager reads the groups file; the server's tools reach it.
    DeviceGroupManager *createManager()
    {
        manager = std::make_unique<DeviceGroupManager>();
        server.setDeviceGroupManager(manager.get());
        return manager.get();
    }
    DeviceGroup *group(const QString &name) const
    {
        for (DeviceGroup *group : manager->deviceGroups()) {
            if (group->name() == name)
                return group;
        }
        return nullptr;
    }
    bool startServer() { return server.start(0); }

    // Runs the manager's scan to its end.
    bool scan()
    {
        manager->scanDevices();
        return QTest::qWaitFor([this] { return !manager->isScanning(); }, kWaitMs);
    }

    // A phone that mirrors through the stand-in scrcpy server.
    FakeScrcpyPhone &standInPhone(const QString &serial)
    {
        phones.push_back(std::make_unique<FakeScrcpyPhone>(adb, serial));
        return *phones.back();
    }
    // Starts the phone's session and waits until its control channel is up.
    bool mirror(Device *device)
    {
        mirroring << device;
        device->startScrcpySession();
        return QTest::qWaitFor([device] { return device->controller() != nullptr; }, kWaitMs);
    }

    FakeAdb adb;
    QTemporaryDir dataRoot;
    KorvanZizo::KorvanMCPServer server;
    std::unique_ptr<DeviceGroupManager> manager;
    std::vector<std::unique_ptr<FakeScrcpyPhone>> phones;
    QList<QPointer<Device>> mirroring;
};

// The official MCP SDK client in a Node.js process (mcp_calls.mjs), over
// Streamable HTTP with the bearer token or over stdio through a program it
// starts. Each run() sends one list of calls and returns the answers; the
// Qt event loop runs while it waits, so the server answers.
class SdkClient
{
public:
    ~SdkClient() { finish(); }

    bool startHttp(const KorvanZizo::KorvanMCPServer &server)
    {
        return start({QStringLiteral("http"), server.endpointUrl(), server.accessToken()});
    }
    bool startStdio(const QJsonObject &launch)
    {
        return start({QStringLiteral("stdio"), QString::fromUtf8(QJsonDocument(launch).toJson(QJsonDocument::Compact))});
    }
    // What the client saw when it connected (server version, capabilities).
    QJsonObject hello() const { return m_hello; }

    QJsonArray run(const QJsonArray &calls)
    {
        send(calls);
        return receive();
    }
    // run() in two halves, so that another client can call meanwhile.
    void send(const QJsonArray &calls) { m_node.write(QJsonDocument(calls).toJson(QJsonDocument::Compact) + '\n'); }
    QJsonArray receive()
    {
        const QByteArray line = nextLine(kWaitMs * 4);
        return QJsonDocument::fromJson(line).array();
    }
    QJsonObject call(const QString &tool, const QJsonObject &arguments = {})
    {
        return run({QJsonObject{{"tool", tool}, {"arguments", arguments}}}).at(0).toObject();
    }
    // The structured result of one tool call.
    QJsonObject structured(const QString &tool, const QJsonObject &arguments = {})
    {
        return call(tool, arguments).value("structuredContent").toObject();
    }
    QByteArray errors() { return m_node.readAllStandardError(); }

    void finish()
    {
        if (m_node.state() == QProcess::NotRunning)
            return;
        m_node.closeWriteChannel();
        if (!QTest::qWaitFor([this] { return m_node.state() == QProcess::NotRunning; }, kWaitMs)) {
            m_node.kill();
            m_node.waitForFinished(5000);
        }
    }

private:
    bool start(const QStringList &arguments)
    {
        m_node.setWorkingDirectory(QStringLiteral(KORVAN_MCP_CLIENT_DIR));
        m_node.start(QStringLiteral(KORVAN_NODE), QStringList{QStringLiteral(KORVAN_MCP_CLIENT_DIR "/mcp_calls.mjs")} + arguments);
        if (!m_node.waitForStarted(kWaitMs))
            return false;
        // Over stdio the client first starts the bridge with npx, which on a
        // loaded machine takes far longer than a call.
        const QByteArray line = nextLine(KorvanTest::scaledMs(150000));
        m_hello = QJsonDocument::fromJson(line).object();
        if (m_hello.isEmpty())
            qWarning().noquote() << "MCP client did not connect:" << line << m_node.readAllStandardError();
        return !m_hello.isEmpty();
    }
    // Waits for one whole line on standard output; empty when none comes.
    QByteArray nextLine(int limitMs)
    {
        const bool gotLine = QTest::qWaitFor(
            [this] {
                m_buffer += m_node.readAllStandardOutput();
                return m_buffer.contains('\n') || m_node.state() == QProcess::NotRunning;
            },
            limitMs);
        const qsizetype end = m_buffer.indexOf('\n');
        if (!gotLine || end < 0)
            return {};
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }

    QProcess m_node;
    QByteArray m_buffer;
    QJsonObject m_hello;
};

// The text of a tool's error result; "<no error>" for a success.
// An expected answer written as JSON text.
inline QJsonObject json(const QString &text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad expected JSON" << error.errorString() << text;
    return object;
}

inline QString toolErrorText(const QJsonObject &answer)
{
    return answer.value("isError").toBool() ? answer.value("content").toArray().at(0).toObject().value("text").toString()
                                            : QStringLiteral("<no error>");
}

// The result item of a phone without a nickname.
inline QJsonObject deviceItem(const QString &serial, const QString &status, const QString &message = {})
{
    QJsonObject object{{"deviceSerial", serial}, {"displayName", serial}, {"status", status}};
    if (!message.isEmpty())
        object.insert("message", message);
    return object;
}

// Group "farm" (the manager's first group) of phones with stand-in servers
// that also run other adb shell commands in the fake adb's phone shell, and
// the SDK client connected to the server.
struct StandInFarm
{
    Fixture fixture;
    DeviceGroupManager *manager = nullptr;
    DeviceGroup *group = nullptr;
    QMap<QString, QPointer<Device>> phones;
    SdkClient client;

    bool setUp(const QStringList &serials)
    {
        manager = fixture.createManager();
        group = manager->deviceGroups().constFirst();
        group->setGroupId("farm");
        // Small frames (120 x 280) keep the stand-ins' encoders light.
        group->setMaxSize(280);
        for (const QString &serial : serials)
            add(*group, serial);
        return fixture.startServer() && client.startHttp(fixture.server);
    }
    Device *add(DeviceGroup &into, const QString &serial, const QJsonObject &behaviour = {})
    {
        FakeScrcpyPhone &phone = fixture.standInPhone(serial);
        phone.setBehaviour(behaviour);
        phone.setPhoneShell(true);
        Device *device = GroupTest::addPhone(into, serial);
        phones.insert(serial, device);
        return device;
    }
    FakeScrcpyPhone &standIn(const QString &serial)
    {
        for (const auto &phone : fixture.phones) {
            if (phone->serial() == serial)
                return *phone;
        }
        qFatal("no stand-in phone %s", qPrintable(serial));
    }
    // Mirrors and waits for the control channel and a frame; gestures are
    // placed in the phone view, which the window would size.
    bool mirror(const QStringList &serials)
    {
        for (const QString &serial : serials) {
            Device *device = phones.value(serial);
            if (!fixture.mirror(device)
                || !QTest::qWaitFor([device] { return device->frameSize().width() > 0; }, kWaitMs))
                return false;
            device->setShowSize(device->frameSize());
        }
        return true;
    }
    // A phone that mirrors while the stand-in holds its control connection
    // back: running, without a Controller.
    Device *mirrorWithoutControl(const QString &serial)
    {
        Device *device = add(*group, serial, {{"holdControl", true}});
        fixture.mirroring << device;
        device->startScrcpySession();
        if (!QTest::qWaitFor([this, &serial] { return !standIn(serial).events("connected").isEmpty(); }, kWaitMs))
            return nullptr;
        return device->running() && !device->controller() ? device : nullptr;
    }
};

} // namespace McpDeviceTest
