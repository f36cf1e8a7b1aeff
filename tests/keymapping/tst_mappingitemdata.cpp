#include "keymapping/GamepadStickParams.h"
#include "keymapping/MappingItemData.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace {

// Value of "key" or "outer.inner" in a settings map.
QVariant valueAt(const QVariantMap &map, const QString &path)
{
    const QStringList parts = path.split(u'.');
    QVariant value = map.value(parts.first());
    for (qsizetype i = 1; i < parts.size(); ++i)
        value = value.toMap().value(parts.at(i));
    return value;
}

QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QByteArray asJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// Through JSON text and back, as the profile files carry it.
QVariantMap throughJsonText(const QVariantMap &map)
{
    return QJsonDocument::fromJson(asJson(map)).object().toVariantMap();
}

constexpr double kDefaultHigh = 1.15 / 0.55;

} // namespace

class TestMappingItemData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultStateOfTheSharedPayload()
    {
        MappingItemData data;
        const MouseLookActionData look = data.mouseLook();
        QCOMPARE(look.centerX, 0.6);
        QCOMPARE(look.centerY, 0.5);
        QCOMPARE(look.sensitivity, 1.15);
        QCOMPARE(look.highSensitivity, 2.0909090909090904);
        QCOMPARE(look.speedToggleButton, 0);
        QCOMPARE(look.releaseKeyModifiers, 0);

        // The stick layout overlaps the Mouse Look one: its fields before
        // cursorSpeed read the Mouse Look bytes.
        const GamepadStickParams stick = data.stickParams();
        QCOMPARE(stick.centerX, 0.6);
        QCOMPARE(stick.centerY, 0.5);
        QCOMPARE(stick.radius, 1.15);
        QCOMPARE(stick.deadzone, 2.0909090909090904);
        QCOMPARE(stick.sensitivity, 0.0);
        QCOMPARE(stick.highSensitivity, 0.0);
        QCOMPARE(stick.axisAssistAngleDegrees, 0.0);
        QCOMPARE(stick.holdDelayMs, 0);
        QCOMPARE(stick.clickIntervalMs, 0);
        QCOMPARE(stick.cursorSpeed, 1.0);
        for (int v : {stick.cursorToggleButton, stick.speedToggleButton, stick.speedToggleAxisValue,
                      stick.cursorClickButton, stick.cursorClickAxisValue, stick.activationButton,
                      stick.activationAxisValue, stick.calibrationButton})
            QCOMPARE(v, -1);
        for (int v : {stick.speedToggleInputType, stick.clickInputType, stick.activationInputType})
            QCOMPARE(v, 0);

        QVERIFY(data.releaseKeyDisplay.isEmpty());
        QVERIFY(data.speedToggleKeyDisplay.isEmpty());
        QCOMPARE(data.rumbleMode, 0);
        QCOMPARE(data.rumbleStrength, 1);
    }

    void resetRestoresTheDefaultState()
    {
        MappingItemData data = MappingItemData::fromVariantMap(
            MIT_MOUSE_DIRECTED_SWIPE,
            {{"centerX", 0.9}, {"castPointUpY", 0.7}, {"rumble", QVariantMap{{"mode", 2}}}});
        data.releaseKeyDisplay = "Q";
        QVERIFY(!(data == MappingItemData()));
        resetMappingActionSettings(data);
        QVERIFY(data == MappingItemData());
    }

    void stickTypesKeepTheDefaultStateWhenReadAsSettings_data()
    {
        QTest::addColumn<int>("type");
        for (int type : {11, 12, 13, 14, 15, 21, 22})
            QTest::addRow("type %d", type) << type;
    }
    void stickTypesKeepTheDefaultStateWhenReadAsSettings()
    {
        QFETCH(int, type);
        const MappingItemData data = MappingItemData::fromVariantMap(
            type, {{"centerX", 0.3}, {"radius", 0.2}, {"rumble", QVariantMap{{"mode", 1}}}});
        const QVariantMap stick = stickParamsToVariantMap(data);
        QCOMPARE(stick.value("centerX").toDouble(), 0.6);
        QCOMPARE(stick.value("centerY").toDouble(), 0.5);
        QCOMPARE(stick.value("radius").toDouble(), 1.15);
        QCOMPARE(stick.value("deadzone").toDouble(), 2.0909090909090904);
        QCOMPARE(stick.value("sensitivity").toDouble(), 0.0);
        QCOMPARE(stick.value("holdDelayMs").toInt(), 0);
        QCOMPARE(stick.value("cursorSpeed").toDouble(), 1.0);
        QCOMPARE(stick.value("calibrationButton").toInt(), -1);
        QCOMPARE(data.rumbleMode, 1);
        // Without a layout the settings map holds only the rumble entry.
        QCOMPARE(sortedKeys(data.toVariantMap(type)), QStringList{"rumble"});
    }

    void layoutsShareOnePayload()
    {
        // A touch read at (0.3, 0.7) is seen at the same bytes by the layouts
        // that start with two doubles.
        const MappingItemData touch = MappingItemData::fromVariantMap(
            MIT_TOUCH, {{"x", 0.3}, {"y", 0.7}, {"count", 2}, {"intervalMs", 45}});
        QCOMPARE(touch.mouseLook().centerX, 0.3);
        QCOMPARE(touch.stickParams().centerY, 0.7);
        QCOMPARE(touch.keyboardStick().centerX, 0.3);
        QCOMPARE(touch.gridSelect().region.y, 0.7);
        // Past the touch layout the default state is untouched.
        QCOMPARE(touch.stickParams().deadzone, 2.0909090909090904);
        QCOMPARE(touch.stickParams().cursorSpeed, 1.0);

        // The leading integer of the stick-anchor layout is the cursor-action
        // source and the macro trigger flag.
        const MappingItemData anchor = MappingItemData::fromVariantMap(
            MIT_STICK_ANCHOR, {{"targetStickSource", 1}, {"x", 0.25}, {"y", 0.75}});
        QCOMPARE(anchor.cursorAction().targetStickSource, 1);
        QCOMPARE(anchor.macro().triggerAtCursor, 1);
        QCOMPARE(anchor.toVariantMap(MIT_PLAY_MACRO).value("triggerAtCursor"), QVariant(true));
        QCOMPARE(anchor.multiPoint().x1, 0.25);

        // A record never read as a mouse-directed cast shows the default state
        // through that layout, and zero past the stick parameters.
        const QVariantMap cast = MappingItemData().toVariantMap(MIT_MOUSE_DIRECTED_SWIPE);
        QCOMPARE(cast.value("centerX").toDouble(), 0.6);
        QCOMPARE(cast.value("radius").toDouble(), 1.15);
        QCOMPARE(cast.value("aimOriginX").toDouble(), 2.0909090909090904);
        QCOMPARE(cast.value("castMode").toInt(), 0);
        QCOMPARE(cast.value("castPointUpX").toDouble(), 0.0);
        QCOMPARE(cast.value("castPointUpRightY").toDouble(), 0.0);
    }

    void writtenKeysPerType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("touch") << 0 << QStringList{"count", "intervalMs", "x", "y"};
        QTest::newRow("swipe") << 1
                               << QStringList{"distance", "duration", "endX", "endY", "releaseMode",
                                              "startX", "startY"};
        QTest::newRow("macro") << 2 << QStringList{"triggerAtCursor"};
        QTest::newRow("stick anchor") << 3 << QStringList{"targetStickSource", "x", "y"};
        QTest::newRow("cursor action") << 4 << QStringList{"actionType", "targetStickSource"};
        const QStringList multi{"holdMs", "pointCount", "x1", "x2", "x3", "y1", "y2", "y3"};
        QTest::newRow("multi touch") << 5 << multi;
        QTest::newRow("cycle touch") << 6 << multi;
        QTest::newRow("switch layer") << 7 << QStringList{};
        QTest::newRow("older keyboard stick") << 8 << QStringList{};
        QTest::newRow("mouse look")
            << 9
            << QStringList{"centerX", "centerY", "highSensitivity", "releaseButton",
                           "releaseInputType", "releaseKeyCode", "releaseKeyDisplay",
                           "releaseKeyModifiers", "sensitivity", "speedToggleButton",
                           "speedToggleInputType", "speedToggleKeyCode", "speedToggleKeyDisplay",
                           "speedToggleKeyModifiers"};
        QTest::newRow("mouse release") << 10 << QStringList{};
        QTest::newRow("wheel swipe") << 16 << QStringList{"distance", "duration"};
        const QStringList keyStick{"centerX",    "centerY",     "clickIntervalMs", "directionX",
                                   "directionY", "holdDelayMs", "radius"};
        QTest::newRow("keyboard stick move") << 17 << keyStick;
        QTest::newRow("keyboard stick hold") << 18 << keyStick;
        QTest::newRow("keyboard stick click") << 19 << keyStick;
        QTest::newRow("zizo run") << 23 << QStringList{};
        QTest::newRow("grid select")
            << 24 << QStringList{"columns", "region", "rows", "scrollDurationMs", "scrollRows"};
        QTest::newRow("unknown") << 99 << QStringList{};
    }
    void writtenKeysPerType()
    {
        QFETCH(int, type);
        QFETCH(QStringList, keys);
        QCOMPARE(sortedKeys(MappingItemData::fromVariantMap(type, {}).toVariantMap(type)), keys);
    }

    void mouseDirectedCastWritesAllItsKeys()
    {
        const QVariantMap map = MappingItemData::fromVariantMap(20, {}).toVariantMap(20);
        QCOMPARE(map.size(), 23);
        const QVariantMap grid = MappingItemData::fromVariantMap(24, {}).toVariantMap(24);
        QCOMPARE(sortedKeys(grid.value("region").toMap()),
                 (QStringList{"height", "width", "x", "y"}));
    }

    void readingDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("touch x") << 0 << "x" << QVariant(0.0);
        QTest::newRow("touch count") << 0 << "count" << QVariant(1);
        QTest::newRow("touch interval") << 0 << "intervalMs" << QVariant(30);
        QTest::newRow("swipe start") << 1 << "startX" << QVariant(0.0);
        QTest::newRow("swipe distance") << 1 << "distance" << QVariant(0.18);
        QTest::newRow("swipe duration") << 1 << "duration" << QVariant(200);
        QTest::newRow("swipe release mode") << 1 << "releaseMode" << QVariant(0);
        QTest::newRow("macro at cursor") << 2 << "triggerAtCursor" << QVariant(false);
        QTest::newRow("anchor source") << 3 << "targetStickSource" << QVariant(0);
        QTest::newRow("anchor x") << 3 << "x" << QVariant(0.5);
        QTest::newRow("anchor y") << 3 << "y" << QVariant(0.5);
        QTest::newRow("cursor action") << 4 << "actionType" << QVariant(0);
        QTest::newRow("points") << 5 << "pointCount" << QVariant(2);
        QTest::newRow("hold") << 6 << "holdMs" << QVariant(30);
        QTest::newRow("x1") << 5 << "x1" << QVariant(0.45);
        QTest::newRow("y1") << 5 << "y1" << QVariant(0.5);
        QTest::newRow("x2") << 5 << "x2" << QVariant(0.55);
        QTest::newRow("y2") << 6 << "y2" << QVariant(0.5);
        QTest::newRow("x3") << 6 << "x3" << QVariant(0.5);
        QTest::newRow("y3") << 6 << "y3" << QVariant(0.4);
        QTest::newRow("look centre x") << 9 << "centerX" << QVariant(0.74);
        QTest::newRow("look centre y") << 9 << "centerY" << QVariant(0.5);
        QTest::newRow("look sensitivity") << 9 << "sensitivity" << QVariant(1.15);
        QTest::newRow("look high") << 9 << "highSensitivity" << QVariant(kDefaultHigh);
        QTest::newRow("look release") << 9 << "releaseButton" << QVariant(0);
        QTest::newRow("look key text") << 9 << "releaseKeyDisplay" << QVariant(QString());
        QTest::newRow("wheel distance") << 16 << "distance" << QVariant(0.18);
        QTest::newRow("wheel duration") << 16 << "duration" << QVariant(200);
        QTest::newRow("key stick centre x") << 17 << "centerX" << QVariant(0.2);
        QTest::newRow("key stick centre y") << 18 << "centerY" << QVariant(0.65);
        QTest::newRow("key stick radius") << 19 << "radius" << QVariant(0.1);
        QTest::newRow("key stick direction x") << 17 << "directionX" << QVariant(0.0);
        QTest::newRow("key stick direction y") << 17 << "directionY" << QVariant(-1.0);
        QTest::newRow("key stick hold") << 18 << "holdDelayMs" << QVariant(300);
        QTest::newRow("key stick click") << 19 << "clickIntervalMs" << QVariant(400);
        QTest::newRow("cast centre") << 20 << "centerY" << QVariant(0.5);
        QTest::newRow("cast radius") << 20 << "radius" << QVariant(0.12);
        QTest::newRow("cast aim origin") << 20 << "aimOriginX" << QVariant(0.5);
        QTest::newRow("cast mode") << 20 << "castMode" << QVariant(0);
        QTest::newRow("cast aim source") << 20 << "aimSource" << QVariant(0);
        QTest::newRow("cast right") << 20 << "castPointRightX" << QVariant(0.5);
        QTest::newRow("cast down right") << 20 << "castPointDownRightY" << QVariant(0.353553);
        QTest::newRow("cast down") << 20 << "castPointDownY" << QVariant(0.5);
        QTest::newRow("cast down left") << 20 << "castPointDownLeftX" << QVariant(-0.353553);
        QTest::newRow("cast left") << 20 << "castPointLeftX" << QVariant(-0.5);
        QTest::newRow("cast up left") << 20 << "castPointUpLeftY" << QVariant(-0.353553);
        QTest::newRow("cast up") << 20 << "castPointUpY" << QVariant(-0.5);
        QTest::newRow("cast up right") << 20 << "castPointUpRightX" << QVariant(0.353553);
        QTest::newRow("grid x") << 24 << "region.x" << QVariant(0.05);
        QTest::newRow("grid y") << 24 << "region.y" << QVariant(0.2);
        QTest::newRow("grid width") << 24 << "region.width" << QVariant(0.25);
        QTest::newRow("grid height") << 24 << "region.height" << QVariant(0.6);
        QTest::newRow("grid rows") << 24 << "rows" << QVariant(5);
        QTest::newRow("grid columns") << 24 << "columns" << QVariant(1);
        QTest::newRow("grid scroll rows") << 24 << "scrollRows" << QVariant(1.4);
        QTest::newRow("grid scroll time") << 24 << "scrollDurationMs" << QVariant(250);
    }
    void readingDefaults()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const QVariant value = valueAt(MappingItemData::fromVariantMap(type, {}).toVariantMap(type), key);
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
    }

    void readingBoundsAndConversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("expected");
        QTest::newRow("count as text") << 0 << QVariantMap{{"count", "3"}} << "count" << 3.0;
        QTest::newRow("count as letters") << 0 << QVariantMap{{"count", "abc"}} << "count" << 0.0;
        QTest::newRow("present null is zero")
            << 0 << QVariantMap{{"intervalMs", QVariant::fromValue(nullptr)}} << "intervalMs" << 0.0;
        QTest::newRow("touch has no bounds") << 0 << QVariantMap{{"x", 4.5}} << "x" << 4.5;
        QTest::newRow("points 7") << 5 << QVariantMap{{"pointCount", 7}} << "pointCount" << 3.0;
        QTest::newRow("points 3") << 5 << QVariantMap{{"pointCount", 3}} << "pointCount" << 3.0;
        QTest::newRow("points 1") << 5 << QVariantMap{{"pointCount", 1}} << "pointCount" << 2.0;
        QTest::newRow("points 0") << 6 << QVariantMap{{"pointCount", 0}} << "pointCount" << 2.0;
        QTest::newRow("points -4") << 6 << QVariantMap{{"pointCount", -4}} << "pointCount" << 2.0;
        QTest::newRow("hold 0") << 5 << QVariantMap{{"holdMs", 0}} << "holdMs" << 1.0;
        QTest::newRow("hold 5000") << 5 << QVariantMap{{"holdMs", 5000}} << "holdMs" << 5000.0;
        QTest::newRow("macro flag from number")
            << 2 << QVariantMap{{"triggerAtCursor", 1}} << "triggerAtCursor" << 1.0;
        QTest::newRow("high from sensitivity")
            << 9 << QVariantMap{{"sensitivity", 2.2}} << "highSensitivity" << 4.0;
        QTest::newRow("high from text sensitivity")
            << 9 << QVariantMap{{"sensitivity", "2.2"}} << "highSensitivity" << 4.0;
        QTest::newRow("high given")
            << 9 << QVariantMap{{"sensitivity", 2.2}, {"highSensitivity", 1.0}} << "highSensitivity"
            << 1.0;
        QTest::newRow("cast radius above") << 20 << QVariantMap{{"radius", 0.9}} << "radius" << 0.5;
        QTest::newRow("cast radius zero") << 20 << QVariantMap{{"radius", 0}} << "radius" << 0.01;
        QTest::newRow("cast mode 5") << 20 << QVariantMap{{"castMode", 5}} << "castMode" << 1.0;
        QTest::newRow("cast mode -2") << 20 << QVariantMap{{"castMode", -2}} << "castMode" << 0.0;
        QTest::newRow("aim source 3") << 20 << QVariantMap{{"aimSource", 3}} << "aimSource" << 1.0;
        QTest::newRow("cast point -3")
            << 20 << QVariantMap{{"castPointUpY", -3}} << "castPointUpY" << -1.0;
        QTest::newRow("cast point 2")
            << 20 << QVariantMap{{"castPointLeftX", 2}} << "castPointLeftX" << 1.0;
        QTest::newRow("cast centre 1.7") << 20 << QVariantMap{{"centerX", 1.7}} << "centerX" << 1.0;
        QTest::newRow("cast aim origin -1")
            << 20 << QVariantMap{{"aimOriginY", -1}} << "aimOriginY" << 0.0;
        QTest::newRow("cast not a number")
            << 20 << QVariantMap{{"centerX", std::numeric_limits<double>::quiet_NaN()}} << "centerX"
            << 0.0;
        const QVariantMap farRight{{"region", QVariantMap{{"x", 0.9}, {"width", 0.25}}}};
        QTest::newRow("grid x inside") << 24 << farRight << "region.x" << 0.75;
        QTest::newRow("grid width kept") << 24 << farRight << "region.width" << 0.25;
        QTest::newRow("grid width 0")
            << 24 << QVariantMap{{"region", QVariantMap{{"width", 0}}}} << "region.width" << 0.02;
        QTest::newRow("grid height 3")
            << 24 << QVariantMap{{"region", QVariantMap{{"height", 3}}}} << "region.height" << 1.0;
        QTest::newRow("grid y by clamped height")
            << 24 << QVariantMap{{"region", QVariantMap{{"y", 0.5}, {"height", 3}}}} << "region.y"
            << 0.0;
        QTest::newRow("grid region not a map")
            << 24 << QVariantMap{{"region", "wide"}} << "region.height" << 0.6;
        QTest::newRow("grid keys inside region ignored")
            << 24 << QVariantMap{{"region", QVariantMap{{"rows", 3}}}} << "rows" << 5.0;
        QTest::newRow("grid rows 0") << 24 << QVariantMap{{"rows", 0}} << "rows" << 1.0;
        QTest::newRow("grid rows 12") << 24 << QVariantMap{{"rows", 12}} << "rows" << 8.0;
        QTest::newRow("grid columns 9") << 24 << QVariantMap{{"columns", 9}} << "columns" << 4.0;
        QTest::newRow("grid scroll rows 5")
            << 24 << QVariantMap{{"scrollRows", 5}} << "scrollRows" << 3.0;
        QTest::newRow("grid scroll rows 0.1")
            << 24 << QVariantMap{{"scrollRows", 0.1}} << "scrollRows" << 0.2;
        QTest::newRow("grid scroll time 50")
            << 24 << QVariantMap{{"scrollDurationMs", 50}} << "scrollDurationMs" << 100.0;
        QTest::newRow("grid scroll time 9000")
            << 24 << QVariantMap{{"scrollDurationMs", 9000}} << "scrollDurationMs" << 2000.0;
    }
    void readingBoundsAndConversions()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, input);
        QFETCH(QString, key);
        QFETCH(double, expected);
        const QVariantMap written = MappingItemData::fromVariantMap(type, input).toVariantMap(type);
        QCOMPARE(valueAt(written, key).toDouble(), expected);
    }

    void mouseLookKeyInputTypeInference_data()
    {
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<int>("speedToggleInputType");
        QTest::addColumn<int>("releaseInputType");
        QTest::newRow("key code and text")
            << QVariantMap{{"speedToggleKeyCode", 81}, {"speedToggleKeyDisplay", "Q"}} << 1 << 0;
        QTest::newRow("text of blanks")
            << QVariantMap{{"speedToggleKeyCode", 81}, {"speedToggleKeyDisplay", "  "}} << 0 << 0;
        QTest::newRow("no key code")
            << QVariantMap{{"speedToggleKeyCode", 0}, {"speedToggleKeyDisplay", "Q"}} << 0 << 0;
        QTest::newRow("present input type wins")
            << QVariantMap{{"speedToggleInputType", 0},
                           {"speedToggleKeyCode", 81},
                           {"speedToggleKeyDisplay", "Q"}}
            << 0 << 0;
        QTest::newRow("release key")
            << QVariantMap{{"releaseKeyCode", 0x01000000}, {"releaseKeyDisplay", " Esc "}} << 0 << 1;
        QTest::newRow("release as mouse button")
            << QVariantMap{{"releaseInputType", 0}, {"releaseKeyCode", 65}, {"releaseKeyDisplay", "A"}}
            << 0 << 0;
    }
    void mouseLookKeyInputTypeInference()
    {
        QFETCH(QVariantMap, input);
        QFETCH(int, speedToggleInputType);
        QFETCH(int, releaseInputType);
        const MappingItemData data = MappingItemData::fromVariantMap(MIT_MOUSE_LOOK, input);
        QCOMPARE(data.mouseLook().speedToggleInputType, speedToggleInputType);
        QCOMPARE(data.mouseLook().releaseInputType, releaseInputType);
        // Key texts are kept as read, untrimmed.
        QCOMPARE(data.releaseKeyDisplay, input.value("releaseKeyDisplay").toString());
    }

    void wheelSwipeUsesOnlyDistanceAndDuration()
    {
        const MappingItemData data = MappingItemData::fromVariantMap(
            MIT_MOUSE_WHEEL_SWIPE, {{"startX", 0.4}, {"distance", 0.3}, {"duration", 90}});
        QCOMPARE(data.swipe().startX, MappingItemData().swipe().startX);
        const QVariantMap written = data.toVariantMap(MIT_MOUSE_WHEEL_SWIPE);
        QCOMPARE(sortedKeys(written), (QStringList{"distance", "duration"}));
        QCOMPARE(written.value("distance").toDouble(), 0.3);
        QCOMPARE(written.value("duration").toInt(), 90);
    }

    void emptyTouchMap()
    {
        const MappingItemData data = MappingItemData::fromVariantMap(MIT_TOUCH, {});
        const TouchActionData touch = data.touch();
        QCOMPARE(touch.x, 0.0);
        QCOMPARE(touch.y, 0.0);
        QCOMPARE(touch.count, 1);
        QCOMPARE(touch.intervalMs, 30);
        QCOMPARE(data.rumbleMode, 0);
        QCOMPARE(data.rumbleStrength, 1);
        QCOMPARE(sortedKeys(data.toVariantMap(MIT_TOUCH)), (QStringList{"count", "intervalMs", "x", "y"}));
    }

    void rumbleReading_data()
    {
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("strength");
        QTest::newRow("missing") << QVariantMap{} << 0 << 1;
        QTest::newRow("not a map") << QVariantMap{{"rumble", 2}} << 0 << 1;
        QTest::newRow("on press high")
            << QVariantMap{{"rumble", QVariantMap{{"mode", 1}, {"strength", 2}}}} << 1 << 2;
        QTest::newRow("while held low")
            << QVariantMap{{"rumble", QVariantMap{{"mode", 2}, {"strength", 0}}}} << 2 << 0;
        QTest::newRow("out of range")
            << QVariantMap{{"rumble", QVariantMap{{"mode", 3}, {"strength", 9}}}} << 0 << 1;
        QTest::newRow("mode without strength")
            << QVariantMap{{"rumble", QVariantMap{{"mode", "2"}}}} << 2 << 1;
        QTest::newRow("negative strength")
            << QVariantMap{{"rumble", QVariantMap{{"mode", 1}, {"strength", -1}}}} << 1 << 1;
    }
    void rumbleReading()
    {
        QFETCH(QVariantMap, input);
        QFETCH(int, mode);
        QFETCH(int, strength);
        MappingItemData data;
        data.setTouch({0.4, 0.6, 2, 10});
        const MappingItemData before = data;
        readRumbleFromVariantMap(data, input);
        QCOMPARE(data.rumbleMode, mode);
        QCOMPARE(data.rumbleStrength, strength);
        // Nothing else changes.
        data.rumbleMode = before.rumbleMode;
        data.rumbleStrength = before.rumbleStrength;
        QVERIFY(data == before);
        // Every type reads the rumble settings.
        for (int type : {0, 7, 11, 23, 24}) {
            const MappingItemData read = MappingItemData::fromVariantMap(type, input);
            QCOMPARE(read.rumbleMode, mode);
            QCOMPARE(read.rumbleStrength, strength);
        }
    }

    void rumbleWriting()
    {
        MappingItemData data;
        data.rumbleStrength = 2;
        QVERIFY(!data.toVariantMap(MIT_SWITCH_LAYER).contains("rumble"));
        data.rumbleMode = 2;
        data.rumbleStrength = 0;
        for (int type : {7, 8, 10, 23}) {
            const QVariantMap map = data.toVariantMap(type);
            QCOMPARE(sortedKeys(map), QStringList{"rumble"});
            QCOMPARE(map.value("rumble").toMap(), (QVariantMap{{"mode", 2}, {"strength", 0}}));
        }
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("map");
        const QVariantMap rumble{{"mode", 1}, {"strength", 2}};
        QTest::newRow("touch") << 0
                               << QVariantMap{{"x", 0.31}, {"y", 0.72}, {"count", 3},
                                              {"intervalMs", 55}, {"rumble", rumble}};
        QTest::newRow("swipe") << 1
                               << QVariantMap{{"startX", 0.1},  {"startY", 0.2},    {"endX", 0.3},
                                              {"endY", 0.4},    {"distance", 0.25}, {"duration", 350},
                                              {"releaseMode", 1}};
        QTest::newRow("macro") << 2 << QVariantMap{{"triggerAtCursor", true}};
        QTest::newRow("stick anchor")
            << 3 << QVariantMap{{"targetStickSource", 1}, {"x", 0.2}, {"y", 0.8}};
        QTest::newRow("cursor action") << 4 << QVariantMap{{"targetStickSource", 1}, {"actionType", 1}};
        QTest::newRow("multi touch")
            << 5
            << QVariantMap{{"pointCount", 3}, {"holdMs", 80}, {"x1", 0.1}, {"y1", 0.2}, {"x2", 0.3},
                           {"y2", 0.4},       {"x3", 0.5},    {"y3", 0.6}};
        QTest::newRow("cycle touch")
            << 6
            << QVariantMap{{"pointCount", 2}, {"holdMs", 1}, {"x1", 0.9}, {"y1", 0.8}, {"x2", 0.7},
                           {"y2", 0.6},       {"x3", 0.5},   {"y3", 0.4}, {"rumble", rumble}};
        QTest::newRow("mouse look")
            << 9
            << QVariantMap{{"centerX", 0.7},
                           {"centerY", 0.45},
                           {"sensitivity", 1.3},
                           {"highSensitivity", 2.6},
                           {"speedToggleButton", 3},
                           {"speedToggleInputType", 1},
                           {"speedToggleKeyCode", 81},
                           {"speedToggleKeyModifiers", 0x02000000},
                           {"speedToggleKeyDisplay", "Shift+Q"},
                           {"releaseInputType", 0},
                           {"releaseButton", 4},
                           {"releaseKeyCode", 0},
                           {"releaseKeyModifiers", 0},
                           {"releaseKeyDisplay", ""}};
        QTest::newRow("wheel swipe") << 16 << QVariantMap{{"distance", 0.05}, {"duration", 120}};
        QTest::newRow("keyboard stick")
            << 18
            << QVariantMap{{"centerX", 0.15},   {"centerY", 0.7},     {"radius", 0.09},
                           {"directionX", -1.0}, {"directionY", 0.0},  {"holdDelayMs", 250},
                           {"clickIntervalMs", 350}};
        QTest::newRow("mouse-directed cast")
            << 20
            << QVariantMap{{"centerX", 0.8},
                           {"centerY", 0.75},
                           {"radius", 0.2},
                           {"aimOriginX", 0.5},
                           {"aimOriginY", 0.55},
                           {"castMode", 1},
                           {"aimSource", 1},
                           {"castPointRightX", 0.45},
                           {"castPointRightY", 0.01},
                           {"castPointDownRightX", 0.3},
                           {"castPointDownRightY", 0.31},
                           {"castPointDownX", -0.02},
                           {"castPointDownY", 0.48},
                           {"castPointDownLeftX", -0.33},
                           {"castPointDownLeftY", 0.34},
                           {"castPointLeftX", -0.47},
                           {"castPointLeftY", 0.03},
                           {"castPointUpLeftX", -0.36},
                           {"castPointUpLeftY", -0.35},
                           {"castPointUpX", 0.0},
                           {"castPointUpY", -0.52},
                           {"castPointUpRightX", 0.353553},
                           {"castPointUpRightY", -0.353553}};
        QTest::newRow("grid select")
            << 24
            << QVariantMap{{"region", QVariantMap{{"x", 0.1}, {"y", 0.15}, {"width", 0.3}, {"height", 0.7}}},
                           {"rows", 6},
                           {"columns", 2},
                           {"scrollRows", 2.5},
                           {"scrollDurationMs", 400},
                           {"rumble", rumble}};
    }
    void settingsRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, map);
        const MappingItemData data = MappingItemData::fromVariantMap(type, map);
        const QVariantMap written = data.toVariantMap(type);
        QCOMPARE(asJson(written), asJson(map));
        // Read back from JSON text, the record is the same byte for byte.
        QVERIFY(MappingItemData::fromVariantMap(type, throughJsonText(written)) == data);
    }

    void stickParamsDefaults()
    {
        MappingItemData data;
        readStickParamsFromVariantMap(data, {});
        const GamepadStickParams p = data.stickParams();
        QCOMPARE(p.centerX, 0.5);
        QCOMPARE(p.centerY, 0.5);
        QCOMPARE(p.radius, 0.12);
        QCOMPARE(p.deadzone, 0.15);
        QCOMPARE(p.sensitivity, 1.0);
        QCOMPARE(p.highSensitivity, 1.8181818181818181);
        QCOMPARE(p.axisAssistAngleDegrees, 0.0);
        QCOMPARE(p.holdDelayMs, 300);
        QCOMPARE(p.clickIntervalMs, 120);
        QCOMPARE(p.cursorSpeed, 1.0);
        for (int v : {p.cursorToggleButton, p.speedToggleButton, p.speedToggleAxisValue,
                      p.cursorClickButton, p.cursorClickAxisValue, p.activationButton,
                      p.activationAxisValue, p.calibrationButton})
            QCOMPARE(v, -1);
        for (int v : {p.speedToggleInputType, p.clickInputType, p.activationInputType})
            QCOMPARE(v, 0);
    }

    void stickParamsHaveNoBounds()
    {
        MappingItemData data;
        readStickParamsFromVariantMap(data, {{"sensitivity", 1.1}});
        QCOMPARE(data.stickParams().highSensitivity, 2.0);
        readStickParamsFromVariantMap(data, {{"sensitivity", 1.1}, {"highSensitivity", 0.4}});
        QCOMPARE(data.stickParams().highSensitivity, 0.4);
        readStickParamsFromVariantMap(data, {{"radius", 3}, {"deadzone", -1}, {"holdDelayMs", "x"}});
        QCOMPARE(data.stickParams().radius, 3.0);
        QCOMPARE(data.stickParams().deadzone, -1.0);
        QCOMPARE(data.stickParams().holdDelayMs, 0);
    }

    void stickParamsRoundTripAndNoRumble()
    {
        const QVariantMap map{{"centerX", 0.25},
                              {"centerY", 0.7},
                              {"radius", 0.14},
                              {"deadzone", 0.1},
                              {"sensitivity", 1.4},
                              {"highSensitivity", 2.9},
                              {"axisAssistAngleDegrees", 12.5},
                              {"holdDelayMs", 260},
                              {"clickIntervalMs", 90},
                              {"cursorSpeed", 1.6},
                              {"cursorToggleButton", 8},
                              {"speedToggleButton", 7},
                              {"speedToggleInputType", 1},
                              {"speedToggleAxisValue", 4},
                              {"cursorClickButton", 0},
                              {"clickInputType", 1},
                              {"cursorClickAxisValue", 5},
                              {"activationButton", 9},
                              {"activationInputType", 0},
                              {"activationAxisValue", -1},
                              {"calibrationButton", 3}};
        MappingItemData data;
        data.rumbleMode = 2;
        data.releaseKeyDisplay = "Esc";
        readStickParamsFromVariantMap(data, map);
        QCOMPARE(data.rumbleMode, 2);
        QCOMPARE(data.releaseKeyDisplay, QString("Esc"));
        const QVariantMap written = stickParamsToVariantMap(data);
        QCOMPARE(written.size(), 21);
        QVERIFY(!written.contains("rumble"));
        QCOMPARE(asJson(written), asJson(map));
    }

    void stickFieldKeySets()
    {
        QCOMPARE(stickButtonFieldKeys(),
                 (QSet<QString>{"cursorToggleButton", "speedToggleButton", "cursorClickButton",
                                "activationButton", "calibrationButton"}));
        QCOMPARE(stickAxisValueFieldKeys(),
                 (QSet<QString>{"speedToggleAxisValue", "cursorClickAxisValue", "activationAxisValue"}));
        QVERIFY(!stickButtonFieldKeys().contains("speedToggleInputType"));
        QVERIFY(!stickAxisValueFieldKeys().contains("speedToggleInputType"));
        QCOMPARE(&stickButtonFieldKeys(), &stickButtonFieldKeys());
    }
};

KORVAN_TEST_MAIN(TestMappingItemData)
#include "tst_mappingitemdata.moc"
