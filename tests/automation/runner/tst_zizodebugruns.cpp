// Debug runs: the session's pause machinery on its own, and runs from the
// controller through a scripted device run (the real run entries over the
// engine's nodes): modes, node states in order, breakpoints from the saved
// file and set while running, commands given ahead of a pause, replacing and
// stopping runs, the run deadline while paused, and a controller destroyed
// while its run is paused.

#include "ControllerTestSupport.h"
#include "ScriptedDeviceRun.h"

#include "automation/KorvanZizoRunPool.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoDebugSession.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <thread>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

constexpr char kSerial[] = "R58M30ABCDE";

QString serial()
{
    return QString::fromLatin1(kSerial);
}

// a (wait) → b (ui.parse, no items: noResult) → c (ui.parse, error: failed).
QJsonObject threePhases()
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "a",
                                   QJsonArray{node("a", "zizo.wait", {{"success", "b"}}, {{"durationMs", 0}}),
                                              node("b", "ui.parse", {{"noResult", "c"}}),
                                              node("c", "ui.parse")})});
}

// a → b → c → d, zero waits; `breakpoints` nodes carry ui.breakpoint true.
QJsonObject fourWaits(const QStringList &breakpoints = {}, const QString &blockingNode = {})
{
    using namespace ZizoTest;
    const QStringList ids{"a", "b", "c", "d"};
    QJsonArray nodes;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QJsonObject next = i + 1 < ids.size() ? QJsonObject{{"success", ids.at(i + 1)}} : QJsonObject{};
        QJsonObject n = ids.at(i) == blockingNode ? node(ids.at(i), "ui.parse", next)
                                                  : node(ids.at(i), "zizo.wait", next, {{"durationMs", 0}});
        if (breakpoints.contains(ids.at(i)))
            n.insert("ui", QJsonObject{{"breakpoint", true}});
        nodes.append(n);
    }
    return profile(QJsonArray{flow("main", "a", nodes)});
}

// One wait of ten minutes.
QJsonObject longWait()
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "w", QJsonArray{node("w", "zizo.wait", {}, {{"durationMs", 600000}})})});
}

// What the interface saw of debug runs, in arrival order: "<phase> <flow>/<node>"
// for states and "detail <flow>/<node>" for finished nodes.
struct DebugEvents
{
    QStringList events;
    QList<QVariantMap> states;
    QList<QVariantMap> details;

    void attach(KorvanZizoAutomationController *controller, QObject *context)
    {
        QObject::connect(controller, &KorvanZizoAutomationController::zizoDebugNodeStateChanged, context,
                         [this](const QVariantMap &state) {
                             states << state;
                             events << state.value("phase").toString() + ' ' + state.value("zizoId").toString() + '/'
                                           + state.value("nodeId").toString();
                         });
        QObject::connect(controller, &KorvanZizoAutomationController::profileRunNodeFinished, context,
                         [this](const QVariantMap &detail) {
                             details << detail;
                             events << "detail " + detail.value("zizoId").toString() + '/'
                                           + detail.value("nodeId").toString();
                         });
    }
    bool waitFor(const QString &event) const
    {
        return QTest::qWaitFor([this, event] { return events.contains(event); }, kWaitMs);
    }
    QStringList waiting() const { return events.filter(QRegularExpression("^waiting ")); }
};

KorvanZizoDebugNodeLocation at(const QString &zizoId, const QString &nodeId)
{
    KorvanZizoDebugNodeLocation location;
    location.zizoId = zizoId;
    location.nodeId = nodeId;
    return location;
}

} // namespace

class TestZizoDebugRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        prepareEnvironment(m_adb, m_root);
        m_manager = std::make_unique<DeviceGroupManager>();
        addPhone(firstGroup(*m_manager), serial());
    }
    void init()
    {
        m_deviceRun = std::make_shared<ZizoTest::ScriptedDeviceRun>();
        setKorvanZizoDeviceRun(m_deviceRun);
        m_controller = std::make_unique<KorvanZizoAutomationController>();
        m_controller->setDeviceGroupManager(m_manager.get());
        m_events = DebugEvents();
        m_events.attach(m_controller.get(), this);
    }
    void cleanup()
    {
        m_release.release(100);
        m_controller.reset();
        QVERIFY(zizoRunThreadPool()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        setKorvanZizoDeviceRun(nullptr);
        m_release.acquire(m_release.available());
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        settle();
    }

    void modeWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("mode");
        QTest::newRow("step") << "step" << int(DebugRunStep);
        QTest::newRow("capitals with blanks") << " STEP " << int(DebugRunStep);
        QTest::newRow("continuous") << "Continuous\t" << int(DebugRunContinuous);
        QTest::newRow("stepwise") << "stepwise" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void modeWords()
    {
        QFETCH(QString, word);
        QFETCH(int, mode);
        KorvanZizoDebugRunMode parsed = DebugRunContinuous;
        QCOMPARE(parseDebugRunMode(word, &parsed), mode >= 0);
        if (mode >= 0)
            QCOMPARE(int(parsed), mode);
    }

    // The session alone, driven from this thread: commands given ahead are
    // kept for the next pause, stopping is final, and a passed deadline ends
    // the run without waiting.
    void sessionCommands()
    {
        const QDeadlineTimer forever(QDeadlineTimer::Forever);
        QStringList told;
        KorvanZizoDebugSession session(DebugRunContinuous, {KorvanZizoDebugSession::breakpointKey("main", "b")});
        session.setNodeHandler([&told](const KorvanZizoDebugNodeLocation &location, KorvanZizoDebugNodePhase phase) {
            told << location.nodeId + ':' + debugNodePhaseName(phase);
        });
        QVERIFY(session.waitBeforeNode(at("main", "a"), forever));
        // Same node id in another flow: not a breakpoint.
        QVERIFY(session.waitBeforeNode(at("other", "b"), forever));
        QVERIFY(told.isEmpty());

        // A step given ahead lets the breakpoint's node run and pauses at the
        // next one, which a continue given then releases.
        session.step();
        QVERIFY(session.waitBeforeNode(at("main", "b"), forever));
        session.continueRun();
        QVERIFY(session.waitBeforeNode(at("main", "c"), forever));
        QCOMPARE(told, (QStringList{"b:waiting", "c:waiting"}));
        QVERIFY(session.waitBeforeNode(at("main", "d"), forever));

        // A later command replaces a pending one.
        session.step();
        session.runToEnd();
        QVERIFY(session.waitBeforeNode(at("main", "b"), forever));
        QVERIFY(session.waitBeforeNode(at("main", "b"), forever));
        QCOMPARE(told.size(), 3);

        QVERIFY(!session.waitBeforeNode(at("main", "a"), QDeadlineTimer(0)));
        session.stop();
        session.step();
        QVERIFY(session.isStopped());
        QVERIFY(!session.waitBeforeNode(at("main", "a"), forever));
    }

    // A waiting worker is released by a command from another thread, and by
    // its deadline when none comes.
    void sessionWaitsAcrossThreads()
    {
        KorvanZizoDebugSession session(DebugRunStep, {});
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = session.waitBeforeNode(at("main", "a"), QDeadlineTimer::Forever); });
        QThread::msleep(20);
        QCOMPARE(answer.load(), -1);
        session.step();
        worker.join();
        QCOMPARE(answer.load(), 1);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(!session.waitBeforeNode(at("main", "b"), QDeadlineTimer(100)));
        QVERIFY(clock.elapsed() >= 90);
    }

    void unsupportedModeStartsNothing()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        const QString path = writeProfile(fourWaits());
        m_controller->runZizoDebugAsync(serial(), path, "main", {}, "stepwise");
        QCOMPARE(finished.size(), 1);
        const QVariantMap failure = finished.constFirst().constFirst().toMap();
        QCOMPARE(failure.value("errorMessage").toString(), "Unsupported debug run mode: stepwise");
        QCOMPARE(failure.value("profilePath").toString(), path);
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(serial()));
        QVERIFY(m_deviceRun->devices().isEmpty());

        // A file that fails its precheck starts nothing either.
        m_controller->runZizoDebugAsync(serial(), m_root.filePath("absent.json"), "main", {}, "step");
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).constFirst().toMap().value("success").toBool(), false);
        QVERIFY(m_deviceRun->devices().isEmpty());
    }

    // Step mode: per node waiting, running, its detail and its end phase; a
    // noResult node with its success flag set shows "noResult".
    void stepModeReportsEveryNodeInOrder()
    {
        std::atomic<int> parses{0};
        m_deviceRun->uiParse = [&parses] {
            KorvanZizoUiParseResult result;
            result.frameSize = QSize(720, 1280);
            if (++parses > 1)
                result.errorMessage = QStringLiteral("no hierarchy");
            return result;
        };
        const QString path = writeProfile(threePhases());
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        const QString asked = ' ' + serial();
        m_controller->runZizoDebugAsync(asked + ' ', path, " main ", {{"n", 1}}, " STEP ");
        QVERIFY(finished.isEmpty());
        // Asked with blanks: keyed trimmed, so the commands reach it, but the
        // gate compares exactly. Ask again as the phone is named.
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(finished.constFirst().constFirst().toMap().value("errorMessage").toString(),
                 QStringLiteral("Device serial not found: %1 ").arg(asked));
        finished.clear();
        m_events.events.clear();
        m_events.states.clear();
        m_events.details.clear();

        m_controller->runZizoDebugAsync(serial(), path, " main ", {{"n", 1}}, " STEP ");
        for (const char *nodeId : {"a", "b", "c"}) {
            QVERIFY2(m_events.waitFor(QStringLiteral("waiting main/") + nodeId), nodeId);
            QVERIFY(KorvanZizoAutomationController::isZizoRunningOnDevice(serial()));
            m_controller->stepZizoDebug(QStringLiteral(" %1 ").arg(serial()));
        }
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(m_events.events,
                 (QStringList{"waiting main/a", "running main/a", "detail main/a", "succeeded main/a",
                              "waiting main/b", "running main/b", "detail main/b", "noResult main/b",
                              "waiting main/c", "running main/c", "detail main/c", "failed main/c"}));
        const QVariantMap state = m_events.states.constFirst();
        QCOMPARE(state.value("deviceSerial").toString(), serial());
        QCOMPARE(state.value("profilePath").toString(), path);
        QCOMPARE(state.value("zizoName").toString(), "main flow");
        QCOMPARE(state.value("nodeName").toString(), "A");
        QCOMPARE(state.value("nodeType").toString(), "zizo.wait");
        QCOMPARE(state.value("callDepth").toInt(), 0);
        const QVariantMap noResult = m_events.details.at(1);
        QCOMPARE(noResult.value("success").toBool(), true);
        QCOMPARE(noResult.value("deviceSerial").toString(), serial());
        QCOMPARE(noResult.value("profilePath").toString(), path);
        const QVariantMap summary = finished.constFirst().constFirst().toMap();
        QCOMPARE(summary.value("success").toBool(), false);
        QCOMPARE(summary.value("failedNodeId").toString(), "c");
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(serial()));
    }

    // Continuous mode: the file's breakpoints are the nodes whose ui.breakpoint
    // is JSON true, keyed by flow, so the same node id in the called flow
    // pauses and the caller's does not; a string "true" is no breakpoint.
    void breakpointsFromTheSavedFile()
    {
        using namespace ZizoTest;
        QJsonObject a = node("a", "zizo.wait", {{"success", "x"}}, {{"durationMs", 0}});
        a.insert("ui", QJsonObject{{"breakpoint", "true"}});
        QJsonObject inner = node("x", "zizo.wait", {}, {{"durationMs", 0}});
        inner.insert("ui", QJsonObject{{"breakpoint", true}});
        const QJsonObject document = profile(QJsonArray{
            flow("main", "a",
                 QJsonArray{a, node("x", "zizo.wait", {{"success", "r"}}, {{"durationMs", 0}}),
                            node("r", "zizo.repeat", {}, {{"zizoId", "body"}, {"times", 1}})}),
            flow("body", "x", QJsonArray{inner})});
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(document), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("waiting body/x"));
        m_controller->continueZizoDebug(serial());
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY2(finished.constFirst().constFirst().toMap().value("success").toBool(),
                 qPrintable(finished.constFirst().constFirst().toMap().value("errorMessage").toString()));
        QCOMPARE(m_events.waiting(), QStringList{"waiting body/x"});
        QCOMPARE(m_events.states.at(m_events.events.indexOf("waiting body/x")).value("callDepth").toInt(), 1);
        // The called node's detail carries the flow it was entered in.
        QVERIFY(m_events.events.contains("detail body/x"));
        QVERIFY(m_events.events.contains("detail main/x"));
    }

    void continuousWithoutBreakpointsNeverWaits()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits()), "main", {}, "continuous");
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(m_events.waiting().isEmpty());
        QCOMPARE(m_events.events.filter("running ").size(), 4);
        QCOMPARE(m_events.events.filter("succeeded ").size(), 4);
    }

    // A step sent while the run is busy in a node is kept: the breakpoint's
    // node then runs without waiting and the run pauses at the one after.
    void stepSentAheadIsConsumedAtTheNextPause()
    {
        m_deviceRun->uiParse = blockingParse();
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits({"c"}, "a")), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("running main/a"));
        m_controller->stepZizoDebug(serial());
        m_release.release();
        QVERIFY(m_events.waitFor("waiting main/d"));
        QCOMPARE(m_events.waiting(), (QStringList{"waiting main/c", "waiting main/d"}));
        QCOMPARE(m_events.events.mid(m_events.events.indexOf("waiting main/c"), 5),
                 (QStringList{"waiting main/c", "running main/c", "detail main/c", "succeeded main/c",
                              "waiting main/d"}));
        m_controller->continueZizoDebug(serial());
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(finished.constFirst().constFirst().toMap().value("success").toBool());
    }

    // After run-to-end, a breakpoint switched on is logged as ignored and the
    // run does not pause there; blank ids and phones without a debug run
    // change nothing.
    void breakpointAfterRunToEndIsIgnored()
    {
        m_deviceRun->uiParse = blockingParse();
        KorvanTest::LogCapture log;
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits({}, "a")), "main", {}, "step");
        QVERIFY(m_events.waitFor("waiting main/a"));
        m_controller->runZizoDebugToEnd(serial());
        QVERIFY(m_events.waitFor("running main/a"));
        m_controller->setZizoDebugBreakpoint(serial(), "main", " ", true);
        m_controller->setZizoDebugBreakpoint("other", "main", "c", true);
        m_controller->setZizoDebugBreakpoint(serial(), " main ", " c ", true);
        m_release.release();
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(m_events.waiting(), QStringList{"waiting main/a"});
        const QStringList updates = log.lines().filter("automation debug breakpoint updated");
        QCOMPARE(updates.size(), 1);
        QVERIFY2(updates.constFirst().contains("ignoredByRunToEnd true"), qPrintable(updates.constFirst()));
        QVERIFY2(updates.constFirst().contains("nodeId \"c\""), qPrintable(updates.constFirst()));
    }

    // A breakpoint switched on for a running run pauses it at that node.
    void breakpointSetWhileRunning()
    {
        m_deviceRun->uiParse = blockingParse();
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits({}, "a")), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("running main/a"));
        m_controller->setZizoDebugBreakpoint(serial(), "main", "c", true);
        m_release.release();
        QVERIFY(m_events.waitFor("waiting main/c"));
        m_controller->setZizoDebugBreakpoint(serial(), "main", "c", false);
        m_controller->continueZizoDebug(serial());
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(m_events.waiting(), QStringList{"waiting main/c"});
    }

    // A second debug run on the phone ends the paused first one; the first's
    // completion leaves the second's stop flag and session in place.
    void secondRunStopsTheFirst()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        const QString first = writeProfile(fourWaits());
        const QString second = writeProfile(fourWaits());
        m_controller->runZizoDebugAsync(serial(), first, "main", {}, "step");
        QVERIFY(m_events.waitFor("waiting main/a"));
        m_controller->runZizoDebugAsync(serial(), second, "main", {}, "step");
        QVERIFY(finished.wait(kWaitMs));
        const QVariantMap ended = finished.constFirst().constFirst().toMap();
        QCOMPARE(ended.value("profilePath").toString(), first);
        QCOMPARE(ended.value("stopped").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.waiting().size(), 2, kWaitMs);
        QCOMPARE(m_events.states.constLast().value("profilePath").toString(), second);
        QVERIFY(KorvanZizoAutomationController::isZizoRunningOnDevice(serial()));
        m_controller->stepZizoDebug(serial());
        QVERIFY(m_events.waitFor("running main/a"));
        QVERIFY(m_events.waitFor("waiting main/b"));
        m_controller->stopProfileAsync(serial(), "zizoDebugRunPopup");
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(finished.at(1).constFirst().toMap().value("profilePath").toString(), second);
    }

    // Stop while paused ends the run as stopped; a later step reaches
    // nothing.
    void stopWhilePaused()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits({"b"})), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("waiting main/b"));
        m_controller->stopProfileAsync(serial());
        m_controller->stepZizoDebug(serial());
        QVERIFY(finished.wait(kWaitMs));
        const QVariantMap summary = finished.constFirst().constFirst().toMap();
        QCOMPARE(summary.value("stopped").toBool(), true);
        QCOMPARE(summary.value("success").toBool(), false);
        QCOMPARE(summary.value("errorMessage").toString(), "Automation stopped by user");
        m_controller->stepZizoDebug(serial());
        QCoreApplication::processEvents();
        QVERIFY(!m_events.events.contains("running main/b"));
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(serial()));
    }

    // A profile's maximum run duration bounds a pause.
    void runDeadlineEndsAPause()
    {
        using namespace ZizoTest;
        QJsonObject document = fourWaits({"b"});
        document.insert("settings", QJsonObject{{"execution", QJsonObject{{"maxDurationHours", 1.0 / 3600.0}}}});
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        QElapsedTimer clock;
        clock.start();
        m_controller->runZizoDebugAsync(serial(), writeProfile(document), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("waiting main/b"));
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        const QVariantMap summary = finished.constFirst().constFirst().toMap();
        QCOMPARE(summary.value("success").toBool(), false);
        QCOMPARE(summary.value("stopped").toBool(), true);
        QVERIFY(!m_events.events.contains("running main/b"));
    }

    // Destroying the controller releases its paused run, which would
    // otherwise hold its worker for good.
    void controllerDestroyedWhilePaused()
    {
        m_controller->runZizoDebugAsync(serial(), writeProfile(fourWaits({"b"})), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("waiting main/b"));
        m_controller.reset();
        QVERIFY(zizoRunThreadPool()->waitForDone(KorvanTest::scaledMs(5000)));
        QVERIFY(!isSerialRunActive(serial()));
    }

    // A long pause on a long wait node: stop reaches a run that is not
    // paused too.
    void stopReachesARunningNode()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), writeProfile(longWait()), "main", {}, "continuous");
        QVERIFY(m_events.waitFor("running main/w"));
        m_controller->stopProfileAsync(serial());
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(finished.constFirst().constFirst().toMap().value("stopped").toBool(), true);
    }

private:
    QString writeProfile(const QJsonObject &profile)
    {
        const QString path = m_root.filePath(QStringLiteral("debug-%1.json").arg(++m_profiles));
        ZizoTest::writeBytes(path, QJsonDocument(profile).toJson());
        return path;
    }
    // A UI read that holds its node until the test releases it.
    KorvanZizoRunner::UiParseExecutor blockingParse()
    {
        return [this] {
            m_release.acquire();
            KorvanZizoUiParseResult result;
            result.frameSize = QSize(720, 1280);
            KorvanZizoUiNode item;
            item.text = QStringLiteral("OK");
            item.width = 0.5;
            item.height = 0.1;
            result.items = {item};
            return result;
        };
    }

    FakeAdb m_adb;
    QTemporaryDir m_root;
    std::unique_ptr<DeviceGroupManager> m_manager;
    std::shared_ptr<ZizoTest::ScriptedDeviceRun> m_deviceRun;
    std::unique_ptr<KorvanZizoAutomationController> m_controller;
    DebugEvents m_events;
    QSemaphore m_release;
    int m_profiles = 0;
};

KORVAN_GUI_TEST_MAIN(TestZizoDebugRuns)
#include "tst_zizodebugruns.moc"
