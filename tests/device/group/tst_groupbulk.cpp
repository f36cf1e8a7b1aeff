// Acting on all phones of a group, and on all pinned groups: the timed
// key-mapping steps and what cancels them, adb command lines on every phone,
// dimming, sharing an empty group, and stream settings for pinned groups.

#include "GroupTestSupport.h"

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "device/group/DeviceGroupManager.h"
#include "device/scrcpy/ServerParams.h"
#include "keymapping/KeyMappingProfile.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace GroupTest;

namespace {

// When each phone took a key-mapping profile, in ms after `clock` started.
struct ProfileTimes
{
    ProfileTimes(const QList<Device *> &phones, const QElapsedTimer &clock)
    {
        for (Device *phone : phones) {
            QObject::connect(phone, &Device::currentKeyMappingProfileChanged, phone, [this, phone, &clock] {
                order << phone->adbConnectionSerial();
                times << clock.elapsed();
            });
        }
    }
    QStringList order;
    QList<qint64> times;
};

// When each phone's session started and stopped, in ms after `clock`
// started.
struct RunningTimes
{
    RunningTimes(const QList<Device *> &phones, const QElapsedTimer &clock)
    {
        for (Device *phone : phones) {
            QObject::connect(phone, &Device::runningChanged, phone, [this, phone, &clock] {
                (phone->running() ? started : stopped).insert(phone->adbConnectionSerial(), clock.elapsed());
            });
        }
    }
    QMap<QString, qint64> started;
    QMap<QString, qint64> stopped;
};

// How late a step may run. Steps are timers due at fixed times from the call,
// so they never run early; on a machine whose cores are all busy a timer can
// run a few hundred milliseconds late, so only a step left for far longer
// (a spacing several times too long, or a step never scheduled) fails.
const qint64 kLateMs = KorvanTest::scaledMs(1500);

} // namespace

class TestGroupBulk : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;
    std::unique_ptr<QTemporaryDir> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_adb.fallback(QString());
        UserSession::setDefaultCredentialStore(std::make_shared<MemoryCredentialStore>());
    }
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        AppConfig::instance()->setDataRootPath(m_root->path());
    }
    void cleanup() { settle(); }

    // Sessions stay in their start-up while the phone takes its time over
    // the server upload.
    void startsSkipRunningPhonesAndTakeNoSlot()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on({"-s", "*", "push"}, QString(), 0, {}, 2500);
        DeviceGroup group;
        QList<Device *> phones;
        for (const char *serial : {"P1", "P2", "P3", "P4", "P5"})
            phones << addPhone(group, QLatin1String(serial));
        phones.at(1)->startScrcpySession();
        phones.at(3)->startScrcpySession();
        QElapsedTimer clock;
        RunningTimes times(phones, clock);
        clock.start();
        group.startAllDevices();
        QTRY_COMPARE_WITH_TIMEOUT(times.started.size(), 3, kWaitMs);
        QCOMPARE(times.started.keys(), (QStringList{"P1", "P3", "P5"}));
        const QList<qint64> at = times.started.values();
        for (int k = 0; k < 3; ++k) {
            QVERIFY2(at.at(k) >= k * 200 - 2, qPrintable(QString::number(at.at(k))));
            QVERIFY2(at.at(k) <= k * 200 + kLateMs, qPrintable(QString::number(at.at(k))));
        }
        for (Device *phone : phones)
            phone->stopScrcpySession();
    }

    void aStopOvertakesTheRestOfAStart()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on({"-s", "*", "push"}, QString(), 0, {}, 2500);
        DeviceGroup group;
        QList<Device *> phones;
        for (const char *serial : {"P1", "P2", "P3", "P4"})
            phones << addPhone(group, QLatin1String(serial));
        QElapsedTimer clock;
        RunningTimes times(phones, clock);
        qint64 stopCalledAt = -1;
        clock.start();
        group.startAllDevices();
        QTimer::singleShot(250, Qt::PreciseTimer, &group, [&group, &stopCalledAt, &clock] {
            stopCalledAt = clock.elapsed();
            group.stopAllDevices();
        });
        QTRY_COMPARE_WITH_TIMEOUT(times.stopped.size(), 2, kWaitMs);
        QCOMPARE(times.started.keys(), (QStringList{"P1", "P2"}));
        QCOMPARE(times.stopped.keys(), (QStringList{"P1", "P2"}));
        const qint64 firstStop = times.stopped.value("P1") - stopCalledAt;
        const qint64 secondStop = times.stopped.value("P2") - stopCalledAt;
        QVERIFY2(firstStop >= 0 && firstStop <= kLateMs, qPrintable(QString::number(firstStop)));
        QVERIFY2(secondStop >= 298 && secondStop <= 300 + kLateMs, qPrintable(QString::number(secondStop)));
        // The third and fourth starts were due at 400 and 600 ms.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 800, kWaitMs);
        QCOMPARE(times.started.keys(), (QStringList{"P1", "P2"}));
    }

    void keyMappingStepsAre16MsApart()
    {
        DeviceGroup group;
        const QList<Device *> phones{addPhone(group, "A"), addPhone(group, "B"), addPhone(group, "C")};
        KeyMappingProfile profile(QStringLiteral("P"));
        QElapsedTimer clock;
        ProfileTimes seen(phones, clock);
        clock.start();
        group.setCurrentKeyMappingProfileForAll(&profile);
        QVERIFY(seen.order.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(seen.order.size(), 3, kWaitMs);
        QCOMPARE(seen.order, (QStringList{"A", "B", "C"}));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(seen.times.at(i) >= i * 16 - 2, qPrintable(QString::number(seen.times.at(i))));
            QVERIFY2(seen.times.at(i) <= i * 16 + kLateMs, qPrintable(QString::number(seen.times.at(i))));
        }
        for (Device *phone : phones)
            QCOMPARE(phone->currentKeyMappingProfile(), &profile);

        // Mapping off is handed on as well.
        group.setCurrentKeyMappingProfileForAll(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!phones.last()->currentKeyMappingProfile(), kWaitMs);
    }

    void aDeletedProfileIsNotHandedOn()
    {
        DeviceGroup group;
        const QList<Device *> phones{addPhone(group, "A"), addPhone(group, "B")};
        auto *profile = new KeyMappingProfile(QStringLiteral("Gone"));
        group.setCurrentKeyMappingProfileForAll(profile);
        delete profile;
        QTest::qWait(60);
        for (Device *phone : phones)
            QVERIFY(!phone->currentKeyMappingProfile());
    }

    void executeADBCommandOnEveryPhone()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on({"-s", "A", "shell", "getprop", "ro.product.model"}, "Pixel A\n");
        adb.on({"-s", "B", "shell", "getprop", "ro.product.model"}, "Pixel B\n");
        DeviceGroup group;
        addPhone(group, "A");
        addPhone(group, "B");
        settle();
        QCOMPARE(group.executeADBCommand(QStringLiteral("shell getprop ro.product.model")),
                 QStringLiteral("Device 1:\n--------------------------------\nPixel A\n\n\n"
                                "Device 2:\n--------------------------------\nPixel B\n\n\n"));
        DeviceGroup empty;
        QCOMPARE(empty.executeADBCommand(QStringLiteral("shell true")), QString());
    }

    void dimmingAnEmptyGroup()
    {
        DeviceGroup group;
        QSignalSpy dimmed(&group, &DeviceGroup::isScreenDimmedChanged);
        group.dimAllScreens();
        QVERIFY(group.isScreenDimmed());
        QCOMPARE(dimmed.size(), 1);
        group.dimAllScreens();
        QCOMPARE(dimmed.size(), 1);
        group.restoreAllScreenBrightness();
        QVERIFY(!group.isScreenDimmed());
        QCOMPARE(dimmed.size(), 2);
    }

    void sharingAnEmptyGroupOnlyAlerts()
    {
        SharingDoubles doubles;
        DeviceGroup group;
        QSignalSpy alerts(&group, &DeviceGroup::showAlert);
        group.startSharing(QStringLiteral("token"));
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("No devices available for sharing"));
        QVERIFY(doubles.made.first()->tokens.isEmpty());

        addPhone(group, "A");
        group.startSharing(QStringLiteral("token"));
        QCOMPARE(doubles.made.first()->tokens, QStringList{"token"});
        QVERIFY(group.isSharing());
        group.stopSharing();
        QCOMPARE(doubles.made.first()->stopCalls, 1);
        QVERIFY(!group.isSharing());
    }

    void restartsRunningPhones120MsApart()
    {
        FakeAdb adb;
        adb.fallback(QString());
        adb.on({"-s", "*", "push"}, QString(), 0, {}, 2500);
        DeviceGroup group;
        QList<Device *> phones;
        for (const char *serial : {"P1", "P2", "P3", "P4"})
            phones << addPhone(group, QLatin1String(serial));
        phones.at(0)->startScrcpySession();
        phones.at(2)->startScrcpySession();
        phones.at(3)->startScrcpySession();
        QElapsedTimer clock;
        RunningTimes times(phones, clock);
        clock.start();
        group.restartRunningDevicesScrcpySessions();
        // A restart stops the session at its step; the phone starts again later.
        QTRY_COMPARE_WITH_TIMEOUT(times.stopped.size(), 3, kWaitMs);
        QCOMPARE(times.stopped.keys(), (QStringList{"P1", "P3", "P4"}));
        const QList<qint64> at{times.stopped.value("P1"), times.stopped.value("P3"), times.stopped.value("P4")};
        for (int k = 0; k < 3; ++k) {
            QVERIFY2(at.at(k) >= k * 120 - 2, qPrintable(QString::number(at.at(k))));
            QVERIFY2(at.at(k) <= k * 120 + kLateMs, qPrintable(QString::number(at.at(k))));
        }
        // A later start or stop does not cancel a restart.
        QTRY_COMPARE_WITH_TIMEOUT(times.started.size(), 3, kWaitMs);
        QVERIFY(!phones.at(1)->running());
        for (Device *phone : phones)
            phone->stopScrcpySession();
    }

    void restartWithNoRunningPhoneArmsNothing()
    {
        DeviceGroup group;
        addPhone(group, "A");
        group.restartRunningDevicesScrcpySessions();
        QTest::qWait(20);
        QVERIFY(!group.deviceAt(0)->running());
    }

    void pinnedGroupsChangeProfile48MsApart()
    {
        QElapsedTimer clock;
        std::unique_ptr<ProfileTimes> seen;
        QPointer<Device> lastPhone;
        KeyMappingProfile profile(QStringLiteral("P"));
        {
            DeviceGroupManager manager;
            manager.createDeviceGroup("B");
            manager.createDeviceGroup("C");
            manager.createDeviceGroup("D");
            QList<Device *> phones;
            for (DeviceGroup *group : manager.deviceGroups())
                phones << addPhone(*group, group->name().left(1));
            // Pinned out of list order: the pinned order decides.
            manager.pinGroup(manager.deviceGroups().at(2));
            manager.pinGroup(manager.deviceGroups().at(1));
            manager.pinGroup(manager.deviceGroups().at(3));
            seen = std::make_unique<ProfileTimes>(phones, clock);
            clock.start();
            manager.setCurrentKeyMappingProfileForPinnedGroups(&profile);
            QVERIFY(seen->order.isEmpty());
            // Unpinning after the call does not stop a scheduled change.
            manager.unpinGroup(manager.deviceGroups().at(1));
            QTRY_COMPARE_WITH_TIMEOUT(seen->order.size(), 3, kWaitMs);
            QCOMPARE(seen->order, (QStringList{"C", "B", "D"}));
            for (int i = 0; i < 3; ++i) {
                QVERIFY2(seen->times.at(i) >= i * 48 - 2, qPrintable(QString::number(seen->times.at(i))));
                QVERIFY2(seen->times.at(i) <= i * 48 + kLateMs, qPrintable(QString::number(seen->times.at(i))));
            }
            QCOMPARE(phones.first()->currentKeyMappingProfile(), nullptr);

            // A second call, and the manager goes before the later groups'
            // turns: only the first group changes.
            manager.pinGroup(manager.deviceGroups().at(1));
            seen->order.clear();
            QSignalSpy first(phones.at(2), &Device::currentKeyMappingProfileChanged);
            manager.setCurrentKeyMappingProfileForPinnedGroups(nullptr);
            QVERIFY(first.wait(kWaitMs));
            QCOMPARE(seen->order, QStringList{"C"});
            lastPhone = phones.at(3);
        }
        QTest::qWait(150);
        QCOMPARE(seen->order, QStringList{"C"});
        // A phone whose facts were still being read outlives its group for a
        // moment; it kept the earlier profile.
        if (lastPhone)
            QCOMPARE(lastPhone->currentKeyMappingProfile(), &profile);
    }

    void pinnedGroupActionsReachOnlyPinnedGroups()
    {
        DeviceGroupManager manager;
        manager.createDeviceGroup("B");
        manager.createDeviceGroup("C");
        DeviceGroup *a = manager.deviceGroups().at(0);
        DeviceGroup *b = manager.deviceGroups().at(1);
        DeviceGroup *c = manager.deviceGroups().at(2);
        Device *phoneA = addPhone(*a, "A");
        manager.pinGroup(a);
        manager.pinGroup(c);

        KorvanTest::LogCapture log;
        manager.applyScrcpySettingsToPinnedGroups(720, 30, 2000000, 1600, 50, 9000000);
        // Twelve changed settings, one write of the groups file, holding them all.
        QCOMPARE(log.lines().filter("Device groups data saved to:").size(), 1);
        QFile file(AppConfig::instance()->getDeviceGroupSavePath() + QStringLiteral("/device_groups.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).object().value("device_groups").toArray();
        QCOMPARE(stored.size(), 3);
        for (int i : {0, 2}) {
            const QJsonObject settings = stored.at(i).toObject().value("settings").toObject();
            QCOMPARE(settings.value("maxSize").toInt(), 720);
            QCOMPARE(settings.value("bitRateBigView").toInt(), 9000000);
        }
        QCOMPARE(stored.at(1).toObject().value("settings").toObject().value("maxSize").toInt(), 1280);
        for (DeviceGroup *group : {a, c}) {
            QCOMPARE(group->maxSize(), 720);
            QCOMPARE(group->maxFPS(), 30);
            QCOMPARE(group->bitRate(), 2000000);
            QCOMPARE(group->maxSizeBigView(), 1600);
            QCOMPARE(group->maxFPSBigView(), 50);
            QCOMPARE(group->bitRateBigView(), 9000000);
        }
        QCOMPARE(b->maxSize(), 1280);
        QCOMPARE(phoneA->serverParamsSmallView()->maxSize(), 720);
        QCOMPARE(phoneA->serverParamsBigView()->bitRate(), 9000000);

        QSignalSpy pinned(&manager, &DeviceGroupManager::pinnedGroupsChanged);
        manager.setPinnedGroupsScreenDimmed(true);
        QVERIFY(c->isScreenDimmed());
        QVERIFY(!b->isScreenDimmed());
        QVERIFY(manager.anyPinnedGroupScreenDimmed());
        manager.setPinnedGroupsScreenDimmed(false);
        QVERIFY(!c->isScreenDimmed());
        QVERIFY(!manager.anyPinnedGroupScreenDimmed());
        QCOMPARE(pinned.size(), 0);

        manager.setCurrentAutomationProfileForPinnedGroups(QStringLiteral("/p/farm.json"), QStringLiteral("Farm"));
        QCOMPARE(phoneA->currentAutomationProfileName(), QStringLiteral("Farm"));
    }

    // File, package and script actions reach every phone of the pinned
    // groups, here refused without a session ("Not Connected"); an empty
    // path reaches none.
    void pinnedGroupFileActions()
    {
        DeviceGroupManager manager;
        manager.createDeviceGroup("B");
        DeviceGroup *a = manager.deviceGroups().at(0);
        DeviceGroup *b = manager.deviceGroups().at(1);
        const QList<Device *> pinnedPhones{addPhone(*a, "A1"), addPhone(*a, "A2")};
        Device *unpinned = addPhone(*b, "B1");
        manager.pinGroup(a);
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (Device *phone : pinnedPhones + QList<Device *>{unpinned})
            spies << std::make_shared<QSignalSpy>(phone, &Device::deviceMessage);

        manager.uploadFileToPinnedGroups(QString());
        manager.installApkToPinnedGroups(QString());
        manager.runAutojsForPinnedGroups(QString());
        manager.stopAutojsForPinnedGroups();
        for (const auto &spy : spies)
            QCOMPARE(spy->size(), 0);

        manager.uploadFileToPinnedGroups(QStringLiteral("/tmp/a.txt"));
        manager.installApkToPinnedGroups(QStringLiteral("/tmp/a.apk"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(spies.at(i)->size(), 2);
            for (const QList<QVariant> &message : *spies.at(i))
                QCOMPARE(message.at(0).toString(), QStringLiteral("Not Connected"));
        }
        QCOMPARE(spies.at(2)->size(), 0);
    }

    // A pinned group deleted without the manager is skipped, never used.
    void aDeletedPinnedGroupIsSkipped()
    {
        DeviceGroupManager manager;
        manager.createDeviceGroup("B");
        DeviceGroup *a = manager.deviceGroups().at(0);
        auto *gone = new DeviceGroup;
        addPhone(*a, "A1");
        addPhone(*gone, "G1");
        manager.pinGroup(gone);
        manager.pinGroup(a);
        QCOMPARE(manager.totalPinnedDeviceCount(), 2);
        delete gone;
        QCOMPARE(manager.pinnedGroups(), QList<DeviceGroup *>{a});
        QVERIFY(manager.hasPinnedGroups());
        QCOMPARE(manager.totalPinnedDeviceCount(), 1);
        manager.setPinnedGroupsScreenDimmed(true);
        QVERIFY(manager.anyPinnedGroupScreenDimmed());
        manager.installApkToPinnedGroups(QStringLiteral("/tmp/a.apk"));
        manager.unpinGroup(a);
        QVERIFY(!manager.hasPinnedGroups());
        QVERIFY(manager.pinnedGroups().isEmpty());
    }

    // Macros run on the phones of pinned groups that have one selected (here
    // refused, without a session, with "Not Connected"), and on no other.
    void pinnedGroupsRunMacrosWhereSelected()
    {
        DeviceGroupManager manager;
        manager.createDeviceGroup("B");
        DeviceGroup *a = manager.deviceGroups().at(0);
        DeviceGroup *b = manager.deviceGroups().at(1);
        Device *withMacro = addPhone(*a, "A1");
        Device *withoutMacro = addPhone(*a, "A2");
        Device *unpinned = addPhone(*b, "B1");
        manager.pinGroup(a);
        QVERIFY(MacroManager::instance()->addProfile("Bulk"));
        MacroProfile *macro = MacroManager::instance()->getProfile("Bulk");
        macro->setEvents({QVariantMap{{"kind", "mouse"}, {"eventType", 2}, {"xRatio", 0.5}, {"yRatio", 0.5}}});
        withMacro->setCurrentMacroProfile(macro);
        unpinned->setCurrentMacroProfile(macro);
        QSignalSpy toWith(withMacro, &Device::deviceMessage);
        QSignalSpy toWithout(withoutMacro, &Device::deviceMessage);
        QSignalSpy toUnpinned(unpinned, &Device::deviceMessage);

        manager.runMacrosForPinnedGroups();
        QCOMPARE(toWith.size(), 1);
        QCOMPARE(toWith.at(0).at(0).toString(), QStringLiteral("Not Connected"));
        QCOMPARE(toWithout.size(), 0);
        QCOMPARE(toUnpinned.size(), 0);
        manager.stopMacrosForPinnedGroups();
        QVERIFY(!withMacro->isMacroPlaying());

        QVERIFY(MacroManager::instance()->removeProfile("Bulk"));
    }
};

KORVAN_GUI_TEST_MAIN(TestGroupBulk)
#include "tst_groupbulk.moc"
