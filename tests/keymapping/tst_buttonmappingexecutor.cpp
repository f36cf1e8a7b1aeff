#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/TouchPointerPool.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

namespace {

const QString kMappingId = QStringLiteral("m-1");

// An executor over its own pool whose touches are recorded with their time
// and the origin the pool answers inside the call.
struct ExecutorRig
{
    ExecutorRig()
    {
        clock.start();
        executor = std::make_unique<ButtonMappingExecutor>(
            [this](quint64 id, int type, double x, double y) {
                touches.append({id, type, x, y, clock.elapsed(), pool.origin(id)});
            },
            [this] { return viewSize; }, &pool);
        pool.layerResolver = [](const QString &) { return 2; };
    }

    TouchPointerPool pool;
    QSize viewSize{1000, 2000};
    QElapsedTimer clock;
    QList<RecordedTouch> touches;
    std::unique_ptr<ButtonMappingExecutor> executor;

    // Starts a swipe as a mapper does: acquire, press, then hand it over.
    quint64 startSwipe(const QString &key, int steps, int delay, bool autoRelease, QPointF from, QPointF to,
                       QStringList *released = nullptr)
    {
        const quint64 id = pool.acquireForMapping(key);
        touches.append({id, kPress, from.x(), from.y(), clock.elapsed(), pool.origin(id)});
        executor->startSwipe(
            key, id, steps, delay, autoRelease, executor->nextSequenceId(),
            [released](const QString &k) {
                if (released)
                    released->append(k);
            },
            from.x(), from.y(), to.x(), to.y());
        return id;
    }

    qsizetype countOf(int type) const
    {
        return std::count_if(touches.cbegin(), touches.cend(), [type](const RecordedTouch &t) { return t.type == type; });
    }
};

MultiPointActionData threePoints(int count, int holdMs = 40)
{
    return {count, holdMs, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3};
}

} // namespace

class TestButtonMappingExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void tenStepSwipeMovesEvenlyAndLiftsAtTheEnd()
    {
        ExecutorRig rig;
        QStringList released;
        const quint64 id = rig.startSwipe(kMappingId, 10, 16, true, {100, 200}, {100, 400}, &released);
        // The first step runs inside startSwipe.
        QCOMPARE(rig.touches.size(), 2);
        QCOMPARE(rig.touches[1].type, kMove);
        QVERIFY(qAbs(rig.touches[1].y - 220.0) < 1e-3);
        QTRY_VERIFY_WITH_TIMEOUT(rig.countOf(kRelease) == 1, 2000 * timeFactor());

        const QList<RecordedTouch> &t = rig.touches;
        QCOMPARE(t.size(), 12);
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(t[1 + k].type, kMove);
            QCOMPARE(t[1 + k].x, 100.0);
            // The step fraction is single precision.
            QVERIFY(qAbs(t[1 + k].y - (220.0 + 20.0 * k)) < 1e-3);
            QCOMPARE(t[1 + k].origin, (TouchOrigin{TouchOriginKind::Mapping, kMappingId, 2}));
        }
        const qint64 start = t[0].ms;
        QVERIFY2(t[10].ms - start >= 144 - 1 && t[10].ms - start <= 144 + kLateSlackMs * timeFactor(),
                 qPrintable(QString::number(t[10].ms - start)));
        QCOMPARE(t[11].type, kRelease);
        QCOMPARE(t[11].y, 400.0);
        QVERIFY2(t[11].ms - start >= 160 - 1 && t[11].ms - start <= 160 + kLateSlackMs * timeFactor(),
                 qPrintable(QString::number(t[11].ms - start)));
        QCOMPARE(released, QStringList{kMappingId});
        QVERIFY(!rig.pool.inUse.contains(id));
    }

    void zeroStepsGoStraightToTheEnd()
    {
        ExecutorRig rig;
        QStringList released;
        rig.startSwipe(kMappingId, 0, 16, true, {10, 10}, {50, 60}, &released);
        QCOMPARE(rig.touches.size(), 2);
        QCOMPARE(rig.touches[1].type, kRelease);
        QCOMPARE(QPointF(rig.touches[1].x, rig.touches[1].y), QPointF(50, 60));
        QCOMPARE(released.size(), 1);

        ExecutorRig held;
        held.startSwipe(kMappingId, 0, 16, false, {10, 10}, {50, 60}, &released);
        QCOMPARE(held.touches.size(), 1);
        QCOMPARE(released.size(), 1);
        QCOMPARE(held.executor->currentSwipePosition(kMappingId, {-1, -1}), QPointF(-1, -1));
    }

    void cancelledOrReplacedSwipeStepsAreStale()
    {
        ExecutorRig rig;
        rig.startSwipe(kMappingId, 10, 16, false, {0, 0}, {0, 100});
        QVERIFY(qAbs(rig.executor->currentSwipePosition(kMappingId, {-1, -1}).y() - 10.0) < 1e-3);
        rig.executor->cancelSwipe(kMappingId);
        QCOMPARE(rig.executor->currentSwipePosition(kMappingId, {-1, -1}), QPointF(-1, -1));
        QTest::qWait(60);
        QCOMPARE(rig.touches.size(), 2);

        // A second swipe of the same key: only its moves go on.
        ExecutorRig twice;
        const quint64 first = twice.startSwipe(kMappingId, 5, 16, false, {0, 0}, {0, 100});
        const quint64 second = twice.startSwipe(kMappingId, 5, 16, false, {500, 0}, {500, 100});
        QTRY_VERIFY_WITH_TIMEOUT(twice.countOf(kMove) == 6, 2000 * timeFactor());
        QTest::qWait(60);
        QCOMPARE(twice.countOf(kMove), 6);
        const auto moves = [&](quint64 id) {
            return std::count_if(twice.touches.cbegin(), twice.touches.cend(),
                                 [id](const RecordedTouch &t) { return t.type == kMove && t.pointerId == id; });
        };
        QCOMPARE(moves(first), 1);
        QCOMPARE(moves(second), 5);
    }

    void multiTouchTapsAreEightyMillisecondsApart()
    {
        ExecutorRig rig;
        qint64 now = 1000;
        rig.executor->setClock([&now] { return now; });
        rig.executor->executeMultiTouchTap(threePoints(3), kMappingId, {});
        QCOMPARE(rig.countOf(kPress), 3);
        QCOMPARE(rig.touches[0].x, 100.0);
        QCOMPARE(rig.touches[2].y, 600.0);
        now += 79;
        rig.executor->executeMultiTouchTap(threePoints(2), kMappingId, {});
        QCOMPARE(rig.countOf(kPress), 3);
        now += 1; // 80 ms after the accepted one
        rig.executor->executeMultiTouchTap(threePoints(2), kMappingId, {});
        QCOMPARE(rig.countOf(kPress), 5);

        // Lifted 120 ms later, last finger first, all under the first finger's origin.
        QTRY_VERIFY_WITH_TIMEOUT(rig.countOf(kRelease) == 5, 2000 * timeFactor());
        const QList<RecordedTouch> ups = [&] {
            QList<RecordedTouch> out;
            for (const RecordedTouch &t : rig.touches)
                if (t.type == kRelease)
                    out.append(t);
            return out;
        }();
        QCOMPARE(ups[0].pointerId, 3u);
        QCOMPARE(ups[2].pointerId, 1u);
        QVERIFY(ups[0].ms - rig.touches[0].ms >= 119);
        QVERIFY(rig.pool.inUse.isEmpty());
    }

    void cycleTouchWalksItsPoints()
    {
        ExecutorRig rig;
        QList<QPointF> pressed;
        for (int i = 0; i < 4; ++i) {
            rig.executor->executeCycleTouch(threePoints(3, 1), kMappingId, kMappingId, {});
            pressed.append({rig.touches.last().x, rig.touches.last().y});
        }
        QCOMPARE(pressed, (QList<QPointF>{{100, 200}, {200, 400}, {300, 600}, {100, 200}}));

        // Stored index 2 with only two points: point 1, then point 2.
        ExecutorRig shrink;
        shrink.executor->executeCycleTouch(threePoints(3, 1), kMappingId, kMappingId, {});
        shrink.executor->executeCycleTouch(threePoints(3, 1), kMappingId, kMappingId, {});
        shrink.executor->executeCycleTouch(threePoints(2, 1), kMappingId, kMappingId, {});
        QCOMPARE(QPointF(shrink.touches.last().x, shrink.touches.last().y), QPointF(100, 200));
        shrink.executor->executeCycleTouch(threePoints(2, 1), kMappingId, kMappingId, {});
        QCOMPARE(QPointF(shrink.touches.last().x, shrink.touches.last().y), QPointF(200, 400));
        QTRY_VERIFY_WITH_TIMEOUT(shrink.countOf(kRelease) == 4, 2000 * timeFactor());
    }

    void shortHeldDragTakesTwoSteps()
    {
        ExecutorRig rig;
        QVERIFY(rig.executor->startHeldDrag({0.1, 0.1}, {0.1, 0.5}, 20, kMappingId));
        QVERIFY(!rig.executor->startHeldDrag({0.1, 0.1}, {0.1, 0.5}, 20, kMappingId));
        QTRY_VERIFY_WITH_TIMEOUT(rig.countOf(kRelease) == 1, 2000 * timeFactor());
        const QList<RecordedTouch> &t = rig.touches;
        QCOMPARE(t.size(), 4);
        QCOMPARE(t[1].type, kMove);
        QCOMPARE(t[1].y, 600.0);
        QCOMPARE(t[2].y, 1000.0);
        const qint64 start = t[0].ms;
        QVERIFY(t[1].ms - start >= 15 && t[1].ms - start <= 16 + kLateSlackMs * timeFactor());
        QVERIFY(t[2].ms - start >= 31 && t[2].ms - start <= 32 + kLateSlackMs * timeFactor());
        QVERIFY2(t[3].ms - start >= 151 && t[3].ms - start <= 152 + kLateSlackMs * timeFactor(),
                 qPrintable(QString::number(t[3].ms - start)));
        QVERIFY(rig.pool.inUse.isEmpty());
        QVERIFY(rig.executor->startHeldDrag({0.1, 0.1}, {0.1, 0.5}, 20, kMappingId));
        rig.viewSize = {0, 0};
        QVERIFY(!rig.executor->startHeldDrag({0.1, 0.1}, {0.1, 0.5}, 20, QStringLiteral("other")));
    }

    void laterTouchesKeepTheirOriginAfterThePoolIsCleared()
    {
        ExecutorRig rig;
        rig.executor->executeTap({0.5, 0.5}, kMappingId, {});
        rig.startSwipe(QStringLiteral("swipe"), 3, 16, true, {0, 0}, {0, 30});
        rig.pool.clear();
        QTRY_VERIFY_WITH_TIMEOUT(rig.countOf(kRelease) == 2, 2000 * timeFactor());
        for (const RecordedTouch &t : std::as_const(rig.touches)) {
            QCOMPARE(t.origin.kind, TouchOriginKind::Mapping);
            QCOMPARE(t.origin.layerIndex, 2);
        }
        // The tagging ends with the call.
        QCOMPARE(rig.pool.cachedPointerId, 0u);
    }

    void tapHoldsFiftyToOneHundredFiftyMilliseconds()
    {
        ExecutorRig rig;
        QSignalSpy feedback(rig.executor.get(), &ButtonMappingExecutor::feedbackTriggered);
        rig.executor->executeTap({0.25, 0.75}, kMappingId, {});
        QCOMPARE(QPointF(rig.touches[0].x, rig.touches[0].y), QPointF(250, 1500));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0], (QVariantList{int(MappingFeedbackTap), 0.25, 0.75, 0.25, 0.75}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.countOf(kRelease) == 1, 2000 * timeFactor());
        const qint64 hold = rig.touches[1].ms - rig.touches[0].ms;
        QVERIFY2(hold >= 49 && hold <= 150 + kLateSlackMs * timeFactor(), qPrintable(QString::number(hold)));
    }

    void noViewSendsNothing()
    {
        ExecutorRig rig;
        rig.viewSize = {-1, -1};
        QSignalSpy feedback(rig.executor.get(), &ButtonMappingExecutor::feedbackTriggered);
        rig.executor->executeTap({0.5, 0.5}, kMappingId, {});
        rig.executor->executeMultiTouchTap(threePoints(3), kMappingId, {});
        rig.executor->executeCycleTouch(threePoints(3), kMappingId, kMappingId, {});
        rig.executor->emitFeedback(MappingFeedbackTap, 1, 1, 1, 1);
        QVERIFY(rig.touches.isEmpty());
        QVERIFY(feedback.isEmpty());
        QVERIFY(rig.pool.inUse.isEmpty());
    }

    void feedbackIsClampedToTheView()
    {
        ExecutorRig rig;
        QSignalSpy feedback(rig.executor.get(), &ButtonMappingExecutor::feedbackTriggered);
        rig.executor->emitFeedback(MappingFeedbackSwipe, -50, 500, 2000, 4000);
        QCOMPARE(feedback[0], (QVariantList{int(MappingFeedbackSwipe), 0.0, 0.25, 1.0, 1.0}));
    }

    void fullPoolIsRefusedNotShared()
    {
        ExecutorRig rig;
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig.pool.acquire({TouchOriginKind::DirectPointer, QString(), -1}) != 0);
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        rig.executor->executeTap({0.5, 0.5}, kMappingId, {});
        rig.executor->executeCycleTouch(threePoints(3), kMappingId, kMappingId, {});
        QVERIFY(!rig.executor->startHeldDrag({0, 0}, {1, 1}, 40, kMappingId));
        QTest::qWait(60);
        QVERIFY(rig.touches.isEmpty());

        // A multi-touch tap that gets only some fingers gives them back.
        rig.pool.release(4);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        rig.executor->executeMultiTouchTap(threePoints(2), kMappingId, {});
        QVERIFY(rig.touches.isEmpty());
        QCOMPARE(rig.pool.inUse.size(), 9);
    }
};

KORVAN_TEST_MAIN(TestButtonMappingExecutor)
#include "tst_buttonmappingexecutor.moc"
