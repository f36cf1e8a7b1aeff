#include "KeyMappingFolderSupport.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/ProfileMappingsReader.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>

using KeyMappingFolder::parse;

namespace {

const char kCastWarning[] = "Rejecting key mapping profile: mouse-directed swipe only supports keyboard input";
const char kSkillWarning[] = "Rejecting key mapping profile: gamepad skill stick requires gamepad stick input";

QStringList layerNamesOf(const KeyMappingProfile &profile)
{
    QStringList names;
    for (const KeyMappingLayer &layer : profile.layerList())
        names << layer.name;
    return names;
}

} // namespace

class TestProfileMappingsReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectionRules_data();
    void rejectionRules();
    void nullProfile();
    void layeredForm();
    void emptyLayers();
    void trailingDefaultLayers_data();
    void trailingDefaultLayers();
    void switchLayerOnlyInFirstLayer();
    void olderStickDefaults_data();
    void olderStickDefaults();
    void flatFormAppendsToFirstLayer();
    void readingEmitsNothing();
    void mouseReleaseMigration();
    void mouseReleaseFromButton();
};

void TestProfileMappingsReader::rejectionRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("warning"); // empty: accepted

    QTest::newRow("cast on a mouse button") << QByteArray(R"({"mouseMappings":[{"type":20,"button":1}]})")
                                            << QByteArray(kCastWarning);
    QTest::newRow("cast on a game controller")
        << QByteArray(R"({"layers":[{},{"gamepadMappings":[{"type":20,"inputType":0}]}]})")
        << QByteArray(kCastWarning);
    QTest::newRow("cast on a key") << QByteArray(R"({"layers":[{"mappings":[{"type":20,"keyCode":69}]}]})")
                                   << QByteArray();
    QTest::newRow("skill stick on a stick")
        << QByteArray(R"({"gamepadMappings":[{"type":21,"inputType":2,"stick":0}]})") << QByteArray();
    QTest::newRow("skill stick on a button")
        << QByteArray(R"({"gamepadMappings":[{"type":21,"inputType":0}]})") << QByteArray(kSkillWarning);
    QTest::newRow("skill stick without input type")
        << QByteArray(R"({"gamepadMappings":[{"type":22}]})") << QByteArray(kSkillWarning);
    QTest::newRow("skill stick on a key") << QByteArray(R"({"layers":[{"mappings":[{"type":22}]}]})")
                                          << QByteArray(kSkillWarning);
    QTest::newRow("skill stick on the mouse")
        << QByteArray(R"({"mouseMappings":[{"type":21}]})") << QByteArray(kSkillWarning);
    QTest::newRow("cast rule first")
        << QByteArray(R"({"mouseMappings":[{"type":21},{"type":20}]})") << QByteArray(kCastWarning);
    QTest::newRow("top-level lists ignored with layers")
        << QByteArray(R"({"layers":[],"mouseMappings":[{"type":20}],"mappings":[{"type":21}]})")
        << QByteArray();
    QTest::newRow("non-object layer is not looked at")
        << QByteArray(R"({"layers":[[{"mouseMappings":[{"type":20}]}]]})") << QByteArray();
}

void TestProfileMappingsReader::rejectionRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, warning);
    const QJsonObject object = parse(json.constData());
    KeyMappingProfile profile;
    const QList<KeyMappingLayer> before = profile.layerList();
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    QCOMPARE(readProfileMappings(&profile, object), warning.isEmpty());
    QCOMPARE(usesMouseDirectedSwipeOutsideKeyboard(object), warning == kCastWarning);
    if (!warning.isEmpty())
        QCOMPARE(profile.layerList(), before);
}

void TestProfileMappingsReader::nullProfile()
{
    QVERIFY(!readProfileMappings(nullptr, parse("{}")));
    QVERIFY(!migrateMouseReleaseMappings(nullptr));
}

void TestProfileMappingsReader::layeredForm()
{
    KeyMappingProfile profile;
    QVERIFY(readProfileMappings(&profile, parse(R"({
        "version": "2.1",
        "layers": [
            {"id": "L-1", "name": "base",
             "mappings": [{"id": "k1", "keyCode": 65, "keyDisplay": "A", "type": 0}, 7, "x"],
             "mouseMappings": [{"id": "m1", "button": 1, "buttonDisplay": "Left", "type": 1}],
             "gamepadMappings": [{"id": "g1", "inputType": 0, "button": 3, "type": 4},
                                 {"id": "g2", "inputType": 1, "axis": 5, "type": 0}]},
            "not a layer",
            {"name": "", "mappings": {"not": "an array"}, "gamepadMappings": [{"id": "g3", "inputType": 2, "stick": 1, "type": 11}]}
        ],
        "mappings": [{"keyCode": 66, "type": 0}]
    })")));
    const QList<KeyMappingLayer> &layers = profile.layerList();
    QCOMPARE(layers.size(), 3);
    QCOMPARE(layers[0].id, QStringLiteral("L-1"));
    QCOMPARE(layers[0].name, QStringLiteral("base"));
    QCOMPARE(layers[0].mappings.size(), 1);
    QCOMPARE(layers[0].mappings[0].id, QStringLiteral("k1"));
    QCOMPARE(layers[0].mouseMappings.size(), 1);
    QCOMPARE(layers[0].gamepadMappings.size(), 1); // the cursor action never survives
    QCOMPARE(layers[0].gamepadMappings[0].id, QStringLiteral("g2"));
    QCOMPARE(layers[1].name, QStringLiteral("layer-2"));
    QVERIFY(!QUuid::fromString(layers[1].id).isNull());
    QCOMPARE(layers[1].id.size(), 36);
    QCOMPARE(layers[2].name, QStringLiteral("layer-3"));
    QVERIFY(layers[2].mappings.isEmpty());
    QCOMPARE(layers[2].gamepadMappings.size(), 1);
}

void TestProfileMappingsReader::emptyLayers()
{
    KeyMappingProfile profile;
    const QString oldId = profile.layerList().first().id;
    QVERIFY(readProfileMappings(&profile, parse(R"({"layers": []})")));
    QCOMPARE(layerNamesOf(profile), QStringList{"layer-1"});
    QVERIFY(profile.layerList().first().id != oldId);
}

void TestProfileMappingsReader::trailingDefaultLayers_data()
{
    QTest::addColumn<QByteArray>("layers");
    QTest::addColumn<QStringList>("names");

    const QByteArray touch = R"("mappings":[{"keyCode":65,"type":0}])";
    QTest::newRow("default name of its place") << "[{" + touch + R"(},{"name":"x","mappings":[{"keyCode":66}]},{"name":"layer-3"}])"
                                               << QStringList{"layer-1", "x"};
    QTest::newRow("older default name") << "[{" + touch + R"(},{"name":"Layer 2"},{"name":"Layer 3"}])"
                                        << QStringList{"layer-1"};
    QTest::newRow("other name stays") << "[{" + touch + R"(},{"name":"boss"}])"
                                      << QStringList{"layer-1", "boss"};
    QTest::newRow("default name of another place stays") << "[{" + touch + R"(},{"name":"layer-3"}])"
                                                         << QStringList{"layer-1", "layer-3"};
    QTest::newRow("only an empty first layer") << QByteArray(R"([{"name":"layer-1"}])")
                                               << QStringList{"layer-1"};
    QTest::newRow("empty first layers") << QByteArray(R"([{"name":"layer-1"},{"name":"layer-2"}])")
                                        << QStringList{"layer-1"};
    QTest::newRow("layer with mappings stays") << "[{},{" + touch + R"(,"name":"layer-2"}])"
                                               << QStringList{"layer-1", "layer-2"};
}

void TestProfileMappingsReader::trailingDefaultLayers()
{
    QFETCH(QByteArray, layers);
    KeyMappingProfile profile;
    QVERIFY(readProfileMappings(&profile, parse(QByteArray(R"({"version":"2.1","layers":)" + layers + "}").constData())));
    QTEST(layerNamesOf(profile), "names");
}

void TestProfileMappingsReader::switchLayerOnlyInFirstLayer()
{
    KeyMappingProfile profile;
    QTest::ignoreMessage(QtWarningMsg, "Removing invalid keyboard Switch Layer mapping from layer 1");
    QTest::ignoreMessage(QtWarningMsg, "Removing invalid mouse Switch Layer mapping from layer 1");
    QTest::ignoreMessage(QtWarningMsg, "Removing invalid gamepad Switch Layer mapping from layer 1");
    QVERIFY(readProfileMappings(&profile, parse(R"({"version":"2.1","layers":[
        {"mappings":[{"keyCode":70,"type":7}],"mouseMappings":[{"button":4,"type":7}],
         "gamepadMappings":[{"inputType":0,"button":11,"type":7}]},
        {"name":"second","mappings":[{"keyCode":70,"type":7},{"keyCode":71,"type":0}],
         "mouseMappings":[{"button":4,"type":7}],"gamepadMappings":[{"inputType":0,"button":11,"type":7}]}
    ]})")));
    const QList<KeyMappingLayer> &layers = profile.layerList();
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0].mappings.size(), 1);
    QCOMPARE(layers[0].mouseMappings.size(), 1);
    QCOMPARE(layers[0].gamepadMappings.size(), 1);
    QCOMPARE(layers[1].mappings.size(), 1);
    QCOMPARE(layers[1].mappings[0].keyCode, 71);
    QVERIFY(layers[1].mouseMappings.isEmpty());
    QVERIFY(layers[1].gamepadMappings.isEmpty());
}

void TestProfileMappingsReader::olderStickDefaults_data()
{
    QTest::addColumn<QString>("version"); // "-" for none
    QTest::addColumn<int>("speedToggle");
    QTest::addColumn<int>("clickButton");

    QTest::newRow("2.0") << "2.0" << -1 << -1;
    QTest::newRow("no version") << "-" << -1 << -1;
    QTest::newRow("empty version") << "" << -1 << -1;
    QTest::newRow("2.1") << "2.1" << 0 << 0;
}

void TestProfileMappingsReader::olderStickDefaults()
{
    QFETCH(QString, version);
    QJsonObject object = parse(R"({"layers":[{"gamepadMappings":[
        {"inputType":2,"stick":1,"type":12,"data":{"speedToggleButton":0,"speedToggleInputType":0}},
        {"inputType":2,"stick":0,"type":15,"data":{"cursorClickButton":0,"clickInputType":0}},
        {"inputType":3,"motion":0,"type":12,"data":{"speedToggleButton":0,"speedToggleInputType":0}},
        {"inputType":2,"stick":0,"type":12,"data":{"speedToggleButton":0,"speedToggleInputType":1}}
    ]}]})");
    if (version != "-")
        object.insert("version", version);
    KeyMappingProfile profile;
    QVERIFY(readProfileMappings(&profile, object));
    const QList<GamepadMappingItem> &items = profile.layerList()[0].gamepadMappings;
    QCOMPARE(items.size(), 4);
    QTEST(items[0].data.stickParams().speedToggleButton, "speedToggle");
    QTEST(items[1].data.stickParams().cursorClickButton, "clickButton");
    QCOMPARE(items[2].data.stickParams().speedToggleButton, 0); // motion, not a stick
    QCOMPARE(items[3].data.stickParams().speedToggleButton, 0); // an axis toggle
}

void TestProfileMappingsReader::flatFormAppendsToFirstLayer()
{
    KeyMappingProfile profile;
    profile.layerList()[0].name = QStringLiteral("kept");
    KeyMappingLayer second;
    second.name = QStringLiteral("second");
    profile.layerList().append(second);
    QVERIFY(readProfileMappings(&profile, parse(R"({"version":"2.0",
        "mappings":[{"keyCode":70,"type":7,"keyDisplay":"F"},{"keyCode":65,"type":0}],
        "mouseMappings":[{"button":2,"type":0}, 3],
        "gamepadMappings":[{"inputType":0,"button":1,"type":4},
                           {"inputType":2,"stick":1,"type":12,"data":{"speedToggleButton":0}}]})")));
    const QList<KeyMappingLayer> &layers = profile.layerList();
    QCOMPARE(layerNamesOf(profile), (QStringList{"kept", "second"}));
    QCOMPARE(layers[0].mappings.size(), 2);
    QCOMPARE(layers[0].mappings[0].type, int(MIT_SWITCH_LAYER));
    QCOMPARE(layers[0].mouseMappings.size(), 1);
    QCOMPARE(layers[0].gamepadMappings.size(), 1);
    // No older stick defaults in the flat form.
    QCOMPARE(layers[0].gamepadMappings[0].data.stickParams().speedToggleButton, 0);
}

void TestProfileMappingsReader::readingEmitsNothing()
{
    KeyMappingProfile profile;
    QSignalSpy mappings(&profile, &KeyMappingProfile::mappingsChanged);
    QSignalSpy layers(&profile, &KeyMappingProfile::layersChanged);
    QVERIFY(readProfileMappings(&profile, parse(R"({"layers":[{"mappings":[{"keyCode":65}]},{"name":"b","mappings":[{"keyCode":66}]}]})")));
    QVERIFY(migrateMouseReleaseMappings(&profile) == false);
    QCOMPARE(mappings.count(), 0);
    QCOMPARE(layers.count(), 0);
}

void TestProfileMappingsReader::mouseReleaseMigration()
{
    KeyMappingProfile profile;
    QVERIFY(readProfileMappings(&profile, parse(R"({"version":"2.1","layers":[
        {"mappings":[{"keyCode":33554431,"keyDisplay":"?","type":10},
                     {"keyCode":70,"modifiers":33554432,"keyDisplay":"Shift+F","type":10},
                     {"keyCode":71,"keyDisplay":"G","type":10},
                     {"keyCode":72,"keyDisplay":"H","type":0}],
         "mouseMappings":[{"button":8,"type":9,"data":{}},
                          {"button":8,"type":9,"data":{"releaseInputType":0,"releaseButton":3}},
                          {"button":2,"type":10}]},
        {"name":"second","mouseMappings":[{"button":8,"type":9,"data":{}},{"button":4,"type":10}]},
        {"name":"third","mouseMappings":[{"button":8,"type":9,"data":{}},{"button":6,"type":10}]}
    ]})")));
    QVERIFY(migrateMouseReleaseMappings(&profile));
    const QList<KeyMappingLayer> &layers = profile.layerList();

    // First layer: the key F wins over the mouse source; every release mapping goes.
    QCOMPARE(layers[0].mappings.size(), 1);
    QCOMPARE(layers[0].mappings[0].keyCode, 72);
    QCOMPARE(layers[0].mouseMappings.size(), 2);
    const MouseLookActionData bound = layers[0].mouseMappings[0].data.mouseLook();
    QCOMPARE(bound.releaseInputType, 1);
    QCOMPARE(bound.releaseKeyCode, 70);
    QCOMPARE(bound.releaseKeyModifiers, int(Qt::ShiftModifier));
    QCOMPARE(layers[0].mouseMappings[0].data.releaseKeyDisplay, QStringLiteral("Shift+F"));
    QCOMPARE(layers[0].mouseMappings[1].data.mouseLook().releaseButton, 3); // had its own

    // Second layer: a mouse button source.
    QCOMPARE(layers[1].mouseMappings.size(), 1);
    QCOMPARE(layers[1].mouseMappings[0].data.mouseLook().releaseInputType, 0);
    QCOMPARE(layers[1].mouseMappings[0].data.mouseLook().releaseButton, 4);

    // Third layer: the wheel is no source, but the release mapping still goes.
    QCOMPARE(layers[2].mouseMappings.size(), 1);
    QCOMPARE(layers[2].mouseMappings[0].data.mouseLook().releaseButton, 0);

    QVERIFY(!migrateMouseReleaseMappings(&profile));
}

void TestProfileMappingsReader::mouseReleaseFromButton()
{
    // A layer with only a release mapping and no Mouse Look still changes.
    KeyMappingProfile profile;
    profile.layerList()[0].mouseMappings.append(MouseMappingItem{});
    profile.layerList()[0].mouseMappings[0].type = MIT_MOUSE_RELEASE;
    profile.layerList()[0].mouseMappings[0].button = MouseButtonMiddle;
    QVERIFY(migrateMouseReleaseMappings(&profile));
    QVERIFY(profile.layerList()[0].mouseMappings.isEmpty());
}

KORVAN_TEST_MAIN(TestProfileMappingsReader)
#include "tst_profilemappingsreader.moc"
