// The key-mapping tools as an agent meets them: the official MCP SDK client
// against a real server, with the program's own profile manager on a
// temporary data root and phones in a real group manager. The profile files
// and the index are read back as JSON after the changes.

#include "McpKeyMappingEnv.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "keymapping/KeyMappingNames.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>

using namespace McpDeviceTest;

namespace {

const QString kUnknownProfile = QStringLiteral("Unknown profileName; call keymapping.list.");
const QStringList kToolNames{
    "keymapping.list",          "keymapping.assign",       "keymapping.get",         "keymapping.get_action_catalog",
    "keymapping.create_profile", "keymapping.rename_profile", "keymapping.delete_profile",
    "keymapping.import_profile", "keymapping.add_layer",    "keymapping.rename_layer", "keymapping.delete_layer",
    "keymapping.move_layer",    "keymapping.set_mapping",  "keymapping.set_keyboard_stick",
    "keymapping.remove_mapping"};

QJsonObject keyInput(const QString &key)
{
    return {{"device", "keyboard"}, {"key", key}};
}

QJsonObject touchAt(const QString &profile, const QJsonObject &input, double x, double y)
{
    return {{"profileName", profile},
            {"input", input},
            {"action", "touch"},
            {"settings", QJsonObject{{"x", x}, {"y", y}}}};
}

// The stored items of one device list of a layer in a profile file.
QJsonArray storedList(const QJsonObject &profileFile, int layer, const char *list)
{
    return profileFile.value("layers").toArray().at(layer).toObject().value(QLatin1String(list)).toArray();
}

QString storedChoice(const QString &serial)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Korvan-Veviv", "DeviceProfileSelections");
    return store.value(serial + "/keyMappingProfile").toString();
}

} // namespace

class TestMcpKeyMappingTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolTable()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QStringList allNames;
        QHash<QString, QJsonObject> tools;
        QVERIFY(env.listTools(allNames, tools));
        const QStringList names = allNames.filter(QRegularExpression("^keymapping\\."));
        QCOMPARE(names, kToolNames);
        const QStringList destructive{"keymapping.delete_profile", "keymapping.delete_layer", "keymapping.remove_mapping"};
        const QStringList readOnly{"keymapping.list", "keymapping.get", "keymapping.get_action_catalog"};
        for (const QString &name : kToolNames) {
            const QJsonObject hints = tools[name].value("annotations").toObject();
            QVERIFY2(hints.value("destructiveHint").toBool() == destructive.contains(name), qPrintable(name));
            QVERIFY2(hints.value("readOnlyHint").toBool() == readOnly.contains(name), qPrintable(name));
            QVERIFY2(hints.value("openWorldHint") == QJsonValue(false), qPrintable(name));
            QCOMPARE(tools[name].value("inputSchema").toObject().value("additionalProperties"), QJsonValue(false));
        }

        const auto schema = [&tools](const char *name) { return tools[QLatin1String(name)].value("inputSchema").toObject(); };
        for (const char *name : {"keymapping.list", "keymapping.get_action_catalog"}) {
            QCOMPARE(schema(name).value("properties").toObject(), QJsonObject());
            QVERIFY(!schema(name).contains("required"));
        }
        const QJsonObject input = schema("keymapping.set_mapping").value("properties").toObject().value("input").toObject();
        QCOMPARE(input.value("required").toArray(), QJsonArray{"device"});
        QCOMPARE(input.value("additionalProperties"), QJsonValue(false));
        QCOMPARE(input.value("properties").toObject().value("device").toObject().value("enum").toArray(),
                 (QJsonArray{"keyboard", "mouse", "gamepad"}));
        QCOMPARE(schema("keymapping.set_keyboard_stick").value("required").toArray(),
                 (QJsonArray{"profileName", "up", "down", "left", "right", "centerX", "centerY"}));
        QCOMPARE(schema("keymapping.set_mapping").value("required").toArray(),
                 (QJsonArray{"profileName", "input", "action"}));
        QCOMPARE(schema("keymapping.rename_layer").value("required").toArray(),
                 (QJsonArray{"profileName", "layerIndex", "layerName"}));
        QVERIFY(!schema("keymapping.remove_mapping").value("required").toArray().contains("layerIndex"));
        QCOMPARE(schema("keymapping.set_mapping").value("properties").toObject().value("settings").toObject().value(
                     "description"),
                 QJsonValue("Action settings, e.g. {\"x\":0.82,\"y\":0.64} for touch. Mouse and gamepad buttons, keys "
                            "and modes are given by name."));

        const QString positions = "tell the user where you placed them.";
        const QString targetHint = "Choose the target with exactly one of deviceSerials, groupId, pinnedGroups=true, or "
                                   "allDevices=true.";
        for (const QString &name : kToolNames) {
            const QString description = tools[name].value("description").toString();
            const bool endsWithPositions = name == "keymapping.set_mapping" || name == "keymapping.set_keyboard_stick";
            QVERIFY2(description.endsWith(positions) == endsWithPositions, qPrintable(name));
            QVERIFY2(description.endsWith(targetHint) == (name == "keymapping.assign"), qPrintable(name));
        }
    }

    void actionCatalog()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        const QJsonObject catalog = env.structured("keymapping.get_action_catalog");
        QCOMPARE(env.structured("keymapping.get_action_catalog", {{"anything", 1}}), catalog);

        QStringList kinds;
        QList<int> counts;
        QHash<QString, QHash<QString, QJsonObject>> actions; // kind -> action -> entry
        for (const QJsonValue &value : catalog.value("inputKinds").toArray()) {
            const QString kind = value.toObject().value("inputKind").toString();
            kinds << kind;
            const QJsonArray list = value.toObject().value("actions").toArray();
            counts << int(list.size());
            for (const QJsonValue &action : list)
                actions[kind].insert(action.toObject().value("action").toString(), action.toObject());
        }
        QCOMPARE(kinds, (QStringList{"keyboardKey", "mouseButton", "mouseWheel", "mouseMove", "gamepadButton",
                                     "gamepadTrigger", "gamepadStick", "gamepadMotion"}));
        QCOMPARE(counts, (QList<int>{11, 7, 4, 1, 9, 7, 7, 1}));

        const auto defaults = [&actions](const char *kind, const char *action) {
            return actions[QLatin1String(kind)][QLatin1String(action)].value("defaultSettings").toObject();
        };
        const auto required = [&actions](const char *kind, const char *action) {
            return actions[QLatin1String(kind)][QLatin1String(action)].value("requiredWhenAdding").toArray();
        };
        // releaseMouse only where a key or mouse button drives the touch.
        for (const char *kind : {"keyboardKey", "mouseButton", "mouseWheel", "gamepadButton", "gamepadTrigger"}) {
            const bool withRelease = qstrcmp(kind, "keyboardKey") == 0 || qstrcmp(kind, "mouseButton") == 0;
            QJsonObject expected{{"x", 0}, {"y", 0}, {"count", 1}, {"intervalMs", 30}};
            if (withRelease)
                expected.insert("releaseMouse", false);
            QVERIFY2(defaults(kind, "touch") == expected, kind);
            QCOMPARE(required(kind, "touch"), (QJsonArray{"x", "y"}));
        }
        QCOMPARE(defaults("mouseMove", "mouseLook"),
                 parsedJson(R"({"centerX":0.74,"centerY":0.5,"sensitivity":1.15,"highSensitivity":2.0909090909090904,
                    "speedToggleButton":"none","speedToggleInputType":0,"speedToggleKey":"","releaseInputType":0,
                    "releaseButton":"none","releaseKey":""})"));
        const QJsonObject cast = defaults("keyboardKey", "mouseDirectedCast");
        QCOMPARE(cast.value("castPointDownRightX").toDouble(), 0.353553);
        QCOMPARE(cast.value("castPointUpLeftY").toDouble(), -0.353553);
        QCOMPARE(cast.value("castMode"), QJsonValue("direction"));
        QCOMPARE(cast.value("aimSource"), QJsonValue("systemCursor"));
        QCOMPARE(cast.size(), 23);
        QCOMPARE(required("keyboardKey", "mouseDirectedCast"),
                 (QJsonArray{"centerX", "centerY", "aimOriginX", "aimOriginY"}));
        QCOMPARE(defaults("keyboardKey", "swipe").value("releaseMode"), QJsonValue("auto"));
        QCOMPARE(defaults("gamepadButton", "stickAnchor").value("targetStickSource"), QJsonValue("leftStick"));
        QCOMPARE(defaults("gamepadButton", "gridSelect"),
                 parsedJson(R"({"region":{"x":0.05,"y":0.2,"width":0.25,"height":0.6},"rows":5,"columns":1,
                    "scrollRows":1.4,"scrollDurationMs":250})"));
        QCOMPARE(required("gamepadButton", "gridSelect"), (QJsonArray{"region", "rows", "columns"}));
        QCOMPARE(defaults("keyboardKey", "switchLayer"), QJsonObject());
        QCOMPARE(required("keyboardKey", "switchLayer"), QJsonArray());
        QCOMPARE(defaults("keyboardKey", "runZizoProfile"), (QJsonObject{{"profilePath", ""}}));
        QCOMPARE(defaults("mouseButton", "playMacro"), (QJsonObject{{"triggerAtCursor", false}, {"macroId", ""}}));
        QCOMPARE(required("keyboardKey", "keyboardStickMove"), QJsonArray());
        QCOMPARE(defaults("keyboardKey", "keyboardStickClickToMove").value("clickIntervalMs"), QJsonValue(400));

        // Only one input kind offers each of these.
        const QHash<QString, QString> onlyUnder{{"gridSelect", "gamepadButton"},     {"stickAnchor", "gamepadButton"},
                                                {"mouseDirectedCast", "keyboardKey"}, {"keyboardStickMove", "keyboardKey"},
                                                {"mouseLook", "mouseMove"}};
        for (auto it = onlyUnder.cbegin(); it != onlyUnder.cend(); ++it) {
            for (const QString &kind : std::as_const(kinds))
                QVERIFY2(actions[kind].contains(it.key()) == (kind == it.value()), qPrintable(it.key() + " " + kind));
        }

        // Every stick and motion action: the same 21 settings, centre required.
        const QJsonObject stick = defaults("gamepadStick", "stickMove");
        QCOMPARE(stick.size(), 21);
        QCOMPARE(stick.value("clickIntervalMs"), QJsonValue(120));
        QCOMPARE(stick.value("speedToggleAxisValue"), QJsonValue("none"));
        QCOMPARE(stick.value("calibrationButton"), QJsonValue("none"));
        for (const char *kind : {"gamepadStick", "gamepadMotion"}) {
            for (const QJsonObject &entry : actions[QLatin1String(kind)]) {
                QCOMPARE(entry.value("defaultSettings").toObject(), stick);
                QCOMPARE(entry.value("requiredWhenAdding").toArray(), (QJsonArray{"centerX", "centerY"}));
            }
        }
        QCOMPARE(catalog.value("mouseButtons").toArray(),
                 (QJsonArray{"left", "right", "middle", "back", "forward", "wheelUp", "wheelDown", "move"}));
        QCOMPARE(catalog.value("gamepadSources").toObject().value("gamepadTrigger").toArray(),
                 (QJsonArray{"leftTrigger", "rightTrigger"}));
        QCOMPARE(catalog.value("gamepadSources").toObject().value("gamepadButton").toArray().size(), 15);
    }

    // Key text as the agent writes it, through keymapping.set_mapping.
    void keyText()
    {
        const struct
        {
            const char *key;
            const char *display; // empty: refused
            const char *error;
        } cases[] = {
            {"ctrl+q", "Ctrl+Q", ""},
            {"Numpad 5", "Numpad 5", ""},
            {"Ctrl++", "Ctrl++", ""},
            {"Key_65", "A", ""},
            {" space ", "Space", ""},
            {"Caps Lock", "", "Caps Lock is not supported on macOS."},
            {"", "", "Key is empty."},
            {"Foo", "", "Unknown key \"Foo\". Use names such as A, 2, Space, Enter, F1, Up, Ctrl+Q, Numpad 5."},
        };
        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Keys"));
        for (const auto &c : cases) {
            const QJsonObject answer = env.call("keymapping.set_mapping", touchAt("Keys", keyInput(c.key), 0.5, 0.5));
            if (*c.display) {
                QVERIFY2(!answer.value("isError").toBool(), c.key);
                QCOMPARE(answer.value("structuredContent").toObject().value("mapping").toObject().value("input"),
                         QJsonValue(keyInput(c.display)));
            } else {
                QCOMPARE(errorText(answer), QString::fromUtf8(c.error));
            }
        }
        // The stored display texts, in the order added; refusals stored nothing.
        QStringList stored;
        for (const QJsonValue &item : storedList(env.profileFile("Keys"), 0, "mappings"))
            stored << item.toObject().value("keyDisplay").toString();
        QCOMPARE(stored, (QStringList{"Ctrl+Q", "Numpad 5", "Ctrl++", "A", "Space"}));

        // Q and Ctrl+Q are different inputs.
        QVERIFY(!env.call("keymapping.set_mapping", touchAt("Keys", keyInput("Q"), 0.1, 0.1)).value("isError").toBool());
        const QJsonObject other = env.call("keymapping.set_mapping",
                                           QJsonObject{{"profileName", "Keys"}, {"input", QJsonObject{{"device", "pen"}}},
                                                       {"action", "touch"}});
        QCOMPARE(errorText(other), QStringLiteral("input.device must be keyboard, mouse or gamepad."));
    }

    void profilesAndLayers()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        const struct
        {
            const char *name;
            const char *error;
        } badNames[] = {
            {"my game", "profileName is invalid: Name can only contain letters, numbers, _ or -."},
            {"   ", "profileName is invalid: Name is required."},
        };
        for (const auto &bad : badNames)
            QCOMPARE(errorText(env.call("keymapping.create_profile", {{"profileName", bad.name}})), bad.error);

        const QJsonObject created = env.structured("keymapping.create_profile", {{"profileName", "Racer"}});
        QCOMPARE(created,
                 parsedJson(R"({"success":true,"profileName":"Racer","coordinateSpace":"screen_ratio",
                     "layers":[{"layerIndex":0,"name":"layer-1","keyboard":[],"mouse":[],"gamepad":[]}],
                     "devicesUsingProfile":[]})"));
        QCOMPARE(env.indexedProfiles(), QStringList{"Racer"});
        QCOMPARE(env.profileFile("Racer").value("name"), QJsonValue("Racer"));
        QCOMPARE(errorText(env.call("keymapping.create_profile", {{"profileName", "Racer"}, {"copyFromProfileName", "Racer"}})),
                 QStringLiteral("A profile named Racer already exists."));
        QCOMPARE(errorText(env.call("keymapping.create_profile", {{"profileName", "Copy"}, {"copyFromProfileName", "Nope"}})),
                 QStringLiteral("Unknown copyFromProfileName; call keymapping.list."));

        // Layer 0: a touch on 1 and a Switch Layer on Tab.
        QVERIFY(!env.call("keymapping.set_mapping", touchAt("Racer", keyInput("1"), 0.2, 0.3)).value("isError").toBool());
        QVERIFY(!env.call("keymapping.set_mapping", {{"profileName", "Racer"}, {"input", keyInput("Tab")}, {"action", "switchLayer"}})
                     .value("isError")
                     .toBool());

        const struct
        {
            const char *tool;
            const char *arguments;
            const char *error;
        } oneLayer[] = {
            {"keymapping.add_layer", R"({"profileName":"Racer","copyFromLayerIndex":1})",
             "copyFromLayerIndex is out of range; the profile has 1 layers."},
            {"keymapping.add_layer", R"({"profileName":"Racer","layerName":"two words"})",
             "layerName is invalid: Name can only contain letters, numbers, _ or -."},
            {"keymapping.rename_layer", R"({"profileName":"Racer","layerName":"base"})",
             "layerIndex is out of range; the profile has 1 layers."},
            {"keymapping.delete_layer", R"({"profileName":"Racer"})", "layerIndex is out of range; the profile has 1 layers."},
            {"keymapping.delete_layer", R"({"profileName":"Racer","layerIndex":5})",
             "layerIndex is out of range; the profile has 1 layers."},
            {"keymapping.delete_layer", R"({"profileName":"Racer","layerIndex":0})", "A profile must keep at least one layer."},
            {"keymapping.move_layer", R"({"profileName":"Racer","fromIndex":0,"toIndex":1})", "fromIndex and toIndex must be 0 to 0."},
            {"keymapping.add_layer", R"({"profileName":"racer"})", "Unknown profileName; call keymapping.list."},
        };
        for (const auto &c : oneLayer)
            QVERIFY2(errorText(env.call(c.tool, parsedJson(c.arguments))) == c.error, c.arguments);
        QCOMPARE(env.profileFile("Racer").value("layers").toArray().size(), 1);

        QCOMPARE(env.structured("keymapping.move_layer", {{"profileName", "Racer"}, {"fromIndex", 0}, {"toIndex", 0}}),
                 parsedJson(R"({"success":true,"layerNames":["layer-1"]})"));
        QCOMPARE(env.structured("keymapping.add_layer", {{"profileName", " Racer "}}),
                 parsedJson(R"({"success":true,"layerIndex":1,"layerName":"layer-2"})"));
        // The copy of layer 0 leaves its Switch Layer mapping behind.
        QJsonObject file = env.profileFile("Racer");
        QCOMPARE(storedList(file, 0, "mappings").size(), 2);
        QCOMPARE(storedList(file, 1, "mappings").size(), 1);
        QCOMPARE(storedList(file, 1, "mappings").at(0).toObject().value("keyDisplay"), QJsonValue("1"));

        QCOMPARE(env.structured("keymapping.rename_layer", {{"profileName", "Racer"}, {"layerIndex", 1}, {"layerName", "boost"}}),
                 parsedJson(R"({"success":true,"layerIndex":1,"layerName":"boost"})"));
        QCOMPARE(env.structured("keymapping.move_layer", {{"profileName", "Racer"}, {"fromIndex", 1}, {"toIndex", 0}}),
                 parsedJson(R"({"success":true,"layerNames":["boost","layer-1"]})"));
        QCOMPARE(env.structured("keymapping.delete_layer", {{"profileName", "Racer"}, {"layerIndex", 0}}),
                 parsedJson(R"({"success":true,"deletedLayerName":"boost","layerCount":1})"));
        file = env.profileFile("Racer");
        QCOMPARE(file.value("layers").toArray().size(), 1);
        QCOMPARE(file.value("layers").toArray().at(0).toObject().value("name"), QJsonValue("layer-1"));

        // A copy has the source's layers and mappings under a new id.
        const QJsonObject copy =
            env.structured("keymapping.create_profile", {{"profileName", "Racer-2"}, {"copyFromProfileName", "Racer"}});
        QCOMPARE(copy.value("layers").toArray().at(0).toObject().value("keyboard").toArray().size(), 2);
        QVERIFY(env.profileFile("Racer-2").value("id") != env.profileFile("Racer").value("id"));

        // Renames: to its own name changes nothing; onto another name is refused.
        QCOMPARE(env.structured("keymapping.rename_profile", {{"profileName", "Racer"}, {"newProfileName", "Racer"}}),
                 parsedJson(R"({"success":true,"profileName":"Racer"})"));
        QCOMPARE(errorText(env.call("keymapping.rename_profile", {{"profileName", "Racer"}, {"newProfileName", "Racer-2"}})),
                 QStringLiteral("A profile named Racer-2 already exists."));
        QCOMPARE(errorText(env.call("keymapping.rename_profile", {{"profileName", "Racer"}, {"newProfileName", "a b"}})),
                 QStringLiteral("newProfileName is invalid: Name can only contain letters, numbers, _ or -."));
        QCOMPARE(env.structured("keymapping.rename_profile", {{"profileName", "Racer"}, {"newProfileName", "Drift"}}),
                 parsedJson(R"({"success":true,"profileName":"Drift"})"));
        QVERIFY(!QFile::exists(env.profiles()->profileFilePath("Racer")));
        QCOMPARE(env.profileFile("Drift").value("name"), QJsonValue("Drift"));
        QCOMPARE(env.indexedProfiles(), (QStringList{"Drift", "Racer-2"}));

        const QJsonObject list = env.structured("keymapping.list");
        QCOMPARE(list.value("profiles").toArray(),
                 (QJsonArray{QJsonObject{{"profileName", "Drift"}, {"layerCount", 1}, {"keyboardMappings", 2},
                                         {"mouseMappings", 0}, {"gamepadMappings", 0}},
                             QJsonObject{{"profileName", "Racer-2"}, {"layerCount", 1}, {"keyboardMappings", 2},
                                         {"mouseMappings", 0}, {"gamepadMappings", 0}}}));
        QCOMPARE(list.value("devices").toArray(), QJsonArray());
    }

    void importProfiles()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QTemporaryDir files;
        const auto write = [&files](const QString &name, const QByteArray &content) {
            QFile file(files.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
            return file.fileName();
        };
        const QString named = write("shared.json", R"({"name":"Night Run","layers":[{"name":"base","mappings":[
            {"keyCode":87,"keyDisplay":"W","type":1,"data":{"startX":0.1,"startY":0.2,"endX":0.3,"endY":0.4,"releaseMode":2}}]}]})");
        const QString text = write("notes.txt", R"({"name":"X","layers":[]})");
        const QString sameFile = write("My Game.json", R"({"mappings":[]})");

        QCOMPARE(env.structured("keymapping.import_profile", {{"filePath", named}}).value("profileName"), QJsonValue("Night Run"));
        const QJsonObject again = env.structured("keymapping.import_profile", {{"filePath", named}});
        QCOMPARE(again.value("profileName"), QJsonValue("Night Run (1)"));
        // A stored release mode the tools have no name for shows as its number.
        QCOMPARE(again.value("layers").toArray().at(0).toObject().value("keyboard").toArray().at(0).toObject().value(
                     "settings").toObject().value("releaseMode"),
                 QJsonValue("2"));

        const struct
        {
            QString path;
            const char *error;
        } refused[] = {
            {"shared.json", "filePath must be an absolute path to an existing .json file."},
            {files.path(), "filePath must be an absolute path to an existing .json file."},
            {files.filePath("missing.json"), "filePath must be an absolute path to an existing .json file."},
            {text, "Korvan could not import this file (keymapping.import.invalid_file)."},
        };
        for (const auto &c : refused)
            QVERIFY2(errorText(env.call("keymapping.import_profile", {{"filePath", c.path}})) == c.error, qPrintable(c.path));

        // "My Game" shares its file name with "My_Game": both keep their own file.
        QVERIFY(!env.call("keymapping.create_profile", {{"profileName", "My_Game"}}).value("isError").toBool());
        QVERIFY(!env.call("keymapping.set_mapping", touchAt("My_Game", keyInput("G"), 0.5, 0.5)).value("isError").toBool());
        const QString imported = env.structured("keymapping.import_profile", {{"filePath", sameFile}}).value("profileName").toString();
        QVERIFY(imported != "My_Game");
        QVERIFY(imported.startsWith("My Game"));
        QCOMPARE(storedList(env.profileFile("My_Game"), 0, "mappings").size(), 1);
        QCOMPARE(env.profileFile(imported).value("name"), QJsonValue(imported));
        QVERIFY(env.profiles()->profileFilePath(imported) != env.profiles()->profileFilePath("My_Game"));
        QStringList indexed = env.indexedProfiles();
        indexed.sort();
        QCOMPARE(indexed, (QStringList{imported, "My_Game", "Night Run", "Night Run (1)"}));
        // Import makes the profile the mapping window's current one.
        QCOMPARE(env.indexFile().value("currentProfile"), QJsonValue(imported));

        // Names the tools accept never take over the file of "Night Run".
        QCOMPARE(errorText(env.call("keymapping.create_profile", {{"profileName", "Night_Run"}})),
                 QStringLiteral("Korvan could not create the profile."));
        QCOMPARE(errorText(env.call("keymapping.rename_profile", {{"profileName", "My_Game"}, {"newProfileName", "Night_Run"}})),
                 QStringLiteral("Korvan could not rename the profile."));
        QCOMPARE(env.profileFile("Night Run").value("name"), QJsonValue("Night Run"));
        QCOMPARE(storedList(env.profileFile("My_Game"), 0, "mappings").size(), 1);
    }

    // P1 and P2 in group "Farm"; nothing mirrors.
    void assignAndDelete()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        DeviceGroup *farm = env.manager->deviceGroups().constFirst();
        farm->setGroupId("farm");
        Device *p1 = GroupTest::addPhone(*farm, "P1");
        Device *p2 = GroupTest::addPhone(*farm, "P2");
        QVERIFY(env.profiles()->addProfile("Shooter"));
        KeyMappingProfile *shooter = env.profiles()->getProfile("Shooter");

        QCOMPARE(errorText(env.call("keymapping.assign", {{"profileName", "Nope"}})), kUnknownProfile);
        QCOMPARE(errorText(env.call("keymapping.assign", {{"profileName", "Shooter"}})),
                 QStringLiteral("Provide exactly one target: deviceSerials, groupId, pinnedGroups=true, or allDevices=true."));
        QVERIFY(!p1->currentKeyMappingProfile());

        QCOMPARE(env.structured("keymapping.assign", {{"profileName", "Shooter"}, {"groupId", "farm"}}),
                 parsedJson(R"({"success":true,"action":"keymapping.assign","deviceCount":2,"statusCounts":{"done":2},
                     "items":[{"deviceSerial":"P1","displayName":"P1","status":"done"},
                              {"deviceSerial":"P2","displayName":"P2","status":"done"}],"profileName":"Shooter"})"));
        QCOMPARE(p1->currentKeyMappingProfile(), shooter);
        QCOMPARE(storedChoice("P2"), QStringLiteral("Shooter"));
        QCOMPARE(env.structured("keymapping.get", {{"profileName", " Shooter "}}).value("devicesUsingProfile").toArray(),
                 (QJsonArray{"P1", "P2"}));
        QCOMPARE(errorText(env.call("keymapping.get", {{"profileName", "shooter"}})), kUnknownProfile);
        QCOMPARE(env.structured("keymapping.list").value("devices").toArray(),
                 parsedJson(R"({"d":[{"deviceSerial":"P1","displayName":"P1","selectedProfileName":"Shooter"},
                     {"deviceSerial":"P2","displayName":"P2","selectedProfileName":"Shooter"}]})").value("d").toArray());

        // An empty name, or one that is not text, turns mapping off.
        for (const QJsonValue &off : {QJsonValue(""), QJsonValue(7)}) {
            QVERIFY(env.profiles()->getProfile("Shooter"));
            p1->setCurrentKeyMappingProfile(shooter);
            const QJsonObject answer = env.structured("keymapping.assign", {{"profileName", off}, {"deviceSerials", QJsonArray{"P1"}}});
            QCOMPARE(answer.value("profileName"), QJsonValue(""));
            QVERIFY(!p1->currentKeyMappingProfile());
        }
        QCOMPARE(storedChoice("P1"), QString());

        // Deleting reports the phones using it; they let go once the event
        // loop has run, and their stored choice still names it.
        QCOMPARE(env.structured("keymapping.delete_profile", {{"profileName", "Shooter"}}),
                 parsedJson(R"({"success":true,"deletedProfileName":"Shooter","devicesNoLongerMapped":["P2"]})"));
        QTRY_VERIFY_WITH_TIMEOUT(!p2->currentKeyMappingProfile(), kWaitMs);
        QCOMPARE(storedChoice("P2"), QStringLiteral("Shooter"));
        QVERIFY(!QFile::exists(env.profiles()->profileFilePath("Shooter")));
        QCOMPARE(env.indexedProfiles(), QStringList());
        QCOMPARE(errorText(env.call("keymapping.delete_profile", {{"profileName", "Shooter"}})), kUnknownProfile);
    }

    // Settings in the public form, one set_mapping call each, on a fresh input.
    void settingsPayload()
    {
        const QString outsideNotFound = "Zizo Profile not found. Pass profilePath from zizo.profile.list.";
        const struct
        {
            const char *name;
            const char *input;
            const char *action;
            const char *settings;
            const char *error;     // empty: accepted
            const char *stored;    // members expected in the stored "data" (accepted only)
            int layer = 0;         // mouse look and mouse-directed casts may not share a layer
        } cases[] = {
            {"ratio above 1", R"({"device":"keyboard","key":"F1"})", "touch", R"({"x":1.2,"y":0.5})",
             "x is a screen ratio and must be between 0 and 1.", ""},
            {"ratio of 1", R"({"device":"keyboard","key":"F2"})", "touch", R"({"x":1,"y":0.5})", "", R"({"x":1,"y":0.5})"},
            {"count rounds up", R"({"device":"keyboard","key":"F3"})", "touch", R"({"x":0.1,"y":0.1,"count":2.5})", "",
             R"({"count":3})"},
            {"count rounds away from zero", R"({"device":"keyboard","key":"F4"})", "touch",
             R"({"x":0.1,"y":0.1,"count":-2.5})", "", R"({"count":-3})"},
            {"count as text", R"({"device":"keyboard","key":"F5"})", "touch", R"({"x":0.1,"y":0.1,"count":"2"})",
             "count must be a number.", ""},
            {"releaseMouse on a gamepad button", R"({"device":"gamepad","source":"south"})", "touch",
             R"({"x":0.1,"y":0.1,"releaseMouse":true})",
             "Unknown setting \"releaseMouse\" for this action. Allowed: count, intervalMs, x, y.", ""},
            {"releaseMouse not a boolean", R"({"device":"mouse","button":"back"})", "touch",
             R"({"x":0.1,"y":0.1,"releaseMouse":1})", "releaseMouse must be true or false.", ""},
            {"choice in other case", R"({"device":"keyboard","key":"F6"})", "mouseDirectedCast",
             R"({"centerX":0.5,"centerY":0.5,"aimOriginX":0.5,"aimOriginY":0.5,"castMode":"Direction"})",
             "castMode must be one of: direction, position.", ""},
            {"choice by name", R"({"device":"keyboard","key":"F7"})", "mouseDirectedCast",
             R"({"centerX":0.5,"centerY":0.5,"aimOriginX":0.4,"aimOriginY":0.6,"castMode":"position","aimSource":"korvanCursor"})",
             "", R"({"castMode":1,"aimSource":1,"aimOriginX":0.4})"},
            {"trigger as stick button", R"({"device":"gamepad","source":"leftStick"})", "stickMove",
             R"({"centerX":0.3,"centerY":0.7,"speedToggleButton":"leftTrigger"})",
             "speedToggleButton must be a gamepad button name or none.", ""},
            {"trigger as axis value", R"({"device":"gamepad","source":"rightStick"})", "stickCamera",
             R"({"centerX":0.3,"centerY":0.7,"speedToggleAxisValue":"rightTrigger","cursorToggleButton":"guide"})", "",
             R"({"speedToggleAxisValue":5,"cursorToggleButton":5})"},
            {"region out of range", R"({"device":"gamepad","source":"east"})", "gridSelect",
             R"({"region":{"x":0,"y":0,"width":0.5,"height":1.5},"rows":3,"columns":1})",
             "region must be {x, y, width, height}, each a screen ratio between 0 and 1.", ""},
            {"region for another action", R"({"device":"gamepad","source":"west"})", "touch",
             R"({"x":0.1,"y":0.1,"region":{"x":0,"y":0,"width":1,"height":1}})",
             "Unknown setting \"region\" for this action. Allowed: count, intervalMs, x, y.", ""},
            {"grid rows past the limit", R"({"device":"gamepad","source":"north"})", "gridSelect",
             R"({"region":{"x":0.1,"y":0.2,"width":0.3,"height":0.4},"rows":12,"columns":2})", "",
             R"({"rows":8,"columns":2,"region":{"x":0.1,"y":0.2,"width":0.3,"height":0.4}})"},
            {"mouse look wheel button and key", R"({"device":"mouse","button":"move"})", "mouseLook",
             R"({"centerX":0.6,"centerY":0.4,"releaseButton":"right","speedToggleButton":"wheelUp","releaseKey":""})", "",
             R"({"releaseButton":2,"speedToggleButton":6,"releaseKeyCode":0})", 1},
            {"missing required settings", R"({"device":"keyboard","key":"F8"})", "swipe", R"({"startX":0.1})",
             "settings needs startY, endX, endY for action swipe.", ""},
            {"action the input cannot drive", R"({"device":"mouse","button":"left"})", "mouseLook", "{}",
             "Left Button cannot drive action \"mouseLook\". Allowed: touch, multiTouchTap, cycleTouch, swipe, "
             "playMacro, runZizoProfile, switchLayer.",
             ""},
            {"unknown action", R"({"device":"keyboard","key":"F9"})", "Touch", "{}",
             "F9 cannot drive action \"Touch\". Allowed: touch, multiTouchTap, cycleTouch, swipe, mouseDirectedCast, "
             "keyboardStickMove, keyboardStickHoldThenDrag, keyboardStickClickToMove, playMacro, runZizoProfile, "
             "switchLayer.",
             ""},
            {"unknown mouse source", R"({"device":"mouse","button":"Left"})", "touch", "{}",
             "input.button must be one of: left, right, middle, back, forward, wheelUp, wheelDown, move.", ""},
            {"unknown gamepad source", R"({"device":"gamepad","source":"A"})", "touch", "{}",
             "Unknown input.source; see keymapping.get_action_catalog gamepadSources.", ""},
            {"unknown macro", R"({"device":"keyboard","key":"F10"})", "playMacro", R"({"macroId":"macro_nope"})",
             "Unknown macroId; call macro.list.", ""},
            {"zizo profile outside the folder", R"({"device":"keyboard","key":"F11"})", "runZizoProfile",
             R"({"profilePath":"OUTSIDE"})", "", ""},
            {"zizo profile with an empty id", R"({"device":"keyboard","key":"F12"})", "runZizoProfile",
             R"({"profilePath":"NOID"})", "", ""},
            {"zizo profile by empty text", R"({"device":"keyboard","key":"Home"})", "runZizoProfile",
             R"({"profilePath":""})", "", ""},
        };

        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Pad"));
        QVERIFY(env.profiles()->getProfile("Pad")->addLayer("look", 0));
        // Zizo profiles: one inside the folder without an id, one outside it.
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(KorvanZizo::automationProfilesDirectoryPath()));
        const QString noIdPath = KorvanZizo::automationProfilesDirectoryPath() + "/noid.json";
        QFile noId(noIdPath);
        QVERIFY(noId.open(QIODevice::WriteOnly));
        noId.write(R"({"id":"  ","name":"No id","flows":[]})");
        noId.close();
        const QString outsidePath = outside.filePath("farm.json");
        QFile farm(outsidePath);
        QVERIFY(farm.open(QIODevice::WriteOnly));
        farm.write(R"({"id":"zizo-outside","name":"Outside","flows":[]})");
        farm.close();

        for (const auto &c : cases) {
            QByteArray settings(c.settings);
            settings.replace("OUTSIDE", outsidePath.toUtf8()).replace("NOID", noIdPath.toUtf8());
            QString error = QString::fromUtf8(c.error);
            if (QByteArray(c.action) == "runZizoProfile")
                error = outsideNotFound;
            const QJsonObject answer = env.call(
                "keymapping.set_mapping", {{"profileName", "Pad"}, {"layerIndex", c.layer}, {"input", parsedJson(c.input)},
                                           {"action", c.action}, {"settings", QJsonDocument::fromJson(settings).object()}});
            if (!error.isEmpty()) {
                QVERIFY2(errorText(answer) == error, qPrintable(QString::fromUtf8(c.name) + ": " + errorText(answer)));
                continue;
            }
            QVERIFY2(!answer.value("isError").toBool(), qPrintable(QString::fromUtf8(c.name) + ": " + errorText(answer)));
            const QJsonObject input = parsedJson(c.input);
            const char *list = input.value("device") == "keyboard" ? "mappings"
                               : input.value("device") == "mouse"  ? "mouseMappings"
                                                                   : "gamepadMappings";
            const QJsonObject data = storedList(env.profileFile("Pad"), c.layer, list).last().toObject().value("data").toObject();
            const QJsonObject expected = parsedJson(c.stored);
            for (auto it = expected.begin(); it != expected.end(); ++it)
                QVERIFY2(data.value(it.key()) == it.value(), qPrintable(QString::fromUtf8(c.name) + ": " + it.key()));
        }
    }

    void references()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Refs"));
        MacroProfile *macro = env.addMacro("Loot", 20);
        QVERIFY(macro);
        QVERIFY(QDir().mkpath(KorvanZizo::automationProfilesDirectoryPath()));
        const QString zizoPath = KorvanZizo::automationProfilesDirectoryPath() + "/daily.json";
        QFile zizo(zizoPath);
        QVERIFY(zizo.open(QIODevice::WriteOnly));
        zizo.write(R"({"id":" zizo-daily ","name":"","flows":[]})");
        zizo.close();

        const QJsonObject played = env.structured(
            "keymapping.set_mapping", {{"profileName", "Refs"}, {"input", keyInput("M")}, {"action", "playMacro"},
                                       {"settings", QJsonObject{{"macroId", "  " + macro->id() + " "}}}});
        QCOMPARE(played.value("mapping").toObject().value("settings").toObject(),
                 (QJsonObject{{"triggerAtCursor", false}, {"macroId", macro->id()}, {"macroName", "Loot"}}));

        // A profile found by path stores its id and name, never the path; the
        // name falls back to the file's name.
        const QJsonObject ran = env.structured(
            "keymapping.set_mapping", {{"profileName", "Refs"}, {"input", keyInput("Z")}, {"action", "runZizoProfile"},
                                       {"settings", QJsonObject{{"profilePath", zizoPath}}}});
        QCOMPARE(ran.value("mapping").toObject().value("settings").toObject(),
                 (QJsonObject{{"zizoProfileId", "zizo-daily"}, {"zizoProfileName", "daily"}}));
        const QJsonObject stored = storedList(env.profileFile("Refs"), 0, "mappings").at(1).toObject();
        QCOMPARE(stored.value("zizoProfileId"), QJsonValue("zizo-daily"));
        QVERIFY(!QJsonDocument(stored).toJson().contains("daily.json"));
        // By id alone, which also satisfies the required profilePath.
        const QJsonObject byId = env.call(
            "keymapping.set_mapping", {{"profileName", "Refs"}, {"input", keyInput("X")}, {"action", "runZizoProfile"},
                                       {"settings", QJsonObject{{"zizoProfileId", "zizo-daily"}}}});
        QCOMPARE(errorText(byId), QStringLiteral("<no error>"));
        QCOMPARE(errorText(env.call("keymapping.set_mapping",
                                    {{"profileName", "Refs"}, {"input", keyInput("C")}, {"action", "runZizoProfile"},
                                     {"settings", QJsonObject{{"zizoProfileId", " zizo-daily "}}}})),
                 QStringLiteral("Zizo Profile not found. Pass profilePath from zizo.profile.list."));
    }

    void addReplaceAndMove()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Edit"));
        QJsonObject first = touchAt("Edit", keyInput("1"), 0.2, 0.3);
        first.insert("name", " Weapon 1 ");
        first["settings"] = QJsonObject{{"x", 0.2}, {"y", 0.3}, {"count", 2}};
        QCOMPARE(env.structured("keymapping.set_mapping", first),
                 parsedJson(R"({"success":true,"operation":"added","profileName":"Edit","layerIndex":0,
                     "mapping":{"index":0,"input":{"device":"keyboard","key":"1"},"action":"touch","name":"Weapon 1",
                     "enabled":true,"settings":{"x":0.2,"y":0.3,"count":2,"intervalMs":30,"releaseMouse":false}}})"));
        const QJsonObject second = env.structured("keymapping.set_mapping", touchAt("Edit", keyInput("2"), 0.4, 0.5));
        QCOMPARE(second.value("operation"), QJsonValue("added"));
        QCOMPARE(second.value("mapping").toObject().value("index"), QJsonValue(1));

        // The input is mapped already: refused with the mapping shown.
        const QJsonObject repeat = env.call("keymapping.set_mapping", touchAt("Edit", keyInput("1"), 0.9, 0.9));
        QCOMPARE(errorText(repeat),
                 QStringLiteral("1 is already mapped in this layer. Ask the user, then pass replaceExisting=true to change it."));
        QCOMPARE(repeat.value("structuredContent").toObject().value("existingMapping").toObject().value("name"),
                 QJsonValue("Weapon 1"));

        // Same action: only the named settings change; no required check.
        const QJsonObject update = env.structured(
            "keymapping.set_mapping", {{"profileName", "Edit"}, {"input", keyInput("1")}, {"action", "touch"},
                                       {"replaceExisting", true}, {"settings", QJsonObject{{"x", 0.7}}}, {"enabled", false}});
        QCOMPARE(update.value("operation"), QJsonValue("updated"));
        QCOMPARE(update.value("mapping").toObject(),
                 parsedJson(R"({"index":0,"input":{"device":"keyboard","key":"1"},"action":"touch","name":"Weapon 1",
                     "enabled":false,"settings":{"x":0.7,"y":0.3,"count":2,"intervalMs":30,"releaseMouse":false}})"));

        // Another action asks for its own required settings; the rest default.
        QCOMPARE(errorText(env.call("keymapping.set_mapping", {{"profileName", "Edit"}, {"input", keyInput("1")},
                                                               {"action", "swipe"}, {"replaceExisting", true}})),
                 QStringLiteral("settings needs startX, startY, endX, endY for action swipe."));
        const QJsonObject swipe = env.structured(
            "keymapping.set_mapping",
            {{"profileName", "Edit"}, {"input", keyInput("1")}, {"action", "swipe"}, {"replaceExisting", true},
             {"settings", QJsonObject{{"startX", 0.1}, {"startY", 0.2}, {"endX", 0.3}, {"endY", 0.4}}}});
        QCOMPARE(swipe.value("mapping").toObject().value("settings").toObject(),
                 parsedJson(R"({"startX":0.1,"startY":0.2,"endX":0.3,"endY":0.4,"distance":0.18,"duration":200,
                     "releaseMode":"auto"})"));

        // An index moves that mapping to the given input.
        QCOMPARE(errorText(env.call("keymapping.set_mapping",
                                    {{"profileName", "Edit"}, {"input", keyInput("3")}, {"action", "touch"}, {"index", 5},
                                     {"settings", QJsonObject{{"x", 0.1}, {"y", 0.1}}}})),
                 QStringLiteral("index is out of range for this layer's keyboard mappings; call keymapping.get."));
        const QJsonObject moved = env.structured("keymapping.set_mapping", {{"profileName", "Edit"},
                                                                            {"input", keyInput("3")},
                                                                            {"action", "touch"},
                                                                            {"index", 1}});
        QCOMPARE(moved.value("operation"), QJsonValue("updated"));
        QCOMPARE(moved.value("mapping").toObject().value("input"), QJsonValue(keyInput("3")));
        QCOMPARE(moved.value("mapping").toObject().value("settings").toObject().value("x"), QJsonValue(0.4));
        const QJsonArray stored = storedList(env.profileFile("Edit"), 0, "mappings");
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).toObject().value("type"), QJsonValue(1));
        QCOMPARE(stored.at(0).toObject().value("enabled"), QJsonValue(false));
        QCOMPARE(stored.at(1).toObject().value("keyDisplay"), QJsonValue("3"));

        // The profile's own refusal reaches the agent as such.
        QCOMPARE(errorText(env.call("keymapping.set_mapping", {{"profileName", "Edit"},
                                                               {"input", QJsonObject{{"device", "mouse"}, {"button", "move"}}},
                                                               {"action", "mouseLook"},
                                                               {"settings", QJsonObject{{"centerX", 0.5}, {"centerY", 0.5}}}})),
                 QStringLiteral("Korvan rejected the mapping: Mouse Look release button is invalid."));
        QCOMPARE(errorText(env.call("keymapping.set_mapping", {{"profileName", "Edit"}, {"layerIndex", 1},
                                                               {"input", keyInput("4")}, {"action", "switchLayer"}})),
                 QStringLiteral("layerIndex is out of range; the profile has 1 layers."));
    }

    void keyboardStick()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Walk"));
        const QJsonObject wasd{{"profileName", "Walk"}, {"up", "W"}, {"down", "S"}, {"left", "A"}, {"right", "D"},
                               {"centerX", 0.2}, {"centerY", 0.7}};
        const auto with = [&wasd](const QJsonObject &changes) {
            QJsonObject arguments = wasd;
            for (auto it = changes.begin(); it != changes.end(); ++it)
                arguments.insert(it.key(), it.value());
            return arguments;
        };
        const auto without = [&wasd](const char *name) {
            QJsonObject arguments = wasd;
            arguments.remove(QLatin1String(name));
            return arguments;
        };
        const struct
        {
            QJsonObject arguments;
            const char *error;
        } refused[] = {
            {with({{"down", "w"}}), "The four keys must be different."},
            {with({{"left", ""}}), "left: Key is empty."},
            {with({{"right", "Nope"}}),
             "right: Unknown key \"Nope\". Use names such as A, 2, Space, Enter, F1, Up, Ctrl+Q, Numpad 5."},
            {without("centerX"), "centerX and centerY are screen ratios and must be between 0 and 1."},
            {with({{"centerY", 1.5}}), "centerX and centerY are screen ratios and must be between 0 and 1."},
            {with({{"radius", 0.6}}), "radius must be greater than 0 and at most 0.5."},
            {with({{"radius", 0}}), "radius must be greater than 0 and at most 0.5."},
            {with({{"mode", "walk"}}), "mode must be move, holdThenDrag or clickToMove."},
        };
        for (const auto &c : refused)
            QCOMPARE(errorText(env.call("keymapping.set_keyboard_stick", c.arguments)), QString::fromUtf8(c.error));
        QCOMPARE(storedList(env.profileFile("Walk"), 0, "mappings").size(), 0);

        const QJsonObject stick = env.structured("keymapping.set_keyboard_stick", with({{"mode", "clickToMove"}}));
        const QJsonArray mappings = stick.value("mappings").toArray();
        QCOMPARE(mappings.size(), 4);
        QCOMPARE(mappings.at(2).toObject(),
                 parsedJson(R"({"index":2,"input":{"device":"keyboard","key":"A"},"action":"keyboardStickClickToMove",
                     "name":"","enabled":true,"settings":{"centerX":0.2,"centerY":0.7,"radius":0.1,"directionX":-1,
                     "directionY":0,"holdDelayMs":300,"clickIntervalMs":400}})"));
        QCOMPARE(storedList(env.profileFile("Walk"), 0, "mappings").size(), 4);

        QCOMPARE(errorText(env.call("keymapping.set_keyboard_stick", with({{"up", "Up"}, {"left", "Left"}}))),
                 QStringLiteral("S, D already mapped in this layer. Ask the user, then pass replaceExisting=true."));
        const QJsonObject replaced =
            env.structured("keymapping.set_keyboard_stick", with({{"radius", 0.2}, {"replaceExisting", true}}));
        QCOMPARE(replaced.value("mappings").toArray().at(3).toObject().value("action"), QJsonValue("keyboardStickMove"));
        QCOMPARE(storedList(env.profileFile("Walk"), 0, "mappings").size(), 4);

        // On layer 1 (a copy of layer 0), A becomes the layer-0 Switch Layer
        // key, which the profile then refuses there: the other three are
        // replaced, in one write.
        QVERIFY(!env.call("keymapping.add_layer", {{"profileName", "Walk"}}).value("isError").toBool());
        QVERIFY(!env.call("keymapping.remove_mapping", {{"profileName", "Walk"}, {"input", keyInput("A")}}).value("isError").toBool());
        QVERIFY(!env.call("keymapping.set_mapping", {{"profileName", "Walk"}, {"input", keyInput("A")}, {"action", "switchLayer"}})
                     .value("isError")
                     .toBool());
        KeyMappingProfile *walk = env.profiles()->getProfile("Walk");
        QSignalSpy writes(walk, &KeyMappingProfile::mappingsChanged);
        QCOMPARE(errorText(env.call("keymapping.set_keyboard_stick",
                                    with({{"layerIndex", 1}, {"mode", "holdThenDrag"}, {"replaceExisting", true}}))),
                 QStringLiteral("Korvan rejected part of the joystick: left: Key conflicts with Layer 0 Switch Layer key. "
                                "Call keymapping.get to see what was saved."));
        QCOMPARE(writes.size(), 1);
        QStringList layer1;
        for (const QJsonValue &item : storedList(env.profileFile("Walk"), 1, "mappings"))
            layer1 << item.toObject().value("keyDisplay").toString() + ':' + QString::number(item.toObject().value("type").toInt());
        QCOMPARE(layer1, (QStringList{"W:18", "S:18", "A:17", "D:18"}));
    }

    void removeMappings()
    {
        KeyMappingEnv env;
        QVERIFY(env.start());
        QVERIFY(env.profiles()->addProfile("Pad"));
        const QJsonObject leftStick{{"device", "gamepad"}, {"source", "leftStick"}};
        const QString left = KeyMappingNames::gamepadSourceDisplayName(GamepadInputStick, GamepadStickLeft);
        const QString right = KeyMappingNames::gamepadSourceDisplayName(GamepadInputStick, GamepadStickRight);
        QCOMPARE(errorText(env.call("keymapping.set_mapping",
                                    {{"profileName", "Pad"}, {"input", leftStick}, {"action", "stickMove"},
                                     {"settings", QJsonObject{{"centerX", 0.3}, {"centerY", 0.6}}}})),
                 QStringLiteral("<no error>"));
        // A cursor mode may share the stick with one other behaviour; the
        // mapping window adds it beside the first.
        KeyMappingProfile *pad = env.profiles()->getProfile("Pad");
        QString error;
        QVERIFY2(pad->tryAddGamepadMappingWithTypeForLayer(0, GamepadInputStick, GamepadStickLeft, left,
                                                           MIT_STICK_CURSOR_MODE, {{"centerX", 0.5}, {"centerY", 0.5}},
                                                           &error),
                 qPrintable(error));

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refused[] = {
            {{{"profileName", "Pad"}, {"input", leftStick}},
             left + " has 2 mappings in this layer; pass index from keymapping.get."},
            {{{"profileName", "Pad"}, {"input", leftStick}, {"index", 2}},
             "index does not point to a mapping of " + left + " in this layer; call keymapping.get."},
            {{{"profileName", "Pad"}, {"input", QJsonObject{{"device", "gamepad"}, {"source", "rightStick"}}}},
             right + " has no mapping in this layer."},
            {{{"profileName", "Pad"}, {"layerIndex", 3}, {"input", leftStick}},
             "layerIndex is out of range; the profile has 1 layers."},
            {{{"profileName", "pad"}, {"input", leftStick}}, "Unknown profileName; call keymapping.list."},
        };
        for (const auto &c : refused)
            QCOMPARE(errorText(env.call("keymapping.remove_mapping", c.arguments)), c.error);
        QCOMPARE(pad->layerList().at(0).gamepadMappings.size(), 2);
        const QJsonObject removed = env.structured("keymapping.remove_mapping", {{"profileName", "Pad"}, {"input", leftStick}, {"index", 1}});
        QCOMPARE(removed.value("removedMapping").toObject().value("action"), QJsonValue("stickCursorMode"));
        QCOMPARE(removed.value("layerIndex"), QJsonValue(0));
        const QJsonArray stored = storedList(env.profileFile("Pad"), 0, "gamepadMappings");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toObject().value("type"), QJsonValue(int(MIT_STICK_MOVE)));
        QCOMPARE(env.structured("keymapping.remove_mapping", {{"profileName", "Pad"}, {"input", leftStick}})
                     .value("removedMapping")
                     .toObject()
                     .value("settings")
                     .toObject()
                     .value("centerX"),
                 QJsonValue(0.3));
        QCOMPARE(storedList(env.profileFile("Pad"), 0, "gamepadMappings").size(), 0);
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpKeyMappingTools)
#include "tst_mcpkeymappingtools.moc"
