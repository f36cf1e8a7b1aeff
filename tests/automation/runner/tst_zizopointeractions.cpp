// Pointer actions of the Zizo action executor on a mirrored stand-in phone:
// the touches read back from the phone's control log, the holds, and the
// controller's refusal of a second gesture.

#include "ScriptedNavigator.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/control/Controller.h"
#include "support/PhoneSession.h"
#include "support/KorvanGuiTestMain.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace DeviceTest;

namespace {

int countOf(const QList<PhoneTouch> &touches, int action)
{
    return int(std::count_if(touches.begin(), touches.end(), [action](const PhoneTouch &t) { return t.action == action; }));
}

KorvanZizoActionResult onPool(const KorvanZizoActionExecutor &executor, const KorvanZizoActionRequest &request)
{
    QFuture<KorvanZizoActionResult> future = QtConcurrent::run([&] { return executor.execute(request); });
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs * 2))
        qFatal("pool action did not finish");
    return future.result();
}

} // namespace

class TestZizoPointerActions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PhoneSession> m_session;

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<PhoneSession>();
        QVERIFY(m_session->mirror());
        // Gestures are placed in the phone view, so the view needs a size.
        m_session->device.setShowSize(QSize(240, 560));
    }
    void cleanup()
    {
        m_session.reset();
        settleDeviceWork();
    }

    void tapLandsOnTheFramePixel_data()
    {
        QTest::addColumn<bool>("pool");
        QTest::addColumn<QPointF>("ratio");
        QTest::addColumn<QPoint>("pixel");
        QTest::newRow("centre, main thread") << false << QPointF(0.5, 0.5) << QPoint(60, 140);
        QTest::newRow("centre, pool thread") << true << QPointF(0.5, 0.5) << QPoint(60, 140);
        // 0.3333 x 120 = 39.996
        QTest::newRow("third, pool thread") << true << QPointF(0.3333, 0.5) << QPoint(40, 140);
    }
    void tapLandsOnTheFramePixel()
    {
        QFETCH(bool, pool);
        QFETCH(QPointF, ratio);
        QFETCH(QPoint, pixel);
        const KorvanZizoActionExecutor executor(&m_session->device, QString(), nullptr);
        QSignalSpy feedback(m_session->device.controller(), &Controller::zizoGestureFeedbackTriggered);
        KorvanZizoActionRequest request;
        request.kind = 2;
        request.position = ratio;
        request.pressMs = 1;
        request.showGestures = true;
        const KorvanZizoActionResult result = pool ? onPool(executor, request) : executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.point, pixel);
        QCOMPARE(result.frameSize, kGridFrame);
        QCOMPARE(result.output.value("navigationSafety").toObject().value("blocked"), QJsonValue(false));
        QTRY_COMPARE_WITH_TIMEOUT(phoneTouches(m_session->phone).size(), 2, kWaitMs);
        const QList<PhoneTouch> touches = phoneTouches(m_session->phone);
        QCOMPARE(touches.at(0).action, 0);
        QCOMPARE(touches.at(1).action, 1);
        QCOMPARE(touches.at(0).pointer, touches.at(1).pointer);
        for (const PhoneTouch &touch : touches) {
            QCOMPARE(QPoint(touch.x, touch.y), pixel);
            QCOMPARE(QSize(touch.width, touch.height), kGridFrame);
        }
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback.at(0).at(0).toInt(), 0);
    }

    void tapHolds_data()
    {
        QTest::addColumn<qint64>("pressMs");
        QTest::addColumn<qint64>("atLeast");
        QTest::newRow("400") << qint64(400) << qint64(400);
        QTest::newRow("random") << qint64(0) << qint64(50);
    }
    void tapHolds()
    {
        QFETCH(qint64, pressMs);
        QFETCH(qint64, atLeast);
        const KorvanZizoActionExecutor executor(&m_session->device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 2;
        request.position = QPointF(0.5, 0.5);
        request.pressMs = pressMs;
        const KorvanZizoActionResult result = onPool(executor, request);
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY2(result.elapsedMs >= atLeast, qPrintable(QString::number(result.elapsedMs)));
    }

    void longPressHoldsAtLeastASecond()
    {
        const KorvanZizoActionExecutor executor(&m_session->device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 3;
        request.position = QPointF(0.25, 0.5);
        request.pressMs = 300;
        const KorvanZizoActionResult result = onPool(executor, request);
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY2(result.elapsedMs >= 1000, qPrintable(QString::number(result.elapsedMs)));
        QCOMPARE(result.point, QPoint(30, 140));
        QCOMPARE(result.frameSize, kGridFrame);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(phoneTouches(m_session->phone), 1), 1, kWaitMs);
        QCOMPARE(countOf(phoneTouches(m_session->phone), 0), 1);
    }

    void swipeAndDragEndAtTheTarget_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("totalMs");
        QTest::addColumn<int>("moves");
        QTest::newRow("swipe 300") << 4u << qint64(300) << qint64(304) << 19;
        QTest::newRow("drag 1000") << 5u << qint64(1000) << qint64(2008) << 63;
    }
    void swipeAndDragEndAtTheTarget()
    {
        QFETCH(quint32, kind);
        QFETCH(qint64, durationMs);
        QFETCH(qint64, totalMs);
        QFETCH(int, moves);
        const KorvanZizoActionExecutor executor(&m_session->device, QString(), nullptr);
        QSignalSpy feedback(m_session->device.controller(), &Controller::zizoGestureFeedbackTriggered);
        KorvanZizoActionRequest request;
        request.kind = kind;
        request.from = QPointF(0.5, 0.8);
        request.to = QPointF(0.5, 0.2);
        request.durationMs = durationMs;
        request.showGestures = true;
        const KorvanZizoActionResult result = onPool(executor, request);
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY2(result.elapsedMs >= totalMs, qPrintable(QString::number(result.elapsedMs)));
        QCOMPARE(result.point, QPoint(60, 56));
        QCOMPARE(result.frameSize, kGridFrame);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(phoneTouches(m_session->phone), 1), 1, kWaitMs);
        // The gesture makes exactly `moves` steps; the control sender merges
        // a move still queued for the same finger into the next one, so a
        // busy machine may deliver fewer, never more.
        const int delivered = countOf(phoneTouches(m_session->phone), 2);
        QVERIFY2(delivered >= 1 && delivered <= moves, qPrintable(QString::number(delivered)));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback.at(0).at(0).toInt(), kind == 4u ? 1 : 5);
        QCOMPARE(feedback.at(0).at(5).toLongLong(), totalMs);
    }

    void tapFeedsTheNavigator_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("stuck") << 2 << QStringList{"arm", "dispatched", "await", "tap-failed"};
        QTest::newRow("moved") << 1 << QStringList{"arm", "dispatched", "await"};
    }
    void tapFeedsTheNavigator()
    {
        QFETCH(int, verdict);
        QFETCH(QStringList, calls);
        auto navigator = std::make_unique<ScriptedNavigator>();
        navigator->armAnswer = true;
        navigator->verdict = verdict;
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(&m_session->device, std::move(navigator));
        KorvanZizoActionRequest request;
        request.kind = 2;
        request.position = QPointF(0.5, 0.5);
        request.pressMs = 1;
        request.stuckMonitorEnabled = true;
        const KorvanZizoActionResult result = onPool(executor, request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value("navigationSafety").toObject(),
                 (QJsonObject{{"blocked", false}, {"reason", ""}, {"projectedMapPosition", QJsonValue::Null}}));
        QCOMPARE(script->calls(), calls);
        QCOMPARE(script->dispatchedStamps().size(), 1);
        QVERIFY(script->dispatchedStamps().first() >= 1);
    }

    void gestureWithoutViewSizeFails()
    {
        m_session->device.setShowSize(QSize(0, 0));
        const KorvanZizoActionExecutor executor(&m_session->device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 3;
        request.position = QPointF(0.5, 0.5);
        const KorvanZizoActionResult result = executor.execute(request);
        QCOMPARE(result.error, QStringLiteral("Zizo long press could not be dispatched"));
        QCOMPARE(result.elapsedMs, 0);
    }

    void secondGestureDuringOneFails()
    {
        const KorvanZizoActionExecutor first(&m_session->device, QString(), nullptr);
        const KorvanZizoActionExecutor second(&m_session->device, QString(), nullptr);
        KorvanZizoActionRequest drag;
        drag.kind = 5;
        drag.from = QPointF(0.2, 0.2);
        drag.to = QPointF(0.8, 0.8);
        drag.durationMs = 200;
        QFuture<KorvanZizoActionResult> running = QtConcurrent::run([&] { return first.execute(drag); });
        QTRY_VERIFY_WITH_TIMEOUT(countOf(phoneTouches(m_session->phone), 0) == 1, kWaitMs);
        KorvanZizoActionRequest swipe = drag;
        swipe.kind = 4;
        const KorvanZizoActionResult refused = second.execute(swipe);
        QCOMPARE(refused.error, QStringLiteral("Zizo swipe could not be dispatched"));
        QVERIFY(!refused.success);
        QVERIFY(QTest::qWaitFor([&] { return running.isFinished(); }, kWaitMs));
        QVERIFY2(running.result().success, qPrintable(running.result().error));
        QVERIFY(running.result().elapsedMs >= 1000);
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoPointerActions)
#include "tst_zizopointeractions.moc"
