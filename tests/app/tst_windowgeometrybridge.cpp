#include "app/KorvanLogging.h"
#include "app/WindowGeometryBridge.h"
#include "support/ChildScenario.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickWindow>

namespace {

QRect boundsOf(const QVariantMap &map)
{
    return QRect(map.value(QStringLiteral("x")).toInt(), map.value(QStringLiteral("y")).toInt(),
                 map.value(QStringLiteral("width")).toInt(), map.value(QStringLiteral("height")).toInt());
}

#define SCENARIO_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            qWarning("check failed at line %d: %s", __LINE__, #condition);                         \
            return 1;                                                                              \
        }                                                                                          \
    } while (false)

} // namespace

// Two screens side by side, with decorated windows, as the offscreen platform
// builds them from its configuration file.
KORVAN_SCENARIO(twoScreens)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    SCENARIO_CHECK(screens.size() == 2);
    QScreen *second = screens.at(1);
    SCENARIO_CHECK(second->geometry() == QRect(1000, 0, 640, 480));

    QQuickWindow window;
    window.resize(300, 200);
    window.show();
    const QMargins margins = window.frameMargins();
    WindowGeometryBridge *bridge = WindowGeometryBridge::instance();

    // Bounds whose centre lies on the second screen, partly past its right
    // edge: clamped to that screen, not to the window's own.
    bridge->restoreWindowBounds(&window, 1300, 50, 400, 300, true);
    SCENARIO_CHECK(window.framePosition() == QPoint(1640 - 400, 50));
    SCENARIO_CHECK(window.size() == QSize(400 - margins.left() - margins.right(), 300 - margins.top() - margins.bottom()));
    SCENARIO_CHECK(boundsOf(bridge->captureWindowBounds(&window)) == QRect(1240, 50, 400, 300));

    // Content bounds: the frame lands margins.top() above the stored y.
    bridge->restoreWindowBounds(&window, 100, 100, 320, 240, false);
    SCENARIO_CHECK(window.size() == QSize(320, 240));
    SCENARIO_CHECK(window.framePosition() == QPoint(100 - margins.left(), 100 - margins.top()));

    // The second screen is gone from the stored place: back onto the window's own screen.
    bridge->restoreWindowBounds(&window, 5000, 5000, 200, 100, true);
    const QRect own = window.screen()->availableGeometry();
    SCENARIO_CHECK(own.contains(QRect(window.framePosition(), QSize(200, 100))));
    return 0;
}

class TestWindowGeometryBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void interfaceShape()
    {
        const QMetaObject &meta = WindowGeometryBridge::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods.append(QString::fromLatin1(meta.method(i).name()));
        QCOMPARE(methods, QStringList({"captureWindowBounds", "restoreWindowBounds", "centerWindowOnScreen",
                                       "prefersFrameGeometry"}));
        QCOMPARE(QByteArray(meta.classInfo(meta.indexOfClassInfo("QML.Singleton")).value()), QByteArray("true"));
        QCOMPARE(WindowGeometryBridge::instance()->prefersFrameGeometry(), true);
    }

    void nullWindow()
    {
        WindowGeometryBridge *bridge = WindowGeometryBridge::instance();
        QVERIFY(bridge->captureWindowBounds(nullptr).isEmpty());
        bridge->restoreWindowBounds(nullptr, 0, 0, 10, 10, true);
        bridge->centerWindowOnScreen(nullptr);
    }

    void restoreClampsAndCaptureReturnsTheFrame()
    {
        QQuickWindow window;
        const QRect area = window.screen()->availableGeometry();
        WindowGeometryBridge *bridge = WindowGeometryBridge::instance();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Restored window bounds: input .* storedAsFrame true"));
        bridge->restoreWindowBounds(&window, area.right() - 100, area.top() + 10, area.width() + 500, 200, true);
        QCOMPARE(window.framePosition(), QPoint(area.left(), area.top() + 10));
        QCOMPARE(window.size(), QSize(area.width(), 200));

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Captured window bounds: persisted"));
        QCOMPARE(boundsOf(bridge->captureWindowBounds(&window)), QRect(area.left(), area.top() + 10, area.width(), 200));
    }

    void centerShrinksAndCentres()
    {
        QQuickWindow window;
        const QRect area = window.screen()->availableGeometry();
        window.resize(area.width() * 2, 100);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Centered window on screen: screen"));
        WindowGeometryBridge::instance()->centerWindowOnScreen(&window);
        QCOMPARE(window.size(), QSize(area.width() - 96, 100));
        QCOMPARE(window.framePosition(), QPoint(area.left() + 48, area.top() + (area.height() - 100) / 2));
    }

    void restoreOnTwoScreens()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("screens.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"windowFrameMargins": true, "screens": [
            {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 1000, "y": 0, "width": 640, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
        const KorvanTest::ChildResult result = KorvanTest::runScenario(QStringLiteral("twoScreens"), environment);
        QVERIFY2(result.finished && result.exitCode == 0, result.standardError.constData());
    }
};

KORVAN_GUI_TEST_MAIN(TestWindowGeometryBridge)
#include "tst_windowgeometrybridge.moc"
