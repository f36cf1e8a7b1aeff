#include "keymapping/GamepadButtonMapper.h"
#include "keymapping/MappingFeedbackKind.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

constexpr int kSouth = 0;
constexpr int kEast = 1;
constexpr int kWest = 2;
constexpr int kRightTrigger = 5;
constexpr int kSwipeOnce = 0;
constexpr int kHoldDrag = 1;

struct Pad : RecordingOwner
{
    Pad() { viewSize = {1080, 2400}; }
    GamepadButtonMapper *mapper() { return handler->gamepadButtonMapper(); }
};

QPointF at(const RecordedTouch &t)
{
    return {t.x, t.y};
}

bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3;
}

} // namespace

class TestGamepadButtonMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void tapSeriesRunsOnOnePointer()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, touchAt(0.5, 0.5, 3, 30));
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padRelease(kSouth)); // an early release changes nothing
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 3, 3000 * timeFactor());
        QTest::qWait(60);
        QCOMPARE(pad.touches.size(), 6);
        for (int k = 0; k < 3; ++k) {
            const RecordedTouch &down = pad.touches[2 * k];
            const RecordedTouch &up = pad.touches[2 * k + 1];
            QCOMPARE(down.type, kPress);
            QCOMPARE(up.type, kRelease);
            QCOMPARE(down.pointerId, pad.touches[0].pointerId);
            QCOMPARE(up.pointerId, down.pointerId);
            QCOMPARE(up.origin.kind, TouchOriginKind::Mapping);
            // Held at least 50 ms (a coarse timer may fire 5 % early); a
            // loaded machine may hold it longer than the 150 ms drawn at most.
            QVERIFY2(up.ms - down.ms >= 47, qPrintable(QString::number(up.ms - down.ms)));
            if (k > 0)
                QVERIFY(down.ms - pad.touches[2 * k - 1].ms >= 28);
        }
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void clickCountZeroSendsNothingAndTakesNoId()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, touchAt(0.5, 0.5, 0, 30));
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padRelease(kSouth));
        QTest::qWait(30);
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void heldTouchLiftsAtItsJitteredPoint()
    {
        const JitterOn jitter(20);
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, touchAt(0.5, 0.5));
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touches.size(), 1);
        const QPointF down = at(pad.touches[0]);
        QVERIFY(qAbs(down.x() - 540) <= 540 * 0.2 && qAbs(down.y() - 1200) <= 1200 * 0.2);
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0][0].toInt(), int(MappingFeedbackTap));
        QVERIFY(pad.padRelease(kSouth));
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pad.touches[1].type, kRelease);
        QCOMPARE(pad.touches[1].pointerId, pad.touches[0].pointerId);
        QCOMPARE(at(pad.touches[1]), down);
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void swipeOnceSteps_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("stepMs");
        QTest::newRow("100 ms: 10 steps of 10 ms") << 100 << 10 << 10;
        QTest::newRow("2000 ms: 60 steps of 33 ms") << 2000 << 60 << 33;
        QTest::newRow("0 ms: 10 steps of 1 ms") << 0 << 10 << 1;
    }

    void swipeOnceSteps()
    {
        QFETCH(int, duration);
        QFETCH(int, moves);
        QFETCH(int, stepMs);
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, duration, kSwipeOnce));
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(at(pad.touches.constFirst()), QPointF(540, 2160));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0][0].toInt(), int(MappingFeedbackSwipe));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 1, (duration + 2000) * timeFactor());
        const QList<RecordedTouch> steps = pad.touchesOfType(kMove);
        QCOMPARE(steps.size(), moves);
        QVERIFY(near(at(steps.last()), QPointF(540, 240)));
        const RecordedTouch up = pad.touches.last();
        QCOMPARE(at(up), QPointF(540, 240));
        // The release comes one step after the last move.
        QVERIFY(up.ms - pad.touches.constFirst().ms >= qint64(moves) * stepMs - kSlackMs);
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void swipeOncePressedDuringItsRunRunsOnceMoreWithTheLastOrigin()
    {
        Pad pad;
        const GamepadMappingItem swipe =
            pad.addPad(GamepadInputButton, kSouth, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 200, kSwipeOnce));
        TouchPointerPool *pool = pad.handler->touchPointerPool();
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padRelease(kSouth));
        for (const TouchOriginKind kind : {TouchOriginKind::Zizo, TouchOriginKind::Macro}) {
            const TouchOriginKindOverride forced(pool, kind);
            QVERIFY(pad.padPress(kSouth));
            QVERIFY(pad.padRelease(kSouth));
        }
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 2, 3000 * timeFactor());
        QTest::qWait(250);
        const QList<RecordedTouch> downs = pad.touchesOfType(kPress);
        QCOMPARE(downs.size(), 2);
        QCOMPARE(downs[0].origin, (TouchOrigin{TouchOriginKind::Mapping, swipe.id, 0}));
        QCOMPARE(downs[1].origin.kind, TouchOriginKind::Macro);
        QVERIFY(downs[1].ms >= pad.touchesOfType(kRelease)[0].ms);
        QCOMPARE(pad.touchesOfType(kMove).size(), 24);
    }

    void holdDragLifts()
    {
        const JitterOn jitter(10);
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 640, kHoldDrag));
        pad.addPad(GamepadInputButton, kEast, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 160, kHoldDrag));

        // Released before its end: where the finger is.
        QVERIFY(pad.padPress(kSouth));
        QTRY_VERIFY_WITH_TIMEOUT(pad.touchesOfType(kMove).size() >= 3, 2000 * timeFactor());
        QVERIFY(pad.padRelease(kSouth));
        const RecordedTouch early = pad.touches.last();
        QCOMPARE(early.type, kRelease);
        QVERIFY(near(at(early), at(pad.touches[pad.touches.size() - 2])));
        QVERIFY(early.y > 600);
        QTest::qWait(80);
        QCOMPARE(pad.touches.last().type, kRelease);

        // Released after its end: at the end point as mapped, not as jittered.
        pad.touches.clear();
        QVERIFY(pad.padPress(kEast));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kMove).size(), 10, 2000 * timeFactor());
        QTest::qWait(40);
        QVERIFY(pad.touchesOfType(kRelease).isEmpty());
        QVERIFY(pad.padRelease(kEast));
        QCOMPARE(pad.touches.last().type, kRelease);
        QCOMPARE(at(pad.touches.last()), QPointF(540, 240));
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }

    void triggerHysteresis()
    {
        Pad pad;
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_TOUCH, touchAt(0.25, 0.75));
        QVERIFY(!pad.padAxis(kRightTrigger, 0.1f));
        QVERIFY(!pad.padAxis(kRightTrigger, 0.3f));
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(pad.padAxis(kRightTrigger, 0.4f));
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(pad.touches[0].type, kPress);
        QCOMPARE(at(pad.touches[0]), QPointF(270, 1800));
        QVERIFY(pad.padAxis(kRightTrigger, 0.3f));
        QCOMPARE(pad.touches.size(), 1);
        QVERIFY(pad.padAxis(kRightTrigger, 0.2f));
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pad.touches[1].type, kRelease);
        QCOMPARE(at(pad.touches[1]), QPointF(270, 1800));
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
        // Re-armed: below the press threshold nothing is consumed.
        QVERIFY(!pad.padAxis(kRightTrigger, 0.3f));
    }

    void triggerTapSeriesFiresOncePerCrossing()
    {
        Pad pad;
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_TOUCH, touchAt(0.5, 0.5, 3, 30));
        TouchPointerPool *pool = pad.handler->touchPointerPool();
        for (int i = 0; i < 50; ++i) {
            QVERIFY(pad.padAxis(kRightTrigger, 0.9f));
            QVERIFY(pool->inUse.size() <= 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 3, 3000 * timeFactor());
        QTest::qWait(60);
        QCOMPARE(pad.touchesOfType(kPress).size(), 3);
        QVERIFY(pool->inUse.isEmpty());

        QVERIFY(pad.padAxis(kRightTrigger, 0.2f));
        QVERIFY(pad.padAxis(kRightTrigger, 0.9f));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 6, 3000 * timeFactor());
        QCOMPARE(pad.touchesOfType(kPress).size(), 6);
    }

    void triggerCycleTouchStepsOncePerCrossing()
    {
        Pad pad;
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_CYCLE_TOUCH, multiPoints(3, 20));
        for (int i = 0; i < 20; ++i)
            QVERIFY(pad.padAxis(kRightTrigger, 0.8f));
        QVERIFY(pad.padAxis(kRightTrigger, 0.1f));
        QVERIFY(pad.padAxis(kRightTrigger, 0.8f));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 2, 2000 * timeFactor());
        const QList<RecordedTouch> downs = pad.touchesOfType(kPress);
        QCOMPARE(downs.size(), 2);
        QCOMPARE(at(downs[0]), QPointF(108, 240));
        QCOMPARE(at(downs[1]), QPointF(216, 480));
    }

    void macroTogglesOnAButtonAndOnlyStartsOnATrigger()
    {
        Pad pad;
        GamepadMappingItem button = padItem(GamepadInputButton, kSouth, MIT_PLAY_MACRO);
        button.macroProfileId = QStringLiteral("m1");
        button.macroProfileName = QStringLiteral("Loot");
        pad.layer().gamepadMappings.append(button);
        GamepadMappingItem trigger = padItem(GamepadInputAxis, kRightTrigger, MIT_PLAY_MACRO);
        trigger.macroProfileId = QStringLiteral("m1");
        trigger.macroProfileName = QStringLiteral("Loot");
        pad.layer().gamepadMappings.append(trigger);
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);

        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padRelease(kSouth));
        QVERIFY(pad.padAxis(kRightTrigger, 0.9f));
        QVERIFY(pad.padAxis(kRightTrigger, 0.95f));
        QCOMPARE(pad.macros.size(), 2);
        QCOMPARE(pad.macros[0].id, QStringLiteral("m1"));
        QCOMPARE(pad.macros[0].name, QStringLiteral("Loot"));
        QVERIFY(!pad.macros[0].startOnly);
        QVERIFY(pad.macros[1].startOnly);
        QVERIFY(!pad.macros[1].atCursor);
        QCOMPARE(feedback.size(), 2);
        QCOMPARE(feedback[1][0].toInt(), int(MappingFeedbackMacro));
        QCOMPARE(feedback[1][1].toDouble(), 0.0);
    }

    void zizoTogglesOnAButtonAndOnlyStartsOnATrigger()
    {
        Pad pad;
        GamepadMappingItem button = padItem(GamepadInputButton, kSouth, MIT_RUN_ZIZO_PROFILE);
        button.zizoProfileId = QStringLiteral("z1");
        button.zizoProfileName = QStringLiteral("Farm");
        pad.layer().gamepadMappings.append(button);
        GamepadMappingItem trigger = button;
        trigger.id = createMappingId();
        trigger.inputType = GamepadInputAxis;
        trigger.button = -1;
        trigger.axis = kRightTrigger;
        pad.layer().gamepadMappings.append(trigger);
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padAxis(kRightTrigger, 0.5f));
        QCOMPARE(pad.zizos.size(), 2);
        QCOMPARE(pad.zizos[0].name, QStringLiteral("Farm"));
        QVERIFY(!pad.zizos[0].startOnly);
        QVERIFY(pad.zizos[1].startOnly);
    }

    void triggerLeavesSwipesMultiTouchAndLayerSwitchesAlone_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("swipe") << int(MIT_SWIPE);
        QTest::newRow("multi-touch tap") << int(MIT_MULTI_TOUCH_TAP);
        QTest::newRow("switch layer") << int(MIT_SWITCH_LAYER);
    }

    void triggerLeavesSwipesMultiTouchAndLayerSwitchesAlone()
    {
        QFETCH(int, type);
        Pad pad;
        addLayers(*pad.profile, 2);
        pad.addPad(GamepadInputAxis, kRightTrigger, type, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 100, kSwipeOnce));
        QVERIFY(!pad.padAxis(kRightTrigger, 0.9f));
        QVERIFY(!pad.padAxis(kRightTrigger, 0.1f));
        QTest::qWait(20);
        QVERIFY(pad.touches.isEmpty());
        QCOMPARE(pad.profile->activeLayerIndex(), 0);
    }

    void handlerOwnedTypesAreConsumedSilently_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("stick anchor") << int(MIT_STICK_ANCHOR);
        QTest::newRow("cursor action") << int(MIT_CURSOR_ACTION);
        QTest::newRow("switch layer") << int(MIT_SWITCH_LAYER);
        QTest::newRow("grid select") << int(MIT_GRID_SELECT);
    }

    void handlerOwnedTypesAreConsumedSilently()
    {
        QFETCH(int, type);
        Pad pad;
        addLayers(*pad.profile, 2);
        pad.addPad(GamepadInputButton, kSouth, type);
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QVERIFY(pad.mapper()->handleButtonMapping(pad.profile.get(), 0, kSouth));
        QVERIFY(pad.mapper()->handleButtonMapping(pad.profile.get(), 1, kSouth));
        QVERIFY(!pad.mapper()->handleButtonMapping(pad.profile.get(), 0, kWest));
        QVERIFY(!pad.mapper()->handleButtonMapping(nullptr, 0, kSouth));
        QTest::qWait(20);
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(pad.macros.isEmpty());
        QCOMPARE(feedback.size(), 0);
        QCOMPARE(pad.profile->activeLayerIndex(), 0);
    }

    void cycleTouchKeyFallsBackToTheSourceName()
    {
        // Two cycle touches without ids keep their turns apart by source.
        Pad pad;
        for (const int button : {kSouth, kEast}) {
            GamepadMappingItem blank = padItem(GamepadInputButton, button, MIT_CYCLE_TOUCH);
            blank.id = QStringLiteral("  ");
            blank.data.setMultiPoint({2, 10, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3});
            pad.layer().gamepadMappings.append(blank);
        }
        for (const int button : {kSouth, kEast, kSouth}) {
            QVERIFY(pad.padPress(button));
            QVERIFY(pad.padRelease(button));
        }
        const QList<RecordedTouch> downs = pad.touchesOfType(kPress);
        QCOMPARE(downs.size(), 3);
        QCOMPARE(at(downs[0]), QPointF(108, 240));
        QCOMPARE(at(downs[1]), QPointF(108, 240));
        QCOMPARE(at(downs[2]), QPointF(216, 480));
    }

    void releaseAllLiftsEveryHeldFinger()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, touchAt(0.1, 0.1));
        pad.addPad(GamepadInputButton, kEast, MIT_TOUCH, touchAt(0.2, 0.2));
        pad.addPad(GamepadInputButton, kWest, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 160, kHoldDrag));
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padPress(kEast));
        QVERIFY(pad.padPress(kWest));
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kMove).size(), 10, 2000 * timeFactor());
        QCOMPARE(pad.handler->touchPointerPool()->inUse.size(), 3);
        pad.mapper()->releaseAllMappings();
        const QList<RecordedTouch> ups = pad.touchesOfType(kRelease);
        QCOMPARE(ups.size(), 3);
        QSet<quint64> lifted;
        for (const RecordedTouch &up : ups)
            lifted.insert(up.pointerId);
        QCOMPARE(lifted.size(), 3);
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
        // Everything is forgotten: the buttons' releases lift nothing more.
        QVERIFY(pad.padRelease(kSouth));
        QVERIFY(pad.padRelease(kWest));
        QCOMPARE(pad.touchesOfType(kRelease).size(), 3);
    }

    void releaseAllLiftsAHeldTriggerTouch()
    {
        Pad pad;
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_TOUCH, touchAt(0.25, 0.75));
        QVERIFY(pad.padAxis(kRightTrigger, 1.0f));
        pad.handler->releaseAllHeldMappings(false);
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pad.touches[1].type, kRelease);
        QCOMPARE(at(pad.touches[1]), QPointF(270, 1800));
        QVERIFY(pad.handler->touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestGamepadButtonMapper)
#include "tst_gamepadbuttonmapper.moc"
