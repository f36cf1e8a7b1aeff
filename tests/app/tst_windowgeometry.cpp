#include "app/WindowGeometry.h"
#include "support/KorvanTestMain.h"

using WindowGeometry::Screen;

namespace {

// Two screens side by side; the left one has a 25-pixel menu bar on top and
// a 70-pixel dock at the bottom.
const Screen kLeft{QRect(0, 0, 1920, 1080), QRect(0, 25, 1920, 985)};
const Screen kRight{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};

} // namespace

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capture_data()
    {
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QPoint>("framePosition");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("undecorated") << QRect(100, 200, 800, 600) << QMargins() << QPoint(7, 7)
                                     << QRect(100, 200, 800, 600);
        QTest::newRow("title bar") << QRect(100, 228, 800, 600) << QMargins(0, 28, 0, 0) << QPoint(100, 200)
                                   << QRect(100, 200, 800, 628);
        QTest::newRow("border all round") << QRect(105, 230, 800, 600) << QMargins(5, 30, 5, 5) << QPoint(100, 200)
                                          << QRect(100, 200, 810, 635);
    }

    void capture()
    {
        QFETCH(QRect, content);
        QFETCH(QMargins, margins);
        QFETCH(QPoint, framePosition);
        QFETCH(QRect, expected);
        QCOMPARE(WindowGeometry::capturedFrame(content, margins, framePosition), expected);
    }

    void restore_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("storedAsFrame");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<int>("currentScreen");
        QTest::addColumn<int>("expectedScreen");
        QTest::addColumn<QPoint>("expectedTopLeft");
        QTest::addColumn<QSize>("expectedContent");

        const QList<Screen> both{kLeft, kRight};
        const QList<Screen> leftOnly{kLeft};
        const QMargins titleBar(0, 28, 0, 0);

        QTest::newRow("fits as it is") << QRect(200, 100, 800, 600) << true << titleBar << both << 0 << 0
                                       << QPoint(200, 100) << QSize(800, 572);
        QTest::newRow("wider than the area") << QRect(-50, 100, 2500, 600) << true << QMargins() << leftOnly << 0 << 0
                                             << QPoint(0, 100) << QSize(1920, 600);
        QTest::newRow("past the right edge") << QRect(1500, 100, 800, 600) << true << QMargins() << leftOnly << 0 << 0
                                             << QPoint(1120, 100) << QSize(800, 600);
        QTest::newRow("above the top edge") << QRect(200, -40, 800, 600) << true << QMargins() << both << 0 << 0
                                            << QPoint(200, 25) << QSize(800, 600);
        QTest::newRow("below the dock") << QRect(200, 700, 800, 600) << true << QMargins() << both << 0 << 0
                                        << QPoint(200, 410) << QSize(800, 600);
        QTest::newRow("centre on second screen") << QRect(2000, 100, 800, 600) << true << QMargins() << both << 0 << 1
                                                 << QPoint(2000, 100) << QSize(800, 600);
        QTest::newRow("second screen, clamped there") << QRect(2600, 700, 900, 600) << true << QMargins() << both << 0
                                                      << 1 << QPoint(2300, 424) << QSize(900, 600);
        QTest::newRow("second screen gone: back on the first")
            << QRect(2000, 100, 800, 600) << true << QMargins() << leftOnly << 0 << 0 << QPoint(1120, 100)
            << QSize(800, 600);
        QTest::newRow("content bounds grow by the title bar")
            << QRect(200, 300, 800, 600) << false << titleBar << both << 0 << 0 << QPoint(200, 272) << QSize(800, 600);
        QTest::newRow("content bounds under the menu bar")
            << QRect(200, 30, 800, 600) << false << titleBar << both << 0 << 0 << QPoint(200, 25) << QSize(800, 600);
        QTest::newRow("zero width stored as frame") << QRect(2000, 100, 0, 600) << true << QMargins() << both << 0 << 0
                                                    << QPoint(1920, 100) << QSize(1, 600);
        QTest::newRow("negative height uses the current screen")
            << QRect(100, 100, 800, -5) << true << QMargins() << both << 1 << 1 << QPoint(1920, 100) << QSize(800, 1);
        QTest::newRow("no screen: unclamped") << QRect(-500, -500, 5000, 4000) << true << titleBar << QList<Screen>()
                                              << -1 << -1 << QPoint(-500, -500) << QSize(5000, 3972);
    }

    void restore()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, storedAsFrame);
        QFETCH(QMargins, margins);
        QFETCH(QList<Screen>, screens);
        QFETCH(int, currentScreen);
        QFETCH(int, expectedScreen);
        QFETCH(QPoint, expectedTopLeft);
        QFETCH(QSize, expectedContent);
        const WindowGeometry::RestorePlan plan =
            WindowGeometry::planRestore(stored, storedAsFrame, margins, screens, currentScreen, 0);
        QCOMPARE(plan.screen, expectedScreen);
        QCOMPARE(plan.frameTopLeft, expectedTopLeft);
        QCOMPARE(plan.contentSize, expectedContent);
    }

    void screenChoice_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("primary");
        QTest::addColumn<int>("expected");
        QTest::newRow("centre on left") << QRect(0, 0, 100, 100) << 1 << 1 << 0;
        // First and last pixel columns 1870 and 1969: the centre column 1919 is still on the left.
        QTest::newRow("centre rounds toward zero") << QRect(1870, 0, 100, 100) << 1 << 1 << 0;
        QTest::newRow("centre one pixel further") << QRect(1871, 0, 100, 100) << 0 << 0 << 1;
        QTest::newRow("centre nowhere: current") << QRect(5000, 5000, 100, 100) << 1 << 0 << 1;
        QTest::newRow("no current: primary") << QRect(5000, 5000, 100, 100) << -1 << 1 << 1;
        QTest::newRow("empty frame: current") << QRect(0, 0, 0, 0) << 1 << 0 << 1;
    }

    void screenChoice()
    {
        QFETCH(QRect, frame);
        QFETCH(int, current);
        QFETCH(int, primary);
        QFETCH(int, expected);
        QCOMPARE(WindowGeometry::chooseScreen(frame, {kLeft, kRight}, current, primary), expected);
    }

    void center_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("expectedContent");
        QTest::addColumn<QPoint>("expectedTopLeft");
        QTest::newRow("fits: size kept") << QRect(0, 25, 1920, 985) << QMargins(0, 28, 0, 0) << QSize(800, 600)
                                         << QSize(800, 600) << QPoint(560, 203);
        QTest::newRow("exactly the largest size") << QRect(0, 0, 1000, 800) << QMargins(0, 28, 0, 0) << QSize(904, 676)
                                                  << QSize(904, 676) << QPoint(48, 48);
        QTest::newRow("too wide: shrinks in width only") << QRect(0, 0, 1000, 800) << QMargins(0, 28, 0, 0)
                                                         << QSize(2000, 500) << QSize(904, 500) << QPoint(48, 136);
        QTest::newRow("odd leftover rounds toward zero") << QRect(10, 10, 101, 101) << QMargins() << QSize(2, 2)
                                                         << QSize(2, 2) << QPoint(59, 59);
        QTest::newRow("97 pixels wide") << QRect(0, 0, 97, 500) << QMargins() << QSize(50, 50) << QSize(1, 50)
                                        << QPoint(48, 225);
        QTest::newRow("narrower than 97") << QRect(0, 0, 40, 500) << QMargins(2, 2, 2, 2) << QSize(50, 50)
                                          << QSize(1, 50) << QPoint(17, 223);
        QTest::newRow("second screen origin") << QRect(1920, 0, 1280, 1024) << QMargins() << QSize(400, 300)
                                              << QSize(400, 300) << QPoint(2360, 362);
    }

    void center()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, margins);
        QFETCH(QSize, content);
        QFETCH(QSize, expectedContent);
        QFETCH(QPoint, expectedTopLeft);
        const WindowGeometry::CenterPlan plan = WindowGeometry::planCenter(area, margins, content);
        QCOMPARE(plan.contentSize, expectedContent);
        QCOMPARE(plan.frameTopLeft, expectedTopLeft);
    }
};

KORVAN_TEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
