// A device card with a real phone session end to end: the fake adb, the
// phone-side server stand-in sending four colours, the real Device and its
// decoder, and the card drawing the picture in a real window.
#include "support/PhoneSession.h"
#include "../device/video/VideoTestFrames.h"
#include "app/AppConfig.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

const Yuv kQuadrants[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};

// A card 240 x 420 on the phone in a real window; `cardSettings` adds
// property settings to the card's declaration.
struct ShownCard
{
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickItem *card = nullptr;
    QString error;

    bool show(Device &device, const QByteArray &cardSettings = {})
    {
        window.resize(260, 440);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvan\nDeviceView { width: 240; height: 420; " + cardSettings + " }",
                          QUrl(QStringLiteral("qrc:/endtoend.qml")));
        object.reset(component.beginCreate(engine.rootContext()));
        if (!object) {
            error = component.errorString();
            return false;
        }
        card = qobject_cast<QQuickItem *>(object.get());
        card->setParentItem(window.contentItem());
        card->setProperty("device", QVariant::fromValue<QObject *>(&device));
        component.completeCreate();
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestDeviceViewEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void placeholderStartsMirroringAndPictureShows_data();
    void placeholderStartsMirroringAndPictureShows();
    void bigViewRestartsWithTheCardsValues();
    void cleanup() { DeviceTest::settleDeviceWork(); }
};

void TestDeviceViewEndToEnd::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    KorvanQml::registerInterfaceTypes();
}

void TestDeviceViewEndToEnd::placeholderStartsMirroringAndPictureShows_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("native") << "native";
    QTest::newRow("opengl") << "opengl";
}

void TestDeviceViewEndToEnd::placeholderStartsMirroringAndPictureShows()
{
    QFETCH(QString, backend);
    AppConfig::instance()->setVideoRendererBackend(backend);

    DeviceTest::PhoneSession session;
    QJsonArray yuv;
    for (const Yuv &q : kQuadrants)
        yuv.append(QJsonArray{q.y, q.u, q.v});
    session.phone.setBehaviour({{"picture", "quadrants"}, {"yuv", yuv}});

    ShownCard shown;
    QVERIFY2(shown.show(session.device), qPrintable(shown.error));
    QQuickItem *card = shown.card;
    QQuickWindow &window = shown.window;

    auto *start = card->findChild<QQuickItem *>(QStringLiteral("startMirroringOverlay"));
    auto *renderer = card->findChild<QQuickItem *>(QStringLiteral("videoRenderer"));
    QVERIFY(start && renderer);
    QVERIFY(start->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, start->mapToScene(QPointF(start->width() / 2, start->height() / 2)).toPoint());

    QTRY_VERIFY_WITH_TIMEOUT(session.device.running(), KorvanTest::scaledMs(10000));
    const QPointF centres[4] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const auto allQuadrantsShow = [&] {
        const QImage image = window.grabWindow();
        for (int q = 0; q < 4; ++q) {
            const QPoint at = renderer->mapToScene(QPointF(renderer->width() * centres[q].x(),
                                                           renderer->height() * centres[q].y()))
                                  .toPoint();
            if (colourDistance(image.pixelColor(at), fullRangeColour(kQuadrants[q])) > 10)
                return false;
        }
        return true;
    };
    // The session starts the stand-in first; the picture follows within 2 s of its first frame.
    QTRY_VERIFY_WITH_TIMEOUT(session.watcher.frames > 0, KorvanTest::scaledMs(10000));
    QTRY_VERIFY_WITH_TIMEOUT(allQuadrantsShow(), KorvanTest::scaledMs(2000));
    QVERIFY(card->property("hasVideoFrame").toBool());
    QCOMPARE(card->property("currentFrameSize").toSize(), session.device.frameSize());

    session.device.stopScrcpySession();
    QTRY_VERIFY(!card->property("hasVideoFrame").toBool());
    QVERIFY(start->isVisible());
}

// A stopped phone on a card with its own settings: the big-screen window's
// opening starts it a second later with the card's big values, its closing
// with the card's small ones.
void TestDeviceViewEndToEnd::bigViewRestartsWithTheCardsValues()
{
    AppConfig::instance()->setVideoRendererBackend(QStringLiteral("native"));
    AppConfig::instance()->setAppSetting(QStringLiteral("bigScreenUseWindowMode"), QStringLiteral("true"));
    DeviceTest::PhoneSession session;

    ShownCard shown;
    QVERIFY2(shown.show(session.device, "useIndependentLayoutConfig: true; bigMaxSizeOverride: 1024;"
                                        " smallMaxSizeOverride: 480"),
             qPrintable(shown.error));
    QQuickItem *card = shown.card;
    QVERIFY(!session.device.running());

    const auto maxSizeOfStart = [&session](qsizetype index) {
        return session.phone.events("started").at(index).value("options").toObject().value("max_size").toString();
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QMetaObject::invokeMethod(card, "openBigScreenView"));
    QVERIFY(session.device.isBigView());
    QTRY_COMPARE_WITH_TIMEOUT(session.phone.events("started").size(), 1, DeviceTest::kWaitMs);
    QVERIFY2(clock.elapsed() >= Device::kRestartDelayMs - 50, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(maxSizeOfStart(0), QStringLiteral("1024"));
    QTRY_VERIFY_WITH_TIMEOUT(session.device.running(), DeviceTest::kWaitMs);

    auto *bigScreen = qvariant_cast<QQuickWindow *>(card->property("bigScreenWindowObject"));
    QVERIFY(bigScreen);
    QTRY_VERIFY_WITH_TIMEOUT(bigScreen->isVisible(), DeviceTest::kWaitMs);
    bigScreen->close();
    QVERIFY(!session.device.isBigView());
    QTRY_COMPARE_WITH_TIMEOUT(session.phone.events("started").size(), 2, DeviceTest::kWaitMs);
    QCOMPARE(maxSizeOfStart(1), QStringLiteral("480"));
    QVERIFY(!bigScreen->isVisible());
    // The same window serves the next opening.
    QVERIFY(QMetaObject::invokeMethod(card, "openBigScreenView"));
    QCOMPARE(qvariant_cast<QQuickWindow *>(card->property("bigScreenWindowObject")), bigScreen);
    QTRY_COMPARE_WITH_TIMEOUT(session.phone.events("started").size(), 3, DeviceTest::kWaitMs);
    QCOMPARE(maxSizeOfStart(2), QStringLiteral("1024"));
    session.device.stopScrcpySession();
    AppConfig::instance()->setAppSetting(QStringLiteral("bigScreenUseWindowMode"), QStringLiteral("false"));
}

KORVAN_GUI_TEST_MAIN(TestDeviceViewEndToEnd)
#include "tst_deviceviewendtoend.moc"
