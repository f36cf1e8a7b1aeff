// The Zizo action executor against a Device behind the fake adb: dispatch of
// every kind, the app and shell actions, the tap guards with a scripted
// navigator, target isolation settings and a phone deleted between actions.

#include "ScriptedNavigator.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/runner/IdleNavigationMapNavigator.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/control/Controller.h"
#include "support/DeviceTestSupport.h"
#include "device/session/Device.h"
#include "support/ControlSocketPeer.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QTcpSocket>

using namespace KorvanZizo;

namespace {

constexpr char kSerial[] = "R58M30ABCDE";

KorvanZizoActionRequest requestOf(quint32 kind)
{
    KorvanZizoActionRequest request;
    request.kind = kind;
    return request;
}

void verifyPlainFailure(const KorvanZizoActionResult &result, const QString &error)
{
    QCOMPARE(result.error, error);
    QVERIFY(!result.success);
    QVERIFY(!result.skipped);
    QCOMPARE(result.point, QPoint(0, 0));
    QCOMPARE(result.frameSize, QSize(-1, -1));
    QCOMPARE(result.elapsedMs, 0);
    QVERIFY(result.output.isEmpty());
}

// The calls of the test's actions, without the package list the Device reads.
QList<QStringList> actionCalls(const FakeAdb &adb)
{
    QList<QStringList> calls;
    for (const QStringList &call : adb.calls())
        if (!call.contains(QStringLiteral("pm")))
            calls << call;
    return calls;
}

// A candidate on a 100 x 200 frame; box edges inclusive.
KorvanZizoVisionDetectionCandidate candidate(const QString &className, const QRect &box)
{
    KorvanZizoVisionDetectionCandidate c;
    c.modelId = QStringLiteral("yolo");
    c.className = className;
    c.box = box;
    c.center = QPoint((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2);
    c.frameSize = QSize(100, 200);
    return c;
}

KorvanZizoVisionDetectResult threeCandidates()
{
    KorvanZizoVisionDetectResult result;
    result.detected = true;
    result.candidates = {candidate("a", QRect(QPoint(0, 0), QPoint(9, 19))),
                         candidate("b", QRect(QPoint(10, 20), QPoint(29, 59))),
                         candidate("c", QRect(QPoint(50, 100), QPoint(99, 199)))};
    return result;
}

const QJsonObject kIsolationOn{
    {"navigation", QJsonObject{{"targetIsolation", QJsonObject{{"enabled", true}, {"attempts", 2}}}}}};

NavigationIsolationTarget screenTarget()
{
    NavigationIsolationTarget target;
    target.modelId = QStringLiteral("yolo");
    target.className = QStringLiteral("chest");
    target.screenPoint = QPointF(0.5, 0.5);
    return target;
}

} // namespace

class TestZizoActionExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { DeviceTest::settleDeviceWork(); }

    void kindsOutsideTheTableFail_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::newRow("0") << 0u;
        QTest::newRow("23") << 23u;
        QTest::newRow("huge") << 0xFFFFFFFFu;
    }
    void kindsOutsideTheTableFail()
    {
        QFETCH(quint32, kind);
        const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
        verifyPlainFailure(executor.execute(requestOf(kind)), QStringLiteral("Unsupported automation action: invalid"));
    }

    // Every phone action checks for the phone first.
    void phoneKindsWithoutDevice_data()
    {
        QTest::addColumn<quint32>("kind");
        const QList<std::pair<quint32, const char *>> kinds{
            {6, "input.key"},        {7, "input.text"},  {8, "clipboard.set"},     {9, "clipboard.get"},
            {10, "clipboard.paste"}, {11, "device.command"}, {12, "android.keyevent"}, {16, "macro.play"},
            {17, "macro.stop"},      {18, "autojs.run"},     {19, "autojs.stop"}};
        for (const auto &[kind, name] : kinds)
            QTest::newRow(name) << kind;
    }
    void phoneKindsWithoutDevice()
    {
        QFETCH(quint32, kind);
        const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(kind);
        request.keyCode = 4;
        request.text = QStringLiteral("x");
        request.command = QStringLiteral("home");
        request.profileId = QStringLiteral("m1");
        request.scriptName = QStringLiteral("s1");
        verifyPlainFailure(executor.execute(request), QStringLiteral("Device is null"));
    }

    void appAndShellChecks_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("app.open") << 13u << "   " << "app.open packageName is empty";
        QTest::newRow("app.forceStop") << 14u << "" << "app.forceStop packageName is empty";
        QTest::newRow("adb.shell") << 15u << " \t " << "adb.shell command is empty";
    }
    void appAndShellChecks()
    {
        QFETCH(quint32, kind);
        QFETCH(QString, field);
        QFETCH(QString, error);
        KorvanZizoActionRequest request = requestOf(kind);
        request.packageName = field;
        request.command = field;
        {
            const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
            verifyPlainFailure(executor.execute(request), QStringLiteral("Device is null"));
        }
        FakeAdb adb;
        {
            Device device(nullptr, nullptr, QString());
            const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
            verifyPlainFailure(executor.execute(request), QStringLiteral("Device adb serial is empty"));
        }
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        verifyPlainFailure(executor.execute(request), error);
        QVERIFY(actionCalls(adb).isEmpty());
    }

    void appOpen()
    {
        FakeAdb adb;
        adb.on({"-s", kSerial, "shell", "monkey", "-p", "'com.x'"}, "Events injected: 1");
        adb.on({"-s", kSerial, "shell", "monkey", "-p", "'com.gone'"},
               "** No activities found to run, monkey aborted.");
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(13);
        request.packageName = QStringLiteral("  com.x ");
        KorvanZizoActionResult result = executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.output, (QJsonObject{{"packageName", "com.x"}}));
        QCOMPARE(actionCalls(adb), (QList<QStringList>{{"-s", kSerial, "shell", "monkey", "-p", "'com.x'", "-c",
                                                        "android.intent.category.LAUNCHER", "1"}}));

        request.packageName = QStringLiteral("com.gone");
        result = executor.execute(request);
        QVERIFY(!result.success);
        QVERIFY2(result.error.startsWith(QStringLiteral("[error] failed to open app com.gone:")),
                 qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"packageName", "com.gone"}}));
    }

    // On the phone's own shell: the package arrives as one unquoted word.
    void appOpenAndStopOnThePhoneShell()
    {
        FakeAdb adb;
        adb.setPhone({{"serial", kSerial}, {"phoneShell", true}});
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(13);
        request.packageName = QStringLiteral("com.example.game");
        KorvanZizoActionResult result = executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        request.kind = 14;
        result = executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"packageName", "com.example.game"}, {"output", ""}}));
        QCOMPARE(adb.phoneShellCalls(kSerial),
                 (QList<QStringList>{{"monkey", "-p", "com.example.game", "-c", "android.intent.category.LAUNCHER", "1"},
                                     {"am", "force-stop", "com.example.game"}}));
    }

    void appForceStopFailureKeepsItsOutput()
    {
        FakeAdb adb;
        adb.on({"-s", kSerial, "shell", "am", "force-stop"}, "", 1, "error: device offline");
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(14);
        request.packageName = QStringLiteral("com.x");
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY(!result.success);
        QVERIFY(!result.skipped);
        QVERIFY2(result.error.startsWith(QStringLiteral("[error]")), qPrintable(result.error));
        QCOMPARE(result.output.value("packageName"), QJsonValue("com.x"));
        QCOMPARE(result.output.value("output"), QJsonValue(result.error));
    }

    void adbShellRunsTheTrimmedCommand()
    {
        FakeAdb adb;
        adb.on({"-s", kSerial, "shell", "echo hi"}, "hi");
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(15);
        request.command = QStringLiteral("  echo hi  ");
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"command", "echo hi"}, {"output", "hi"}}));
        QCOMPARE(actionCalls(adb), (QList<QStringList>{{"-s", kSerial, "shell", "echo hi"}}));
    }

    void appActionFromAPoolThread()
    {
        FakeAdb adb;
        adb.on({"-s", kSerial, "shell", "echo pool"}, "pool");
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(15);
        request.command = QStringLiteral("echo pool");
        QFuture<KorvanZizoActionResult> future = QtConcurrent::run([&] { return executor.execute(request); });
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, DeviceTest::kWaitMs));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        QCOMPARE(future.result().output.value("output"), QJsonValue("pool"));
    }

    void cursorWithoutControlChannel()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(1);
        request.position = QPointF(0.25, 0.75);
        verifyPlainFailure(executor.execute(request), QStringLiteral("Device controller is null"));
    }

    void pointerActionsWithoutControlChannel_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::newRow("tap") << 2u;
        QTest::newRow("long press") << 3u;
        QTest::newRow("swipe") << 4u;
        QTest::newRow("drag") << 5u;
    }
    void pointerActionsWithoutControlChannel()
    {
        QFETCH(quint32, kind);
        {
            const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
            verifyPlainFailure(executor.execute(requestOf(kind)), QStringLiteral("Device is null"));
        }
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        verifyPlainFailure(executor.execute(requestOf(kind)), QStringLiteral("Device controller is null"));
    }

    // A control channel without a picture yet: nothing to scale ratios with.
    void controllerWithoutFrameSize()
    {
        FakeAdb adb;
        ControlSocketPeer peer;
        QVERIFY(peer.listenLocal());
        Device device(nullptr, nullptr, kSerial);
        auto *socket = new QTcpSocket(&device);
        socket->connectToHost(QHostAddress::LocalHost, peer.serverPort());
        QVERIFY(socket->waitForConnected(DeviceTest::kWaitMs));
        QVERIFY(peer.waitForAccepted(DeviceTest::kWaitMs));
        device.setController(new Controller(&device, socket));
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        for (quint32 kind : {2u, 3u, 4u, 5u}) {
            KorvanZizoActionRequest request = requestOf(kind);
            request.position = QPointF(0.5, 0.5);
            verifyPlainFailure(executor.execute(request), QStringLiteral("Device frame size is not available"));
        }
        QCOMPARE(executor.tapFramePoint(QPoint(1, 1), QSize(0, 10), 1, false).error,
                 QStringLiteral("Device frame size is not available"));

        // The app cursor moves without a picture: it lives in view ratios.
        KorvanZizoActionRequest cursor = requestOf(1);
        cursor.position = QPointF(0.25, 0.75);
        const KorvanZizoActionResult moved = executor.execute(cursor);
        QVERIFY2(moved.success, qPrintable(moved.error));
        QCOMPARE(moved.output, (QJsonObject{{"position", QJsonObject{{"x", 0.25}, {"y", 0.75}}}}));
        QCOMPARE(moved.elapsedMs, 0);
        QVERIFY(peer.messages().isEmpty());
    }

    void httpAndSpeechResultsPassThrough()
    {
        const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
        KorvanZizoActionRequest http = requestOf(20);
        http.method = QStringLiteral("GET");
        http.url = QStringLiteral("ftp://example.invalid/x");
        verifyPlainFailure(executor.execute(http), QStringLiteral("http.request URL scheme must be http or https"));
        KorvanZizoActionRequest speech = requestOf(21);
        speech.text = QStringLiteral("  ");
        verifyPlainFailure(executor.execute(speech), QStringLiteral("audio.speak text is empty"));
    }

    void isolatedTargetIsSkippedBeforeAnyDeviceCheck()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        navigator->isolated = true;
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        KorvanZizoActionRequest request = requestOf(2);
        request.position = QPointF(0.5, 0.5);
        request.visionDerived = true;
        request.target = screenTarget();
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY(!result.success);
        QVERIFY(result.skipped);
        QVERIFY(result.error.isEmpty());
        const QJsonObject expected{
            {"navigationSafety",
             QJsonObject{{"blocked", true}, {"reason", "target-isolated"}, {"projectedMapPosition", QJsonValue::Null}}},
            {"metadata",
             QJsonObject{{"navigationTargetIsolation",
                          QJsonObject{{"events", QJsonArray()},
                                      {"excludedCount", 1},
                                      {"evictedCount", 0},
                                      {"coordinateType", "screen"},
                                      {"coordinateReason", ""}}}}}};
        QCOMPARE(result.output, expected);
        QCOMPARE(script->calls(), QStringList{"isolated?"});
    }

    void unsafeVisionDerivedTapIsSkipped()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        navigator->safety.allowed = false;
        navigator->safety.hasForbiddenZones = true;
        navigator->safety.reason = 1;
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        KorvanZizoActionRequest request = requestOf(2);
        request.position = QPointF(0.4, 0.6);
        request.visionDerived = true;
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY(result.skipped);
        QVERIFY(!result.success);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.output,
                 (QJsonObject{{"navigationSafety", QJsonObject{{"blocked", true},
                                                               {"reason", "current-map-position-unavailable"},
                                                               {"projectedMapPosition", QJsonValue::Null}}}}));
        QCOMPARE(script->calls(), QStringList{"safety"});

        // A point that is not vision-derived is not checked; it reaches the
        // device checks.
        request.visionDerived = false;
        QCOMPARE(executor.execute(request).error, QStringLiteral("Device is null"));
        QCOMPARE(script->calls(), QStringList{"safety"});
    }

    void failedTapDisarmsTheMonitor()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        navigator->armAnswer = true;
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        KorvanZizoActionRequest request = requestOf(2);
        request.stuckMonitorEnabled = true;
        QCOMPARE(executor.execute(request).error, QStringLiteral("Device is null"));
        QCOMPARE(script->calls(), (QStringList{"arm", "disarm"}));
    }

    void configureTargetIsolation()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        QString error;
        const QJsonObject on{{"navigation", QJsonObject{{"targetIsolation", QJsonObject{{"enabled", true},
                                                                                       {"attempts", 2},
                                                                                       {"durationSeconds", 30}}}}}};
        QVERIFY(executor.configureTargetIsolation(on, &error));
        QVERIFY(executor.targetIsolationEnabled());
        QCOMPARE(script->configuredAttempts, 2);
        QCOMPARE(script->configuredExpiryMs, 30000);

        const QJsonObject bad{{"navigation", QJsonObject{{"targetIsolation", QJsonObject{{"enabled", false},
                                                                                        {"attempts", 0}}}}}};
        QString expected;
        QString expectedField;
        QVERIFY(!korvanZizoParseTargetIsolationSettings(bad, nullptr, &expected, &expectedField));
        QCOMPARE(expectedField, QStringLiteral("settings.navigation.targetIsolation.attempts"));
        QVERIFY(!executor.configureTargetIsolation(bad, &error));
        QCOMPARE(error, expected);
        QVERIFY(executor.targetIsolationEnabled());
        QCOMPARE(script->configuredAttempts, 2);
        QCOMPARE(script->calls(), QStringList{"configure"});

        executor.resetTargetIsolation();
        QCOMPARE(script->calls(), (QStringList{"configure", "reset"}));
    }

    void idleNavigatorAnswersAsOneWithoutMaps()
    {
        IdleNavigationMapNavigator navigator;
        QVERIFY(navigator.checkNavigationSafety(QPointF(0.1, 0.9)).allowed);
        QVERIFY(!navigator.armTapStuckMonitor());
        QCOMPARE(navigator.awaitTapStuckMonitor(10), 0);
        QCOMPARE(navigator.status().state, QStringLiteral("idle"));
        QVERIFY(navigator.status().ok);
        const NavigationStatusSnapshot resumed = navigator.continueRoute(QStringLiteral("map"), false, {}, false, {},
                                                                         {}, 0.9, 0.4);
        QVERIFY(!resumed.ok);
        QCOMPARE(resumed.error, QStringLiteral("Navigation maps are not available yet"));
        navigator.configureTargetIsolation(true, 1, 1000);
        QVERIFY(!navigator.isTargetIsolated(screenTarget()));
        QList<NavigationIsolationTarget> targets{screenTarget(), screenTarget()};
        targets[1].coordinateType = QStringLiteral("map");
        const NavigationTargetIsolationObservation observation =
            navigator.observeTargetIsolation(targets, QStringLiteral("yolo"), true, {}, true, 5, true);
        QCOMPARE(observation.notIsolatedIndexes, (QList<int>{0, 1}));
        QCOMPARE(targets[1].coordinateType, QStringLiteral("screen"));
        QCOMPARE(observation.toJson(), (QJsonObject{{"events", QJsonArray()},
                                                    {"excludedCount", 0},
                                                    {"evictedCount", 0},
                                                    {"coordinateType", "screen"},
                                                    {"coordinateReason", ""},
                                                    {"absenceEvidenceAllowed", false}}));
    }

    void filterTargetIsolation()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        const KorvanZizoVisionDetectResult input = threeCandidates();

        // Disabled: unchanged, the navigator not asked.
        KorvanZizoVisionDetectResult out = executor.filterTargetIsolation(input, "yolo", true, {}, true, 7, true);
        QCOMPARE(out.candidates.size(), 3);
        QVERIFY(out.details.isEmpty());
        QVERIFY(script->calls().isEmpty());

        QString error;
        QVERIFY(executor.configureTargetIsolation(kIsolationOn, &error));

        // Nothing isolated: every candidate stays, targets in frame ratios.
        out = executor.filterTargetIsolation(input, "yolo", true, {}, true, 7, true);
        QCOMPARE(out.candidates.size(), 3);
        QVERIFY(out.errorMessage.isEmpty());
        QVERIFY(!out.navigationSafety.blocked);
        QCOMPARE(out.isolationTargets.size(), 3);
        QCOMPARE(out.isolationTargets.at(1).screenRect, QRectF(0.1, 0.1, 0.2, 0.2));
        QCOMPARE(out.isolationTargets.at(1).screenPoint, QPointF(0.19, 0.195));
        QVERIFY(script->lastObservationStampValid);
        QCOMPARE(out.details.value("navigationTargetIsolation").toObject().value("excludedCount"), QJsonValue(0));

        // The second isolated: it is removed and the verdict is blocked.
        script->hasNotIsolated = true;
        script->notIsolated = {0, 2};
        out = executor.filterTargetIsolation(input, "yolo", true, {}, true, 7, true);
        QCOMPARE(out.candidates.size(), 2);
        QCOMPARE(out.candidates.at(0).className, QStringLiteral("a"));
        QCOMPARE(out.candidates.at(1).className, QStringLiteral("c"));
        QVERIFY(out.navigationSafety.blocked);
        QCOMPARE(out.navigationSafety.reason, int(KorvanZizoNavigationSafety::TargetIsolated));
        QVERIFY(!out.navigationSafety.projectedMapPositionValid);
        QCOMPARE(out.details.value("navigationTargetIsolation").toObject().value("excludedCount"), QJsonValue(1));
        // The best is chosen again among the remaining candidates: the
        // isolated one scored highest, the next best takes its place.
        KorvanZizoVisionDetectResult scored = input;
        for (KorvanZizoVisionDetectionCandidate &c : scored.candidates)
            c.detected = true;
        scored.candidates[0].score = 0.5;
        scored.candidates[1].score = 0.9;
        scored.candidates[1].selected = true;
        scored.candidates[2].score = 0.7;
        scored.className = QStringLiteral("b");
        scored.score = 0.9;
        out = executor.filterTargetIsolation(scored, "yolo", true, {}, true, 7, true);
        QVERIFY(out.errorMessage.isEmpty());
        QVERIFY(out.detected);
        QCOMPARE(out.className, QStringLiteral("c"));
        QCOMPARE(out.score, 0.7);
        QCOMPARE(out.box, scored.candidates[2].box);
        QVERIFY(!out.candidates.at(0).selected);
        QVERIFY(out.candidates.at(1).selected);

        // A box reaching past the right edge gives no target, and absence
        // evidence is not claimed for the observation.
        script->hasNotIsolated = false;
        KorvanZizoVisionDetectResult wide = input;
        wide.candidates[2].box = QRect(QPoint(60, 100), QPoint(100, 199));
        out = executor.filterTargetIsolation(wide, "yolo", true, {}, true, 7, true);
        QCOMPARE(out.isolationTargets.size(), 2);
        QVERIFY(!script->lastObservationStampValid);
        QCOMPARE(out.candidates.size(), 3);

        // A result with an error passes untouched.
        KorvanZizoVisionDetectResult failed = input;
        failed.errorMessage = QStringLiteral("model missing");
        const int callsBefore = int(script->calls().size());
        out = executor.filterTargetIsolation(failed, "yolo", true, {}, true, 7, true);
        QVERIFY(out.details.isEmpty());
        QCOMPARE(int(script->calls().size()), callsBefore);
    }

    // Router operations reach the navigator; its snapshot is the result.
    void routerStatusBeforeAnyContinue()
    {
        const KorvanZizoActionExecutor executor(nullptr, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(22);
        request.routerOperation = 3;
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"mapId", ""},
                                             {"state", "idle"},
                                             {"reason", ""},
                                             {"progress", 0},
                                             {"confidence", 0},
                                             {"positionValid", false},
                                             {"position", QJsonObject{{"x", 0}, {"y", 0}}}}));
    }

    void routerOperations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("continue") << 1 << QStringList{"continue"};
        QTest::newRow("pause without safety position") << 2 << QStringList{"pause"};
        QTest::newRow("status") << 3 << QStringList{"status"};
        QTest::newRow("stop") << 4 << QStringList{"stop"};
    }
    void routerOperations()
    {
        QFETCH(int, operation);
        QFETCH(QStringList, calls);
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        script->snapshot.mapId = QStringLiteral("cave");
        script->snapshot.state = QStringLiteral("paused");
        script->snapshot.error = QStringLiteral("Navigation is not moving");
        script->snapshot.progress = 0.25;
        script->snapshot.position = QPointF(120.5, 80);
        script->snapshot.positionValid = true;
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        KorvanZizoActionRequest request = requestOf(22);
        request.routerOperation = operation;
        request.mapId = QStringLiteral("cave");
        request.stuckRecovery = QJsonObject{{"type", "key"}};
        const KorvanZizoActionResult refused = executor.execute(request);
        QCOMPARE(script->calls(), calls);
        // A refusal carries the navigator's error and its whole snapshot.
        QVERIFY(!refused.success);
        QVERIFY(!refused.skipped);
        QCOMPARE(refused.error, QStringLiteral("Navigation is not moving"));
        QCOMPARE(refused.output.value("state"), QJsonValue("paused"));
        QCOMPARE(refused.output.value("progress"), QJsonValue(0.25));
        QCOMPARE(refused.output.value("position"), QJsonValue(QJsonObject{{"x", 120.5}, {"y", 80}}));
        QCOMPARE(refused.output.value("positionValid"), QJsonValue(true));
        QCOMPARE(refused.output.contains("navigationSafety"), operation == 2);
        if (operation == 2)
            QCOMPARE(refused.output.value("navigationSafety"),
                     QJsonValue(QJsonObject{{"blocked", false}, {"reason", ""}, {"projectedMapPosition", QJsonValue::Null}}));
        if (operation == 1) {
            QCOMPARE(script->continuedMapId, QStringLiteral("cave"));
            QCOMPARE(script->continuedRecovery, (QJsonObject{{"type", "key"}}));
        }

        script->snapshot.ok = true;
        script->snapshot.error.clear();
        const KorvanZizoActionResult done = executor.execute(request);
        QVERIFY(done.success);
        QVERIFY(done.error.isEmpty());
    }

    void routerOperationZeroIsInvalid()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        verifyPlainFailure(executor.execute(requestOf(22)), QStringLiteral("Router operation is invalid"));
        QVERIFY(script->calls().isEmpty());
    }

    // A pause aimed into a forbidden zone is not done: navigation goes on.
    void routerPauseIntoAForbiddenZone()
    {
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        script->safety.allowed = false;
        script->safety.hasForbiddenZones = true;
        script->safety.reason = 4;
        script->safety.projectedMapPosition = QPointF(12, 34);
        script->safety.projectedMapPositionValid = true;
        script->snapshot.ok = true;
        script->snapshot.state = QStringLiteral("moving");
        const KorvanZizoActionExecutor executor(nullptr, std::move(navigator));
        KorvanZizoActionRequest request = requestOf(22);
        request.routerOperation = 2;
        request.pauseSafetyCheck = true;
        request.position = QPointF(0.2, 0.8);
        const KorvanZizoActionResult result = executor.execute(request);
        QVERIFY(!result.success);
        QVERIFY(result.skipped);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(script->calls(), (QStringList{"safety", "status"}));
        QCOMPARE(result.output.value("state"), QJsonValue("moving"));
        QCOMPARE(result.output.value("navigationSafety"),
                 QJsonValue(QJsonObject{{"blocked", true},
                                        {"reason", "forbidden-zone"},
                                        {"projectedMapPosition", QJsonObject{{"x", 12}, {"y", 34}}}}));

        // An allowed point pauses.
        script->safety = NavigationSafetyResult{};
        QVERIFY(executor.execute(request).success);
        QCOMPARE(script->calls(), (QStringList{"safety", "status", "safety", "pause"}));
    }

    void deviceDeletedBetweenActions()
    {
        FakeAdb adb;
        adb.on({"-s", kSerial, "shell", "echo hi"}, "hi");
        auto *device = new Device(nullptr, nullptr, kSerial);
        const KorvanZizoActionExecutor executor(device, QString(), nullptr);
        KorvanZizoActionRequest request = requestOf(15);
        request.command = QStringLiteral("echo hi");
        QVERIFY(executor.execute(request).success);
        delete device;
        verifyPlainFailure(executor.execute(request), QStringLiteral("Device is null"));
        QFuture<KorvanZizoActionResult> future = QtConcurrent::run([&] { return executor.execute(request); });
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, DeviceTest::kWaitMs));
        QCOMPARE(future.result().error, QStringLiteral("Device is null"));
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoActionExecutor)
#include "tst_zizoactionexecutor.moc"
