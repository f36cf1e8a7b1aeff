#include "ProfileTestSupport.h"
#include "keymapping/InputResource.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

#include <functional>

Q_DECLARE_METATYPE(std::function<void(KeyMappingProfile &)>)

namespace {

GamepadMappingItem stickItem(int stick, int type, int cursorToggleButton = -1)
{
    GamepadMappingItem item = padItem(GamepadInputStick, stick, type);
    GamepadStickParams params = item.data.stickParams();
    params.cursorToggleButton = cursorToggleButton;
    item.data.setStickParams(params);
    return item;
}

MappingItem macroItem(int key, const QString &id, const QString &name)
{
    MappingItem item = keyItem(key, MIT_PLAY_MACRO);
    item.macroProfileId = id;
    item.macroProfileName = name;
    return item;
}

MouseMappingItem mouseLook(int speedToggleButton, int releaseButton = 2)
{
    MouseMappingItem item = mouseItem(MouseMove, MIT_MOUSE_LOOK);
    MouseLookActionData look = item.data.mouseLook();
    look.speedToggleInputType = 0;
    look.speedToggleButton = speedToggleButton;
    look.releaseInputType = 0;
    look.releaseButton = releaseButton;
    item.data.setMouseLook(look);
    return item;
}

} // namespace

class TestMappingLookups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyLookupsNormaliseModifiers();
    void disabledMappingsAreListedButNotFound();
    void activeAndLayerLookups();
    void stickLookup_data();
    void stickLookup();
    void modifierUse();
    void mouseLookQueries();
    void gamepadListCache();
    void gamepadListCacheAfterEdits_data();
    void gamepadListCacheAfterEdits();
    void resourcesOfSettings();
    void addTouchMapping();
    void macroReferences();
    void removeUnsupportedMappings();
    void repairMouseLookButtons();
    void removeMappings();
    void moveMappings_data();
    void moveMappings();
    void addSwipeMapping();
};

void TestMappingLookups::keyLookupsNormaliseModifiers()
{
    KeyMappingProfile profile;
    profile.layerList()[0].mappings = {keyItem(Qt::Key_Shift), keyItem(Qt::Key_A, MIT_TOUCH, Qt::ShiftModifier)};
    const MappingItem *shift = profile.findActiveMapping(Qt::Key_Shift, Qt::ShiftModifier);
    QVERIFY(shift);
    QCOMPARE(shift->id, profile.layerList()[0].mappings[0].id);
    QVERIFY(!profile.findActiveMapping(Qt::Key_A, 0));
    QVERIFY(profile.findActiveMapping(Qt::Key_A, Qt::ShiftModifier));
    QCOMPARE(normalizedKeyModifiers(Qt::Key_Control, int(Qt::ControlModifier | Qt::AltModifier)),
             int(Qt::AltModifier));
    QCOMPARE(normalizedKeyModifiers(Qt::Key_Meta, int(Qt::MetaModifier)), 0);
    QCOMPARE(normalizedKeyModifiers(Qt::Key_Alt, int(Qt::AltModifier | Qt::ShiftModifier)),
             int(Qt::ShiftModifier));
    QVERIFY(profile.hasMapping(Qt::Key_Shift, Qt::ShiftModifier));
    QCOMPARE(profile.getMappingByKey(Qt::Key_Shift, Qt::ShiftModifier).value("id").toString(),
             profile.layerList()[0].mappings[0].id);
}

void TestMappingLookups::disabledMappingsAreListedButNotFound()
{
    KeyMappingProfile profile;
    KeyMappingLayer &layer = profile.layerList()[0];
    layer.mappings = {keyItem(Qt::Key_Q, MIT_TOUCH, 0, false)};
    layer.mouseMappings = {mouseItem(MouseButtonLeft, MIT_TOUCH, false)};
    layer.gamepadMappings = {padItem(GamepadInputButton, 3, MIT_TOUCH, false),
                             padItem(GamepadInputAxis, 4, MIT_TOUCH, false)};
    QVERIFY(profile.hasMapping(Qt::Key_Q, 0));
    QVERIFY(!profile.getMappingByKey(Qt::Key_Q, 0).isEmpty());
    QVERIFY(profile.hasMouseMapping(MouseButtonLeft));
    QVERIFY(profile.hasGamepadMapping(GamepadInputButton, 3));
    QVERIFY(profile.hasGamepadMapping(GamepadInputAxis, 4));
    QVERIFY(!profile.hasGamepadMapping(GamepadInputAxis, 3));
    QVERIFY(!profile.hasGamepadMapping(7, 3));
    QVERIFY(!profile.findActiveMapping(Qt::Key_Q, 0));
    QVERIFY(!profile.findActiveMouseMapping(MouseButtonLeft));
    QVERIFY(!profile.findActiveGamepadButtonMapping(3));
    QVERIFY(!profile.findActiveGamepadAxisMapping(4));
    QVERIFY(profile.getMappingByKey(Qt::Key_W, 0).isEmpty());
}

void TestMappingLookups::activeAndLayerLookups()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    KeyMappingLayer &base = profile.layerList()[0];
    base.mappings = {keyItem(Qt::Key_F, MIT_SWITCH_LAYER)};
    KeyMappingLayer &second = profile.layerList()[1];
    MappingItem first = keyItem(Qt::Key_A);
    MappingItem duplicate = keyItem(Qt::Key_A, MIT_SWIPE);
    second.mappings = {first, duplicate};
    second.mouseMappings = {mouseItem(MouseButtonRight)};
    second.gamepadMappings = {padItem(GamepadInputButton, 0), padItem(GamepadInputAxis, 5),
                              padItem(GamepadInputMotion, 0, MIT_STICK_CAMERA)};

    QVERIFY(!profile.findActiveMapping(Qt::Key_A, 0));
    profile.cycleActiveLayer();
    QCOMPARE(profile.findActiveMapping(Qt::Key_A, 0)->id, first.id);
    QVERIFY(!profile.findActiveMapping(Qt::Key_F, 0));
    QCOMPARE(profile.findMappingForLayer(0, Qt::Key_F, 0)->type, int(MIT_SWITCH_LAYER));
    QVERIFY(!profile.findMappingForLayer(2, Qt::Key_F, 0));
    QVERIFY(!profile.findMappingForLayer(-1, Qt::Key_F, 0));
    QCOMPARE(profile.findActiveMouseMapping(MouseButtonRight)->button, int(MouseButtonRight));
    QCOMPARE(profile.findActiveGamepadButtonMapping(0)->id, second.gamepadMappings[0].id);
    QVERIFY(!profile.findActiveGamepadButtonMapping(5));
    QCOMPARE(profile.findActiveGamepadAxisMapping(5)->id, second.gamepadMappings[1].id);
    QCOMPARE(profile.findActiveGamepadMotionMapping(0)->id, second.gamepadMappings[2].id);
    QVERIFY(profile.findGamepadButtonMappingForLayer(1, 0));
    QVERIFY(!profile.findGamepadButtonMappingForLayer(0, 0));
    QVERIFY(!profile.findGamepadButtonMappingForLayer(3, 0));

    QCOMPARE(profile.layerIndexOfMapping(second.gamepadMappings[2].id), 1);
    QCOMPARE(profile.layerIndexOfMapping(base.mappings[0].id), 0);
    QCOMPARE(profile.layerIndexOfMapping(QStringLiteral("nope")), -1);
}

void TestMappingLookups::stickLookup_data()
{
    QTest::addColumn<int>("toggleButton");
    QTest::addColumn<bool>("withCamera");
    QTest::addColumn<bool>("cursorModeActive");
    QTest::addColumn<QString>("expected");

    QTest::newRow("always-on cursor, inactive") << -1 << true << false << "cursor";
    QTest::newRow("always-on cursor, active") << -1 << true << true << "cursor";
    QTest::newRow("toggled cursor off") << 4 << true << false << "camera";
    QTest::newRow("toggled cursor on") << 4 << true << true << "cursor";
    QTest::newRow("toggled cursor off, nothing else") << 4 << false << false << "none";
}

void TestMappingLookups::stickLookup()
{
    QFETCH(int, toggleButton);
    QFETCH(bool, withCamera);
    QFETCH(bool, cursorModeActive);
    QFETCH(QString, expected);
    KeyMappingProfile profile;
    QList<GamepadMappingItem> &items = profile.layerList()[0].gamepadMappings;
    items.append(stickItem(GamepadStickLeft, MIT_STICK_CURSOR_MODE, toggleButton));
    if (withCamera)
        items.append(stickItem(GamepadStickLeft, MIT_STICK_CAMERA));
    items.append(stickItem(GamepadStickRight, MIT_STICK_MOVE));

    const GamepadMappingItem *found =
        profile.findActiveGamepadStickMapping(GamepadStickLeft, cursorModeActive);
    const QString kind = !found ? QStringLiteral("none")
                         : found->type == MIT_STICK_CURSOR_MODE ? QStringLiteral("cursor")
                                                                : QStringLiteral("camera");
    QCOMPARE(kind, expected);
}

void TestMappingLookups::modifierUse()
{
    KeyMappingProfile profile;
    addLayers(profile, 3);
    profile.layerList()[2].mappings = {keyItem(Qt::Key_Control)};
    profile.layerList()[1].mappings = {keyItem(Qt::Key_B, MIT_TOUCH, Qt::AltModifier),
                                       keyItem(Qt::Key_Shift, MIT_TOUCH, 0, false)};
    QVERIFY(profile.hasKeyboardMappingUsingModifier(Qt::ControlModifier));
    QVERIFY(profile.hasKeyboardMappingUsingModifier(Qt::AltModifier));
    QVERIFY(!profile.hasKeyboardMappingUsingModifier(Qt::ShiftModifier));
    QVERIFY(!profile.hasKeyboardMappingUsingModifier(Qt::MetaModifier));
    QVERIFY(!profile.hasKeyboardMappingUsingModifier(int(Qt::ControlModifier | Qt::ShiftModifier)));
    QVERIFY(!profile.hasKeyboardMappingUsingModifier(0));
    QVERIFY(!profile.hasKeyboardMappingUsingModifier(Qt::KeypadModifier));
}

void TestMappingLookups::mouseLookQueries()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    QVERIFY(!profile.hasActiveMouseLookMapping());
    QVERIFY(profile.activeMouseLookMappingId().isEmpty());
    QVERIFY(profile.activeMouseLookMappingData().isEmpty());
    MouseMappingItem disabled = mouseLook(0);
    disabled.enabled = false;
    MouseMappingItem look = mouseLook(4, 5);
    profile.layerList()[0].mouseMappings = {mouseItem(1), disabled, look};
    QVERIFY(profile.hasActiveMouseLookMapping());
    QCOMPARE(profile.activeMouseLookMappingId(), look.id);
    QCOMPARE(profile.activeMouseLookMappingData(), look.data.toVariantMap(MIT_MOUSE_LOOK));
    QCOMPARE(profile.activeMouseLookMappingData().value("releaseButton").toInt(), 5);
    profile.cycleActiveLayer();
    QVERIFY(!profile.hasActiveMouseLookMapping());
}

void TestMappingLookups::gamepadListCache()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    profile.layerList()[0].gamepadMappings = {padItem(GamepadInputButton, 0)};
    profile.layerList()[1].gamepadMappings = {padItem(GamepadInputButton, 1),
                                              padItem(GamepadInputButton, 2)};

    const QVariantList first = profile.getGamepadMappingsForLayer(0);
    const QVariantList again = profile.getGamepadMappingsForLayer(0);
    QCOMPARE(first.size(), 1);
    QCOMPARE(again.constData(), first.constData()); // served from the cache

    // Another layer replaces the one entry; coming back rebuilds.
    QCOMPARE(profile.getGamepadMappingsForLayer(1).size(), 2);
    const QVariantList rebuilt = profile.getGamepadMappingsForLayer(0);
    QVERIFY(rebuilt.constData() != first.constData());
    QCOMPARE(rebuilt, first);

    // An add through the editor.
    QVERIFY(profile.addGamepadMappingWithType(GamepadInputButton, 7, QStringLiteral("Y"), MIT_TOUCH, {}));
    QCOMPARE(profile.getGamepadMappings().size(), 2);

    // An update that keeps the count.
    QVERIFY(profile.updateGamepadMappingWithType(1, GamepadInputButton, 8, QStringLiteral("LB"),
                                                 MIT_TOUCH, {}));
    QCOMPARE(profile.getGamepadMappings().at(1).toMap().value("button").toInt(), 8);

    // A change made straight to the list, with the count unchanged.
    profile.getGamepadMappingsForLayer(0);
    profile.layerList()[0].gamepadMappings[0].sourceDisplay = QStringLiteral("changed");
    QCOMPARE(profile.getGamepadMappingsForLayer(0).at(0).toMap().value("sourceDisplay").toString(),
             QStringLiteral("changed"));

    // A removed layer does not leave its list in the cache for the next one.
    profile.getGamepadMappingsForLayer(0);
    QVERIFY(profile.moveLayer(1, 0));
    QCOMPARE(profile.getGamepadMappingsForLayer(0).size(), 2);
    QVERIFY(profile.getGamepadMappingsForLayer(5).isEmpty());
    QVERIFY(profile.getGamepadMappingsForLayer(-1).isEmpty());
}

using ProfileEdit = std::function<void(KeyMappingProfile &)>;

void TestMappingLookups::gamepadListCacheAfterEdits_data()
{
    QTest::addColumn<ProfileEdit>("edit");
    auto row = [](const char *name, ProfileEdit edit) { QTest::newRow(name) << edit; };
    row("checked add", [](KeyMappingProfile &p) {
        QVERIFY(p.addGamepadMappingWithType(GamepadInputButton, 9, "Start", MIT_TOUCH, {}));
    });
    row("checked update", [](KeyMappingProfile &p) {
        QVERIFY(p.updateGamepadMappingWithType(0, GamepadInputButton, 8, "Back", MIT_TOUCH, {}));
    });
    row("checked update in a batch", [](KeyMappingProfile &p) {
        p.beginMappingUpdateBatch();
        QVERIFY(p.updateGamepadMappingWithType(0, GamepadInputButton, 8, "Back", MIT_TOUCH, {}));
    });
    row("keyboard update", [](KeyMappingProfile &p) {
        QVERIFY(p.addMappingWithType(Qt::Key_A, 0, "A", MIT_TOUCH, {}));
        QVERIFY(p.updateMappingWithType(0, Qt::Key_B, 0, "B", MIT_TOUCH, {}));
    });
    row("remove", [](KeyMappingProfile &p) { QVERIFY(p.removeGamepadMapping(0)); });
    row("move", [](KeyMappingProfile &p) { QVERIFY(p.moveGamepadMapping(0, 1)); });
    row("clear", [](KeyMappingProfile &p) { p.clearMappings(); });
    row("macro removal", [](KeyMappingProfile &p) { QCOMPARE(p.removeMacroMappings("Loot"), 1); });
    row("macro rename", [](KeyMappingProfile &p) {
        QCOMPARE(p.renameMacroProfileReferences(QString(), "Loot", "Gold"), 1);
    });
    row("macro repair", [](KeyMappingProfile &p) {
        QCOMPARE(p.repairMacroProfileReferences({{"Loot", "m1"}}), 1);
    });
    row("unsupported removal", [](KeyMappingProfile &p) {
        p.layerList()[0].gamepadMappings[0].type = MIT_STICK_MOVE;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Removing gamepad mapping"));
        QCOMPARE(p.removeUnsupportedMappings(), 1);
    });
    row("editing layer switched", [](KeyMappingProfile &p) { p.setEditingLayerIndex(1); });
    row("layer removed", [](KeyMappingProfile &p) { QVERIFY(p.removeLayer(0)); });
    row("layer moved", [](KeyMappingProfile &p) { QVERIFY(p.moveLayer(0, 1)); });
    row("layer added", [](KeyMappingProfile &p) { QVERIFY(p.addLayer("copy", 0)); });
}

void TestMappingLookups::gamepadListCacheAfterEdits()
{
    QFETCH(ProfileEdit, edit);
    KeyMappingProfile profile;
    addLayers(profile, 2);
    GamepadMappingItem macro = padItem(GamepadInputButton, 1, MIT_PLAY_MACRO);
    macro.macroProfileName = QStringLiteral("Loot");
    profile.layerList()[0].gamepadMappings = {padItem(GamepadInputButton, 0), macro};
    profile.layerList()[1].gamepadMappings = {padItem(GamepadInputAxis, 4)};
    QCOMPARE(profile.getGamepadMappings().size(), 2); // primes the cache

    edit(profile);
    QVariantList expected;
    for (const GamepadMappingItem &item : profile.layerList()[profile.editingLayerIndex()].gamepadMappings)
        expected.append(gamepadMappingItemToVariantMap(item));
    QCOMPARE(profile.getGamepadMappings(), expected);
    QCOMPARE(profile.property("gamepadMappings").toList(), expected);
    QCOMPARE(profile.getGamepadMappingCount(), int(expected.size()));
}

void TestMappingLookups::resourcesOfSettings()
{
    // A Mouse Look occupies its own button and the inputs of its settings.
    MouseMappingItem look = mouseLook(4, 5);
    MouseLookActionData settings = look.data.mouseLook();
    settings.releaseInputType = 1;
    settings.releaseKeyCode = Qt::Key_Escape;
    settings.releaseKeyModifiers = Qt::ShiftModifier;
    look.data.setMouseLook(settings);
    look.data.releaseKeyDisplay = QStringLiteral("Shift+Esc");
    QList<InputResource> resources;
    appendMouseInputResources(resources, MouseMove, MIT_MOUSE_LOOK, look.data);
    QCOMPARE(resources.size(), 3);
    QCOMPARE(resources[1], (InputResource{InputResource::Mouse, InputResource::ButtonKind, 4, 0, 1}));
    QCOMPARE(resources[2], (InputResource{InputResource::Keyboard, InputResource::KeyKind,
                                          Qt::Key_Escape, int(Qt::ShiftModifier), 1}));
    QCOMPARE(resources[2].auxiliary, 1);

    // A release key without its text is no resource.
    look.data.releaseKeyDisplay = QStringLiteral("  ");
    resources.clear();
    appendMouseInputResources(resources, MouseMove, MIT_MOUSE_LOOK, look.data);
    QCOMPARE(resources.size(), 2);

    // A grid select holds the four D-pad buttons; a stick is never a resource.
    resources.clear();
    appendGamepadInputResources(resources, GamepadInputButton, 0, -1, -1, MIT_GRID_SELECT,
                                MappingItemData());
    QCOMPARE(resources.size(), 5);
    resources.clear();
    appendGamepadInputResources(resources, GamepadInputStick, -1, -1, -1, MIT_STICK_MOVE,
                                MappingItemData());
    QVERIFY(resources.isEmpty());
    resources.clear();
    appendKeyInputResource(resources, kNoKeyCode, 0);
    QVERIFY(resources.isEmpty());

    // A trigger and an auxiliary use of one input collide.
    KeyMappingLayer layer;
    layer.mouseMappings = {mouseItem(4)};
    QVERIFY(hasInputResourceConflict(layer, -1, -1, -1, {{InputResource::Mouse, InputResource::ButtonKind, 4, 0, 1}}));
    QVERIFY(!hasInputResourceConflict(layer, -1, 0, -1, {{InputResource::Mouse, InputResource::ButtonKind, 4, 0, 1}}));
    QVERIFY(!hasInputResourceConflict(layer, -1, -1, -1, {}));
}

void TestMappingLookups::addTouchMapping()
{
    KeyMappingProfile profile;
    addLayers(profile, 3);
    profile.layerList()[0].mappings = {keyItem(Qt::Key_F, MIT_SWITCH_LAYER)};
    profile.layerList()[2].mappings = {keyItem(Qt::Key_D, MIT_TOUCH, 0, false)};
    profile.setEditingLayerIndex(2);
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QTest::ignoreMessage(QtWarningMsg, "Key display cannot be empty");
    QVERIFY(!profile.addMapping(Qt::Key_A, 0, QString(), 0.5, 0.5));
    QTest::ignoreMessage(QtWarningMsg, "Key input resource already exists in profile: \"D\"");
    QVERIFY(!profile.addMapping(Qt::Key_D, 0, QStringLiteral("D"), 0.5, 0.5));
    QTest::ignoreMessage(QtWarningMsg, "Key conflicts with Layer 0 Switch Layer key: \"F\"");
    QVERIFY(!profile.addMapping(Qt::Key_F, 0, QStringLiteral("F"), 0.5, 0.5));
    QCOMPARE(changed.count(), 0);

    profile.beginMappingUpdateBatch();
    QVERIFY(profile.addMapping(Qt::Key_Shift, Qt::ShiftModifier, QStringLiteral("Shift"), 1.5, -2));
    QCOMPARE(changed.count(), 1);
    const MappingItem &added = profile.layerList()[2].mappings.last();
    QCOMPARE(added.modifiers, 0);
    QCOMPARE(added.type, int(MIT_TOUCH));
    QCOMPARE(added.data.touch().x, 1.5);
    QCOMPARE(added.data.touch().y, -2.0);
    QCOMPARE(added.data.touch().count, 1);
    QCOMPARE(added.data.touch().intervalMs, 30);
    QVERIFY(added.enabled);
    QVERIFY(!added.id.isEmpty());

    // Keys without a code occupy nothing.
    QVERIFY(profile.addMapping(kNoKeyCode, 0, QStringLiteral("?"), 0.1, 0.1, 3, 60));
    QVERIFY(profile.addMapping(kNoKeyCode, 0, QStringLiteral("?"), 0.1, 0.1));
    QCOMPARE(profile.layerList()[2].mappings.at(2).data.touch().count, 3);
    QCOMPARE(profile.layerList()[2].mappings.at(2).data.touch().intervalMs, 60);
    profile.endMappingUpdateBatch();
    QCOMPARE(changed.count(), 3);
}

void TestMappingLookups::macroReferences()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    KeyMappingLayer &base = profile.layerList()[0];
    base.mappings = {macroItem(Qt::Key_1, QStringLiteral("m1"), QStringLiteral("Loot")),
                     macroItem(Qt::Key_2, QString(), QStringLiteral("Loot")),
                     macroItem(Qt::Key_3, QString(), QStringLiteral("Other")),
                     keyItem(Qt::Key_4)};
    base.mappings[3].macroProfileName = QStringLiteral("Loot"); // not a play-macro mapping
    MouseMappingItem mouseMacro = mouseItem(1, MIT_PLAY_MACRO);
    mouseMacro.macroProfileId = QStringLiteral("m1");
    mouseMacro.macroProfileName = QStringLiteral("Renamed");
    profile.layerList()[1].mouseMappings = {mouseMacro};
    GamepadMappingItem padMacro = padItem(GamepadInputButton, 0, MIT_PLAY_MACRO);
    padMacro.macroProfileName = QStringLiteral("Loot");
    profile.layerList()[1].gamepadMappings = {padMacro};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    // Repair fills only empty ids of names the table knows.
    QHash<QString, QString> table{{QStringLiteral("Loot"), QStringLiteral("m1")},
                                  {QStringLiteral("Other"), QString()}};
    QCOMPARE(profile.repairMacroProfileReferences(table), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(profile.layerList()[0].mappings[1].macroProfileId, QStringLiteral("m1"));
    QVERIFY(profile.layerList()[0].mappings[2].macroProfileId.isEmpty());
    QVERIFY(profile.layerList()[0].mappings[3].macroProfileId.isEmpty());
    QCOMPARE(profile.repairMacroProfileReferences(table), 0);
    QCOMPARE(changed.count(), 1);

    // Rename by id counts mappings that already carry the new name.
    QCOMPARE(profile.renameMacroProfileReferences(QStringLiteral("m1"), QStringLiteral("Loot"),
                                                  QStringLiteral("Loot")),
             0);
    QCOMPARE(profile.renameMacroProfileReferences(QStringLiteral(" m1 "), QStringLiteral("Loot"),
                                                  QStringLiteral(" Renamed ")),
             4);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(profile.layerList()[0].mappings[0].macroProfileName, QStringLiteral("Renamed"));
    QCOMPARE(profile.layerList()[0].mappings[0].macroProfileId, QStringLiteral("m1"));
    QCOMPARE(profile.layerList()[0].mappings[3].macroProfileName, QStringLiteral("Loot"));

    QCOMPARE(profile.removeMacroMappings(QStringLiteral("   ")), 0);
    QCOMPARE(profile.removeMacroProfileMappings(QString(), QString()), 0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(profile.removeMacroMappings(QStringLiteral("Renamed")), 4);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(profile.layerList()[0].mappings.size(), 2);
    QVERIFY(profile.layerList()[1].mouseMappings.isEmpty());
    QVERIFY(profile.layerList()[1].gamepadMappings.isEmpty());
    QCOMPARE(profile.removeMacroProfileMappings(QStringLiteral("m9"), QStringLiteral("Other")), 1);
}

void TestMappingLookups::removeUnsupportedMappings()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    MouseMappingItem wheelOnce = mouseItem(MouseWheelUp);
    TouchActionData touch = wheelOnce.data.touch();
    touch.count = 1;
    wheelOnce.data.setTouch(touch);
    MouseMappingItem wheelTwice = mouseItem(MouseWheelDown);
    touch.count = 2;
    wheelTwice.data.setTouch(touch);
    MouseMappingItem wheelRelease = wheelOnce;
    wheelRelease.releaseMouse = true;
    profile.layerList()[1].mouseMappings = {wheelOnce, wheelTwice, wheelRelease,
                                            mouseItem(MouseButtonNone), mouseItem(MouseMove, MIT_MOUSE_LOOK)};
    profile.layerList()[1].mappings = {keyItem(Qt::Key_A, MIT_CURSOR_ACTION), keyItem(Qt::Key_B)};
    profile.layerList()[0].gamepadMappings = {padItem(GamepadInputButton, 0, MIT_STICK_MOVE),
                                              padItem(GamepadInputStick, 0, MIT_STICK_MOVE),
                                              padItem(5, 0)};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QTest::ignoreMessage(QtWarningMsg,
                         "Removing gamepad mapping with unsupported source from layer 0 \"\" \"G0\" 0");
    QTest::ignoreMessage(QtWarningMsg,
                         "Removing gamepad mapping with unsupported source from layer 0 \"\" \"G0\" 11");
    QTest::ignoreMessage(QtWarningMsg,
                         "Removing keyboard mapping with unsupported type from layer 1 \"\" \"K65\" 4");
    QTest::ignoreMessage(QtWarningMsg,
                         "Removing mouse mapping with unsupported source from layer 1 \"\" \"B0\" 0");
    QTest::ignoreMessage(QtWarningMsg,
                         "Removing mouse mapping with unsupported source from layer 1 \"\" \"B6\" 0");
    QTest::ignoreMessage(QtWarningMsg,
                         "Removing mouse mapping with unsupported source from layer 1 \"\" \"B7\" 0");
    QCOMPARE(profile.removeUnsupportedMappings(), 6);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(profile.layerList()[1].mouseMappings.size(), 2);
    QCOMPARE(profile.layerList()[1].mouseMappings[0].id, wheelOnce.id);
    QCOMPARE(profile.layerList()[1].mappings.size(), 1);
    QCOMPARE(profile.layerList()[0].gamepadMappings.size(), 1);
    QCOMPARE(profile.removeUnsupportedMappings(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestMappingLookups::repairMouseLookButtons()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    MouseMappingItem touchOn4 = mouseItem(4);
    touchOn4.runtimeToggleButton = 3;
    profile.layerList()[0].mouseMappings = {touchOn4, mouseLook(4)};
    profile.layerList()[1].mouseMappings = {mouseLook(5), mouseLook(5), mouseLook(7)};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QCOMPARE(profile.repairLegacyMouseLookButtonConflicts(), 4);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(profile.layerList()[0].mouseMappings[0].runtimeToggleButton, 0);
    QCOMPARE(profile.layerList()[0].mouseMappings[1].data.mouseLook().speedToggleButton, 0);
    QCOMPARE(profile.layerList()[1].mouseMappings[0].data.mouseLook().speedToggleButton, 5);
    QCOMPARE(profile.layerList()[1].mouseMappings[1].data.mouseLook().speedToggleButton, 0);
    QCOMPARE(profile.layerList()[1].mouseMappings[2].data.mouseLook().speedToggleButton, 0);
    QCOMPARE(profile.repairLegacyMouseLookButtonConflicts(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestMappingLookups::removeMappings()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    profile.layerList()[1].mappings = {keyItem(Qt::Key_A), keyItem(Qt::Key_B), keyItem(Qt::Key_C)};
    profile.layerList()[1].mouseMappings = {mouseItem(1)};
    profile.layerList()[0].gamepadMappings = {padItem(GamepadInputButton, 0)};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QTest::ignoreMessage(QtWarningMsg, "Invalid mapping index: 0");
    QVERIFY(!profile.removeMapping(0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for remove mapping: -1");
    QVERIFY(!profile.removeMappingForLayer(-1, 0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for remove mouse mapping: 2");
    QVERIFY(!profile.removeMouseMappingForLayer(2, 0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid mouse mapping index: 1");
    QVERIFY(!profile.removeMouseMappingForLayer(1, 1));
    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for remove gamepad mapping: 3");
    QVERIFY(!profile.removeGamepadMappingForLayer(3, 0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid gamepad mapping index: -1");
    QVERIFY(!profile.removeGamepadMapping(-1));
    QCOMPARE(changed.count(), 0);

    QVERIFY(profile.removeMappingForLayer(1, 1));
    QCOMPARE(profile.layerList()[1].mappings[1].keyCode, int(Qt::Key_C));
    QVERIFY(profile.removeMouseMappingForLayer(1, 0));
    QVERIFY(profile.removeGamepadMapping(0));
    QCOMPARE(changed.count(), 3);
}

void TestMappingLookups::moveMappings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected"); // order after the move, or a refusal text

    for (const QString kind : {"key", "mouse", "pad"}) {
        const QByteArray k = kind.toLatin1();
        QTest::addRow("%s forward", k.constData()) << kind << 0 << 2 << "BCA";
        QTest::addRow("%s backward", k.constData()) << kind << 2 << 0 << "CAB";
        QTest::addRow("%s same", k.constData()) << kind << 2 << 2 << "refused";
        QTest::addRow("%s out of range", k.constData()) << kind << 0 << 3 << "refused";
        QTest::addRow("%s negative", k.constData()) << kind << -1 << 0 << "refused";
    }
}

void TestMappingLookups::moveMappings()
{
    QFETCH(QString, kind);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    KeyMappingProfile profile;
    addLayers(profile, 2);
    profile.setEditingLayerIndex(1);
    KeyMappingLayer &layer = profile.layerList()[1];
    layer.mappings = {keyItem('A'), keyItem('B'), keyItem('C')};
    layer.mouseMappings = {mouseItem('A'), mouseItem('B'), mouseItem('C')};
    layer.gamepadMappings = {padItem(0, 'A'), padItem(0, 'B'), padItem(0, 'C')};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    bool moved = false;
    const QByteArray refusal = QStringLiteral("Invalid %1 indices: %2 -> %3")
                                   .arg(kind == "key" ? "moveMapping"
                                        : kind == "mouse" ? "moveMouseMapping"
                                                          : "moveGamepadMapping")
                                   .arg(from)
                                   .arg(to)
                                   .toLatin1();
    if (expected == "refused")
        QTest::ignoreMessage(QtWarningMsg, refusal.constData());
    if (kind == "key")
        moved = profile.moveMapping(from, to);
    else if (kind == "mouse")
        moved = profile.moveMouseMapping(from, to);
    else
        moved = profile.moveGamepadMapping(from, to);

    QString order;
    for (int i = 0; i < 3; ++i) {
        const int code = kind == "key" ? layer.mappings[i].keyCode
                         : kind == "mouse" ? layer.mouseMappings[i].button
                                           : layer.gamepadMappings[i].button;
        order += QChar(code);
    }
    QCOMPARE(moved, expected != "refused");
    QCOMPARE(order, moved ? expected : QStringLiteral("ABC"));
    QCOMPARE(changed.count(), moved ? 1 : 0);
}

void TestMappingLookups::addSwipeMapping()
{
    KeyMappingProfile profile;
    profile.layerList()[0].mappings = {keyItem(Qt::Key_S, MIT_TOUCH, 0, false)};
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QTest::ignoreMessage(QtWarningMsg, "Key display cannot be empty");
    QVERIFY(!profile.addSwipeMapping(Qt::Key_A, 0, QString(), 0, 0, 1, 1));
    QTest::ignoreMessage(QtWarningMsg, "Key already exists in profile: \"S\"");
    QVERIFY(!profile.addSwipeMapping(Qt::Key_S, 0, QStringLiteral("S"), 0, 0, 1, 1));
    QVERIFY(profile.addSwipeMapping(Qt::Key_S, Qt::AltModifier, QStringLiteral("Alt+S"), 0.1, 0.2,
                                    1.5, -0.5));
    const MappingItem &swipe = profile.layerList()[0].mappings.last();
    QCOMPARE(swipe.type, int(MIT_SWIPE));
    QCOMPARE(swipe.data.swipe().startX, 0.1);
    QCOMPARE(swipe.data.swipe().endX, 1.5);
    QCOMPARE(swipe.data.swipe().endY, -0.5);
    QCOMPARE(swipe.data.swipe().duration, 200);
    QCOMPARE(swipe.data.swipe().releaseMode, 0);
    QVERIFY(swipe.name.isEmpty() && swipe.enabled && !swipe.releaseMouse);

    QVERIFY(profile.addSwipeMapping(Qt::Key_Shift, Qt::ShiftModifier, QStringLiteral("Shift"), 0, 0,
                                    1, 1, 350, 1));
    QCOMPARE(profile.layerList()[0].mappings.last().modifiers, 0);
    QCOMPARE(profile.layerList()[0].mappings.last().data.swipe().duration, 350);
    QCOMPARE(profile.layerList()[0].mappings.last().data.swipe().releaseMode, 1);
    QTest::ignoreMessage(QtWarningMsg, "Key already exists in profile: \"Shift\"");
    QVERIFY(!profile.addSwipeMapping(Qt::Key_Shift, 0, QStringLiteral("Shift"), 0, 0, 1, 1));
    QCOMPARE(changed.count(), 2);
}

KORVAN_TEST_MAIN(TestMappingLookups)
#include "tst_mappinglookups.moc"
