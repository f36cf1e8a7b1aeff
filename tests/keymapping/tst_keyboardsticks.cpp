#include "keymapping/KeyboardButtonMapper.h"
#include "keymapping/StickCenterOffset.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <cmath>

namespace {

constexpr int kShift = 0x02000000;

// A 1920 × 1080 picture: the default stick reaches 108 pixels.
struct Screen : RecordingOwner
{
    Screen() { viewSize = {1920, 1080}; }

    // W, A, S, D of one stick with the editor's defaults.
    void addWasd(int type, int holdDelayMs = 300, int clickIntervalMs = 400)
    {
        const struct
        {
            int key;
            double dx;
            double dy;
        } keys[] = {{Qt::Key_W, 0, -1}, {Qt::Key_A, -1, 0}, {Qt::Key_S, 0, 1}, {Qt::Key_D, 1, 0}};
        for (const auto &k : keys)
            addKey(k.key, type, [&](MappingItemData &d) {
                d.setKeyboardStick({0.2, 0.65, 0.1, k.dx, k.dy, holdDelayMs, clickIntervalMs});
            });
    }

    // The keyboard mapper's own timers (the stick groups' and the executor's).
    int stickTimers() const
    {
        int n = 0;
        for (const KeyboardButtonMapper *mapper : handler->findChildren<KeyboardButtonMapper *>())
            n += int(mapper->findChildren<QTimer *>().size());
        return n;
    }
};

QPointF at(const RecordedTouch &t)
{
    return {t.x, t.y};
}

bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-2)
{
    return qAbs(a.x() - b.x()) < tolerance && qAbs(a.y() - b.y()) < tolerance;
}

const QPointF kCenter(384, 702);
const QPointF kUp(384, 594);
const QPointF kUpRight(384 + 108 / std::sqrt(2.0), 702 - 108 / std::sqrt(2.0));

} // namespace

class TestKeyboardSticks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void groupKeyJoinsTypeRoundedGeometryAndHoldDelay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("centerX");
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("holdDelayMs");
        QTest::addColumn<QString>("key");
        QTest::newRow("defaults") << int(MIT_KEYBOARD_STICK_MOVE) << 0.2 << 0.1 << 300
                                  << QStringLiteral("17:2000:6500:1000:300");
        QTest::newRow("halves round away") << int(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG) << 0.03125 << 0.0078125 << 250
                                           << QStringLiteral("18:313:6500:78:250");
    }

    void groupKeyJoinsTypeRoundedGeometryAndHoldDelay()
    {
        QFETCH(int, type);
        QFETCH(double, centerX);
        QFETCH(double, radius);
        QFETCH(int, holdDelayMs);
        QFETCH(QString, key);
        MappingItem item = keyItem(Qt::Key_W, type);
        item.data.setKeyboardStick({centerX, 0.65, radius, 0, -1, holdDelayMs, 999});
        QCOMPARE(KeyboardButtonMapper::keyboardStickGroupKey(item), key);
    }

    void moveStickGlidesToItsTargetAndLiftsInPlace()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        QSignalSpy feedback(screen.handler.get(), &KeyMappingHandler::keyboardStickFeedbackChanged);
        QVERIFY(screen.press(Qt::Key_W));
        QCOMPARE(screen.touches.size(), 1);
        QCOMPARE(screen.touches[0].type, kPress);
        QCOMPARE(at(screen.touches[0]), kCenter);
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0][0].toString(), QStringLiteral("17:2000:6500:1000:300"));
        QCOMPARE(feedback[0][1].toDouble(), 0.2);
        QCOMPARE(feedback[0][2].toDouble(), 0.65);
        QCOMPARE(feedback[0][3].toBool(), true);

        QTRY_VERIFY_WITH_TIMEOUT(screen.touchesOfType(kMove).size() >= 5, 2000 * timeFactor());
        const QList<RecordedTouch> glide = screen.touchesOfType(kMove);
        // 72 % of the way per 16 ms step: on the target at the fifth.
        QVERIFY(!near(at(glide[3]), kUp, 0.5));
        QCOMPARE(at(glide[4]), kUp);
        QVERIFY(glide[4].ms - glide[0].ms >= 4 * 16 - kSlackMs);

        QVERIFY(screen.press(Qt::Key_D));
        QTRY_VERIFY_WITH_TIMEOUT(near(at(screen.touches.last()), kUpRight), 2000 * timeFactor());
        QVERIFY(screen.release(Qt::Key_W));
        QVERIFY(screen.release(Qt::Key_D));
        const RecordedTouch up = screen.touches.last();
        QCOMPARE(up.type, kRelease);
        QVERIFY(near(at(up), at(screen.touches[screen.touches.size() - 2])));
        QCOMPARE(feedback.last()[3].toBool(), false);
        QVERIFY(screen.handler->touchPointerPool()->inUse.isEmpty());
        for (const RecordedTouch &t : std::as_const(screen.touches))
            QCOMPARE(t.pointerId, screen.touches[0].pointerId);
        // The move timer is gone with the group.
        QTRY_COMPARE_WITH_TIMEOUT(screen.stickTimers(), 0, 1000 * timeFactor());
        const qsizetype sent = screen.touches.size();
        QTest::qWait(50);
        QCOMPARE(screen.touches.size(), sent);
    }

    void oppositeKeysGlideBackAndKeepTheFingerDown()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        QVERIFY(screen.press(Qt::Key_W));
        QTRY_VERIFY_WITH_TIMEOUT(at(screen.touches.last()) == kUp, 2000 * timeFactor());
        QVERIFY(screen.press(Qt::Key_A));
        QVERIFY(screen.press(Qt::Key_D));
        QVERIFY(screen.release(Qt::Key_W));
        QTRY_VERIFY_WITH_TIMEOUT(at(screen.touches.last()) == kCenter, 2000 * timeFactor());
        // A finger at rest is still moved onto itself every step.
        const qsizetype moves = screen.touchesOfType(kMove).size();
        QTRY_VERIFY_WITH_TIMEOUT(screen.touchesOfType(kMove).size() >= moves + 3, 2000 * timeFactor());
        QVERIFY(screen.touchesOfType(kRelease).isEmpty());
        screen.release(Qt::Key_A);
        screen.release(Qt::Key_D);
        QCOMPARE(screen.touchesOfType(kRelease).size(), 1);
    }

    void holdThenDragWaitsItsDelay()
    {
        // Tapped shorter than the delay: down and up at the centre.
        Screen quick;
        quick.addWasd(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG, 300);
        QVERIFY(quick.press(Qt::Key_W));
        QTest::qWait(50);
        QVERIFY(quick.release(Qt::Key_W));
        QTest::qWait(350);
        QCOMPARE(quick.touches.size(), 2);
        QCOMPARE(at(quick.touches[0]), kCenter);
        QCOMPARE(quick.touches[1].type, kRelease);
        QCOMPARE(at(quick.touches[1]), kCenter);

        // Held: jumps to the target after the delay, and at every change.
        Screen held;
        held.addWasd(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG, 300);
        QVERIFY(held.press(Qt::Key_W));
        QTRY_COMPARE_WITH_TIMEOUT(held.touchesOfType(kMove).size(), 1, 2000 * timeFactor());
        const RecordedTouch drag = held.touchesOfType(kMove).constFirst();
        // A default (coarse) timer may fire up to 5 % early.
        QVERIFY(drag.ms - held.touches[0].ms >= 300 * 95 / 100 - 1);
        QCOMPARE(at(drag), kUp);
        QVERIFY(held.press(Qt::Key_D));
        QCOMPARE(held.touchesOfType(kMove).size(), 2);
        QVERIFY(near(at(held.touches.last()), kUpRight));
        QVERIFY(held.release(Qt::Key_D));
        QVERIFY(held.release(Qt::Key_W));
        QCOMPARE(held.touches.last().type, kRelease);
        QCOMPARE(at(held.touches.last()), kUp);
    }

    void clickToMoveTapsEveryInterval()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_CLICK_TO_MOVE, 300, 400);
        QVERIFY(screen.press(Qt::Key_W));
        QCOMPARE(screen.touches.size(), 1);
        QCOMPARE(at(screen.touches[0]), kUp);
        QVERIFY(screen.press(Qt::Key_D)); // no tap now: the next goes to the new target
        QCOMPARE(screen.touchesOfType(kPress).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(screen.touchesOfType(kPress).size(), 2, 2000 * timeFactor());
        const QList<RecordedTouch> taps = screen.touchesOfType(kPress);
        QVERIFY(near(at(taps[1]), kUpRight));
        QVERIFY(taps[1].ms - taps[0].ms >= 400 - 1);
        QVERIFY(taps[1].pointerId != taps[0].pointerId);
        QVERIFY(screen.release(Qt::Key_W));
        QVERIFY(screen.release(Qt::Key_D));
        // The tap in progress still lifts; no further tap comes.
        QTRY_COMPARE_WITH_TIMEOUT(screen.touchesOfType(kRelease).size(), 2, 2000 * timeFactor());
        QTest::qWait(450);
        QCOMPARE(screen.touchesOfType(kPress).size(), 2);
        QVERIFY(screen.handler->touchPointerPool()->inUse.isEmpty());
    }

    void jitterOffsetsTheWholeStickWithinItsDisc_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("move") << int(MIT_KEYBOARD_STICK_MOVE);
        QTest::newRow("hold then drag") << int(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG);
    }

    void jitterOffsetsTheWholeStickWithinItsDisc()
    {
        QFETCH(int, type);
        const JitterOn jitter(10);
        Screen screen;
        screen.addWasd(type);
        QSet<QPair<double, double>> places;
        for (int use = 0; use < 8; ++use) {
            screen.touches.clear();
            QVERIFY(screen.press(Qt::Key_W));
            const QPointF down = at(screen.touches.constFirst());
            QVERIFY2(std::hypot(down.x() - kCenter.x(), down.y() - kCenter.y()) <= 10.8 + 1e-9,
                     qPrintable(QStringLiteral("%1,%2").arg(down.x()).arg(down.y())));
            places.insert({down.x(), down.y()});
            screen.release(Qt::Key_W);
        }
        QVERIFY(places.size() > 1);
    }

    void centreOffsetEdgeCases()
    {
        const InputJitterSettings off(0, 0, 0);
        const InputJitterSettings ten(10, 0, 0);
        QCOMPARE(randomStickCenterOffset(off, {384, 702}, {1920, 1080}, 108), QPointF(0, 0));
        QCOMPARE(randomStickCenterOffset(ten, {384, 702}, {1920, 1080}, 0), QPointF(0, 0));
        QCOMPARE(randomStickCenterOffset(ten, {384, 702}, {0, 0}, 108), QPointF(0, 0));
        // Kept inside the picture at its corner.
        for (int i = 0; i < 50; ++i) {
            const QPointF p = QPointF(0, 0) + randomStickCenterOffset(ten, {0, 0}, {100, 100}, 1000);
            QVERIFY(p.x() >= 0 && p.y() >= 0);
        }
    }

    void clickToMoveIsNeverOffset()
    {
        const JitterOn jitter(10);
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_CLICK_TO_MOVE);
        for (int use = 0; use < 4; ++use) {
            screen.touches.clear();
            QVERIFY(screen.press(Qt::Key_W));
            QCOMPARE(at(screen.touches.constFirst()), kUp);
            screen.release(Qt::Key_W);
        }
    }

    void releaseUnderShiftLiftsTheStick()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        screen.addKey(Qt::Key_W, MIT_TOUCH, touchAt(0.9, 0.9), 0, kShift);
        QVERIFY(screen.press(Qt::Key_W));
        screen.press(Qt::Key_Shift, false, kShift);
        QVERIFY(screen.release(Qt::Key_W, false, kShift));
        QCOMPARE(screen.touchesOfType(kRelease).size(), 1);
        QCOMPARE(screen.touchesOfType(kRelease)[0].pointerId, screen.touches[0].pointerId);
        QVERIFY(screen.handler->touchPointerPool()->inUse.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(screen.stickTimers(), 0, 1000 * timeFactor());
    }

    void twoSticksAreIndependentAndSecondPressesChangeNothing()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        screen.addKey(Qt::Key_Up, MIT_KEYBOARD_STICK_MOVE, [](MappingItemData &d) {
            d.setKeyboardStick({0.8, 0.65, 0.1, 0, -1, 300, 400});
        });
        QSignalSpy feedback(screen.handler.get(), &KeyMappingHandler::keyboardStickFeedbackChanged);
        QVERIFY(screen.press(Qt::Key_W));
        QVERIFY(screen.press(Qt::Key_W, true));
        QVERIFY(screen.press(Qt::Key_Up));
        QCOMPARE(screen.touchesOfType(kPress).size(), 2);
        QVERIFY(screen.touchesOfType(kPress)[0].pointerId != screen.touchesOfType(kPress)[1].pointerId);
        QCOMPARE(feedback.size(), 2);
        screen.release(Qt::Key_W);
        QCOMPARE(screen.touchesOfType(kRelease).size(), 1);
        screen.release(Qt::Key_Up);
        QCOMPARE(screen.touchesOfType(kRelease).size(), 2);
    }

    void releaseAllLiftsAWaitingHoldAndTheDragNeverComes()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_HOLD_THEN_DRAG, 200);
        QVERIFY(screen.press(Qt::Key_W));
        screen.handler->releaseAllHeldMappings(false);
        QCOMPARE(screen.touches.size(), 2);
        QCOMPARE(at(screen.touches[1]), kCenter);
        QTest::qWait(260);
        QCOMPARE(screen.touches.size(), 2);
        QVERIFY(screen.release(Qt::Key_W));
        QCOMPARE(screen.touches.size(), 2);
        QVERIFY(screen.handler->touchPointerPool()->inUse.isEmpty());
    }

    void fullPoolRefusesTheStick()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        screen.fillPointerPool();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        QVERIFY(screen.press(Qt::Key_W));
        QTest::qWait(40);
        QVERIFY(screen.release(Qt::Key_W));
        QVERIFY(screen.touches.isEmpty());
        QCOMPARE(screen.stickTimers(), 0);
    }

    void heldStickOutlivesAProfileReload()
    {
        Screen screen;
        screen.addWasd(MIT_KEYBOARD_STICK_MOVE);
        QVERIFY(screen.press(Qt::Key_W));
        screen.layer().mappings.clear();
        screen.layer().mappings.squeeze();
        screen.profile = std::make_unique<KeyMappingProfile>(QStringLiteral("Reloaded"));
        addLayers(*screen.profile, 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen.touchesOfType(kMove).size() >= 5, 2000 * timeFactor());
        QVERIFY(screen.release(Qt::Key_W));
        QCOMPARE(screen.touches.last().type, kRelease);
        QCOMPARE(at(screen.touches.last()), kUp);
        QVERIFY(screen.handler->touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestKeyboardSticks)
#include "tst_keyboardsticks.moc"
