// The group's remembered phone order: phones joining take their remembered
// places, moves and swaps become the remembered order, and phones moved to
// another group arrive there with its settings. Phones answer through the
// fake adb.

#include "GroupTestSupport.h"

#include "device/scrcpy/ServerParams.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <utility>

using namespace GroupTest;

class TestDeviceGroupOrder : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;

private Q_SLOTS:
    void initTestCase() { m_adb.fallback(QString()); }
    void cleanup() { settle(); }

    void orderOfAddedPhones_data()
    {
        QTest::addColumn<QStringList>("remembered");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("remembered B, A; A, C, B added")
            << QStringList{"B", "A"} << QStringList{} << QStringList{"A", "C", "B"}
            << QStringList{"B", "A", "C"} << QStringList{"B", "A", "C"};
        QTest::newRow("A removed and added again")
            << QStringList{"A"} << QStringList{"B", "C"} << QStringList{"A"}
            << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
        QTest::newRow("an absent phone keeps its place")
            << QStringList{"A"} << QStringList{"B"} << QStringList{"C"}
            << QStringList{"B", "C"} << QStringList{"A", "B", "C"};
    }
    void orderOfAddedPhones()
    {
        QFETCH(QStringList, remembered);
        QFETCH(QStringList, present);
        QFETCH(QStringList, added);
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        // The remembered phones came first, the present ones after them.
        QList<Device *> leaving;
        for (const QString &serial : remembered)
            leaving << addPhone(group, serial);
        for (const QString &serial : present)
            addPhone(group, serial);
        for (Device *device : leaving)
            group.removeDevice(device);
        for (const QString &serial : added)
            addPhone(group, serial);
        QTEST(rowSerials(group), "rows");
        QTEST(group.deviceOrder(), "order");
        for (int row = 0; row < group.deviceCount(); ++row)
            QCOMPARE(group.deviceAt(row)->indexInGroup(), row);
    }

    void moveAndSwap_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("host");
        QTest::newRow("move 0 to 2") << false << 0 << 2 << QStringList{"B", "C", "A"} << "B";
        QTest::newRow("move 2 to 0") << false << 2 << 0 << QStringList{"C", "A", "B"} << "C";
        QTest::newRow("move 1 to 2") << false << 1 << 2 << QStringList{"A", "C", "B"} << "A";
        QTest::newRow("swap 0 and 2") << true << 0 << 2 << QStringList{"C", "B", "A"} << "C";
        QTest::newRow("swap 2 and 1") << true << 2 << 1 << QStringList{"A", "C", "B"} << "A";
    }
    // With group control on, row 0 is the host after every reorder; the
    // remembered order follows the rows, with absent phones behind them.
    void moveAndSwap()
    {
        QFETCH(bool, swap);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, rows);
        QFETCH(QString, host);
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        rememberOrder(group, {"D"});
        for (const char *serial : {"A", "B", "C"})
            addPhone(group, serial);
        group.startGroupControl();
        Device *oldHost = group.hostDevice();
        ChangeSpies spies(group);
        const auto storedOrder = [&group] {
            return group.toJson().value("settings").toObject().value("deviceOrder").toArray();
        };
        QCOMPARE(storedOrder(), QJsonArray::fromStringList(group.deviceOrder()));

        QVERIFY(swap ? group.swapDevice(from, to) : group.moveDevice(from, to));
        QCOMPARE(rowSerials(group), rows);
        // The file is written from the JSON form, kept between saves.
        QCOMPARE(storedOrder(), QJsonArray::fromStringList(rows + QStringList{"D"}));
        QCOMPARE(group.hostDevice()->adbConnectionSerial(), host);
        for (Device *device : group.devices())
            QCOMPARE(device->isHostDevice(), device == group.hostDevice());
        QCOMPARE(group.deviceOrder(), rows + QStringList{"D"});
        QCOMPARE(spies.count.size(), 1);
        QCOMPARE(spies.settings.size(), 1);
        QCOMPARE(spies.moved.size(), swap ? 0 : 1);
        QCOMPARE(spies.data.size(), swap ? 1 : 0);
        const bool hostMoved = group.hostDevice() != oldHost;
        QCOMPARE(spies.host.size(), hostMoved ? 1 : 0);
        QCOMPARE(spies.mode.size(), hostMoved ? 1 : 0);
        const int low = std::min(from, to);
        const int high = std::max(from, to);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(group.deviceAt(row)->indexInGroup(), row);
        int renumbered = 0;
        for (const auto &spy : spies.index)
            renumbered += int(spy->size());
        QCOMPARE(renumbered, high - low + 1);
    }

    // Equal or out-of-range indices are refused and change nothing.
    void invalidMovesChangeNothing()
    {
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        for (const char *serial : {"A", "B", "C"})
            addPhone(group, serial);
        group.startGroupControl();
        ChangeSpies spies(group);
        const QList<std::pair<int, int>> moves{{1, 1}, {-1, 0}, {0, 3}, {3, 0}};
        for (const auto &[from, to] : moves) {
            QVERIFY(!group.moveDevice(from, to));
            QVERIFY(!group.swapDevice(from, to));
        }
        QVERIFY(!group.swapDevice(0, -1));
        QCOMPARE(spies.total(), 0);
        QCOMPARE(rowSerials(group), (QStringList{"A", "B", "C"}));
        QCOMPARE(group.deviceOrder(), (QStringList{"A", "B", "C"}));
        QCOMPARE(group.hostDevice(), group.deviceAt(0));
    }

    // A and C leave for T; B stays. They arrive behind T's phone, C before A,
    // with T's stream settings; their serials stay remembered here.
    void movePhonesToAnotherGroup()
    {
        DeviceGroup source;
        DeviceGroup target;
        QAbstractItemModelTester sourceTester(&source);
        QAbstractItemModelTester targetTester(&target);
        Device *a = addPhone(source, "A");
        addPhone(source, "B");
        Device *c = addPhone(source, "C");
        addPhone(target, "X");
        source.startGroupControl();
        for (Device *device : {a, c}) {
            device->serverParamsSmallView()->setMaxSize(640);
            device->serverParamsSmallView()->setKeyframeInterval(5);
            device->serverParamsBigView()->setMaxSize(720);
            device->serverParamsBigView()->setBitRate(2000000);
        }
        QSignalSpy removed(&source, &DeviceGroup::deviceRemovedFromGroup);
        QSignalSpy added(&target, &DeviceGroup::deviceAddedIntoGroup);
        QSignalSpy sourceCount(&source, &DeviceGroup::deviceCountChanged);
        QSignalSpy targetCount(&target, &DeviceGroup::deviceCountChanged);
        QSignalSpy sourceSettings(&source, &DeviceGroup::settingsChanged);
        QSignalSpy targetSettings(&target, &DeviceGroup::settingsChanged);
        QSignalSpy mode(&source, &DeviceGroup::groupControlModeChanged);

        source.moveDevicesToGroup({"A", "C", "Z"}, &target);

        QCOMPARE(rowSerials(source), QStringList{"B"});
        QCOMPARE(rowSerials(target), (QStringList{"X", "C", "A"}));
        QCOMPARE(source.deviceOrder(), (QStringList{"A", "B", "C"}));
        QCOMPARE(target.deviceOrder(), (QStringList{"X", "C", "A"}));
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.at(0).at(0).value<Device *>(), c);
        QCOMPARE(removed.at(1).at(0).value<Device *>(), a);
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.at(0).at(0).value<Device *>(), c);
        QCOMPARE(sourceCount.size(), 1);
        QCOMPARE(targetCount.size(), 1);
        QCOMPARE(sourceSettings.size(), 1);
        QCOMPARE(targetSettings.size(), 1);
        QVERIFY(!source.groupControlMode());
        QCOMPARE(mode.size(), 1);
        QVERIFY(!a->isHostDevice());
        QCOMPARE(a->deviceGroup(), &target);
        QCOMPARE(c->indexInGroup(), 1);
        QCOMPARE(a->indexInGroup(), 2);
        QCOMPARE(source.deviceAt(0)->indexInGroup(), 0);
        for (Device *device : {a, c}) {
            const ServerParams *grid = device->serverParamsSmallView();
            const ServerParams *big = device->serverParamsBigView();
            QCOMPARE(QList<int>({grid->maxSize(), grid->maxFps(), grid->bitRate(), grid->keyframeInterval()}),
                     QList<int>({target.maxSize(), target.maxFPS(), target.bitRate(), target.keyframeInterval()}));
            QCOMPARE(QList<int>({big->maxSize(), big->maxFps(), big->bitRate(), big->keyframeInterval()}),
                     QList<int>({target.maxSizeBigView(), target.maxFPSBigView(), target.bitRateBigView(),
                                 target.keyframeInterval()}));
        }

        // Unknown serials, an empty list and no target change nothing.
        ChangeSpies spies(source);
        source.moveDevicesToGroup({"Z"}, &target);
        source.moveDevicesToGroup({}, &target);
        source.moveDevicesToGroup({"B"}, nullptr);
        QCOMPARE(spies.total(), 0);
        QCOMPARE(source.deviceCount(), 1);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceGroupOrder)
#include "tst_devicegrouporder.moc"
