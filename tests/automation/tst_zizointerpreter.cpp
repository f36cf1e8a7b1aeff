#include "ZizoTestSupport.h"

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoRedaction.h"
#include "automation/KorvanZizoRunner.h"
#include "support/HeapUsage.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include "app/KorvanLogging.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <time.h>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

const QStringList kScriptedTypes{"test.step", "vision.match", "pointer.tap", "zizo.input", "var.set", "test.call"};

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The parts of a run that do not depend on when it ran.
QJsonObject stepJson(const KorvanZizoStepDetail &step)
{
    QJsonObject object{{"zizoId", step.zizoId},           {"callDepth", step.callDepth},
                       {"nodeId", step.nodeId},           {"nodeType", step.nodeType},
                       {"outcome", step.outcome},         {"success", step.success},
                       {"errorMessage", step.errorMessage}, {"actionSummary", step.actionSummary},
                       {"actionData", step.actionData},   {"inputData", step.inputData}};
    if (!step.runtimeLogLevel.isEmpty()) {
        object.insert("runtimeLogLevel", step.runtimeLogLevel);
        object.insert("runtimeParams", step.runtimeParams);
    }
    return object;
}

QJsonObject resultJson(const KorvanZizoRunResult &result)
{
    QJsonArray steps;
    for (const KorvanZizoStepDetail &step : result.stepDetails)
        steps.append(stepJson(step));
    QJsonObject outputs;
    for (auto it = result.nodeOutputs.constBegin(); it != result.nodeOutputs.constEnd(); ++it) {
        outputs.insert(it.key(), QJsonObject{{"status", stepStatusName(it->status)},
                                             {"data", it->data},
                                             {"message", it->message}});
    }
    return QJsonObject{{"success", result.success},
                       {"stopped", result.stopped},
                       {"endAutomationRequested", result.endAutomationRequested},
                       {"failedNodeId", result.failedNodeId},
                       {"errorMessage", result.errorMessage},
                       {"executedNodes", QJsonArray::fromStringList(result.executedNodes)},
                       {"completedNodeCount", result.completedNodeCount},
                       {"outputs", result.outputs},
                       {"stepDetails", steps},
                       {"nodeOutputs", outputs}};
}

QJsonObject firstFlow(const QJsonObject &profileObject)
{
    return profileObject["flows"].toArray().first().toObject();
}

// The running thread's processor time, which other work on a busy machine
// does not lengthen.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QStringList g_capturedMessages;

QJsonObject handlerInputsParams()
{
    return QJsonObject{{"literal", QJsonObject{{"source", "literal"}, {"value", "x"}}}, {"other", 2}};
}

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_capturedMessages.append(message);
}

} // namespace

class TestZizoInterpreter : public QObject
{
    Q_OBJECT

private:
    KorvanZizoRunResult interpret(const QJsonObject &profileObject, int callDepth = 0, const QJsonObject &inputs = {})
    {
        return interpretZizo(m_runner, profileObject, firstFlow(profileObject), callDepth, inputs,
                             m_handlers);
    }

    ScriptedNodes m_nodes;
    KorvanZizoNodeHandlers m_handlers;
    KorvanZizoRunner m_runner;
    std::shared_ptr<FakeClock> m_clock;
    RunRecorder m_recorder;

private Q_SLOTS:
    void init()
    {
        m_nodes = ScriptedNodes();
        m_clock = std::make_shared<FakeClock>();
        m_nodes.clock = m_clock;
        m_handlers = m_nodes.handlers(kScriptedTypes);
        m_runner = KorvanZizoRunner();
        m_runner.setMonotonicClock(m_clock);
        m_recorder = RunRecorder();
        m_recorder.attach(m_runner);
    }

    void preparationErrors_data()
    {
        QTest::addColumn<QByteArray>("flow");
        QTest::addColumn<QString>("error");
        QTest::newRow("no nodes") << QByteArray(R"({"id": "f", "startNodeId": "a"})") << "Zizo must contain a non-empty nodes array";
        QTest::newRow("empty nodes") << QByteArray(R"({"id": "f", "startNodeId": "a", "nodes": []})")
                                     << "Zizo must contain a non-empty nodes array";
        QTest::newRow("node not an object") << QByteArray(R"({"id": "f", "startNodeId": "a", "nodes": [{"id": "a"}, "b"]})")
                                            << "Zizo node is not an object: node_1";
        QTest::newRow("fourth node without id")
            << QByteArray(R"({"id": "f", "startNodeId": "a", "nodes": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "  "}]})")
            << "Zizo node id is empty at index 3";
        QTest::newRow("duplicate id") << QByteArray(R"({"id": "f", "startNodeId": "a", "nodes": [{"id": "a"}, {"id": " a "}]})")
                                      << "Duplicate flow node id: a";
        QTest::newRow("empty start") << QByteArray(R"({"id": "f", "startNodeId": " ", "nodes": [{"id": "a"}]})")
                                     << "Zizo startNodeId is empty";
    }
    void preparationErrors()
    {
        QFETCH(QByteArray, flow);
        QFETCH(QString, error);
        const QJsonObject flowObject = json(flow);
        const KorvanZizoRunResult result =
            interpretZizo(m_runner, profile(QJsonArray{flowObject}), flowObject, 0, {}, m_handlers);
        QVERIFY(!result.success);
        QCOMPARE(result.failedNodeId, QStringLiteral("profile"));
        QCOMPARE(result.errorMessage, error);
        QVERIFY(m_recorder.before.isEmpty());
    }

    void missingNodes()
    {
        const KorvanZizoRunResult start = interpret(profile(QJsonArray{flow("f", "ghost", QJsonArray{node("a", "test.step")})}));
        QCOMPARE(start.failedNodeId, QStringLiteral("ghost"));
        QCOMPARE(start.errorMessage, QStringLiteral("Zizo node is missing: ghost"));

        const KorvanZizoRunResult transition =
            interpret(profile(QJsonArray{flow("f", "a", QJsonArray{node("a", "test.step", {{"success", " gone "}})})}));
        QCOMPARE(transition.failedNodeId, QStringLiteral("gone"));
        QCOMPARE(transition.errorMessage, QStringLiteral("Zizo node is missing: gone"));
        QCOMPARE(transition.executedNodes, QStringList{"a"});
        QCOMPARE(transition.completedNodeCount, 1);
    }

    void successEndsTheFlow()
    {
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow(
            "f", "a", QJsonArray{node("a", "test.step", {{"success", "b"}, {"failure", "a"}}), node("b", "test.step")})}));
        QVERIFY(result.success);
        QVERIFY(result.failedNodeId.isEmpty());
        QCOMPARE(result.executedNodes, (QStringList{"a", "b"}));
        QCOMPARE(result.completedNodeCount, 2);
        QCOMPARE(m_recorder.steps.size(), 2);
        QCOMPARE(m_recorder.started.size(), 2);
        const KorvanZizoDebugNodeLocation &location = m_recorder.before.at(1);
        QCOMPARE(location.zizoId, QStringLiteral("f"));
        QCOMPARE(location.zizoName, QStringLiteral("f flow"));
        QCOMPARE(location.nodeId, QStringLiteral("b"));
        QCOMPARE(location.nodeName, QStringLiteral("B"));
        QCOMPARE(location.nodeType, QStringLiteral("test.step"));
        QCOMPARE(location.callDepth, 0);
    }

    void unsupportedTypesFailTheirNode()
    {
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow(
            "f", "a",
            QJsonArray{node("a", "vision.Match", {{"success", "c"}, {"failure", "b"}}), node("b", "test.step"),
                       node("c", "test.step")})}));
        QVERIFY(result.success);
        QCOMPARE(result.executedNodes, (QStringList{"a", "b"}));
        QCOMPARE(result.completedNodeCount, 1);
        const KorvanZizoStepDetail &step = result.stepDetails.first();
        QCOMPARE(step.nodeType, QStringLiteral("invalid"));
        QCOMPARE(step.outcome, int(OutcomeFailure));
        QVERIFY(!step.success);
        QCOMPARE(step.errorMessage, QStringLiteral("Unsupported node type: vision.Match"));
        QCOMPARE(result.nodeOutputs.value("a").status, int(StatusFailure));
        QCOMPARE(result.nodeOutputs.value("a").data, (QJsonObject{{"type", "invalid"}}));
        QCOMPARE(result.nodeOutputs.value("a").message, QStringLiteral("Unsupported node type: vision.Match"));
    }

    void noResultSemantics_data()
    {
        QTest::addColumn<int>("semantics");
        QTest::addColumn<QJsonObject>("transitions");
        QTest::addColumn<QStringList>("executed");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        const QJsonObject all{{"noResult", "n"}, {"success", "s"}, {"failure", "f"}};
        QTest::newRow("v2 noResult") << 2 << all << QStringList{"a", "n"} << true << "";
        QTest::newRow("v2 falls back to success") << 2 << QJsonObject{{"success", "s"}, {"failure", "f"}}
                                                  << QStringList{"a", "s"} << true << "";
        QTest::newRow("v2 blank noResult uses success") << 2 << QJsonObject{{"noResult", " "}, {"success", "s"}}
                                                        << QStringList{"a", "s"} << true << "";
        QTest::newRow("v2 ignores failure") << 2 << QJsonObject{{"failure", "f"}} << QStringList{"a"} << true << "";
        QTest::newRow("v2 without transitions") << 2 << QJsonObject() << QStringList{"a"} << true << "";
        QTest::newRow("v1 uses failure") << 1 << all << QStringList{"a", "f"} << true << "";
        QTest::newRow("v1 unhandled") << 1 << QJsonObject{{"noResult", "n"}, {"success", "s"}} << QStringList{"a"} << false
                                      << "Unhandled No Result outcome at node: a";
        QTest::newRow("absent version is legacy") << 0 << QJsonObject{{"success", "s"}} << QStringList{"a"} << false
                                                  << "Unhandled No Result outcome at node: a";
        QTest::newRow("v3 follows v2") << 3 << all << QStringList{"a", "n"} << true << "";
    }
    void noResultSemantics()
    {
        QFETCH(int, semantics);
        QFETCH(QJsonObject, transitions);
        QFETCH(QStringList, executed);
        QFETCH(bool, success);
        QFETCH(QString, error);
        m_nodes.scripts["a"].outcome = OutcomeNoResult;
        const KorvanZizoRunResult result = interpret(profile(
            QJsonArray{flow("f", "a",
                            QJsonArray{node("a", "vision.match", transitions), node("n", "test.step"), node("s", "test.step"),
                                       node("f", "test.step")})},
            semantics));
        QCOMPARE(result.executedNodes, executed);
        QCOMPARE(result.success, success);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.failedNodeId, success ? QString() : QStringLiteral("a"));
        // A noResult node still counts as completed and leaves a usable output.
        const KorvanZizoStepDetail &step = result.stepDetails.first();
        QCOMPARE(step.outcome, int(OutcomeNoResult));
        QVERIFY(step.success);
        QCOMPARE(result.completedNodeCount, executed.size());
        QCOMPARE(result.nodeOutputs.value("a").status, int(StatusNoResult));
    }

    void versionsPastTheIntRangeAreCurrent()
    {
        m_nodes.scripts["a"].outcome = OutcomeNoResult;
        for (const double version : {2147483648.0, 3000000000.0, 4294967298.0}) {
            QJsonObject profileObject =
                profile(QJsonArray{flow("f", "a", QJsonArray{node("a", "vision.match", {{"success", "s"}}), node("s", "test.step")})});
            profileObject.insert("transitionSemanticsVersion", version);
            const KorvanZizoRunResult result = interpret(profileObject);
            QVERIFY2(result.success, qPrintable(result.errorMessage));
            QCOMPARE(result.executedNodes, (QStringList{"a", "s"}));
        }
    }

    void failureHandling()
    {
        m_nodes.scripts["a"] = ScriptedStep::failing("a broke");
        m_nodes.scripts["b"] = ScriptedStep::failing("b broke");
        const QJsonObject handled = profile(QJsonArray{flow(
            "f", "a", QJsonArray{node("a", "test.step", {{"failure", "b"}}), node("b", "test.step", {{"success", "a"}})})});
        const KorvanZizoRunResult result = interpret(handled);
        QVERIFY(!result.success);
        QCOMPARE(result.executedNodes, (QStringList{"a", "b"}));
        QCOMPARE(result.failedNodeId, QStringLiteral("b"));
        QCOMPARE(result.errorMessage, QStringLiteral("b broke"));
        QCOMPARE(result.completedNodeCount, 0);
        QCOMPARE(result.stepDetails.at(0).errorMessage, QStringLiteral("a broke"));
        QCOMPARE(result.nodeOutputs.value("a").status, int(StatusFailure));

        // The no-failure-transition mark ignores the failure transition.
        m_nodes.scripts["a"].noFailureTransition = true;
        const KorvanZizoRunResult marked = interpret(handled);
        QCOMPARE(marked.executedNodes, QStringList{"a"});
        QCOMPARE(marked.failedNodeId, QStringLiteral("a"));
        QCOMPARE(marked.errorMessage, QStringLiteral("a broke"));

        // A node whose wait or nested run was stopped stops the run.
        m_nodes.scripts["a"] = ScriptedStep::failing("interrupted");
        m_nodes.scripts["a"].stopped = true;
        const KorvanZizoRunResult stopped = interpret(handled);
        QVERIFY(stopped.stopped);
        QCOMPARE(stopped.failedNodeId, QStringLiteral("a"));
        QCOMPARE(stopped.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(stopped.nodeOutputs.value("a").status, int(StatusStopped));
        QCOMPARE(stopped.nodeOutputs.value("a").message, QStringLiteral("interrupted"));
    }

    void handlerMarks()
    {
        const QJsonObject branching = profile(QJsonArray{flow(
            "f", "a", QJsonArray{node("a", "test.step", {{"success", "b"}, {"true", "c"}}), node("b", "test.step"),
                                 node("c", "test.step", {{"success", "b"}})})});
        m_nodes.scripts["a"].nextNodeId = QStringLiteral("c");
        QCOMPARE(interpret(branching).executedNodes, (QStringList{"a", "c", "b"}));

        // An explicit empty next node ends the flow even with transitions.
        m_nodes.scripts["a"].nextNodeId = QString();
        const KorvanZizoRunResult ended = interpret(branching);
        QCOMPARE(ended.executedNodes, QStringList{"a"});
        QVERIFY(ended.success);

        m_nodes.scripts["a"] = ScriptedStep{};
        m_nodes.scripts["a"].endFlow = true;
        QCOMPARE(interpret(branching).executedNodes, QStringList{"a"});

        m_nodes.scripts["a"] = ScriptedStep{};
        m_nodes.scripts["a"].endAutomation = true;
        const KorvanZizoRunResult stop = interpret(branching);
        QCOMPARE(stop.executedNodes, QStringList{"a"});
        QVERIFY(stop.success);
        QVERIFY(stop.endAutomationRequested);
    }

    void stopRequests()
    {
        const QJsonObject loop = profile(QJsonArray{
            flow("f", "a", QJsonArray{node("a", "test.step", {{"success", "b"}}), node("b", "test.step", {{"success", "a"}})})});
        m_recorder.attach(m_runner, [](int checks) { return checks == 1; });
        const KorvanZizoRunResult immediate = interpret(loop);
        QVERIFY(immediate.stopped);
        QCOMPARE(immediate.failedNodeId, QStringLiteral("a"));
        QVERIFY(immediate.executedNodes.isEmpty());

        m_recorder.stopChecks = 0;
        m_recorder.attach(m_runner, [](int checks) { return checks == 6; });
        const KorvanZizoRunResult later = interpret(loop);
        QCOMPARE(later.executedNodes, (QStringList{"a", "b", "a", "b", "a"}));
        QCOMPARE(later.failedNodeId, QStringLiteral("b"));
        QCOMPARE(later.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(later.completedNodeCount, 5);
    }

    void debuggerRefusal()
    {
        m_recorder.attach(m_runner, {}, [](const KorvanZizoDebugNodeLocation &location) { return location.nodeId != "b"; });
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow(
            "f", "a", QJsonArray{node("a", "test.step", {{"success", "b"}}), node("b", "test.step")})}));
        QVERIFY(result.stopped);
        QCOMPARE(result.failedNodeId, QStringLiteral("b"));
        QCOMPARE(result.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(result.executedNodes, QStringList{"a"});
        QCOMPARE(result.stepDetails.size(), 1);
        QCOMPARE(m_recorder.started.size(), 1);
        QCOMPARE(m_nodes.calls, QStringList{"a"});
    }

    void delays_data()
    {
        QTest::addColumn<QJsonValue>("delay");
        QTest::addColumn<QList<qint64>>("sleeps");
        QTest::newRow("fraction truncated") << QJsonValue(120.9) << QList<qint64>{50, 50, 20};
        QTest::newRow("text") << QJsonValue("500") << QList<qint64>{};
        QTest::newRow("below one") << QJsonValue(0.9) << QList<qint64>{};
        QTest::newRow("negative") << QJsonValue(-100) << QList<qint64>{};
        QTest::newRow("one") << QJsonValue(1) << QList<qint64>{1};
    }
    void delays()
    {
        QFETCH(QJsonValue, delay);
        QFETCH(QList<qint64>, sleeps);
        QJsonObject first = node("a", "test.step", {{"success", "b"}});
        first.insert("delayMs", delay);
        QJsonObject last = node("b", "test.step");
        last.insert("delayMs", 1000); // the flow ends here: never delayed
        QVERIFY(interpret(profile(QJsonArray{flow("f", "a", QJsonArray{first, last})})).success);
        QCOMPARE(m_clock->sleeps(), sleeps);
    }

    void delayIsReadFromTheNodeOnly()
    {
        m_nodes.scripts["a"] = ScriptedStep::failing("x");
        QJsonObject first = node("a", "test.step", {{"failure", "b"}}, QJsonObject{{"delayMs", 300}});
        first.insert("delayMs", 70);
        QVERIFY(interpret(profile(QJsonArray{flow("f", "a", QJsonArray{first, node("b", "test.step")})})).success);
        QCOMPARE(m_clock->sleeps(), (QList<qint64>{50, 20}));
    }

    void stopDuringADelayNamesTheNextNode()
    {
        QJsonObject first = node("a", "test.step", {{"success", "b"}});
        first.insert("delayMs", 500);
        m_recorder.attach(m_runner, [](int checks) { return checks == 4; });
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow("f", "a", QJsonArray{first, node("b", "test.step")})}));
        QVERIFY(result.stopped);
        QCOMPARE(result.failedNodeId, QStringLiteral("b"));
        QCOMPARE(result.executedNodes, QStringList{"a"});
        QCOMPARE(m_clock->sleeps(), (QList<qint64>{50, 50}));
    }

    void nestedCallsAndDepth()
    {
        // "test.call" runs the flow named in params.zizoId one level deeper.
        m_handlers.insert("test.call", [](KorvanZizoFlowCall &call, KorvanZizoNodeRun &run) {
            QJsonObject target;
            KorvanZizoRunner::findZizoById(call.profile, run.params["zizoId"].toString(), &target, nullptr);
            KorvanZizoRunResult nested =
                interpretZizo(call.runner, call.profile, target, call.callDepth + 1, call.runInputs, call.handlers);
            run.nestedExecutedNodes = nested.executedNodes;
            run.nestedStepDetails = nested.stepDetails;
            run.nestedNodeOutputs = nested.nodeOutputs;
            run.nestedCompletedCount = nested.completedNodeCount;
            run.outcome = nested.success ? OutcomeSuccess : OutcomeFailure;
            run.errorText = nested.errorMessage;
            if (nested.stopped)
                call.result.stopped = true;
        });
        const QJsonObject twoLevels = profile(QJsonArray{
            flow("top", "call", QJsonArray{node("call", "test.call", {{"success", "after"}}, {{"zizoId", "sub"}}),
                                           node("after", "test.step")}),
            flow("sub", "s1", QJsonArray{node("s1", "test.step", {{"success", "s2"}}), node("s2", "test.step")})});
        const KorvanZizoRunResult result = interpret(twoLevels);
        QVERIFY(result.success);
        QCOMPARE(result.executedNodes, (QStringList{"call", "s1", "s2", "after"}));
        QStringList recorded;
        for (const KorvanZizoStepDetail &step : result.stepDetails)
            recorded << step.nodeId + "@" + QString::number(step.callDepth);
        QCOMPARE(recorded, (QStringList{"call@0", "s1@1", "s2@1", "after@0"}));
        QStringList streamed;
        for (const KorvanZizoStepDetail &step : m_recorder.steps)
            streamed << step.nodeId;
        QCOMPARE(streamed, (QStringList{"s1", "s2", "call", "after"}));
        QCOMPARE(result.completedNodeCount, 4);
        QVERIFY(result.nodeOutputs.contains("s2"));
        QCOMPARE(m_recorder.before.at(1).callDepth, 1);
        QCOMPARE(m_recorder.before.at(1).zizoId, QStringLiteral("sub"));

        // A flow that calls itself is refused at the ninth nested call.
        const QJsonObject recursive = profile(QJsonArray{
            flow("self", "call", QJsonArray{node("call", "test.call", {}, {{"zizoId", "self"}})})});
        const KorvanZizoRunResult refused = interpret(recursive);
        QVERIFY(!refused.success);
        QCOMPARE(refused.failedNodeId, QStringLiteral("call"));
        QCOMPARE(refused.errorMessage, QStringLiteral("zizo.run exceeded max call depth: 8"));
        QCOMPARE(refused.executedNodes.size(), 9); // depths 0 to 8

        const KorvanZizoRunResult deep = interpretZizo(m_runner, recursive, firstFlow(recursive), 9, {}, m_handlers);
        QCOMPARE(deep.failedNodeId, QStringLiteral("self"));
        QCOMPARE(deep.errorMessage, QStringLiteral("zizo.run exceeded max call depth: 8"));
        const QJsonObject unnamed{{"nodes", QJsonArray{node("x", "test.step")}}, {"startNodeId", "x"}};
        QCOMPARE(interpretZizo(m_runner, recursive, unnamed, 9, {}, m_handlers).failedNodeId, QStringLiteral("zizo"));
    }

    void runtimeDetailsAndParameters()
    {
        QJsonObject settings{{"runtimeLog", QJsonObject{{"showRuntimeParameters", true}, {"showNodeRuntimeDetails", false}}}};
        QJsonObject profileObject = profile(
            QJsonArray{flow("f", "a", QJsonArray{node("a", "test.step", {}, QJsonObject{{"k", 1}})})}, 2, settings);
        profileObject.insert("defaultZizoId", "f");
        profileObject.insert("assets", QJsonArray{QJsonObject{{"id", "x"}}});
        const QString longText(700, QLatin1Char('w'));
        const KorvanZizoRunResult result = interpret(profileObject, 0, QJsonObject{{"note", longText}});
        QCOMPARE(result.stepDetails.size(), 2);
        const KorvanZizoStepDetail &parameters = result.stepDetails.first();
        QCOMPARE(parameters.nodeId, QStringLiteral("runtime_parameters"));
        QCOMPARE(parameters.nodeType, QStringLiteral("runtime.parameters"));
        QVERIFY(parameters.success);
        QCOMPARE(parameters.actionData["nodeCount"].toInt(), 1);
        QCOMPARE(parameters.actionData["assetCount"].toInt(), 1);
        QCOMPARE(parameters.actionData["runtimeInputCount"].toInt(), 1);
        QCOMPARE(parameters.actionData["profileVersion"], QJsonValue(2));
        QCOMPARE(parameters.actionData["defaultZizoId"], QJsonValue("f"));
        QCOMPARE(parameters.actionSummary.size(), QStringLiteral("zizo=f inputs=").size() + 600);
        QVERIFY(parameters.actionSummary.endsWith("..."));
        QCOMPARE(result.executedNodes, QStringList{"a"});
        QCOMPARE(result.completedNodeCount, 1);
        QVERIFY(!result.nodeOutputs.contains("runtime_parameters"));
        QCOMPARE(m_recorder.steps.first().nodeId, QStringLiteral("runtime_parameters"));
        // Without node runtime details the raw params are not carried.
        QVERIFY(result.stepDetails.at(1).runtimeParams.isEmpty());
        QVERIFY(result.stepDetails.at(1).runtimeLogLevel.isEmpty());
        QCOMPARE(result.stepDetails.at(1).inputData, (QJsonObject{{"k", 1}}));

        // Nested calls never add the parameters detail.
        QCOMPARE(interpret(profileObject, 1).stepDetails.size(), 1);
    }

    void handlerInputsInTheStepDetail_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<bool>("ownInputData");
        QTest::addColumn<bool>("ownRuntimeParams");
        QTest::addColumn<QJsonObject>("handlerInputData");
        QTest::addColumn<QJsonObject>("expectedInputData");
        QTest::addColumn<QJsonObject>("expectedRuntimeParams");
        const QJsonObject snapshot{{"literal", "x"}, {"other", 2}};
        const QJsonObject raw = handlerInputsParams();
        const QJsonObject own{{"inputObjectOnly", 1}};
        const QJsonObject callParams{{"zizoId", "child"}, {"inputs", QJsonObject{{"n", 1}}}};
        QTest::newRow("snapshot") << true << false << false << QJsonObject() << snapshot << raw;
        QTest::newRow("action values laid over the snapshot")
            << true << false << false << QJsonObject{{"other", 3}, {"pressMs", 80}}
            << QJsonObject{{"literal", "x"}, {"other", 3}, {"pressMs", 80}} << raw;
        QTest::newRow("own input object stands") << true << true << false << own << own << raw;
        QTest::newRow("own empty input object stands") << true << true << false << QJsonObject() << QJsonObject() << raw;
        QTest::newRow("own call parameters stand") << true << true << true << callParams << callParams << callParams;
        QTest::newRow("no raw parameters without verbose logging")
            << false << true << true << callParams << callParams << QJsonObject();
    }
    void handlerInputsInTheStepDetail()
    {
        QFETCH(bool, verbose);
        QFETCH(bool, ownInputData);
        QFETCH(bool, ownRuntimeParams);
        QFETCH(QJsonObject, handlerInputData);
        QFETCH(QJsonObject, expectedInputData);
        QFETCH(QJsonObject, expectedRuntimeParams);
        ScriptedStep &script = m_nodes.scripts["a"];
        script.inputData = handlerInputData;
        script.runtimeParams = ownRuntimeParams ? handlerInputData : QJsonObject();
        script.ownInputData = ownInputData;
        script.ownRuntimeParams = ownRuntimeParams;
        const QJsonObject settings{{"runtimeLog", QJsonObject{{"showNodeRuntimeDetails", verbose}}}};
        const KorvanZizoRunResult result = interpret(
            profile(QJsonArray{flow("f", "a", QJsonArray{node("a", "test.step", {}, handlerInputsParams())})}, 2, settings));
        const KorvanZizoStepDetail &step = result.stepDetails.first();
        QCOMPARE(step.inputData, expectedInputData);
        QCOMPARE(step.runtimeParams, expectedRuntimeParams);
    }

    void timesOfAStep()
    {
        m_nodes.scripts["a"].advanceClockMs = 37;
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow("f", "a", QJsonArray{node("a", "test.step")})}));
        const KorvanZizoStepDetail &step = result.stepDetails.first();
        QCOMPARE(step.elapsedMs, 37);
        QVERIFY(step.startedAtMs > 0);
        QVERIFY(step.finishedAtMs >= step.startedAtMs);
        QCOMPARE(step.zizoId, QStringLiteral("f"));
        QCOMPARE(step.runtimeLogLevel, QStringLiteral("verbose"));
    }

    void secretsStayOutOfStepDetails()
    {
        const QString url = QStringLiteral("https://api.example.com/v1/items?token=s3cret&x=1#frag");
        QJsonObject params{{"url", url},
                           {"method", "GET"},
                           {"headers", QJsonArray{QJsonObject{{"name", "Authorization"}, {"value", "Bearer s3cret"}}}}};
        m_nodes.scripts["h"].actionSummary = QStringLiteral("GET ") + url;
        m_nodes.scripts["h"].actionData = QJsonObject{{"url", url}, {"headers", QJsonObject{{"Set-Cookie", "id=s3cret"}}}};
        const KorvanZizoRunResult result = interpret(profile(QJsonArray{flow("f", "h", QJsonArray{node("h", "test.step", {}, params)})}));
        const KorvanZizoStepDetail &step = result.stepDetails.first();
        const QString recorded = QString::fromUtf8(QJsonDocument(stepJson(step)).toJson());
        QVERIFY2(!recorded.contains("s3cret"), qPrintable(recorded));
        QCOMPARE(step.actionSummary, QStringLiteral("GET https://api.example.com/v1/items?<redacted>#frag"));
        QCOMPARE(step.inputData["headers"].toArray().first().toObject(),
                 (QJsonObject{{"name", "Authorization"}, {"value", "<redacted>"}}));
        QCOMPARE(step.runtimeParams["url"].toString(), QStringLiteral("https://api.example.com/v1/items?<redacted>#frag"));
        QVERIFY(!nodeFinishText(m_recorder.steps.first(), false).contains("s3cret"));
        // Later nodes still read what the node produced.
        QCOMPARE(result.nodeOutputs.value("h").data["url"].toString(), url);

        QCOMPARE(redactUrlQueriesInText("see http://a/b?c=d and ftp://x/y?z no ?query here"),
                 QStringLiteral("see http://a/b?<redacted> and ftp://x/y?<redacted> no ?query here"));
    }

    void diagnosticLogsCarryNoSecrets()
    {
        const QString url = QStringLiteral("https://api.example.com/v1/items?token=s3cret");
        QJsonObject params{{"url", url}, {"headers", QJsonArray{QJsonObject{{"name", "X-Key"}, {"value", "s3cret"}}}}};
        m_nodes.scripts["h"].actionSummary = QStringLiteral("GET ") + url;
        m_nodes.scripts["f"] = ScriptedStep::failing(QStringLiteral("Error transferring ") + url);
        QJsonObject delayed = node("h", "test.step", {{"success", "f"}}, params);
        delayed.insert("delayMs", 10);
        const QJsonObject profileObject =
            profile(QJsonArray{flow("f1", "h", QJsonArray{delayed, node("f", "test.step", {}, params)})});

        g_capturedMessages.clear();
        KorvanLogging::setDiagnosticsEnabled(true);
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        const KorvanZizoRunResult result = interpret(profileObject);
        qInstallMessageHandler(previous);
        KorvanLogging::setDiagnosticsEnabled(false);

        QCOMPARE(result.failedNodeId, QStringLiteral("f"));
        const QString logged = g_capturedMessages.join(QLatin1Char('\n'));
        QVERIFY2(logged.contains("automation node start"), qPrintable(logged));
        QVERIFY2(logged.contains("automation node delay"), qPrintable(logged));
        QVERIFY2(logged.contains("automation node finish\n  node: H (h)"), qPrintable(logged));
        QVERIFY2(logged.contains("summary: GET https://api.example.com/v1/items?<redacted>"), qPrintable(logged));
        QVERIFY2(!logged.contains("s3cret"), qPrintable(logged));
        // The failure text the owner shows and logs is redacted as well.
        QCOMPARE(result.stepDetails.last().errorMessage,
                 QStringLiteral("Error transferring https://api.example.com/v1/items?<redacted>"));
        QCOMPARE(result.errorMessage, result.stepDetails.last().errorMessage);

        // Off, nothing is composed at all.
        g_capturedMessages.clear();
        const QtMessageHandler again = qInstallMessageHandler(captureMessage);
        interpret(profileObject);
        qInstallMessageHandler(again);
        QVERIFY(g_capturedMessages.isEmpty());
    }

    void fixtureProfiles_data()
    {
        QTest::addColumn<QString>("profileFile");
        QTest::addColumn<QString>("expectedFile");
        QTest::newRow("legacy wait and tap") << "legacy_wait_and_tap.json" << "legacy_wait_and_tap.expected.json";
        QTest::newRow("operands and unsupported nodes") << "operands_and_unknown.json" << "operands_and_unknown.expected.json";
    }
    void fixtureProfiles()
    {
        QFETCH(QString, profileFile);
        QFETCH(QString, expectedFile);
        const QJsonObject fixture = readFixture(profileFile);
        QVERIFY(!fixture.isEmpty());
        // The fixture scripts what the stubbed node families report per node id.
        const QJsonObject scripts = fixture["scripts"].toObject();
        for (auto it = scripts.constBegin(); it != scripts.constEnd(); ++it) {
            const QJsonObject script = it.value().toObject();
            ScriptedStep step;
            step.outcome = script["outcome"].toInt(OutcomeSuccess);
            step.errorText = script["error"].toString();
            step.actionData = script["actionData"].toObject();
            step.actionSummary = script["summary"].toString();
            m_nodes.scripts.insert(it.key(), step);
        }
        const QJsonObject profileObject = fixture["profile"].toObject();
        QJsonObject flowObject;
        QVERIFY(KorvanZizoRunner::findDefaultZizo(profileObject, &flowObject, nullptr));
        const KorvanZizoRunResult result =
            interpretZizo(m_runner, profileObject, flowObject, 0, fixture["inputs"].toObject(), m_handlers);
        const QJsonObject actual = resultJson(result);
        const QJsonObject expected = readFixture(expectedFile);
        if (actual != expected)
            qWarning().noquote() << QJsonDocument(actual).toJson();
        QCOMPARE(actual, expected);
    }

    void loopingRunStaysBounded()
    {
        // Two nodes of a type the engine does not have, each failing into the
        // other: the loop runs until the owner stops it.
        constexpr int kSteps = 100000;
        const QJsonObject loop = profile(QJsonArray{flow(
            "loop", "a",
            QJsonArray{node("a", "test.unknown", {{"failure", "b"}}, QJsonObject{{"count", QJsonObject{{"source", "literal"}, {"value", 1}}}}),
                       node("b", "test.unknown", {{"failure", "a"}})})});
        KorvanZizoRunner runner;
        qint64 streamed = 0;
        runner.setStepDetailCallback([&streamed](const KorvanZizoStepDetail &) { ++streamed; });
        runner.setStopRequested([&streamed] { return streamed >= kSteps; });
        const qint64 heapBefore = KorvanTest::liveHeapBytes();
        const qint64 cpuBeforeMs = threadCpuMs();
        const KorvanZizoRunResult result = runner.run(loop, {});
        const qint64 elapsedMs = threadCpuMs() - cpuBeforeMs;
        const qint64 heapGrowth = KorvanTest::liveHeapBytes() - heapBefore;
        qInfo() << "100000 steps in" << elapsedMs << "ms of processor time, live heap growth" << heapGrowth / 1024
                << "KiB";

        QVERIFY(result.stopped);
        QCOMPARE(streamed, kSteps);
        QCOMPARE(result.stepDetails.size(), kMaxRetainedStepDetails);
        QCOMPARE(result.droppedStepDetailCount, kSteps - kMaxRetainedStepDetails);
        QCOMPARE(result.executedNodes.size(), kMaxRetainedExecutedNodes);
        QCOMPARE(result.droppedExecutedNodeCount, kSteps - kMaxRetainedExecutedNodes);
        QCOMPARE(result.nodeOutputs.size(), 2);
        // The most recent ones are kept, in order.
        QCOMPARE(result.executedNodes.last(), QStringLiteral("b"));
        QCOMPARE(result.stepDetails.last().nodeId, QStringLiteral("b"));
        QCOMPARE(result.stepDetails.first().nodeId, QStringLiteral("a"));
        QVERIFY2(elapsedMs < KorvanTest::scaledMs(15000), qPrintable(QString::number(elapsedMs)));
        // Keeping all 100000 details would take far more than this.
        QVERIFY2(heapGrowth < 64 * 1024 * 1024, qPrintable(QString::number(heapGrowth)));
    }
};

KORVAN_TEST_MAIN(TestZizoInterpreter)
#include "tst_zizointerpreter.moc"
