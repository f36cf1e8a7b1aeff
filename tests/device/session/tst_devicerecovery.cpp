// Session failures and recovery against the phone stand-in: a capture error
// the next picture clears, the single retry with the phone's default codec
// options after an encoder rejected the configured ones (and the record that
// retry leaves), and whether a phone whose server ended is still listed.

#include "support/PhoneSession.h"
#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/scrcpy/ScrcpyServer.h"
#include "device/session/DevicePresence.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

namespace {

using namespace DeviceTest;

constexpr char kConfiguredEncoder[] = "c2.exynos.h264.encoder";
constexpr char kDefaultEncoder[] = "OMX.Exynos.AVC.Encoder";

bool startedWithCodecOptions(const QJsonObject &started)
{
    return started.value("options").toObject().contains("video_codec_options");
}

int deviceListCalls(const FakeAdb &adb)
{
    return int(adb.calls().count(QStringList{"devices", "-l"}));
}

// An encoder that crashes on the configured codec options, as some phones'
// do, and names itself differently without them.
QJsonObject crashingEncoder(QJsonObject extra = {})
{
    extra.insert("crashOnCodecOptions", true);
    extra.insert("videoEncoder", kConfiguredEncoder);
    extra.insert("defaultVideoEncoder", kDefaultEncoder);
    return extra;
}

} // namespace

class TestDeviceRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void cleanup()
    {
        settleDeviceWork();
        DeviceSettings::instance()->clearScrcpyVideoCodecOptionsCompatibility(kSerial);
    }

    // A capture error while the phone mirrors: the pictures that follow
    // clear it without a message; the same error at the server's end is
    // shown once, with its own text.
    void captureErrorClearedByAPicture()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        KorvanTest::LogCapture log;
        QSignalSpy messages(&device, &Device::deviceMessage);
        QVERIFY(session.mirror());

        phone.send({{"output", "[server] ERROR: Capture/encoding error: x"}});
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "scrcpy server capture error; waiting for server retry"), 1,
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "scrcpy server recovered from capture error"), 1, kWaitMs);
        device.stopScrcpySession();
        QCOMPARE(messages.size(), 0);

        Device idle(nullptr, nullptr, kSerial);
        QSignalSpy idleMessages(&idle, &Device::deviceMessage);
        idle.handleServerOutput("[server] ERROR: Capture/encoding error: x\n");
        idle.handleServerStopped(1, QProcess::NormalExit);
        QCOMPARE(idleMessages.size(), 1);
        QCOMPARE(idleMessages.first(), (QVariantList{"Capture/encoding error: x", "error", 5000}));
    }

    // After a shutdown the user asked for, the server's error lines are
    // expected: they are logged, never shown.
    void errorsAfterShutdownStaySilent()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        KorvanTest::LogCapture log;
        QSignalSpy messages(&device, &Device::deviceMessage);
        QVERIFY(session.mirror());
        device.shutdown();
        device.handleServerOutput("[server] ERROR: Capture/encoding error: x\n[server] ERROR: Encoder failed\n");
        QCOMPARE(logLinesWith(log, "suppress scrcpy server error after shutdown request"), 2);
        QCOMPARE(messages.size(), 0);
    }

    // The phone's encoder rejects the configured codec options: one stop, a
    // start about 250 ms later without them, and once that run shows a
    // picture, the record of the phone's build, encoder and server version;
    // later starts use the phone's defaults from the outset. Asking to detect
    // again forgets the record and restarts with the configured options.
    void codecOptionsCrashRetriesWithDefaults()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        phone.setBehaviour(crashingEncoder());
        QSignalSpy messages(&device, &Device::deviceMessage);
        QElapsedTimer idleFor;
        qint64 retryGapMs = -1;
        connect(&device, &Device::runningChanged, this, [&] {
            if (!device.running() && !idleFor.isValid())
                idleFor.start();
            else if (device.running() && idleFor.isValid() && retryGapMs < 0)
                retryGapMs = idleFor.elapsed();
        });

        QVERIFY(session.mirror());
        QCOMPARE(phone.events("started").size(), 2);
        QVERIFY(startedWithCodecOptions(phone.events("started").at(0)));
        QVERIFY(!startedWithCodecOptions(phone.events("started").at(1)));
        QCOMPARE(phone.events("exit").first().value("code").toInt(), 134);
        QVERIFY2(retryGapMs >= Device::kCodecRetryDelayMs - 10, qPrintable(QString::number(retryGapMs)));
        QCOMPARE(messages.size(), 0);
        // The crash is no disappearance: adb is not asked for its list.
        QCOMPARE(deviceListCalls(adb), 0);

        QString encoder;
        QVERIFY(DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", &encoder));
        QCOMPARE(encoder, kDefaultEncoder);

        device.stopScrcpySession();
        QVERIFY(session.mirror());
        QCOMPARE(phone.events("started").size(), 3);
        QVERIFY(!startedWithCodecOptions(phone.events("started").at(2)));

        device.redetectVideoCodecOptionsCompatibility();
        QVERIFY(!device.running());
        QVERIFY(!DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", &encoder));
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("started").size(), 4, kWaitMs);
        QVERIFY(startedWithCodecOptions(phone.events("started").at(3)));
        device.stopScrcpySession();
    }

    // Without a session, asking to detect again only forgets the record.
    void redetectWithoutSessionStartsNothing()
    {
        FakeAdb adb;
        addPackageList(adb);
        Device device(nullptr, nullptr, kSerial);
        DeviceSettings::instance()->saveScrcpyVideoCodecOptionsIncompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, kDefaultEncoder, "3.3.4");
        device.redetectVideoCodecOptionsCompatibility();
        QString encoder;
        QVERIFY(!DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", &encoder));
        QTest::qWait(Device::kRestartDelayMs + 200);
        QVERIFY(!device.running());
    }

    // The retry crashing too is not retried: its end is an ordinary end,
    // after which adb is asked whether the phone is still there.
    void retryIsNotRetried()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        phone.setBehaviour(crashingEncoder(
            {{"exitAfterMs", 0}, {"exitCode", 134}, {"exitOutput", QJsonArray{"*** stack corruption detected ***"}}}));
        device.startScrcpySession();
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("exit").size(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!device.running(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(deviceListCalls(adb), 1, kWaitMs);
        QTest::qWait(Device::kCodecRetryDelayMs * 3);
        QCOMPARE(phone.events("started").size(), 2);
        QVERIFY(!device.running());
    }

    // A stop while the retry waits cancels it.
    void stopDuringRetryWait()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        phone.setBehaviour(crashingEncoder());
        device.startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(!device.running(), kWaitMs);
        device.stopScrcpySession();
        QTest::qWait(Device::kCodecRetryDelayMs * 3);
        QVERIFY(!device.running());
        QCOMPARE(phone.events("started").size(), 1);
    }

    // Whether a phone is still there after its server ended: only a phone
    // adb lists as ready is; listed offline or not at all, it has gone.
    void presenceDecision_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed over USB") << fixture("devices_l.txt") << kSerial << true;
        QTest::newRow("listed over Wi-Fi") << fixture("devices_l.txt") << "192.168.1.23:5555" << true;
        QTest::newRow("offline") << fixture("devices_l_other.txt") << kSerial << false;
        QTest::newRow("gone") << fixture("devices_l_other.txt") << "192.168.1.23:5555" << false;
        QTest::newRow("empty list") << "List of devices attached\n" << kSerial << false;
        QTest::newRow("prefix of a listed serial") << fixture("devices_l.txt") << "R58M30" << false;
    }
    void presenceDecision()
    {
        QFETCH(QString, list);
        QFETCH(QString, serial);
        QFETCH(bool, listed);
        QCOMPARE(deviceListedAsReady(serial, parseAdbDeviceList(list).available), listed);
    }

    // After an ordinary end adb is asked for its list and a phone it no
    // longer lists leaves its group (without a group, only its session
    // stops); a list adb fails to give leaves the phone as it is, with a
    // warning.
    void presenceAfterServerEnd_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<bool>("removed");
        QTest::newRow("listed") << fixture("devices_l.txt") << 0 << false << false;
        QTest::newRow("gone") << fixture("devices_l_other.txt") << 0 << false << true;
        QTest::newRow("adb error") << "" << 1 << true << false;
        QTest::newRow("server error text") << "* daemon not running; starting now at tcp:5037\n"
                                              "error: cannot connect to daemon\n"
                                           << 0 << true << false;
    }
    void presenceAfterServerEnd()
    {
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(bool, warns);
        QFETCH(bool, removed);
        FakeAdb adb;
        addPackageList(adb);
        adb.on({"devices", "-l"}, reply, exitCode, exitCode ? "adb: error: failed to get feature set\n" : "");
        Device device(nullptr, nullptr, kSerial);
        KorvanTest::LogCapture log;
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Device::handleServerStopped cannot list adb devices; keeping"));
        device.handleServerStopped(0, QProcess::NormalExit);
        QCOMPARE(deviceListCalls(adb), 1);
        QCOMPARE(logLinesWith(log, "stopScrcpySession serial="), removed ? 1 : 0);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceRecovery)
#include "tst_devicerecovery.moc"
