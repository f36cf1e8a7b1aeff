#include "keymapping/GamepadMotionSample.h"
#include "keymapping/GamepadStickMapper.h"
#include "keymapping/MappingFeedbackKind.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtTest/QSignalSpy>

#include <cmath>
#include <limits>

namespace {

constexpr int kSouth = 0;
constexpr int kEast = 1;
constexpr int kWest = 2;
constexpr int kNorth = 3;
constexpr int kRightShoulder = 10;
constexpr int kLeftShoulder = 9;
constexpr int kLeftTrigger = 4;
constexpr int kRightTrigger = 5;

struct Pad : RecordingOwner
{
    Pad()
    {
        viewSize = {1000, 2000};
        handler->setClock([this] { return ms; });
    }
    qint64 ms = 1'000'000;
};

QPointF at(const RecordedTouch &t)
{
    return {t.x, t.y};
}

std::function<void(MappingItemData &)> rumble(int mode, int strength,
                                              const std::function<void(MappingItemData &)> &fill = {})
{
    return [=](MappingItemData &d) {
        if (fill)
            fill(d);
        d.rumbleMode = mode;
        d.rumbleStrength = strength;
    };
}

std::function<void(MappingItemData &)> anchorAt(int stick, double x, double y)
{
    return [=](MappingItemData &d) { d.setStickAnchor({stick, 0, x, y}); };
}

QList<int> rumbleLevels(const QSignalSpy &spy)
{
    QList<int> levels;
    for (const QList<QVariant> &args : spy) {
        // Both motors always get the same level.
        if (args[0] != args[1])
            return {-1};
        levels << args[0].toInt();
    }
    return levels;
}

} // namespace

class TestGamepadRouting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        switchJitterOff();
        qRegisterMetaType<quint16>("quint16");
    }

    void withoutProfileNothingIsConsumed()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, touchAt(0.5, 0.5));
        pad.profileAvailable = false;
        QVERIFY(!pad.padPress(kSouth));
        QVERIFY(!pad.padAxis(kRightTrigger, 1.0f));
        QVERIFY(!pad.handler->replayGamepadAxisMapping(kRightTrigger, 1.0f));
        QVERIFY(pad.touches.isEmpty());
        // The press was not recorded as held: with the profile back it acts.
        pad.profileAvailable = true;
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touches.size(), 1);
    }

    void repeatedPressChangesNothing()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kSouth, MIT_TOUCH, rumble(GamepadRumbleOnPress, GamepadRumbleHigh, touchAt(0.5, 0.5, 2)));
        QSignalSpy rumbleSpy(pad.handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(rumbleSpy.size(), 1);
        pad.ms += 200;
        pad.handler->updateGamepadRumble();
        QCOMPARE(rumbleLevels(rumbleSpy), (QList<int>{65535, 0}));
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(rumbleSpy.size(), 2);
        QVERIFY(pad.padRelease(kSouth));
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(rumbleSpy.size(), 3);
    }

    void baseLayerSwitchWorksFromLayersWithoutTheButton()
    {
        Pad pad;
        addLayers(*pad.profile, 3);
        pad.addPad(GamepadInputButton, kLeftShoulder, MIT_SWITCH_LAYER);
        QVERIFY(pad.padPress(kLeftShoulder));
        QVERIFY(pad.padRelease(kLeftShoulder));
        QVERIFY(pad.padPress(kLeftShoulder));
        QVERIFY(pad.padRelease(kLeftShoulder));
        QCOMPARE(pad.profile->activeLayerIndex(), 2);
        QVERIFY(pad.padPress(kLeftShoulder));
        QVERIFY(pad.padRelease(kLeftShoulder));
        QCOMPARE(pad.profile->activeLayerIndex(), 0);
        QVERIFY(pad.touches.isEmpty());

        // A mapping of the button in layer 2 hides the fallback.
        pad.addPad(GamepadInputButton, kLeftShoulder, MIT_TOUCH, touchAt(0.5, 0.5), 2);
        pad.profile->cycleActiveLayer();
        pad.profile->cycleActiveLayer();
        QVERIFY(pad.padPress(kLeftShoulder));
        QCOMPARE(pad.profile->activeLayerIndex(), 2);
        QCOMPARE(pad.touches.size(), 1);
        QVERIFY(pad.padRelease(kLeftShoulder));
        QCOMPARE(pad.touches.size(), 2);
    }

    void switchLayerOnOneLayerRegripsHeldSticks()
    {
        Pad pad;
        pad.addPad(GamepadInputStick, 0, MIT_STICK_MOVE, stickParams({}));
        pad.addPad(GamepadInputButton, kLeftShoulder, MIT_SWITCH_LAYER);
        QVERIFY(pad.padAxis(0, 1.0f));
        QCOMPARE(pad.touchesOfType(kPress).size(), 1);
        const qsizetype before = pad.touches.size();
        QVERIFY(pad.padPress(kLeftShoulder));
        QCOMPARE(pad.profile->activeLayerIndex(), 0);
        const QList<RecordedTouch> after = pad.touches.mid(before);
        QVERIFY(after.size() >= 2);
        QCOMPARE(after[0].type, kRelease);
        QCOMPARE(after[1].type, kPress);
        QVERIFY(pad.padRelease(kLeftShoulder));
    }

    void camerasSharingASpeedToggleButtonBothToggle()
    {
        Pad pad;
        for (const int stick : {0, 1})
            pad.addPad(GamepadInputStick, stick, MIT_STICK_CAMERA, stickParams([](GamepadStickParams &p) {
                           p.speedToggleInputType = 0;
                           p.speedToggleButton = kNorth;
                       }));
        QSignalSpy speed(pad.handler.get(), &KeyMappingHandler::gamepadLookSpeedModeChanged);
        QVERIFY(pad.padPress(kNorth));
        QCOMPARE(speed.size(), 2);
        QCOMPARE(speed[0], (QList<QVariant>{0, true}));
        QCOMPARE(speed[1], (QList<QVariant>{1, true}));
        QVERIFY(!pad.padRelease(kNorth));
        QVERIFY(pad.padPress(kNorth));
        QCOMPARE(speed[3], (QList<QVariant>{1, false}));
    }

    void stickAnchorSetClearedMovedAndSetAgain()
    {
        Pad pad;
        pad.addPad(GamepadInputButton, kWest, MIT_STICK_ANCHOR, anchorAt(0, 0.3, 1.7));
        pad.addPad(GamepadInputButton, kLeftShoulder, MIT_SWITCH_LAYER);
        QSignalSpy anchors(pad.handler.get(), &KeyMappingHandler::gamepadStickAnchorChanged);
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        auto click = [&](int button) { return pad.padPress(button) && pad.padRelease(button); };

        QVERIFY(click(kWest));
        QCOMPARE(anchors.takeFirst(), (QList<QVariant>{0, true, 0.3, 1.0}));
        // The mark carries the mapping's own values.
        QCOMPARE(feedback.takeFirst(), (QList<QVariant>{int(MappingFeedbackAnchor), 0.3, 1.7, 0.3, 1.7}));
        QVERIFY(click(kWest));
        QCOMPARE(anchors.takeFirst(), (QList<QVariant>{0, false, 0.0, 0.0}));
        QVERIFY(click(kWest));
        QCOMPARE(anchors.takeFirst(), (QList<QVariant>{0, true, 0.3, 1.0}));

        // Now bound to the right stick: the left anchor goes first.
        pad.layer().gamepadMappings[0].data.setStickAnchor({1, 0, 0.6, 0.4});
        QVERIFY(click(kWest));
        QCOMPARE(anchors.size(), 2);
        QCOMPARE(anchors[0], (QList<QVariant>{0, false, 0.0, 0.0}));
        QCOMPARE(anchors[1], (QList<QVariant>{1, true, 0.6, 0.4}));
        anchors.clear();

        // A layer switch drops the stick mapper's anchors without a word;
        // the next press sets the anchor again instead of clearing it.
        QVERIFY(click(kLeftShoulder));
        QVERIFY(anchors.isEmpty());
        QVERIFY(click(kWest));
        QCOMPARE(anchors.takeFirst(), (QList<QVariant>{1, true, 0.6, 0.4}));
        QVERIFY(pad.touches.isEmpty());
    }

    void triggerSpeedToggleAndRumbleOnRisingEdgesOnly()
    {
        Pad pad;
        pad.addPad(GamepadInputStick, 1, MIT_STICK_CAMERA, stickParams([](GamepadStickParams &p) {
                       p.speedToggleInputType = 1;
                       p.speedToggleAxisValue = kRightTrigger;
                   }));
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_PLAY_MACRO, rumble(GamepadRumbleOnPress, GamepadRumbleHigh));
        QSignalSpy speed(pad.handler.get(), &KeyMappingHandler::gamepadLookSpeedModeChanged);
        QSignalSpy rumbleSpy(pad.handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
        QList<int> togglesAt;
        QList<int> pulsesAt;
        for (const float value : {0.4f, 0.6f, 0.7f, 0.3f, 0.8f}) {
            const qsizetype toggles = speed.size();
            const qsizetype pulses = rumbleSpy.size();
            pad.padAxis(kRightTrigger, value);
            if (speed.size() > toggles)
                togglesAt << qRound(value * 10);
            if (rumbleSpy.size() > pulses)
                pulsesAt << qRound(value * 10);
            // Each pulse ends before the next value.
            pad.ms += 200;
            pad.handler->updateGamepadRumble();
        }
        QCOMPARE(togglesAt, (QList<int>{6, 8}));
        QCOMPARE(pulsesAt, (QList<int>{6, 8}));
        QCOMPARE(speed[1], (QList<QVariant>{1, false}));
    }

    void halfIsPressedAndNaNIsNot()
    {
        Pad pad;
        pad.addPad(GamepadInputAxis, kLeftTrigger, MIT_TOUCH, rumble(GamepadRumbleWhileHeld, GamepadRumbleLow, touchAt(0.5, 0.5)));
        QSignalSpy rumbleSpy(pad.handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
        QVERIFY(pad.padAxis(kLeftTrigger, 0.5f));
        QCOMPARE(rumbleLevels(rumbleSpy), (QList<int>{16384}));
        QVERIFY(pad.padAxis(kLeftTrigger, 0.0f));
        QCOMPARE(rumbleLevels(rumbleSpy), (QList<int>{16384, 0}));
        QCOMPARE(pad.touches.size(), 2);
        QVERIFY(!pad.padAxis(kLeftTrigger, std::numeric_limits<float>::quiet_NaN()));
        QCOMPARE(rumbleSpy.size(), 2);
        QCOMPARE(pad.touches.size(), 2);
    }

    void macroAtTheCursor()
    {
        Pad pad;
        GamepadMappingItem macro = padItem(GamepadInputButton, kEast, MIT_PLAY_MACRO);
        macro.macroProfileId = QStringLiteral("m7");
        macro.macroProfileName = QStringLiteral("Sell");
        macro.data.setMacro({1});
        pad.layer().gamepadMappings.append(macro);
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);

        pad.viewSize = {-1, -1};
        QVERIFY(pad.padPress(kEast));
        QVERIFY(pad.padRelease(kEast));
        QVERIFY(pad.macros.isEmpty());
        QCOMPARE(feedback.size(), 0);

        pad.viewSize = {1000, 2000};
        pad.handler->setKorvanCursorPosition({0.25, 0.75}, true);
        QVERIFY(pad.padPress(kEast));
        QVERIFY(pad.padRelease(kEast));
        QCOMPARE(pad.macros.size(), 1);
        const MacroRequest request = pad.macros.constFirst();
        QCOMPARE(request.id, QStringLiteral("m7"));
        QCOMPARE(request.name, QStringLiteral("Sell"));
        QVERIFY(!request.startOnly);
        QVERIFY(request.atCursor);
        QCOMPARE(QPointF(request.x, request.y), QPointF(0.25, 0.75));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0], (QList<QVariant>{int(MappingFeedbackMacro), 0.25, 0.75, 0.25, 0.75}));
    }

    void cursorClicksByButtonAndByTrigger()
    {
        Pad pad;
        pad.addPad(GamepadInputStick, 0, MIT_STICK_CURSOR_MODE, stickParams([](GamepadStickParams &p) {
                       p.clickInputType = 0;
                       p.cursorClickButton = kSouth;
                   }));
        pad.addPad(GamepadInputStick, 1, MIT_STICK_CURSOR_MODE, stickParams([](GamepadStickParams &p) {
                       p.clickInputType = 1;
                       p.cursorClickAxisValue = kRightTrigger;
                   }));
        pad.handler->setKorvanCursorPosition({0.2, 0.4}, true);
        QSignalSpy feedback(pad.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);

        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(at(pad.touches[0]), QPointF(200, 800));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0], (QList<QVariant>{int(MappingFeedbackTap), 0.2, 0.4, 0.2, 0.4}));
        QVERIFY(!pad.padRelease(kSouth));

        QList<bool> answers;
        for (const float value : {0.6f, 0.7f, 0.1f, 0.9f})
            answers << pad.padAxis(kRightTrigger, value);
        QCOMPARE(answers, (QList<bool>{true, false, false, true}));
        QCOMPARE(pad.touchesOfType(kPress).size(), 3);
        QCOMPARE(feedback.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(pad.touchesOfType(kRelease).size(), 3, 2000 * timeFactor());

        // Without a view the click is consumed but taps nothing.
        pad.viewSize = {0, 0};
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touchesOfType(kPress).size(), 3);
        QCOMPARE(feedback.size(), 3);
    }

    void cursorToggleSwitchesTheSticksCursorMode()
    {
        Pad pad;
        pad.addPad(GamepadInputStick, 0, MIT_STICK_CURSOR_MODE, stickParams([](GamepadStickParams &p) {
                       p.cursorToggleButton = kRightShoulder;
                       p.clickInputType = 0;
                       p.cursorClickButton = kSouth;
                   }));
        pad.handler->setKorvanCursorPosition({0.5, 0.5}, true);
        // Cursor mode off: the click button is not the cursor's.
        QVERIFY(!pad.padPress(kSouth));
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(!pad.padRelease(kSouth));
        QVERIFY(pad.padPress(kRightShoulder));
        QVERIFY(pad.handler->gamepadStickMapper()->isCursorModeActive(pad.profile.get(), 0));
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.touchesOfType(kPress).size(), 1);
    }

    void replayedAxisBelongsToTheMacro()
    {
        Pad pad;
        const GamepadMappingItem trigger = pad.addPad(
            GamepadInputAxis, kRightTrigger, MIT_TOUCH, rumble(GamepadRumbleOnPress, GamepadRumbleHigh, touchAt(0.5, 0.5)));
        TouchPointerPool *pool = pad.handler->touchPointerPool();
        QSignalSpy rumbleSpy(pad.handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
        {
            const TouchOriginKindOverride zizo(pool, TouchOriginKind::Zizo);
            QVERIFY(pad.handler->replayGamepadAxisMapping(kRightTrigger, 0.9f));
            QCOMPARE(pool->forcedKind, TouchOriginKind::Zizo);
        }
        QCOMPARE(pad.touches.size(), 1);
        QCOMPARE(pad.touches[0].origin, (TouchOrigin{TouchOriginKind::Macro, QString(), -1}));
        QCOMPARE(rumbleSpy.size(), 0);
        QVERIFY(pad.handler->replayGamepadAxisMapping(kRightTrigger, 0.1f));
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pool->forcedKind, TouchOriginKind::None);
        // The replay held no axis: the next live value presses it and rumbles.
        QVERIFY(pad.padAxis(kRightTrigger, 0.9f));
        QCOMPARE(rumbleSpy.size(), 1);
        QCOMPARE(pad.touches.last().origin, (TouchOrigin{TouchOriginKind::Mapping, trigger.id, 0}));
    }

    void motionSamplesReachTheCamera()
    {
        Pad pad;
        pad.addPad(GamepadInputMotion, 0, MIT_STICK_CAMERA,
                   stickParams([](GamepadStickParams &p) { p.activationAxisValue = -1; }));
        QVERIFY(!pad.handler->handleGamepadMotionMapping({1, 0.1f, 0, 0, 1000}));
        QVERIFY(pad.handler->handleGamepadMotionMapping({0, 0.1f, 0, 0, 1000}));
        QVERIFY(!pad.touches.isEmpty());
        QCOMPARE(pad.touches[0].type, kPress);
        QCOMPARE(pad.records.constFirst().track, KeyMappingHandler::kMotionTrack);
    }

    void motionLogLinesAreLimitedForEveryHandler()
    {
        // One clock for both handlers, far past any value a clock of an
        // earlier test gave the process-wide limits.
        qint64 ms = 4'000'000'000'000'000;
        Pad a;
        Pad b;
        for (Pad *pad : {&a, &b}) {
            pad->handler->setClock([&ms] { return ms; });
            pad->profileAvailable = false;
        }
        KorvanTest::LogCapture log;
        const GamepadMotionSample sample{0, 0.1f, 0.2f, 0.3f, 42};
        auto count = [&] { return log.lines().filter(QStringLiteral("GamepadMotionHandler no-profile")).size(); };
        QVERIFY(!a.handler->handleGamepadMotionMapping(sample));
        QCOMPARE(count(), 1);
        ms += 100;
        QVERIFY(!b.handler->handleGamepadMotionMapping(sample));
        ms += 149;
        QVERIFY(!a.handler->handleGamepadMotionMapping(sample));
        QCOMPARE(count(), 1);
        ms += 1;
        QVERIFY(!b.handler->handleGamepadMotionMapping(sample));
        QCOMPARE(count(), 2);
        for (int i = 0; i < 100; ++i) {
            ms += 10;
            (i % 2 ? a : b).handler->handleGamepadMotionMapping(sample);
        }
        QCOMPARE(count(), 2 + 4);
        QVERIFY(log.lines().filter(QStringLiteral("GamepadMotionHandler no-profile source 0 yaw 0.1 pitch 0.2 timestamp 42")).size() > 0);

        // The result line has its own limit.
        a.profileAvailable = true;
        auto results = [&] { return log.lines().filter(QStringLiteral("GamepadMotionHandler result")).size(); };
        const qsizetype before = results();
        ms += 1000;
        a.handler->handleGamepadMotionMapping(sample);
        a.handler->handleGamepadMotionMapping(sample);
        QCOMPARE(results(), before + 1);
    }
};

KORVAN_TEST_MAIN(TestGamepadRouting)
#include "tst_gamepadrouting.moc"
