#include "keymapping/GamepadMotionCameraMapper.h"
#include "keymapping/KeyMappingHandler.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

namespace {

GamepadStickParams gyroParams(double deadzone = 0.15, double sensitivity = 1.0)
{
    GamepadStickParams p{};
    p.centerX = 0.5;
    p.centerY = 0.5;
    p.radius = 0.12;
    p.deadzone = deadzone;
    p.sensitivity = sensitivity;
    p.highSensitivity = sensitivity / 0.55;
    p.holdDelayMs = 300;
    p.clickIntervalMs = 120;
    p.cursorSpeed = 1;
    p.cursorToggleButton = -1;
    p.speedToggleButton = -1;
    p.cursorClickButton = -1;
    p.activationButton = -1;
    p.activationInputType = 0;
    p.activationAxisValue = -1;
    p.calibrationButton = -1;
    return p;
}

struct GyroTouch
{
    quint64 pointerId = 0;
    int type = 0;
    QPointF at;
};

// A 1080 × 2400 phone whose gyro camera runs on a clock the test moves.
struct Gyro
{
    explicit Gyro(const GamepadStickParams &params = gyroParams())
    {
        addLayers(profile, 1);
        GamepadMappingItem item = padItem(GamepadInputMotion, 0, MIT_STICK_CAMERA);
        item.data.setStickParams(params);
        profile.layerList()[0].gamepadMappings.append(item);
        mapping = item;
        mapper = std::make_unique<GamepadMotionCameraMapper>(
            [this](quint64 id, int type, double x, double y) { touches.append({id, type, QPointF(x, y)}); }, &pool,
            [this] { return size; }, [this] { return stickCameraActive; },
            [this](int button) { return heldButtons.contains(button); },
            [this](double, double, double x, double y, bool active) { feedback.append({x, y, active}); },
            [](int) { return false; }, [this] { return ms; });
    }

    // One sample stepMs after the previous one, on both clocks.
    bool turn(double yaw, double pitch = 0, int stepMs = 16)
    {
        ms += stepMs;
        timestamp += stepMs;
        return mapper->handleMotionMapping(&profile, {0, float(yaw), float(pitch), 0, timestamp});
    }
    QList<GyroTouch> ofType(int type) const
    {
        QList<GyroTouch> out;
        for (const GyroTouch &t : touches)
            if (t.type == type)
                out.append(t);
        return out;
    }

    struct Feedback
    {
        double x;
        double y;
        bool active;
    };

    KeyMappingProfile profile{QStringLiteral("P")};
    GamepadMappingItem mapping;
    TouchPointerPool pool;
    QSize size{1080, 2400};
    qint64 ms = 1000;
    qint64 timestamp = 1'700'000'000'000;
    bool stickCameraActive = false;
    QSet<int> heldButtons;
    QList<GyroTouch> touches;
    QList<Feedback> feedback;
    std::unique_ptr<GamepadMotionCameraMapper> mapper;
};

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-3;
}

void fillPool(TouchPointerPool &pool)
{
    while (pool.acquire({TouchOriginKind::DirectPointer, QString(), -1}) != 0) {
    }
}

QStringList captured;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured.append(message);
}

} // namespace

class TestGamepadMotionCameraMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void moveScalesWithTheSampleGap_data()
    {
        QTest::addColumn<double>("deadzone");
        QTest::addColumn<double>("sensitivity");
        QTest::addColumn<double>("yaw");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<double>("step"); // x change per later sample; 0: no touch
        QTest::newRow("defaults act as 8.0, 16 ms") << 0.15 << 1.0 << 0.1 << 16 << -17.28;
        QTest::newRow("32 ms moves twice as far") << 0.15 << 1.0 << 0.1 << 32 << -34.56;
        QTest::newRow("60 ms counts as one frame") << 0.15 << 1.0 << 0.1 << 60 << -17.28;
        QTest::newRow("defaults act as deadzone 0.005") << 0.15 << 1.0 << 0.004 << 16 << 0.0;
        QTest::newRow("deadzone 0.2 kept") << 0.2 << 1.0 << 0.1 << 16 << 0.0;
        QTest::newRow("sensitivity 1.0 kept") << 0.2 << 1.0 << 0.3 << 16 << -6.48;
    }

    void moveScalesWithTheSampleGap()
    {
        QFETCH(double, deadzone);
        QFETCH(double, sensitivity);
        QFETCH(double, yaw);
        QFETCH(int, gapMs);
        QFETCH(double, step);
        Gyro gyro(gyroParams(deadzone, sensitivity));
        QVERIFY(gyro.turn(yaw));
        if (step == 0) {
            QVERIFY(gyro.touches.isEmpty());
            return;
        }
        QCOMPARE(gyro.touches[0].type, kPress);
        QCOMPARE(gyro.touches[0].at, QPointF(540, 1200));
        // The first sample counts as one frame.
        QVERIFY(near(gyro.touches.last().at.x(), 540 + step * 16 / gapMs * (gapMs <= 48 ? 1 : gapMs / 16.0)));
        const double before = gyro.touches.last().at.x();
        QVERIFY(gyro.turn(yaw, 0, gapMs));
        QVERIFY2(near(gyro.touches.last().at.x() - before, step),
                 qPrintable(QString::number(gyro.touches.last().at.x() - before)));
        QCOMPARE(gyro.touches.last().at.y(), 1200.0);
    }

    void handsOverEvery300msNewFingerFirst()
    {
        Gyro gyro;
        QVERIFY(gyro.turn(0.01));
        const quint64 first = gyro.touches[0].pointerId;
        for (int i = 0; i < 18; ++i)
            gyro.turn(0.01);
        QCOMPARE(gyro.ofType(kPress).size(), 1); // 288 ms
        gyro.turn(0.01);
        QCOMPARE(gyro.ofType(kPress).size(), 2);
        const qsizetype n = gyro.touches.size();
        QCOMPARE(gyro.touches[n - 2].type, kPress);
        QCOMPARE(gyro.touches[n - 2].at, QPointF(540, 1200));
        QVERIFY(gyro.touches[n - 2].pointerId != first);
        QCOMPARE(gyro.touches[n - 1].type, kRelease);
        QCOMPARE(gyro.touches[n - 1].pointerId, first);
        QCOMPARE(gyro.pool.inUse.size(), 1);
    }

    void fullPoolRetriesTheHandoverEverySample()
    {
        Gyro gyro;
        QVERIFY(gyro.turn(0.01));
        fillPool(gyro.pool);
        for (int i = 0; i < 18; ++i)
            gyro.turn(0.01);
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^GamepadMotionCamera touch-handoff skipped "
                                                    "pointer-pool-exhausted reason interval"));
            gyro.turn(0.01);
        }
        QCOMPARE(gyro.ofType(kPress).size(), 1);
        gyro.pool.release(5);
        gyro.turn(0.01);
        QCOMPARE(gyro.ofType(kPress).size(), 2);
    }

    void edgeHandoverContinuesFromTheCentre()
    {
        Gyro gyro;
        gyro.turn(1.0); // 540 - 172.8
        gyro.turn(1.0); // 194.4
        gyro.turn(1.0); // 21.6: beyond 48
        const QList<GyroTouch> presses = gyro.ofType(kPress);
        QCOMPARE(presses.size(), 2);
        QCOMPARE(presses[1].at, QPointF(540, 1200));
        QVERIFY(near(gyro.ofType(kRelease)[0].at.x(), 48));
        QVERIFY(near(gyro.touches.last().at.x(), 540 + (21.6 - 48)));
    }

    void refusedEdgeHandoverKeepsTheFingerAtTheEdge()
    {
        Gyro gyro;
        gyro.turn(1.0);
        fillPool(gyro.pool);
        gyro.turn(1.0);
        for (int i = 0; i < 3; ++i) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^GamepadMotionCamera touch-handoff skipped "
                                                    "pointer-pool-exhausted reason edge"));
            gyro.turn(1.0);
            QVERIFY(near(gyro.touches.last().at.x(), 48));
        }
        for (const GyroTouch &t : std::as_const(gyro.touches))
            QVERIFY(t.at.x() >= 48 - 1e-9 && t.at.x() <= 540);
        QCOMPARE(gyro.ofType(kPress).size(), 1);
    }

    void liftsWhenPausedInactiveOrStill()
    {
        Gyro gyro;
        QVERIFY(gyro.turn(0.1));
        gyro.stickCameraActive = true;
        QVERIFY(gyro.turn(0.1));
        QCOMPARE(gyro.ofType(kRelease).size(), 1);
        QVERIFY(!gyro.feedback.last().active);
        QVERIFY(gyro.turn(0.1));
        QCOMPARE(gyro.touches.size(), 3);
        gyro.stickCameraActive = false;
        QVERIFY(gyro.turn(0.1));
        QCOMPARE(gyro.ofType(kPress).size(), 2);
        QVERIFY(gyro.turn(0.0)); // still: lifted at once
        QCOMPARE(gyro.ofType(kRelease).size(), 2);
        QVERIFY(gyro.pool.inUse.isEmpty());

        GamepadStickParams gated = gyroParams();
        gated.activationButton = 9;
        Gyro button(gated);
        QVERIFY(button.turn(0.1));
        QVERIFY(button.touches.isEmpty());
        button.heldButtons.insert(9);
        QVERIFY(button.turn(0.1));
        QCOMPARE(button.ofType(kPress).size(), 1);
        button.heldButtons.clear();
        QVERIFY(button.turn(0.1));
        QCOMPARE(button.ofType(kRelease).size(), 1);

        // Without a camera mapping the sample is not taken.
        Gyro none;
        none.profile.layerList()[0].gamepadMappings.clear();
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        QVERIFY(!none.turn(0.1));
        qInstallMessageHandler(previous);
        QVERIFY(none.touches.isEmpty());
    }

    void shortLinesAtMostEvery250msPerKind()
    {
        Gyro gyro;
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        for (int i = 0; i < 15; ++i) // 240 ms of moves
            gyro.turn(0.01);
        gyro.turn(0.0); // another kind: its own line
        gyro.turn(0.01);
        gyro.turn(0.01); // 288 ms after the first move line
        qInstallMessageHandler(previous);
        const auto count = [](const QString &prefix) {
            return std::count_if(captured.cbegin(), captured.cend(),
                                 [&](const QString &line) { return line.startsWith(prefix); });
        };
        QCOMPARE(count(QStringLiteral("GamepadMotionCamera touch-move")), 2);
        QCOMPARE(count(QStringLiteral("GamepadMotionCamera deadzone")), 1);
        // Touch-down and touch-up lines are written every time.
        QCOMPARE(count(QStringLiteral("GamepadMotionCamera touch-down")), 2);
        QCOMPARE(count(QStringLiteral("GamepadMotionCamera touch-up")), 1);
    }

    void handlerRelaysFeedbackAndReleasesTheFinger()
    {
        RecordingOwner owner;
        owner.viewSize = {1080, 2400};
        GamepadMappingItem item = padItem(GamepadInputMotion, 0, MIT_STICK_CAMERA);
        item.data.setStickParams(gyroParams());
        owner.layer().gamepadMappings.append(item);
        QSignalSpy look(owner.handler.get(), &KeyMappingHandler::mouseLookFeedbackChanged);
        QVERIFY(owner.handler->gamepadMotionCameraMapper()->handleMotionMapping(owner.profile.get(),
                                                                                {0, 0.1f, 0, 0, 1000}));
        QVERIFY(!look.isEmpty());
        QCOMPARE(owner.records.constFirst().track, KeyMappingHandler::kMotionTrack);
        owner.handler->releaseAllHeldMappings(false);
        QCOMPARE(owner.touches.last().type, kRelease);
        QVERIFY(!look.last()[4].toBool());
        QVERIFY(owner.handler->touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestGamepadMotionCameraMapper)
#include "tst_gamepadmotioncameramapper.moc"
