// Finding phones: the user scan with its one adb restart, background
// detection without overlapping passes, the three lists without grouped
// phones, and the refresh when a phone joins a group. adb is the fake, with
// shortened time limits.

#include "GroupTestSupport.h"

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/group/DeviceGroupManager.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>
#include <stdexcept>

using namespace GroupTest;

namespace {

const QStringList kDevicesL{QStringLiteral("devices"), QStringLiteral("-l")};

const QString kReply = QStringLiteral(
    "List of devices attached\n"
    "S2 device usb:1-2 product:p2 model:Model_2 device:d2 transport_id:2\n"
    "S1 device product:p1 model:Model_1 device:d1 transport_id:1\n"
    "G1 device usb:1-9 product:g model:Grouped device:g transport_id:9\n"
    "U1 unauthorized usb:1-3 transport_id:3\n"
    "U2 authorizing usb:1-4 transport_id:4\n"
    "G2 unauthorized usb:1-8 transport_id:8\n"
    "O1 offline transport_id:5\n"
    "G3 offline transport_id:7\n"
    "R1 recovery usb:1-6 transport_id:6\n");

QStringList serials(const QList<ADBDeviceInfo> &infos)
{
    QStringList result;
    for (const ADBDeviceInfo &info : infos)
        result << info.adb_serial;
    return result;
}

int countCalls(const FakeAdb &adb, const QStringList &args)
{
    int count = 0;
    for (const QStringList &call : adb.calls()) {
        if (call.mid(0, args.size()) == args)
            ++count;
    }
    return count;
}

QString queryFailureText()
{
    try {
        adbQueryDevices();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what()).trimmed();
    }
    return {};
}

} // namespace

class TestDeviceScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAdb> m_adb;
    std::unique_ptr<QTemporaryDir> m_root;
    AdbTimeLimits m_defaultLimits;

    void shortLimits(int deviceListMs, int restartStartMs = 4000)
    {
        AdbTimeLimits limits = m_defaultLimits;
        limits.deviceListMs = deviceListMs;
        limits.restartStopMs = 4000;
        limits.restartStartMs = restartStartMs;
        setAdbTimeLimits(limits);
    }

    // The scan's end, as the interface sees it.
    static void waitForScan(DeviceGroupManager &manager)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_defaultLimits = adbTimeLimits();
        UserSession::setDefaultCredentialStore(std::make_shared<MemoryCredentialStore>());
        KorvanLogging::setDiagnosticsEnabled(true);
    }
    void init()
    {
        // The old one unsets the environment the new one sets.
        m_adb.reset();
        m_adb = std::make_unique<FakeAdb>();
        m_adb->fallback(QString());
        m_root = std::make_unique<QTemporaryDir>();
        AppConfig::instance()->setDataRootPath(m_root->path());
        UserSession::instance()->signOut();
        setAdbTimeLimits(m_defaultLimits);
    }
    void cleanup()
    {
        settle();
        setAdbTimeLimits(m_defaultLimits);
    }

    void scanSortsTheListsAndLeavesGroupedPhonesOut()
    {
        m_adb->on(kDevicesL, kReply);
        DeviceGroupManager manager;
        DeviceGroup *group = manager.deviceGroups().constFirst();
        for (const char *serial : {"G1", "G2", "G3"})
            addPhone(*group, QLatin1String(serial));
        DeviceSettings::instance()->setDeviceNickname(QStringLiteral("S1"), QStringLiteral("Desk phone"));

        QSignalSpy scanning(&manager, &DeviceGroupManager::isScanningChanged);
        QSignalSpy available(&manager, &DeviceGroupManager::availableDeviceInfosChanged);
        QSignalSpy issues(&manager, &DeviceGroupManager::deviceConnectionIssuesChanged);
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        m_adb->clearCalls();
        manager.scanDevices();
        QVERIFY(manager.isScanning());
        waitForScan(manager);
        QCOMPARE(scanning.size(), 2);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(available.size(), 1);
        QCOMPARE(issues.size(), 1);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1"}));
        QCOMPARE(serials(manager.unauthorizedDeviceInfos()), (QStringList{"U1", "U2"}));
        QCOMPARE(serials(manager.offlineDeviceInfos()), QStringList{"O1"});
        const ADBDeviceInfo s1 = manager.availableDeviceInfos().at(1);
        QCOMPARE(s1.nickname, QStringLiteral("Desk phone"));
        QCOMPARE(s1.model, QStringLiteral("Model_1"));
        QCOMPARE(manager.availableDeviceInfos().at(0).nickname, QString());
        QCOMPARE(countCalls(*m_adb, {"kill-server"}), 0);

        // The same result again: no list signal.
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(available.size(), 1);
        QCOMPARE(issues.size(), 1);

        // Only a nickname changed: that is a change.
        DeviceSettings::instance()->setDeviceNickname(QStringLiteral("S2"), QStringLiteral("Shelf"));
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(available.size(), 2);
        QCOMPARE(manager.availableDeviceInfos().at(0).nickname, QStringLiteral("Shelf"));
        QCOMPARE(issues.size(), 1);

        manager.clearAvailableDevices();
        QCOMPARE(available.size(), 3);
        QCOMPARE(issues.size(), 2);
        QVERIFY(manager.availableDeviceInfos().isEmpty());
        QVERIFY(manager.unauthorizedDeviceInfos().isEmpty());
        manager.clearAvailableDevices();
        QCOMPARE(available.size(), 3);
        QCOMPARE(issues.size(), 2);
    }

    void aSecondScanOnlyLogs()
    {
        m_adb->on(kDevicesL, kReply, 0, {}, 300);
        DeviceGroupManager manager;
        QSignalSpy scanning(&manager, &DeviceGroupManager::isScanningChanged);
        KorvanTest::LogCapture log;
        m_adb->clearCalls();
        manager.scanDevices();
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(scanning.size(), 2);
        QCOMPARE(log.lines().filter("device scan ignored because previous scan is still running").size(), 1);
        QCOMPARE(countCalls(*m_adb, kDevicesL), 1);
    }

    // A failure without "timed out" reaches the user unchanged; with it, in
    // any case, adb is restarted once.
    void failureWithoutTimeoutIsReportedUnchanged()
    {
        m_adb->on(kDevicesL, QString(), 1, QStringLiteral("error: protocol fault (couldn't read status): reset"));
        const QString expected = queryFailureText();
        QVERIFY(expected.contains("error: protocol fault"));
        DeviceGroupManager manager;
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        m_adb->clearCalls();
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), expected);
        QCOMPARE(countCalls(*m_adb, {"kill-server"}), 0);
    }

    void timedOutRestartsAdbOnce_data()
    {
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("lower case") << "error: timed out while waiting";
        QTest::newRow("mixed case") << "error: Connection TIMED Out";
    }
    void timedOutRestartsAdbOnce()
    {
        QFETCH(QString, stderrText);
        // Every query fails the same way, the restart's check included.
        m_adb->on({"kill-server"}, QString());
        m_adb->on({"start-server"}, QString());
        m_adb->on(kDevicesL, QStringLiteral("List of devices attached\n"), 1, stderrText);
        const QString firstError = queryFailureText();
        QVERIFY(firstError.contains(stderrText));
        DeviceGroupManager manager;
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        m_adb->clearCalls();
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(countCalls(*m_adb, {"kill-server"}), 1);
        QCOMPARE(countCalls(*m_adb, {"start-server"}), 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(),
                 "ADB did not respond to the device query, and its automatic restart failed. Close other Android "
                 "tools and try again. Details: "
                     + firstError);
    }

    void restartSucceedsButTheQueryStillTimesOut()
    {
        // Longer than the list's limit, shorter than the restart's check.
        shortLimits(300, 4000);
        m_adb->on({"kill-server"}, QString());
        m_adb->on({"start-server"}, QString());
        m_adb->on(kDevicesL, kReply, 0, {}, 1000);
        DeviceGroupManager manager;
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        m_adb->clearCalls();
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(errors.size(), 1);
        const QString text = errors.first().first().toString();
        QVERIFY2(text.startsWith("ADB restarted, but the device query still failed: [error] adb command timed out"),
                 qPrintable(text));
        // Expected: the query, the restart, its check, the retried query. A
        // query killed at its 300 ms limit leaves no entry when a busy machine
        // killed the stand-in before it logged the call; the restart's steps
        // and its check (which answered) always log. The text above shows
        // that the retry ran and timed out.
        const QList<QStringList> calls = m_adb->calls();
        const qsizetype kill = calls.indexOf(QStringList{"kill-server"});
        QVERIFY2(kill == 0 || kill == 1, qPrintable(QString::number(kill)));
        QCOMPARE(calls.mid(kill, 3), (QList<QStringList>{{"kill-server"}, {"start-server"}, kDevicesL}));
        QVERIFY(calls.size() <= kill + 4);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (i < kill || i > kill + 2)
                QCOMPARE(calls.at(i), kDevicesL);
        }
        QVERIFY(manager.availableDeviceInfos().isEmpty());
    }

    void restartFails()
    {
        shortLimits(300);
        m_adb->on({"kill-server"}, QString());
        m_adb->on({"start-server"}, QString(), 1, QStringLiteral("error: could not install smartsocket listener"));
        m_adb->on(kDevicesL, kReply, 0, {}, 1000);
        DeviceGroupManager manager;
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(errors.size(), 1);
        const QString text = errors.first().first().toString();
        QVERIFY2(text.startsWith("ADB did not respond to the device query, and its automatic restart failed. Close "
                                 "other Android tools and try again. Details: [error] adb command timed out"),
                 qPrintable(text));
    }

    void recoveredScanAppliesTheLists()
    {
        shortLimits(300);
        // kill-server ends only once the scenario has changed under it.
        const QString changed = m_adb->folder() + QStringLiteral("/scenario-changed");
        m_adb->addRule(QJsonObject{{"args", QJsonArray{"kill-server"}}, {"stdout", QString()}, {"exitCode", 0},
                                   {"waitForFile", changed}});
        m_adb->on({"start-server"}, QString());
        m_adb->on(kDevicesL, kReply, 0, {}, 1000);
        DeviceGroupManager manager;
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        KorvanTest::LogCapture log;
        m_adb->clearCalls();
        manager.scanDevices();
        QTRY_VERIFY_WITH_TIMEOUT(countCalls(*m_adb, {"kill-server"}) == 1, kWaitMs);
        // From here on adb answers at once: the restarted server.
        FakeAdb recovered;
        recovered.on({"start-server"}, QString());
        recovered.on(kDevicesL, kReply);
        // The recovered server answers at once; the short limit only had to
        // make the first query time out, and a loaded machine may take longer
        // than that just to start the stand-in.
        setAdbTimeLimits(m_defaultLimits);
        QVERIFY(QFile(changed).open(QIODevice::WriteOnly));
        waitForScan(manager);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1", "G1"}));
        QCOMPARE(log.lines().filter("Device scan succeeded after recovering the ADB server").size(), 1);
        QCOMPARE(log.lines().filter("ADB device query timed out; attempting verified server recovery").size(), 1);
        QCOMPARE(countCalls(recovered, kDevicesL), 2);
    }

    void backgroundPassesNeverOverlap()
    {
        m_adb->on(kDevicesL, kReply, 0, {}, 5000);
        DeviceGroupManager manager;
        QSignalSpy available(&manager, &DeviceGroupManager::availableDeviceInfosChanged);
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        m_adb->clearCalls();
        manager.setBackgroundDetectionActive(true);
        QVERIFY(manager.backgroundDetectionActive());
        QTRY_COMPARE_WITH_TIMEOUT(countCalls(*m_adb, kDevicesL), 1, kWaitMs);
        // One timer tick passes while the pass still sleeps.
        QTest::qWait(DeviceGroupManager::kDetectionIntervalMs + 400);
        QCOMPARE(countCalls(*m_adb, kDevicesL), 1);

        // Switched off while the pass runs: its result is dropped.
        manager.setBackgroundDetectionActive(false);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(available.size(), 0);
        QVERIFY(manager.availableDeviceInfos().isEmpty());
        QCOMPARE(errors.size(), 0);
    }

    void backgroundPassAppliesAndFailuresOnlyLog()
    {
        m_adb->on(kDevicesL, kReply);
        DeviceGroupManager manager;
        QSignalSpy available(&manager, &DeviceGroupManager::availableDeviceInfosChanged);
        manager.setBackgroundDetectionActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(available.size(), 1, kWaitMs);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1", "G1"}));
        manager.setBackgroundDetectionActive(false);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        FakeAdb failing;
        failing.on(kDevicesL, QString(), 1, QStringLiteral("error: protocol fault"));
        QSignalSpy errors(&manager, &DeviceGroupManager::scanError);
        KorvanTest::LogCapture log;
        manager.setBackgroundDetectionActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter("Background device detection failed:").isEmpty(), kWaitMs);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1", "G1"}));
        manager.setBackgroundDetectionActive(false);
    }

    void joiningAGroupRefreshesTheReadyList()
    {
        m_adb->on(kDevicesL, kReply);
        DeviceGroupManager manager;
        manager.scanDevices();
        waitForScan(manager);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1", "G1"}));
        const QList<ADBDeviceInfo> unauthorized = manager.unauthorizedDeviceInfos();

        DeviceGroup *group = manager.deviceGroups().constFirst();
        Device *phone = addPhone(*group, QStringLiteral("S1"));
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "G1"}));
        QCOMPARE(manager.unauthorizedDeviceInfos(), unauthorized);
        group->removeDevice(phone);
        QCOMPARE(serials(manager.availableDeviceInfos()), (QStringList{"S2", "S1", "G1"}));
    }

    void aPhoneWaitingInABatchCountsAsGrouped()
    {
        m_adb->on(kDevicesL, kReply);
        DeviceGroupManager manager;
        DeviceGroup *group = manager.deviceGroups().constFirst();
        QVERIFY(group->addDevices({adbLine("G1"), adbLine("S2"), adbLine("S1")}));
        // The first joins at once, the others wait their turn.
        manager.scanDevices();
        waitForScan(manager);
        QVERIFY(!serials(manager.availableDeviceInfos()).contains("S1"));
        QVERIFY(!serials(manager.availableDeviceInfos()).contains("S2"));
        QTRY_COMPARE_WITH_TIMEOUT(group->deviceCount(), 3, kWaitMs);
    }

    void restartADBServerReportsItsResult()
    {
        m_adb->on({"kill-server"}, QString());
        m_adb->on({"start-server"}, QString());
        m_adb->on(kDevicesL, QStringLiteral("List of devices attached\n"));
        DeviceGroupManager manager;
        QVERIFY(manager.restartADBServer());
        FakeAdb failing;
        failing.on({"kill-server"}, QString());
        failing.on({"start-server"}, QString(), 1, QStringLiteral("error: cannot start"));
        QVERIFY(!manager.restartADBServer());
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceScan)
#include "tst_devicescan.moc"
