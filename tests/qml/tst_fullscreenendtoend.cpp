// The full-screen device window with a real phone session: the fake adb, the
// phone-side server stand-in, the real Device with its decoder, and an opener
// that switches the phone to its big-view stream, shows the window full
// screen and destroys it on a later turn once it is hidden.
#include "support/PhoneSession.h"
#include "app/AppConfig.h"
#include "device/scrcpy/ServerParams.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

// The opener's side of the window, as a phone card does it: overrides, the
// big-view flag, a fresh window shown full screen; destroyed on the turn after
// it turned invisible.
constexpr char kOpener[] = R"(
import QtQuick
import Korvan
Item {
    id: opener
    property var device: null
    property var smallViewCalls: 0
    readonly property var window: windowLoader.item
    function applySmallViewOverrides() { smallViewCalls += 1 }
    function openFullScreenView() {
        device.setIsBigView(true)
        windowLoader.active = true
        windowLoader.item.showFullScreen()
        windowLoader.item.raise()
        windowLoader.item.requestActivate()
    }
    Loader {
        id: windowLoader
        active: false
        sourceComponent: FullScreenDeviceView {
            device: opener.device
            fullscreenShortcutSequence: "Ctrl+F"
            beforeExitBigViewHandler: opener.applySmallViewOverrides
            onVisibleChanged: {
                if (!visible)
                    Qt.callLater(function() { windowLoader.active = false })
            }
        }
    }
}
)";

int maxSizeOf(const QJsonObject &started)
{
    return started.value(QStringLiteral("options")).toObject().value(QStringLiteral("max_size")).toString().toInt();
}

} // namespace

class TestFullScreenEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openerSwitchesTheStreamAndTheWindowDrawsIt();
    void cleanup() { DeviceTest::settleDeviceWork(); }

private:
    // Saves what the window shows, for looking at.
    static void keepScreenshot(QQuickWindow *window, const QString &name)
    {
        const QString path = QStringLiteral(KORVAN_TEST_OUTPUT_DIR "/") + name;
        QVERIFY2(window->grabWindow().save(path), qPrintable(path));
    }
};

void TestFullScreenEndToEnd::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    KorvanQml::registerInterfaceTypes();
    AppConfig::instance()->setVideoRendererBackend(QStringLiteral("native"));
}

void TestFullScreenEndToEnd::openerSwitchesTheStreamAndTheWindowDrawsIt()
{
    DeviceTest::PhoneSession session;
    Device &device = session.device;
    const int bigMaxSize = device.serverParamsBigView()->maxSize();
    const int smallMaxSize = device.serverParamsSmallView()->maxSize();
    QVERIFY(bigMaxSize != smallMaxSize);
    QVERIFY(session.mirror());
    QCOMPARE(maxSizeOf(session.phone.events(QStringLiteral("started")).constLast()), smallMaxSize);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(kOpener, QUrl(QStringLiteral("qrc:/fullscreenopener.qml")));
    std::unique_ptr<QObject> opener(component.beginCreate(engine.rootContext()));
    QVERIFY2(opener, qPrintable(component.errorString()));
    opener->setProperty("device", QVariant::fromValue<QObject *>(&device));
    component.completeCreate();

    // Into the big view: the session stops at once and starts again about a
    // second later with the big-view size.
    const qsizetype startsBefore = session.phone.events(QStringLiteral("started")).size();
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    QVERIFY(QMetaObject::invokeMethod(opener.get(), "openFullScreenView"));
    QVERIFY(device.isBigView());
    QVERIFY(!device.running());
    auto *window = qobject_cast<QQuickWindow *>(opener->property("window").value<QObject *>());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(session.phone.events(QStringLiteral("started")).size() > startsBefore,
                             DeviceTest::kWaitMs);
    QVERIFY2(sinceOpening.elapsed() >= 900, qPrintable(QString::number(sinceOpening.elapsed())));
    QCOMPARE(maxSizeOf(session.phone.events(QStringLiteral("started")).constLast()), bigMaxSize);

    // Without a window manager nothing gives the full-screen window its
    // size; do what one would.
    const QRect screen = window->screen()->geometry();
    if (window->size() != screen.size())
        window->setGeometry(screen);
    QTRY_VERIFY_WITH_TIMEOUT(window->property("currentFrameSize").toSize().isValid()
                                 && !window->property("currentFrameSize").toSize().isEmpty(),
                             DeviceTest::kWaitMs);
    const QSize frame = window->property("currentFrameSize").toSize();
    QCOMPARE(frame, session.watcher.lastSize);
    QCOMPARE(qMax(frame.width(), frame.height()), bigMaxSize);
    QCOMPARE(device.frameSize(), frame);

    auto *picture = window->findChild<QQuickItem *>(QStringLiteral("videoRenderer"));
    QVERIFY(picture);

    // The badge shows the rate at which the picture is drawn.
    auto *badge = window->findChild<QQuickItem *>(QStringLiteral("fpsBadge"));
    QVERIFY(badge);
    QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), DeviceTest::kWaitMs);
    const QString rate = badge->findChild<QQuickItem *>(QStringLiteral("fpsText"))->property("text").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d FPS$")).match(rate).hasMatch(), qPrintable(rate));

    // A screenshot of the shown phone: its message names the saved picture's
    // folder, which the toast offers to open.
    auto *toast = window->findChild<QQuickItem *>(QStringLiteral("messageDisplayer"));
    QVERIFY(toast);
    device.takeScreenshot();
    QTRY_COMPARE_WITH_TIMEOUT(toast->property("currentMessage").toString(), QStringLiteral("Screenshot Saved"),
                              DeviceTest::kWaitMs);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->property("currentMessageType").toString(), QStringLiteral("success"));
    auto *openFolder = toast->findChild<QQuickItem *>(QStringLiteral("messageActionButton"));
    QVERIFY(openFolder && openFolder->isVisible());
    QCOMPARE(openFolder->property("text").toString(), QStringLiteral("Open Folder"));
    const QDir folder(toast->property("currentMessageActionPath").toString());
    QVERIFY2(!folder.entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files).isEmpty(),
             qPrintable(folder.path()));

    // The chrome revealed, the toast and the pinch guide under a held pinch.
    if (!window->isActive())
        window->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(window->isActive(), DeviceTest::kWaitMs);
    const QPoint pinchPoint = picture->mapToScene(QPointF(picture->width() * 0.7, picture->height() * 0.3)).toPoint();
    QTest::mouseMove(window, pinchPoint);
    QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, pinchPoint);
    auto *guide = window->findChild<QQuickItem *>(QStringLiteral("pinchIndicator"));
    QVERIFY(guide);
    QTRY_VERIFY(guide->isVisible());
    QVERIFY(QMetaObject::invokeMethod(window, "revealImmersiveChrome"));
    QVERIFY(window->property("immersiveChromeRevealed").toBool());
    keepScreenshot(window, QStringLiteral("fullscreen_chrome_toast_pinch.png"));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, pinchPoint);
    QTRY_VERIFY(!guide->isVisible());

    // The coordinate display over the picture, the pointer in the middle.
    window->setProperty("keyMappingOverlayVisible", true);
    const QPointF middle = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
    QTest::mouseMove(window, middle.toPoint());
    QTRY_VERIFY(window->property("screenCoordinate").value<QObject *>()->property("mouseX").toInt() > 0);
    keepScreenshot(window, QStringLiteral("fullscreen.png"));

    window->showNormal();
    QTRY_COMPARE(window->visibility(), QWindow::Windowed);
    QTRY_COMPARE(window->width(), qRound(window->property("calculatedWindowWidth").toReal()));
    QTRY_COMPARE(picture->width(), window->property("bigViewWidth").toReal() - 2);
    // Frame margin, card padding and the picture's inset.
    QTRY_COMPARE(picture->mapToScene(QPointF(0, 0)).x(), 8.0 + 5.0 + 1.0);
    const QPointF windowedMiddle = picture->mapToScene(QPointF(picture->width() / 3, picture->height() / 3));
    QTest::mouseMove(window, windowedMiddle.toPoint());
    QTRY_COMPARE(window->property("screenCoordinate").value<QObject *>()->property("mouseX").toInt(),
                 qRound(picture->width() / 3));
    QTest::qWait(200);
    keepScreenshot(window, QStringLiteral("windowed.png"));
    window->setProperty("keyMappingOverlayVisible", false);
    auto *column = window->findChild<QQuickItem *>(QStringLiteral("controlButtons"));
    QVERIFY(column && column->isVisible());
    QTRY_VERIFY(!window->property("screenCoordinate").value<QQuickItem *>()->isVisible());
    keepScreenshot(window, QStringLiteral("windowed_column.png"));

    // Out by the full-screen key: hidden, the opener's small-view step, the
    // flag cleared; the opener destroys the window on a later turn, and the
    // session comes back with the small-view size.
    window->showFullScreen();
    QTRY_COMPARE(window->visibility(), QWindow::FullScreen);
    const qsizetype startsInBigView = session.phone.events(QStringLiteral("started")).size();
    // Only the presses: the window may be gone before a release would reach it.
    QTest::keyPress(window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!device.isBigView());
    QCOMPARE(opener->property("smallViewCalls").toInt(), 1);
    QTRY_VERIFY(opener->property("window").value<QObject *>() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(session.phone.events(QStringLiteral("started")).size() > startsInBigView,
                             DeviceTest::kWaitMs);
    QCOMPARE(maxSizeOf(session.phone.events(QStringLiteral("started")).constLast()), smallMaxSize);
    QTRY_VERIFY_WITH_TIMEOUT(device.running() && device.frameSize().height() == smallMaxSize, DeviceTest::kWaitMs);
}

KORVAN_GUI_TEST_MAIN(TestFullScreenEndToEnd)
#include "tst_fullscreenendtoend.moc"
