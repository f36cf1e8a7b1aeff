#include "keymapping/GamepadRumbleState.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

constexpr int kSouth = 0;
constexpr int kEast = 1;
constexpr int kWest = 2;
constexpr int kRightTrigger = 5;

// A phone whose handler measures rumble on a clock the test moves. The
// rumble timer still runs on real time; the test plays its part by calling
// updateGamepadRumble once the clock has moved.
struct Pad : RecordingOwner
{
    Pad()
    {
        handler->setClock([this] { return ms; });
        spy = std::make_unique<QSignalSpy>(handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
    }

    void addRumble(int button, int mode, int strength)
    {
        addPad(GamepadInputButton, button, MIT_PLAY_MACRO, [=](MappingItemData &d) {
            d.rumbleMode = mode;
            d.rumbleStrength = strength;
        });
    }
    // Moves the clock to t ms after the start and lets the timer's work run.
    void at(qint64 t)
    {
        ms = kStart + t;
        handler->updateGamepadRumble();
    }
    QList<int> levels() const
    {
        QList<int> out;
        for (const QList<QVariant> &args : *spy) {
            if (args[0] != args[1])
                return {-1};
            out << args[0].toInt();
        }
        return out;
    }

    static constexpr qint64 kStart = 5'000'000;
    qint64 ms = kStart;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

class TestGamepadRumble : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<quint16>("quint16"); }

    void levels_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("level");
        QTest::newRow("low") << 0 << 16384;
        QTest::newRow("medium") << 1 << 32768;
        QTest::newRow("high") << 2 << 65535;
        QTest::newRow("unknown") << 7 << 32768;
        QTest::newRow("negative") << -1 << 32768;
    }

    void levels()
    {
        QFETCH(int, strength);
        QFETCH(int, level);
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleOnPress, strength);
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.levels(), QList<int>{level});
    }

    void pulseEndsAfter120ms()
    {
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleOnPress, GamepadRumbleHigh);
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.levels(), QList<int>{65535});
        QVERIFY(pad.handler->rumbleTimerActive());
        pad.at(119);
        QCOMPARE(pad.levels(), QList<int>{65535});
        pad.at(120);
        QCOMPARE(pad.levels(), (QList<int>{65535, 0}));
        // The release of a pulse's button changes nothing more.
        QVERIFY(pad.padRelease(kSouth));
        QCOMPARE(pad.spy->size(), 2);
    }

    void pulsesCombine_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QList<int>>("levelsBefore170");
        QTest::newRow("low then high") << int(GamepadRumbleLow) << int(GamepadRumbleHigh)
                                       << QList<int>{16384, 65535};
        QTest::newRow("high then low") << int(GamepadRumbleHigh) << int(GamepadRumbleLow) << QList<int>{65535};
    }

    void pulsesCombine()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QList<int>, levelsBefore170);
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleOnPress, first);
        pad.addRumble(kEast, GamepadRumbleOnPress, second);
        QVERIFY(pad.padPress(kSouth));
        pad.ms += 50;
        QVERIFY(pad.padPress(kEast));
        // The second press extends the pulse to 120 ms after it.
        pad.at(120);
        pad.at(169);
        QCOMPARE(pad.levels(), levelsBefore170);
        pad.at(170);
        QCOMPARE(pad.levels(), levelsBefore170 + QList<int>{0});
    }

    void heldSourceOutlastsAPulse()
    {
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleWhileHeld, GamepadRumbleMedium);
        pad.addRumble(kEast, GamepadRumbleOnPress, GamepadRumbleHigh);
        QVERIFY(pad.padPress(kSouth));
        pad.ms += 10;
        QVERIFY(pad.padPress(kEast));
        pad.at(130);
        QCOMPARE(pad.levels(), (QList<int>{32768, 65535, 32768}));
        pad.at(1000);
        QCOMPARE(pad.spy->size(), 3);
        QVERIFY(pad.padRelease(kSouth));
        QCOMPARE(pad.levels(), (QList<int>{32768, 65535, 32768, 0}));
    }

    void releasingTheStrongerHeldSourceFallsBack()
    {
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleWhileHeld, GamepadRumbleLow);
        pad.addRumble(kEast, GamepadRumbleWhileHeld, GamepadRumbleHigh);
        pad.addPad(GamepadInputAxis, kRightTrigger, MIT_PLAY_MACRO, [](MappingItemData &d) {
            d.rumbleMode = GamepadRumbleWhileHeld;
            d.rumbleStrength = GamepadRumbleMedium;
        });
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padPress(kEast));
        QVERIFY(pad.padRelease(kEast));
        QCOMPARE(pad.levels(), (QList<int>{16384, 65535, 16384}));
        // A trigger is held from 0.5 on, also when it moves on above.
        pad.padAxis(kRightTrigger, 0.5f);
        pad.padAxis(kRightTrigger, 0.9f);
        QCOMPARE(pad.levels(), (QList<int>{16384, 65535, 16384, 32768}));
        pad.padAxis(kRightTrigger, 0.49f);
        QCOMPARE(pad.levels(), (QList<int>{16384, 65535, 16384, 32768, 16384}));
    }

    void offDisabledOrUnmappedInputsStayQuiet()
    {
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleOff, GamepadRumbleHigh);
        GamepadMappingItem disabled = padItem(GamepadInputButton, kEast, MIT_PLAY_MACRO, false);
        disabled.data.rumbleMode = GamepadRumbleOnPress;
        pad.layer().gamepadMappings.append(disabled);
        QVERIFY(pad.padPress(kSouth));
        pad.padPress(kEast);
        pad.padPress(kWest);
        pad.padRelease(kWest);
        QCOMPARE(pad.spy->size(), 0);
        QVERIFY(!pad.handler->rumbleTimerActive());
    }

    void releaseAllAnnouncesSilenceOnce()
    {
        Pad pad;
        pad.addRumble(kSouth, GamepadRumbleWhileHeld, GamepadRumbleHigh);
        pad.addRumble(kEast, GamepadRumbleOnPress, GamepadRumbleHigh);
        pad.handler->releaseAllHeldMappings(true);
        QCOMPARE(pad.spy->size(), 0);
        QVERIFY(pad.padPress(kSouth));
        QVERIFY(pad.padPress(kEast));
        pad.handler->releaseAllHeldMappings(true);
        QCOMPARE(pad.levels(), (QList<int>{65535, 0}));
        pad.handler->releaseAllHeldMappings(true);
        pad.at(500);
        QCOMPARE(pad.spy->size(), 2);
        // Released buttons are no longer held: pressing them rumbles again.
        QVERIFY(pad.padPress(kSouth));
        QCOMPARE(pad.levels(), (QList<int>{65535, 0, 65535}));
    }

    void pulseEndsOnItsOwnTimer()
    {
        RecordingOwner owner;
        owner.addPad(GamepadInputButton, kSouth, MIT_PLAY_MACRO, [](MappingItemData &d) {
            d.rumbleMode = GamepadRumbleOnPress;
            d.rumbleStrength = GamepadRumbleHigh;
        });
        QSignalSpy spy(owner.handler.get(), &KeyMappingHandler::gamepadRumbleChanged);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(owner.padPress(kSouth));
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.wait(2000 * timeFactor()));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(spy.last()[0].toInt(), 0);
        QVERIFY2(elapsed >= 110, qPrintable(QString::number(elapsed)));
    }

    void stateRecordsPressesOnItsClock()
    {
        GamepadRumbleState state;
        state.apply(QStringLiteral("button:1"), GamepadRumbleWhileHeld, GamepadRumbleLow, 0);
        state.apply(QStringLiteral("button:1"), GamepadRumbleWhileHeld, GamepadRumbleHigh, 0);
        QCOMPARE(state.heldLevels.size(), 1);
        QCOMPARE(state.levelAt(0), GamepadRumbleState::kHighLevel);
        state.apply(QStringLiteral("button:2"), 9, GamepadRumbleHigh, 0);
        QCOMPARE(state.heldLevels.size(), 1);
        QVERIFY(!state.pulseRunning(0));
        state.reset();
        QCOMPARE(state.levelAt(0), quint16(0));
    }
};

KORVAN_TEST_MAIN(TestGamepadRumble)
#include "tst_gamepadrumble.moc"
