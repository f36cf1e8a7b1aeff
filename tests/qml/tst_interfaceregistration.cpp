#include "app/AppConfig.h"
#include "app/ClipboardHelper.h"
#include "app/ColorManager.h"
#include "app/DesktopUpdateManager.h"
#include "app/DeviceSettings.h"
#include "app/WindowGeometryBridge.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/CommonPhraseManager.h"
#include "macro/MacroManager.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>

#include <type_traits>

namespace {

std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errorString();
    return object;
}

QObject *singleton(QQmlEngine &engine, const char *name)
{
    const auto object = create(engine, "import QtQml\nimport Korvan 1.0\nQtObject { property QtObject s: "
                                           + QByteArray(name) + " }");
    return object ? object->property("s").value<QObject *>() : nullptr;
}

} // namespace

class InterfaceRegistrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanQml::registerInterfaceTypes(); }

    void singletonsAreTheProgramsInstances_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QObject *>("instance");
        QTest::newRow("AppConfig") << QByteArray("AppConfig") << static_cast<QObject *>(AppConfig::instance());
        QTest::newRow("DesktopUpdateManager")
            << QByteArray("DesktopUpdateManager") << static_cast<QObject *>(DesktopUpdateManager::instance());
        QTest::newRow("DeviceSettings") << QByteArray("DeviceSettings")
                                        << static_cast<QObject *>(DeviceSettings::instance());
        QTest::newRow("ColorManager") << QByteArray("ColorManager") << static_cast<QObject *>(ColorManager::instance());
        QTest::newRow("WindowGeometryBridge")
            << QByteArray("WindowGeometryBridge") << static_cast<QObject *>(WindowGeometryBridge::instance());
        QTest::newRow("ClipboardHelper") << QByteArray("ClipboardHelper")
                                         << static_cast<QObject *>(ClipboardHelper::instance());
        QTest::newRow("KeyMappingProfileManager")
            << QByteArray("KeyMappingProfileManager") << static_cast<QObject *>(KeyMappingProfileManager::instance());
        QTest::newRow("MacroManager") << QByteArray("MacroManager") << static_cast<QObject *>(MacroManager::instance());
        QTest::newRow("CommonPhraseManager")
            << QByteArray("CommonPhraseManager") << static_cast<QObject *>(CommonPhraseManager::instance());
    }
    void singletonsAreTheProgramsInstances()
    {
        QFETCH(QByteArray, name);
        QFETCH(QObject *, instance);
        QPointer<QObject> guard(instance);
        {
            QQmlEngine first;
            QCOMPARE(singleton(first, name.constData()), instance);
        }
        // The engine is gone; the instance is not, and the next engine gets it too.
        QVERIFY(guard);
        QQmlEngine second;
        QCOMPARE(singleton(second, name.constData()), instance);
    }

    // The program's singleton classes carry the module's element and
    // singleton markers; the profile store is never made by the engine,
    // which has no way to construct it without arguments.
    void singletonClassesCarryTheirMarkers()
    {
        for (const QMetaObject *meta : {&ColorManager::staticMetaObject, &WindowGeometryBridge::staticMetaObject,
                                        &KeyMappingProfileManager::staticMetaObject}) {
            const auto info = [meta](const char *name) {
                const int index = meta->indexOfClassInfo(name);
                return index < 0 ? QByteArray() : QByteArray(meta->classInfo(index).value());
            };
            QVERIFY2(info("QML.Element") == "auto", meta->className());
            QVERIFY2(info("QML.Singleton") == "true", meta->className());
        }
        QVERIFY(!std::is_default_constructible_v<KeyMappingProfileManager>);
    }

    void creatableTypes_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("DeviceGroup") << QByteArray("DeviceGroup {}") << QByteArray("DeviceGroup");
        QTest::newRow("Controller") << QByteArray("Controller {}") << QByteArray("Controller");
        QTest::newRow("ServerParams") << QByteArray("ServerParams { maxSize: 1280 }") << QByteArray("ServerParams");
        QTest::newRow("KeyMappingProfile") << QByteArray("KeyMappingProfile {}") << QByteArray("KeyMappingProfile");
        QTest::newRow("MacroProfile") << QByteArray("MacroProfile { name: \"Farm\"; repeatCount: 3 }")
                                      << QByteArray("MacroProfile");
        QTest::newRow("CommonPhrase") << QByteArray("CommonPhrase { text: \"hello\" }") << QByteArray("CommonPhrase");
        QTest::newRow("PhraseCategory") << QByteArray("PhraseCategory { name: \"Greetings\" }")
                                        << QByteArray("PhraseCategory");
        QTest::newRow("YuvRhiItem") << QByteArray("YuvRhiItem {}") << QByteArray("YuvRhiItem");
        QTest::newRow("YuvFboItem") << QByteArray("YuvFboItem {}") << QByteArray("YuvFboItem");
        QTest::newRow("YuvPaintedItem") << QByteArray("YuvPaintedItem {}") << QByteArray("YuvPaintedItem");
    }
    void creatableTypes()
    {
        QFETCH(QByteArray, qml);
        QQmlEngine engine;
        const auto object = create(engine, "import Korvan 1.0\n" + qml);
        QVERIFY(object);
        QTEST(QByteArray(object->metaObject()->className()), "className");
    }

    // The group's orientation and layout mode are named through its type.
    void deviceGroupEnumerations()
    {
        QQmlEngine engine;
        const auto object = create(engine, "import QtQml\nimport Korvan 1.0\nQtObject { property var values: "
                                           "[DeviceGroup.Portrait, DeviceGroup.Landscape, DeviceGroup.ManualWidth, "
                                           "DeviceGroup.AutoColumns] }");
        QVERIFY(object);
        QList<int> values;
        for (const QVariant &value : object->property("values").toList())
            values << value.toInt();
        QCOMPARE(values, (QList<int>{0, 1, 0, 1}));
    }

    // A phone's session can be named for properties but not declared.
    void deviceIsNamedButNotCreatable()
    {
        QQmlEngine engine;
        const auto holder = create(engine, "import QtQml\nimport Korvan 1.0\nQtObject { property Device device: null }");
        QVERIFY(holder);
        QQmlComponent component(&engine);
        component.setData("import Korvan 1.0\nDevice {}", QUrl(QStringLiteral("qrc:/device.qml")));
        QVERIFY(component.isError());
    }

    // The run clock is made per engine, which owns it and deletes it with itself.
    void runClockBelongsToItsEngine()
    {
        QPointer<QObject> first;
        {
            QQmlEngine engine;
            first = singleton(engine, "KorvanZizoRunClock");
            QVERIFY(first);
            QCOMPARE(QByteArray(first->metaObject()->className()), QByteArray("KorvanZizo::KorvanZizoRunClock"));
            QCOMPARE(singleton(engine, "KorvanZizoRunClock"), first.data());
            QCOMPARE(first->parent(), &engine);
        }
        QVERIFY(!first);
    }

    // One controller list and one input adapter for the process, owned by the
    // application object and handed to every engine.
    void gamepadSingletonsBelongToTheApplication_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("GlobalGamepadManager") << QByteArray("GlobalGamepadManager") << QByteArray("MacosGamepadManager");
        QTest::newRow("GlobalGamepadInputAdapter")
            << QByteArray("GlobalGamepadInputAdapter") << QByteArray("MacosGamepadInputAdapter");
    }
    void gamepadSingletonsBelongToTheApplication()
    {
        QFETCH(QByteArray, name);
        QPointer<QObject> first;
        {
            QQmlEngine engine;
            first = singleton(engine, name.constData());
            QVERIFY(first);
            QTEST(QByteArray(first->metaObject()->className()), "className");
            QCOMPARE(first->parent(), QCoreApplication::instance());
        }
        QVERIFY(first);
        QQmlEngine second;
        QCOMPARE(singleton(second, name.constData()), first.data());
    }

    // Each new application information hands its update descriptor to the updater.
    void appInformationReachesTheUpdater()
    {
        AppConfig *config = AppConfig::instance();
        const QJsonObject descriptor{{"schema_version", 1},
                                     {"platform", DesktopUpdateManager::currentPlatform()},
                                     {"architecture", DesktopUpdateManager::currentArchitecture()},
                                     {"distribution", "standalone"},
                                     {"version", "9.0.0"},
                                     {"provider", "sparkle"},
                                     {"appcast_url", "https://updates.example.test/appcast.xml"}};
        config->setWebServiceGet([&](const QString &, QObject *, AppConfig::WebServiceReply done) {
            done(true, QJsonObject{{"app_version", "9.0.0"}, {"desktop_update", descriptor}});
        });
        QSignalSpy status(DesktopUpdateManager::instance(), &DesktopUpdateManager::statusChanged);
        // Linux installs nothing in place, so the descriptor is checked and refused.
        QTest::ignoreMessage(QtWarningMsg,
                             "Rejected desktop update descriptor: \"update provider is not supported on this platform\"");
        config->getAppInfoFromServer();
        QCOMPARE(status.size(), 1);
        QCOMPARE(DesktopUpdateManager::instance()->state(), QStringLiteral("error"));
        config->setWebServiceGet({});
    }
};

KORVAN_GUI_TEST_MAIN(InterfaceRegistrationTest)
#include "tst_interfaceregistration.moc"
