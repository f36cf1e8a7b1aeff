#include "keymapping/GridSelectLayout.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

constexpr int kSouth = 0;
constexpr int kEast = 1;
constexpr int kLeftShoulder = 9;
constexpr int kUp = 11;
constexpr int kDown = 12;
constexpr int kLeft = 13;
constexpr int kRight = 14;

GridSelectActionData defaults()
{
    GridSelectActionData d{};
    d.region = {0.05, 0.20, 0.25, 0.60};
    d.rows = 5;
    d.columns = 1;
    d.scrollRows = 1.4;
    d.scrollDurationMs = 250;
    return d;
}

std::function<void(MappingItemData &)> grid(const std::function<void(GridSelectActionData &)> &tune = {})
{
    return [=](MappingItemData &data) {
        GridSelectActionData d = defaults();
        if (tune)
            tune(d);
        data.setGridSelect(d);
    };
}

// A phone of 1000 × 2000, so view pixels read as ratios times 1000 and 2000.
struct Pad : RecordingOwner
{
    Pad()
    {
        viewSize = {1000, 2000};
        cells = std::make_unique<QSignalSpy>(handler.get(), &KeyMappingHandler::gridSelectCellChanged);
    }
    bool click(int button) { return padPress(button) && padRelease(button); }
    // The ratio points of a finished drag: where it went down and came up.
    QPair<QPointF, QPointF> dragPath()
    {
        const QList<RecordedTouch> downs = touchesOfType(kPress);
        const QList<RecordedTouch> ups = touchesOfType(kRelease);
        if (downs.isEmpty() || ups.isEmpty())
            return {};
        return {QPointF(downs.last().x / 1000, downs.last().y / 2000), QPointF(ups.last().x / 1000, ups.last().y / 2000)};
    }
    std::unique_ptr<QSignalSpy> cells;
};

bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-9)
{
    return qAbs(a.x() - b.x()) < tolerance && qAbs(a.y() - b.y()) < tolerance;
}

} // namespace

class TestGridSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void downWalksTheRowsThenScrolls()
    {
        Pad pad;
        const GamepadMappingItem g = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        for (int row = 1; row <= 4; ++row) {
            QVERIFY(pad.click(kDown));
            QCOMPARE(pad.cells->size(), row);
            QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, row, 0}));
        }
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->size(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        const auto [start, end] = pad.dragPath();
        QVERIFY(near(start, QPointF(0.175, 0.584)));
        QVERIFY(near(end, QPointF(0.175, 0.416)));
        // 250 ms in 15 moves of 16 ms, lifted 120 ms after the last.
        QCOMPARE(pad.touchesOfType(kMove).size(), 15);
        QVERIFY(pad.touches.last().ms - pad.touches.first().ms >= 15 * 16 + 120 - kSlackMs);
        QCOMPARE(pad.touches.first().origin.mappingId, g.id);
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void upAtTheTopScrollsBack()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kUp));
        QCOMPARE(pad.cells->size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        const auto [start, end] = pad.dragPath();
        QVERIFY(near(start, QPointF(0.175, 0.416)));
        QVERIFY(near(end, QPointF(0.175, 0.584)));
    }

    void columnsStopAtTheEdges()
    {
        Pad pad;
        const GamepadMappingItem one = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kLeft));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{one.id, 0, 0}));
        QVERIFY(pad.click(kRight));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{one.id, 0, 0}));
        pad.layer().gamepadMappings[0].data.setGridSelect([] {
            GridSelectActionData d = defaults();
            d.columns = 9; // used as 4
            return d;
        }());
        for (int i = 0; i < 5; ++i)
            QVERIFY(pad.click(kRight));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{one.id, 0, 3}));
        QVERIFY(pad.touches.isEmpty());
    }

    void scrollDistanceIsBounded_data()
    {
        QTest::addColumn<double>("scrollRows");
        QTest::addColumn<double>("distance");
        QTest::newRow("5 rows are used as 3") << 5.0 << 0.36;
        QTest::newRow("0.1 rows are used as 0.2") << 0.1 << 0.024;
        QTest::newRow("1.4 rows") << 1.4 << 0.168;
    }

    void scrollDistanceIsBounded()
    {
        QFETCH(double, scrollRows);
        QFETCH(double, distance);
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid([=](GridSelectActionData &d) {
                       d.scrollRows = scrollRows;
                       d.scrollDurationMs = 100;
                   }));
        QVERIFY(pad.click(kUp));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        const auto [start, end] = pad.dragPath();
        QVERIFY(qAbs((end.y() - start.y()) - distance) < 1e-9);
        QVERIFY(qAbs((start.y() + end.y()) / 2 - 0.5) < 1e-9);
    }

    void storedRowBeyondFewerRowsScrolls()
    {
        Pad pad;
        const GamepadMappingItem g =
            pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid([](GridSelectActionData &d) { d.rows = 8; }));
        for (int i = 0; i < 6; ++i)
            QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, 6, 0}));
        pad.layer().gamepadMappings[0].data.setGridSelect([] {
            GridSelectActionData d = defaults();
            d.rows = 3;
            return d;
        }());
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->size(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        // Up from the stored row 6, read as row 2 of 3, selects row 1.
        QVERIFY(pad.click(kUp));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, 1, 0}));
    }

    void layerCycleForgetsEveryGrid()
    {
        Pad pad;
        addLayers(*pad.profile, 2);
        const GamepadMappingItem g = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        pad.addPad(GamepadInputButton, kLeftShoulder, MIT_SWITCH_LAYER);
        pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid(), 1);
        QVERIFY(pad.click(kDown));
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, 2, 0}));
        QVERIFY(pad.click(kLeftShoulder));
        QVERIFY(pad.click(kLeftShoulder));
        QCOMPARE(pad.profile->activeLayerIndex(), 0);
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, 1, 0}));

        QVERIFY(pad.click(kLeftShoulder));
        QVERIFY(pad.click(kLeftShoulder));
        QVERIFY(pad.click(kSouth));
        QCOMPARE(pad.touchesOfType(kPress).size(), 1);
        const RecordedTouch tap = pad.touchesOfType(kPress).constFirst();
        QVERIFY(near(QPointF(tap.x / 1000, tap.y / 2000), QPointF(0.175, 0.26), 1e-9));
    }

    void anotherProfileStartsAtTheTop()
    {
        Pad pad;
        const GamepadMappingItem g = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kDown));
        QVERIFY(pad.click(kDown));
        // The same mappings in a profile object of their own.
        auto other = std::make_unique<KeyMappingProfile>(QStringLiteral("Q"));
        other->layerList() = pad.profile->layerList();
        std::swap(pad.profile, other);
        other.reset();
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->last(), (QList<QVariant>{g.id, 1, 0}));
    }

    void confirmTapsTheSelectedCell()
    {
        const JitterOn jitter(5);
        Pad pad;
        const GamepadMappingItem g = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kDown));
        QVERIFY(pad.click(kDown));
        const qsizetype announced = pad.cells->size();
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padRelease(kSouth));
        QCOMPARE(pad.cells->size(), announced);
        QCOMPARE(pad.touches.size(), 1);
        const RecordedTouch tap = pad.touches.constFirst();
        QCOMPARE(tap.type, kPress);
        QCOMPARE(tap.origin.mappingId, g.id);
        QVERIFY(qAbs(tap.x - 175) <= 175 * 0.05);
        QVERIFY(qAbs(tap.y - 1000) <= 1000 * 0.05);
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        const RecordedTouch up = pad.touches.last();
        QVERIFY(up.ms - tap.ms >= 47);
        QCOMPARE(QPointF(up.x, up.y), QPointF(tap.x, tap.y));
    }

    void onlyTheFirstGridMoves()
    {
        Pad pad;
        const GamepadMappingItem first = pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        pad.addPad(GamepadInputButton, kEast, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kDown));
        QVERIFY(pad.click(kDown));
        QCOMPARE(pad.cells->size(), 2);
        for (const QList<QVariant> &cell : *pad.cells)
            QCOMPARE(cell[0].toString(), first.id);
        // The second grid's own button taps its row 0.
        QVERIFY(pad.click(kEast));
        const RecordedTouch tap = pad.touchesOfType(kPress).constFirst();
        QVERIFY(near(QPointF(tap.x / 1000, tap.y / 2000), QPointF(0.175, 0.26), 1e-9));
    }

    void refusedScrollIsStillConsumed()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.click(kUp));
        QVERIFY(pad.click(kUp));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        QTest::qWait(50);
        QCOMPARE(pad.touchesOfType(kPress).size(), 1);
        // Once it ended a new one runs.
        QVERIFY(pad.click(kUp));
        QCOMPARE(pad.touchesOfType(kPress).size(), 2);
    }

    void dpadWithoutAGridIsLeftToTheMappers()
    {
        Pad pad;
        const GamepadMappingItem touch = pad.addPad(GamepadInputButton, kDown, MIT_TOUCH, touchAt(0.5, 0.5));
        QVERIFY(!pad.padRelease(kUp));
        QVERIFY(!pad.padPress(kUp));
        QVERIFY(pad.padPress(kDown));
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(pad.touches[0].origin.mappingId, touch.id);

        // A grid added while the D-pad is down takes the next press; the
        // release of a press it did not consume still reaches the touch.
        pad.addPad(GamepadInputButton, kSouth, MIT_GRID_SELECT, grid());
        QVERIFY(pad.padRelease(kDown));
        QCOMPARE(pad.touches.size(), 2);
        QVERIFY(pad.padPress(kDown));
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pad.cells->size(), 1);
        // Its release is owed to grid select even once the grid is gone.
        pad.layer().gamepadMappings.removeLast();
        QVERIFY(pad.padRelease(kDown));
        QCOMPARE(pad.touches.size(), 2);
    }

    void layoutGeometry()
    {
        const GridSelectLayout layout([] {
            GridSelectActionData d = defaults();
            d.rows = 0;
            d.columns = 2;
            return d;
        }());
        QCOMPARE(layout.rows(), 1);
        QCOMPARE(layout.columns(), 2);
        QCOMPARE(layout.clamp({5, -3}), (GridSelectCell{1, 0}));
        QVERIFY(near(layout.cellCenter({1, 0}), QPointF(0.2375, 0.5)));
        // Never more than the grid's height.
        const GridSelectLayout::Path path = layout.scrollPath(0, true);
        QVERIFY(near(path.start, QPointF(0.1125, 0.8)));
        QVERIFY(near(path.end, QPointF(0.1125, 0.2)));
    }
};

KORVAN_TEST_MAIN(TestGridSelect)
#include "tst_gridselect.moc"
