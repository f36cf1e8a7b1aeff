// The device action nodes against recording service fakes: the request each
// node builds, its summary and outcome, the older services, the detection
// filter, and the generated wait-then-tap profile run end to end.

#include "ZizoServiceFakes.h"
#include "ZizoTestSupport.h"

#include "automation/KorvanZizoActionNodes.h"
#include "automation/KorvanZizoDetectionFilter.h"
#include "automation/KorvanZizoProfileStore.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <limits>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

// The request fields that differ from a fresh request (the node and the
// visual-feedback fields left out), as JSON.
QJsonObject requestFacts(const KorvanZizoActionRequest &request)
{
    const KorvanZizoActionRequest fresh;
    QJsonObject facts;
    const auto point = [](const QPointF &p) { return QJsonObject{{"x", p.x()}, {"y", p.y()}}; };
    if (request.routerOperation != fresh.routerOperation)
        facts.insert("routerOperation", request.routerOperation);
    if (!request.mapId.isEmpty())
        facts.insert("mapId", request.mapId);
    if (!request.stuckRecovery.isEmpty())
        facts.insert("stuckRecovery", request.stuckRecovery);
    if (request.position != fresh.position)
        facts.insert("position", point(request.position));
    if (request.visionDerived)
        facts.insert("visionDerived", true);
    if (request.pauseSafetyCheck)
        facts.insert("pauseSafetyCheck", true);
    if (request.from != fresh.from)
        facts.insert("from", point(request.from));
    if (request.to != fresh.to)
        facts.insert("to", point(request.to));
    if (request.pressMs != fresh.pressMs)
        facts.insert("pressMs", double(request.pressMs));
    if (request.durationMs != fresh.durationMs)
        facts.insert("durationMs", double(request.durationMs));
    if (request.stuckMonitorEnabled)
        facts.insert("stuckMonitorEnabled", true);
    if (request.stuckMonitorTimeoutMs != fresh.stuckMonitorTimeoutMs)
        facts.insert("stuckMonitorTimeoutMs", double(request.stuckMonitorTimeoutMs));
    const QList<std::pair<const char *, QString>> texts{
        {"command", request.command},         {"keyName", request.keyName},   {"packageName", request.packageName},
        {"text", request.text},               {"language", request.language}, {"profileId", request.profileId},
        {"profileName", request.profileName}, {"scriptName", request.scriptName}, {"phase", request.phase}};
    for (const auto &[key, value] : texts) {
        if (!value.isEmpty())
            facts.insert(QLatin1String(key), value);
    }
    if (request.keyCode != 0)
        facts.insert("keyCode", request.keyCode);
    if (request.modifiers != 0)
        facts.insert("modifiers", request.modifiers);
    if (request.waitUntilFinished)
        facts.insert("waitUntilFinished", true);
    return facts;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

KorvanZizoVisionDetectionCandidate detection(const QString &className, double score, const QRect &box)
{
    KorvanZizoVisionDetectionCandidate candidate;
    candidate.modelId = QStringLiteral("yolo");
    candidate.className = className;
    candidate.classId = int(className.size());
    candidate.detected = true;
    candidate.score = score;
    candidate.box = box;
    candidate.center = box.center();
    candidate.frameSize = QSize(100, 200);
    return candidate;
}

} // namespace

class TestZizoActionNodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QByteArray>("facts");
        const QString tapRange = QStringLiteral("pointer.tap position must be ratio x/y in 0..1");

        QTest::newRow("cursor") << "korvanCursor.setPosition" << QByteArray(R"({"position":{"x":0.5,"y":0.25}})") << ""
                                << "position=0.500,0.250" << QByteArray(R"({"position":{"x":0.5,"y":0.25}})");
        QTest::newRow("cursor outside") << "korvanCursor.setPosition" << QByteArray(R"({"position":{"x":2,"y":0}})")
                                        << "korvanCursor.setPosition position must be ratio x/y in 0..1" << "" << QByteArray();
        QTest::newRow("tap on the edge") << "pointer.tap" << QByteArray(R"({"position":{"x":1.0,"y":0.0},"pressMs":-4})")
                                         << "" << "" << QByteArray(R"({"position":{"x":1,"y":0}})");
        QTest::newRow("tap past the edge") << "pointer.tap" << QByteArray(R"({"position":{"x":1.0001,"y":0}})")
                                           << tapRange << "" << QByteArray();
        QTest::newRow("tap without position") << "pointer.tap" << QByteArray("{}") << tapRange << "" << QByteArray();
        QTest::newRow("stuck monitor short")
            << "pointer.tap" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"stuckMonitor":{"enabled":true,"timeoutMs":100}})")
            << "" << "" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"stuckMonitorEnabled":true,"stuckMonitorTimeoutMs":250})");
        QTest::newRow("stuck monitor long")
            << "pointer.tap" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"stuckMonitor":{"enabled":true,"timeoutMs":100000}})")
            << "" << "" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"stuckMonitorEnabled":true,"stuckMonitorTimeoutMs":60000})");
        QTest::newRow("stuck monitor text")
            << "pointer.tap" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"stuckMonitor":{"enabled":"yes","timeoutMs":"x"}})")
            << "" << "" << QByteArray(R"({"position":{"x":0.5,"y":0.5}})");
        QTest::newRow("stuck monitor huge")
            << "pointer.tap" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":1e300,"stuckMonitor":{"enabled":true,"timeoutMs":-1e300}})")
            << "" << "" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":9223372036854776000,"stuckMonitorEnabled":true,"stuckMonitorTimeoutMs":250})");
        QTest::newRow("long press short") << "pointer.longPress" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":300})")
                                          << "" << "position=0.500,0.500 pressMs=1000"
                                          << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":1000})");
        QTest::newRow("long press long") << "pointer.longPress" << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":1500.9})")
                                         << "" << "position=0.500,0.500 pressMs=1500"
                                         << QByteArray(R"({"position":{"x":0.5,"y":0.5},"pressMs":1500})");
        QTest::newRow("drag default") << "pointer.drag" << QByteArray(R"({"from":{"x":0,"y":0},"to":{"x":1,"y":1}})") << ""
                                      << "from=0.000,0.000 to=1.000,1.000 durationMs=1000"
                                      << QByteArray(R"({"to":{"x":1,"y":1},"durationMs":1000})");
        QTest::newRow("swipe default") << "pointer.swipe" << QByteArray(R"({"from":{"x":0.1,"y":0},"to":{"x":1,"y":1}})") << ""
                                       << "" << QByteArray(R"({"from":{"x":0.1,"y":0},"to":{"x":1,"y":1},"durationMs":300})");
        QTest::newRow("negative duration") << "pointer.drag" << QByteArray(R"({"from":{"x":0.1,"y":0},"to":{"x":1,"y":1},"durationMs":-5})")
                                           << "" << "from=0.100,0.000 to=1.000,1.000 durationMs=0"
                                           << QByteArray(R"({"from":{"x":0.1,"y":0},"to":{"x":1,"y":1}})");
        QTest::newRow("swipe without end") << "pointer.swipe" << QByteArray(R"({"from":{"x":0.1,"y":0}})")
                                           << "pointer.swipe from/to must be ratio x/y in 0..1" << "" << QByteArray();
        QTest::newRow("key") << "input.key" << QByteArray(R"({"keyCode":65,"text":"a","pressMs":60})") << ""
                             << "keyCode=65 text=a pressMs=60" << QByteArray(R"({"keyCode":65,"text":"a","pressMs":60})");
        QTest::newRow("key phase") << "input.key" << QByteArray(R"({"keyCode":66.7,"modifiers":1,"phase":" down ","pressMs":60})")
                                   << "" << "keyCode=66 modifiers=1 phase=down"
                                   << QByteArray(R"({"keyCode":66,"modifiers":1,"phase":"down","pressMs":60})");
        QTest::newRow("key code saturates") << "input.key" << QByteArray(R"({"keyCode":1e30})") << ""
                                            << "keyCode=2147483647" << QByteArray(R"({"keyCode":2147483647})");
        QTest::newRow("key code as text") << "input.key" << QByteArray(R"({"keyCode":"65"})")
                                          << "input.key keyCode must be greater than 0" << "" << QByteArray();
        QTest::newRow("text of a blank") << "input.text" << QByteArray(R"({"text":" "})") << "input.text text is empty" << ""
                                         << QByteArray();
        QTest::newRow("text keeps blanks") << "input.text" << QByteArray(R"({"text":" hi "})") << "" << "text= hi "
                                           << QByteArray(R"({"text":" hi "})");
        QTest::newRow("text value number") << "input.text" << QByteArray(R"({"text":"no","textValue":42})") << ""
                                           << "text=42" << QByteArray(R"({"text":"42"})");
        QTest::newRow("text value missing node")
            << "input.text" << QByteArray(R"({"textValue":{"source":"nodeOutput","nodeId":"gone","path":"data.x"}})")
            << "Referenced node output is missing: gone" << "" << QByteArray();
        QTest::newRow("clipboard set blank") << "clipboard.set" << QByteArray(R"({"text":" "})") << "" << "text= "
                                             << QByteArray(R"({"text":" "})");
        QTest::newRow("clipboard set empty") << "clipboard.set" << QByteArray(R"({"text":""})")
                                             << "clipboard.set text is empty" << "" << QByteArray();
        QTest::newRow("clipboard get") << "clipboard.get" << QByteArray("{}") << "" << "get" << QByteArray("{}");
        QTest::newRow("paste clipboard") << "clipboard.paste" << QByteArray("{}") << "" << "paste" << QByteArray("{}");
        QTest::newRow("paste text") << "clipboard.paste" << QByteArray(R"({"text":"x"})") << "" << "text=x paste=true"
                                    << QByteArray(R"({"text":"x"})");
        QTest::newRow("screenshot") << "device.screenshot" << QByteArray("{}") << "" << "command=screenshot"
                                    << QByteArray(R"({"command":"screenshot"})");
        QTest::newRow("task list") << "device.taskList" << QByteArray("{}") << "" << "command=task"
                                   << QByteArray(R"({"command":"task"})");
        QTest::newRow("keyevent") << "android.keyevent" << QByteArray(R"({"keyCode":4,"keyName":" BACK ","pressMs":0})")
                                  << "" << "keyCode=4 keyName=BACK" << QByteArray(R"({"keyCode":4,"keyName":"BACK"})");
        QTest::newRow("keyevent without code") << "android.keyevent" << QByteArray("{}")
                                               << "android.keyevent keyCode must be greater than 0" << "" << QByteArray();
        QTest::newRow("app open") << "app.open" << QByteArray(R"({"packageName":" com.example "})") << ""
                                  << "packageName=com.example" << QByteArray(R"({"packageName":"com.example"})");
        QTest::newRow("force stop blank") << "app.forceStop" << QByteArray(R"({"packageName":" "})")
                                          << "app.forceStop packageName is empty" << "" << QByteArray();
        QTest::newRow("shell") << "adb.shell" << QByteArray(R"({"command":" ls "})") << "" << "command=ls"
                               << QByteArray(R"({"command":"ls"})");
        QTest::newRow("shell empty") << "adb.shell" << QByteArray("{}") << "adb.shell command is empty" << ""
                                     << QByteArray();
        QTest::newRow("macro by profile") << "macro.play" << QByteArray(R"({"profile":" Farm "})") << ""
                                          << "profileId= profileName=Farm waitUntilFinished=true"
                                          << QByteArray(R"({"profileName":"Farm","waitUntilFinished":true})");
        QTest::newRow("macro no wait") << "macro.play" << QByteArray(R"({"profileId":"m1","waitUntilFinished":false})") << ""
                                       << "profileId=m1 profileName= waitUntilFinished=false"
                                       << QByteArray(R"({"profileId":"m1"})");
        QTest::newRow("macro nothing") << "macro.play" << QByteArray("{}") << "macro.play profileId is empty" << ""
                                       << QByteArray();
        QTest::newRow("macro stop") << "macro.stop" << QByteArray("{}") << "" << "" << QByteArray("{}");
        QTest::newRow("script") << "autojs.run" << QByteArray(R"({"scriptName":"farm.js"})") << ""
                                << "scriptName=farm.js" << QByteArray(R"({"scriptName":"farm.js"})");
        QTest::newRow("script empty") << "autojs.run" << QByteArray("{}") << "autojs.run scriptName is empty" << ""
                                      << QByteArray();
        QTest::newRow("speak") << "audio.speak" << QByteArray(R"({"text":"hello","language":" en "})") << ""
                               << "text=hello language=en" << QByteArray(R"({"text":"hello","language":" en "})");
        QTest::newRow("speak default language") << "audio.speak" << QByteArray(R"({"text":"hi"})") << ""
                                                << "text=hi language=zh-CN" << QByteArray(R"({"text":"hi"})");
        QTest::newRow("speak nothing") << "audio.speak" << QByteArray(R"({"text":"  "})") << "audio.speak text is empty"
                                       << "" << QByteArray();
        QTest::newRow("router continue")
            << "router.continue" << QByteArray(R"({"mapId":" m "})") << "" << "continue mapId=m"
            << QByteArray(R"({"routerOperation":1,"mapId":"m","stuckRecovery":{"enabled":true}})");
        QTest::newRow("router continue blank") << "router.continue" << QByteArray("{}") << "router.continue mapId is empty"
                                               << "" << QByteArray();
        QTest::newRow("router pause") << "router.pause" << QByteArray("{}") << "" << "pause"
                                      << QByteArray(R"({"routerOperation":2})");
        QTest::newRow("router status") << "router.status" << QByteArray(R"({"mapId":"m"})") << "" << "status"
                                       << QByteArray(R"({"routerOperation":3})");
        QTest::newRow("router stop") << "router.stop" << QByteArray("{}") << "" << "stop"
                                     << QByteArray(R"({"routerOperation":4})");
    }
    void requests()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(QString, summary);
        QFETCH(QByteArray, facts);
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        const QJsonObject settings{
            {"settings", QJsonObject{{"navigation", QJsonObject{{"stuckRecovery", QJsonObject{{"enabled", true}}}}}}}};
        const KorvanZizoRunResult result = runChain(runner, {typedNode(type, json(params))}, settings);
        const KorvanZizoStepDetail step = lastStep(result);
        if (!error.isEmpty()) {
            QCOMPARE(result.errorMessage, error);
            QVERIFY(fakes.actionCalls.isEmpty());
            return;
        }
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.actionCalls.size(), 1);
        const KorvanZizoActionRequest &request = fakes.actionCalls.at(0);
        QCOMPARE(int(request.kind), actionKindForNodeType(type));
        QCOMPARE(request.node.value("type").toString(), type);
        QCOMPARE(compact(requestFacts(request)), compact(json(facts)));
        QCOMPARE(step.actionSummary, summary);
    }

    void everyActionTypeHasItsKind()
    {
        QCOMPARE(actionKindForNodeType("pointer.tap"), 2);
        QCOMPARE(actionKindForNodeType("device.stopRecordingToPhone"), 11);
        QCOMPARE(actionKindForNodeType("android.keyevent"), 12);
        QCOMPARE(actionKindForNodeType("http.request"), 20);
        QCOMPARE(actionKindForNodeType("router.pause"), 22);
        QCOMPARE(actionKindForNodeType("Pointer.tap"), 0);
        QCOMPARE(actionKindForNodeType("vision.match"), 0);
        QCOMPARE(deviceCommandWord("device.startRecording"), QStringLiteral("startRecord"));
        QCOMPARE(deviceCommandWord("device.back"), QStringLiteral("back"));

        // Called directly, the builder refuses a device or router type it
        // does not know.
        KorvanZizoActionRequest request;
        initActionRequest(request, 11, QJsonObject{{"type", "device.reboot"}}, KorvanZizoRunSettings());
        QString error;
        QVERIFY(!buildActionRequest(request, {}, {}, &error));
        QCOMPARE(error, QStringLiteral("device.reboot is not a supported device command node"));
        initActionRequest(request, 22, QJsonObject{{"type", "router.jump"}}, KorvanZizoRunSettings());
        QVERIFY(!buildActionRequest(request, {}, {}, &error));
        QCOMPARE(error, QStringLiteral("Unsupported Router command node: router.jump"));
    }

    void visualFeedbackComesFromTheProfile()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        runChain(runner, {typedNode("device.home", {})});
        KorvanZizoActionRequest request = fakes.actionCalls.at(0);
        QCOMPARE(request.overlayOpacity, 0.92);
        QCOMPARE(request.overlayCenter, QPointF(0.76, 0.24));
        QCOMPARE(request.overlayWidthRatio, 0.46);
        QVERIFY(request.showGestures);
        QVERIFY(!request.showNavigationOverlay);
        QVERIFY(request.stuckRecovery.isEmpty());

        const QJsonObject feedback{{"showGestures", false},
                                   {"showNavigationOverlay", true},
                                   {"navigationOverlay", QJsonObject{{"opacity", 0.5},
                                                                     {"center", QJsonObject{{"x", 0.1}, {"y", 0.2}}},
                                                                     {"widthRatio", 0.3},
                                                                     {"collapsed", true}}}};
        runChain(runner, {typedNode("pointer.tap", json(R"({"position":{"x":0.1,"y":0.1}})"))},
                 {{"settings", QJsonObject{{"visualFeedback", feedback}}}});
        request = fakes.actionCalls.at(1);
        QVERIFY(!request.showGestures);
        QVERIFY(request.showNavigationOverlay);
        QCOMPARE(request.overlayOpacity, 0.5);
        QCOMPARE(request.overlayCenter, QPointF(0.1, 0.2));
        QCOMPARE(request.overlayWidthRatio, 0.3);
        QVERIFY(request.overlayCollapsed);
    }

    void resultsBecomeOutcomes()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        const QJsonObject safety{{"blocked", true}, {"reason", "forbidden-zone"}, {"projectedMapPosition", QJsonValue()}};
        fakes.actionAnswer = [&safety](const KorvanZizoActionRequest &) {
            KorvanZizoActionResult skipped;
            skipped.skipped = true;
            skipped.output = QJsonObject{{"navigationSafety", safety}};
            return skipped;
        };
        // A blocked tap ends noResult without error and keeps the verdict.
        KorvanZizoRunResult result = runChain(runner, {typedNode("pointer.tap", json(R"({"position":{"x":0.2,"y":0.3}})"))});
        QVERIFY(result.success);
        KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.outcome, int(OutcomeNoResult));
        QCOMPARE(step.errorMessage, QString());
        QCOMPARE(result.nodeOutputs.value("n0").data.value("navigationSafety").toObject(), safety);
        QCOMPARE(step.inputData.value("position").toObject(), (QJsonObject{{"x", 0.2}, {"y", 0.3}}));
        QCOMPARE(step.inputData.value("pressMs"), QJsonValue(0));
        // Blocked counts for kinds 6 to 22 too, but not for a swipe.
        result = runChain(runner, {typedNode("router.pause", {})});
        QCOMPARE(lastStep(result).outcome, int(OutcomeNoResult));
        result = runChain(runner, {typedNode("pointer.swipe", json(R"({"from":{"x":0,"y":0},"to":{"x":1,"y":1}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("pointer.swipe action failed"));

        fakes.actionAnswer = [](const KorvanZizoActionRequest &) {
            KorvanZizoActionResult failed;
            failed.error = QStringLiteral("Device is null");
            return failed;
        };
        result = runChain(runner, {typedNode("app.open", json(R"({"packageName":"a.b"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("Device is null"));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("packageName=a.b"));
    }

    void outputsOfSuccessfulActions()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.actionAnswer = [](const KorvanZizoActionRequest &request) {
            return ServiceFakes::succeeded(request.kind == 9 ? QJsonObject{{"text", 12}} : QJsonObject{{"state", "ok"}});
        };
        const auto dataOf = [&runner](const QString &type, const QByteArray &params) {
            return runChain(runner, {typedNode(type, json(params))}).nodeOutputs.value("n0").data;
        };
        QCOMPARE(compact(dataOf("clipboard.get", "{}")),
                 QStringLiteral(R"({"empty":false,"length":2,"summary":"get","text":"12","type":"clipboard.get"})"));
        QCOMPARE(compact(dataOf("clipboard.set", R"({"text":"héllo"})")),
                 QStringLiteral(R"({"length":5,"state":"ok","summary":"text=héllo","text":"héllo","type":"clipboard.set"})"));
        QCOMPARE(compact(dataOf("clipboard.paste", "{}")),
                 QStringLiteral(R"({"pasted":true,"state":"ok","summary":"paste","type":"clipboard.paste"})"));
        QCOMPARE(compact(dataOf("input.key", R"({"keyCode":65,"phase":"up"})")),
                 QStringLiteral(R"({"keyCode":65,"phase":"up","state":"ok","summary":"keyCode=65 phase=up","text":"","type":"input.key"})"));
        QCOMPARE(compact(dataOf("autojs.run", R"({"scriptName":"a.js"})")),
                 QStringLiteral(R"({"scriptName":"a.js","state":"ok","summary":"scriptName=a.js","type":"autojs.run"})"));
        QCOMPARE(dataOf("korvanCursor.setPosition", R"({"position":{"x":0.5,"y":0.5}})").value("position").toObject(),
                 (QJsonObject{{"x", 0.5}, {"y", 0.5}}));
    }

    void olderServicesWithoutTheActionExecutor()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        // Nothing at all: each node names itself.
        KorvanZizoRunResult result = runChain(runner, {typedNode("device.screenshot", {})});
        QCOMPARE(result.errorMessage, QStringLiteral("device.screenshot executor is not configured"));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("command=screenshot"));
        result = runChain(runner, {typedNode("pointer.longPress", json(R"({"position":{"x":0.5,"y":0.5}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("pointer.longPress executor is not configured"));
        result = runChain(runner, {typedNode("korvanCursor.setPosition", json(R"({"position":{"x":0.5,"y":0.5}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("korvanCursor.setPosition executor is not configured"));

        fakes.install(runner);
        runner.setActionExecutor({});
        result = runChain(runner, {typedNode("device.screenshot", {})});
        QVERIFY(result.success);
        QCOMPARE(fakes.deviceCommands, QStringList{"screenshot"});
        result = runChain(runner, {typedNode("pointer.tap", json(R"({"position":{"x":0.5,"y":0.25},"pressMs":80})"))});
        QVERIFY(result.success);
        QCOMPARE(fakes.pressCalls.size(), 1);
        QCOMPARE(fakes.pressCalls.at(0).from, QPointF(0.5, 0.25));
        QCOMPARE(fakes.pressCalls.at(0).ms, qint64(80));
        QCOMPARE(lastStep(result).actionSummary, QString());
        result = runChain(runner, {typedNode("pointer.drag", json(R"({"from":{"x":0,"y":0},"to":{"x":0.5,"y":1}})"))});
        QVERIFY(result.success);
        QCOMPARE(fakes.swipeCalls.at(0).ms, qint64(1000));
        QCOMPARE(lastStep(result).actionSummary, QString());
        result = runChain(runner, {typedNode("input.text", json(R"({"text":"x"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("input.text executor is not configured"));
        QVERIFY(fakes.actionCalls.isEmpty());
    }

    void tapPositionFromVisionNodes()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        // Two detections on a 100 x 200 frame; the second is the target.
        fakes.detectResult.detected = true;
        fakes.detectResult.className = QStringLiteral("chest");
        fakes.detectResult.frameSize = QSize(100, 200);
        fakes.detectResult.candidates = {detection("tree", 0.5, QRect(QPoint(0, 0), QPoint(9, 19))),
                                         detection("chest", 0.9, QRect(QPoint(20, 40), QPoint(39, 79)))};
        NavigationIsolationTarget tree;
        tree.modelId = QStringLiteral("yolo");
        tree.className = QStringLiteral("tree");
        tree.screenPoint = QPointF(0.04, 0.045);
        NavigationIsolationTarget chest = tree;
        chest.className = QStringLiteral("chest");
        // The item's centre is (0.29, 0.295); within 1e-9 counts as equal.
        chest.screenPoint = QPointF(0.29 + 5e-10, 0.295);
        chest.mapId = QStringLiteral("map-1");
        fakes.detectResult.isolationTargets = {tree, chest};

        const QJsonObject detect = typedNode("vision.detect", json(R"({"modelId":"yolo"})"), "detect");
        const QJsonObject tap = typedNode(
            "pointer.tap",
            json(R"({"position":{"x":0.9,"y":0.9},
                     "positionFrom":{"nodeId":"detect","path":"data.items.1.rect"}})"),
            "tap");
        KorvanZizoRunResult result = runChain(runner, {detect, tap});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.actionCalls.size(), 1);
        KorvanZizoActionRequest request = fakes.actionCalls.at(0);
        QVERIFY(qAbs(request.position.x() - 0.3) < 1e-12);
        QVERIFY(qAbs(request.position.y() - 0.3) < 1e-12);
        QVERIFY(request.visionDerived);
        QVERIFY(request.target.has_value());
        QCOMPARE(request.target->className, QStringLiteral("chest"));
        QCOMPARE(request.target->mapId, QStringLiteral("map-1"));
        QVERIFY(lastStep(result).inputData.value("positionFrom").isObject());

        // A target further off than 1e-9 is not the item's.
        fakes.detectResult.isolationTargets[1].screenPoint = QPointF(0.29 + 1e-8, 0.295);
        result = runChain(runner, {detect, tap});
        QVERIFY(!fakes.actionCalls.last().target.has_value());

        // A vision.match source marks the tap, with no isolation target.
        KorvanZizoTemplateMatchResult match;
        match.matched = true;
        match.topLeft = QPoint(10, 20);
        match.templateSize = QSize(20, 40);
        match.matchCenter = QPoint(20, 40);
        match.visionFrameSize = QSize(100, 200);
        fakes.matchResults.insert("/t/a.png", match);
        fakes.assetPaths.insert("a", "/t/a.png");
        const QJsonObject matchNode = typedNode("vision.match", json(R"({"assetIds":["a"]})"), "match");
        QJsonObject matchTap = tap;
        matchTap.insert("params", json(R"({"positionFrom":{"nodeId":"match","path":"data.best.rect"}})"));
        result = runChain(runner, {matchNode, matchTap});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        request = fakes.actionCalls.last();
        QVERIFY(request.visionDerived);
        QVERIFY(!request.target.has_value());
        QCOMPARE(request.position, QPointF(0.2, 0.2));

        // A positionFrom that does not resolve fails before the service.
        const qsizetype calls = fakes.actionCalls.size();
        QJsonObject plainTap = tap;
        plainTap.insert("params", json(R"({"positionFrom":{"nodeId":"nowhere","path":"data.p"}})"));
        result = runChain(runner, {plainTap});
        QCOMPARE(result.errorMessage, QStringLiteral("Referenced node output is missing: nowhere"));
        QCOMPARE(fakes.actionCalls.size(), calls);
    }

    void routerPauseSafetyPosition()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        KorvanZizoTemplateMatchResult match;
        match.matched = true;
        match.topLeft = QPoint(0, 0);
        match.templateSize = QSize(50, 100);
        match.matchCenter = QPoint(25, 50);
        match.visionFrameSize = QSize(100, 200);
        fakes.matchResults.insert("/t/a.png", match);
        fakes.assetPaths.insert("a", "/t/a.png");
        const KorvanZizoRunResult result =
            runChain(runner, {typedNode("vision.match", json(R"({"assetIds":["a"]})"), "m"),
                              typedNode("router.pause", json(R"({"positionFrom":{"nodeId":"m","path":"data.best.center"}})"))});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        const KorvanZizoActionRequest request = fakes.actionCalls.last();
        QVERIFY(request.pauseSafetyCheck);
        QCOMPARE(request.position, QPointF(0.25, 0.25));
        QCOMPARE(request.routerOperation, 2);
    }

    void typedTextIsLoggedAsItsLength()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        KorvanZizoRunResult result;
        const QString logged = diagnosticsDuring([&] {
            result = runChain(runner, {typedNode("input.text", json(R"({"text":"hunter22"})")),
                                       typedNode("input.key", json(R"({"keyCode":65,"text":"pw9","pressMs":60})")),
                                       typedNode("clipboard.set", json(R"({"text":"s3cret"})")),
                                       typedNode("clipboard.paste", json(R"({"text":"s3cret"})")),
                                       typedNode("audio.speak", json(R"({"text":"spoken"})"))});
        });
        QVERIFY(result.success);
        QVERIFY2(logged.contains("summary: textLength=8"), qPrintable(logged));
        QVERIFY(logged.contains("summary: keyCode=65 textLength=3 pressMs=60"));
        QVERIFY(logged.contains("summary: textLength=6 paste=true"));
        QVERIFY(!logged.contains("hunter22"));
        QVERIFY(!logged.contains("pw9"));
        QVERIFY(!logged.contains("s3cret"));
        // The step details keep the texts.
        QCOMPARE(result.stepDetails.at(0).actionSummary, QStringLiteral("text=hunter22"));
        QCOMPARE(result.stepDetails.at(1).actionSummary, QStringLiteral("keyCode=65 text=pw9 pressMs=60"));
    }

    void filterDetectionCandidates_data()
    {
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QString>("bestClass");
        QTest::addColumn<int>("selected");
        QTest::newRow("all kept, first of the highest") << QList<int>{0, 1, 2, 3} << "b" << 1;
        QTest::newRow("best dropped") << QList<int>{0, 3} << "d" << 1;
        QTest::newRow("one left") << QList<int>{0} << "a" << 0;
        QTest::newRow("none left") << QList<int>{} << "" << -1;
    }
    void filterDetectionCandidates()
    {
        QFETCH(QList<int>, kept);
        QFETCH(QString, bestClass);
        QFETCH(int, selected);
        KorvanZizoVisionDetectResult input;
        input.detected = true;
        input.modelId = QStringLiteral("yolo");
        input.className = QStringLiteral("b");
        input.classId = 1;
        input.score = 0.9;
        input.searchRect = QRect(0, 0, 100, 200);
        input.details = QJsonObject{{"k", 1}};
        input.candidates = {detection("a", 0.3, QRect(0, 0, 10, 10)), detection("b", 0.9, QRect(10, 10, 10, 10)),
                            detection("c", 0.9, QRect(20, 20, 10, 10)), detection("d", 0.5, QRect(30, 30, 10, 10))};
        input.candidates[1].selected = true;
        input.candidates[3].modelId.clear();

        int asked = 0;
        const KorvanZizoVisionDetectResult out = KorvanZizo::filterDetectionCandidates(
            input, [&](const KorvanZizoVisionDetectionCandidate &) { return kept.contains(asked++); });
        QCOMPARE(asked, 4);
        QCOMPARE(out.candidates.size(), kept.size());
        QCOMPARE(out.searchRect, input.searchRect);
        QCOMPARE(out.details, input.details);
        QCOMPARE(out.className, bestClass);
        for (int i = 0; i < out.candidates.size(); ++i)
            QCOMPARE(out.candidates.at(i).selected, i == selected);
        if (selected < 0) {
            QVERIFY(!out.detected);
            QCOMPARE(out.classId, -1);
            QCOMPARE(out.score, 0.0);
            QVERIFY(out.box.isNull());
            QCOMPARE(out.center, QPoint(0, 0));
            QCOMPARE(out.modelId, QStringLiteral("yolo"));
            return;
        }
        const KorvanZizoVisionDetectionCandidate &best = out.candidates.at(selected);
        QVERIFY(out.detected);
        QCOMPARE(out.score, best.score);
        QCOMPARE(out.box, best.box);
        QCOMPARE(out.center, best.center);
        QCOMPARE(out.classId, best.classId);
        // A best candidate without a model id keeps the result's.
        QCOMPARE(out.modelId, QStringLiteral("yolo"));
    }

    void filterWithoutPredicateOrCandidates()
    {
        KorvanZizoVisionDetectResult input;
        input.detected = true;
        input.className = QStringLiteral("x");
        input.candidates = {detection("a", 0.3, QRect(0, 0, 10, 10))};
        KorvanZizoVisionDetectResult out = KorvanZizo::filterDetectionCandidates(input, {});
        QCOMPARE(out.className, QStringLiteral("x"));
        QCOMPARE(out.candidates.size(), 1);
        input.candidates.clear();
        out = KorvanZizo::filterDetectionCandidates(input, [](const KorvanZizoVisionDetectionCandidate &) {
            return false;
        });
        QVERIFY(out.detected);
        QCOMPARE(out.className, QStringLiteral("x"));
    }

    void waitThenTapEndToEnd()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString templatePath = dir.filePath("button.png");
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(templatePath));
        const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeWaitImageClickProfile(
            dir.filePath("generated-vision-match-tap-profile.json"), templatePath, QRectF(0, 0, 1, 1),
            QStringLiteral("gray"), 0.8);
        QVERIFY2(written.ok, qPrintable(written.error));
        const KorvanZizoProfileLoadResult loaded = KorvanZizoProfileStore::loadZizoFromFile(written.path);
        QVERIFY2(loaded.ok, qPrintable(loaded.error));

        for (const bool found : {true, false}) {
            ServiceFakes fakes;
            KorvanZizoRunner runner;
            fakes.install(runner);
            runner.setMonotonicClock(std::make_shared<FakeClock>());
            KorvanZizoTemplateMatchResult match;
            match.matched = found;
            match.score = found ? 0.97 : 0.2;
            match.topLeft = QPoint(200, 50);
            match.templateSize = QSize(100, 100);
            match.matchCenter = QPoint(250, 100);
            match.visionFrameSize = QSize(1000, 500);
            // The profile names its template by asset id; the run's resolver
            // finds the file.
            fakes.assetPaths.insert(QStringLiteral("button"), templatePath);
            fakes.matchResults.insert(templatePath, match);
            const KorvanZizoRunResult result = runner.run(loaded.profile, {});
            QVERIFY2(result.success, qPrintable(result.errorMessage));
            QCOMPARE(fakes.matchCalls.size(), 1);
            QCOMPARE(fakes.assetPathCalls, QStringList{"button/image"});
            QCOMPARE(fakes.matchCalls.at(0).templatePath, templatePath);
            QCOMPARE(fakes.matchCalls.at(0).mode, VisionTemplateMatchMode::Gray);
            QCOMPARE(fakes.matchCalls.at(0).minScore, 0.8);
            QCOMPARE(fakes.matchCalls.at(0).roi, QRectF(0, 0, 1, 1));
            if (!found) {
                QVERIFY(fakes.actionCalls.isEmpty());
                QVERIFY(fakes.pressCalls.isEmpty());
                continue;
            }
            QCOMPARE(fakes.actionCalls.size(), 1);
            const KorvanZizoActionRequest &tap = fakes.actionCalls.at(0);
            QCOMPARE(tap.kind, quint32(2));
            QVERIFY(qAbs(tap.position.x() - 0.25) < 1e-12);
            QVERIFY(qAbs(tap.position.y() - 0.2) < 1e-12);
            QVERIFY(tap.visionDerived);
            QVERIFY(!tap.target.has_value());
            QCOMPARE(tap.pressMs, qint64(120));
        }
    }
};

QTEST_GUILESS_MAIN(TestZizoActionNodes)
#include "tst_zizoactionnodes.moc"
