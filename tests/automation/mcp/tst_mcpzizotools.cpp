// The zizo.* tools as an agent meets them through the official MCP SDK
// client: phones of a real group behind the fake adb (mirroring through the
// stand-in scrcpy server), profile files in a temporary data root.

#include "ZizoToolsFixture.h"

#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "device/adb/AdbCommandRunner.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/DumpsysSamples.h"

#include <QtCore/QDateTime>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kNotConnected = QStringLiteral("Device is not connected in Korvan");

// The zizo.* rows this server registers, in their order.
const QStringList kZizoTools{
    "zizo.profile.get_generation_context", "zizo.profile.get_node_schema", "zizo.asset.list",
    "zizo.asset.get_template_preview", "zizo.asset.get_model_info", "zizo.asset.get_ocr_region_preview",
    "zizo.asset.create_template_from_current_screen", "zizo.asset.create_ocr_region_from_current_screen",
    "zizo.asset.create_template_and_ocr_region_from_current_screen", "zizo.context.list_devices",
    "zizo.context.list_installed_packages", "zizo.context.get_current_ui_tree", "zizo.context.capture_current_screen",
    "zizo.context.get_foreground_app", "zizo.demonstration.list", "zizo.demonstration.get_context",
    "zizo.demonstration.get_frame", "zizo.adb.shell", "zizo.vision.test_match", "zizo.vision.test_detect",
    "zizo.vision.test_ocr", "zizo.run.get_recent_state", "zizo.profile.list", "zizo.profile.get",
    "zizo.profile.validate", "zizo.profile.save"};

QImage imageItem(const QJsonObject &answer)
{
    const QJsonObject item = answer.value("content").toArray().at(1).toObject();
    if (item.value("type").toString() != QLatin1String("image") || item.value("mimeType").toString() != QLatin1String("image/png"))
        return {};
    return QImage::fromData(QByteArray::fromBase64(item.value("data").toString().toLatin1()), "PNG");
}

// A window dump of `count` text views in rows of ten, all on the screen.
QString uiHierarchy(int count)
{
    QString nodes;
    for (int i = 0; i < count; ++i) {
        nodes += QStringLiteral("<node index=\"%1\" text=\"Item %1\" resource-id=\"com.example:id/item%1\" "
                                "class=\"android.widget.TextView\" package=\"com.example\" content-desc=\"\" "
                                "checkable=\"false\" checked=\"false\" clickable=\"true\" enabled=\"true\" "
                                "focusable=\"true\" focused=\"false\" scrollable=\"false\" long-clickable=\"false\" "
                                "password=\"false\" selected=\"false\" bounds=\"[%2,%3][%4,%5]\" />")
                     .arg(i)
                     .arg(i % 10 * 108)
                     .arg(i / 10 * 60)
                     .arg(i % 10 * 108 + 100)
                     .arg(i / 10 * 60 + 50);
    }
    return "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">" + nodes + "</hierarchy>";
}

QJsonObject call(const QString &tool, const QJsonObject &arguments)
{
    return QJsonObject{{"tool", tool}, {"arguments", arguments}};
}

// The run-log provider of the interface, as the tools reach it by name.
class RunLogProvider : public QObject
{
    Q_OBJECT
public:
    QString reply;
    QStringList asked;

    Q_INVOKABLE QVariant recentRunStateJsonForMcp(const QVariant &deviceSerial, const QVariant &profilePath)
    {
        asked << deviceSerial.toString() + '|' + profilePath.toString();
        return reply;
    }
};

class WithoutMethod : public QObject
{
    Q_OBJECT
};

} // namespace

class TestMcpZizoTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolsList()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        const QJsonArray tools = farm.client.run({QJsonObject{{"method", "tools/list"}}}).at(0).toObject().value("tools").toArray();
        const QStringList names = toolNames(tools);

        // The flow tools close the list in table order; automation follows the device set.
        QCOMPARE(names.mid(names.size() - kZizoTools.size()), kZizoTools);
        QVERIFY(names.indexOf("automation.run") > names.indexOf("group.set_layout"));
        QCOMPARE(names.indexOf("automation.stop"), names.indexOf("automation.run") + 1);

        QHash<QString, QJsonObject> byName;
        for (const QJsonValue &tool : tools)
            byName.insert(tool.toObject().value("name").toString(), tool.toObject());
        const struct
        {
            const char *name;
            bool readOnly, destructive, idempotent;
        } hints[] = {
            {"zizo.profile.get_generation_context", true, false, true},
            {"zizo.context.capture_current_screen", true, false, true},
            {"zizo.adb.shell", false, true, false},
            {"zizo.profile.validate", true, false, true},
            {"zizo.profile.save", false, true, true},
            {"automation.run", false, false, false},
            {"automation.stop", false, false, true},
        };
        for (const auto &h : hints) {
            const QJsonObject annotations = byName.value(h.name).value("annotations").toObject();
            QCOMPARE(annotations, (QJsonObject{{"readOnlyHint", h.readOnly}, {"destructiveHint", h.destructive},
                                               {"idempotentHint", h.idempotent}, {"openWorldHint", false}}));
        }
        for (const QString &name : kZizoTools) {
            const QJsonObject schema = byName.value(name).value("inputSchema").toObject();
            QCOMPARE(schema.value("additionalProperties").toBool(true), false);
            if (schema.value("properties").toObject().isEmpty())
                QVERIFY2(!schema.contains("required"), qPrintable(name));
        }
        for (const char *name : {"zizo.profile.get_generation_context", "zizo.profile.get_node_schema",
                                 "zizo.context.list_devices", "zizo.profile.list"}) {
            QCOMPARE(byName.value(name).value("inputSchema").toObject(),
                     parsedJson(R"({"type":"object","additionalProperties":false,"properties":{}})"));
        }
        for (const char *name : {"zizo.profile.validate", "zizo.profile.save"}) {
            const QJsonObject profile =
                byName.value(name).value("inputSchema").toObject().value("properties").toObject().value("profile").toObject();
            QCOMPARE(profile.value("additionalProperties").toBool(), true);
            QCOMPARE(profile.value("required").toArray(), QJsonArray{"flows"});
            QCOMPARE(profile.value("properties").toObject().value("flows").toObject(), parsedJson(R"({"type":"array"})"));
        }
        QCOMPARE(byName.value("automation.run").value("inputSchema").toObject().value("required").toArray(),
                 QJsonArray{"profilePath"});

        const QJsonObject compiled = farm.client.run({QJsonObject{{"method", "compileSchemas"}}}).at(0).toObject();
        QCOMPARE(compiled.value("errors").toArray(), QJsonArray());
        QCOMPARE(compiled.value("compiled").toInt(), names.size());
    }

    void captureCurrentScreen()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S", "OFF"}, 1));
        QCOMPARE(farm.devices.at(0)->latestFrameImage().size(), QSize(1080, 2400));

        const QJsonObject answer = farm.client.call("zizo.context.capture_current_screen", {{"deviceSerial", " S "}});
        QCOMPARE(answer.value("isError").toBool(true), false);
        QCOMPARE(imageItem(answer).size(), QSize(432, 960));
        const QJsonObject structured = answer.value("structuredContent").toObject();
        const QJsonObject frameSize = parsedJson(R"({"width":1080,"height":2400})");
        QCOMPARE(structured.value("deviceSerial").toString(), QStringLiteral("S"));
        QCOMPARE(structured.value("frameSize").toObject(), frameSize);
        const QJsonObject data = structured.value("data").toObject();
        QCOMPARE(data.value("frameSize").toObject(), frameSize);
        QCOMPARE(data.value("image").toObject(),
                 parsedJson(R"({"mimeType":"image/png","encoding":"base64","width":432,"height":960})"));
        const QDateTime capturedAt = QDateTime::fromString(data.value("capturedAt").toString(), Qt::ISODateWithMs);
        QVERIFY(capturedAt.isValid());
        QVERIFY(data.value("capturedAt").toString().endsWith('Z'));
        const QString text = answer.value("content").toArray().at(0).toObject().value("text").toString();
        QVERIFY(!text.contains("base64\":"));
        QCOMPARE(parsedJson(text), structured);

        const struct
        {
            QJsonValue maxDimension;
            QSize size;
        } bounds[] = {
            {10, {28, 64}}, {5000, {864, 1920}}, {0, {432, 960}}, {-5, {432, 960}}, {50.5, {432, 960}},
            {"50", {432, 960}}, {1200, {540, 1200}},
        };
        for (const auto &b : bounds) {
            const QJsonObject bounded =
                farm.client.call("zizo.context.capture_current_screen", {{"deviceSerial", "S"}, {"maxDimension", b.maxDimension}});
            QVERIFY2(imageItem(bounded).size() == b.size, qPrintable(QJsonDocument(QJsonObject{{"m", b.maxDimension}}).toJson()));
        }

        const QJsonObject textOnly =
            farm.client.call("zizo.context.capture_current_screen", {{"deviceSerial", "S"}, {"includeImage", false}});
        QCOMPARE(textOnly.value("content").toArray().size(), 1);
        QVERIFY(!textOnly.value("structuredContent").toObject().value("data").toObject().contains("image"));
        const QJsonObject stringFlag =
            farm.client.call("zizo.context.capture_current_screen", {{"deviceSerial", "S"}, {"includeImage", "false"}});
        QCOMPARE(imageItem(stringFlag).size(), QSize(432, 960));

        const struct
        {
            QJsonObject arguments;
            QString error;
            QJsonObject structured;
        } refusals[] = {
            {{{"deviceSerial", "OFF"}}, "Current mirrored frame is empty",
             parsedJson(R"({"success":false,"errorMessage":"Current mirrored frame is empty","deviceSerial":"OFF"})")},
            {{{"deviceSerial", "s"}}, kNotConnected,
             parsedJson(R"({"success":false,"errorMessage":"Device is not connected in Korvan","deviceSerial":"s"})")},
            {{{"deviceSerial", "  "}}, "deviceSerial is required",
             parsedJson(R"({"success":false,"errorMessage":"deviceSerial is required"})")},
            {{{"deviceSerial", 7}}, "deviceSerial is required",
             parsedJson(R"({"success":false,"errorMessage":"deviceSerial is required"})")},
        };
        for (const auto &r : refusals) {
            const QJsonObject refused = farm.client.call("zizo.context.capture_current_screen", r.arguments);
            QCOMPARE(errorText(refused), r.error);
            QCOMPARE(refused.value("structuredContent").toObject(), r.structured);
        }
    }

    void currentUiTree()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S", "OFF"}, 1));
        farm.phones.at(0)->setShellFacts({{"uiHierarchy", uiHierarchy(40)}});
        farm.phones.at(1)->setShellFacts({{"uiHierarchy", uiHierarchy(3)}});

        const struct
        {
            QJsonValue maxItems;
            int returned;
        } cases[] = {
            {QJsonValue::Undefined, 40}, {0, 1}, {-5, 1}, {1, 1}, {10, 10}, {1000, 40}, {50.5, 40}, {"50", 40},
        };
        for (const auto &c : cases) {
            QJsonObject arguments{{"deviceSerial", "S"}};
            if (!c.maxItems.isUndefined())
                arguments.insert("maxItems", c.maxItems);
            const QJsonObject tree = farm.client.structured("zizo.context.get_current_ui_tree", arguments);
            const QString label = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
            QVERIFY2(tree.value("success").toBool(), qPrintable(label));
            const QJsonObject data = tree.value("data").toObject();
            QVERIFY2(data.value("returnedItemCount").toInt() == c.returned, qPrintable(label));
            QCOMPARE(data.value("items").toArray().size(), c.returned);
            QCOMPARE(data.value("itemCount").toInt(), 40);
            QCOMPARE(data.value("itemsTruncated").toBool(), c.returned < 40);
            QCOMPARE(tree.value("frameSize").toObject(), parsedJson(R"({"width":1080,"height":2400})"));
            QCOMPARE(tree.value("errorMessage").toString("<missing>"), QString());
        }
        const QJsonObject first = farm.client.structured("zizo.context.get_current_ui_tree", {{"deviceSerial", "S"}, {"maxItems", 1}});
        QCOMPARE(first.value("data").toObject().value("items").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("Item 0"));

        // More than 300 elements are never returned.
        farm.phones.at(0)->setShellFacts({{"uiHierarchy", uiHierarchy(320)}});
        const QJsonObject big = farm.client.structured("zizo.context.get_current_ui_tree", {{"deviceSerial", "S"}, {"maxItems", 1000}});
        QCOMPARE(big.value("data").toObject().value("returnedItemCount").toInt(), 300);
        QCOMPARE(big.value("data").toObject().value("itemCount").toInt(), 320);

        // A phone that has shown no frame is still asked; the parser refuses.
        const QJsonObject noFrame = farm.client.call("zizo.context.get_current_ui_tree", {{"deviceSerial", "OFF"}});
        QCOMPARE(errorText(noFrame), QStringLiteral("ui.parse frame size is invalid"));
        const QJsonObject noFrameData = noFrame.value("structuredContent").toObject();
        QCOMPARE(noFrameData.value("data").toObject().value("itemCount").toInt(-1), 0);
        QCOMPARE(noFrameData.value("frameSize").toObject(), parsedJson(R"({"width":0,"height":0})"));

        QCOMPARE(errorText(farm.client.call("zizo.context.get_current_ui_tree", {{"deviceSerial", "X"}})), kNotConnected);
        QCOMPARE(errorText(farm.client.call("zizo.context.get_current_ui_tree", {})), QStringLiteral("deviceSerial is required"));
    }

    void foregroundApp()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S"}, 0));
        const QString unmatched = QString(2500, 'x');
        const struct
        {
            QString dump;
            QJsonObject structured;
        } cases[] = {
            {DumpsysSamples::kCurrentFocus,
             parsedJson(R"({"success":true,"deviceSerial":"S","data":{"packageName":"com.example.shop",)"
                        R"("activity":"com.example.shop.MainActivity","component":"com.example.shop/.MainActivity"}})")},
            {DumpsysSamples::kFocusedAppOnly,
             parsedJson(R"({"success":true,"deviceSerial":"S","data":{"packageName":"org.example.mail",)"
                        R"("activity":"org.example.mail.ui.InboxActivity","component":"org.example.mail/org.example.mail.ui.InboxActivity"}})")},
            {DumpsysSamples::kNoFocus,
             QJsonObject{{"success", false}, {"deviceSerial", "S"},
                         {"errorMessage", "Unable to parse foreground app from dumpsys window output"},
                         {"rawOutputSample", QString::fromLatin1(DumpsysSamples::kNoFocus).trimmed()}}},
            {unmatched,
             QJsonObject{{"success", false}, {"deviceSerial", "S"},
                         {"errorMessage", "Unable to parse foreground app from dumpsys window output"},
                         {"rawOutputSample", unmatched.left(1000)}}},
        };
        for (const auto &c : cases) {
            farm.phones.at(0)->setShellFacts({{"dumpsysWindow", c.dump}});
            const QJsonObject answer = farm.client.call("zizo.context.get_foreground_app", {{"deviceSerial", "S"}});
            QCOMPARE(answer.value("structuredContent").toObject(), c.structured);
            QCOMPARE(answer.value("isError").toBool(), !c.structured.value("success").toBool());
        }
        QVERIFY(fixture.adb.calls().contains(QStringList{"-s", "S", "shell", "dumpsys", "window"}));
    }

    void adbShell()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S"}, 0));
        const QString sixty = QString(60000, 'a');
        fixture.adb.on({"-s", "S", "shell", "ls -l /sdcard"}, "total 0\ndrwxrwx--x 2 root sdcard_rw 4096 Alarms\n");
        fixture.adb.on({"-s", "S", "shell", "print big"}, sixty);
        fixture.adb.on({"-s", "S", "shell", "shout"}, "[ERROR] something broke");
        fixture.adb.on({"-s", "S", "shell", "exit 3"}, "partial", 3, "it failed");
        fixture.adb.on({"-s", "S", "shell", "slow"}, "finally", 0, {}, 3000);
        fixture.adb.clearCalls();

        const QJsonObject listed = farm.client.structured("zizo.adb.shell", {{"deviceSerial", " S "}, {"command", " ls -l /sdcard "}});
        // The phone's own background work (its package listing) may call adb
        // meanwhile; the tool's command goes out once, trimmed, as one argument.
        QList<QStringList> listing;
        for (const QStringList &call : fixture.adb.calls()) {
            if (call.join(' ').contains(QLatin1String("/sdcard")))
                listing.append(call);
        }
        QCOMPARE(listing, (QList<QStringList>{{"-s", "S", "shell", "ls -l /sdcard"}}));
        QCOMPARE(listed, parsedJson(R"({"success":true,"deviceSerial":"S","data":{"command":"ls -l /sdcard",)"
                                    R"("output":"total 0\ndrwxrwx--x 2 root sdcard_rw 4096 Alarms","outputTruncated":false,)"
                                    R"("outputLength":47,"adbSource":"Korvan ADBRunner","usesHostAdbBinary":false,)"
                                    R"("sideEffectNotice":"This tool runs the Android shell command immediately on the )"
                                    R"(selected device; MCP does not block side effects."}})"));
        // Changing things through the shell counts as AI control.
        QCOMPARE(fixture.server.activityMonitor()->lastControlToolName(), QStringLiteral("zizo.adb.shell"));

        const struct
        {
            QJsonValue maxOutputChars;
            int length;
        } cuts[] = {{100000, 50000}, {QJsonValue::Undefined, 12000}, {0, 1}, {-4, 1}, {20.5, 12000}, {"20", 12000}, {7, 7}};
        for (const auto &cut : cuts) {
            QJsonObject arguments{{"deviceSerial", "S"}, {"command", "print big"}};
            if (!cut.maxOutputChars.isUndefined())
                arguments.insert("maxOutputChars", cut.maxOutputChars);
            const QJsonObject data = farm.client.structured("zizo.adb.shell", arguments).value("data").toObject();
            QCOMPARE(data.value("output").toString().size(), cut.length);
            QCOMPARE(data.value("outputTruncated").toBool(), true);
            QCOMPARE(data.value("outputLength").toInt(), 60000);
        }

        const struct
        {
            const char *command;
            QString error;
        } failures[] = {
            {"shout", "[ERROR] something broke"},
            {"exit 3", "[error] adb command failed (exit code 3): partial; it failed"},
        };
        for (const auto &f : failures) {
            const QJsonObject answer = farm.client.call("zizo.adb.shell", {{"deviceSerial", "S"}, {"command", f.command}});
            QCOMPARE(errorText(answer), f.error);
            const QJsonObject structured = answer.value("structuredContent").toObject();
            QCOMPARE(structured.value("success").toBool(true), false);
            QCOMPARE(structured.value("data").toObject().value("output").toString(), f.error);
        }

        // The checks come in order and answer without running adb.
        fixture.adb.clearCalls();
        const struct
        {
            QJsonObject arguments;
            QString error;
        } refusals[] = {
            {{{"deviceSerial", ""}, {"command", ""}}, "deviceSerial is required"},
            {{{"deviceSerial", " "}, {"command", "ls"}}, "deviceSerial is required"},
            {{{"deviceSerial", "X"}, {"command", "   "}}, "command is required"},
            {{{"deviceSerial", "s"}, {"command", "ls"}}, kNotConnected},
        };
        for (const auto &r : refusals)
            QCOMPARE(errorText(farm.client.call("zizo.adb.shell", r.arguments)), r.error);
        QCOMPARE(fixture.adb.calls(), QList<QStringList>());

        // The main thread stays free while adb works on the pool.
        const QJsonObject together = farm.client.run({QJsonObject{
            {"parallel", QJsonArray{call("zizo.adb.shell", {{"deviceSerial", "S"}, {"command", "slow"}}),
                                    QJsonObject{{"method", "ping"}}}}}}).at(0).toObject();
        QCOMPARE(together.value("finished").toArray(), (QJsonArray{1, 0}));
        QCOMPARE(together.value("answers").toArray().at(0).toObject().value("structuredContent").toObject().value("data")
                     .toObject().value("output").toString(),
                 QStringLiteral("finally"));

        // A command that outlives the runner's limit fails.
        const AdbTimeLimits saved = adbTimeLimits();
        AdbTimeLimits shortLimits = saved;
        shortLimits.defaultMs = 500;
        setAdbTimeLimits(shortLimits);
        const QJsonObject hung = farm.client.call("zizo.adb.shell", {{"deviceSerial", "S"}, {"command", "slow"}});
        setAdbTimeLimits(saved);
        QVERIFY2(errorText(hung).startsWith("[error] adb command timed out"), qPrintable(errorText(hung)));
    }

    void devicesAndPackages()
    {
        Fixture fixture;
        fixture.writeGroupsFile({QJsonObject{{"name", "Farm"}}});
        QVERIFY(fixture.startServer());
        SdkClient early;
        QVERIFY(early.startHttp(fixture.server));
        // Before the interface hands over its group manager.
        QCOMPARE(early.structured("zizo.context.list_devices"), parsedJson(R"({"success":true,"deviceCount":0,"devices":[]})"));
        QCOMPARE(errorText(early.call("zizo.context.list_installed_packages", {{"deviceSerial", "abc"}})), kNotConnected);
        early.finish();

        // The phones read their package lists when they are made; this
        // listing answers slowly, so the tool's call comes first and lists on
        // demand. Repeats and order are the phone's.
        fixture.adb.on({"-s", "abc", "shell", "pm", "list", "packages"},
                       "package:org.b\npackage:com.a\npackage:org.b\npackage:Com.z\n", 0, {}, KorvanTest::scaledMs(3000));
        SdkClient client;
        QVERIFY(client.startHttp(fixture.server));
        fixture.createManager();
        DeviceGroup *farm = fixture.group("Farm");
        QVERIFY(farm);
        for (const char *serial : {"abc", "ABC", "  "})
            GroupTest::addPhone(*farm, QLatin1String(serial));
        Device *lower = farm->deviceAt(0);
        QCOMPARE(lower->adbConnectionSerial(), QStringLiteral("abc"));
        lower->setNickName("  Rack 1 ");

        const QJsonObject devices = client.structured("zizo.context.list_devices");
        QCOMPARE(devices.value("deviceCount").toInt(), 2);
        const QJsonArray entries = devices.value("devices").toArray();
        QCOMPARE(entries.at(0).toObject().value("deviceSerial").toString(), QStringLiteral("ABC"));
        QJsonObject withoutInfo = entries.at(1).toObject();
        QCOMPARE(withoutInfo.take("deviceInfo").toObject().keys(),
                 (QStringList{"androidVersion", "hardwareSerial", "manufacturer", "model", "screenSize"}));
        QCOMPARE(withoutInfo, parsedJson(R"({"deviceSerial":"abc","displayName":"Rack 1","groupName":"Farm","running":false,)"
                                         R"("isHostDevice":false,"connectionType":"usb","packageCount":0})"));

        QVERIFY(!lower->installedPackagesLoaded());
        const QJsonObject packages = client.structured("zizo.context.list_installed_packages", {{"deviceSerial", " abc "}});
        QCOMPARE(packages, parsedJson(R"({"success":true,"deviceSerial":"abc","displayName":"Rack 1","packageCount":3,)"
                                      R"("packages":["Com.z","com.a","org.b"]})"));
        const auto listings = [&fixture] {
            return fixture.adb.calls().count(QStringList{"-s", "abc", "shell", "pm", "list", "packages"});
        };
        // The phone's own listing and the tool's.
        QVERIFY(QTest::qWaitFor([&] { return listings() == 2; }, kWaitMs));
        QCOMPARE(client.structured("zizo.context.list_installed_packages", {{"deviceSerial", "abc"}}), packages);
        QCOMPARE(listings(), 2);
        QCOMPARE(client.structured("zizo.context.list_devices").value("devices").toArray().at(1).toObject().value("packageCount").toInt(),
                 3);

        // Failures reach the client bare.
        QCOMPARE(client.call("zizo.context.list_installed_packages", {{"deviceSerial", "Abc"}}).value("structuredContent").toObject(),
                 parsedJson(R"({"success":false,"errorMessage":"Device is not connected in Korvan"})"));
        QCOMPARE(errorText(client.call("zizo.context.list_installed_packages", {})), QStringLiteral("deviceSerial is required"));
    }

    void recentRunState()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({"S"}, 0));
        QCOMPARE(farm.client.call("zizo.run.get_recent_state", {{"deviceSerial", "S"}}).value("structuredContent").toObject(),
                 parsedJson(R"({"success":false,"errorMessage":"Run log provider is not available"})"));

        WithoutMethod plain;
        fixture.server.setRunLogProvider(&plain);
        QCOMPARE(errorText(farm.client.call("zizo.run.get_recent_state", {{"deviceSerial", "S"}})),
                 QStringLiteral("Run log provider does not support recentRunStateJsonForMcp"));

        RunLogProvider provider;
        fixture.server.setRunLogProvider(&provider);
        provider.reply = R"({"success":true,"deviceSerial":"nobody","profilePath":"","hasRecentRunState":false,"recentRunState":{}})";
        QCOMPARE(farm.client.structured("zizo.run.get_recent_state", {{"deviceSerial", " nobody "}, {"profilePath", 5}}),
                 parsedJson(provider.reply));
        farm.client.structured("zizo.run.get_recent_state", {{"deviceSerial", "S"}, {"profilePath", " /p/daily.json "}});
        QCOMPARE(provider.asked, (QStringList{"nobody|", "S|/p/daily.json"}));

        for (const char *reply : {"[1,2]", "not json", ""}) {
            provider.reply = QLatin1String(reply);
            QCOMPARE(errorText(farm.client.call("zizo.run.get_recent_state", {{"deviceSerial", "S"}})),
                     QStringLiteral("Run log provider returned invalid JSON"));
        }
        // A provider's own failure keeps only its message.
        provider.reply = R"({"success":false,"errorMessage":"no log","extra":1})";
        QCOMPARE(farm.client.call("zizo.run.get_recent_state", {{"deviceSerial", "S"}}).value("structuredContent").toObject(),
                 parsedJson(R"({"success":false,"errorMessage":"no log"})"));
        QCOMPARE(errorText(farm.client.call("zizo.run.get_recent_state", {{"deviceSerial", ""}})),
                 QStringLiteral("deviceSerial is required"));
        QCOMPARE(provider.asked.size(), 6);
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpZizoTools)
#include "tst_mcpzizotools.moc"
