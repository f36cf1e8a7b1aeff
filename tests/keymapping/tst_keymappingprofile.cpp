#include "ProfileTestSupport.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>

namespace {

void setIndexes(KeyMappingProfile &profile, int editing, int active)
{
    profile.setEditingLayerIndex(editing);
    while (profile.activeLayerIndex() != active)
        profile.cycleActiveLayer();
}

} // namespace

class TestKeyMappingProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newProfile();
    void identityAndSize();
    void cycleActiveLayer();
    void removeLayer_data();
    void removeLayer();
    void removeLayerRefusals();
    void moveLayer_data();
    void moveLayer();
    void addLayerCopiesWithoutSwitchLayer();
    void layerNameRefusals();
    void editingLayerIndex();
    void updateBatch();
    void clearMappings();
};

void TestKeyMappingProfile::newProfile()
{
    KeyMappingProfile profile(QStringLiteral("Racing"));
    QCOMPARE(profile.name(), QStringLiteral("Racing"));
    QVERIFY(QRegularExpression(QStringLiteral(
                "^keymapping_[0-9a-f]{8}_[0-9a-f]{4}_4[0-9a-f]{3}_[89ab][0-9a-f]{3}_[0-9a-f]{12}$"))
                .match(profile.profileId())
                .hasMatch());
    QCOMPARE(profile.baseScreenSize(), QSize(-1, -1));
    QCOMPARE(profile.layerList().size(), 1);
    QCOMPARE(profile.layerList().first().name, QStringLiteral("layer-1"));
    QVERIFY(!QUuid::fromString(profile.layerList().first().id).isNull());
    QCOMPARE(profile.editingLayerIndex(), 0);
    QCOMPARE(profile.activeLayerIndex(), 0);
    QCOMPARE(profile.layerSwitchGeneration(), quint64(0));
    const QVariantMap layerMap{{"id", profile.layerList().first().id}, {"name", "layer-1"}};
    QCOMPARE(profile.getLayers(), QVariantList{layerMap});
    QVERIFY(KeyMappingProfile().profileId() != profile.profileId());
}

void TestKeyMappingProfile::identityAndSize()
{
    KeyMappingProfile profile;
    ProfileSignalLog log(profile);
    const QString id = profile.profileId();
    profile.setProfileId(QStringLiteral("   "));
    QCOMPARE(profile.profileId(), id);
    profile.setProfileId(QStringLiteral("  keymapping_x  "));
    QCOMPARE(profile.profileId(), QStringLiteral("keymapping_x"));
    profile.setProfileId(QStringLiteral("keymapping_x"));
    profile.setBaseScreenSize(QSize(-1, -1));
    profile.setBaseScreenSize(QSize(1080, 2400));
    profile.setName(QStringLiteral("A"));
    profile.setName(QStringLiteral("A"));
    QCOMPARE(log.take(), (QStringList{"id", "baseScreenSize", "mappings", "name"}));
}

void TestKeyMappingProfile::cycleActiveLayer()
{
    KeyMappingProfile profile;
    ProfileSignalLog log(profile);
    profile.cycleActiveLayer();
    QCOMPARE(profile.activeLayerIndex(), 0);
    QCOMPARE(profile.layerSwitchGeneration(), quint64(0));
    QVERIFY(log.events.isEmpty());

    addLayers(profile, 3);
    profile.setEditingLayerIndex(1);
    log.take();
    QSignalSpy active(&profile, &KeyMappingProfile::activeLayerIndexChanged);
    profile.cycleActiveLayer();
    profile.cycleActiveLayer();
    QCOMPARE(profile.activeLayerIndex(), 2);
    profile.cycleActiveLayer();
    QCOMPARE(profile.activeLayerIndex(), 0);
    QCOMPARE(active.count(), 3);
    QCOMPARE(profile.layerSwitchGeneration(), quint64(3));
    QCOMPARE(profile.editingLayerIndex(), 1);
    QCOMPARE(log.take(), (QStringList{"active", "active", "active"}));
}

void TestKeyMappingProfile::removeLayer_data()
{
    QTest::addColumn<int>("editing");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("remove");
    QTest::addColumn<int>("newEditing");
    QTest::addColumn<int>("newActive");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("names");

    // Three layers L0 L1 L2.
    QTest::newRow("editing and active removed") << 1 << 1 << 1 << 1 << 0
        << QStringList{"editing", "layers", "active", "mappings"} << QStringList{"L0", "L2"};
    QTest::newRow("editing last removed") << 2 << 0 << 2 << 1 << 0
        << QStringList{"editing", "layers", "mappings"} << QStringList{"L0", "L1"};
    QTest::newRow("before active, after editing") << 0 << 2 << 1 << 0 << 1
        << QStringList{"layers", "active"} << QStringList{"L0", "L2"};
    QTest::newRow("before editing, active is base") << 2 << 0 << 1 << 1 << 0
        << QStringList{"editing", "layers"} << QStringList{"L0", "L2"};
    QTest::newRow("after both") << 0 << 0 << 2 << 0 << 0 << QStringList{"layers"}
                                << QStringList{"L0", "L1"};
    QTest::newRow("active removed at the end goes to base") << 0 << 2 << 2 << 0 << 0
        << QStringList{"layers", "active"} << QStringList{"L0", "L1"};
}

void TestKeyMappingProfile::removeLayer()
{
    QFETCH(int, editing);
    QFETCH(int, active);
    QFETCH(int, remove);
    KeyMappingProfile profile;
    addLayers(profile, 3);
    setIndexes(profile, editing, active);
    const auto generation = profile.layerSwitchGeneration();
    ProfileSignalLog log(profile);

    QVERIFY(profile.removeLayer(remove));
    QTEST(profile.editingLayerIndex(), "newEditing");
    QTEST(profile.activeLayerIndex(), "newActive");
    QTEST(log.take(), "events");
    QTEST(layerNames(profile), "names");
    const bool activeMoved = remove <= active;
    QCOMPARE(profile.layerSwitchGeneration(), generation + (activeMoved ? 1u : 0u));
}

void TestKeyMappingProfile::removeLayerRefusals()
{
    KeyMappingProfile profile;
    ProfileSignalLog log(profile);
    QTest::ignoreMessage(QtWarningMsg, "Cannot remove the last layer");
    QVERIFY(!profile.removeLayer(0));
    addLayers(profile, 2);
    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for remove: 2");
    QVERIFY(!profile.removeLayer(2));
    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for remove: -1");
    QVERIFY(!profile.removeLayer(-1));
    QCOMPARE(profile.layerList().size(), 2);
    QVERIFY(log.events.isEmpty());
}

void TestKeyMappingProfile::moveLayer_data()
{
    QTest::addColumn<int>("editing");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("newEditing");
    QTest::addColumn<int>("newActive");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("names");

    // Four layers L0..L3.
    QTest::newRow("forward") << 1 << 0 << 0 << 2 << 0 << 2
        << QStringList{"layers", "editing", "active"} << QStringList{"L1", "L2", "L0", "L3"};
    QTest::newRow("backward") << 0 << 3 << 3 << 1 << 0 << 1
        << QStringList{"layers", "active"} << QStringList{"L0", "L3", "L1", "L2"};
    QTest::newRow("indexes outside the stretch") << 0 << 3 << 1 << 2 << 0 << 3
        << QStringList{"layers"} << QStringList{"L0", "L2", "L1", "L3"};
    QTest::newRow("editing shifts up") << 1 << 0 << 3 << 0 << 2 << 1
        << QStringList{"layers", "editing", "active"} << QStringList{"L3", "L0", "L1", "L2"};
    QTest::newRow("same place") << 1 << 2 << 1 << 1 << 1 << 2 << QStringList{}
                                << QStringList{"L0", "L1", "L2", "L3"};
}

void TestKeyMappingProfile::moveLayer()
{
    QFETCH(int, editing);
    QFETCH(int, active);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, newActive);
    KeyMappingProfile profile;
    addLayers(profile, 4);
    setIndexes(profile, editing, active);
    const auto generation = profile.layerSwitchGeneration();
    ProfileSignalLog log(profile);

    QVERIFY(profile.moveLayer(from, to));
    QTEST(profile.editingLayerIndex(), "newEditing");
    QCOMPARE(profile.activeLayerIndex(), newActive);
    QTEST(log.take(), "events");
    QTEST(layerNames(profile), "names");
    QCOMPARE(profile.layerSwitchGeneration(), generation + (newActive != active ? 1u : 0u));

    QTest::ignoreMessage(QtWarningMsg, "Invalid source layer index for move: 4");
    QVERIFY(!profile.moveLayer(4, 0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid target layer index for move: -1");
    QVERIFY(!profile.moveLayer(0, -1));
    QVERIFY(log.events.isEmpty());
}

void TestKeyMappingProfile::addLayerCopiesWithoutSwitchLayer()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    KeyMappingLayer &source = profile.layerList()[1];
    source.mappings = {keyItem(Qt::Key_A), keyItem(Qt::Key_F, MIT_SWITCH_LAYER), keyItem(Qt::Key_B)};
    source.mappings[0].macroProfileId = QStringLiteral("m1");
    source.mappings[2].type = MIT_RUN_ZIZO_PROFILE;
    source.mappings[2].zizoProfileId = QStringLiteral("z1");
    source.mappings[2].zizoProfileName = QStringLiteral("Farm");
    source.mouseMappings = {mouseItem(1), mouseItem(4, MIT_SWITCH_LAYER)};
    source.mouseMappings[0].releaseMouse = true;
    source.gamepadMappings = {padItem(GamepadInputButton, 0), padItem(GamepadInputButton, 1, MIT_SWITCH_LAYER, false)};
    const KeyMappingLayer sourceCopy = source;
    profile.cycleActiveLayer();
    ProfileSignalLog log(profile);

    QVERIFY(profile.addLayer(QStringLiteral("  Boss_2  "), 1));
    QCOMPARE(log.take(), (QStringList{"layers", "editing"}));
    QCOMPARE(profile.layerList().size(), 3);
    QCOMPARE(profile.editingLayerIndex(), 2);
    QCOMPARE(profile.activeLayerIndex(), 1);
    const KeyMappingLayer &copy = profile.layerList().at(2);
    QCOMPARE(copy.name, QStringLiteral("Boss_2"));
    QVERIFY(copy.id != sourceCopy.id);
    QCOMPARE(copy.mappings.size(), 2);
    QCOMPARE(copy.mouseMappings.size(), 1);
    QCOMPARE(copy.gamepadMappings.size(), 1);

    // Every field but the id, and the Zizo reference, survives the copy.
    MappingItem expectedKey = sourceCopy.mappings[0];
    expectedKey.id = copy.mappings[0].id;
    QCOMPARE(copy.mappings[0], expectedKey);
    QVERIFY(copy.mappings[0].id != sourceCopy.mappings[0].id);
    QCOMPARE(copy.mappings[1].type, int(MIT_RUN_ZIZO_PROFILE));
    QVERIFY(copy.mappings[1].zizoProfileId.isEmpty());
    QVERIFY(copy.mappings[1].zizoProfileName.isEmpty());
    QVERIFY(copy.mouseMappings[0].releaseMouse);
    QVERIFY(copy.mouseMappings[0].id != sourceCopy.mouseMappings[0].id);
    QVERIFY(copy.gamepadMappings[0].id != sourceCopy.gamepadMappings[0].id);
    QCOMPARE(profile.layerList().at(1), sourceCopy);
}

void TestKeyMappingProfile::layerNameRefusals()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    ProfileSignalLog log(profile);

    QTest::ignoreMessage(QtWarningMsg,
                         "KeyMappingProfile::addLayer: \"Name can only contain letters, numbers, _ or -.\"");
    QVERIFY(!profile.addLayer(QStringLiteral("my layer"), 0));
    QTest::ignoreMessage(QtWarningMsg, "Layer name cannot be empty");
    QVERIFY(!profile.addLayer(QStringLiteral("   "), 0));
    QTest::ignoreMessage(QtWarningMsg, "Invalid source layer index for add: 5");
    QVERIFY(!profile.addLayer(QStringLiteral("ok"), 5));

    QTest::ignoreMessage(QtWarningMsg, "Invalid layer index for rename: 2");
    QVERIFY(!profile.renameLayer(2, QStringLiteral("ok")));
    QTest::ignoreMessage(QtWarningMsg, "Layer name cannot be empty");
    QVERIFY(!profile.renameLayer(0, QString()));
    QTest::ignoreMessage(QtWarningMsg,
                         "KeyMappingProfile::renameLayer: \"Name can only contain letters, numbers, _ or -.\"");
    QVERIFY(!profile.renameLayer(0, QStringLiteral("a.b")));
    QVERIFY(log.events.isEmpty());
    QCOMPARE(layerNames(profile), (QStringList{"L0", "L1"}));

    // Renaming to the current name still announces the change; names may repeat.
    QVERIFY(profile.renameLayer(0, QStringLiteral("L0")));
    QVERIFY(profile.renameLayer(1, QStringLiteral(" L0 ")));
    QCOMPARE(log.take(), (QStringList{"layers", "layers"}));
    QCOMPARE(layerNames(profile), (QStringList{"L0", "L0"}));
}

void TestKeyMappingProfile::editingLayerIndex()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    ProfileSignalLog log(profile);
    QTest::ignoreMessage(QtWarningMsg, "Invalid editing layer index: -1");
    profile.setEditingLayerIndex(-1);
    QTest::ignoreMessage(QtWarningMsg, "Invalid editing layer index: 2");
    profile.setEditingLayerIndex(2);
    profile.setEditingLayerIndex(0);
    QVERIFY(log.events.isEmpty());
    profile.setEditingLayerIndex(1);
    QCOMPARE(log.take(), QStringList{"editing"});
    QCOMPARE(profile.activeLayerIndex(), 0);
    QCOMPARE(profile.property("editingLayerIndex").toInt(), 1);
}

void TestKeyMappingProfile::updateBatch()
{
    KeyMappingProfile profile;
    QVERIFY(profile.addMappingWithType(Qt::Key_A, 0, QStringLiteral("A"), MIT_TOUCH, {}));
    QVERIFY(profile.addMappingWithType(Qt::Key_B, 0, QStringLiteral("B"), MIT_TOUCH, {}));
    QSignalSpy changed(&profile, &KeyMappingProfile::mappingsChanged);

    QTest::ignoreMessage(QtWarningMsg,
                         "KeyMappingProfile::endMappingUpdateBatch called without matching begin");
    profile.endMappingUpdateBatch();

    // An empty batch announces nothing.
    profile.beginMappingUpdateBatch();
    profile.endMappingUpdateBatch();
    QCOMPARE(changed.count(), 0);

    // Updates are held back until the outermost batch ends.
    profile.beginMappingUpdateBatch();
    profile.beginMappingUpdateBatch();
    QVERIFY(profile.updateMappingWithType(0, Qt::Key_A, 0, QStringLiteral("A"), MIT_TOUCH,
                                          {{"x", 0.1}}));
    QVERIFY(profile.updateMappingWithType(1, Qt::Key_B, 0, QStringLiteral("B"), MIT_TOUCH,
                                          {{"x", 0.2}}));
    QCOMPARE(changed.count(), 0);
    profile.endMappingUpdateBatch();
    QCOMPARE(changed.count(), 0);

    // Adds, removes and moves announce at once and leave the held-back update pending.
    QVERIFY(profile.addMappingWithType(Qt::Key_C, 0, QStringLiteral("C"), MIT_TOUCH, {}));
    QCOMPARE(changed.count(), 1);
    QVERIFY(profile.moveMapping(0, 2));
    QCOMPARE(changed.count(), 2);
    QVERIFY(profile.removeMapping(2));
    QCOMPARE(changed.count(), 3);
    // A refused update changes neither depth nor the pending flag.
    QTest::ignoreMessage(QtWarningMsg, "Key mapping change rejected: \"Invalid mapping index\"");
    QVERIFY(!profile.updateMappingWithType(9, Qt::Key_A, 0, QStringLiteral("A"), MIT_TOUCH, {}));
    profile.endMappingUpdateBatch();
    QCOMPARE(changed.count(), 4);
    QCOMPARE(profile.layerList()[0].mappings[0].data.touch().x, 0.2);

    // After the batch, updates announce at once again.
    QVERIFY(profile.updateMappingWithType(0, Qt::Key_B, 0, QStringLiteral("B"), MIT_TOUCH, {}));
    QCOMPARE(changed.count(), 5);
}

void TestKeyMappingProfile::clearMappings()
{
    KeyMappingProfile profile;
    addLayers(profile, 2);
    profile.layerList()[0].mappings = {keyItem(Qt::Key_A)};
    profile.layerList()[1].mouseMappings = {mouseItem(1)};
    profile.layerList()[1].gamepadMappings = {padItem(GamepadInputButton, 0)};
    profile.setEditingLayerIndex(1);
    const QStringList names = layerNames(profile);
    ProfileSignalLog log(profile);
    profile.beginMappingUpdateBatch();
    profile.clearMappings();
    QCOMPARE(log.take(), QStringList{"mappings"});
    profile.endMappingUpdateBatch();
    QVERIFY(log.events.isEmpty());
    QCOMPARE(layerNames(profile), names);
    QCOMPARE(profile.editingLayerIndex(), 1);
    for (const KeyMappingLayer &layer : profile.layerList())
        QVERIFY(layer.mappings.isEmpty() && layer.mouseMappings.isEmpty() && layer.gamepadMappings.isEmpty());
}

KORVAN_TEST_MAIN(TestKeyMappingProfile)
#include "tst_keymappingprofile.moc"
