// The card's frame path with real frames: what the video items draw from
// planes that are gone right after the emission, the gates that drop frames,
// the sizes reported to the phone, the frame-rate count and clearing.
#include "../device/video/VideoTestFrames.h"
#include "ManualCardClock.h"
#include "device/session/Device.h"
#include "device/video/YuvFboItem.h"
#include "device/video/YuvRhiItem.h"
#include "qml/VideoFramePresenter.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

const Yuv kRed{81, 90, 240};

// A phone as the card sees it: the two frame signals, the big-view flag and
// the frame-size report, recorded.
class FramePhone : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isBigView MEMBER isBigView)

public:
    bool isBigView = false;
    QList<QSize> reportedFrameSizes;

    void emitFrame(const TestFrame &f)
    {
        Q_EMIT yuvFrameReady(f.width, f.height, f.yData(), f.yStride, f.uData(), f.uStride, f.vData(), f.vStride);
    }

public Q_SLOTS:
    void setFrameSize(QSize size) { reportedFrameSizes.append(size); }

Q_SIGNALS:
    void yuvFrameReady(int width, int height, const uint8_t *yData, int yStride, const uint8_t *uData, int uStride,
                       const uint8_t *vData, int vStride);
    void clearVideoFrameRequested();
};

// A video item as the presenter sees it, recorded.
class RecordingRenderer : public QObject
{
    Q_OBJECT

public:
    QList<QSize> presented;
    int clears = 0;

public Q_SLOTS:
    void present(int width, int height, const uchar *, int, const uchar *, int, const uchar *, int)
    {
        presented.append(QSize(width, height));
    }
    void clearFrame() { ++clears; }
};

// The presenter beside a recording phone and renderer, surface visible.
struct Bench
{
    FramePhone phone;
    RecordingRenderer renderer;
    QQuickItem surface;
    ManualCardClock clock;
    VideoFramePresenter presenter;

    Bench()
    {
        presenter.setClock(&clock);
        presenter.setSurface(&surface);
        presenter.setRenderer(&renderer);
        presenter.setDevice(&phone);
    }
};

void zero(TestFrame &f)
{
    f.y.fill(0);
    f.u.fill(0);
    f.v.fill(0);
}

} // namespace

class TestVideoFramePresenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void drawsFrameWhosePlanesAreGoneAfterEmission_data();
    void drawsFrameWhosePlanesAreGoneAfterEmission();
    void gatesFrames_data();
    void gatesFrames();
    void countsFrameRate();
    void clearingResetsState();
    void followsDeviceChange();
    void dropsFramesFromOtherThreads();
    void worksWithRealDevice();
};

void TestVideoFramePresenter::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QVERIFY(QFile::exists(":/shaders/src/shaders/yuvrhi.frag.qsb"));
}

void TestVideoFramePresenter::drawsFrameWhosePlanesAreGoneAfterEmission_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("native") << "native";
    QTest::newRow("opengl") << "opengl";
}

void TestVideoFramePresenter::drawsFrameWhosePlanesAreGoneAfterEmission()
{
    QFETCH(QString, type);
    QQuickWindow window;
    window.resize(128, 96);
    window.setColor(Qt::black);
    auto *surface = new QQuickItem(window.contentItem());
    surface->setSize(QSizeF(128, 96));
    QQuickItem *item = type == "native" ? static_cast<QQuickItem *>(new YuvRhiItem(surface))
                                        : static_cast<QQuickItem *>(new YuvFboItem(surface));
    item->setSize(QSizeF(128, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    FramePhone phone;
    VideoFramePresenter presenter;
    presenter.setSurface(surface);
    presenter.setRenderer(item);
    presenter.setDevice(&phone);

    TestFrame frame = solidFrame(64, 48, kRed, 8);
    phone.emitFrame(frame);
    zero(frame);

    QCOMPARE(presenter.currentFrameSize(), QSize(64, 48));
    QVERIFY(presenter.hasVideoFrame());
    QCOMPARE(phone.reportedFrameSizes, QList<QSize>{QSize(64, 48)});

    // The items draw with their full-range conversion; the pure red of the
    // limited-range one is the colour the user sees as red.
    const QColor expected = fullRangeColour(kRed);
    QTRY_VERIFY2_WITH_TIMEOUT(colourDistance(window.grabWindow().pixelColor(64, 48), expected) <= 8,
                              qPrintable(window.grabWindow().pixelColor(64, 48).name()),
                              KorvanTest::scaledMs(2000));
    const QColor shown = window.grabWindow().pixelColor(64, 48);
    QVERIFY(shown.red() > 200 && shown.green() < 40 && shown.blue() < 40);
}

void TestVideoFramePresenter::gatesFrames_data()
{
    QTest::addColumn<bool>("bigView");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("surfaceVisible");
    QTest::addColumn<bool>("shown");
    QTest::newRow("card shows the phone") << false << false << true << true;
    QTest::newRow("big view elsewhere") << true << false << true << false;
    QTest::newRow("this card is the big view") << true << true << true << true;
    QTest::newRow("surface hidden") << false << false << false << false;
}

void TestVideoFramePresenter::gatesFrames()
{
    QFETCH(bool, bigView);
    QFETCH(bool, embedded);
    QFETCH(bool, surfaceVisible);
    QFETCH(bool, shown);
    Bench bench;
    bench.phone.isBigView = bigView;
    bench.presenter.setEmbeddedBigMode(embedded);
    bench.surface.setVisible(surfaceVisible);

    const TestFrame frame = solidFrame(64, 48, kRed);
    bench.phone.emitFrame(frame);
    bench.phone.emitFrame(frame);

    const int expected = shown ? 2 : 0;
    QCOMPARE(bench.renderer.presented.size(), expected);
    QCOMPARE(bench.phone.reportedFrameSizes.size(), expected);
    QCOMPARE(bench.presenter.currentFrameSize(), shown ? QSize(64, 48) : QSize(0, 0));
    QCOMPARE(bench.presenter.fpsCounter(), expected);
}

void TestVideoFramePresenter::countsFrameRate()
{
    Bench bench;
    const double start = bench.presenter.lastFpsTime();
    QCOMPARE(start, bench.clock.nowMs());
    const TestFrame frame = solidFrame(16, 16, kRed);
    for (int i = 0; i < 60; ++i) {
        bench.clock.advance(16);
        bench.phone.emitFrame(frame);
    }
    QCOMPARE(bench.presenter.fpsCounter(), 60);
    QCOMPARE(bench.presenter.currentFps(), 0.0);

    bench.clock.setNowMs(start + 1016);
    bench.phone.emitFrame(frame);
    QVERIFY(qAbs(bench.presenter.currentFps() - 60.039) < 0.001);
    QCOMPARE(bench.presenter.fpsCounter(), 0);
    QCOMPARE(bench.presenter.lastFpsTime(), start + 1016);

    // Without a renderer the frame is still counted and its size recorded.
    bench.presenter.setRenderer(nullptr);
    bench.phone.emitFrame(solidFrame(8, 4, kRed));
    QCOMPARE(bench.presenter.fpsCounter(), 1);
    QCOMPARE(bench.presenter.currentFrameSize(), QSize(8, 4));
}

void TestVideoFramePresenter::clearingResetsState()
{
    Bench bench;
    const TestFrame frame = solidFrame(64, 48, kRed);
    bench.phone.emitFrame(frame);
    bench.clock.advance(1000);
    bench.phone.emitFrame(frame);
    QVERIFY(bench.presenter.currentFps() > 0);

    // Cleared whether or not the card shows the phone.
    bench.phone.isBigView = true;
    bench.clock.advance(5);
    Q_EMIT bench.phone.clearVideoFrameRequested();
    QCOMPARE(bench.renderer.clears, 1);
    QCOMPARE(bench.presenter.currentFrameSize(), QSize(0, 0));
    QVERIFY(!bench.presenter.hasVideoFrame());
    QCOMPARE(bench.presenter.fpsCounter(), 0);
    QCOMPARE(bench.presenter.currentFps(), 0.0);
    QCOMPARE(bench.presenter.lastFpsTime(), bench.clock.nowMs());

    // Without a surface there is nothing to clear.
    bench.presenter.setSurface(nullptr);
    Q_EMIT bench.phone.clearVideoFrameRequested();
    QCOMPARE(bench.renderer.clears, 1);
}

void TestVideoFramePresenter::followsDeviceChange()
{
    Bench bench;
    FramePhone other;
    bench.presenter.setDevice(&other);
    const TestFrame frame = solidFrame(16, 16, kRed);
    bench.phone.emitFrame(frame);
    QVERIFY(bench.renderer.presented.isEmpty());
    other.emitFrame(frame);
    QCOMPARE(bench.renderer.presented.size(), 1);

    // A phone that goes away leaves the presenter without one.
    {
        FramePhone shortLived;
        bench.presenter.setDevice(&shortLived);
    }
    QCOMPARE(bench.presenter.device(), nullptr);
    bench.presenter.setDevice(nullptr);
    other.emitFrame(frame);
    QCOMPARE(bench.renderer.presented.size(), 1);
}

// The items and the card live on the interface thread; a frame announced on
// another thread is not touched there.
void TestVideoFramePresenter::dropsFramesFromOtherThreads()
{
    KorvanTest::LogCapture log;
    Bench bench;
    const TestFrame frame = solidFrame(16, 16, kRed);
    std::unique_ptr<QThread> thread(QThread::create([&] { bench.phone.emitFrame(frame); }));
    thread->start();
    QVERIFY(thread->wait(KorvanTest::scaledMs(5000)));
    QVERIFY(bench.renderer.presented.isEmpty());
    QCOMPARE(bench.presenter.currentFrameSize(), QSize(0, 0));
    QVERIFY(log.lines().filter("off the interface thread").size() == 1);
}

void TestVideoFramePresenter::worksWithRealDevice()
{
    Device device(nullptr, nullptr, QStringLiteral("presenter-serial"));
    Bench bench;
    bench.presenter.setDevice(&device);
    QSignalSpy sizeSpy(&device, &Device::frameSizeChanged);
    const TestFrame frame = solidFrame(64, 48, kRed);
    Q_EMIT device.yuvFrameReady(frame.width, frame.height, frame.yData(), frame.yStride, frame.uData(),
                                frame.uStride, frame.vData(), frame.vStride);
    QCOMPARE(bench.renderer.presented.size(), 1);
    QCOMPARE(device.frameSize(), QSize(64, 48));
    QCOMPARE(sizeSpy.count(), 1);
    Q_EMIT device.clearVideoFrameRequested();
    QCOMPARE(bench.renderer.clears, 1);
}

KORVAN_GUI_TEST_MAIN(TestVideoFramePresenter)
#include "tst_videoframepresenter.moc"
