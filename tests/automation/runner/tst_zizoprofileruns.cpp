// Zizo runs from the interface through the controller, the by-serial gate and
// a scripted device run (the real run entries over the engine's nodes): the
// prechecks, node and final signals, replacing and stopping runs, previews,
// a controller deleted mid-run, and a long fast run against a busy
// interface thread.

#include "ControllerTestSupport.h"
#include "ScriptedDeviceRun.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoRunMaps.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

constexpr char kSerial[] = "R58M30ABCDE";

QJsonObject threeWaits()
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "a",
                                   QJsonArray{node("a", "zizo.wait", {{"success", "b"}}, {{"durationMs", 0}}),
                                              node("b", "zizo.wait", {{"success", "c"}}, {{"durationMs", 0}}),
                                              node("c", "zizo.wait", {}, {{"durationMs", 0}})})});
}

// One node that waits a long time, asking its stop predicate.
QJsonObject longWait()
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "w", QJsonArray{node("w", "zizo.wait", {}, {{"durationMs", 600000}})})});
}

QVariantMap firstArgument(const QSignalSpy &spy, qsizetype index = 0)
{
    return spy.at(index).constFirst().toMap();
}

// Every "node" key of a summary has an equal "step" twin.
void verifyTwinKeys(const QVariantMap &summary)
{
    const QList<QPair<const char *, const char *>> twins{{"completedNodeCount", "completedStepCount"},
                                                         {"failedNodeId", "failedStepId"},
                                                         {"executedNodes", "executedSteps"},
                                                         {"nodeDetails", "stepDetails"},
                                                         {"nodeOutputs", "stepOutputs"}};
    for (const auto &[node, step] : twins) {
        QVERIFY2(summary.contains(node) && summary.contains(step), node);
        QCOMPARE(summary.value(node), summary.value(step));
    }
}

} // namespace

class TestZizoProfileRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        prepareEnvironment(m_adb, m_root);
        m_manager = std::make_unique<DeviceGroupManager>();
        m_phone = addPhone(firstGroup(*m_manager), QString::fromLatin1(kSerial));
    }
    void init()
    {
        m_deviceRun = std::make_shared<ZizoTest::ScriptedDeviceRun>();
        setKorvanZizoDeviceRun(m_deviceRun);
        m_controller = std::make_unique<KorvanZizoAutomationController>();
        m_controller->setDeviceGroupManager(m_manager.get());
    }
    void cleanup()
    {
        m_controller.reset();
        QVERIFY(zizoRunThreadPool()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        setKorvanZizoDeviceRun(nullptr);
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        settle();
    }

    void missingProfileFailsBeforeReturning()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        const QString path = m_root.filePath(QStringLiteral("absent.json"));
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), path);
        QCOMPARE(finished.size(), 1);
        const QVariantMap failure = firstArgument(finished);
        QCOMPARE(failure.value("success").toBool(), false);
        QCOMPARE(failure.value("deviceFound").toBool(), false);
        QCOMPARE(failure.value("profilePath").toString(), path);
        QCOMPARE(failure.value("errorMessage").toString(), KorvanZizoProfileStore::loadZizoFromFile(path).error);
        for (const char *absent : {"stopped", "endAutomationRequested", "nodeOutputs", "stepOutputs"})
            QVERIFY2(!failure.contains(absent), absent);
        QCOMPARE(failure.value("completedStepCount").toInt(), 0);
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QString::fromLatin1(kSerial)));
        QVERIFY(m_deviceRun->devices().isEmpty());
    }

    // A call of a sub-flow that cannot run is refused by the precheck with
    // the first issue's text, synchronously and asynchronously.
    void subflowCallRefusedByThePrecheck()
    {
        using namespace ZizoTest;
        const QJsonObject profile = ZizoTest::profile(QJsonArray{
            flow("main", "call", QJsonArray{node("call", "zizo.run", {}, {{"zizoId", "child"}})}),
            flow("child", "in", QJsonArray{node("in", "zizo.input")})});
        const QString path = writeProfile(profile);
        QString expected;
        QVERIFY(!precheckProfile(profile, &expected));
        QVERIFY2(expected.startsWith("profile.flows[0].nodes[0].params.zizoId is invalid: "), qPrintable(expected));

        QCOMPARE(m_controller->runProfile(QString::fromLatin1(kSerial), path).value("errorMessage").toString(),
                 expected);
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runPreviewZizoAsync(QString::fromLatin1(kSerial), profile.toVariantMap(), "main", {});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(firstArgument(finished).value("errorMessage").toString(), expected);
        QCOMPARE(firstArgument(finished).value("profilePath").toString(), "(AI preview)");
        QVERIFY(m_deviceRun->devices().isEmpty());
    }

    void threeNodesGiveThreeNodeSignals()
    {
        const QString path = writeProfile(threeWaits());
        QSignalSpy nodes(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished);
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        QList<int> order;
        connect(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished, this,
                [&order] { order << 0; });
        connect(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished, this,
                [&order] { order << 1; });
        m_controller->runZizoAsync(QString::fromLatin1(kSerial), path, QStringLiteral(" main "), {{"n", 1}});
        QVERIFY(KorvanZizoAutomationController::isZizoRunningOnDevice(QString::fromLatin1(kSerial)));
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(order, (QList<int>{0, 0, 0, 1}));
        QStringList ids;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const QVariantMap detail = firstArgument(nodes, i);
            ids << detail.value("nodeId").toString();
            QCOMPARE(detail.value("stepId"), detail.value("nodeId"));
            QCOMPARE(detail.value("deviceSerial").toString(), QString::fromLatin1(kSerial));
            QCOMPARE(detail.value("profilePath").toString(), path);
            QCOMPARE(detail.value("outcome").toString(), "success");
        }
        QCOMPARE(ids, (QStringList{"a", "b", "c"}));
        const QVariantMap summary = firstArgument(finished);
        QVERIFY2(summary.value("success").toBool(), qPrintable(summary.value("errorMessage").toString()));
        QCOMPARE(summary.value("deviceFound").toBool(), true);
        QCOMPARE(summary.value("stopped").toBool(), false);
        QCOMPARE(summary.value("completedNodeCount").toInt(), 3);
        QCOMPARE(summary.value("executedNodes").toStringList(), (QStringList{"a", "b", "c"}));
        QVERIFY(!summary.value("nodeDetails").toList().constFirst().toMap().contains("deviceSerial"));
        verifyTwinKeys(summary);
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QString::fromLatin1(kSerial)));
        QCOMPARE(m_deviceRun->devices().size(), 1);
        QVERIFY(m_deviceRun->devices().constFirst() == m_phone);
    }

    void synchronousRunEmitsNothing()
    {
        const QString path = writeProfile(threeWaits());
        QSignalSpy nodes(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished);
        const QVariantMap summary = m_controller->runProfile(QString::fromLatin1(kSerial), path);
        QVERIFY(summary.value("success").toBool());
        QCOMPARE(summary.value("completedStepCount").toInt(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(nodes.size(), 0);
    }

    // Without the device run installed, a run on a listed phone fails honestly.
    void defaultDeviceRunIsNotAvailable()
    {
        setKorvanZizoDeviceRun(nullptr);
        const QVariantMap summary = m_controller->runProfile(QString::fromLatin1(kSerial), writeProfile(threeWaits()));
        QCOMPARE(summary.value("success").toBool(), false);
        QCOMPARE(summary.value("deviceFound").toBool(), true);
        QCOMPARE(summary.value("errorMessage").toString(), "Not available yet");
    }

    void secondRunStopsTheFirst()
    {
        const QString path = writeProfile(longWait());
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), path);
        m_controller->runProfileAsync(QStringLiteral(" ") + QString::fromLatin1(kSerial), path);
        QVERIFY(finished.wait(kWaitMs));
        // The second run was asked with a blank around the serial: it is keyed
        // trimmed but the gate does not find it, so it ends at once.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWaitMs);
        QVariantMap first = firstArgument(finished, 0);
        QVariantMap second = firstArgument(finished, 1);
        if (first.value("deviceFound").toBool())
            std::swap(first, second);
        QCOMPARE(first.value("errorMessage").toString(),
                 QStringLiteral("Device serial not found:  %1").arg(QString::fromLatin1(kSerial)));
        QCOMPARE(second.value("stopped").toBool(), true);
        QCOMPARE(second.value("success").toBool(), false);

        // A replaced run's finish leaves the newer run's flag in place.
        finished.clear();
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), path);
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), path);
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(firstArgument(finished).value("stopped").toBool(), true);
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        QVERIFY(KorvanZizoAutomationController::isZizoRunningOnDevice(QString::fromLatin1(kSerial)));
        m_controller->stopProfileAsync(QString::fromLatin1(kSerial), QStringLiteral("test"));
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(firstArgument(finished, 1).value("stopped").toBool(), true);
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QString::fromLatin1(kSerial)));
    }

    void stopDuringAWait()
    {
        const QString path = writeProfile(longWait());
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), path);
        QTRY_VERIFY_WITH_TIMEOUT(isSerialRunActive(QString::fromLatin1(kSerial)), kWaitMs);
        KorvanTest::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        m_controller->stopProfileAsync(QStringLiteral("   "), QString());
        m_controller->stopProfileAsync(QString::fromLatin1(kSerial) + QLatin1Char(' '), QString());
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY2(clock.elapsed() < KorvanTest::scaledMs(200), qPrintable(QString::number(clock.elapsed())));
        const QVariantMap summary = firstArgument(finished);
        QCOMPARE(summary.value("stopped").toBool(), true);
        QCOMPARE(summary.value("success").toBool(), false);
        const QStringList stops = log.lines().filter("automation qml stopProfileAsync");
        QCOMPARE(stops.size(), 2);
        QVERIFY2(stops.value(1).contains("source \"unknown\""), qPrintable(stops.value(1)));
    }

    void previewReportsItsLabel()
    {
        QSignalSpy nodes(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished);
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runPreviewZizoAsync(QString::fromLatin1(kSerial), threeWaits().toVariantMap(), "main", {});
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(nodes.size(), 3);
        for (qsizetype i = 0; i < nodes.size(); ++i)
            QCOMPARE(firstArgument(nodes, i).value("profilePath").toString(), "(AI preview)");
        QCOMPARE(firstArgument(finished).value("profilePath").toString(), "(AI preview)");
        QVERIFY(firstArgument(finished).value("success").toBool());
    }

    // Node maps still queued when the controller goes are dropped, not
    // emitted on a dead object; the run is asked to stop, so a closed view
    // leaves no looping run behind.
    void controllerDeletedMidRunEmitsNothing()
    {
        constexpr int kTimes = 2000;
        const QString path = writeProfile(ZizoTest::repeatedWaitProfile(kTimes));
        int signalsSeen = 0;
        connect(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished, this,
                [&signalsSeen] { ++signalsSeen; });
        connect(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished, this,
                [&signalsSeen] { ++signalsSeen; });
        m_controller->runZizoAsync(QString::fromLatin1(kSerial), path, "main", {});
        QTRY_VERIFY_WITH_TIMEOUT(m_deviceRun->stepsReported.load() > 0, kWaitMs);
        m_controller.reset();
        const int seenAtDeletion = signalsSeen;
        QVERIFY(zizoRunThreadPool()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        QCOMPARE(signalsSeen, seenAtDeletion);
        QVERIFY(m_deviceRun->stepsReported.load() < kTimes + 1);
    }

    // A run waiting for ten minutes ends as soon as its controller goes.
    void controllerDeletedDuringAWaitReleasesTheWorker()
    {
        m_controller->runProfileAsync(QString::fromLatin1(kSerial), writeProfile(longWait()));
        QTRY_VERIFY_WITH_TIMEOUT(isSerialRunActive(QString::fromLatin1(kSerial)), kWaitMs);
        m_controller.reset();
        QVERIFY(zizoRunThreadPool()->waitForDone(kWaitMs));
        QVERIFY(!isSerialRunActive(QString::fromLatin1(kSerial)));
    }

    // A fast run while the interface thread is busy: the worker holds at the
    // delivery window instead of queueing without bound, and every node
    // signal still arrives, in order.
    void fastRunAgainstABusyInterface()
    {
        constexpr int kTimes = 100000;
        // A diagnostic line per node would measure the log, not the run.
        KorvanLogging::setDiagnosticsEnabled(false);
        const auto diagnosticsBack = qScopeGuard([] { KorvanLogging::setDiagnosticsEnabled(true); });
        const QString path = writeProfile(ZizoTest::repeatedWaitProfile(kTimes));
        qint64 delivered = 0;
        bool inOrder = true;
        connect(m_controller.get(), &KorvanZizoAutomationController::profileRunNodeFinished, this,
                [&](const QVariantMap &detail) {
                    const bool last = ++delivered == kTimes + 1;
                    if (last != (detail.value("nodeId").toString() == QLatin1String("r")))
                        inOrder = false;
                });
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoAsync(QString::fromLatin1(kSerial), path, "main", {});

        // Busy: no events for a while. The worker must come to rest at the
        // window's size, not run ahead.
        qint64 previous = -1;
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < KorvanTest::scaledMs(5000)) {
            QThread::msleep(100);
            const qint64 now = m_deviceRun->stepsReported.load();
            if (now == previous && now > 0)
                break;
            previous = now;
        }
        QVERIFY2(m_deviceRun->stepsReported.load() <= 257,
                 qPrintable(QString::number(m_deviceRun->stepsReported.load())));
        QCOMPARE(delivered, 0);

        QVERIFY(finished.wait(KorvanTest::scaledMs(120000)));
        QCOMPARE(delivered, qint64(kTimes + 1));
        QVERIFY(inOrder);
        const QVariantMap summary = firstArgument(finished);
        QVERIFY2(summary.value("success").toBool(), qPrintable(summary.value("errorMessage").toString()));
    }

private:
    QString writeProfile(const QJsonObject &profile)
    {
        const QString path = m_root.filePath(QStringLiteral("profile-%1.json").arg(++m_profiles));
        ZizoTest::writeBytes(path, QJsonDocument(profile).toJson());
        return path;
    }

    FakeAdb m_adb;
    QTemporaryDir m_root;
    std::unique_ptr<DeviceGroupManager> m_manager;
    Device *m_phone = nullptr;
    std::shared_ptr<ZizoTest::ScriptedDeviceRun> m_deviceRun;
    std::unique_ptr<KorvanZizoAutomationController> m_controller;
    int m_profiles = 0;
};

KORVAN_GUI_TEST_MAIN(TestZizoProfileRuns)
#include "tst_zizoprofileruns.moc"
