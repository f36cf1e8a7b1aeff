#include "VirtualGamepads.h"

#include "device/gamepad/MacosGamepadInputAdapter.h"
#include "platform/GameControllerFramework.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QVariantMap>
#include <QtTest/QSignalSpy>

#include <SDL3/SDL.h>

namespace {

constexpr int kWaitMs = 10000;

bool logHas(const MacosGamepadInputAdapter &adapter, const QString &name, const QString &valuePrefix)
{
    const QVariantList entries = adapter.eventLog();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QVariant &entry) {
        const QVariantMap map = entry.toMap();
        return map.value(QStringLiteral("name")).toString() == name
            && map.value(QStringLiteral("value")).toString().startsWith(valuePrefix);
    });
}

} // namespace

// The selected controller's events and rumble, end to end from real SDL3
// virtual gamepads through the platform's controller framework and the SDL
// motion worker.
class TestMacosGamepadInputAdapter : public QObject
{
    Q_OBJECT

    // Selects the pad with the inspector open and waits for the motion answer.
    static bool selectAndWait(MacosGamepadInputAdapter &adapter, qint64 id, bool motion)
    {
        adapter.setInspectorVisible(true);
        adapter.selectGamepad(id, QStringLiteral("Korvan Test Pad"));
        const QString status = motion ? QStringLiteral("bound: SDL gyro=true") : QStringLiteral("unsupported: no motion profile");
        return QTest::qWaitFor([&] { return logHas(adapter, QStringLiteral("Status"), status); }, kWaitMs);
    }

private Q_SLOTS:
    void buttonsSticksAndTriggersArrive()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 id = pads.attach({});
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, false));
        QSignalSpy buttons(&adapter, &IGamepadInputAdapter::gamepadButtonEventReceived);
        QSignalSpy axes(&adapter, &IGamepadInputAdapter::gamepadAxisEventReceived);

        pads.setButton(id, SDL_GAMEPAD_BUTTON_SOUTH, true);
        QVERIFY(buttons.wait(kWaitMs));
        QCOMPARE(buttons.takeFirst(), (QList<QVariant>{id, 0, 0, 1.0f}));
        QVERIFY(logHas(adapter, QStringLiteral("South"), QStringLiteral("1.000")));
        pads.setButton(id, SDL_GAMEPAD_BUTTON_SOUTH, false);
        QTRY_COMPARE_WITH_TIMEOUT(buttons.size(), 1, kWaitMs);
        QCOMPARE(buttons.takeFirst(), (QList<QVariant>{id, 1, 0, 0.0f}));

        // SDL's up is negative; the phones' up is positive.
        pads.setAxis(id, SDL_GAMEPAD_AXIS_LEFTY, -32768);
        QTRY_VERIFY_WITH_TIMEOUT(axes.contains(QList<QVariant>{id, 1, 1.0f}), kWaitMs);
        pads.setAxis(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
        QTRY_VERIFY_WITH_TIMEOUT(axes.contains(QList<QVariant>{id, 5, 1.0f}), kWaitMs);

        pads.setButton(id, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
        pads.setButton(id, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
        QTRY_COMPARE_WITH_TIMEOUT(buttons.size(), 2, kWaitMs);
        QCOMPARE(buttons.at(0).at(2).toInt(), 13);
        QCOMPARE(buttons.at(1).at(2).toInt(), 11);
    }

    void diagonalDirectionPadPressesLeftThenUp()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 id = pads.attach({});
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, false));
        QSignalSpy buttons(&adapter, &IGamepadInputAdapter::gamepadButtonEventReceived);
        GameControllerElement pad;
        pad.kind = GameControllerElement::Kind::DirectionPad;
        pad.name = QStringLiteral("Direction Pad");
        pad.x = -1.0f;
        pad.y = 1.0f;
        adapter.handleInputElement(id, pad);
        pad.x = pad.y = 0.0f;
        adapter.handleInputElement(id, pad);
        QCOMPARE(buttons.size(), 4);
        QCOMPARE(buttons.at(0), (QList<QVariant>{id, 0, 13, 1.0f}));
        QCOMPARE(buttons.at(1), (QList<QVariant>{id, 0, 11, 1.0f}));
        QCOMPARE(buttons.at(2), (QList<QVariant>{id, 1, 13, 0.0f}));
        QCOMPARE(buttons.at(3), (QList<QVariant>{id, 1, 11, 0.0f}));
        // Another controller's elements are not this adapter's.
        adapter.handleInputElement(id + 1, pad);
        QCOMPARE(buttons.size(), 4);
    }

    void stickFilterRunsOnTheInjectedClock()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 id = pads.attach({});
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, false));
        qint64 now = 1000;
        adapter.setClockForTesting([&now] { return now; });
        QSignalSpy axes(&adapter, &IGamepadInputAdapter::gamepadAxisEventReceived);
        GameControllerElement stick;
        stick.kind = GameControllerElement::Kind::DirectionPad;
        stick.name = QStringLiteral("Right Thumbstick");
        stick.x = 0.40f;
        adapter.handleInputElement(id, stick);
        now += 4;
        stick.x = 0.45f;
        adapter.handleInputElement(id, stick);
        // x 0.40 and the resting y; the 0.45 of 4 ms later is held back.
        QCOMPARE(axes.size(), 2);
        QCOMPARE(axes.at(0), (QList<QVariant>{id, 2, 0.40f}));
        QCOMPARE(axes.at(1), (QList<QVariant>{id, 3, 0.0f}));
        now += 5000;
        stick.x = 0.1f;
        adapter.handleInputElement(id, stick);
        QCOMPARE(axes.size(), 2);
    }

    void gyroscopeBecomesYawPitchRoll()
    {
        KorvanTest::VirtualGamepads pads;
        KorvanTest::VirtualGamepads::PadOptions padOptions;
        padOptions.motionSensors = true;
        const qint64 id = pads.attach(padOptions);
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, true));
        QSignalSpy motion(&adapter, &IGamepadInputAdapter::gamepadMotionEventReceived);
        pads.sendGyro(id, 0.1f, 0.2f, 0.3f);
        QVERIFY(motion.wait(kWaitMs));
        const QList<QVariant> event = motion.first();
        QCOMPARE(event.mid(0, 5), (QList<QVariant>{id, 0, 0.2f, 0.1f, 0.3f}));
        QVERIFY(event.at(5).toLongLong() > 0);
        QVERIFY(logHas(adapter, QStringLiteral("Gyro"), QStringLiteral("yaw 0.200, pitch 0.100, roll 0.300")));
    }

    void rumbleReachesTheSelectedPad_data()
    {
        QTest::addColumn<bool>("gyroscope");
        QTest::newRow("pad with gyroscope") << true;
        QTest::newRow("pad without gyroscope") << false;
    }
    void rumbleReachesTheSelectedPad()
    {
        QFETCH(bool, gyroscope);
        KorvanTest::VirtualGamepads pads;
        KorvanTest::VirtualGamepads::PadOptions padOptions;
        padOptions.motionSensors = gyroscope;
        const qint64 id = pads.attach(padOptions);
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, gyroscope));
        QCOMPARE(IGamepadInputAdapter::instance(), &adapter);

        IGamepadInputAdapter::instance()->rumble(id, 300, 0);
        QTRY_COMPARE_WITH_TIMEOUT(pads.rumbles(id), (QList<QPair<quint16, quint16>>{{300, 0}}), kWaitMs);
        // Rumble for another id reaches nothing; the stop after it shows it
        // would have arrived first.
        IGamepadInputAdapter::instance()->rumble(id + 1, 500, 500);
        IGamepadInputAdapter::instance()->rumble(id, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(pads.rumbles(id), (QList<QPair<quint16, quint16>>{{300, 0}, {0, 0}}), kWaitMs);
    }

    void staleMotionAnswerChangesNothing()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 id = pads.attach({});
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, id, false));
        const int entries = adapter.eventLog().size();
        adapter.handleMotionOpenFinished(adapter.motionRequestId() - 1, true, QStringLiteral("bound: stale"));
        QCOMPARE(adapter.eventLog().size(), entries);
        adapter.handleMotionOpenFinished(adapter.motionRequestId(), true, QStringLiteral("bound: current"));
        QVERIFY(logHas(adapter, QStringLiteral("Status"), QStringLiteral("bound: current")));
    }

    void selectionOfAMissingControllerStaysUnbound()
    {
        MacosGamepadInputAdapter adapter;
        QSignalSpy selected(&adapter, &MacosGamepadInputAdapter::selectedGamepadChanged);
        KorvanTest::LogCapture log;
        adapter.selectGamepad(987654, QStringLiteral("Gone"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(adapter.selectedGamepadId(), qint64(987654));
        QVERIFY(!adapter.bindSelectedController());
        QVERIFY(!log.lines().filter(QStringLiteral("MacosGamepadInputAdapter::bindSelectedController - controller not found id=987654")).isEmpty());
        adapter.clearSelection();
        QCOMPARE(adapter.selectedGamepadId(), qint64(-1));
        QCOMPARE(selected.size(), 2);
    }

    void bindingAnotherPadClearsTheLog()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 first = pads.attach({});
        const qint64 second = pads.attach({});
        MacosGamepadInputAdapter adapter;
        QVERIFY(selectAndWait(adapter, first, false));
        QVERIFY(!adapter.eventLog().isEmpty());
        // The same pad again keeps its log and asks for motion again.
        const qint64 request = adapter.motionRequestId();
        adapter.selectGamepad(first, QStringLiteral("Korvan Test Pad"));
        QCOMPARE(adapter.motionRequestId(), request + 1);
        QVERIFY(!adapter.eventLog().isEmpty());
        QSignalSpy logChanged(&adapter, &MacosGamepadInputAdapter::eventLogChanged);
        adapter.selectGamepad(second, QStringLiteral("Korvan Test Pad"));
        QVERIFY(logChanged.size() >= 1);
        QVERIFY(adapter.eventLog().isEmpty());
    }
};

KORVAN_TEST_MAIN(TestMacosGamepadInputAdapter)

#include "tst_macosgamepadinputadapter.moc"
