#include "keymapping/KeyMappingLayer.h"
#include "keymapping/MappingBehavior.h"
#include "keymapping/MappingItem.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

#include <algorithm>

Q_DECLARE_METATYPE(MappingItem)
Q_DECLARE_METATYPE(MouseMappingItem)
Q_DECLARE_METATYPE(GamepadMappingItem)

namespace {

QByteArray asJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The map form as a profile file stores it: JSON text, parsed again.
QJsonObject stored(const QVariantMap &map)
{
    return QJsonDocument::fromJson(asJson(map)).object();
}

QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", qPrintable(error.errorString()));
    return doc.object();
}

QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool isBracelessUuid(const QString &id)
{
    return id.size() == 36 && !QUuid::fromString(id).isNull() && !id.startsWith(u'{');
}

const QVariantMap kRumble{{"mode", 2}, {"strength", 0}};

MappingItem keyboardItem(int type, const QVariantMap &settings)
{
    MappingItem item;
    item.id = createMappingId();
    item.name = "Jump";
    item.enabled = false;
    item.keyCode = Qt::Key_Space;
    item.modifiers = int(Qt::ShiftModifier | Qt::MetaModifier);
    item.keyDisplay = "Ctrl+Shift+Space";
    item.type = type;
    item.data = MappingItemData::fromVariantMap(type, settings);
    item.releaseMouse = true;
    if (type == MIT_PLAY_MACRO) {
        item.macroProfileId = "macro-7";
        item.macroProfileName = "Loot all";
    }
    if (type == MIT_RUN_ZIZO_PROFILE) {
        item.zizoProfileId = "zizo-3";
        item.zizoProfileName = "Daily quests";
    }
    return item;
}

MouseMappingItem mouseItem(int button, int type, const QVariantMap &settings)
{
    MouseMappingItem item;
    item.id = createMappingId();
    item.name = "Fire";
    item.button = button;
    item.buttonDisplay = "Right Button";
    item.type = type;
    item.data = MappingItemData::fromVariantMap(type, settings);
    if (type == MIT_PLAY_MACRO) {
        item.macroProfileId = "macro-1";
        item.macroProfileName = "Combo";
    }
    if (type == MIT_RUN_ZIZO_PROFILE) {
        item.zizoProfileId = "zizo-9";
        item.zizoProfileName = "Fish";
    }
    return item;
}

GamepadMappingItem gamepadItem(int inputType, int index, int type, const QVariantMap &settings)
{
    GamepadMappingItem item;
    item.id = createMappingId();
    item.name = "Pad";
    item.inputType = inputType;
    switch (inputType) {
    case GamepadInputButton:
        item.button = index;
        break;
    case GamepadInputAxis:
        item.axis = index;
        break;
    case GamepadInputStick:
        item.stick = index;
        break;
    default:
        item.motion = index;
        break;
    }
    item.sourceDisplay = "Source";
    item.type = type;
    if (inputType == GamepadInputStick || inputType == GamepadInputMotion) {
        readStickParamsFromVariantMap(item.data, settings);
    } else {
        item.data = MappingItemData::fromVariantMap(type, settings);
        readRumbleFromVariantMap(item.data, {{"rumble", kRumble}});
    }
    if (type == MIT_PLAY_MACRO)
        item.macroProfileId = "macro-2";
    if (type == MIT_RUN_ZIZO_PROFILE)
        item.zizoProfileName = "Only a name";
    return item;
}

const QVariantMap kTouch{{"x", 0.3}, {"y", 0.7}, {"count", 2}, {"intervalMs", 40}};
const QVariantMap kSwipe{{"startX", 0.2}, {"startY", 0.8},     {"endX", 0.6},        {"endY", 0.1},
                         {"distance", 0.3}, {"duration", 260}, {"releaseMode", 1}};
const QVariantMap kMultiPoint{{"pointCount", 3}, {"holdMs", 45}, {"x1", 0.1}, {"y1", 0.2},
                              {"x2", 0.3},       {"y2", 0.4},    {"x3", 0.5}, {"y3", 0.6}};
const QVariantMap kMouseLook{{"centerX", 0.7},           {"sensitivity", 1.4},
                             {"speedToggleKeyCode", 81}, {"speedToggleKeyDisplay", "Q"},
                             {"releaseButton", 3}};
const QVariantMap kKeyboardStick{{"centerX", 0.18}, {"centerY", 0.66}, {"radius", 0.11},
                                 {"directionX", 1.0}, {"directionY", 0.0}};
const QVariantMap kCast{{"centerX", 0.8}, {"radius", 0.2}, {"castMode", 1}, {"castPointUpY", -0.45}};
const QVariantMap kGrid{{"region", QVariantMap{{"x", 0.6}, {"width", 0.3}}}, {"rows", 6}, {"columns", 2}};
const QVariantMap kStick{{"centerX", 0.22}, {"radius", 0.13},      {"sensitivity", 1.2},
                         {"cursorSpeed", 2.0}, {"speedToggleButton", 9}, {"activationAxisValue", 4}};

} // namespace

class TestMappingItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyboardRoundTrip_data()
    {
        QTest::addColumn<MappingItem>("item");
        QTest::newRow("touch") << keyboardItem(MIT_TOUCH, kTouch);
        QTest::newRow("swipe") << keyboardItem(MIT_SWIPE, kSwipe);
        QTest::newRow("play macro") << keyboardItem(MIT_PLAY_MACRO, {{"triggerAtCursor", true}});
        QTest::newRow("stick anchor")
            << keyboardItem(MIT_STICK_ANCHOR, {{"targetStickSource", 1}, {"x", 0.3}, {"y", 0.4}});
        QTest::newRow("cursor action")
            << keyboardItem(MIT_CURSOR_ACTION, {{"targetStickSource", 1}, {"actionType", 1}});
        QTest::newRow("multi touch") << keyboardItem(MIT_MULTI_TOUCH_TAP, kMultiPoint);
        MappingItem cycle = keyboardItem(MIT_CYCLE_TOUCH, kMultiPoint);
        cycle.data.rumbleMode = 1;
        QTest::newRow("cycle touch with rumble") << cycle;
        QTest::newRow("switch layer") << keyboardItem(MIT_SWITCH_LAYER, {});
        QTest::newRow("mouse look") << keyboardItem(MIT_MOUSE_LOOK, kMouseLook);
        QTest::newRow("mouse release") << keyboardItem(MIT_MOUSE_RELEASE, {});
        QTest::newRow("stick move kept as read") << keyboardItem(MIT_STICK_MOVE, {});
        QTest::newRow("keyboard stick move") << keyboardItem(MIT_KEYBOARD_STICK_MOVE, kKeyboardStick);
        QTest::newRow("keyboard stick hold")
            << keyboardItem(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG, kKeyboardStick);
        QTest::newRow("keyboard stick click")
            << keyboardItem(MIT_KEYBOARD_STICK_CLICK_TO_MOVE, kKeyboardStick);
        QTest::newRow("mouse-directed cast") << keyboardItem(MIT_MOUSE_DIRECTED_SWIPE, kCast);
        QTest::newRow("run zizo") << keyboardItem(MIT_RUN_ZIZO_PROFILE, {});
        QTest::newRow("grid select") << keyboardItem(MIT_GRID_SELECT, kGrid);
        MappingItem plain = keyboardItem(MIT_TOUCH, kTouch);
        plain.enabled = true;
        plain.releaseMouse = false;
        plain.modifiers = int(Qt::ControlModifier | Qt::KeypadModifier);
        plain.keyDisplay = "Cmd+Numpad 5";
        plain.keyCode = Qt::Key_5;
        QTest::newRow("command key on the keypad") << plain;
        MappingItem noKey;
        noKey.id = createMappingId();
        QTest::newRow("all defaults") << noKey;
    }
    void keyboardRoundTrip()
    {
        QFETCH(MappingItem, item);
        const QVariantMap map = mappingItemToVariantMap(item);
        const MappingItem read = mappingItemFromJson(stored(map));
        QCOMPARE(asJson(mappingItemToVariantMap(read)), asJson(map));
        QVERIFY(read == item);
    }

    void mouseRoundTrip_data()
    {
        QTest::addColumn<MouseMappingItem>("item");
        QTest::newRow("touch") << mouseItem(MouseButtonLeft, MIT_TOUCH, kTouch);
        QTest::newRow("swipe") << mouseItem(MouseButtonRight, MIT_SWIPE, kSwipe);
        QTest::newRow("play macro") << mouseItem(MouseButtonMiddle, MIT_PLAY_MACRO, {});
        QTest::newRow("multi touch") << mouseItem(MouseButtonBack, MIT_MULTI_TOUCH_TAP, kMultiPoint);
        QTest::newRow("cycle touch on wheel") << mouseItem(MouseWheelUp, MIT_CYCLE_TOUCH, kMultiPoint);
        QTest::newRow("switch layer") << mouseItem(MouseButtonForward, MIT_SWITCH_LAYER, {});
        QTest::newRow("mouse look") << mouseItem(MouseMove, MIT_MOUSE_LOOK, kMouseLook);
        QTest::newRow("mouse release") << mouseItem(MouseButtonBack, MIT_MOUSE_RELEASE, {});
        QTest::newRow("wheel swipe")
            << mouseItem(MouseWheelDown, MIT_MOUSE_WHEEL_SWIPE, {{"distance", 0.07}, {"duration", 90}});
        QTest::newRow("run zizo") << mouseItem(MouseButtonRight, MIT_RUN_ZIZO_PROFILE, {});
        MouseMappingItem unset;
        unset.id = createMappingId();
        QTest::newRow("no button yet") << unset;
    }
    void mouseRoundTrip()
    {
        QFETCH(MouseMappingItem, item);
        const QVariantMap map = mouseMappingItemToVariantMap(item);
        const MouseMappingItem read = mouseMappingItemFromJson(stored(map));
        QCOMPARE(asJson(mouseMappingItemToVariantMap(read)), asJson(map));
        QVERIFY(read == item);
    }

    void gamepadRoundTrip_data()
    {
        QTest::addColumn<GamepadMappingItem>("item");
        QTest::newRow("button touch") << gamepadItem(GamepadInputButton, 0, MIT_TOUCH, kTouch);
        QTest::newRow("button swipe") << gamepadItem(GamepadInputButton, 1, MIT_SWIPE, kSwipe);
        QTest::newRow("button macro")
            << gamepadItem(GamepadInputButton, 2, MIT_PLAY_MACRO, {{"triggerAtCursor", true}});
        QTest::newRow("button stick anchor")
            << gamepadItem(GamepadInputButton, 3, MIT_STICK_ANCHOR, {{"targetStickSource", 1}});
        QTest::newRow("button cursor action")
            << gamepadItem(GamepadInputButton, 4, MIT_CURSOR_ACTION, {{"actionType", 1}});
        QTest::newRow("button multi touch")
            << gamepadItem(GamepadInputButton, 9, MIT_MULTI_TOUCH_TAP, kMultiPoint);
        QTest::newRow("button cycle touch")
            << gamepadItem(GamepadInputButton, 10, MIT_CYCLE_TOUCH, kMultiPoint);
        QTest::newRow("button switch layer") << gamepadItem(GamepadInputButton, 6, MIT_SWITCH_LAYER, {});
        QTest::newRow("button run zizo") << gamepadItem(GamepadInputButton, 5, MIT_RUN_ZIZO_PROFILE, {});
        QTest::newRow("button grid select") << gamepadItem(GamepadInputButton, 0, MIT_GRID_SELECT, kGrid);
        QTest::newRow("trigger touch")
            << gamepadItem(GamepadInputAxis, kGamepadAxisRightTrigger, MIT_TOUCH, kTouch);
        QTest::newRow("trigger swipe")
            << gamepadItem(GamepadInputAxis, kGamepadAxisLeftTrigger, MIT_SWIPE, kSwipe);
        for (int type : {11, 12, 13, 14, 15, 21, 22}) {
            QTest::addRow("left stick type %d", type)
                << gamepadItem(GamepadInputStick, GamepadStickLeft, type, kStick);
        }
        QTest::newRow("right stick camera")
            << gamepadItem(GamepadInputStick, GamepadStickRight, MIT_STICK_CAMERA, {});
        QTest::newRow("gyro camera")
            << gamepadItem(GamepadInputMotion, kGamepadMotionGyro, MIT_STICK_CAMERA, kStick);
    }
    void gamepadRoundTrip()
    {
        QFETCH(GamepadMappingItem, item);
        const QVariantMap map = gamepadMappingItemToVariantMap(item);
        const GamepadMappingItem read = gamepadMappingItemFromJson(stored(map));
        QCOMPARE(asJson(gamepadMappingItemToVariantMap(read)), asJson(map));
        QVERIFY(read == item);
    }

    void mapFormKeys()
    {
        QCOMPARE(sortedKeys(mappingItemToVariantMap(keyboardItem(MIT_TOUCH, kTouch))),
                 (QStringList{"behavior", "data", "enabled", "id", "inputSource", "keyCode",
                              "keyDisplay", "macroProfileId", "macroProfileName", "modifiers", "name",
                              "releaseMouse", "type", "zizoProfileId", "zizoProfileName"}));
        QCOMPARE(sortedKeys(mouseMappingItemToVariantMap(mouseItem(1, MIT_TOUCH, kTouch))),
                 (QStringList{"behavior", "button", "buttonDisplay", "data", "enabled", "id",
                              "inputSource", "macroProfileId", "macroProfileName", "name",
                              "releaseMouse", "type", "zizoProfileId", "zizoProfileName"}));
        QCOMPARE(sortedKeys(gamepadMappingItemToVariantMap(gamepadItem(0, 0, MIT_TOUCH, kTouch))),
                 (QStringList{"axis", "behavior", "button", "data", "enabled", "id", "inputSource",
                              "inputType", "macroProfileId", "macroProfileName", "motion", "name",
                              "sourceDisplay", "stick", "type", "zizoProfileId", "zizoProfileName"}));
    }

    void inputSourceMaps()
    {
        const MappingItem key = keyboardItem(MIT_TOUCH, kTouch);
        QCOMPARE(mappingItemToVariantMap(key).value("inputSource").toMap(),
                 (QVariantMap{{"sourceCategory", 0},
                              {"keyCode", key.keyCode},
                              {"modifiers", key.modifiers},
                              {"keyDisplay", key.keyDisplay}}));
        const MouseMappingItem mouse = mouseItem(MouseWheelUp, MIT_TOUCH, kTouch);
        QCOMPARE(mouseMappingItemToVariantMap(mouse).value("inputSource").toMap(),
                 (QVariantMap{{"sourceCategory", 1}, {"button", 6}, {"buttonDisplay", "Right Button"}}));
        const GamepadMappingItem pad = gamepadItem(GamepadInputAxis, 5, MIT_TOUCH, kTouch);
        QCOMPARE(gamepadMappingItemToVariantMap(pad).value("inputSource").toMap(),
                 (QVariantMap{{"sourceCategory", 2},
                              {"inputType", 1},
                              {"button", -1},
                              {"axis", 5},
                              {"stick", -1},
                              {"motion", -1},
                              {"sourceDisplay", "Source"}}));
    }

    void stickItemsWriteStickParametersWithoutRumble()
    {
        GamepadMappingItem item = gamepadItem(GamepadInputStick, 1, MIT_STICK_CURSOR_MODE, kStick);
        item.data.rumbleMode = 1;
        const QVariantMap data = gamepadMappingItemToVariantMap(item).value("data").toMap();
        QCOMPARE(data.size(), 21);
        QCOMPARE(data.value("cursorSpeed").toDouble(), 2.0);
        QVERIFY(!data.contains("rumble"));
    }

    void profileReferencesInTheMapForm()
    {
        const QVariantMap zizo = mappingItemToVariantMap(keyboardItem(MIT_RUN_ZIZO_PROFILE, {}));
        QCOMPARE(zizo.value("zizoProfileId").toString(), QString("zizo-3"));
        QCOMPARE(zizo.value("data").toMap(),
                 (QVariantMap{{"zizoProfileId", "zizo-3"}, {"zizoProfileName", "Daily quests"}}));
        const QVariantMap padZizo =
            gamepadMappingItemToVariantMap(gamepadItem(0, 1, MIT_RUN_ZIZO_PROFILE, {}));
        QCOMPARE(padZizo.value("data").toMap().value("zizoProfileName").toString(),
                 QString("Only a name"));

        const QVariantMap macro = mappingItemToVariantMap(keyboardItem(MIT_PLAY_MACRO, {}));
        QCOMPARE(macro.value("macroProfileId").toString(), QString("macro-7"));
        QCOMPARE(macro.value("zizoProfileId"), QVariant(QString()));
        QVERIFY(!macro.value("data").toMap().contains("macroProfileId"));
        QVERIFY(!macro.value("data").toMap().contains("zizoProfileId"));
        QVERIFY(!macro.contains("runtimeToggleButton"));
    }

    void behaviourNumbers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("keyboardNumber");
        QTest::addColumn<int>("gamepadNumber");
        for (int type : {0, 1, 2})
            QTest::addRow("type %d", type) << type << type << type;
        for (int type = 3; type <= 7; ++type)
            QTest::addRow("type %d", type) << type << type + 1 << type + 1;
        QTest::newRow("type 8") << 8 << 18 << 9;
        for (int type = 9; type <= 24; ++type)
            QTest::addRow("type %d", type) << type << type + 1 << type + 1;
    }
    void behaviourNumbers()
    {
        QFETCH(int, type);
        QFETCH(int, keyboardNumber);
        QFETCH(int, gamepadNumber);
        MappingItem key;
        key.type = type;
        MouseMappingItem mouse;
        mouse.type = type;
        GamepadMappingItem pad;
        pad.type = type;
        QCOMPARE(mappingItemToVariantMap(key).value("behavior").toMap().value("type").toInt(),
                 keyboardNumber);
        QCOMPARE(mouseMappingItemToVariantMap(mouse).value("behavior").toMap().value("type").toInt(),
                 keyboardNumber);
        QCOMPARE(gamepadMappingItemToVariantMap(pad).value("behavior").toMap().value("type").toInt(),
                 gamepadNumber);
    }

    void behaviourData()
    {
        const MappingItem macro = keyboardItem(MIT_PLAY_MACRO, {{"triggerAtCursor", true}});
        QCOMPARE(mappingBehaviorToVariantMap(mappingBehaviorFromItem(macro)),
                 (QVariantMap{{"type", 2},
                              {"data", QVariantMap{{"macroProfileId", "macro-7"},
                                                   {"macroProfileName", "Loot all"},
                                                   {"triggerAtCursor", true}}}}));

        const GamepadMappingItem zizo = gamepadItem(0, 2, MIT_RUN_ZIZO_PROFILE, {});
        QCOMPARE(mappingBehaviorToVariantMap(mappingBehaviorFromGamepadItem(zizo)),
                 (QVariantMap{{"type", 24},
                              {"data", QVariantMap{{"zizoProfileId", ""},
                                                   {"zizoProfileName", "Only a name"}}}}));

        const GamepadMappingItem stick = gamepadItem(GamepadInputStick, 0, MIT_STICK_POSITION_CAST, kStick);
        QCOMPARE(mappingBehaviorToVariantMap(mappingBehaviorFromGamepadItem(stick)).value("data").toMap(),
                 stickParamsToVariantMap(stick.data));

        // A keyboard stick, also the older type 8, shows the keyboard-stick map.
        MappingItem olderStick = keyboardItem(MIT_KEYBOARD_STICK_MOVE, kKeyboardStick);
        olderStick.type = MIT_KEYBOARD_STICK;
        const QVariantMap olderView = mappingBehaviorToVariantMap(mappingBehaviorFromItem(olderStick));
        QCOMPARE(olderView.value("type").toInt(), 18);
        QCOMPARE(olderView.value("data").toMap(), olderStick.data.toVariantMap(MIT_KEYBOARD_STICK_MOVE));

        const MappingItem grid = keyboardItem(MIT_GRID_SELECT, kGrid);
        QCOMPARE(mappingBehaviorToVariantMap(mappingBehaviorFromItem(grid)).value("data").toMap(),
                 grid.data.toVariantMap(MIT_GRID_SELECT));
        const MouseMappingItem look = mouseItem(MouseMove, MIT_MOUSE_LOOK, kMouseLook);
        QCOMPARE(mappingBehaviorToVariantMap(mappingBehaviorFromItem(look)).value("data").toMap(),
                 look.data.toVariantMap(MIT_MOUSE_LOOK));

        MappingBehavior unused;
        unused.type = 3;
        QCOMPARE(mappingBehaviorToVariantMap(unused), (QVariantMap{{"type", 3}}));
    }

    void idsAreKeptTrimmedOrCreated()
    {
        const MappingItem kept = mappingItemFromJson(json(R"({"id": "  abc-1  "})"));
        QCOMPARE(kept.id, QString("abc-1"));
        for (const char *text : {R"({})", R"({"id": "   "})", R"({"id": 5})"}) {
            const QJsonObject object = json(text);
            const MappingItem first = mappingItemFromJson(object);
            const MappingItem second = mappingItemFromJson(object);
            QVERIFY2(isBracelessUuid(first.id), text);
            QVERIFY(first.id != second.id);
            QVERIFY(isBracelessUuid(mouseMappingItemFromJson(object).id));
            QVERIFY(isBracelessUuid(gamepadMappingItemFromJson(object).id));
        }
    }

    void commonFields_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("runtimeToggleButton");
        QTest::newRow("absent enabled") << R"({"name": " Run "})" << true << "Run" << 0;
        QTest::newRow("false") << R"({"enabled": false})" << false << "" << 0;
        QTest::newRow("enabled as text") << R"({"enabled": "true"})" << false << "" << 0;
        QTest::newRow("enabled as number") << R"({"enabled": 1})" << false << "" << 0;
        QTest::newRow("older toggle button") << R"({"runtimeToggleButton": 3})" << true << "" << 3;
    }
    void commonFields()
    {
        QFETCH(QString, object);
        QFETCH(bool, enabled);
        QFETCH(QString, name);
        QFETCH(int, runtimeToggleButton);
        const QJsonObject o = json(object.toUtf8().constData());
        const MappingItem key = mappingItemFromJson(o);
        const MouseMappingItem mouse = mouseMappingItemFromJson(o);
        const GamepadMappingItem pad = gamepadMappingItemFromJson(o);
        QCOMPARE(key.enabled, enabled);
        QCOMPARE(mouse.enabled, enabled);
        QCOMPARE(pad.enabled, enabled);
        QCOMPARE(key.name, name);
        QCOMPARE(pad.name, name);
        QCOMPARE(key.runtimeToggleButton, runtimeToggleButton);
        QCOMPARE(mouse.runtimeToggleButton, runtimeToggleButton);
        // The older field is never written back.
        QVERIFY(!mappingItemToVariantMap(key).contains("runtimeToggleButton"));
    }

    void readerDefaultsForMissingFields()
    {
        const MappingItem key = mappingItemFromJson(json("{}"));
        QCOMPARE(key.keyCode, 0);
        QCOMPARE(key.modifiers, 0);
        QCOMPARE(key.type, int(MIT_TOUCH));
        QCOMPARE(key.releaseMouse, false);
        QCOMPARE(key.data.touch().count, 1);
        const MouseMappingItem mouse = mouseMappingItemFromJson(json(R"({"buttonDisplay": "  Left  "})"));
        QCOMPARE(mouse.button, 0);
        QCOMPARE(mouse.buttonDisplay, QString("Left"));
        const GamepadMappingItem pad = gamepadMappingItemFromJson(
            json(R"({"button": "2", "axis": 4.5, "stick": null, "sourceDisplay": " A "})"));
        QCOMPARE(pad.inputType, 0);
        QCOMPARE(pad.button, -1);
        QCOMPARE(pad.axis, -1);
        QCOMPARE(pad.stick, -1);
        QCOMPARE(pad.motion, -1);
        QCOMPARE(pad.sourceDisplay, QString(" A "));
        QCOMPARE(pad.data.rumbleMode, 0);
        QCOMPARE(pad.data.rumbleStrength, 1);
    }

    void keyboardTouchWithItsPointOnTheItem()
    {
        const MappingItem inlinePoint =
            mappingItemFromJson(json(R"({"type": 0, "x": 0.3, "y": 0.7, "data": {}})"));
        QCOMPARE(inlinePoint.data.touch().x, 0.3);
        QCOMPARE(inlinePoint.data.touch().y, 0.7);
        QCOMPARE(inlinePoint.data.touch().count, 1);
        QCOMPARE(inlinePoint.data.touch().intervalMs, 30);

        const MappingItem fromData =
            mappingItemFromJson(json(R"({"type": 0, "x": 0.3, "y": 0.7, "data": {"count": 2}})"));
        QCOMPARE(fromData.data.touch().x, 0.0);
        QCOMPARE(fromData.data.touch().y, 0.0);
        QCOMPARE(fromData.data.touch().count, 2);
        QCOMPARE(fromData.data.touch().intervalMs, 30);

        // Only keyboard items kept the point on the item.
        const MouseMappingItem mouse =
            mouseMappingItemFromJson(json(R"({"type": 0, "x": 0.3, "y": 0.7})"));
        QCOMPARE(mouse.data.touch().x, 0.0);
    }

    void keyboardModifiersFollowTheDisplayText_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        const int control = 0x04000000;
        const int meta = 0x10000000;
        const int shift = 0x02000000;
        QTest::newRow("Ctrl with the Control flag") << "Ctrl+Q" << control << meta;
        QTest::newRow("Ctrl with padding") << "  Ctrl+Shift+Q" << (control | shift) << (meta | shift);
        QTest::newRow("Cmd with the Meta flag") << "Cmd+Q" << meta << control;
        QTest::newRow("Ctrl with both flags") << "Ctrl+Q" << (control | meta) << (control | meta);
        QTest::newRow("Cmd with both flags") << "Cmd+Q" << (control | meta) << (control | meta);
        QTest::newRow("already right") << "Ctrl+Q" << meta << meta;
        QTest::newRow("other display") << "Alt+Q" << control << control;
        QTest::newRow("lower-case ctrl") << "ctrl+Q" << control << control;
    }
    void keyboardModifiersFollowTheDisplayText()
    {
        QFETCH(QString, display);
        QFETCH(int, stored);
        QFETCH(int, expected);
        QJsonObject object{{"keyCode", Qt::Key_Q}, {"keyDisplay", display}, {"modifiers", stored}};
        const MappingItem item = mappingItemFromJson(object);
        QCOMPARE(item.modifiers, expected);
        QCOMPARE(item.keyDisplay, display);
    }

    void mouseWheelSwipeFromAnOlderSwipe_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("type");
        QTest::newRow("wheel up") << 6 << int(MIT_MOUSE_WHEEL_SWIPE);
        QTest::newRow("wheel down") << 7 << int(MIT_MOUSE_WHEEL_SWIPE);
        QTest::newRow("right button") << 2 << int(MIT_SWIPE);
    }
    void mouseWheelSwipeFromAnOlderSwipe()
    {
        QFETCH(int, button);
        QFETCH(int, type);
        QJsonObject object{{"button", button},
                           {"type", 1},
                           {"data", QJsonObject{{"startX", 0.4}, {"distance", 0.06}, {"duration", 80}}}};
        const MouseMappingItem item = mouseMappingItemFromJson(object);
        QCOMPARE(item.type, type);
        QCOMPARE(item.data.swipe().distance, 0.06);
        QCOMPARE(item.data.swipe().duration, 80);
        QCOMPARE(item.data.swipe().startX, type == MIT_SWIPE ? 0.4 : MappingItemData().swipe().startX);
    }

    void settingsReadOnlyWhereTheInputHasThem()
    {
        const QJsonObject wheel{{"type", 16}, {"data", QJsonObject{{"distance", 0.06}}}};
        QVERIFY(mappingItemFromJson(wheel).data == MappingItemData());
        QVERIFY(gamepadMappingItemFromJson(wheel).data == MappingItemData());
        QCOMPARE(mouseMappingItemFromJson(wheel).data.swipe().distance, 0.06);

        const QJsonObject anchor{{"type", 3}, {"data", QJsonObject{{"targetStickSource", 1}}}};
        QVERIFY(mouseMappingItemFromJson(anchor).data == MappingItemData());
        QCOMPARE(mappingItemFromJson(anchor).data.stickAnchor().targetStickSource, 1);
        QCOMPARE(mappingItemFromJson(anchor).data.stickAnchor().x, 0.5);
        QCOMPARE(gamepadMappingItemFromJson(anchor).data.stickAnchor().targetStickSource, 1);

        // Keyboard touches read no rumble; game-controller items always do.
        const QJsonObject touch{{"type", 0},
                                {"data", QJsonObject{{"x", 0.5}, {"rumble", QJsonObject{{"mode", 1}}}}}};
        QCOMPARE(mappingItemFromJson(touch).data.rumbleMode, 0);
        QCOMPARE(gamepadMappingItemFromJson(touch).data.rumbleMode, 1);
    }

    void olderKeyboardStickReadsAsKeyboardStickMove()
    {
        const QJsonObject object{{"type", 8}, {"inputType", 0}, {"data", QJsonObject{{"radius", 0.3}}}};
        const MappingItem key = mappingItemFromJson(object);
        const MouseMappingItem mouse = mouseMappingItemFromJson(object);
        const GamepadMappingItem pad = gamepadMappingItemFromJson(object);
        for (int type : {key.type, mouse.type, pad.type})
            QCOMPARE(type, int(MIT_KEYBOARD_STICK_MOVE));
        for (const MappingItemData &data : {key.data, mouse.data, pad.data}) {
            QCOMPARE(data.keyboardStick().radius, 0.3);
            QCOMPARE(data.keyboardStick().centerX, 0.2);
            QCOMPARE(data.keyboardStick().clickIntervalMs, 400);
        }
    }

    void olderStickTypeFromItsMode_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("type");
        QTest::newRow("mode 1") << R"({"inputType": 2, "type": 0, "data": {"mode": 1}})" << 12;
        QTest::newRow("mode 2") << R"({"inputType": 2, "type": 0, "data": {"mode": 2}})" << 13;
        QTest::newRow("mode 3") << R"({"inputType": 2, "type": 0, "data": {"mode": 3}})" << 14;
        QTest::newRow("mode 4") << R"({"inputType": 2, "type": 0, "data": {"mode": 4}})" << 15;
        QTest::newRow("mode 7") << R"({"inputType": 2, "type": 0, "data": {"mode": 7}})" << 11;
        QTest::newRow("no mode") << R"({"inputType": 2, "stick": 1})" << 11;
        QTest::newRow("typed stick kept") << R"({"inputType": 2, "type": 21, "data": {"mode": 1}})" << 21;
        QTest::newRow("motion keeps touch") << R"({"inputType": 3, "type": 0, "data": {"mode": 1}})" << 0;
    }
    void olderStickTypeFromItsMode()
    {
        QFETCH(QString, object);
        QFETCH(int, type);
        const GamepadMappingItem item = gamepadMappingItemFromJson(json(object.toUtf8().constData()));
        QCOMPARE(item.type, type);
        // Stick and motion items read their stick parameters whatever the type.
        QCOMPARE(item.data.stickParams().radius, 0.12);
        QCOMPARE(item.data.stickParams().clickIntervalMs, 120);
    }

    void gamepadSourceDisplayFallsBackToButtonDisplay()
    {
        QCOMPARE(gamepadMappingItemFromJson(json(R"({"sourceDisplay": "", "buttonDisplay": "A"})"))
                     .sourceDisplay,
                 QString("A"));
        QCOMPARE(gamepadMappingItemFromJson(json(R"({"sourceDisplay": "LB", "buttonDisplay": "A"})"))
                     .sourceDisplay,
                 QString("LB"));
    }

    void profileReferencesAreTakenFromTheItemWhenDataHasNone_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("top level")
            << R"({"type": 2, "macroProfileId": " m-1 ", "macroProfileName": "Loot", "data": {}})"
            << "m-1" << "Loot";
        QTest::newRow("data wins")
            << R"({"type": 2, "macroProfileId": "old", "data": {"macroProfileId": "new"}})" << "new"
            << "";
        QTest::newRow("blank in data")
            << R"({"type": 2, "macroProfileId": "top", "data": {"macroProfileId": "  "}})" << "top"
            << "";
        QTest::newRow("not a play macro")
            << R"({"type": 0, "macroProfileId": "m-1", "macroProfileName": "Loot"})" << "" << "";
    }
    void profileReferencesAreTakenFromTheItemWhenDataHasNone()
    {
        QFETCH(QString, object);
        QFETCH(QString, id);
        QFETCH(QString, name);
        const QJsonObject o = json(object.toUtf8().constData());
        QCOMPARE(mappingItemFromJson(o).macroProfileId, id);
        QCOMPARE(mappingItemFromJson(o).macroProfileName, name);
        QCOMPARE(mouseMappingItemFromJson(o).macroProfileId, id);
        QCOMPARE(gamepadMappingItemFromJson(o).macroProfileId, id);

        QString zizoText = object;
        zizoText.replace("macro", "zizo").replace("\"type\": 2", "\"type\": 23");
        const QJsonObject zizo = json(zizoText.toUtf8().constData());
        QCOMPARE(mappingItemFromJson(zizo).zizoProfileId, id);
        QCOMPARE(gamepadMappingItemFromJson(zizo).zizoProfileName, name);
    }

    void defaultLayer()
    {
        QList<KeyMappingLayer> layers;
        ensureDefaultLayer(layers);
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers.first().name, QString("layer-1"));
        QVERIFY(isBracelessUuid(layers.first().id));
        QVERIFY(layers.first().mappings.isEmpty());
        QVERIFY(layers.first().mouseMappings.isEmpty());
        QVERIFY(layers.first().gamepadMappings.isEmpty());

        const QList<KeyMappingLayer> before = layers;
        ensureDefaultLayer(layers);
        QCOMPARE(layers.size(), 1);
        QVERIFY(layers == before);

        QList<KeyMappingLayer> other;
        ensureDefaultLayer(other);
        QVERIFY(other.first().id != layers.first().id);
    }

    void allowedTypesPerInputCategory_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("keyboard") << 1 << QList<int>{0, 5, 6, 1, 20, 17, 18, 19, 2, 23, 7};
        QTest::newRow("mouse button") << 2 << QList<int>{0, 5, 6, 1, 2, 23, 7};
        QTest::newRow("mouse wheel") << 3 << QList<int>{16, 0, 5, 6};
        QTest::newRow("mouse move") << 4 << QList<int>{9};
        QTest::newRow("gamepad button") << 5 << QList<int>{0, 1, 2, 23, 3, 5, 6, 7, 24};
        QTest::newRow("gamepad axis") << 6 << QList<int>{0, 1, 2, 23, 5, 6, 7};
        QTest::newRow("gamepad stick") << 7 << QList<int>{11, 21, 22, 12, 13, 14, 15};
        QTest::newRow("gamepad motion") << 8 << QList<int>{12};
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("beyond") << 9 << QList<int>{};
        QTest::newRow("negative") << -1 << QList<int>{};
    }
    void allowedTypesPerInputCategory()
    {
        QFETCH(int, category);
        QFETCH(QList<int>, types);
        QCOMPARE(allowedMappingTypesForInputCategory(category), types);
        // Types kept only for older data are never allowed.
        for (int older : {4, 8, 10})
            QVERIFY(!allowedMappingTypesForInputCategory(category).contains(older));
    }

    void inputCategoriesOfInputs_data()
    {
        QTest::addColumn<int>("mouseButton");
        QTest::addColumn<int>("category");
        QTest::newRow("none") << 0 << 0;
        for (int b = 1; b <= 5; ++b)
            QTest::addRow("button %d", b) << b << 2;
        QTest::newRow("wheel up") << 6 << 3;
        QTest::newRow("wheel down") << 7 << 3;
        QTest::newRow("move") << 8 << 4;
        QTest::newRow("beyond") << 9 << 0;
    }
    void inputCategoriesOfInputs()
    {
        QFETCH(int, mouseButton);
        QFETCH(int, category);
        QCOMPARE(mouseButtonInputCategory(mouseButton), category);
        for (int t = 0; t <= 3; ++t)
            QCOMPARE(gamepadInputCategory(t), t + 5);
        QCOMPARE(gamepadInputCategory(4), 0);
        QCOMPARE(gamepadInputCategory(-1), 0);
    }
};

KORVAN_TEST_MAIN(TestMappingItem)
#include "tst_mappingitem.moc"
