// The macro and human-like input tools as an agent meets them: the official
// MCP SDK client against a real server, the program's macro library on a
// temporary data root, phones mirroring through the stand-in scrcpy server,
// and the application settings read back from the settings file.

#include "McpKeyMappingEnv.h"

#include "support/KorvanGuiTestMain.h"

#include <QtCore/QSettings>

using namespace McpDeviceTest;

namespace {

const QString kUnknownMacro = QStringLiteral("Unknown macroId; call macro.list.");
// Holds its tap far longer than any test runs: playing until stopped.
constexpr int kEndlessHoldMs = 600000;

// Touch downs the phone's server received.
int touchDowns(const FakeScrcpyPhone &phone)
{
    int downs = 0;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("name").toString() == "InjectTouchEvent" && message.value("hex").toString().mid(2, 2) == "00")
            ++downs;
    }
    return downs;
}

QString storedSetting(const QString &key)
{
    const QString path = QSettings(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication)).fileName();
    return QSettings(path, QSettings::IniFormat).value(QLatin1String(AppConfig::kGroup) + '/' + key).toString();
}

QStringList macroIds(const QJsonObject &list)
{
    QStringList ids;
    for (const QJsonValue &device : list.value("devices").toArray())
        ids << device.toObject().value("selectedMacroId").toString();
    return ids;
}

} // namespace

class TestMcpInputProfileTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The five tools follow the device tools and come before the key
    // mapping tools; every schema compiles.
    void toolTable()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QStringList names;
        QHash<QString, QJsonObject> tools;
        QVERIFY(env.listTools(names, tools));
        const QStringList ours{"macro.list", "macro.play", "macro.stop", "input.get_human_like_settings",
                               "input.set_human_like_settings"};
        const qsizetype first = names.indexOf(ours.first());
        QVERIFY(first > names.indexOf("group.list"));
        QCOMPARE(names.mid(first, ours.size()), ours);
        QCOMPARE(names.value(first + ours.size()), QStringLiteral("keymapping.list"));

        const QStringList readOnly{"macro.list", "input.get_human_like_settings"};
        for (const QString &name : ours) {
            const QJsonObject hints = tools[name].value("annotations").toObject();
            QVERIFY2(hints.value("readOnlyHint").toBool() == readOnly.contains(name), qPrintable(name));
            QVERIFY2(!hints.value("destructiveHint").toBool(), qPrintable(name));
            QVERIFY2(hints.value("idempotentHint").toBool() == (name != "macro.play"), qPrintable(name));
        }
        QCOMPARE(tools["macro.play"].value("inputSchema").toObject().value("required").toArray(), QJsonArray{"macroId"});
        QVERIFY(!tools["macro.stop"].value("inputSchema").toObject().contains("required"));
        const QJsonObject settings = tools["input.set_human_like_settings"].value("inputSchema").toObject().value("properties").toObject();
        QCOMPARE(settings.size(), 11);
        QCOMPARE(settings.value("macroDelayJitterPercent").toObject(),
                 parsedJson(R"({"type":"integer","description":"Strength of macroDelayJitter in percent.","minimum":0,"maximum":20})"));
        QCOMPARE(settings.value("groupControlCoordinateJitter").toObject(),
                 parsedJson(R"({"type":"boolean","description":"Turn groupControlCoordinateJitter on or off."})"));
        QCOMPARE(settings.value("groupControlBaseDelayMs").toObject().value("maximum"), QJsonValue(1000));
    }

    // Group "farm": H, F1, F2 mirroring under group control (H hosts);
    // group "solo": S mirroring, O not.
    void macros()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        DeviceGroup *farm = env.manager->deviceGroups().constFirst();
        farm->setGroupId("farm");
        env.manager->createDeviceGroup("Solo");
        DeviceGroup *solo = env.manager->deviceGroups().constLast();
        solo->setGroupId("solo");
        QHash<QString, Device *> phones;
        for (const char *serial : {"H", "F1", "F2", "S", "O"}) {
            const QString name = QLatin1String(serial);
            env.fixture.standInPhone(name);
            phones.insert(name, GroupTest::addPhone(name == "S" || name == "O" ? *solo : *farm, name));
        }
        for (const char *serial : {"H", "F1", "F2", "S"}) {
            Device *phone = phones.value(QLatin1String(serial));
            QVERIFY(env.fixture.mirror(phone));
            QVERIFY(QTest::qWaitFor([phone] { return !phone->frameSize().isEmpty(); }, kWaitMs));
        }
        farm->startGroupControl();
        QCOMPARE(farm->hostDevice(), phones.value("H"));

        MacroProfile *tap = env.addMacro("Tap", 20);
        MacroProfile *hold = env.addMacro("hold", kEndlessHoldMs);
        QVERIFY(env.macros()->addProfile("Empty"));
        MacroProfile *empty = env.macros()->getProfile("Empty");

        const QJsonObject list = env.structured("macro.list");
        QCOMPARE(list.value("macros").toArray(),
                 (QJsonArray{QJsonObject{{"macroId", empty->id()}, {"name", "Empty"}, {"eventCount", 0}},
                             QJsonObject{{"macroId", hold->id()}, {"name", "hold"}, {"eventCount", 2}},
                             QJsonObject{{"macroId", tap->id()}, {"name", "Tap"}, {"eventCount", 2}}}));
        QCOMPARE(list.value("devices").toArray().at(0).toObject(),
                 (QJsonObject{{"deviceSerial", "H"}, {"displayName", "H"}, {"selectedMacroId", ""}, {"playing", false}}));
        QCOMPARE(list.value("devices").toArray().size(), 5);

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"macroId", "macro_nope"}, {"deviceSerials", QJsonArray{"nobody"}}}, kUnknownMacro},
            {{{"deviceSerials", QJsonArray{"S"}}}, kUnknownMacro},
            {{{"macroId", empty->id()}, {"deviceSerials", QJsonArray{"S"}}}, "This macro has no recorded events."},
            {{{"macroId", tap->id()}, {"deviceSerials", QJsonArray{"nobody"}}},
             "These devices are not in Korvan: nobody. Call group.list for current devices."},
            {{{"macroId", tap->id()}}, "Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."},
        };
        for (const auto &c : refused)
            QCOMPARE(errorText(env.call("macro.play", c.arguments)), c.error);

        // Under group control the host replays to its followers.
        QCOMPARE(env.structured("macro.play", {{"macroId", "  " + tap->id() + " "}, {"groupId", "farm"}}),
                 parsedJson(QStringLiteral(R"({"success":true,"action":"macro.play","deviceCount":3,
                     "statusCounts":{"coveredByGroupControl":2,"sent":1},"macroName":"Tap","items":[
                     {"deviceSerial":"F1","displayName":"F1","status":"coveredByGroupControl","message":"Group control is on; the host device replayed this action to this device."},
                     {"deviceSerial":"F2","displayName":"F2","status":"coveredByGroupControl","message":"Group control is on; the host device replayed this action to this device."},
                     {"deviceSerial":"H","displayName":"H","status":"sent","message":"This device is the group control host, so the action was also replayed to the other 2 device(s) in its group."}]})")
                                .toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(touchDowns(*env.fixture.phones.at(0)) >= 1, kWaitMs);
        QCOMPARE(phones.value("H")->currentMacroProfile(), tap);
        QTRY_VERIFY_WITH_TIMEOUT(!phones.value("H")->isMacroPlaying(), kWaitMs);

        // A phone whose mirroring is off is skipped and left alone.
        QCOMPARE(env.structured("macro.play", {{"macroId", tap->id()}, {"deviceSerials", QJsonArray{"O"}}}).value("items"),
                 QJsonValue(QJsonArray{QJsonObject{{"deviceSerial", "O"}, {"displayName", "O"}, {"status", "mirroringOff"},
                                                   {"message", "Mirroring is off for this device; start it with mirror.start first."}}}));
        QVERIFY(!phones.value("O")->currentMacroProfile());

        // A phone already playing starts nothing new: a failed item, and the
        // named macro still becomes its selected one.
        Device *s = phones.value("S");
        QCOMPARE(env.structured("macro.play", {{"macroId", hold->id()}, {"deviceSerials", QJsonArray{"S"}}}).value("statusCounts"),
                 QJsonValue(QJsonObject{{"sent", 1}}));
        QVERIFY(s->isMacroPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(touchDowns(*env.fixture.phones.at(3)) == 1, kWaitMs);
        const QJsonObject again = env.structured("macro.play", {{"macroId", tap->id()}, {"deviceSerials", QJsonArray{"S"}}});
        QCOMPARE(again.value("items"),
                 QJsonValue(QJsonArray{QJsonObject{{"deviceSerial", "S"}, {"displayName", "S"}, {"status", "failed"},
                                                   {"message", "A macro is already playing on this phone; stop it with macro.stop first."}}}));
        QCOMPARE(again.value("success"), QJsonValue(true));
        QCOMPARE(s->currentMacroProfile(), tap);
        const QJsonObject playing = env.structured("macro.list");
        QCOMPARE(macroIds(playing), (QStringList{tap->id(), "", "", tap->id(), ""}));
        QCOMPARE(playing.value("devices").toArray().at(3).toObject().value("playing"), QJsonValue(true));

        // Stop: every resolved phone, mirrored or not.
        QCOMPARE(env.structured("macro.stop", {{"groupId", "solo"}}),
                 parsedJson(R"({"success":true,"action":"macro.stop","deviceCount":2,
                     "statusCounts":{"stopping":1,"alreadyStopped":1},"items":[
                     {"deviceSerial":"S","displayName":"S","status":"stopping"},
                     {"deviceSerial":"O","displayName":"O","status":"alreadyStopped"}]})"));
        QVERIFY(!s->isMacroPlaying());
        QCOMPARE(env.structured("macro.stop", {{"deviceSerials", QJsonArray{"S"}}}).value("items").toArray().at(0).toObject().value("status"),
                 QJsonValue("alreadyStopped"));
        QCOMPARE(errorText(env.call("macro.stop")),
                 QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));
    }

    void humanLikeSettings()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        const QJsonObject defaults = parsedJson(R"({"keymapCoordinateJitter":false,"keymapCoordinateJitterPercent":2,
            "keymapDelayJitter":false,"keymapDelayJitterPercent":2,"macroCoordinateJitter":false,
            "macroCoordinateJitterPercent":2,"macroDelayJitter":false,"macroDelayJitterPercent":2,
            "groupControlCoordinateJitter":false,"groupControlCoordinateJitterPercent":2,"groupControlBaseDelayMs":0})");
        QCOMPARE(env.structured("input.get_human_like_settings"), (QJsonObject{{"success", true}, {"settings", defaults}}));

        const struct
        {
            const char *arguments;
            const char *error;
        } refused[] = {
            {R"({"keymapCoordinateJitter":true,"keymapDelayJitterPercent":21})", "keymapDelayJitterPercent must be 0 to 20."},
            {R"({"macroDelayJitter":"true"})", "macroDelayJitter must be true or false."},
            {R"({"macroCoordinateJitterPercent":-1})", "macroCoordinateJitterPercent must be 0 to 20."},
            {R"({"macroCoordinateJitterPercent":2.5})", "macroCoordinateJitterPercent must be 0 to 20."},
            {R"({"groupControlCoordinateJitterPercent":"5"})", "groupControlCoordinateJitterPercent must be 0 to 20."},
            {R"({"groupControlBaseDelayMs":1050})", "groupControlBaseDelayMs must be 0 to 1000 in steps of 50."},
            {R"({"groupControlBaseDelayMs":25})", "groupControlBaseDelayMs must be 0 to 1000 in steps of 50."},
            {R"({"groupControlBaseDelayMs":50.5})", "groupControlBaseDelayMs must be 0 to 1000 in steps of 50."},
            // 2^32 + 50: a multiple of 50 that would wrap to 50 as a 32-bit number.
            {R"({"groupControlBaseDelayMs":4294967346})", "groupControlBaseDelayMs must be 0 to 1000 in steps of 50."},
        };
        for (const auto &c : refused) {
            QCOMPARE(errorText(env.call("input.set_human_like_settings", parsedJson(c.arguments))), QString::fromUtf8(c.error));
            QCOMPARE(env.structured("input.get_human_like_settings").value("settings").toObject(), defaults);
        }
        QCOMPARE(storedSetting("keymap_coordinate_jitter_enabled"), QString());

        const QJsonObject changed = env.structured(
            "input.set_human_like_settings",
            parsedJson(R"({"keymapDelayJitter":true,"keymapDelayJitterPercent":20,"groupControlBaseDelayMs":1000,
                "macroCoordinateJitterPercent":0})"));
        QJsonObject expected = defaults;
        expected["keymapDelayJitter"] = true;
        expected["keymapDelayJitterPercent"] = 20;
        expected["macroCoordinateJitterPercent"] = 0;
        expected["groupControlBaseDelayMs"] = 1000;
        QCOMPARE(changed.value("settings").toObject(), expected);
        const struct
        {
            const char *key;
            const char *text;
        } written[] = {
            {"keymap_delay_jitter_enabled", "true"},
            {"keymap_delay_jitter_percent", "20"},
            {"macro_coordinate_jitter_percent", "0"},
            {"group_control_base_delay_ms", "1000"},
            {"anti_detection_enabled", "true"},
        };
        for (const auto &w : written)
            QCOMPARE(storedSetting(QLatin1String(w.key)), QLatin1String(w.text));

        // An empty call changes nothing but still writes the combined switch
        // from the current switches.
        AppConfig::instance()->setAppSetting("anti_detection_enabled", "stale");
        QCOMPARE(env.structured("input.set_human_like_settings").value("settings").toObject(), expected);
        QCOMPARE(storedSetting("anti_detection_enabled"), QStringLiteral("true"));

        // Turning the last switch off turns the combined one off.
        QCOMPARE(env.structured("input.set_human_like_settings", {{"keymapDelayJitter", false}})
                     .value("settings")
                     .toObject()
                     .value("keymapDelayJitter"),
                 QJsonValue(false));
        QCOMPARE(storedSetting("anti_detection_enabled"), QStringLiteral("false"));
        QCOMPARE(storedSetting("keymap_delay_jitter_percent"), QStringLiteral("20"));
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpInputProfileTools)
#include "tst_mcpinputprofiletools.moc"
