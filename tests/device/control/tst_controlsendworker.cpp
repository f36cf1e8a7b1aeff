#include "device/control/ControlFlushPolicy.h"
#include "device/control/ControlSendWorker.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

struct Enqueue
{
    QByteArray data;
    bool lowLatency = false;
    bool coalescableMove = false;
    quint64 pointerId = 0;
};

Enqueue move(quint64 pointer, const char *label, bool lowLatency = false)
{
    return {label, lowLatency, true, pointer};
}

Enqueue other(const char *label, bool lowLatency = false)
{
    return {label, lowLatency, false, 0};
}

struct Batch
{
    SerializedControlBatch messages;
    int pendingPeak = 0;
    bool shouldFlush = false;
    bool lowLatency = false;
};

// Enqueues everything in one burst (as queued calls arriving together do) and
// collects the batches the worker hands back.
QList<Batch> run(const QList<Enqueue> &burst)
{
    ControlSendWorker worker;
    QList<Batch> batches;
    QObject::connect(&worker, &ControlSendWorker::batchReady,
                     [&](const SerializedControlBatch &m, int peak, bool flush, bool low) {
                         batches.append({m, peak, flush, low});
                     });
    for (const Enqueue &e : burst)
        worker.enqueueMessage(e.data, e.lowLatency, e.coalescableMove, e.pointerId);
    // Each batch is one event-loop turn apart; wait until nothing more comes.
    QSignalSpy spy(&worker, &ControlSendWorker::batchReady);
    while (spy.wait(50)) {
    }
    return batches;
}

QList<QByteArray> flatten(const QList<Batch> &batches)
{
    QList<QByteArray> all;
    for (const Batch &b : batches)
        all += b.messages;
    return all;
}

} // namespace

class TestControlSendWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<SerializedControlBatch>("SerializedControlBatch"); }

    void coalescing_data()
    {
        QTest::addColumn<QList<Enqueue>>("burst");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("move replaces older move of same pointer in place")
            << QList<Enqueue>{move(1, "a"), move(2, "b"), move(1, "c")} << QList<QByteArray>{"c", "b"};
        QTest::newRow("up is a barrier")
            << QList<Enqueue>{move(1, "a"), other("up2"), move(1, "c")} << QList<QByteArray>{"a", "up2", "c"};
        QTest::newRow("down stays, second move replaces first")
            << QList<Enqueue>{other("down1"), move(1, "m1"), move(1, "m2")}
            << QList<QByteArray>{"down1", "m2"};
        QTest::newRow("non-coalescable move appended and a barrier")
            << QList<Enqueue>{move(1, "a"), other("look1"), move(1, "c"), move(1, "d")}
            << QList<QByteArray>{"a", "look1", "d"};
        QTest::newRow("different pointers never merge")
            << QList<Enqueue>{move(1, "a"), move(2, "b"), move(3, "c")} << QList<QByteArray>{"a", "b", "c"};
        QTest::newRow("merge across several other pointers")
            << QList<Enqueue>{move(1, "a"), move(2, "b"), move(3, "c"), move(1, "z")}
            << QList<QByteArray>{"z", "b", "c"};
    }
    void coalescing()
    {
        QFETCH(QList<Enqueue>, burst);
        QFETCH(QList<QByteArray>, sent);
        QCOMPARE(flatten(run(burst)), sent);
    }

    void replacementKeepsLowLatencyOfEither()
    {
        const QList<Batch> batches = run({move(1, "a", true), move(1, "b", false)});
        QCOMPARE(batches.size(), 1);
        QVERIFY(batches[0].lowLatency);
        QCOMPARE(batches[0].pendingPeak, 1);
    }

    void longBurstLeavesInBatchesOfTwelve()
    {
        QList<Enqueue> burst;
        for (int i = 0; i < 30; ++i)
            burst.append(other(QByteArray::number(i).constData()));
        const QList<Batch> batches = run(burst);
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches[0].messages.size(), 12);
        QCOMPARE(batches[1].messages.size(), 12);
        QCOMPARE(batches[2].messages.size(), 6);
        for (const Batch &b : batches) {
            QCOMPARE(b.pendingPeak, 30);
            QVERIFY(b.shouldFlush);
            QVERIFY(!b.lowLatency);
        }
        QCOMPARE(flatten(batches).first(), QByteArray("0"));
        QCOMPARE(flatten(batches).last(), QByteArray("29"));
    }

    void peakResetsAfterTheQueueEmpties()
    {
        ControlSendWorker worker;
        QSignalSpy spy(&worker, &ControlSendWorker::batchReady);
        for (int i = 0; i < 5; ++i)
            worker.enqueueMessage("x");
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.last().at(1).toInt(), 5);
        worker.enqueueMessage("y");
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.last().at(1).toInt(), 1);
    }

    void batchesStopAtAboutThirtyTwoKilobytes()
    {
        const QByteArray big(20000, 'b');
        QList<Batch> batches = run({{big}, {big}, {big}, {big}, {big}});
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches[0].messages.size(), 2);
        QCOMPARE(batches[1].messages.size(), 2);
        QCOMPARE(batches[2].messages.size(), 1);

        const QByteArray huge(100000, 'h');
        batches = run({{huge}, {"small"}});
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0].messages, SerializedControlBatch{huge});
    }

    void oneLowLatencyMessageMarksTheBatch()
    {
        const QList<Batch> batches = run({other("a"), other("b", true), other("c")});
        QCOMPARE(batches.size(), 1);
        QVERIFY(batches[0].lowLatency);
    }

    void flushPolicy_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("timerActive");
        QTest::addColumn<qint64>("timerRemaining");
        QTest::addColumn<bool>("lowLatency");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("timerMs");
        using D = ControlFlushDecision;
        QTest::newRow("20 ms after last flush: now") << qint64(20) << false << qint64(-1) << false << int(D::FlushNow) << 0;
        QTest::newRow("exactly 8 ms: now") << qint64(8) << false << qint64(-1) << false << int(D::FlushNow) << 0;
        QTest::newRow("never flushed: now") << qint64(-1) << false << qint64(-1) << false << int(D::FlushNow) << 0;
        QTest::newRow("3 ms later normal: timer 5") << qint64(3) << false << qint64(-1) << false << int(D::StartTimer) << 5;
        QTest::newRow("3 ms later low latency: timer 1") << qint64(3) << false << qint64(-1) << true << int(D::StartTimer) << 1;
        QTest::newRow("low latency 4 ms: now") << qint64(4) << true << qint64(4) << true << int(D::FlushNow) << 0;
        QTest::newRow("low latency shortens 6 ms timer") << qint64(2) << true << qint64(6) << true << int(D::RestartTimer) << 2;
        QTest::newRow("low latency restarts unknown timer") << qint64(2) << true << qint64(-1) << true << int(D::RestartTimer) << 2;
        QTest::newRow("low latency keeps shorter timer") << qint64(2) << true << qint64(1) << true << int(D::KeepTimer) << 0;
        QTest::newRow("normal leaves running timer") << qint64(1) << true << qint64(1) << false << int(D::KeepTimer) << 0;
    }
    void flushPolicy()
    {
        QFETCH(qint64, elapsed);
        QFETCH(bool, timerActive);
        QFETCH(qint64, timerRemaining);
        QFETCH(bool, lowLatency);
        QFETCH(int, action);
        QFETCH(int, timerMs);
        const ControlFlushDecision d = decideControlFlush(elapsed, timerActive, timerRemaining, lowLatency);
        QCOMPARE(int(d.action), action);
        QCOMPARE(d.timerMs, timerMs);
    }
};

KORVAN_TEST_MAIN(TestControlSendWorker)
#include "tst_controlsendworker.moc"
