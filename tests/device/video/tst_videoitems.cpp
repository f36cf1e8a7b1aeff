// The three video items drawing real frames in a window (Xvfb with Mesa):
// colours against the BT.601 conversions, orientation, size changes, clearing,
// and which frames win when frames arrive faster than they are drawn.
#include "VideoTestFrames.h"
#include "app/KorvanLogging.h"
#include "device/video/YuvFboItem.h"
#include "device/video/YuvPaintedItem.h"
#include "device/video/YuvRhiItem.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

constexpr int kWindowSize = 200;
constexpr int kTolerance = 3;

const Yuv kQuadrants[4] = {{180, 128, 128}, {120, 60, 200}, {80, 200, 90}, {200, 100, 150}};
const QPoint kQuadrantCentres[4] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}};

struct Scene
{
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *item = nullptr;

    void present(const TestFrame &f) const
    {
        QMetaObject::invokeMethod(item, "present", Q_ARG(int, f.width), Q_ARG(int, f.height),
                                  Q_ARG(const uchar *, f.yData()), Q_ARG(int, f.yStride),
                                  Q_ARG(const uchar *, f.uData()), Q_ARG(int, f.uStride),
                                  Q_ARG(const uchar *, f.vData()), Q_ARG(int, f.vStride));
    }
    void presentRaw(int w, int h, const uchar *y, int ys, const uchar *u, int us, const uchar *v, int vs) const
    {
        QMetaObject::invokeMethod(item, "present", Q_ARG(int, w), Q_ARG(int, h), Q_ARG(const uchar *, y),
                                  Q_ARG(int, ys), Q_ARG(const uchar *, u), Q_ARG(int, us),
                                  Q_ARG(const uchar *, v), Q_ARG(int, vs));
    }
    void clear() const { QMetaObject::invokeMethod(item, "clearFrame"); }
    QImage grab() const { return window->grabWindow(); }
    QColor pixel(QPoint at) const { return grab().pixelColor(at); }
};

Scene makeScene(const QString &type)
{
    Scene scene;
    scene.window = std::make_unique<QQuickWindow>();
    scene.window->resize(kWindowSize, kWindowSize);
    scene.window->setColor(Qt::magenta);
    QQuickItem *root = scene.window->contentItem();
    if (type == "rhi")
        scene.item = new YuvRhiItem(root);
    else if (type == "fbo")
        scene.item = new YuvFboItem(root);
    else
        scene.item = new YuvPaintedItem(root);
    scene.item->setSize(QSizeF(kWindowSize, kWindowSize));
    scene.window->show();
    return scene;
}

QColor expectedColour(const QString &type, Yuv s, double brightness = 0.0, double saturation = 1.0)
{
    return type == "painted" ? limitedRangeColour(s, brightness, saturation)
                             : fullRangeColour(s, brightness, saturation);
}

// A frame whose top half is `top` and bottom half `bottom`.
TestFrame halvesFrame(int width, int height, Yuv top, Yuv bottom)
{
    const Yuv quadrants[4] = {top, top, bottom, bottom};
    return quadrantFrame(width, height, quadrants, 8);
}

} // namespace

class TestVideoItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void drawsFrameColours_data();
    void drawsFrameColours();
    void followsFrameSizeChanges_data();
    void followsFrameSizeChanges();
    void clearShowsBlackAndNextFrameShows_data();
    void clearShowsBlackAndNextFrameShows();
    void ignoresInvalidFrames_data();
    void ignoresInvalidFrames();

    void showsNewestFrameUnderPressure_data();
    void showsNewestFrameUnderPressure();
    void paintedKeepsWaitingFrameAndDropsNewer();
    void clearResetsRenderedFps();
    void drawnFrameCountFollowsWhatIsDrawn_data();
    void drawnFrameCountFollowsWhatIsDrawn();

private:
    void pushUnderPressure(const Scene &scene, const Yuv &last);
};

void TestVideoItems::initTestCase()
{
    // The framebuffer-object item needs the OpenGL graphics interface, which
    // the rendering-hardware-interface item also runs on here.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QVERIFY(QFile::exists(":/shaders/src/shaders/yuvrhi.vert.qsb"));
    QVERIFY(QFile::exists(":/shaders/src/shaders/yuvrhi.frag.qsb"));
}

void TestVideoItems::drawsFrameColours_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("saturation");
    for (const char *type : {"rhi", "fbo", "painted"}) {
        const QString t = QString::fromLatin1(type);
        QTest::addRow("%s neutral", type) << t << 0.0 << 1.0;
        QTest::addRow("%s brighter", type) << t << 0.2 << 1.0;
        QTest::addRow("%s darker, more colour", type) << t << -0.15 << 1.6;
        QTest::addRow("%s grey", type) << t << 0.0 << 0.0;
    }
}

void TestVideoItems::drawsFrameColours()
{
    QFETCH(QString, type);
    QFETCH(double, brightness);
    QFETCH(double, saturation);

    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    scene.item->setProperty("brightness", brightness);
    scene.item->setProperty("saturation", saturation);
    // Padded rows: the items copy only each row's visible bytes.
    scene.present(quadrantFrame(64, 64, kQuadrants, 24));

    const QImage image = scene.grab();
    for (int q = 0; q < 4; ++q) {
        const QColor expected = expectedColour(type, kQuadrants[q], brightness, saturation);
        const QColor actual = image.pixelColor(kQuadrantCentres[q]);
        QVERIFY2(colourDistance(actual, expected) <= kTolerance,
                 qPrintable(QStringLiteral("quadrant %1: got %2, expected %3")
                                .arg(q)
                                .arg(actual.name(), expected.name())));
    }
}

void TestVideoItems::followsFrameSizeChanges_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("rhi") << "rhi";
    QTest::newRow("fbo") << "fbo";
    QTest::newRow("painted") << "painted";
}

void TestVideoItems::followsFrameSizeChanges()
{
    QFETCH(QString, type);
    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    const Yuv red{81, 90, 240};
    const Yuv blue{41, 240, 110};

    // Portrait, then the phone turns: landscape of the swapped size, odd sizes.
    const QList<QSize> sizes{{36, 80}, {80, 36}, {21, 13}};
    for (const QSize &size : sizes) {
        scene.present(halvesFrame(size.width(), size.height(), red, blue));
        const QImage image = scene.grab();
        QVERIFY2(colourDistance(image.pixelColor(100, 20), expectedColour(type, red)) <= kTolerance,
                 qPrintable(QStringLiteral("%1x%2 top %3").arg(size.width()).arg(size.height()).arg(image.pixelColor(100, 20).name())));
        QVERIFY2(colourDistance(image.pixelColor(100, 180), expectedColour(type, blue)) <= kTolerance,
                 qPrintable(QStringLiteral("%1x%2 bottom %3").arg(size.width()).arg(size.height()).arg(image.pixelColor(100, 180).name())));
    }
}

void TestVideoItems::clearShowsBlackAndNextFrameShows_data() { followsFrameSizeChanges_data(); }

void TestVideoItems::clearShowsBlackAndNextFrameShows()
{
    QFETCH(QString, type);
    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    const Yuv grey{180, 128, 128};
    const Yuv green{145, 54, 34};

    scene.present(solidFrame(32, 32, grey));
    QVERIFY(colourDistance(scene.pixel({100, 100}), expectedColour(type, grey)) <= kTolerance);

    scene.clear();
    QCOMPARE(scene.pixel({100, 100}), QColor(Qt::black));

    // A clear followed by a frame before the next render shows the frame.
    scene.clear();
    scene.present(solidFrame(32, 32, green));
    QVERIFY(colourDistance(scene.pixel({100, 100}), expectedColour(type, green)) <= kTolerance);
}

void TestVideoItems::ignoresInvalidFrames_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("yStride");
    QTest::addColumn<bool>("nullV");
    QTest::addColumn<bool>("ignored");
    for (const char *type : {"rhi", "fbo", "painted"}) {
        const QString t = QString::fromLatin1(type);
        QTest::addRow("%s width 0", type) << t << 0 << 16 << false << true;
        QTest::addRow("%s null v plane", type) << t << 16 << 16 << true << true;
        // Only the OpenGL item leaves strides unexamined.
        QTest::addRow("%s y stride 0", type) << t << 16 << 0 << false << (t != "fbo");
    }
}

void TestVideoItems::ignoresInvalidFrames()
{
    QFETCH(QString, type);
    QFETCH(int, width);
    QFETCH(int, yStride);
    QFETCH(bool, nullV);
    QFETCH(bool, ignored);

    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    const Yuv grey{180, 128, 128};
    const Yuv white{235, 128, 128};
    scene.present(solidFrame(16, 16, grey));
    QVERIFY(colourDistance(scene.pixel({100, 100}), expectedColour(type, grey)) <= kTolerance);

    const TestFrame f = solidFrame(16, 16, white);
    scene.presentRaw(width, 16, f.yData(), yStride, f.uData(), f.uStride, nullV ? nullptr : f.vData(), f.vStride);
    const Yuv shown = ignored ? grey : white;
    QVERIFY(colourDistance(scene.pixel({100, 100}), expectedColour(type, shown)) <= kTolerance);
}

// Presents bursts of three frames per 5 ms tick for 1.3 s, then one last
// frame of colour `last`.
void TestVideoItems::pushUnderPressure(const Scene &scene, const Yuv &last)
{
    const TestFrame frames[3] = {solidFrame(64, 64, {60, 128, 128}), solidFrame(64, 64, {90, 128, 128}),
                                 solidFrame(64, 64, {120, 128, 128})};
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&]() {
        for (const TestFrame &f : frames)
            scene.present(f);
    });
    ticker.start();
    QTest::qWait(1300);
    ticker.stop();
    scene.present(solidFrame(64, 64, last));
}

void TestVideoItems::showsNewestFrameUnderPressure_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("rhi") << "rhi";
    QTest::newRow("fbo") << "fbo";
}

void TestVideoItems::showsNewestFrameUnderPressure()
{
    QFETCH(QString, type);
    KorvanLogging::setDiagnosticsEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("korvan.share.debug=true"));
    KorvanTest::LogCapture log;

    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    QSignalSpy fpsSpy(scene.item, SIGNAL(renderedFpsChanged()));
    const Yuv last{200, 100, 150};
    pushUnderPressure(scene, last);

    // The newest frame is what stays on screen.
    QTRY_VERIFY_WITH_TIMEOUT(colourDistance(scene.pixel({100, 100}), fullRangeColour(last)) <= kTolerance, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(fpsSpy.count() >= 1, 5000);
    QVERIFY(scene.item->property("renderedFps").toDouble() > 0.0);

    const QString backend = type == "rhi" ? "rhi" : "opengl";
    const QStringList cadence = log.lines().filter("video renderer cadence backend=" + backend);
    QVERIFY2(!cadence.isEmpty(), qPrintable(log.lines().join('\n')));
    if (type == "rhi") {
        // Bursts of three against a queue of two: frames were dropped and counted.
        const QRegularExpression dropped(QStringLiteral("overflowDropped=(\\d+) renderedFps="));
        const QRegularExpressionMatch match = dropped.match(cadence.first());
        QVERIFY2(match.hasMatch(), qPrintable(cadence.first()));
        QVERIFY2(match.captured(1).toInt() > 0, qPrintable(cadence.first()));
    } else {
        // The OpenGL item keeps one frame and counts nothing as dropped.
        QVERIFY2(!cadence.first().contains("overflowDropped"), qPrintable(cadence.first()));
    }

    // Frames stopped: the rate keeps its last value.
    const double fps = scene.item->property("renderedFps").toDouble();
    QTest::qWait(300);
    QCOMPARE(scene.item->property("renderedFps").toDouble(), fps);

    QLoggingCategory::setFilterRules(QString());
    KorvanLogging::setDiagnosticsEnabled(false);
}

void TestVideoItems::paintedKeepsWaitingFrameAndDropsNewer()
{
    const Scene scene = makeScene("painted");
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    const Yuv first{180, 128, 128};
    const Yuv second{81, 90, 240};
    const Yuv third{41, 240, 110};

    scene.present(solidFrame(16, 16, first));
    scene.present(solidFrame(16, 16, second));
    QCOMPARE(scene.pixel({100, 100}), limitedRangeColour(first));

    // A brightness change shows from the next converted frame on.
    scene.item->setProperty("brightness", 0.2);
    QCOMPARE(scene.pixel({100, 100}), limitedRangeColour(first));
    scene.present(solidFrame(16, 16, third));
    QCOMPARE(scene.pixel({100, 100}), limitedRangeColour(third, 0.2));
}

void TestVideoItems::clearResetsRenderedFps()
{
    for (const QString &type : {QStringLiteral("rhi"), QStringLiteral("fbo")}) {
        const Scene scene = makeScene(type);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
        QSignalSpy fpsSpy(scene.item, SIGNAL(renderedFpsChanged()));
        // Nothing rendered yet: the rate is 0 and a clear does not signal.
        scene.clear();
        QCOMPARE(fpsSpy.count(), 0);

        pushUnderPressure(scene, {200, 100, 150});
        QTRY_VERIFY_WITH_TIMEOUT(scene.item->property("renderedFps").toDouble() > 0.0, 5000);
        const int before = fpsSpy.count();
        scene.clear();
        QCOMPARE(scene.item->property("renderedFps").toDouble(), 0.0);
        QCOMPARE(fpsSpy.count(), before + 1);
    }
}


void TestVideoItems::drawnFrameCountFollowsWhatIsDrawn_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("drawnOfBurst");
    // Three frames before the renderer can take one: the queue of two keeps
    // the newest two, the single slot the newest.
    QTest::newRow("rhi") << "rhi" << qint64(YuvRhiItem::kMaxQueuedFrames);
    QTest::newRow("fbo") << "fbo" << qint64(1);
}

void TestVideoItems::drawnFrameCountFollowsWhatIsDrawn()
{
    QFETCH(QString, type);
    QFETCH(qint64, drawnOfBurst);
    const Scene scene = makeScene(type);
    QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    const auto drawn = [&scene]() -> qint64 {
        if (auto *rhi = qobject_cast<YuvRhiItem *>(scene.item))
            return rhi->drawnFrameCount();
        return qobject_cast<YuvFboItem *>(scene.item)->drawnFrameCount();
    };
    QCOMPARE(drawn(), 0);
    const int limit = KorvanTest::scaledMs(5000);

    // The interface thread presents all three in one turn.
    const Yuv last{200, 100, 150};
    scene.present(solidFrame(64, 64, {60, 128, 128}));
    scene.present(solidFrame(64, 64, {90, 128, 128}));
    scene.present(solidFrame(64, 64, last));
    QTRY_VERIFY_WITH_TIMEOUT(colourDistance(scene.pixel({100, 100}), fullRangeColour(last)) <= kTolerance, limit);
    QTRY_COMPARE_WITH_TIMEOUT(drawn(), drawnOfBurst, limit);

    // Drawing the window again, or a clear, draws no new frame.
    scene.grab();
    scene.clear();
    QTRY_VERIFY_WITH_TIMEOUT(scene.pixel({100, 100}) == QColor(Qt::black), limit);
    QCOMPARE(drawn(), drawnOfBurst);

    scene.present(solidFrame(64, 64, last));
    QTRY_COMPARE_WITH_TIMEOUT(drawn(), drawnOfBurst + 1, limit);
}

KORVAN_GUI_TEST_MAIN(TestVideoItems)
#include "tst_videoitems.moc"
