// The device group as a list model: timed batch adds and clearing, phones
// whose facts are still being read, identity, the group-control host state,
// and the refusals while the group is shared. Phones answer through the fake
// adb.

#include "GroupTestSupport.h"

#include "device/scrcpy/ServerParams.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStringListModel>
#include <QtCore/QUuid>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <memory>

using namespace GroupTest;

namespace {

const QString kSharedText = QStringLiteral("Devices are being shared. Please stop sharing first.");

} // namespace

class TestDeviceGroup : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;

private Q_SLOTS:
    void initTestCase() { m_adb.fallback(QString()); }
    void cleanup() { settle(); }

    void modelReadsRowsAndOnlyTheDeviceRole()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        Device *a = addPhone(group, "A");
        Device *b = addPhone(group, "B");
        Device *c = addPhone(group, "C");

        QCOMPARE(group.roleNames(), (QHash<int, QByteArray>{{257, "device"}}));
        QCOMPARE(group.rowCount(), 3);
        QCOMPARE(group.rowCount(group.index(0)), 0);
        QCOMPARE(group.deviceCount(), 3);
        QCOMPARE(group.data(group.index(1), 257).value<Device *>(), b);
        QVERIFY(!group.data(group.index(1), 256).isValid());
        QVERIFY(!group.data(group.index(1), Qt::DisplayRole).isValid());
        const QStringList sixRows(6, QStringLiteral("x"));
        QStringListModel otherModel(sixRows);
        QVERIFY(!group.data(otherModel.index(5), 257).isValid());
        QVERIFY(!group.data(QModelIndex(), 257).isValid());
        QCOMPARE(group.deviceAt(0), a);
        QCOMPARE(group.deviceAt(2), c);
        QVERIFY(!group.deviceAt(-1));
        QVERIFY(!group.deviceAt(3));
        QCOMPARE(group.devices(), (QList<Device *>{a, b, c}));
        const QVariantList repeater = group.property("devicesForRepeater").toList();
        QCOMPARE(repeater.size(), 3);
        QCOMPARE(repeater.at(2).value<Device *>(), c);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(group.deviceAt(row)->indexInGroup(), row);
        QCOMPARE(a->deviceGroup(), &group);

        Device loose(nullptr, nullptr, QStringLiteral("L"));
        QCOMPARE(loose.indexInGroup(), -1);
        QVERIFY(!loose.deviceGroup());
    }

    void newGroupHasItsDefaults()
    {
        DeviceGroup group;
        QVERIFY(!QUuid::fromString(group.groupId()).isNull());
        QVERIFY(!group.groupId().startsWith('{'));
        QVERIFY(group.name().isEmpty());
        QVERIFY(group.ownerUserId().isEmpty());
        QVERIFY(!group.groupControlMode());
        QVERIFY(!group.remoteManager());
        QVERIFY(!group.isSharing());
        QCOMPARE(group.maxSize(), 1280);
        QCOMPARE(group.maxFPS(), 60);
        QCOMPARE(group.bitRate(), 8000000);
        QCOMPARE(group.keyframeInterval(), 30);
        QCOMPARE(group.maxSizeBigView(), 1280);
        QCOMPARE(group.maxFPSBigView(), 60);
        QCOMPARE(group.bitRateBigView(), 8000000);
        QCOMPARE(group.cellWidth(), 220);
        QCOMPARE(group.devicesPerRow(), 4);
        QCOMPARE(group.bigViewWidth(), 300);
        QCOMPARE(group.layoutMode(), DeviceGroup::ManualWidth);
        QCOMPARE(group.orientation(), DeviceGroup::Portrait);
        QCOMPARE(group.aspectRatio(), 20.0 / 9.0);
        QVERIFY(group.showControlButtons());
        QVERIFY(!DeviceGroup().groupId().isEmpty());
        QVERIFY(DeviceGroup().groupId() != group.groupId());
    }

    // A new phone gets the group's stream settings for both views, and its
    // connection type from the adb line.
    void addedPhoneGetsTheGroupSettings()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        QVERIFY(group.addDevices({adbLine("USB1", true), adbLine("10.0.0.5:5555", false)}));
        QTRY_COMPARE_WITH_TIMEOUT(group.deviceCount(), 2, kWaitMs);
        for (Device *device : group.devices()) {
            const ServerParams *grid = device->serverParamsSmallView();
            const ServerParams *big = device->serverParamsBigView();
            QCOMPARE(QList<int>({grid->maxSize(), grid->maxFps(), grid->bitRate(), grid->keyframeInterval()}),
                     QList<int>({1280, 60, 8000000, 30}));
            QCOMPARE(QList<int>({big->maxSize(), big->maxFps(), big->bitRate(), big->keyframeInterval()}),
                     QList<int>({1280, 60, 8000000, 30}));
        }
        QCOMPARE(group.deviceAt(0)->connectionType(), Device::USB);
        QCOMPARE(group.deviceAt(1)->connectionType(), Device::WiFi);
    }

    // A, B and C join at 0, 200 and 400 ms (never before), in that order;
    // the batch flag holds until the third, and only then are the rows put
    // in the remembered order.
    void batchAddsAreSpacedAndReorderedOnce()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        rememberOrder(group, {"C", "B", "A"});

        QElapsedTimer clock;
        QList<qint64> addedAt;
        QStringList added;
        int insertsWhenBatchEnded = -1;
        QList<int> insertsAtMoves;
        connect(&group, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int) {
            addedAt << clock.elapsed();
            added << group.deviceAt(first)->adbConnectionSerial();
        });
        connect(&group, &QAbstractItemModel::rowsMoved, this, [&] { insertsAtMoves << int(added.size()); });
        connect(&group, &DeviceGroup::batchAddingDevicesChanged, this, [&] {
            if (!group.batchAddingDevices())
                insertsWhenBatchEnded = int(added.size());
        });
        QSignalSpy batch(&group, &DeviceGroup::batchAddingDevicesChanged);

        clock.start();
        QVERIFY(group.addDevices({adbLine("A"), adbLine("B"), adbLine("C")}));
        QVERIFY(group.batchAddingDevices());
        QCOMPARE(batch.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(group.deviceCount(), 3, kWaitMs);

        QCOMPARE(added, (QStringList{"A", "B", "C"}));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(addedAt.at(i) >= i * DeviceGroup::kBatchAddSpacingMs, qPrintable(QString::number(addedAt.at(i))));
            QVERIFY2(addedAt.at(i) < i * DeviceGroup::kBatchAddSpacingMs + KorvanTest::scaledMs(1000),
                     qPrintable(QString::number(addedAt.at(i))));
        }
        QVERIFY(!group.batchAddingDevices());
        QCOMPARE(batch.size(), 2);
        QCOMPARE(insertsWhenBatchEnded, 3);
        QVERIFY(!insertsAtMoves.isEmpty());
        QCOMPARE(insertsAtMoves, QList<int>(insertsAtMoves.size(), 3));
        QCOMPARE(rowSerials(group), (QStringList{"C", "B", "A"}));
    }

    // Two phone objects for one serial would run two servers on one phone: a
    // serial that is a row, waits in a batch or repeats in the list is not
    // added again.
    void batchSkipsSerialsTheGroupHolds()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        addPhone(group, "A");
        QSignalSpy batch(&group, &DeviceGroup::batchAddingDevicesChanged);

        QVERIFY(!group.addDevices({}));
        QVERIFY(!group.addDevices({adbLine("A")}));
        QCOMPARE(batch.size(), 0);

        QVERIFY(group.addDevices({adbLine("A"), adbLine("B"), adbLine("B"), adbLine("C")}));
        QVERIFY(!group.addDevices({adbLine("C")}));
        QTRY_VERIFY_WITH_TIMEOUT(!group.batchAddingDevices(), kWaitMs);
        QCOMPARE(rowSerials(group), (QStringList{"A", "B", "C"}));
        QCOMPARE(batch.size(), 2);
    }

    // Four phones leave one every 500 ms (never before), each step with its
    // own count change; the serials stay remembered.
    void clearingIsSpaced()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        QList<QPointer<Device>> phones;
        for (const char *serial : {"A", "B", "C", "D"})
            phones << addPhone(group, serial);
        const Device *firstPhone = phones.at(0);
        group.startGroupControl();
        QSignalSpy host(&group, &DeviceGroup::hostDeviceChanged);
        QSignalSpy mode(&group, &DeviceGroup::groupControlModeChanged);
        QSignalSpy aboutToDelete(&group, &DeviceGroup::deviceAboutToBeDeleted);
        QElapsedTimer clock;
        QList<qint64> removedAt;
        connect(&group, &DeviceGroup::deviceCountChanged, this, [&] { removedAt << clock.elapsed(); });

        clock.start();
        group.clearDevices();
        QVERIFY(!group.groupControlMode());
        QCOMPARE(host.size(), 1);
        QCOMPARE(mode.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(group.deviceCount(), 0, kWaitMs);

        QCOMPARE(removedAt.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QVERIFY2(removedAt.at(k) >= k * DeviceGroup::kClearSpacingMs, qPrintable(QString::number(removedAt.at(k))));
            QVERIFY2(removedAt.at(k) < k * DeviceGroup::kClearSpacingMs + KorvanTest::scaledMs(1000),
                     qPrintable(QString::number(removedAt.at(k))));
        }
        QCOMPARE(aboutToDelete.size(), 4);
        // Phone A may be gone already: its address is compared, never read.
        QVERIFY(aboutToDelete.at(0).at(0).value<Device *>() == firstPhone);
        QCOMPARE(group.deviceOrder(), (QStringList{"A", "B", "C", "D"}));
        settle();
        for (const QPointer<Device> &phone : phones)
            QVERIFY(!phone);

        // An empty group has nothing to clear.
        QSignalSpy count(&group, &DeviceGroup::deviceCountChanged);
        group.clearDevices();
        QCoreApplication::processEvents();
        QCOMPARE(count.size(), 0);
    }

    // The group goes half-way through a batch or a clearing: the steps not
    // yet run never run, and every phone goes with the group.
    void destroyedHalfWay_data()
    {
        QTest::addColumn<bool>("clearing");
        QTest::newRow("batch pending") << false;
        QTest::newRow("clearing pending") << true;
    }
    void destroyedHalfWay()
    {
        QFETCH(bool, clearing);
        QList<QPointer<Device>> phones;
        {
            DeviceGroup group;
            QAbstractItemModelTester tester(&group);
            if (clearing) {
                for (const char *serial : {"A", "B", "C"})
                    phones << addPhone(group, serial);
                group.clearDevices();
            } else {
                QVERIFY(group.addDevices({adbLine("A"), adbLine("B"), adbLine("C")}));
            }
            QTRY_COMPARE_WITH_TIMEOUT(group.deviceCount(), clearing ? 2 : 1, kWaitMs);
            for (Device *device : group.devices())
                phones << device;
        }
        settle();
        for (const QPointer<Device> &phone : phones)
            QVERIFY(!phone);
    }

    // The pool job reading a new phone's facts outlives its removal: the
    // phone is deleted only once the job is over.
    void removedPhoneWaitsForItsRefresh()
    {
        m_adb.on({"-s", "SLOW", "shell", "getprop", "ro.product.manufacturer"}, "Slow\n", 0, {}, 500);
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        QPointer<Device> slow = addPhone(group, "SLOW");
        const auto askedForProperties = [this] {
            const QList<QStringList> calls = m_adb.calls();
            return std::any_of(calls.cbegin(), calls.cend(), [](const QStringList &call) {
                return call.size() > 3 && call.at(1) == "SLOW" && call.at(3).startsWith("getprop");
            });
        };
        // The fake adb logs the call before it waits.
        QTRY_VERIFY_WITH_TIMEOUT(askedForProperties(), kWaitMs);
        group.removeDevice(slow);
        QCOMPARE(group.deviceCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(slow);
        QTRY_VERIFY_WITH_TIMEOUT(!slow, kWaitMs);
    }

    // The group is dimmed while any of its phones is; a phone moved away is
    // followed by its new group.
    void dimmedStateFollowsThePhones()
    {
        for (const char *serial : {"DIM1", "DIM2"})
            m_adb.on({"-s", serial, "shell", "settings", "get", "system", "screen_brightness"}, "87\n");
        DeviceGroup group;
        DeviceGroup target;
        Device *first = addPhone(group, "DIM1");
        addPhone(group, "DIM2");
        QVERIFY(!first->isScreenDimmed());
        QSignalSpy dimmed(&group, &DeviceGroup::isScreenDimmedChanged);
        QSignalSpy targetDimmed(&target, &DeviceGroup::isScreenDimmedChanged);

        first->dimScreen();
        QTRY_VERIFY_WITH_TIMEOUT(group.isScreenDimmed(), kWaitMs);
        QCOMPARE(dimmed.size(), 1);

        group.moveDevicesToGroup({"DIM1"}, &target);
        QVERIFY(!group.isScreenDimmed());
        QVERIFY(target.isScreenDimmed());
        QCOMPARE(dimmed.size(), 2);
        QCOMPARE(targetDimmed.size(), 1);

        first->restoreScreenBrightness();
        QTRY_VERIFY_WITH_TIMEOUT(!target.isScreenDimmed(), kWaitMs);
        QCOMPARE(targetDimmed.size(), 2);
        QCOMPARE(dimmed.size(), 2);
    }

    void ensureOwnedBy_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("newId");
        QTest::newRow("own id in blanks") << " u1 " << true << "u1" << false;
        QTest::newRow("another account") << "u2" << true << "u2" << true;
        QTest::newRow("blanks") << "  " << false << "u1" << false;
    }
    void ensureOwnedBy()
    {
        QFETCH(QString, userId);
        QFETCH(bool, newId);
        DeviceGroup group;
        group.setOwnerUserId(" u1");
        const QString id = group.groupId();
        QSignalSpy idChanged(&group, &DeviceGroup::groupIdChanged);
        QSignalSpy settings(&group, &DeviceGroup::settingsChanged);

        QTEST(group.ensureOwnedBy(userId), "result");
        QTEST(group.ownerUserId(), "owner");
        QCOMPARE(group.groupId() != id, newId);
        QCOMPARE(idChanged.size(), newId ? 1 : 0);
        QCOMPARE(settings.size(), newId ? 1 : 0);
        QVERIFY(!QUuid::fromString(group.groupId()).isNull());
    }

    void identitySetters()
    {
        DeviceGroup group;
        QSignalSpy name(&group, &DeviceGroup::nameChanged);
        QSignalSpy id(&group, &DeviceGroup::groupIdChanged);
        QSignalSpy settings(&group, &DeviceGroup::settingsChanged);

        group.setName("Farm");
        group.renameTo("");
        group.renameTo("Farm");
        QCOMPARE(name.size(), 1);
        group.renameTo("Farm 2");
        QCOMPARE(group.name(), "Farm 2");
        QCOMPARE(name.size(), 2);

        group.setGroupId("  ");
        QCOMPARE(id.size(), 0);
        group.setGroupId(" g-1 ");
        group.setGroupId("g-1");
        QCOMPARE(group.groupId(), "g-1");
        QCOMPARE(id.size(), 1);

        group.setOwnerUserId(" u1 ");
        group.setOwnerUserId("u1");
        group.setOwnerUserId("");
        QCOMPARE(group.ownerUserId(), "");
        QCOMPARE(settings.size(), 2);
    }

    // Group control starts only on a group with phones and only once; row 0
    // is the host. setHostDevice only stores the pointer.
    void hostState()
    {
        DeviceGroup group;
        QSignalSpy host(&group, &DeviceGroup::hostDeviceChanged);
        QSignalSpy mode(&group, &DeviceGroup::groupControlModeChanged);
        group.startGroupControl();
        group.stopGroupControl();
        QCOMPARE(host.size() + mode.size(), 0);

        Device *a = addPhone(group, "A");
        Device *b = addPhone(group, "B");
        QList<QByteArray> order;
        connect(&group, &DeviceGroup::hostDeviceChanged, this, [&] { order << "host"; });
        connect(&group, &DeviceGroup::groupControlModeChanged, this, [&] { order << "mode"; });
        group.startGroupControl();
        QCOMPARE(order, (QList<QByteArray>{"host", "mode"}));
        QVERIFY(group.groupControlMode());
        QCOMPARE(group.hostDevice(), a);
        QVERIFY(a->isHostDevice());
        group.startGroupControl();
        QCOMPARE(host.size(), 1);

        group.setHostDevice(b);
        QCOMPARE(host.size(), 2);
        QCOMPARE(mode.size(), 1);
        QVERIFY(a->isHostDevice());
        QVERIFY(!b->isHostDevice());
        group.setHostDevice(b);
        QCOMPARE(host.size(), 2);

        // The host leaving ends group control.
        group.removeDevice(b);
        QVERIFY(!group.groupControlMode());
        QCOMPARE(host.size(), 3);
        QCOMPARE(mode.size(), 2);

        group.startGroupControl();
        group.stopGroupControl();
        QVERIFY(!a->isHostDevice());
        QCOMPARE(order.mid(order.size() - 2), (QList<QByteArray>{"host", "mode"}));
    }

    // While the group is shared, phones neither leave nor move, and the
    // interface is told why; the sharing host is stopped before the phones
    // go with the group.
    void sharedGroupRefusesRemoval()
    {
        SharingDoubles doubles;
        auto group = std::make_unique<DeviceGroup>();
        DeviceGroup target;
        QAbstractItemModelTester tester(group.get());
        QCOMPARE(doubles.made.size(), 2);
        SharingDouble *host = doubles.made.at(0);
        QCOMPARE(group->remoteManager(), host);
        QCOMPARE(host->parent(), group.get());
        Device *a = addPhone(*group, "A");
        addPhone(*group, "B");
        QSignalSpy sharingChanged(group.get(), &DeviceGroup::isSharingChanged);
        host->setSharing(true);
        QCOMPARE(sharingChanged.size(), 1);
        QVERIFY(group->isSharing());
        QVERIFY(group->property("isSharing").toBool());

        QSignalSpy alerts(group.get(), &DeviceGroup::showAlert);
        ChangeSpies spies(*group);
        group->removeDevice(a);
        group->clearDevices();
        group->moveDevicesToGroup({"A"}, &target);
        a->removeFromDeviceGroup();
        QCoreApplication::processEvents();
        QCOMPARE(alerts.size(), 4);
        for (const QList<QVariant> &alert : alerts)
            QCOMPARE(alert.at(0).toString(), kSharedText);
        QCOMPARE(rowSerials(*group), (QStringList{"A", "B"}));
        QCOMPARE(target.deviceCount(), 0);
        QCOMPARE(a->deviceGroup(), group.get());
        QCOMPARE(spies.total(), 0);

        group.reset();
        QVERIFY(!doubles.made.at(0));
        settle();
    }

    void destructionStopsSharingFirst()
    {
        SharingDoubles doubles;
        int phonesAtStop = -1;
        int stops = 0;
        {
            DeviceGroup group;
            addPhone(group, "A");
            addPhone(group, "B");
            SharingDouble *host = doubles.made.at(0);
            host->setSharing(true);
            connect(host, &GroupSharingHost::isSharingChanged, this, [&, host] {
                phonesAtStop = host->phonesAtStop;
                stops = host->stopCalls;
            });
        }
        QCOMPARE(stops, 1);
        QCOMPARE(phonesAtStop, 2);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceGroup)
#include "tst_devicegroup.moc"
