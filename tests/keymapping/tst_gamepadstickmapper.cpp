#include "app/KorvanLogging.h"
#include "keymapping/GamepadStickMapper.h"
#include "keymapping/KeyMappingHandler.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

#include <cmath>

namespace {

struct StickTouch
{
    quint64 pointerId = 0;
    int type = 0;
    QPointF at;
    qint64 ms = 0;
    qint64 realMs = 0;
    TouchOrigin origin;
};

// A phone of 1080 × 2400 whose stick mapper runs on a clock the test moves.
struct Pad
{
    Pad()
    {
        addLayers(profile, 1);
        real.start();
        mapper = std::make_unique<GamepadStickMapper>(
            [this](quint64 id, int type, double x, double y) {
                touches.append({id, type, QPointF(x, y), ms, real.elapsed(), pool.origin(id)});
            },
            &pool, [this] { return size; }, &cursor);
        mapper->setClock([this] { return ms; });
    }

    GamepadMappingItem addStick(int stick, int type, const std::function<void(GamepadStickParams &)> &tune = {})
    {
        GamepadMappingItem item = padItem(GamepadInputStick, stick, type);
        GamepadStickParams p = stickDefaults();
        if (tune)
            tune(p);
        item.data.setStickParams(p);
        profile.layerList()[0].gamepadMappings.append(item);
        return item;
    }

    bool axis(int axisIndex, float value, int origin = GamepadStickMapper::kLiveInput)
    {
        return mapper->handleStickAxis(&profile, axisIndex, origin, value);
    }
    // Advances the clock in 4 ms ticks of the behaviour timer.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            ms += 4;
            mapper->onBehaviorTimer();
        }
    }
    void cameraTick(int stepMs = 8)
    {
        ms += stepMs;
        mapper->onCameraTimer();
    }
    QList<StickTouch> ofType(int type) const
    {
        QList<StickTouch> out;
        for (const StickTouch &t : touches)
            if (t.type == type)
                out.append(t);
        return out;
    }

    KeyMappingProfile profile{QStringLiteral("P")};
    TouchPointerPool pool;
    QSize size{1080, 2400};
    qint64 ms = 1000;
    QElapsedTimer real;
    AppCursorState cursor;
    QList<StickTouch> touches;
    std::unique_ptr<GamepadStickMapper> mapper;
};

bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

} // namespace

class TestGamepadStickMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void moveStickPressesAndReachesInOneSample()
    {
        Pad pad;
        const GamepadMappingItem move = pad.addStick(0, MIT_STICK_MOVE);
        QSignalSpy feedback(pad.mapper.get(), &GamepadStickMapper::stickFeedbackChanged);
        QVERIFY(pad.axis(0, 1.0f));
        QCOMPARE(pad.touches.size(), 2);
        QCOMPARE(pad.touches[0].type, kPress);
        QCOMPARE(pad.touches[0].at, QPointF(540, 1200));
        QCOMPARE(pad.touches[1].type, kMove);
        QVERIFY(near(pad.touches[1].at, QPointF(669.6, 1200)));
        QCOMPARE(pad.touches[0].origin, (TouchOrigin{TouchOriginKind::Mapping, move.id, -1}));
        QVERIFY(feedback.last()[6].toBool());
        QVERIFY(pad.axis(0, 0.0f));
        QCOMPARE(pad.touches.last().type, kRelease);
        QVERIFY(near(pad.touches.last().at, QPointF(669.6, 1200)));
        QVERIFY(pad.pool.inUse.isEmpty());
        QVERIFY(!feedback.last()[6].toBool());
    }

    void staleHalfOfAStickStartsNothing()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        QVERIFY(pad.axis(1, 0.5f));
        QVERIFY(pad.axis(1, 0.005f)); // back inside 0.01: lifted, the flags cleared
        QCOMPARE(pad.ofType(kRelease).size(), 1);
        pad.touches.clear();
        QVERIFY(!pad.axis(0, 0.5f)); // Y 0.005 is stale
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(pad.axis(1, 0.005f));
        QCOMPARE(pad.ofType(kPress).size(), 1);
    }

    void samplesEveryMillisecondMoveAtMostEvery4ms()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        for (int i = 1; i <= 40; ++i) {
            pad.ms += 1;
            QVERIFY(pad.axis(0, float(i) / 40));
            if (i % 4 == 0)
                pad.mapper->onBehaviorTimer();
        }
        for (int i = 0; i < 100 && pad.mapper->behaviorTimerActive(); ++i)
            pad.tick();
        QVERIFY(!pad.mapper->behaviorTimerActive());
        const QList<StickTouch> moves = pad.ofType(kMove);
        QVERIFY(moves.size() >= 5);
        for (qsizetype k = 1; k < moves.size(); ++k)
            QVERIFY2(moves[k].ms - moves[k - 1].ms >= 4, qPrintable(QString::number(moves[k].ms)));
        QVERIFY(near(moves.last().at, QPointF(669.6, 1200)));
        QVERIFY(!pad.mapper->cameraTimerActive());
    }

    void holdThenDrag()
    {
        Pad quick;
        quick.addStick(0, MIT_STICK_HOLD_THEN_DRAG);
        QVERIFY(quick.axis(0, 1.0f));
        quick.tick(2);
        quick.ms += 2;
        QVERIFY(!quick.axis(0, 0.0f));
        quick.tick(10);
        QVERIFY(quick.touches.isEmpty());

        Pad held;
        held.addStick(0, MIT_STICK_HOLD_THEN_DRAG);
        const qint64 start = held.ms;
        QVERIFY(held.axis(0, 1.0f));
        held.tick(4);
        QCOMPARE(held.ofType(kPress).size(), 1);
        QCOMPARE(held.touches[0].ms - start, 16);
        QCOMPARE(held.touches[0].at, QPointF(540, 1200));
        while (held.ms - start < 296)
            held.tick();
        QVERIFY(held.ofType(kMove).isEmpty());
        held.tick(2);
        QVERIFY(!held.ofType(kMove).isEmpty());
        QVERIFY(held.ofType(kMove).constFirst().ms - start >= 300);
        QVERIFY(held.ofType(kMove).constFirst().at.x() > 540);
    }

    void clickToMoveTapsOnItsOwnIds()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_CLICK_TO_MOVE);
        QVERIFY(pad.axis(0, 0.5f));
        pad.tick();
        QCOMPARE(pad.ofType(kPress).size(), 1);
        QVERIFY(near(pad.touches[0].at, QPointF(669.6, 1200)));
        QTRY_COMPARE_WITH_TIMEOUT(pad.ofType(kRelease).size(), 1, 1000 * timeFactor());
        QVERIFY(pad.ofType(kRelease)[0].realMs - pad.touches[0].realMs >= 30 - 1);
        pad.tick(29);
        QCOMPARE(pad.ofType(kPress).size(), 1);
        pad.tick();
        QCOMPARE(pad.ofType(kPress).size(), 2);
        QCOMPARE(pad.ofType(kPress)[1].ms - pad.ofType(kPress)[0].ms, 120);
        QVERIFY(pad.ofType(kPress)[1].pointerId != pad.ofType(kPress)[0].pointerId);
        QTRY_COMPARE_WITH_TIMEOUT(pad.ofType(kRelease).size(), 2, 1000 * timeFactor());
        QCOMPARE(pad.ofType(kRelease)[1].pointerId, pad.ofType(kPress)[1].pointerId);
        QVERIFY(pad.pool.inUse.isEmpty());
    }

    void cursorMovesFivePixelsPerTickWithinThePicture()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_CURSOR_MODE);
        QVERIFY(pad.axis(0, 1.0f));
        QVERIFY(pad.cursor.visible);
        pad.tick();
        QVERIFY(near(pad.cursor.position, QPointF(545.0 / 1080, 0.5)));
        pad.tick();
        QVERIFY(near(pad.cursor.position, QPointF(550.0 / 1080, 0.5)));
        pad.tick(200);
        QCOMPARE(pad.cursor.position.x(), 1.0);
        QVERIFY(pad.touches.isEmpty());
        // Back at rest the cursor stays, shown.
        QVERIFY(pad.axis(0, 0.0f));
        QVERIFY(pad.cursor.visible);
        QCOMPARE(pad.mapper->currentCursorPosition(), QPointF(1080, 1200));
    }

    void cursorClickNeedsACursor()
    {
        Pad pad;
        const GamepadMappingItem cursor = pad.addStick(0, MIT_STICK_CURSOR_MODE);
        KorvanLogging::setDiagnosticsEnabled(true);
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
        QVERIFY(!pad.mapper->triggerCursorClick(cursor));
        qInstallMessageHandler(previous);
        KorvanLogging::setDiagnosticsEnabled(false);
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged[0].startsWith(QStringLiteral("GamepadStickMapper::triggerCursorClick missing cached cursor")));
        QVERIFY(pad.touches.isEmpty());
        // No cursor and no cursor mapping: the centre of the picture.
        QCOMPARE(pad.mapper->currentCursorPosition(), QPointF(540, 1200));

        pad.cursor.position = {0.25, 0.25};
        pad.cursor.hasPosition = true;
        QVERIFY(pad.mapper->triggerCursorClick(cursor));
        QCOMPARE(pad.touches.constFirst().at, QPointF(270, 600));
        QTRY_COMPARE_WITH_TIMEOUT(pad.ofType(kRelease).size(), 1, 1000 * timeFactor());
        QVERIFY(pad.pool.inUse.isEmpty());
    }

    void cursorModeTakesOverAHeldStick()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        pad.addStick(0, MIT_STICK_CURSOR_MODE, [](GamepadStickParams &p) { p.cursorToggleButton = 3; });
        QVERIFY(pad.axis(0, 1.0f));
        QCOMPARE(pad.ofType(kPress).size(), 1);
        QVERIFY(pad.mapper->toggleCursorMode(&pad.profile, 0));
        QVERIFY(pad.mapper->isCursorModeActive(&pad.profile, 0));
        QCOMPARE(pad.ofType(kRelease).size(), 1);
        QVERIFY(pad.cursor.visible);
        pad.tick();
        QVERIFY(pad.cursor.position.x() > 0.5);
        // Off again: the cursor hides and the move stick takes the stick back.
        QVERIFY(!pad.mapper->toggleCursorMode(&pad.profile, 0));
        QVERIFY(!pad.cursor.visible);
        QCOMPARE(pad.ofType(kPress).size(), 2);
    }

    void layerSwitchKeepsHeldSticks()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        QVERIFY(pad.axis(0, 1.0f));
        pad.mapper->releaseAllStickTouches(false);
        QCOMPARE(pad.ofType(kRelease).size(), 1);
        QVERIFY(pad.pool.inUse.isEmpty());
        pad.mapper->redispatchHeldSticks(&pad.profile);
        QCOMPARE(pad.ofType(kPress).size(), 2);
        pad.mapper->releaseAllStickTouches(true);
        pad.mapper->redispatchHeldSticks(&pad.profile);
        QCOMPARE(pad.ofType(kPress).size(), 2);
        QVERIFY(!pad.mapper->behaviorTimerActive());
    }

    void replayedInputIsNeverJittered()
    {
        const JitterOn jitter(10);
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        QSet<QPair<double, double>> live;
        for (int i = 0; i < 6; ++i) {
            pad.touches.clear();
            QVERIFY(pad.axis(0, 1.0f, GamepadStickMapper::kReplayInput));
            QCOMPARE(pad.touches[0].at, QPointF(540, 1200));
            QVERIFY(pad.axis(0, 0.0f, GamepadStickMapper::kReplayInput));
            pad.touches.clear();
            QVERIFY(pad.axis(0, 1.0f));
            const QPointF at = pad.touches[0].at;
            QVERIFY(std::hypot(at.x() - 540, at.y() - 1200) <= 12.96 + 1e-9);
            live.insert({at.x(), at.y()});
            QVERIFY(pad.axis(0, 0.0f));
        }
        QVERIFY(live.size() > 1);
    }

    void anchorMovesNewFingers()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        QSignalSpy anchors(pad.mapper.get(), &GamepadStickMapper::stickAnchorStateChanged);
        pad.mapper->setStickAnchorPosition(0, 0.25, 1.5);
        QVERIFY(pad.mapper->hasStickAnchor(0));
        QVERIFY(pad.axis(0, 1.0f));
        QCOMPARE(pad.touches[0].at, QPointF(270, 2400));
        pad.mapper->clearStickAnchorPosition(0);
        QCOMPARE(anchors.size(), 2);
        QCOMPARE(anchors[0], (QList<QVariant>{0, true, 0.25, 1.0}));
        QCOMPARE(anchors[1], (QList<QVariant>{0, false, 0.0, 0.0}));
    }

    void fullPoolRefusesTheStickWithOneWarning()
    {
        Pad pad;
        pad.addStick(0, MIT_STICK_MOVE);
        while (pad.pool.acquire({TouchOriginKind::DirectPointer, QString(), -1}) != 0) {
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        for (int i = 1; i <= 10; ++i)
            pad.axis(0, float(i) / 10);
        QVERIFY(pad.touches.isEmpty());
        QVERIFY(!pad.mapper->behaviorTimerActive());
    }

    void cameraDragsAtItsSpeedAndRegrips()
    {
        Pad pad;
        const GamepadMappingItem camera = pad.addStick(1, MIT_STICK_CAMERA);
        QVERIFY(pad.axis(2, 1.0f));
        QVERIFY(pad.mapper->cameraTimerActive());
        QVERIFY(pad.mapper->hasActiveCameraMapping());
        QCOMPARE(pad.touches[0].at, QPointF(540, 1200));
        pad.cameraTick();
        QVERIFY(near(pad.touches.last().at, QPointF(542.268, 1200)));
        pad.cameraTick();
        QVERIFY(near(pad.touches.last().at, QPointF(544.536, 1200)));
        // On to the right edge of the box 410.4..669.6, then a new grip.
        for (int i = 0; i < 60 && pad.ofType(kRelease).isEmpty(); ++i)
            pad.cameraTick();
        QCOMPARE(pad.ofType(kRelease).size(), 1);
        QVERIFY(pad.ofType(kRelease)[0].at.x() <= 669.6 + 1e-9);
        const QList<StickTouch> presses = pad.ofType(kPress);
        QCOMPARE(presses.size(), 2);
        QVERIFY(near(presses[1].at, QPointF(411.4, 1200)));
        QVERIFY(presses[1].pointerId != presses[0].pointerId);
        QCOMPARE(presses[1].origin, presses[0].origin);
        QCOMPARE(presses[1].origin.mappingId, camera.id);
        QCOMPARE(pad.pool.inUse.size(), 1);
    }

    void cameraAxisAssist_data()
    {
        QTest::addColumn<double>("assist");
        QTest::addColumn<bool>("straight");
        QTest::newRow("assist 10") << 10.0 << true;
        QTest::newRow("no assist") << 0.0 << false;
    }

    void cameraAxisAssist()
    {
        QFETCH(double, assist);
        QFETCH(bool, straight);
        Pad pad;
        pad.addStick(1, MIT_STICK_CAMERA, [&](GamepadStickParams &p) { p.axisAssistAngleDegrees = assist; });
        const double a = 5 * M_PI / 180;
        QVERIFY(pad.axis(2, float(std::cos(a))));
        QVERIFY(pad.axis(3, float(std::sin(a))));
        pad.cameraTick();
        const QPointF at = pad.touches.last().at;
        QVERIFY(at.x() > 540);
        QCOMPARE(at.y() == 1200, straight);
    }

    void cameraRestRelease()
    {
        // The tick lifts after 130 ms of rest.
        Pad pad;
        pad.addStick(1, MIT_STICK_CAMERA);
        pad.axis(2, 1.0f);
        pad.cameraTick();
        pad.ms += 1;
        QVERIFY(pad.axis(2, 0.0f));
        const qint64 rest = pad.ms;
        while (pad.ofType(kRelease).isEmpty() && pad.ms - rest < 400)
            pad.cameraTick(4);
        QCOMPARE(pad.ofType(kRelease).size(), 1);
        QVERIFY(pad.ofType(kRelease)[0].ms - rest >= 130);
        QVERIFY(pad.ofType(kRelease)[0].ms - rest < 130 + 8);

        // A sample 80 ms after the stick came to rest lifts it.
        Pad sampled;
        sampled.addStick(1, MIT_STICK_CAMERA);
        sampled.axis(2, 1.0f);
        sampled.axis(2, 0.0f);
        sampled.ms += 79;
        QVERIFY(sampled.axis(3, 0.0f));
        QVERIFY(sampled.ofType(kRelease).isEmpty());
        sampled.ms += 1;
        QVERIFY(sampled.axis(3, 0.0f));
        QCOMPARE(sampled.ofType(kRelease).size(), 1);
        QVERIFY(sampled.pool.inUse.isEmpty());
        QVERIFY(!sampled.mapper->hasActiveCameraMapping());
        QVERIFY(!sampled.mapper->cameraTimerActive());
    }

    void cameraFilterRestartsAfterAGap_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("straightUp");
        QTest::newRow("50 ms: smoothed") << 50 << false;
        QTest::newRow("150 ms: restarted") << 150 << true;
    }

    void cameraFilterRestartsAfterAGap()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, straightUp);
        Pad pad;
        pad.addStick(1, MIT_STICK_CAMERA);
        pad.axis(2, 1.0f);
        pad.ms += gapMs;
        pad.axis(2, 0.0f); // at rest: not filtered
        pad.axis(3, 1.0f);
        const QPointF before = pad.touches.last().at;
        pad.cameraTick();
        const QPointF after = pad.touches.last().at;
        QVERIFY(after.y() < before.y());
        QCOMPARE(near(QPointF(after.x(), 0), QPointF(before.x(), 0), 1e-9), straightUp);
    }

    void handlerRelaysAndReleasesSticks()
    {
        RecordingOwner owner;
        GamepadMappingItem item = padItem(GamepadInputStick, 0, MIT_STICK_MOVE);
        item.data.setStickParams(stickDefaults());
        owner.layer().gamepadMappings.append(item);
        QSignalSpy feedback(owner.handler.get(), &KeyMappingHandler::gamepadStickFeedbackChanged);
        GamepadStickMapper *mapper = owner.handler->gamepadStickMapper();
        QVERIFY(mapper->handleStickAxis(owner.profile.get(), 0, GamepadStickMapper::kLiveInput, 1.0f));
        QCOMPARE(feedback.size(), 2);
        QCOMPARE(owner.records.constFirst().track, KeyMappingHandler::kStickTrack);
        owner.handler->releaseAllHeldMappings(true);
        QCOMPARE(owner.touches.last().type, kRelease);
        QVERIFY(owner.handler->touchPointerPool()->inUse.isEmpty());
        QVERIFY(!mapper->behaviorTimerActive());
    }
};

KORVAN_TEST_MAIN(TestGamepadStickMapper)
#include "tst_gamepadstickmapper.moc"
