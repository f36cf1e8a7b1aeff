// A group's stream and layout settings: the setters' rules, logs and signal
// order, how a change reaches the phones and the stored entry, and reading
// an entry back, older files included.

#include "GroupTestSupport.h"

#include "app/KorvanLogging.h"
#include "device/scrcpy/ServerParams.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

#include <functional>

using namespace GroupTest;

namespace {

// The names of the group's settings signals, in the order they fire.
struct SignalOrder
{
    explicit SignalOrder(DeviceGroup &group)
    {
        const auto track = [this, &group](auto signal, const char *name) {
            QObject::connect(&group, signal, &group, [this, name] { names << QLatin1String(name); });
        };
        track(&DeviceGroup::maxSizeChanged, "maxSize");
        track(&DeviceGroup::maxFPSChanged, "maxFPS");
        track(&DeviceGroup::bitRateChanged, "bitRate");
        track(&DeviceGroup::keyframeIntervalChanged, "keyframeInterval");
        track(&DeviceGroup::maxSizeBigViewChanged, "maxSizeBigView");
        track(&DeviceGroup::maxFPSBigViewChanged, "maxFPSBigView");
        track(&DeviceGroup::bitRateBigViewChanged, "bitRateBigView");
        track(&DeviceGroup::cellWidthChanged, "cellWidth");
        track(&DeviceGroup::layoutModeChanged, "layoutMode");
        track(&DeviceGroup::devicesPerRowChanged, "devicesPerRow");
        track(&DeviceGroup::aspectRatioChanged, "aspectRatio");
        track(&DeviceGroup::showControlButtonsChanged, "showControlButtons");
        track(&DeviceGroup::orientationChanged, "orientation");
        track(&DeviceGroup::bigViewWidthChanged, "bigViewWidth");
        track(&DeviceGroup::settingsChanged, "settings");
    }
    QStringList names;
};

using Setter = std::function<void(DeviceGroup &)>;
using Getter = std::function<QVariant(const DeviceGroup &)>;

QJsonObject settingsOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Getter)

class TestDeviceGroupSettings : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;

private Q_SLOTS:
    void initTestCase()
    {
        m_adb.fallback(QString());
        KorvanLogging::setDiagnosticsEnabled(true);
    }
    void cleanup() { settle(); }

    // Each setter: the value its rule stores from a start value, and what a
    // repeat of the same call does (nothing).
    void setterRules_data()
    {
        QTest::addColumn<Setter>("prepare");
        QTest::addColumn<Setter>("set");
        QTest::addColumn<Getter>("get");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("log");

        const Setter none = [](DeviceGroup &) {};
        QTest::newRow("maxSize") << none << Setter([](DeviceGroup &g) { g.setMaxSize(-5); })
                                 << Getter([](const DeviceGroup &g) { return g.maxSize(); }) << QVariant(-5)
                                 << "maxSize" << "DeviceGroup::setMaxSize: -5 for group: \"G\"";
        QTest::newRow("maxFPS") << none << Setter([](DeviceGroup &g) { g.setMaxFPS(30); })
                                << Getter([](const DeviceGroup &g) { return g.maxFPS(); }) << QVariant(30)
                                << "maxFPS" << "DeviceGroup::setMaxFPS: 30 for group: \"G\"";
        QTest::newRow("bitRate") << none << Setter([](DeviceGroup &g) { g.setBitRate(4000000); })
                                 << Getter([](const DeviceGroup &g) { return g.bitRate(); }) << QVariant(4000000)
                                 << "bitRate" << "DeviceGroup::setBitRate: 4000000 for group: \"G\"";
        QTest::newRow("keyframe 7 on 10")
            << Setter([](DeviceGroup &g) { g.setKeyframeInterval(10); })
            << Setter([](DeviceGroup &g) { g.setKeyframeInterval(7); })
            << Getter([](const DeviceGroup &g) { return g.keyframeInterval(); }) << QVariant(30) << "keyframeInterval"
            << "DeviceGroup::setKeyframeInterval: 30 for group: \"G\"";
        QTest::newRow("keyframe 5") << none << Setter([](DeviceGroup &g) { g.setKeyframeInterval(5); })
                                    << Getter([](const DeviceGroup &g) { return g.keyframeInterval(); })
                                    << QVariant(5) << "keyframeInterval"
                                    << "DeviceGroup::setKeyframeInterval: 5 for group: \"G\"";
        QTest::newRow("maxSizeBigView") << none << Setter([](DeviceGroup &g) { g.setMaxSizeBigView(1920); })
                                        << Getter([](const DeviceGroup &g) { return g.maxSizeBigView(); })
                                        << QVariant(1920) << "maxSizeBigView"
                                        << "DeviceGroup::setMaxSizeBigView: 1920 for group: \"G\"";
        QTest::newRow("maxFPSBigView") << none << Setter([](DeviceGroup &g) { g.setMaxFPSBigView(120); })
                                       << Getter([](const DeviceGroup &g) { return g.maxFPSBigView(); })
                                       << QVariant(120) << "maxFPSBigView"
                                       << "DeviceGroup::setMaxFPSBigView: 120 for group: \"G\"";
        QTest::newRow("bitRateBigView") << none << Setter([](DeviceGroup &g) { g.setBitRateBigView(16000000); })
                                        << Getter([](const DeviceGroup &g) { return g.bitRateBigView(); })
                                        << QVariant(16000000) << "bitRateBigView"
                                        << "DeviceGroup::setBitRateBigView: 16000000 for group: \"G\"";
        QTest::newRow("bigViewWidth") << none << Setter([](DeviceGroup &g) { g.setBigViewWidth(420); })
                                      << Getter([](const DeviceGroup &g) { return g.bigViewWidth(); })
                                      << QVariant(420) << "bigViewWidth"
                                      << "DeviceGroup::setBigViewWidth: 420 for group: \"G\"";
        QTest::newRow("cellWidth") << none << Setter([](DeviceGroup &g) { g.setCellWidth(0); })
                                   << Getter([](const DeviceGroup &g) { return g.cellWidth(); }) << QVariant(0)
                                   << "cellWidth" << QString();
        QTest::newRow("devicesPerRow 0") << none << Setter([](DeviceGroup &g) { g.setDevicesPerRow(0); })
                                         << Getter([](const DeviceGroup &g) { return g.devicesPerRow(); })
                                         << QVariant(1) << "devicesPerRow" << QString();
        QTest::newRow("devicesPerRow 15") << none << Setter([](DeviceGroup &g) { g.setDevicesPerRow(15); })
                                          << Getter([](const DeviceGroup &g) { return g.devicesPerRow(); })
                                          << QVariant(10) << "devicesPerRow" << QString();
        QTest::newRow("aspectRatio -1") << none << Setter([](DeviceGroup &g) { g.setAspectRatio(-1); })
                                        << Getter([](const DeviceGroup &g) { return g.aspectRatio(); })
                                        << QVariant(16.0 / 9.0) << "aspectRatio" << QString();
        QTest::newRow("aspectRatio 0") << none << Setter([](DeviceGroup &g) { g.setAspectRatio(0); })
                                       << Getter([](const DeviceGroup &g) { return g.aspectRatio(); })
                                       << QVariant(16.0 / 9.0) << "aspectRatio" << QString();
        QTest::newRow("layoutMode") << none
                                    << Setter([](DeviceGroup &g) { g.setLayoutMode(DeviceGroup::AutoColumns); })
                                    << Getter([](const DeviceGroup &g) { return int(g.layoutMode()); })
                                    << QVariant(1) << "layoutMode" << QString();
        QTest::newRow("showControlButtons") << none
                                            << Setter([](DeviceGroup &g) { g.setShowControlButtons(false); })
                                            << Getter([](const DeviceGroup &g) { return g.showControlButtons(); })
                                            << QVariant(false) << "showControlButtons" << QString();
    }
    void setterRules()
    {
        QFETCH(Setter, prepare);
        QFETCH(Setter, set);
        QFETCH(Getter, get);
        QFETCH(QVariant, expected);
        QFETCH(QString, signal);
        QFETCH(QString, log);

        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        prepare(group);
        SignalOrder order(group);
        KorvanTest::LogCapture capture;
        set(group);
        QCOMPARE(get(group), expected);
        QCOMPARE(order.names, (QStringList{QStringLiteral("settings"), signal}));
        const QStringList setterLines = capture.lines().filter(QStringLiteral("DeviceGroup::set"));
        if (log.isEmpty())
            QVERIFY2(setterLines.isEmpty(), qPrintable(setterLines.join('\n')));
        else
            QCOMPARE(setterLines, QStringList{log});

        // The same call again stores nothing, logs nothing, says nothing.
        order.names.clear();
        capture.clear();
        set(group);
        QCOMPARE(get(group), expected);
        QCOMPARE(order.names, QStringList());
        QVERIFY(capture.lines().filter(QStringLiteral("DeviceGroup::set")).isEmpty());
    }

    void invalidKeyframeIntervalLeavesThirtyAlone()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        SignalOrder order(group);
        group.setKeyframeInterval(7);
        group.setKeyframeInterval(0);
        QCOMPARE(group.keyframeInterval(), 30);
        QCOMPARE(order.names, QStringList());
    }

    void aspectRatioComparesFuzzily()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        group.setAspectRatio(2.0);
        SignalOrder order(group);
        group.setAspectRatio(2.0 + 1e-15);
        QCOMPARE(group.aspectRatio(), 2.0);
        QCOMPARE(order.names, QStringList());
        group.setAspectRatio(2.0 + 1e-6);
        QCOMPARE(order.names, (QStringList{"settings", "aspectRatio"}));
    }

    void orientationSwitchesThePerOrientationValues()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        group.setCellWidth(180);
        group.setDevicesPerRow(6);
        group.setBigViewWidth(350);

        SignalOrder order(group);
        group.setOrientation(DeviceGroup::Landscape);
        // Landscape still holds its defaults; the four signals fire anyway.
        QCOMPARE(order.names,
                 (QStringList{"settings", "orientation", "cellWidth", "devicesPerRow", "bigViewWidth"}));
        QCOMPARE(group.cellWidth(), 220);
        QCOMPARE(group.devicesPerRow(), 4);
        QCOMPARE(group.bigViewWidth(), 300);

        group.setDevicesPerRow(15);
        QCOMPARE(group.devicesPerRow(), 10);
        group.setOrientation(DeviceGroup::Portrait);
        QCOMPARE(group.cellWidth(), 180);
        QCOMPARE(group.devicesPerRow(), 6);
        QCOMPARE(group.bigViewWidth(), 350);

        // Equal values on both sides: the four signals still fire.
        DeviceGroup plain;
        plain.setName(QStringLiteral("P"));
        SignalOrder plainOrder(plain);
        plain.setOrientation(DeviceGroup::Landscape);
        QCOMPARE(plainOrder.names,
                 (QStringList{"settings", "orientation", "cellWidth", "devicesPerRow", "bigViewWidth"}));
    }

    void unnamedGroupStoresButNeitherSavesNorPushes()
    {
        DeviceGroup group;
        Device *phone = addPhone(group, QStringLiteral("S1"));
        SignalOrder order(group);
        KorvanTest::LogCapture capture;
        group.setMaxSize(720);
        QCOMPARE(group.maxSize(), 720);
        QCOMPARE(order.names, QStringList{"maxSize"});
        QCOMPARE(phone->serverParamsSmallView()->maxSize(), 1280);
        QVERIFY(capture.lines().filter(QStringLiteral("DeviceGroup::saveSettings: group name is empty, skipping save"))
                    .size()
                == 1);
    }

    void savePushesToEveryPhone()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        Device *a = addPhone(group, QStringLiteral("A"));
        Device *b = addPhone(group, QStringLiteral("B"));
        group.setMaxSize(720);
        group.setMaxFPS(25);
        group.setBitRate(2000000);
        group.setKeyframeInterval(2);
        group.setMaxSizeBigView(1600);
        group.setMaxFPSBigView(90);
        group.setBitRateBigView(12000000);
        for (Device *phone : {a, b}) {
            QCOMPARE(phone->serverParamsSmallView()->maxSize(), 720);
            QCOMPARE(phone->serverParamsSmallView()->maxFps(), 25);
            QCOMPARE(phone->serverParamsSmallView()->bitRate(), 2000000);
            QCOMPARE(phone->serverParamsSmallView()->keyframeInterval(), 2);
            QCOMPARE(phone->serverParamsBigView()->maxSize(), 1600);
            QCOMPARE(phone->serverParamsBigView()->maxFps(), 90);
            QCOMPARE(phone->serverParamsBigView()->bitRate(), 12000000);
            QCOMPARE(phone->serverParamsBigView()->keyframeInterval(), 2);
        }

        // Pushing again changes nothing and announces nothing.
        QSignalSpy settings(&group, &DeviceGroup::settingsChanged);
        a->serverParamsSmallView()->setMaxSize(100);
        group.applySettingsToAllDevices();
        QCOMPARE(a->serverParamsSmallView()->maxSize(), 720);
        QCOMPARE(settings.size(), 0);
    }

    void toJsonWritesTheCurrentOrientation()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("Farm"));
        group.setGroupId(QStringLiteral("11111111-2222-3333-4444-555555555555"));
        group.setOwnerUserId(QStringLiteral("user-7"));
        group.setCellWidth(180);
        group.setOrientation(DeviceGroup::Landscape);
        group.setCellWidth(260);
        group.setDevicesPerRow(3);
        group.setBigViewWidth(500);
        group.setLayoutMode(DeviceGroup::AutoColumns);
        group.setAspectRatio(1.7);
        rememberOrder(group, {QStringLiteral("B"), QStringLiteral("A")});

        const QJsonObject entry = group.toJson();
        QCOMPARE(entry.value("groupId").toString(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
        QCOMPARE(entry.value("ownerUserId").toString(), QStringLiteral("user-7"));
        QCOMPARE(entry.value("name").toString(), QStringLiteral("Farm"));
        const QJsonObject expected = settingsOf(R"({
            "maxSize": 1280, "maxFPS": 60, "bitRate": 8000000, "keyframeInterval": 30,
            "keyframeIntervalDefaultRevision": 2,
            "maxSizeBigView": 1280, "maxFPSBigView": 60, "bitRateBigView": 8000000,
            "cellWidth": 260, "portraitCellWidth": 180, "landscapeCellWidth": 260,
            "layoutMode": 1,
            "devicesPerRow": 3, "portraitDevicesPerRow": 4, "landscapeDevicesPerRow": 3,
            "aspectRatio": 1.7, "showControlButtons": true, "orientation": 1,
            "bigViewWidth": 500, "portraitBigViewWidth": 300, "landscapeBigViewWidth": 500,
            "deviceOrder": ["B", "A"]
        })");
        QCOMPARE(entry.value("settings").toObject(), expected);
        QCOMPARE(entry.keys().size(), 4);
    }

    void loadSettingsRoundTripsEveryKey()
    {
        DeviceGroup source;
        source.setName(QStringLiteral("Src"));
        source.setShowControlButtons(false);
        source.setMaxSize(960);
        source.setMaxFPS(24);
        source.setBitRate(3000000);
        source.setKeyframeInterval(5);
        source.setMaxSizeBigView(1920);
        source.setMaxFPSBigView(50);
        source.setBitRateBigView(9000000);
        source.setCellWidth(190);
        source.setDevicesPerRow(7);
        source.setBigViewWidth(310);
        source.setLayoutMode(DeviceGroup::AutoColumns);
        source.setAspectRatio(1.7);
        source.setOrientation(DeviceGroup::Landscape);
        source.setCellWidth(240);
        source.setDevicesPerRow(2);
        source.setBigViewWidth(640);
        rememberOrder(source, {QStringLiteral("X"), QStringLiteral("Y")});
        const QJsonObject stored = source.toJson().value("settings").toObject();

        // Through the file's text, as a restart reads it.
        const QJsonObject reread =
            QJsonDocument::fromJson(QJsonDocument(stored).toJson(QJsonDocument::Indented)).object();
        DeviceGroup target;
        target.setName(QStringLiteral("Src"));
        QSignalSpy saved(&target, &DeviceGroup::settingsChanged);
        target.loadSettings(reread);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(target.toJson().value("settings").toObject(), stored);
        QCOMPARE(target.aspectRatio(), 1.7);
        QCOMPARE(target.keyframeInterval(), 5);
        QCOMPARE(target.deviceOrder(), (QStringList{"X", "Y"}));
    }

    void loadSettingsSignalOrder()
    {
        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        SignalOrder order(group);
        group.loadSettings({});
        QCOMPARE(order.names,
                 (QStringList{"maxSize", "maxFPS", "bitRate", "keyframeInterval", "maxSizeBigView", "maxFPSBigView",
                              "bitRateBigView", "cellWidth", "layoutMode", "devicesPerRow", "aspectRatio",
                              "showControlButtons", "orientation", "bigViewWidth"}));
    }

    // One "settings" object in, the values read.
    void loadSettingsReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        const QByteArray defaults = R"({"maxSize":1280,"maxFPS":60,"bitRate":8000000,"keyframeInterval":30,)"
                                    R"("maxSizeBigView":1280,"maxFPSBigView":60,"bitRateBigView":8000000,)"
                                    R"("portraitCellWidth":220,"landscapeCellWidth":220,"layoutMode":0,)"
                                    R"("portraitDevicesPerRow":4,"landscapeDevicesPerRow":4,"aspectRatio":2.2222,)"
                                    R"("showControlButtons":true,"orientation":0,)"
                                    R"("portraitBigViewWidth":300,"landscapeBigViewWidth":300,"deviceOrder":[]})";
        QTest::newRow("empty object") << QByteArray("{}") << QString::fromLatin1(defaults);
        QTest::newRow("old file drops the 5 s interval")
            << QByteArray(R"({"keyframeInterval":5})") << QStringLiteral("keyframeInterval=30");
        QTest::newRow("revision 1 drops the 5 s interval")
            << QByteArray(R"({"keyframeInterval":5,"keyframeIntervalDefaultRevision":1})")
            << QStringLiteral("keyframeInterval=30");
        QTest::newRow("revision 2 keeps 5")
            << QByteArray(R"({"keyframeInterval":5,"keyframeIntervalDefaultRevision":2})")
            << QStringLiteral("keyframeInterval=5");
        QTest::newRow("old file keeps 10") << QByteArray(R"({"keyframeInterval":10})")
                                           << QStringLiteral("keyframeInterval=10");
        QTest::newRow("invalid interval") << QByteArray(R"({"keyframeInterval":7,"keyframeIntervalDefaultRevision":2})")
                                          << QStringLiteral("keyframeInterval=30");
        QTest::newRow("cellWidth serves both")
            << QByteArray(R"({"cellWidth":180})") << QStringLiteral("portraitCellWidth=180,landscapeCellWidth=180");
        QTest::newRow("own keys win")
            << QByteArray(R"({"cellWidth":180,"landscapeCellWidth":250})")
            << QStringLiteral("portraitCellWidth=180,landscapeCellWidth=250");
        QTest::newRow("devicesPerRow 0 clamps both")
            << QByteArray(R"({"devicesPerRow":0})")
            << QStringLiteral("portraitDevicesPerRow=1,landscapeDevicesPerRow=1");
        QTest::newRow("per-orientation rows clamp")
            << QByteArray(R"({"devicesPerRow":5,"portraitDevicesPerRow":40,"landscapeDevicesPerRow":-2})")
            << QStringLiteral("portraitDevicesPerRow=10,landscapeDevicesPerRow=1");
        QTest::newRow("bigViewWidth serves both")
            << QByteArray(R"({"bigViewWidth":280})")
            << QStringLiteral("portraitBigViewWidth=280,landscapeBigViewWidth=280");
        QTest::newRow("non-integral counts as missing")
            << QByteArray(R"({"maxSize":720.5,"maxFPS":"30","bitRate":true,"cellWidth":1e12})")
            << QStringLiteral("maxSize=1280,maxFPS=60,bitRate=8000000,portraitCellWidth=220");
        QTest::newRow("aspect ratio is a fraction")
            << QByteArray(R"({"aspectRatio":1.7})") << QStringLiteral("aspectRatio=1.7000");
        QTest::newRow("aspect ratio not range-checked")
            << QByteArray(R"({"aspectRatio":-3})") << QStringLiteral("aspectRatio=-3.0000");
        QTest::newRow("aspect ratio mistyped") << QByteArray(R"({"aspectRatio":"wide"})")
                                               << QStringLiteral("aspectRatio=2.2222");
        QTest::newRow("showControlButtons mistyped")
            << QByteArray(R"({"showControlButtons":0})") << QStringLiteral("showControlButtons=true");
        QTest::newRow("showControlButtons false")
            << QByteArray(R"({"showControlButtons":false})") << QStringLiteral("showControlButtons=false");
        QTest::newRow("orientation and layout kept as read")
            << QByteArray(R"({"orientation":1,"layoutMode":1})") << QStringLiteral("orientation=1,layoutMode=1");
        QTest::newRow("device order: blanks and repeats dropped")
            << QByteArray(R"({"deviceOrder":["A","","B","A",7]})") << QStringLiteral("deviceOrder=A|B");
        QTest::newRow("device order not an array")
            << QByteArray(R"({"deviceOrder":"A"})") << QStringLiteral("deviceOrder=");
    }
    void loadSettingsReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);

        DeviceGroup group;
        group.setName(QStringLiteral("G"));
        rememberOrder(group, {QStringLiteral("OLD")});
        group.loadSettings(settingsOf(json));
        const QJsonObject written = group.toJson().value("settings").toObject();

        QJsonObject want;
        if (expected.startsWith('{')) {
            want = settingsOf(expected.toLatin1());
        } else {
            for (const QString &pair : expected.split(',')) {
                const QString key = pair.section('=', 0, 0);
                const QString value = pair.section('=', 1);
                if (key == "deviceOrder")
                    want.insert(key, QJsonArray::fromStringList(value.isEmpty() ? QStringList() : value.split('|')));
                else if (value == "true" || value == "false")
                    want.insert(key, value == "true");
                else
                    want.insert(key, value.toDouble());
            }
        }
        for (auto it = want.constBegin(); it != want.constEnd(); ++it) {
            const QJsonValue got = written.value(it.key());
            if (it.key() == "aspectRatio")
                QVERIFY2(qAbs(got.toDouble() - it.value().toDouble()) < 1e-4, qPrintable(it.key()));
            else
                QVERIFY2(got == it.value(), qPrintable(it.key() + " = " + QJsonDocument(QJsonObject{{"v", got}}).toJson(QJsonDocument::Compact)));
        }
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceGroupSettings)
#include "tst_devicegroupsettings.moc"
