// The device action tools as an AI agent meets them: the official MCP SDK
// client (and raw HTTP where two calls must overlap) against a real server
// whose phones mirror through the stand-in scrcpy server and run adb
// commands in the fake adb's phone shell. Touches are read from each phone's
// control log with their arrival times; adb work from the fake adb's logs.

#include "McpDeviceFixture.h"
#include "McpTestHttp.h"

#include "automation/mcp/KorvanMcpDeviceActionTools.h"
#include "automation/mcp/McpAccessToken.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <atomic>
#include <cmath>
#include <thread>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kMirroringOff = QStringLiteral("Mirroring is off for this device; start it with mirror.start first.");
const QString kPositionInvalid = QStringLiteral("position must be {x, y} with values from 0 to 1.");
const QString kApkInvalid = QStringLiteral("apkPath must be the absolute path of an existing .apk or .xapk file.");
const QString kFileInvalid = QStringLiteral("filePath must be the absolute path of an existing file.");
const QString kOrientationInvalid =
    QStringLiteral("orientation must be auto, portrait, landscape, reverse_portrait, or reverse_landscape.");

QJsonArray itemsOf(const QJsonObject &result)
{
    return result.value("items").toArray();
}

// A touch as the phone received it.
struct Touch
{
    int action;
    int x, y, width, height;
    qint64 atMs;
};

QList<Touch> touchesOf(const FakeScrcpyPhone &phone)
{
    QList<Touch> touches;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() != 2)
            continue;
        const QByteArray b = QByteArray::fromHex(message.value("hex").toString().toLatin1());
        const auto u = [&b](int at, int n) {
            qint64 v = 0;
            for (int i = 0; i < n; ++i)
                v = (v << 8) | quint8(b.at(at + i));
            return int(v);
        };
        touches << Touch{int(b.at(1)), u(10, 4), u(14, 4), u(18, 2), u(20, 2), message.value("atMs").toInteger()};
    }
    return touches;
}

int countOf(const QList<Touch> &touches, int action)
{
    return int(std::count_if(touches.cbegin(), touches.cend(), [action](const Touch &t) { return t.action == action; }));
}

bool containsCall(const QList<QStringList> &calls, const QStringList &call)
{
    return calls.contains(call);
}

bool anyCallWith(const QList<QStringList> &calls, const QString &word)
{
    return std::any_of(calls.cbegin(), calls.cend(), [&word](const QStringList &call) { return call.contains(word); });
}

// Nothing a tool sent made any phone reboot.
bool tripwireQuiet(const Fixture &fixture)
{
    for (const auto &phone : fixture.phones) {
        if (QFileInfo::exists(phone->stateDir() + "/tripwire")
            || anyCallWith(fixture.adb.phoneShellCalls(phone->serial()), "reboot"))
            return false;
    }
    return true;
}

quint16 portOf(const Fixture &fixture)
{
    return quint16(QUrl(fixture.server.endpointUrl()).port());
}

QByteArray rawToolCall(const Fixture &fixture, const QString &tool, const QJsonObject &arguments, int id)
{
    const QJsonObject body{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                           {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
    return McpTestHttp::postRequest(portOf(fixture), fixture.server.accessToken().toLatin1(),
                                    QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The hold between a phone's first touch down and the up that follows it.
qint64 heldMs(const QList<Touch> &touches)
{
    const auto down = std::find_if(touches.cbegin(), touches.cend(), [](const Touch &t) { return t.action == 0; });
    const auto up = std::find_if(down, touches.cend(), [](const Touch &t) { return t.action == 1; });
    return down == touches.cend() || up == touches.cend() ? -1 : up->atMs - down->atMs;
}

} // namespace

class TestMcpDeviceActionTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void touchAndText()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"A", "B"}));
        QVERIFY(farm.mirror({"A"}));
        QVERIFY(farm.mirrorWithoutControl("C"));
        const FakeScrcpyPhone &phone = farm.standIn("A");
        const QSize frame = farm.phones.value("A")->frameSize();

        QCOMPARE(farm.client.structured("device.tap", {{"position", QJsonObject{{"x", 0.5}, {"y", 0.25}}},
                                                       {"deviceSerials", QJsonArray{"A"}}}),
                 (QJsonObject{{"success", true}, {"action", "device.tap"}, {"deviceCount", 1},
                              {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{deviceItem("A", "sent")}}}));
        QTRY_COMPARE_WITH_TIMEOUT(touchesOf(phone).size(), 2, kWaitMs);
        const QList<Touch> tap = touchesOf(phone);
        QCOMPARE(tap.at(0).action, 0);
        QCOMPARE(tap.at(1).action, 1);
        for (const Touch &touch : tap) {
            QCOMPARE(QPoint(touch.x, touch.y), QPoint(qRound(frame.width() * 0.5), qRound(frame.height() * 0.25)));
            QCOMPARE(QSize(touch.width, touch.height), frame);
        }

        // The corners are inside the screen.
        QCOMPARE(itemsOf(farm.client.structured("device.tap", {{"position", QJsonObject{{"x", 0}, {"y", 1}}},
                                                               {"deviceSerials", QJsonArray{"A"}}})),
                 QJsonArray{deviceItem("A", "sent")});
        QTRY_COMPARE_WITH_TIMEOUT(touchesOf(phone).size(), 4, kWaitMs);
        QCOMPARE(QPoint(touchesOf(phone).at(2).x, touchesOf(phone).at(2).y), QPoint(0, frame.height()));

        // Argument refusals come first, also before a wrong target.
        const QJsonObject target{{"deviceSerials", QJsonArray{"A"}}};
        const auto with = [&target](std::initializer_list<QPair<QString, QJsonValue>> values) {
            QJsonObject arguments = target;
            for (const auto &[key, value] : values)
                arguments.insert(key, value);
            return arguments;
        };
        const QJsonObject valid{{"x", 0.5}, {"y", 0.5}};
        const struct
        {
            const char *tool;
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {"device.tap", with({{"position", QJsonObject{{"x", 1.2}, {"y", 0.5}}}}), kPositionInvalid},
            {"device.tap", with({{"position", QJsonObject{{"x", -0.1}, {"y", 0.5}}}}), kPositionInvalid},
            {"device.tap", with({{"position", QJsonObject{{"x", "0.5"}, {"y", 0.5}}}}), kPositionInvalid},
            {"device.tap", with({{"position", QJsonObject{{"x", 0.5}}}}), kPositionInvalid},
            {"device.tap", with({{"position", QJsonArray{0.5, 0.5}}}), kPositionInvalid},
            {"device.tap", target, kPositionInvalid},
            {"device.tap", {{"groupId", "nope"}}, kPositionInvalid},
            {"device.long_press", with({{"position", QJsonObject{{"y", 0.5}}}}), kPositionInvalid},
            {"device.swipe", with({{"from", valid}, {"to", QJsonObject{{"x", 0.5}, {"y", 2}}}}),
             "from and to must be {x, y} with values from 0 to 1."},
            {"device.swipe", with({{"to", valid}}), "from and to must be {x, y} with values from 0 to 1."},
            {"device.input_text", with({{"text", ""}}), "text is empty."},
            {"device.input_text", with({{"text", 5}}), "text is empty."},
            {"device.tap", {{"position", valid}, {"groupId", "nope"}},
             "Unknown groupId; call group.list for current groups."},
        };
        for (const auto &refusal : refused)
            QCOMPARE(toolErrorText(farm.client.call(refusal.tool, refusal.arguments)), refusal.error);
        QCOMPARE(touchesOf(phone).size(), 4);

        // A blank is text too.
        QCOMPARE(itemsOf(farm.client.structured("device.input_text", with({{"text", " "}}))), QJsonArray{deviceItem("A", "sent")});
        const auto typedBlank = [&phone] {
            const QList<QJsonObject> messages = phone.controlMessages();
            return std::any_of(messages.cbegin(), messages.cend(),
                               [](const QJsonObject &m) { return m.value("text") == QJsonValue(" "); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(typedBlank(), kWaitMs);

        // Typed text may be a password: the logs carry its length only.
        {
            KorvanTest::LogCapture logs;
            const QString secret = QStringLiteral("s3cret-7391");
            QCOMPARE(itemsOf(farm.client.structured("device.input_text", with({{"text", secret}}))),
                     QJsonArray{deviceItem("A", "sent")});
            const QStringList lines = logs.lines();
            QVERIFY(lines.filter(secret).isEmpty());
            QCOMPARE(lines.filter(QRegularExpression("automation mcp input text.*length 11")).size(), 1);
        }

        // Phones that do not mirror are still answered through the pool.
        QCOMPARE(farm.client.structured("device.tap", {{"position", valid}, {"deviceSerials", QJsonArray{"B"}}}),
                 (QJsonObject{{"success", true}, {"action", "device.tap"}, {"deviceCount", 1},
                              {"statusCounts", QJsonObject{{"mirroringOff", 1}}},
                              {"items", QJsonArray{deviceItem("B", "mirroringOff", kMirroringOff)}}}));

        // A phone without its control channel fails; the next is acted on.
        const QJsonObject mixed =
            farm.client.structured("device.tap", {{"position", valid}, {"deviceSerials", QJsonArray{"C", "A"}}});
        QCOMPARE(itemsOf(mixed), (QJsonArray{deviceItem("C", "failed", "Device controller is null"), deviceItem("A", "sent")}));
        QCOMPARE(mixed.value("statusCounts").toObject(), (QJsonObject{{"failed", 1}, {"sent", 1}}));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(touchesOf(phone), 0), 3, kWaitMs);
        QVERIFY(farm.standIn("C").controlMessages().isEmpty());
    }

    // Durations are clamped to the schema's bounds; the phone's arrival
    // times show the hold. Never short; late by what a loaded machine adds.
    void gestureDurations()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"A"}));
        QVERIFY(farm.mirror({"A"}));
        FakeScrcpyPhone &phone = farm.standIn("A");
        const QJsonObject point{{"x", 0.5}, {"y", 0.5}};
        const QJsonValue absent;
        const struct
        {
            const char *tool;
            QJsonValue durationMs;
            qint64 expectedMs;
        } cases[] = {
            {"device.long_press", absent, 1000}, {"device.long_press", 400, 1000}, {"device.long_press", 5000, 5000},
            {"device.long_press", "2500", 1000}, {"device.swipe", absent, 300},    {"device.swipe", 10, 50},
            {"device.swipe", 60000, 10000},      {"device.swipe", 120.5, 300},
        };
        for (const auto &c : cases) {
            const QString label = QStringLiteral("%1 %2").arg(c.tool, QString::fromUtf8(QJsonDocument(QJsonArray{c.durationMs}).toJson(QJsonDocument::Compact)));
            QFile::remove(phone.stateDir() + "/control.jsonl");
            QJsonObject arguments{{"deviceSerials", QJsonArray{"A"}}, {"position", point}, {"from", point},
                                  {"to", QJsonObject{{"x", 0.5}, {"y", 0.1}}}};
            if (!c.durationMs.isUndefined())
                arguments.insert("durationMs", c.durationMs);
            QVERIFY2(itemsOf(farm.client.structured(c.tool, arguments)) == QJsonArray{deviceItem("A", "sent")}, qPrintable(label));
            QTRY_VERIFY_WITH_TIMEOUT(heldMs(touchesOf(phone)) >= 0, kWaitMs);
            const qint64 held = heldMs(touchesOf(phone));
            QVERIFY2(held >= c.expectedMs - 50 && held <= c.expectedMs + KorvanTest::scaledMs(1000),
                     qPrintable(QStringLiteral("%1: %2 ms").arg(label).arg(held)));
            // A swipe moves once every 16 ms of its duration; the send queue
            // folds a move into the next one whenever the sender is behind,
            // which on a busy machine happens any number of times. Half the
            // steps still tells a 16 ms cadence from any coarser one.
            if (QLatin1String(c.tool) == QLatin1String("device.swipe")) {
                const int steps = int(std::ceil(c.expectedMs / 16.0));
                const int moves = countOf(touchesOf(phone), 2);
                QVERIFY2(moves <= steps && moves >= steps / 2, qPrintable(QStringLiteral("%1: %2 moves").arg(label).arg(moves)));
            }
        }
    }

    // While one phone is held for 10 s the server answers at once. The phone
    // removed from its group while it is pressed, and the one removed before
    // its turn, are "failed"; the last one is still pressed.
    void longPressOverlappingOtherWork()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"R1", "R2", "R3"}));
        QVERIFY(farm.mirror({"R1", "R2", "R3"}));
        std::atomic<bool> answered{false};
        McpTestHttp::Response response;
        const QByteArray request = rawToolCall(farm.fixture,
            "device.long_press",
            {{"position", QJsonObject{{"x", 0.5}, {"y", 0.5}}}, {"durationMs", 20000}, {"deviceSerials", QJsonArray{"R1", "R2", "R3"}}},
            7);
        const quint16 port = portOf(farm.fixture);
        std::thread caller([&] {
            response = McpTestHttp::blockingExchange(port, request);
            answered = true;
        });

        QTRY_COMPARE_WITH_TIMEOUT(countOf(touchesOf(farm.standIn("R1")), 0), 1, kWaitMs);
        QElapsedTimer clock;
        clock.start();
        const McpTestHttp::Response pong =
            McpTestHttp::exchange(port, McpTestHttp::postRequest(port, farm.fixture.server.accessToken().toLatin1(),
                                                                 R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
        const qint64 pingMs = clock.elapsed();
        QCOMPARE(pong.status, 200);
        QCOMPARE(QJsonDocument::fromJson(pong.body).object().value("result").toObject(), QJsonObject());
        QVERIFY2(pingMs <= KorvanTest::scaledMs(100), qPrintable(QString::number(pingMs)));
        QVERIFY(!answered);

        QPointer<Device> during = farm.phones.value("R1");
        QPointer<Device> before = farm.phones.value("R2");
        farm.group->removeDevice(during);
        farm.group->removeDevice(before);
        QTRY_VERIFY_WITH_TIMEOUT(during.isNull() && before.isNull(), kWaitMs);

        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs * 2);
        caller.join();
        QCOMPARE(response.status, 200);
        const QJsonObject result =
            QJsonDocument::fromJson(response.body).object().value("result").toObject().value("structuredContent").toObject();
        QCOMPARE(itemsOf(result), (QJsonArray{deviceItem("R1", "failed", "Device is null"),
                                              deviceItem("R2", "failed", "Device is null"), deviceItem("R3", "sent")}));
        QCOMPARE(result.value("statusCounts").toObject(), (QJsonObject{{"failed", 2}, {"sent", 1}}));
        QVERIFY(touchesOf(farm.standIn("R2")).isEmpty());
        // 20000 asked, 10000 held.
        QTRY_VERIFY_WITH_TIMEOUT(heldMs(touchesOf(farm.standIn("R3"))) >= 0, kWaitMs);
        const qint64 held = heldMs(touchesOf(farm.standIn("R3")));
        // Held from the down's arrival: a down the busy stand-in reads late
        // shortens what it measures, so the early side is scaled too.
        QVERIFY2(held >= 10000 - KorvanTest::scaledMs(50) && held <= 10000 + KorvanTest::scaledMs(1000),
                 qPrintable(QString::number(held)));
    }

    void appsAndOrientationOverAdb()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"P1", "P2"}));
        FakeAdb &adb = farm.fixture.adb;
        const auto shellCalls = [&adb](const char *serial) { return adb.phoneShellCalls(QLatin1String(serial)); };
        const QJsonObject onP1{{"deviceSerials", QJsonArray{"P1"}}};
        const auto with = [&onP1](const char *key, const QJsonValue &value) {
            QJsonObject arguments = onP1;
            arguments.insert(QLatin1String(key), value);
            return arguments;
        };

        // The package is trimmed and reaches the phone's shell as one word.
        QCOMPARE(farm.client.structured("device.open_app", with("packageName", " com.example.app ")),
                 (QJsonObject{{"success", true}, {"action", "device.open_app"}, {"deviceCount", 1},
                              {"statusCounts", QJsonObject{{"done", 1}}}, {"items", QJsonArray{deviceItem("P1", "done")}}}));
        QVERIFY(containsCall(adb.calls(), {"-s", "P1", "shell", "monkey", "-p", "'com.example.app'", "-c",
                                           "android.intent.category.LAUNCHER", "1"}));
        QCOMPARE(shellCalls("P1").constLast(),
                 (QStringList{"monkey", "-p", "com.example.app", "-c", "android.intent.category.LAUNCHER", "1"}));

        // Shell syntax in a package name stays text: no such app, nothing else runs.
        for (const char *package : {"com.x;reboot", "$(reboot)", "com.o'x; reboot", "`reboot`"}) {
            const QJsonArray items = itemsOf(farm.client.structured("device.open_app", with("packageName", package)));
            QCOMPARE(items.size(), 1);
            QCOMPARE(items.at(0).toObject().value("status").toString(), QStringLiteral("failed"));
            QVERIFY2(items.at(0).toObject().value("message").toString().startsWith(
                         QStringLiteral("[error] failed to open app %1: ").arg(QLatin1String(package))),
                     package);
            QCOMPARE(shellCalls("P1").constLast().mid(0, 3), (QStringList{"monkey", "-p", QLatin1String(package)}));
        }
        QVERIFY(tripwireQuiet(farm.fixture));

        // A reply that echoes a package named with "error" is no failure.
        QCOMPARE(itemsOf(farm.client.structured("device.open_app", with("packageName", "com.errorlog.app"))),
                 QJsonArray{deviceItem("P1", "done")});

        for (const QJsonValue &blank : {QJsonValue("   "), QJsonValue(7), QJsonValue()}) {
            for (const char *tool : {"device.open_app", "device.close_app"})
                QCOMPARE(toolErrorText(farm.client.call(tool, blank.isUndefined() ? onP1 : with("packageName", blank))),
                         QStringLiteral("packageName is empty."));
        }
        for (const char *bad : {"Portrait", " portrait", "", "sideways"})
            QCOMPARE(toolErrorText(farm.client.call("device.set_orientation", with("orientation", bad))), kOrientationInvalid);
        QCOMPARE(toolErrorText(farm.client.call("device.set_orientation", {{"orientation", "Portrait"}, {"groupId", "nope"}})),
                 kOrientationInvalid);

        // landscape: one shell line, the rotation written after the sensor is off.
        adb.clearCalls();
        QCOMPARE(itemsOf(farm.client.structured("device.set_orientation", with("orientation", "landscape"))),
                 QJsonArray{deviceItem("P1", "done")});
        QCOMPARE(adb.calls(), (QList<QStringList>{{"-s", "P1", "shell",
                                                   "settings put system accelerometer_rotation 0 && settings put system "
                                                   "user_rotation 1"}}));
        QCOMPARE(shellCalls("P1").mid(shellCalls("P1").size() - 2),
                 (QList<QStringList>{{"settings", "put", "system", "accelerometer_rotation", "0"},
                                     {"settings", "put", "system", "user_rotation", "1"}}));
        adb.clearCalls();
        QCOMPARE(itemsOf(farm.client.structured("device.set_orientation", with("orientation", "auto"))),
                 QJsonArray{deviceItem("P1", "done")});
        QCOMPARE(adb.calls(), (QList<QStringList>{{"-s", "P1", "shell", "settings put system accelerometer_rotation 1"}}));

        // Under group control every phone is commanded itself, mirroring or not.
        farm.group->startGroupControl();
        const int p2Before = int(shellCalls("P2").size());
        QCOMPARE(farm.client.structured("device.close_app", {{"packageName", "com.example.app"}, {"groupId", "farm"}}),
                 (QJsonObject{{"success", true}, {"action", "device.close_app"}, {"deviceCount", 2},
                              {"statusCounts", QJsonObject{{"done", 2}}},
                              {"items", QJsonArray{deviceItem("P1", "done"), deviceItem("P2", "done")}}}));
        QCOMPARE(shellCalls("P1").constLast(), (QStringList{"am", "force-stop", "com.example.app"}));
        QCOMPARE(shellCalls("P2").size(), p2Before + 1);
        QCOMPARE(shellCalls("P2").constLast(), (QStringList{"am", "force-stop", "com.example.app"}));

        // Error replies are cut to 500 characters; 500 stay whole.
        const QString reply600 = "[ERROR]" + QString(593, QLatin1Char('x'));
        const QString reply500 = "[Error]" + QString(493, QLatin1Char('y'));
        adb.on({"-s", "P1", "shell", "settings put system accelerometer_rotation 0*"}, reply600);
        adb.on({"-s", "P2", "shell", "settings put system accelerometer_rotation 0*"}, "  " + reply500 + "\n");
        QCOMPARE(itemsOf(farm.client.structured("device.set_orientation",
                                                {{"orientation", "reverse_portrait"}, {"groupId", "farm"}})),
                 (QJsonArray{deviceItem("P1", "failed", reply600.left(500)), deviceItem("P2", "failed", reply500)}));

        // An unplugged phone fails; the next is still handled.
        adb.setPhone({{"serial", "GONE"}, {"offline", true}});
        farm.phones.insert("GONE", GroupTest::addPhone(*farm.group, "GONE"));
        const QJsonObject unplugged = farm.client.structured("device.close_app", {{"packageName", "com.example.app"},
                                                                                  {"deviceSerials", QJsonArray{"GONE", "P2"}}});
        QCOMPARE(unplugged.value("statusCounts").toObject(), (QJsonObject{{"done", 1}, {"failed", 1}}));
        QCOMPARE(itemsOf(unplugged).at(0).toObject().value("message").toString(),
                 QStringLiteral("[error] failed to force stop app com.example.app: [error] adb command failed (exit code "
                                "1): error: device 'GONE' offline"));
        QCOMPARE(itemsOf(unplugged).at(1).toObject(), deviceItem("P2", "done"));
        QVERIFY(tripwireQuiet(farm.fixture));
    }

    // The phones' own operations, started on the main thread.
    void packagesFilesDimmingAndScreenshots()
    {
        StandInFarm farm;
        QVERIFY(farm.setUp({"M1", "OFF", "M3"}));
        QVERIFY(farm.mirror({"M1", "M3"}));
        FakeAdb &adb = farm.fixture.adb;
        QTemporaryDir files;
        const auto touch = [&files](const QString &name) {
            QFile file(files.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write("PK") == 2 ? file.fileName() : QString();
        };
        const QString apk = touch("A.APK");
        const QString zip = touch("x.zip");
        const QString other = touch("notes.weird");
        QVERIFY(QDir().mkpath(files.filePath("folder.apk")));
        QVERIFY(!apk.isEmpty() && !zip.isEmpty() && !other.isEmpty());
        const QJsonObject all{{"deviceSerials", QJsonArray{"M1", "OFF", "M3"}}};
        KorvanTest::LogCapture logs;
        const auto with = [&all](const char *key, const QJsonValue &value) {
            QJsonObject arguments = all;
            arguments.insert(QLatin1String(key), value);
            return arguments;
        };

        for (const QJsonValue &path : {QJsonValue("A.APK"), QJsonValue(files.filePath("folder.apk")),
                                       QJsonValue(files.filePath("missing.apk")), QJsonValue(zip), QJsonValue(3), QJsonValue()})
            QCOMPARE(toolErrorText(farm.client.call("device.install_apk", path.isUndefined() ? all : with("apkPath", path))),
                     kApkInvalid);
        QCOMPARE(toolErrorText(farm.client.call("device.install_apk", {{"apkPath", zip}, {"groupId", "nope"}})), kApkInvalid);

        QCOMPARE(farm.client.structured("device.install_apk", with("apkPath", "  " + apk + " ")),
                 (QJsonObject{{"success", true}, {"action", "device.install_apk"}, {"deviceCount", 3},
                              {"statusCounts", QJsonObject{{"starting", 2}, {"mirroringOff", 1}}},
                              {"items", QJsonArray{deviceItem("M1", "starting"), deviceItem("OFF", "mirroringOff", kMirroringOff),
                                                   deviceItem("M3", "starting")}},
                              {"note", "Installing in the background; Korvan shows the result on each phone."}}));
        const auto installs = [&adb] {
            QStringList serials;
            for (const QStringList &call : adb.calls()) {
                if (call.value(2) == QLatin1String("install"))
                    serials << call.value(1);
            }
            return serials;
        };
        QTRY_COMPARE_WITH_TIMEOUT(installs().size(), 2, kWaitMs);
        const QStringList installed = installs();
        QCOMPARE(QSet<QString>(installed.cbegin(), installed.cend()), (QSet<QString>{"M1", "M3"}));
        QVERIFY(containsCall(adb.calls(), {"-s", "M1", "install", "-r", apk}));

        // Any file may be copied, but no folder and no secret of the program.
        const QString token = defaultMcpAccessTokenPath();
        QVERIFY(QFileInfo::exists(token));
        QCOMPARE(toolErrorText(farm.client.call("device.upload_file", with("filePath", files.filePath("folder.apk")))), kFileInvalid);
        QCOMPARE(toolErrorText(farm.client.call("device.upload_file", with("filePath", "notes.weird"))), kFileInvalid);
        QCOMPARE(toolErrorText(farm.client.call("device.upload_file", with("filePath", token))),
                 QStringLiteral("filePath names a Korvan secret file."));
        QCOMPARE(toolErrorText(farm.client.call("device.upload_file", with("filePath", QFileInfo(token).absolutePath() + "/../mcp/access-token"))),
                 QStringLiteral("filePath names a Korvan secret file."));
        const QJsonObject upload = farm.client.structured("device.upload_file", {{"filePath", other}, {"deviceSerials", QJsonArray{"M1"}}});
        QCOMPARE(itemsOf(upload), QJsonArray{deviceItem("M1", "starting")});
        QCOMPARE(upload.value("note").toString(),
                 QStringLiteral("Copying to /sdcard/Download in the background; Korvan shows the result on each phone."));
        QTRY_VERIFY_WITH_TIMEOUT(containsCall(adb.calls(), {"-s", "M1", "push", other, "/sdcard/Download/notes.weird"}),
                                 kWaitMs);
        QCOMPARE(logs.lines().filter("automation mcp install apk").filter(apk).size(), 2);
        QCOMPARE(logs.lines().filter("automation mcp upload file").filter(other).size(), 1);
        QVERIFY(!anyCallWith(adb.calls(), token));

        // Dimming goes over adb, also to a phone that does not mirror.
        for (const QJsonValue &dimmed : {QJsonValue("true"), QJsonValue(1), QJsonValue()})
            QCOMPARE(toolErrorText(farm.client.call("device.set_screen_dim", dimmed.isUndefined() ? all : with("dimmed", dimmed))),
                     QStringLiteral("dimmed must be true or false."));
        QCOMPARE(farm.client.structured("device.set_screen_dim", {{"dimmed", true}, {"deviceSerials", QJsonArray{"OFF"}}}),
                 (QJsonObject{{"success", true}, {"action", "device.set_screen_dim"}, {"deviceCount", 1},
                              {"statusCounts", QJsonObject{{"sent", 1}}}, {"items", QJsonArray{deviceItem("OFF", "sent")}},
                              {"note", "Brightness changes over ADB in the background; group.list screenDimmed shows the result."}}));
        const QList<QStringList> dimming{{"settings", "get", "system", "screen_brightness"},
                                         {"settings", "put", "system", "screen_brightness_mode", "0"},
                                         {"settings", "put", "system", "screen_brightness", "5"}};
        QTRY_COMPARE_WITH_TIMEOUT(adb.phoneShellCalls("OFF"), dimming, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(farm.phones.value("OFF")->isScreenDimmed(), kWaitMs);

        // Screenshots: phones off are reported, the folder always named.
        const QString folder = AppConfig::instance()->getScreenshotSavePath();
        QCOMPARE(farm.client.structured("device.take_screenshot", {{"deviceSerials", QJsonArray{"OFF"}}}),
                 (QJsonObject{{"success", true}, {"action", "device.take_screenshot"}, {"deviceCount", 1},
                              {"statusCounts", QJsonObject{{"mirroringOff", 1}}},
                              {"items", QJsonArray{deviceItem("OFF", "mirroringOff", kMirroringOff)}}, {"screenshotFolder", folder}}));
        QCOMPARE(itemsOf(farm.client.structured("device.take_screenshot", {{"deviceSerials", QJsonArray{"M1"}}})),
                 QJsonArray{deviceItem("M1", "starting")});
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList({"*.jpg", "*.jpeg"}, QDir::Files).size(), 1, kWaitMs);
        const QString shot = QDir(folder).filePath(QDir(folder).entryList({"*.jpg", "*.jpeg"}, QDir::Files).constFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(shot).isNull(), kWaitMs);
        QCOMPARE(QImage(shot).size(), farm.phones.value("M1")->frameSize());
        QVERIFY(tripwireQuiet(farm.fixture));
    }

    // The item of one phone's adb answer, cut by UTF-16 units.
    void adbActionItems()
    {
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
        const QString exactly500 = "[error] " + QString(492, QLatin1Char('e'));
        const struct
        {
            const char *name;
            QString answer;
            QString status;
            QString message;
        } cases[] = {
            {"success output is dropped", "Events injected: 1", "done", {}},
            {"empty answer", "", "done", {}},
            {"error inside, not at the start", "ok [error] later", "done", {}},
            {"trimmed before the check", "  \n[error] closed \n", "failed", "[error] closed"},
            {"any letter case", "[ERROR] x", "failed", "[ERROR] x"},
            {"500 units stay whole", exactly500, "failed", exactly500},
            {"501 units are cut", exactly500 + "!", "failed", exactly500},
            {"a pair counts twice", "[error]" + pair.repeated(300), "failed", ("[error]" + pair.repeated(300)).left(500)},
        };
        for (const auto &c : cases) {
            const QJsonObject item = mcpAdbActionItem("S1", "Rack", c.answer);
            QVERIFY2(item.value("status").toString() == c.status, c.name);
            QVERIFY2(item.value("message").toString() == c.message, c.name);
            QVERIFY2(item.contains("message") == !c.message.isEmpty(), c.name);
            QVERIFY2(item.value("message").toString().size() <= 500, c.name);
        }
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDeviceActionTools)
#include "tst_mcpdeviceactiontools.moc"
