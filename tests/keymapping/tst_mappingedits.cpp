#include "ProfileTestSupport.h"
#include "keymapping/InputResource.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

#include <functional>

using Setup = std::function<void(KeyMappingProfile &)>;
Q_DECLARE_METATYPE(Setup)

namespace {

enum Kind { Key, Mouse, Pad };

// One checked edit: the input is a key code (Key), a mouse button (Mouse) or an
// input type with a source (Pad).
struct Edit
{
    Kind kind = Key;
    bool update = false;
    int layer = 0;
    int index = 0;
    int code = 0;
    int source = 0;
    int modifiers = 0;
    QString display = QStringLiteral("X");
    int type = MIT_TOUCH;
    QVariantMap data;
};

bool apply(KeyMappingProfile &p, const Edit &e, QString *error)
{
    switch (e.kind) {
    case Key:
        return e.update ? p.tryUpdateMappingWithTypeForLayer(e.layer, e.index, e.code, e.modifiers,
                                                             e.display, e.type, e.data, error)
                        : p.tryAddMappingWithTypeForLayer(e.layer, e.code, e.modifiers, e.display,
                                                          e.type, e.data, error);
    case Mouse:
        return e.update ? p.tryUpdateMouseMappingWithTypeForLayer(e.layer, e.index, e.code,
                                                                  e.display, e.type, e.data, error)
                        : p.tryAddMouseMappingWithTypeForLayer(e.layer, e.code, e.display, e.type,
                                                               e.data, error);
    case Pad:
        return e.update ? p.tryUpdateGamepadMappingWithTypeForLayer(e.layer, e.index, e.code,
                                                                    e.source, e.display, e.type,
                                                                    e.data, error)
                        : p.tryAddGamepadMappingWithTypeForLayer(e.layer, e.code, e.source,
                                                                 e.display, e.type, e.data, error);
    }
    return false;
}

Edit key(int code, int type = MIT_TOUCH, QVariantMap data = {}, int layer = 0)
{
    Edit e;
    e.kind = Key;
    e.code = code;
    e.type = type;
    e.data = data;
    e.layer = layer;
    return e;
}

Edit mouse(int button, int type = MIT_TOUCH, QVariantMap data = {}, int layer = 0)
{
    Edit e = key(button, type, data, layer);
    e.kind = Mouse;
    return e;
}

Edit pad(int inputType, int source, int type = MIT_TOUCH, QVariantMap data = {}, int layer = 0)
{
    Edit e = key(inputType, type, data, layer);
    e.kind = Pad;
    e.source = source;
    return e;
}

Edit updating(Edit e, int index)
{
    e.update = true;
    e.index = index;
    return e;
}

Edit withDisplay(Edit e, const QString &display)
{
    e.display = display;
    return e;
}

Edit withModifiers(Edit e, int modifiers)
{
    e.modifiers = modifiers;
    return e;
}

// Each setup starts from a profile with two layers; edits must pass the rules.
Setup twoLayers(std::function<void(KeyMappingProfile &)> more = {})
{
    return [more](KeyMappingProfile &p) {
        QVERIFY(p.addLayer(QStringLiteral("second"), 0));
        if (more)
            more(p);
    };
}

Setup having(QList<Edit> edits)
{
    return twoLayers([edits](KeyMappingProfile &p) {
        for (const Edit &e : edits) {
            QString error;
            if (!apply(p, e, &error))
                QFAIL(qPrintable(QStringLiteral("setup edit refused: ") + error));
        }
    });
}

const QVariantMap kLookData{{"releaseInputType", 0}, {"releaseButton", 2}};
const QVariantMap kDisabled{{"enabled", false}};

QVariantMap lookWith(QVariantMap extra)
{
    QVariantMap data = kLookData;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestMappingEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void updateKeepsWhatDataLeavesOut();
    void macroReferencesOnUpdate();
    void updateMappingMakesTouch();
    void invokableWrappers();
};

void TestMappingEdits::rules_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("error"); // empty: accepted

    const Setup plain = twoLayers();
    const QString keyType = "Keyboard input does not support mapping type";
    const QString keyTaken = "Key input resource already exists in profile";
    const QString mouseType = "Mouse input does not support mapping type";
    const QString mouseTaken = "Mouse input resource conflicts with existing mapping";
    const QString padType = "Gamepad input does not support mapping type";
    const QString padTaken = "Gamepad input resource conflicts with existing mapping";
    const QString stickClass = "Gamepad stick behavior class conflicts with existing mapping";
    const QString macro = "Macro profile reference cannot be empty";
    const QString zizo = "Korvan Zizo Profile id cannot be empty";

    // Keyboard.
    QTest::newRow("key: bad layer") << plain << key(Qt::Key_A, MIT_TOUCH, {}, 2) << "Invalid layer index";
    QTest::newRow("key: bad layer on update") << plain << updating(key(Qt::Key_A, MIT_TOUCH, {}, -1), 0)
                                              << "Invalid layer index for update mapping";
    QTest::newRow("key: bad index") << plain << updating(key(Qt::Key_A), 0) << "Invalid mapping index";
    QTest::newRow("key: empty display before type") << plain << withDisplay(key(Qt::Key_A, MIT_MOUSE_LOOK), "")
                                                    << "Key display cannot be empty";
    QTest::newRow("key: one space display") << plain << withDisplay(key(Qt::Key_A), " ") << "";
    for (const int type : {3, 4, 8, 9, 10, 11, 16, 24, 25, -1})
        QTest::addRow("key: type %d", type) << plain << key(Qt::Key_A, type) << keyType;
    const Setup look = having({mouse(MouseMove, MIT_MOUSE_LOOK, kLookData)});
    QTest::newRow("key: cast beside Mouse Look") << look << key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE)
        << "Mouse-directed swipe conflicts with Mouse Look in the same layer";
    QTest::newRow("key: disabled cast beside Mouse Look") << look
        << key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE, kDisabled) << "";
    QTest::newRow("key: cast beside Mouse Look of another layer") << look
        << key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE, {}, 1) << "";
    QTest::newRow("key: enabling a cast beside Mouse Look")
        << having({mouse(MouseMove, MIT_MOUSE_LOOK, kLookData), key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE, kDisabled)})
        << updating(key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE, {{"enabled", true}}), 0)
        << "Mouse-directed swipe conflicts with Mouse Look in the same layer";
    QTest::newRow("key: taken by a disabled mapping") << having({key(Qt::Key_Q, MIT_TOUCH, kDisabled)})
                                                      << key(Qt::Key_Q) << keyTaken;
    QTest::newRow("key: same key, other modifiers") << having({key(Qt::Key_Q)})
                                                    << withModifiers(key(Qt::Key_Q), Qt::AltModifier) << "";
    QTest::newRow("key: Shift stored without its own flag")
        << having({withModifiers(key(Qt::Key_Shift), Qt::ShiftModifier)}) << key(Qt::Key_Shift) << keyTaken;
    QTest::newRow("key: two keys without a code") << having({key(kNoKeyCode)}) << key(kNoKeyCode) << "";
    QTest::newRow("key: taken by a Mouse Look release key")
        << having({mouse(MouseMove, MIT_MOUSE_LOOK,
                         {{"releaseInputType", 1}, {"releaseKeyCode", int(Qt::Key_R)}, {"releaseKeyDisplay", "R"}})})
        << key(Qt::Key_R) << keyTaken;
    const Setup switchKey = having({key(Qt::Key_F, MIT_SWITCH_LAYER)});
    QTest::newRow("key: Layer 0 switch key") << switchKey << key(Qt::Key_F, MIT_TOUCH, {}, 1)
                                             << "Key conflicts with Layer 0 Switch Layer key";
    QTest::newRow("key: switch on the Layer 0 switch key") << switchKey
                                                           << key(Qt::Key_F, MIT_SWITCH_LAYER, {}, 1) << "";
    QTest::newRow("key: disabled Layer 0 switch key")
        << having({key(Qt::Key_F, MIT_SWITCH_LAYER, kDisabled)}) << key(Qt::Key_F, MIT_TOUCH, {}, 1) << "";
    QTest::newRow("key: macro without reference") << plain << key(Qt::Key_M, MIT_PLAY_MACRO) << macro;
    QTest::newRow("key: macro by name only") << plain
        << key(Qt::Key_M, MIT_PLAY_MACRO, {{"macroProfileName", "Loot"}}) << "";
    QTest::newRow("key: blank macro reference") << plain
        << key(Qt::Key_M, MIT_PLAY_MACRO, {{"macroProfileId", "  "}}) << macro;
    QTest::newRow("key: Zizo without id") << plain
        << key(Qt::Key_Z, MIT_RUN_ZIZO_PROFILE, {{"zizoProfileName", "Farm"}}) << zizo;
    QTest::newRow("key: Zizo id without name") << plain
        << key(Qt::Key_Z, MIT_RUN_ZIZO_PROFILE, {{"zizoProfileId", "z1"}}) << "";
    QTest::newRow("key: resource rule before macro rule") << having({key(Qt::Key_M)})
                                                           << key(Qt::Key_M, MIT_PLAY_MACRO) << keyTaken;
    const Setup twoKeys = having({key(Qt::Key_A), key(Qt::Key_B)});
    QTest::newRow("key: update in place") << twoKeys << updating(key(Qt::Key_A, MIT_SWIPE), 0) << "";
    QTest::newRow("key: update onto another key") << twoKeys << updating(key(Qt::Key_B), 0) << keyTaken;

    // Mouse.
    QTest::newRow("mouse: bad layer") << plain << mouse(1, MIT_TOUCH, {}, 2) << "Invalid layer index";
    QTest::newRow("mouse: bad layer on update") << plain << updating(mouse(1, MIT_TOUCH, {}, 2), 0)
                                                << "Invalid layer index for update mouse mapping";
    QTest::newRow("mouse: bad index") << plain << updating(mouse(1), 0) << "Invalid mouse mapping index";
    QTest::newRow("mouse: empty display") << plain << withDisplay(mouse(0), "")
                                          << "Mouse button display cannot be empty";
    QTest::newRow("mouse: touch on mouse move") << plain << mouse(MouseMove) << mouseType;
    QTest::newRow("mouse: button 0") << plain << mouse(0) << mouseType;
    QTest::newRow("mouse: button 9") << plain << mouse(9) << mouseType;
    QTest::newRow("mouse: swipe on the wheel") << plain << mouse(MouseWheelUp, MIT_SWIPE) << mouseType;
    QTest::newRow("mouse: Mouse Look") << plain << mouse(MouseMove, MIT_MOUSE_LOOK, kLookData) << "";
    const Setup cast = having({key(Qt::Key_E, MIT_MOUSE_DIRECTED_SWIPE)});
    QTest::newRow("mouse: Mouse Look beside a cast") << cast << mouse(MouseMove, MIT_MOUSE_LOOK, kLookData)
        << "Mouse Look conflicts with mouse-directed swipe in the same layer";
    QTest::newRow("mouse: disabled Mouse Look beside a cast") << cast
        << mouse(MouseMove, MIT_MOUSE_LOOK, lookWith(kDisabled)) << "";
    QTest::newRow("mouse: Layer 0 switch button") << having({mouse(MouseButtonBack, MIT_SWITCH_LAYER)})
        << mouse(MouseButtonBack, MIT_TOUCH, {}, 1) << "Mouse button conflicts with Layer 0 Switch Layer button";
    QTest::newRow("mouse: speed toggle key without text") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK, lookWith({{"speedToggleInputType", 1}, {"speedToggleKeyCode", int(Qt::Key_T)}}))
        << "Mouse Look speed toggle key is invalid";
    QTest::newRow("mouse: speed toggle key unknown") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK,
                 lookWith({{"speedToggleInputType", 1}, {"speedToggleKeyCode", kNoKeyCode}, {"speedToggleKeyDisplay", "?"}}))
        << "Mouse Look speed toggle key is invalid";
    QTest::newRow("mouse: release key without text") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK, {{"releaseInputType", 1}, {"releaseKeyCode", int(Qt::Key_R)}})
        << "Mouse Look release key is invalid";
    QTest::newRow("mouse: release on the wheel") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK, {{"releaseInputType", 0}, {"releaseButton", 6}})
        << "Mouse Look release button is invalid";
    QTest::newRow("mouse: no release at all") << plain << mouse(MouseMove, MIT_MOUSE_LOOK)
                                              << "Mouse Look release button is invalid";
    QTest::newRow("mouse: release key given as key") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK, {{"releaseKeyCode", int(Qt::Key_R)}, {"releaseKeyDisplay", "R"}}) << "";
    QTest::newRow("mouse: release equals speed toggle") << plain
        << mouse(MouseMove, MIT_MOUSE_LOOK, lookWith({{"speedToggleButton", 2}})) << mouseTaken;
    QTest::newRow("mouse: speed toggle key taken by a key") << having({withModifiers(key(Qt::Key_T), Qt::AltModifier)})
        << mouse(MouseMove, MIT_MOUSE_LOOK,
                 lookWith({{"speedToggleKeyCode", int(Qt::Key_T)}, {"speedToggleKeyModifiers", int(Qt::AltModifier)},
                           {"speedToggleKeyDisplay", "Alt+T"}}))
        << mouseTaken;
    QTest::newRow("mouse: release button taken") << having({mouse(2)})
        << mouse(MouseMove, MIT_MOUSE_LOOK, kLookData) << mouseTaken;
    QTest::newRow("mouse: macro") << plain << mouse(1, MIT_PLAY_MACRO) << macro;
    QTest::newRow("mouse: Zizo") << plain << mouse(1, MIT_RUN_ZIZO_PROFILE) << zizo;
    QTest::newRow("mouse: macro rule before resource rule") << having({mouse(1)})
                                                            << mouse(1, MIT_PLAY_MACRO) << macro;
    QTest::newRow("mouse: wheel touch once") << plain << mouse(MouseWheelUp, MIT_TOUCH, {{"count", 1}}) << "";
    QTest::newRow("mouse: wheel touch twice") << plain << mouse(MouseWheelDown, MIT_TOUCH, {{"count", 2}})
        << "Mouse wheel touch only supports a single click without Release Mouse";
    QTest::newRow("mouse: wheel touch releasing the mouse") << plain
        << mouse(MouseWheelUp, MIT_TOUCH, {{"releaseMouse", true}})
        << "Mouse wheel touch only supports a single click without Release Mouse";
    QTest::newRow("mouse: wheel multi-touch tap") << plain
        << mouse(MouseWheelUp, MIT_MULTI_TOUCH_TAP, {{"releaseMouse", true}}) << "";
    QTest::newRow("mouse: update onto another button") << having({mouse(1), mouse(3)})
                                                       << updating(mouse(3), 0) << mouseTaken;

    // Game controller.
    QTest::newRow("pad: bad layer") << plain << pad(0, 0, MIT_TOUCH, {}, 3) << "Invalid layer index";
    QTest::newRow("pad: bad layer on update") << plain << updating(pad(0, 0, MIT_TOUCH, {}, 3), 0)
                                              << "Invalid layer index for update gamepad mapping";
    QTest::newRow("pad: bad index") << plain << updating(pad(0, 0), 0) << "Invalid gamepad mapping index";
    QTest::newRow("pad: empty display") << plain << withDisplay(pad(0, 0, 99), "")
                                        << "Gamepad source display cannot be empty";
    QTest::newRow("pad: cursor action") << plain << pad(0, 0, MIT_CURSOR_ACTION) << padType;
    QTest::newRow("pad: stick move on a button") << plain << pad(0, 0, MIT_STICK_MOVE) << padType;
    QTest::newRow("pad: touch on a stick") << plain << pad(2, 0, MIT_TOUCH) << padType;
    QTest::newRow("pad: unknown input type") << plain << pad(4, 0, MIT_TOUCH) << padType;
    QTest::newRow("pad: camera on motion") << plain << pad(3, 0, MIT_STICK_CAMERA) << "";
    const Setup dpadSwitch = having({pad(0, 11, MIT_SWITCH_LAYER)});
    QTest::newRow("pad: Layer 0 switch button") << dpadSwitch << pad(0, 11, MIT_TOUCH, {}, 1)
                                                << "Gamepad button conflicts with Layer 0 Switch Layer button";
    QTest::newRow("pad: switch on the Layer 0 switch button") << dpadSwitch
                                                              << pad(0, 11, MIT_SWITCH_LAYER, {}, 1) << "";
    QTest::newRow("pad: grid select beside a D-pad switch") << dpadSwitch << pad(0, 0, MIT_GRID_SELECT, {}, 1)
        << "Grid Select D-pad conflicts with Layer 0 Switch Layer button";
    QTest::newRow("pad: grid select in the switch's layer") << dpadSwitch << pad(0, 0, MIT_GRID_SELECT) << padTaken;
    const Setup twoSwitches = having({pad(0, 0, MIT_SWITCH_LAYER), pad(0, 1, MIT_SWITCH_LAYER)});
    QTest::newRow("pad: first switch button counts") << twoSwitches << pad(0, 0, MIT_TOUCH, {}, 1)
        << "Gamepad button conflicts with Layer 0 Switch Layer button";
    QTest::newRow("pad: later switch button does not") << twoSwitches << pad(0, 1, MIT_TOUCH, {}, 1) << "";
    QTest::newRow("pad: disabled switch button does not count")
        << having({pad(0, 0, MIT_SWITCH_LAYER, kDisabled)}) << pad(0, 0, MIT_TOUCH, {}, 1) << "";
    const Setup grid = having({pad(0, 0, MIT_GRID_SELECT)});
    QTest::newRow("pad: second grid select") << grid << pad(0, 1, MIT_GRID_SELECT) << padTaken;
    QTest::newRow("pad: touch on a grid's D-pad") << grid << pad(0, 13) << padTaken;
    const Setup leftMove = having({pad(2, 0, MIT_STICK_MOVE)});
    QTest::newRow("pad: camera on the other stick") << leftMove << pad(2, 1, MIT_STICK_CAMERA) << "";
    QTest::newRow("pad: camera on the same stick") << leftMove << pad(2, 0, MIT_STICK_CAMERA) << stickClass;
    QTest::newRow("pad: cursor mode beside a move") << leftMove << pad(2, 0, MIT_STICK_CURSOR_MODE) << "";
    QTest::newRow("pad: second cursor mode") << having({pad(2, 0, MIT_STICK_CURSOR_MODE)})
                                             << pad(2, 1, MIT_STICK_CURSOR_MODE) << stickClass;
    QTest::newRow("pad: disabled stick still counts") << having({pad(2, 0, MIT_STICK_MOVE, kDisabled)})
                                                      << pad(2, 0, MIT_STICK_HOLD_THEN_DRAG) << stickClass;
    QTest::newRow("pad: update a stick in place") << leftMove << updating(pad(2, 0, MIT_STICK_CAMERA), 0) << "";
    QTest::newRow("pad: camera calibration on its activation button") << plain
        << pad(2, 0, MIT_STICK_CAMERA, {{"activationInputType", 0}, {"activationButton", 4}, {"calibrationButton", 4}})
        << padTaken;
    QTest::newRow("pad: motion camera speed toggle on a mapped button") << having({pad(0, 5)})
        << pad(3, 0, MIT_STICK_CAMERA, {{"speedToggleInputType", 0}, {"speedToggleButton", 5}}) << padTaken;
    QTest::newRow("pad: cursor toggle on a mapped button") << having({pad(0, 4)})
        << pad(2, 1, MIT_STICK_CURSOR_MODE, {{"cursorToggleButton", 4}}) << padTaken;
    QTest::newRow("pad: trigger touch") << having({pad(0, 4)}) << pad(1, 4) << "";
    QTest::newRow("pad: macro") << plain << pad(0, 2, MIT_PLAY_MACRO) << macro;
    QTest::newRow("pad: Zizo") << plain << pad(1, 5, MIT_RUN_ZIZO_PROFILE) << zizo;
    QTest::newRow("pad: resource rule before macro rule") << having({pad(0, 2)})
                                                          << pad(0, 2, MIT_PLAY_MACRO) << padTaken;
}

void TestMappingEdits::rules()
{
    QFETCH(Setup, setup);
    QFETCH(Edit, edit);
    QFETCH(QString, error);
    KeyMappingProfile profile;
    setup(profile);
    if (QTest::currentTestFailed())
        return;
    const QList<KeyMappingLayer> before = profile.layerList();
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QString errorText = QStringLiteral("untouched");
    if (!error.isEmpty()) {
        const QByteArray warning = "Key mapping change rejected: \"" + error.toUtf8() + '"';
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    }
    const bool accepted = apply(profile, edit, &errorText);
    QCOMPARE(accepted, error.isEmpty());
    if (!accepted) {
        QCOMPARE(errorText, error);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(profile.layerList(), before);
        return;
    }
    QCOMPARE(errorText, QStringLiteral("untouched"));
    QCOMPARE(changed.count(), 1);
    const KeyMappingLayer &layer = profile.layerList().at(edit.layer);
    const int position = edit.update ? edit.index : -1;
    if (edit.kind == Key) {
        const MappingItem &stored = position < 0 ? layer.mappings.last() : layer.mappings.at(position);
        QCOMPARE(stored.keyCode, edit.code);
        QCOMPARE(stored.modifiers, normalizedKeyModifiers(edit.code, edit.modifiers));
        QCOMPARE(stored.type, edit.type);
    } else if (edit.kind == Mouse) {
        const MouseMappingItem &stored = position < 0 ? layer.mouseMappings.last() : layer.mouseMappings.at(position);
        QCOMPARE(stored.button, edit.code);
        QCOMPARE(stored.type, edit.type);
    } else {
        const GamepadMappingItem &stored =
            position < 0 ? layer.gamepadMappings.last() : layer.gamepadMappings.at(position);
        QCOMPARE(stored.inputType, edit.code);
        const QList<int> sources{stored.button, stored.axis, stored.stick, stored.motion};
        for (int t = 0; t < 4; ++t)
            QCOMPARE(sources[t], t == edit.code ? edit.source : -1);
        QCOMPARE(stored.type, edit.type);
    }
}

void TestMappingEdits::updateKeepsWhatDataLeavesOut()
{
    KeyMappingProfile profile;
    QVERIFY(profile.addMappingWithType(Qt::Key_A, 0, QStringLiteral("A"), MIT_TOUCH,
                                       {{"name", "  Jump "}, {"enabled", false}, {"releaseMouse", true},
                                        {"x", 0.3}, {"count", 4}}));
    const MappingItem added = profile.layerList()[0].mappings[0];
    QCOMPARE(added.name, QStringLiteral("Jump"));
    QVERIFY(!added.enabled);
    QVERIFY(added.releaseMouse);
    QCOMPARE(added.data.touch().count, 4);

    QVERIFY(profile.updateMappingWithType(0, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("Shift+B"),
                                          MIT_TOUCH, {{"y", 0.9}}));
    const MappingItem updated = profile.layerList()[0].mappings[0];
    QCOMPARE(updated.id, added.id);
    QCOMPARE(updated.name, QStringLiteral("Jump"));
    QVERIFY(!updated.enabled);
    QVERIFY(updated.releaseMouse);
    QCOMPARE(updated.keyCode, int(Qt::Key_B));
    QCOMPARE(updated.keyDisplay, QStringLiteral("Shift+B"));
    QCOMPARE(updated.data.touch().y, 0.9);
    // Settings come from the data alone: left-out keys take their defaults.
    QCOMPARE(updated.data.touch().x, MappingItemData::fromVariantMap(MIT_TOUCH, {}).touch().x);
    QCOMPARE(updated.data.touch().count, 1);

    // A stored mapping without an id gets one on its next update.
    profile.layerList()[0].mappings[0].id = QStringLiteral("  ");
    QVERIFY(profile.updateMappingWithType(0, Qt::Key_B, 0, QStringLiteral("B"), MIT_TOUCH,
                                          {{"name", ""}, {"enabled", true}, {"releaseMouse", false}}));
    const MappingItem renewed = profile.layerList()[0].mappings[0];
    QCOMPARE(renewed.id.size(), 36);
    QVERIFY(renewed.name.isEmpty());
    QVERIFY(renewed.enabled);
    QVERIFY(!renewed.releaseMouse);
}

void TestMappingEdits::macroReferencesOnUpdate()
{
    KeyMappingProfile profile;
    QVERIFY(profile.addGamepadMappingWithType(GamepadInputButton, 2, QStringLiteral("X"), MIT_PLAY_MACRO,
                                              {{"macroProfileId", " m1 "}, {"macroProfileName", "Loot"}}));
    QCOMPARE(profile.layerList()[0].gamepadMappings[0].macroProfileId, QStringLiteral("m1"));

    // Data that names neither macro key keeps the stored references.
    QVERIFY(profile.updateGamepadMappingWithType(0, GamepadInputButton, 2, QStringLiteral("X"),
                                                 MIT_PLAY_MACRO, {}));
    QCOMPARE(profile.layerList()[0].gamepadMappings[0].macroProfileName, QStringLiteral("Loot"));

    // Another type carries no macro reference.
    QVERIFY(profile.updateGamepadMappingWithType(0, GamepadInputButton, 2, QStringLiteral("X"), MIT_TOUCH, {}));
    QVERIFY(profile.layerList()[0].gamepadMappings[0].macroProfileId.isEmpty());
    QVERIFY(profile.layerList()[0].gamepadMappings[0].macroProfileName.isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "Key mapping change rejected: \"Macro profile reference cannot be empty\"");
    QVERIFY(!profile.updateGamepadMappingWithType(0, GamepadInputButton, 2, QStringLiteral("X"),
                                                  MIT_PLAY_MACRO, {}));

    QVERIFY(profile.addMouseMappingWithType(1, QStringLiteral("Left"), MIT_RUN_ZIZO_PROFILE,
                                            {{"zizoProfileId", "z1"}, {"zizoProfileName", "Farm"}}));
    QVERIFY(profile.updateMouseMappingWithType(0, 1, QStringLiteral("Left"), MIT_RUN_ZIZO_PROFILE, {}));
    QCOMPARE(profile.layerList()[0].mouseMappings[0].zizoProfileId, QStringLiteral("z1"));
    QCOMPARE(profile.layerList()[0].mouseMappings[0].zizoProfileName, QStringLiteral("Farm"));
}

void TestMappingEdits::updateMappingMakesTouch()
{
    KeyMappingProfile profile;
    QVERIFY(profile.addMappingWithType(Qt::Key_S, 0, QStringLiteral("S"), MIT_SWIPE,
                                       {{"name", "Dash"}, {"endX", 0.9}}));
    QVERIFY(profile.updateMapping(0, Qt::Key_S, 0, QStringLiteral("S"), 0.25, 0.75, 2));
    const MappingItem &touch = profile.layerList()[0].mappings[0];
    QCOMPARE(touch.type, int(MIT_TOUCH));
    QCOMPARE(touch.name, QStringLiteral("Dash"));
    QCOMPARE(touch.data.touch().x, 0.25);
    QCOMPARE(touch.data.touch().y, 0.75);
    QCOMPARE(touch.data.touch().count, 2);
    QCOMPARE(touch.data.touch().intervalMs, 30);
}

void TestMappingEdits::invokableWrappers()
{
    // The editor's operations work on the editing layer and pass no error text.
    KeyMappingProfile profile;
    QVERIFY(profile.addLayer(QStringLiteral("second"), 0));
    QCOMPARE(profile.editingLayerIndex(), 1);
    QVERIFY(QMetaObject::invokeMethod(&profile, "addMouseMappingWithType", Q_ARG(int, 1),
                                      Q_ARG(QString, QStringLiteral("Left")), Q_ARG(int, 0),
                                      Q_ARG(QVariantMap, QVariantMap())));
    QCOMPARE(profile.layerList()[1].mouseMappings.size(), 1);
    QVERIFY(profile.updateMouseMappingWithTypeForLayer(1, 0, 2, QStringLiteral("Right"), 0, {}));
    QCOMPARE(profile.getMouseMappings().at(0).toMap().value("button").toInt(), 2);
    QTest::ignoreMessage(QtWarningMsg, "Key mapping change rejected: \"Invalid mapping index\"");
    QVERIFY(!profile.updateMappingWithTypeForLayer(1, -1, Qt::Key_A, 0, QStringLiteral("A"), 0, {}));
    QCOMPARE(profile.property("mouseMappingCount").toInt(), 1);
    profile.setEditingLayerIndex(0);
    QCOMPARE(profile.property("mouseMappingCount").toInt(), 0);
}

KORVAN_TEST_MAIN(TestMappingEdits)
#include "tst_mappingedits.moc"
