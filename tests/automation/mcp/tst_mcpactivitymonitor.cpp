#include "automation/mcp/KorvanMcpActivityMonitor.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace std::chrono_literals;

class TestMcpActivityMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsIdleWithTheUsualHoldTime()
    {
        KorvanMcpActivityMonitor monitor;
        QVERIFY(!monitor.paused());
        QVERIFY(!monitor.controlActive());
        QVERIFY(monitor.lastControlToolName().isEmpty());
        QCOMPARE(monitor.controlHoldTime(), 8000ms);
        QCOMPARE(monitor.beginCall("group.list", true), 1);
        QCOMPARE(monitor.beginCall("group.select", false), 2);
        monitor.recordRejectedCall("x"); // uses no id
        QCOMPARE(monitor.beginCall("group.list", true), 3);
    }

    void readOnlyCallsLeaveControlAlone()
    {
        KorvanMcpActivityMonitor monitor(nullptr, 30ms);
        QSignalSpy active(&monitor, &KorvanMcpActivityMonitor::controlActiveChanged);
        QSignalSpy name(&monitor, &KorvanMcpActivityMonitor::lastControlToolNameChanged);
        QSignalSpy finished(&monitor, &KorvanMcpActivityMonitor::callFinished);
        const int id = monitor.beginCall("group.list", true);
        monitor.finishCall(id, true);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QString("group.list"));
        QCOMPARE(finished.at(0).at(1).toString(), QString("succeeded"));
        QVERIFY(finished.at(0).at(2).toLongLong() >= 0);
        QCOMPARE(active.size(), 0);
        QCOMPARE(name.size(), 0);
        QVERIFY(!monitor.controlActive());
    }

    void overlappingControlCallsCoolDownOnce()
    {
        KorvanMcpActivityMonitor monitor(nullptr, 60ms);
        QSignalSpy active(&monitor, &KorvanMcpActivityMonitor::controlActiveChanged);
        QSignalSpy name(&monitor, &KorvanMcpActivityMonitor::lastControlToolNameChanged);
        QSignalSpy finished(&monitor, &KorvanMcpActivityMonitor::callFinished);
        const int first = monitor.beginCall("device.tap", false);
        const int second = monitor.beginCall("device.tap", false);
        QVERIFY(monitor.controlActive());
        QCOMPARE(active.size(), 1);
        QCOMPARE(name.size(), 1); // same tool twice: one change
        monitor.finishCall(first, false);
        QCOMPARE(finished.last().at(1).toString(), QString("failed"));
        QTest::qWait(100);
        QVERIFY(monitor.controlActive()); // the second call still runs
        monitor.finishCall(second, true);
        QVERIFY(monitor.controlActive()); // cooling down
        QTRY_VERIFY(!monitor.controlActive());
        QCOMPARE(active.size(), 2);
        QCOMPARE(monitor.lastControlToolName(), QString("device.tap")); // kept after control ends
        monitor.finishCall(second, true); // already finished: ignored
        monitor.finishCall(99, true);     // never began: ignored
        QCOMPARE(finished.size(), 2);
    }

    void controlCallDuringCoolDownRestartsIt()
    {
        KorvanMcpActivityMonitor monitor(nullptr, 150ms);
        QSignalSpy active(&monitor, &KorvanMcpActivityMonitor::controlActiveChanged);
        monitor.finishCall(monitor.beginCall("device.tap", false), true);
        QCOMPARE(active.size(), 1);
        const int again = monitor.beginCall("device.swipe", false);
        QCOMPARE(active.size(), 1); // stays active, no signal
        QTest::qWait(250);
        QVERIFY(monitor.controlActive()); // the timer was stopped while the call runs
        monitor.finishCall(again, true);
        QTRY_VERIFY(!monitor.controlActive());
        QCOMPARE(active.size(), 2);
        QCOMPARE(monitor.lastControlToolName(), QString("device.swipe"));
    }

    void pausing()
    {
        KorvanMcpActivityMonitor monitor;
        QSignalSpy paused(&monitor, &KorvanMcpActivityMonitor::pausedChanged);
        QSignalSpy finished(&monitor, &KorvanMcpActivityMonitor::callFinished);
        monitor.setPaused(false);
        QCOMPARE(paused.size(), 0);
        const int running = monitor.beginCall("device.tap", false);
        monitor.setPaused(true);
        monitor.setPaused(true);
        QCOMPARE(paused.size(), 1);
        monitor.recordRejectedCall("group.list");
        QCOMPARE(finished.last(), QList<QVariant>({"group.list", "rejectedWhilePaused", qint64(0)}));
        monitor.finishCall(running, true); // a call already running reports normally
        QCOMPARE(finished.last().at(1).toString(), QString("succeeded"));
        QVERIFY(monitor.controlActive());
    }
};

KORVAN_TEST_MAIN(TestMcpActivityMonitor)
#include "tst_mcpactivitymonitor.moc"
