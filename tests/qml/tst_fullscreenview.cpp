// The full-screen device window and the screen coordinate display as Qt Quick
// suites with recording doubles, on the offscreen platform with two screens:
// 1920 x 1080 and, to its right, 2560 x 1600.
#include "ManualCardClock.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

constexpr char kScreens[] = R"({
    "synchronousWindowSystemEvents": true,
    "windowFrameMargins": false,
    "screens": [
        {"name": "first", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "second", "x": 1920, "y": 0, "width": 2560, "height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]
})";

} // namespace

// Reached from the suites as `KorvanTest.ViewTestSupport`.
class ViewTestSupport : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int scaledMs(int ms) const { return KorvanTest::scaledMs(ms); }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        KorvanQml::registerInterfaceTypes();
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, "ViewTestSupport", &m_support);
        qmlRegisterType<ManualCardClock>("KorvanTest", 1, 0, "ManualCardClock");
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

private:
    ViewTestSupport m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString config = environment.root() + QStringLiteral("/screens.json");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(kScreens) < 0)
            qFatal("cannot write the screen configuration");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-FullScreen"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "fullscreenview", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_fullscreenview.moc"
