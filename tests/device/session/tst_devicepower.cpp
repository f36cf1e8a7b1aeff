// A phone's screen dimming against the fake adb: the commands and their
// order, the remembered brightness in the application settings (also for a
// new Device, as after a restart), failures, the wake-up after a restore on
// the phone's control socket, and the power and key wrappers.

#include "app/AppConfig.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "support/ControlSocketPeer.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

constexpr char kSerial[] = "R58M30BRIGHT";
const int kWaitMs = KorvanTest::scaledMs(10000);

const QStringList kRead{"-s", kSerial, "shell", "settings", "get", "system", "screen_brightness"};
const QStringList kManualMode{"-s", kSerial, "shell", "settings", "put", "system", "screen_brightness_mode", "0"};

QStringList putBrightness(int value)
{
    return {"-s", kSerial, "shell", "settings", "put", "system", "screen_brightness", QString::number(value)};
}

QString cached()
{
    return AppConfig::instance()->getAppSetting(QStringLiteral("device_brightness_cache/%1").arg(kSerial),
                                                QStringLiteral("<missing>"));
}

void setCached(const QString &value)
{
    AppConfig::instance()->setAppSetting(QStringLiteral("device_brightness_cache/%1").arg(kSerial), value);
}

// The calls of the brightness commands (the package list of the Device's
// start is left out).
QList<QStringList> brightnessCalls(const FakeAdb &adb)
{
    QList<QStringList> calls;
    for (const QStringList &call : adb.calls()) {
        if (call.contains(QStringLiteral("settings")))
            calls << call;
    }
    return calls;
}

// A Controller of the Device on a socket whose far end is the test's.
struct ControlledDevice
{
    ControlSocketPeer peer;
    QTcpSocket socket;
    Device &device;

    explicit ControlledDevice(Device &d) : device(d) {}
    bool connect()
    {
        if (!peer.listenLocal())
            return false;
        socket.connectToHost(QHostAddress::LocalHost, peer.serverPort());
        if (!socket.waitForConnected(5000) || !peer.waitForAccepted())
            return false;
        device.setController(new Controller(&device, &socket));
        return true;
    }
    ~ControlledDevice() { device.setController(nullptr); }
};

// An InjectKeycode message as the phone reads it: type 0, the action, the
// key code, repeat 0 and metastate 0.
QByteArray keyBytes(int action, int keycode)
{
    QByteArray bytes(14, '\0');
    bytes[1] = char(action);
    qToBigEndian<qint32>(keycode, bytes.data() + 2);
    return bytes;
}

} // namespace

class TestDevicePower : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setCached(QString()); }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Dim reads the brightness, sets manual mode and the dim level and
    // remembers the old level; restore puts it back, forgets it and wakes
    // the phone. A second dim keeps the first level, which a restore would
    // otherwise lose to the dim level.
    void dimAndRestore_data()
    {
        QTest::addColumn<int>("dims");
        QTest::newRow("one dim") << 1;
        QTest::newRow("dim twice") << 2;
    }
    void dimAndRestore()
    {
        QFETCH(int, dims);
        FakeAdb adb;
        adb.fallback(QString());
        adb.on(kRead, QStringLiteral("87\n"));
        Device device(nullptr, nullptr, kSerial);
        ControlledDevice control(device);
        QVERIFY(control.connect());
        QSignalSpy dimmed(&device, &Device::isScreenDimmedChanged);
        QVERIFY(!device.isScreenDimmed());

        for (int i = 0; i < dims; ++i) {
            if (i > 0) // the phone now reports the dim level
                adb.on(kRead, QStringLiteral("5"));
            adb.clearCalls();
            device.dimScreen();
            QTRY_COMPARE_WITH_TIMEOUT(brightnessCalls(adb).size(), 3, kWaitMs);
            QCOMPARE(brightnessCalls(adb), (QList<QStringList>{kRead, kManualMode, putBrightness(5)}));
            QTRY_VERIFY_WITH_TIMEOUT(device.isScreenDimmed(), kWaitMs);
            QThreadPool::globalInstance()->waitForDone(kWaitMs);
            QCoreApplication::processEvents();
        }
        QCOMPARE(dimmed.count(), 1);
        QCOMPARE(device.cachedBrightness(), 87);
        QCOMPARE(cached(), QStringLiteral("87"));

        adb.clearCalls();
        device.restoreScreenBrightness();
        QTRY_VERIFY_WITH_TIMEOUT(!device.isScreenDimmed(), kWaitMs);
        QCOMPARE(brightnessCalls(adb), (QList<QStringList>{kManualMode, putBrightness(87)}));
        QCOMPARE(dimmed.count(), 2);
        QCOMPARE(device.cachedBrightness(), -1);
        QCOMPARE(cached(), QString());
        QVERIFY(control.peer.waitForMessages(2));
        const QList<ControlSocketPeer::Message> sent = control.peer.messages();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).bytes, keyBytes(0, 224));
        QCOMPARE(sent.at(1).bytes, keyBytes(1, 224));
    }

    // Remembered levels below 6 come back as 128; 6 itself stays.
    void restoreFallback_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("restored");
        QTest::newRow("dim level") << "5" << 128;
        QTest::newRow("zero") << "0" << 128;
        QTest::newRow("threshold") << "6" << 6;
    }
    void restoreFallback()
    {
        QFETCH(QString, stored);
        QFETCH(int, restored);
        FakeAdb adb;
        adb.fallback(QString());
        setCached(stored);
        // A new Device, as after a restart, starts dimmed (without a signal).
        Device device(nullptr, nullptr, kSerial);
        QVERIFY(device.isScreenDimmed());
        QCOMPARE(device.cachedBrightness(), stored.toInt());
        device.restoreScreenBrightness();
        QTRY_VERIFY_WITH_TIMEOUT(!device.isScreenDimmed(), kWaitMs);
        QCOMPARE(brightnessCalls(adb), (QList<QStringList>{kManualMode, putBrightness(restored)}));
        QCOMPARE(cached(), QString());
    }

    // Nothing remembered, or something that is no number: no adb, no
    // message, no signal.
    void restoreWithoutRememberedLevel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("text") << "bright";
        QTest::newRow("beyond 32 bits") << "4294967296";
    }
    void restoreWithoutRememberedLevel()
    {
        QFETCH(QString, stored);
        FakeAdb adb;
        adb.fallback(QString());
        setCached(stored);
        Device device(nullptr, nullptr, kSerial);
        QVERIFY(!device.isScreenDimmed());
        QSignalSpy dimmed(&device, &Device::isScreenDimmedChanged);
        QSignalSpy messages(&device, &Device::deviceMessage);
        device.restoreScreenBrightness();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::processEvents();
        QVERIFY(brightnessCalls(adb).isEmpty());
        QCOMPARE(dimmed.count(), 0);
        QCOMPARE(messages.count(), 0);
    }

    // A reply naming an error in any case fails the step: one message,
    // nothing else changes.
    void failedCommandsChangeNothing_data()
    {
        QTest::addColumn<bool>("dim");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("dim ERROR") << true << "ERROR: permission denied" << 0 << "Failed to dim screen";
        QTest::newRow("dim Failure") << true << "Failure" << 0 << "Failed to dim screen";
        QTest::newRow("dim exit code") << true << "" << 1 << "Failed to dim screen";
        QTest::newRow("restore error") << false << "java.lang.SecurityException: error" << 0
                                       << "Failed to restore screen brightness";
    }
    void failedCommandsChangeNothing()
    {
        QFETCH(bool, dim);
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        FakeAdb adb;
        adb.on(kRead, QStringLiteral("87"));
        adb.on(kManualMode, QString());
        adb.on({"-s", kSerial, "shell", "settings", "put", "system", "screen_brightness"}, reply, exitCode);
        if (!dim)
            setCached(QStringLiteral("90"));
        Device device(nullptr, nullptr, kSerial);
        QCOMPARE(device.isScreenDimmed(), !dim);
        QSignalSpy dimmed(&device, &Device::isScreenDimmedChanged);
        QSignalSpy messages(&device, &Device::deviceMessage);
        if (dim)
            device.dimScreen();
        else
            device.restoreScreenBrightness();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, kWaitMs);
        QCOMPARE(messages.at(0), (QList<QVariant>{message, QStringLiteral("error"), 5000}));
        QCOMPARE(dimmed.count(), 0);
        QCOMPARE(device.isScreenDimmed(), !dim);
        QCOMPARE(cached(), dim ? QString() : QStringLiteral("90"));
        QCOMPARE(device.cachedBrightness(), dim ? -1 : 90);
    }

    // A brightness that cannot be read: the phone is dimmed, nothing is
    // remembered, and a restore does nothing.
    void unreadableBrightnessDimsWithoutRemembering()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on(kRead, QStringLiteral("null"));
        Device device(nullptr, nullptr, kSerial);
        device.dimScreen();
        QTRY_VERIFY_WITH_TIMEOUT(device.isScreenDimmed(), kWaitMs);
        QCOMPARE(device.cachedBrightness(), -1);
        QCOMPARE(cached(), QString());
        adb.clearCalls();
        device.restoreScreenBrightness();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QVERIFY(brightnessCalls(adb).isEmpty());
    }

    // A Device gone before its job ends: the job finishes, nothing happens.
    void deviceGoneDuringDim()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on(kRead, QStringLiteral("87"), 0, QString(), 300);
        {
            Device device(nullptr, nullptr, kSerial);
            device.dimScreen();
        }
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(cached(), QString());
    }

    // Without a Controller the wrappers do nothing; shutdown is then not
    // marked. With one, each key reaches the phone and shutdown marks the
    // server's end as expected.
    void wrappersNeedAController()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        device.shutdown();
        QVERIFY(!device.shutdownRequested());
        device.reboot();
        device.sleep();
        device.volumeUp();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        for (const QStringList &call : adb.calls())
            QVERIFY2(!call.contains("reboot") && !call.contains("-p"), qPrintable(call.join(' ')));

        ControlledDevice control(device);
        QVERIFY(control.connect());
        device.sleep();
        device.wakeUp();
        device.volumeUp();
        device.volumeDown();
        device.rotateScreen();
        QVERIFY(control.peer.waitForMessages(9));
        const QList<ControlSocketPeer::Message> sent = control.peer.messages();
        const QList<int> keys{223, 223, 224, 224, 24, 24, 25, 25};
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(sent.at(i).bytes, keyBytes(i % 2, keys.at(i)));
        QCOMPARE(sent.at(8).bytes, QByteArray(1, char(11)));

        adb.clearCalls();
        device.shutdown();
        QVERIFY(device.shutdownRequested());
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QVERIFY(adb.calls().contains(QStringList{"-s", kSerial, "shell", "reboot", "-p"}));
    }
};

KORVAN_GUI_TEST_MAIN(TestDevicePower)
#include "tst_devicepower.moc"
