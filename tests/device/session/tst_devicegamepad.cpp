// A desktop game controller bound to a phone, against the fake adb and the
// phone-side server stand-in: the binding kept across a restart (a new
// Device), the launch flag and restart rule with a real session, the virtual
// gamepad made at connection, the bound events in both modes, and rumble
// back to a recording adapter.

#include "device/control/Controller.h"
#include "device/input/GamepadEnums.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/RecordingGamepadAdapter.h"
#include "support/SlowMachine.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include "app/KorvanLogging.h"

#include <QtCore/QSettings>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kSerial[] = "R58M30PAD01";
const int kWaitMs = KorvanTest::scaledMs(10000);

QVariant stored(const QString &key)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                       QStringLiteral("DeviceProfileSelections"));
    settings.beginGroup(QLatin1String(kSerial));
    return settings.value(key);
}

QStringList storedKeys()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                       QStringLiteral("DeviceProfileSelections"));
    settings.beginGroup(QLatin1String(kSerial));
    return settings.childKeys();
}

void storeValues(const QVariantMap &values)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                       QStringLiteral("DeviceProfileSelections"));
    settings.beginGroup(QLatin1String(kSerial));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

void clearStore()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
              QStringLiteral("DeviceProfileSelections"))
        .remove(QLatin1String(kSerial));
}

QList<QByteArray> uhidMessages(const FakeScrcpyPhone &phone, int type)
{
    QList<QByteArray> out;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() == type)
            out << QByteArray::fromHex(message.value("hex").toString().toLatin1());
    }
    return out;
}

struct BoundPhone
{
    FakeAdb adb;
    FakeScrcpyPhone phone{adb, kSerial};
    std::unique_ptr<Device> device;

    BoundPhone()
    {
        adb.on({"-s", kSerial, "shell", "pm", "list", "packages"}, "package:com.a.app\n");
        device = std::make_unique<Device>(nullptr, nullptr, QLatin1String(kSerial));
    }
    bool mirror()
    {
        device->startScrcpySession();
        return QTest::qWaitFor([this] { return device->controller() && !device->frameSize().isEmpty(); },
                               kWaitMs);
    }
};

} // namespace

class TestDeviceGamepad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }
    void init() { clearStore(); }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void restoresTheStoredBinding_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("rumble");
        QTest::newRow("nothing") << QVariantMap{} << qint64(-1) << "" << 0 << false;
        QTest::newRow("only the rumble option")
            << QVariantMap{{"gamepadRumbleEnabled", true}} << qint64(-1) << "" << 0 << true;
        QTest::newRow("mapped") << QVariantMap{{"selectedGamepadId", 7}, {"selectedGamepadKey", "vid:pid"},
                                               {"selectedGamepadMode", 1}}
                                << qint64(7) << "vid:pid" << 1 << false;
        QTest::newRow("mode 2 is native")
            << QVariantMap{{"selectedGamepadId", 2}, {"selectedGamepadMode", 2}} << qint64(2) << "" << 0 << false;
        QTest::newRow("mode alone") << QVariantMap{{"selectedGamepadMode", 1}} << qint64(-1) << "" << 1 << false;
    }
    void restoresTheStoredBinding()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(qint64, id);
        QFETCH(QString, key);
        QFETCH(int, mode);
        QFETCH(bool, rumble);
        storeValues(stored);
        FakeAdb adb;
        Device device(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(device.selectedGamepadId(), id);
        QCOMPARE(device.selectedGamepadKey(), key);
        QCOMPARE(int(device.selectedGamepadMode()), mode);
        QCOMPARE(device.gamepadRumbleEnabled(), rumble);
        // A restore touches neither the launch flag nor the store.
        QVERIFY(!device.serverParamsSmallView()->gamepadUhidEnabled());
        QCOMPARE(storedKeys().size(), stored.size());
    }

    void settersSaveAndSignal()
    {
        FakeAdb adb;
        {
            Device device(nullptr, nullptr, QLatin1String(kSerial));
            QSignalSpy binding(&device, &Device::selectedGamepadBindingChanged);
            QSignalSpy mode(&device, &Device::selectedGamepadModeChanged);
            QSignalSpy rumble(&device, &Device::gamepadRumbleEnabledChanged);
            device.setSelectedGamepadBinding(4, "Pad", "key-4");
            QCOMPARE(binding.size(), 1);
            QCOMPARE(stored("selectedGamepadId").toLongLong(), 4);
            // No session: the flags follow and nothing restarts.
            for (ServerParams *params : {device.serverParamsSmallView(), device.serverParamsBigView(),
                                         device.providerServerParamsSmallView(), device.providerServerParamsBigView()})
                QVERIFY(params->gamepadUhidEnabled());
            QVERIFY(!device.running());

            // The same binding again: no signal, no save.
            clearStore();
            device.setSelectedGamepadBinding(4, "Pad", "key-4");
            QCOMPARE(binding.size(), 1);
            QVERIFY(storedKeys().isEmpty());

            device.setSelectedGamepadMode(Device::MappedTouchMode);
            device.setSelectedGamepadMode(Device::MappedTouchMode);
            QCOMPARE(mode.size(), 1);
            QVERIFY(!device.serverParamsSmallView()->gamepadUhidEnabled());
            device.setGamepadRumbleEnabled(true);
            device.setGamepadRumbleEnabled(true);
            QCOMPARE(rumble.size(), 1);
        }
        Device restarted(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(restarted.selectedGamepadId(), 4);
        QCOMPARE(restarted.selectedGamepadName(), "Pad");
        QCOMPARE(restarted.selectedGamepadKey(), "key-4");
        QCOMPARE(restarted.selectedGamepadMode(), Device::MappedTouchMode);
        QVERIFY(restarted.gamepadRumbleEnabled());
    }

    // Bound in native mode: the session's server gets gamepad support and
    // the new Controller makes the UHID gamepad; another controller of the
    // same mode changes no flag, so the session keeps running.
    void bindingInANativeSession()
    {
        BoundPhone bound;
        Device &device = *bound.device;
        device.setSelectedGamepadBinding(3, "Pad 3", "key-3");
        QVERIFY(bound.mirror());
        QCOMPARE(bound.phone.events("started").last().value("options").toObject().value("gamepad").toString(), "uhid");
        QTRY_COMPARE_WITH_TIMEOUT(uhidMessages(bound.phone, 12).size(), 1, kWaitMs);
        QCOMPARE(uhidMessages(bound.phone, 12).first().mid(1, 2), QByteArray::fromHex("0003"));

        // A finger held by the desktop is lifted when the binding moves.
        device.setShowSize(QSize(100, 200));
        device.controller()->handleMouseEventWithSize(2, 50, 50, 1, 1, 100, 200);
        QSignalSpy runningChanged(&device, &Device::runningChanged);
        QSignalSpy binding(&device, &Device::selectedGamepadBindingChanged);
        device.setSelectedGamepadBinding(5, "Pad 5", "key-5");
        QCOMPARE(binding.size(), 1);
        QCOMPARE(stored("selectedGamepadId").toLongLong(), 5);
        QList<QByteArray> touches;
        QTRY_COMPARE_WITH_TIMEOUT((touches = uhidMessages(bound.phone, 2)).size(), 2, kWaitMs);
        QCOMPARE(int(touches.at(1).at(1)), 1); // up
        QTest::qWait(KorvanTest::scaledMs(200));
        QCOMPARE(runningChanged.size(), 0);

        // Events of any controller id reach the gamepad.
        device.handleBoundGamepadButtonEvent(99, 0, GamepadEnums::South, 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(!uhidMessages(bound.phone, 13).isEmpty()
                                     && uhidMessages(bound.phone, 13).last().mid(5 + 12, 1) == QByteArray(1, 1),
                                 kWaitMs);
        device.handleBoundGamepadAxisEvent(5, GamepadEnums::LeftTrigger, 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(uhidMessages(bound.phone, 13).last().mid(5 + 8, 2) == QByteArray::fromHex("ff7f"),
                                 kWaitMs);
        device.stopScrcpySession();
    }

    // Unbinding in native mode clears the flag: the session starts again
    // about a second later, without a gamepad.
    void unbindingRestartsTheSession()
    {
        BoundPhone bound;
        Device &device = *bound.device;
        device.setSelectedGamepadBinding(3, "Pad 3", "key-3");
        QVERIFY(bound.mirror());
        QTRY_COMPARE_WITH_TIMEOUT(uhidMessages(bound.phone, 12).size(), 1, kWaitMs);
        const int startsBefore = bound.phone.events("started").size();

        QElapsedTimer clock;
        clock.start();
        device.setSelectedGamepadBinding(-1, "Pad 3", "key-3");
        QVERIFY(!device.running());
        QTRY_VERIFY_WITH_TIMEOUT(device.running(), kWaitMs);
        QVERIFY(clock.elapsed() >= 900);
        QTRY_VERIFY_WITH_TIMEOUT(device.controller(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bound.phone.events("started").size(), startsBefore + 1, kWaitMs);
        QVERIFY(!bound.phone.events("started").last().value("options").toObject().contains("gamepad"));
        // A touch through the new Controller arrives; no second gamepad came before it.
        device.setShowSize(QSize(100, 200));
        device.controller()->handleMouseEventWithSize(2, 50, 50, 1, 1, 100, 200);
        QTRY_COMPARE_WITH_TIMEOUT(uhidMessages(bound.phone, 2).size(), 1, kWaitMs);
        QCOMPARE(uhidMessages(bound.phone, 12).size(), 1);
        device.stopScrcpySession();
    }

    // Mapped mode: events go to the key mapping, motion too; no gamepad.
    void mappedModeAndMotion()
    {
        BoundPhone bound;
        Device &device = *bound.device;
        device.setSelectedGamepadBinding(2, "Pad", "k");
        device.setSelectedGamepadMode(Device::MappedTouchMode);
        QVERIFY(bound.mirror());
        QSignalSpy observed(device.controller(), &Controller::inputObserved);
        device.handleBoundGamepadButtonEvent(2, 0, GamepadEnums::South, 1.0f);
        device.handleBoundGamepadAxisEvent(2, GamepadEnums::LeftX, 0.5f);
        QCOMPARE(observed.size(), 2);
        QVERIFY(!device.controller()->gamepadCreated());

        // Native mode drops motion with one line per 250 ms at most.
        device.setSelectedGamepadMode(Device::NativeGamepadMode);
        QTRY_VERIFY_WITH_TIMEOUT(device.controller(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(device.controller()->gamepadCreated(), kWaitMs);
        KorvanTest::LogCapture log;
        QSignalSpy observedNative(device.controller(), &Controller::inputObserved);
        for (int i = 0; i < 5; ++i)
            device.handleBoundGamepadMotionEvent(2, 0, 1.0f, 2.0f, 3.0f, 100 + i);
        QCOMPARE(observedNative.size(), 0);
        QVERIFY(log.lines().filter("GamepadMotionDevice ignored-native-mode").size() <= 1);
        device.stopScrcpySession();

        // Without a Controller: dropped with a warning for buttons.
        log.clear();
        device.handleBoundGamepadButtonEvent(2, 0, GamepadEnums::South, 1.0f);
        QVERIFY(log.lines().filter("Device::handleBoundGamepadButtonEvent - controller is null").size() == 1);
    }

    void rumbleReachesTheAdapter()
    {
        RecordingGamepadAdapter adapter;
        BoundPhone bound;
        Device &device = *bound.device;
        // Unbound: rumble only becomes active, nothing reaches the adapter.
        device.forwardGamepadRumble(100, 0);
        QVERIFY(adapter.rumbles.isEmpty());
        device.forwardGamepadRumble(0, 0);
        device.forwardGamepadRumble(0, 0);
        QVERIFY(adapter.rumbles.isEmpty());

        device.setSelectedGamepadBinding(6, "Pad", "k");
        device.setSelectedGamepadMode(Device::MappedTouchMode);
        QVERIFY(bound.mirror());
        Q_EMIT device.controller()->gamepadRumbleChanged(100, 200);
        device.forwardGamepadRumble(0, 0);
        device.forwardGamepadRumble(0, 0);
        using R = RecordingGamepadAdapter::Rumble;
        QCOMPARE(adapter.rumbles, (QList<R>{{6, 100, 200}, {6, 0, 0}}));

        // The session stops while rumbling: the controller stops too.
        Q_EMIT device.controller()->gamepadRumbleChanged(300, 0);
        device.stopScrcpySession();
        QCOMPARE(adapter.rumbles, (QList<R>{{6, 100, 200}, {6, 0, 0}, {6, 300, 0}, {6, 0, 0}}));
    }

};

KORVAN_GUI_TEST_MAIN(TestDeviceGamepad)
#include "tst_devicegamepad.moc"
