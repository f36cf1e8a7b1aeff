#include "ZizoTestSupport.h"

#include "automation/KorvanZizoCallNodes.h"
#include "automation/KorvanZizoFlowReachability.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

QJsonObject parsed(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject outputRef(const QString &nodeId, const QString &path)
{
    return QJsonObject{{"source", "nodeOutput"}, {"nodeId", nodeId}, {"path", path}};
}

// in (zizo.input, optional number n) -> p (test.probe) -> out (zizo.output
// {"call": the probe's call number, "n": n}).
QJsonObject probeFlow(const QString &id = QStringLiteral("child"))
{
    const QJsonObject declarations{{"n", QJsonObject{{"valueType", "number"}, {"required", false}}}};
    const QJsonObject outputs{{"call", QJsonObject{{"value", outputRef("p", "data.call")}}},
                              {"n", QJsonObject{{"value", outputRef("in", "data.inputs.n")}}}};
    return flow(id, "in",
                QJsonArray{node("in", "zizo.input", {{"success", "p"}}, QJsonObject{{"inputs", declarations}}),
                           node("p", "test.probe", {{"success", "out"}}), node("out", "zizo.output", {}, QJsonObject{{"outputs", outputs}})});
}

// The caller: one calling node "call" followed by "after" on success.
QJsonObject callerFlow(const QString &type, const QJsonObject &params)
{
    return flow("main", "call", QJsonArray{node("call", type, {{"success", "after"}}, params), node("after", "test.step")});
}

QJsonObject callProfile(const QString &type, const QJsonObject &params, const QJsonArray &moreFlows = QJsonArray())
{
    QJsonArray flows{callerFlow(type, params), probeFlow()};
    for (const QJsonValue &extra : moreFlows)
        flows.append(extra);
    return profile(flows);
}

} // namespace

class TestZizoCallNodes : public QObject
{
    Q_OBJECT

private:
    FamilyHarness m_harness;
    QList<qint64> m_probeTimes;
    QList<QJsonObject> m_probeInputs;
    std::function<bool(int call)> m_probeSucceeds;

    KorvanZizoStepDetail callStep(const KorvanZizoRunResult &result) const { return stepOf(result, "call"); }

private Q_SLOTS:
    void init()
    {
        m_harness.reset();
        m_probeTimes.clear();
        m_probeInputs.clear();
        m_probeSucceeds = {};
        // A node that counts its calls, sees the run inputs of its flow and
        // succeeds unless told otherwise.
        m_harness.handlers.insert("test.probe", [this](KorvanZizoFlowCall &call, KorvanZizoNodeRun &run) {
            m_probeTimes.append(m_harness.clock->nowMs());
            m_probeInputs.append(call.runInputs);
            const int number = int(m_probeTimes.size());
            run.step.actionData.insert("call", number);
            if (!m_probeSucceeds || m_probeSucceeds(number))
                run.succeed();
            else
                run.fail(QStringLiteral("probe failed"));
        });
    }

    void callableFlows_data()
    {
        QTest::addColumn<QByteArray>("zizo");
        QTest::addColumn<bool>("callable");
        QTest::newRow("executable start") << QByteArray(R"({"startNodeId": "a", "nodes": [{"id": "a", "type": "pointer.tap"}]})") << true;
        QTest::newRow("inputs leading to an action")
            << QByteArray(R"({"startNodeId": " in ", "nodes": [{"id": "in", "type": "zizo.input", "transitions": {"success": "in2"}},
                {"id": "in2", "type": " zizo.input ", "transitions": {"success": " tap "}}, {"id": "tap", "type": "pointer.tap"}]})")
            << true;
        QTest::newRow("inputs only") << QByteArray(R"({"startNodeId": "in", "nodes": [{"id": "in", "type": "zizo.input", "transitions": {"success": "in2"}},
                {"id": "in2", "type": "zizo.input"}]})") << false;
        QTest::newRow("input without success") << QByteArray(R"({"startNodeId": "in", "nodes": [{"id": "in", "type": "zizo.input"}, {"id": "x", "type": "zizo.output"}]})") << false;
        QTest::newRow("untyped nodes pass on")
            << QByteArray(R"({"startNodeId": "a", "nodes": [{"id": "a", "transitions": {"x": "b"}}, {"id": "b", "type": "zizo.output"}]})") << true;
        QTest::newRow("cycle of inputs") << QByteArray(R"({"startNodeId": "a", "nodes": [{"id": "a", "type": "zizo.input", "transitions": {"success": "b"}},
                {"id": "b", "type": "zizo.input", "transitions": {"success": "a", "failure": 7}}]})") << false;
        QTest::newRow("later duplicate counts") << QByteArray(R"({"startNodeId": "a", "nodes": [{"id": "a", "type": "pointer.tap"}, {"id": "a", "type": "zizo.input"}]})") << false;
        QTest::newRow("missing start") << QByteArray(R"({"startNodeId": "gone", "nodes": [{"id": "a", "type": "pointer.tap"}]})") << false;
        QTest::newRow("empty start") << QByteArray(R"({"nodes": [{"id": "a", "type": "pointer.tap"}]})") << false;
    }
    void callableFlows()
    {
        QFETCH(QByteArray, zizo);
        QFETCH(bool, callable);
        QCOMPARE(isZizoCallable(parsed(zizo)), callable);
    }

    void callInputs_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<QString>("error");
        QTest::newRow("no inputs") << QByteArray("{}") << QByteArray("{}") << "";
        QTest::newRow("null inputs") << QByteArray(R"({"inputs": null})") << QByteArray("{}") << "";
        QTest::newRow("fields resolved")
            << QByteArray(R"({"inputMode": " fields ", "inputs": {" n ": {"source": "nodeOutput", "nodeId": "scan", "path": "data.count"}, "t": "x"}})")
            << QByteArray(R"({"n": 3, "t": "x"})") << "";
        QTest::newRow("absent mode ignores inputObject") << QByteArray(R"({"inputObject": {"a": 1}})") << QByteArray("{}") << "";
        QTest::newRow("object mode") << QByteArray(R"({"inputMode": "object", "inputObject": {"source": "nodeOutput", "nodeId": "scan", "path": "data"}})")
                                     << QByteArray(R"({"count": 3})") << "";
        QTest::newRow("mode is exact") << QByteArray(R"({"inputMode": "Object"})") << QByteArray() << "zizo inputMode is invalid: Object";
        QTest::newRow("object must be an object") << QByteArray(R"({"inputMode": "object", "inputObject": [1]})") << QByteArray()
                                                  << "zizo inputObject must resolve to an object";
        QTest::newRow("inputs not an object") << QByteArray(R"({"inputs": [1]})") << QByteArray() << "zizo inputs must be an object";
        QTest::newRow("empty name") << QByteArray(R"({"inputs": {" ": 1}})") << QByteArray() << "zizo input name is empty";
        QTest::newRow("dotted name") << QByteArray(R"({"inputs": {"a.b": 1}})") << QByteArray() << "zizo input name must not contain dot: a.b";
        QTest::newRow("operand error") << QByteArray(R"({"inputs": {"a": {"source": "nodeOutput", "nodeId": "gone", "path": "data"}}})")
                                       << QByteArray() << "Referenced node output is missing: gone";
    }
    void callInputs()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, inputs);
        QFETCH(QString, error);
        KorvanZizoNodeOutputTable outputs;
        outputs.insert("scan", KorvanZizoNodeOutput{"scan", StatusSuccess, QJsonObject{{"count", 3}}, {}, {}});
        QJsonObject built;
        QString failure;
        QCOMPARE(resolveCallInputs(parsed(params), outputs, &built, &failure), error.isEmpty());
        QCOMPARE(failure, error);
        if (error.isEmpty())
            QCOMPARE(built, parsed(inputs));
    }

    void shownCallParams()
    {
        const QJsonObject inputs{{"n", 1}};
        QCOMPARE(callParamsWithInputs(parsed(R"({"zizoId": "c", "inputs": {"n": {"source": "literal", "value": 1}}, "inputObject": 5})"), inputs),
                 (QJsonObject{{"zizoId", "c"}, {"inputs", inputs}}));
        QCOMPARE(callParamsWithInputs(parsed(R"({"inputMode": " object", "inputs": {}, "inputObject": {"source": "literal"}})"), inputs),
                 (QJsonObject{{"inputMode", " object"}, {"inputObject", inputs}}));
    }

    void zizoRunCallsOnce()
    {
        const QJsonObject params{{"zizoId", " child "}, {"inputs", QJsonObject{{"n", QJsonObject{{"source", "literal"}, {"value", 4}}}}}};
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.run", params));
        QVERIFY(result.success);
        QCOMPARE(result.executedNodes, (QStringList{"call", "in", "p", "out", "after"}));
        QCOMPARE(result.completedNodeCount, 5);
        const KorvanZizoStepDetail step = callStep(result);
        QCOMPARE(step.actionSummary, QStringLiteral("zizoId=child"));
        QCOMPARE(step.actionData, (QJsonObject{{"zizoId", "child"},
                                               {"zizoName", "child flow"},
                                               {"childStepDetailCount", 3},
                                               {"inputs", QJsonObject{{"n", 4}}},
                                               {"outputs", QJsonObject{{"call", 1}, {"n", 4}}}}));
        const QJsonObject shown{{"zizoId", " child "}, {"inputs", QJsonObject{{"n", 4}}}};
        QCOMPARE(step.inputData, shown);
        QCOMPARE(step.runtimeParams, shown);
        // The nested records follow the calling node's own, one depth deeper.
        QStringList recorded;
        for (const KorvanZizoStepDetail &detail : result.stepDetails)
            recorded << detail.nodeId + "@" + QString::number(detail.callDepth);
        QCOMPARE(recorded, (QStringList{"call@0", "in@1", "p@1", "out@1", "after@0"}));
        QCOMPARE(result.nodeOutputs.value("p").data["call"].toInt(), 1);
        // The caller's own output table is not the callee's.
        QVERIFY(result.outputs.isEmpty());
        QCOMPARE(m_probeInputs, (QList<QJsonObject>{QJsonObject{{"n", 4}}}));
    }

    void zizoRunFailures_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("executed");
        const QStringList callOnly{"call"};
        QTest::newRow("target only reaches its entry")
            << QByteArray(R"({"zizoId": "entryOnly"})")
            << "zizo.run target Zizo has no executable node connected to Entry and cannot be called: entryOnly" << callOnly;
        QTest::newRow("inputMode is exact") << QByteArray(R"({"zizoId": "child", "inputMode": "Object"})")
                                            << "zizo inputMode is invalid: Object" << callOnly;
        QTest::newRow("missing target") << QByteArray(R"({"zizoId": "nope"})") << "zizo.run target flow is missing: nope" << callOnly;
        QTest::newRow("empty id") << QByteArray(R"({"zizoId": " "})") << "zizo.run zizoId is empty" << callOnly;
        QTest::newRow("failing child") << QByteArray(R"({"zizoId": "child"})") << "probe failed"
                                       << QStringList{"call", "in", "p"};
        QTest::newRow("child input refused") << QByteArray(R"({"zizoId": "child", "inputs": {"n": "five"}})")
                                             << "zizo.input default/input type mismatch for n" << QStringList{"call", "in"};
    }
    void zizoRunFailures()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(QStringList, executed);
        m_probeSucceeds = [](int) { return false; };
        const QJsonObject entryOnly =
            flow("entryOnly", "in", QJsonArray{node("in", "zizo.input", {}, QJsonObject{{"inputs", QJsonObject()}}),
                                               node("lonely", "test.step")});
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.run", parsed(params), QJsonArray{entryOnly}));
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.failedNodeId, QStringLiteral("call"));
        QCOMPARE(result.executedNodes, executed);
    }

    void outputsWrittenBeforeAFailureReachTheCaller()
    {
        const QJsonObject partial = flow(
            "partial", "out",
            QJsonArray{node("out", "zizo.output", {},
                            QJsonObject{{"outputMode", "object"},
                                        {"outputObject", QJsonObject{{"source", "literal"}, {"value", QJsonObject{{"a", 1}, {"b.c", 2}}}}}})});
        const KorvanZizoRunResult result =
            m_harness.run(callProfile("zizo.run", QJsonObject{{"zizoId", "partial"}}, QJsonArray{partial}));
        QCOMPARE(result.errorMessage, QStringLiteral("zizo.output object field name is invalid: b.c"));
        QCOMPARE(callStep(result).actionData["outputs"].toObject(), (QJsonObject{{"a", 1}}));
    }

    void calleesHaveTheirOwnVariables()
    {
        const QJsonObject vars = flow(
            "vars", "g",
            QJsonArray{node("g", "var.get", {{"success", "s"}}, QJsonObject{{"name", "x"}}),
                       node("s", "var.set", {}, QJsonObject{{"name", "x"}, {"value", "child"}})});
        const QJsonObject main = flow(
            "main", "set",
            QJsonArray{node("set", "var.set", {{"success", "call"}}, QJsonObject{{"name", "x"}, {"value", 1}}),
                       node("call", "zizo.run", {{"success", "read"}}, QJsonObject{{"zizoId", "vars"}}),
                       node("read", "var.get", {}, QJsonObject{{"name", "x"}})});
        const KorvanZizoRunResult result = m_harness.run(profile(QJsonArray{main, vars}));
        QVERIFY(result.success);
        QCOMPARE(stepOf(result, "g").actionData["exists"].toBool(), false);
        QCOMPARE(stepOf(result, "read").actionData["value"], QJsonValue(1));
    }

    void zizoRepeat_data()
    {
        QTest::addColumn<QJsonValue>("times");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("summary");
        QTest::newRow("text count") << QJsonValue("3") << 3 << "" << "zizoId=child times=3";
        QTest::newRow("nearly whole") << QJsonValue(2.0000000000001) << 2 << "" << "zizoId=child times=2.0000000000001";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0 << "" << "zizoId=child times=0";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0 << "" << "zizoId=child times=0";
        QTest::newRow("zero") << QJsonValue(0) << 0 << "" << "zizoId=child times=0";
        QTest::newRow("fraction") << QJsonValue(2.5) << 0 << "zizo.repeat times must be a non-negative integer: 2.5"
                                  << "zizoId=child times=2.5";
        QTest::newRow("negative") << QJsonValue(-1) << 0 << "zizo.repeat times must be a non-negative integer: -1"
                                  << "zizoId=child times=-1";
        QTest::newRow("past 32 bits") << QJsonValue(1e10) << 0 << "zizo.repeat times must be a non-negative integer: 10000000000"
                                      << "zizoId=child times=10000000000";
        QTest::newRow("not numeric") << QJsonValue("abc") << 0 << "zizo.repeat times is not numeric: abc"
                                     << "zizoId=child times=abc";
    }
    void zizoRepeat()
    {
        QFETCH(QJsonValue, times);
        QFETCH(int, calls);
        QFETCH(QString, error);
        QFETCH(QString, summary);
        QJsonObject params{{"zizoId", "child"}, {"inputs", QJsonObject{{"n", 7}}}};
        if (!times.isUndefined())
            params.insert("times", times);
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.repeat", params));
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(m_probeTimes.size(), calls);
        const KorvanZizoStepDetail step = callStep(result);
        QCOMPARE(step.actionSummary, summary);
        if (error.isEmpty()) {
            QJsonArray outputs;
            for (int i = 1; i <= calls; ++i)
                outputs.append(QJsonObject{{"call", i}, {"n", 7}});
            QCOMPARE(step.actionData, (QJsonObject{{"zizoId", "child"}, {"times", calls}, {"iterations", calls}, {"outputs", outputs}}));
            QCOMPARE(result.executedNodes.last(), QStringLiteral("after"));
        } else {
            QVERIFY(step.actionData.isEmpty());
        }
    }

    void zizoRepeatStopsAtTheFirstFailedCall()
    {
        m_probeSucceeds = [](int call) { return call != 2; };
        const KorvanZizoRunResult result =
            m_harness.run(callProfile("zizo.repeat", QJsonObject{{"zizoId", "child"}, {"times", 5}}));
        QCOMPARE(result.errorMessage, QStringLiteral("probe failed"));
        QCOMPARE(m_probeTimes.size(), 2);
        const KorvanZizoStepDetail step = callStep(result);
        QCOMPARE(step.actionData["iterations"].toInt(), 1);
        QCOMPARE(step.actionData["outputs"].toArray(),
                 (QJsonArray{QJsonObject{{"call", 1}, {"n", 0}}, QJsonObject()}));

        // Counting to 0 still needs a target.
        const KorvanZizoRunResult missing = m_harness.run(callProfile("zizo.repeat", QJsonObject{{"zizoId", "nope"}}));
        QCOMPARE(missing.errorMessage, QStringLiteral("zizo.run target flow is missing: nope"));
    }

    void zizoUntilTimesOut()
    {
        m_probeSucceeds = [](int) { return false; };
        const KorvanZizoRunResult result = m_harness.run(callProfile(
            "zizo.until", QJsonObject{{"zizoId", "child"}, {"timeoutMs", 1000}, {"intervalMs", 400}}));
        QCOMPARE(result.errorMessage, QStringLiteral("zizo.until timed out after 1000 ms: child"));
        QCOMPARE(m_probeTimes, (QList<qint64>{1000, 1400, 1800})); // the fake clock starts at 1000
        const KorvanZizoStepDetail step = callStep(result);
        QCOMPARE(step.actionSummary, QStringLiteral("zizoId=child targetStatus=success intervalMs=400 timeoutMs=1000"));
        QCOMPARE(step.actionData["attempts"].toInt(), 3);
        QCOMPARE(step.actionData["timedOut"].toBool(), true);
        QCOMPARE(step.actionData["outputs"].toObject(), QJsonObject());
        QCOMPARE(step.actionData["attemptOutputs"].toArray().size(), 3);
        QCOMPARE(step.inputData, (QJsonObject{{"zizoId", "child"}, {"timeoutMs", 1000}, {"intervalMs", 400}, {"inputs", QJsonObject()}}));
    }

    void zizoUntilLimits_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("succeedFrom"); // the first probe call that succeeds; 0: none
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("summary");
        QTest::newRow("maxAttempts") << QByteArray(R"({"maxAttempts": 3})") << 0 << 3
                                     << "zizo.until reached maxAttempts 3: child"
                                     << "zizoId=child targetStatus=success intervalMs=500 timeout=infinite maxAttempts=3";
        QTest::newRow("success on the third") << QByteArray(R"({"intervalMs": 10})") << 3 << 3 << ""
                                              << "zizoId=child targetStatus=success intervalMs=10 timeout=infinite";
        QTest::newRow("waiting for a failure") << QByteArray(R"({"targetStatus": " FAILURE ", "maxAttempts": 5})") << 1 << 1
                                               << "probe succeeded first" << "";
        QTest::newRow("bad target text") << QByteArray(R"({"targetStatus": "Maybe"})") << 0 << 0
                                         << "zizo.until targetStatus must be success or failure: maybe"
                                         << "zizoId=child targetStatus=maybe intervalMs=500 timeout=infinite";
        QTest::newRow("bad target kind") << QByteArray(R"({"targetStatus": 1})") << 0 << 0
                                         << "zizo.until targetStatus must be success or failure" << "";
        QTest::newRow("fractional attempts") << QByteArray(R"({"maxAttempts": 2.5})") << 0 << 0
                                             << "zizo.until maxAttempts must be a non-negative integer: 2.5" << "";
        QTest::newRow("negative attempts") << QByteArray(R"({"maxAttempts": -1})") << 0 << 0
                                           << "zizo.until maxAttempts must be a non-negative integer: -1" << "";
        QTest::newRow("text attempts") << QByteArray(R"({"maxAttempts": "3"})") << 0 << 0
                                       << "zizo.until maxAttempts must be a non-negative integer" << "";
        QTest::newRow("zero interval") << QByteArray(R"({"intervalMs": 0.5})") << 0 << 0
                                       << "zizo.until intervalMs must be positive: 0"
                                       << "zizoId=child targetStatus=success intervalMs=0 timeout=infinite";
        QTest::newRow("huge interval looks ahead")
            << QByteArray(R"({"intervalMs": 1e300, "timeoutMs": 1000})") << 0 << 1 << "zizo.until timed out after 1000 ms: child"
            << "zizoId=child targetStatus=success intervalMs=9223372036854775807 timeoutMs=1000";
    }
    void zizoUntilLimits()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, succeedFrom);
        QFETCH(int, calls);
        QFETCH(QString, error);
        QFETCH(QString, summary);
        m_probeSucceeds = [succeedFrom](int call) { return succeedFrom > 0 && call >= succeedFrom; };
        QJsonObject callParams = parsed(params);
        callParams.insert("zizoId", "child");
        const bool waitingForFailure = error == QLatin1String("probe succeeded first");
        if (waitingForFailure)
            m_probeSucceeds = [](int call) { return call > 1; };
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.until", callParams));
        QCOMPARE(m_probeTimes.size(), calls);
        const KorvanZizoStepDetail step = callStep(result);
        if (!summary.isEmpty())
            QCOMPARE(step.actionSummary, summary);
        if (waitingForFailure || error.isEmpty()) {
            QVERIFY(result.success);
            QCOMPARE(step.actionData["attempts"].toInt(), calls);
            const QJsonObject matched = waitingForFailure ? QJsonObject() : QJsonObject{{"call", calls}, {"n", 0}};
            QCOMPARE(step.actionData["outputs"].toObject(), matched);
            if (waitingForFailure)
                QCOMPARE(step.actionData["targetStatus"].toString(), QStringLiteral("failure"));
        } else {
            QCOMPARE(result.errorMessage, error);
        }
    }

    void zizoUntilPausesThroughTheSleepService()
    {
        QList<qint64> slept;
        m_harness.runner.setSleepExecutor([&slept](qint64 ms) { slept.append(ms); });
        m_probeSucceeds = [](int) { return false; };
        const KorvanZizoRunResult result =
            m_harness.run(callProfile("zizo.until", QJsonObject{{"zizoId", "child"}, {"intervalMs", 250}, {"timeoutMs", 600}}));
        // The service's pauses count as waited even though no clock moved.
        QCOMPARE(slept, (QList<qint64>{250, 250}));
        QCOMPARE(m_probeTimes.size(), 3);
        QCOMPARE(result.errorMessage, QStringLiteral("zizo.until timed out after 600 ms: child"));
        QVERIFY(m_harness.clock->sleeps().isEmpty());
    }

    void zizoForEach()
    {
        const QJsonObject echo = flow(
            "echo", "in",
            QJsonArray{node("in", "zizo.input", {{"success", "out"}},
                            QJsonObject{{"inputs", QJsonObject{{"item", QJsonObject()}, {"index", QJsonObject{{"valueType", "number"}}},
                                                               {"length", QJsonObject{{"valueType", "number"}}},
                                                               {"tag", QJsonObject{{"valueType", "string"}}}}}}),
                       node("out", "zizo.output", {}, QJsonObject{{"outputObject", outputRef("in", "data.inputs")}})});
        const QJsonObject params{{"zizoId", "echo"},
                                 {"array", QJsonObject{{"source", "literal"}, {"value", QJsonArray{10, 20}}}},
                                 {"inputs", QJsonObject{{"tag", "x"}, {"index", 99}}}};
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.forEach", params, QJsonArray{echo}));
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        const KorvanZizoStepDetail step = callStep(result);
        QCOMPARE(step.actionSummary, QStringLiteral("zizoId=echo"));
        QCOMPARE(step.actionData["length"].toInt(), 2);
        QCOMPARE(step.actionData["iterations"].toInt(), 2);
        QCOMPARE(step.actionData["outputs"].toArray(),
                 (QJsonArray{QJsonObject{{"item", 10}, {"index", 0}, {"length", 2}, {"tag", "x"}},
                             QJsonObject{{"item", 20}, {"index", 1}, {"length", 2}, {"tag", "x"}}}));
        // forEach keeps the usual parameter snapshot.
        QCOMPARE(step.inputData["array"].toArray(), (QJsonArray{10, 20}));

        const KorvanZizoRunResult empty = m_harness.run(callProfile(
            "zizo.forEach", QJsonObject{{"zizoId", "echo"}, {"array", QJsonArray()}}, QJsonArray{echo}));
        QVERIFY(empty.success);
        QCOMPARE(callStep(empty).actionData, (QJsonObject{{"zizoId", "echo"}, {"length", 0}, {"iterations", 0}, {"outputs", QJsonArray()}}));

        const KorvanZizoRunResult notArray =
            m_harness.run(callProfile("zizo.forEach", QJsonObject{{"zizoId", "echo"}, {"array", "abc"}}, QJsonArray{echo}));
        QCOMPARE(notArray.errorMessage, QStringLiteral("zizo.forEach source is not an array"));

        m_probeSucceeds = [](int call) { return call != 2; };
        const KorvanZizoRunResult failing = m_harness.run(
            callProfile("zizo.forEach", QJsonObject{{"zizoId", "child"}, {"array", QJsonArray{1, 2, 3}}}));
        QCOMPARE(failing.errorMessage, QStringLiteral("probe failed"));
        QCOMPARE(callStep(failing).actionData["iterations"].toInt(), 1);
        QCOMPARE(callStep(failing).actionData["outputs"].toArray().size(), 2);
    }

    void selfCallIsStoppedByDepth()
    {
        const QJsonObject self =
            flow("self", "call", QJsonArray{node("call", "zizo.run", {}, QJsonObject{{"zizoId", "self"}})});
        const KorvanZizoRunResult result = m_harness.run(profile(QJsonArray{self}));
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, QStringLiteral("zizo.run exceeded max call depth: 8"));
        QCOMPARE(result.executedNodes.size(), 9);
    }

    void stopTwoCallsDeepEndsEveryCaller()
    {
        const QJsonObject mid = flow("mid", "c2", QJsonArray{node("c2", "zizo.run", {{"success", "midAfter"}}, QJsonObject{{"zizoId", "leaf"}}),
                                                             node("midAfter", "test.step")});
        const QJsonObject leaf = flow("leaf", "s", QJsonArray{node("s", "zizo.stop", {{"success", "leafAfter"}}), node("leafAfter", "test.step")});
        for (const char *type : {"zizo.run", "zizo.repeat", "zizo.forEach", "zizo.until"}) {
            QJsonObject params{{"zizoId", "mid"}, {"times", 3}, {"array", QJsonArray{1, 2}}};
            const KorvanZizoRunResult result = m_harness.run(callProfile(type, params, QJsonArray{mid, leaf}));
            QVERIFY2(result.success, qPrintable(type));
            QVERIFY(result.endAutomationRequested);
            QCOMPARE(result.executedNodes, (QStringList{"call", "c2", "s"}));
        }
    }

    void stoppedChildStopsTheCaller()
    {
        int checks = 0;
        // Stop before the child's second node.
        m_harness.runner.setStopRequested([&checks] { return ++checks >= 4; });
        const KorvanZizoRunResult result = m_harness.run(callProfile("zizo.run", QJsonObject{{"zizoId", "child"}}));
        QVERIFY(result.stopped);
        QCOMPARE(result.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(result.failedNodeId, QStringLiteral("call"));
        QCOMPARE(result.nodeOutputs.value("call").status, int(StatusStopped));
    }

    void stopDuringARealPauseIsQuick()
    {
        KorvanZizoRunner runner;
        std::atomic<bool> stop{false};
        std::atomic<qint64> stopAskedAtNs{0};
        runner.setStopRequested([&stop] { return stop.load(); });
        KorvanZizoNodeHandlers handlers = m_harness.handlers;
        handlers.insert("test.probe", [this](KorvanZizoFlowCall &, KorvanZizoNodeRun &run) {
            ++m_probeCallsSeen;
            run.fail("not yet");
        });
        m_probeCallsSeen = 0;
        const QJsonObject profileObject = callProfile("zizo.until", QJsonObject{{"zizoId", "child"}, {"intervalMs", 600000}});
        std::thread stopper([&] {
            while (m_probeCallsSeen.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            stopAskedAtNs = std::chrono::steady_clock::now().time_since_epoch().count();
            stop = true;
        });
        const KorvanZizoRunResult result =
            interpretZizo(runner, profileObject, profileObject["flows"].toArray().first().toObject(), 0, {}, handlers);
        const qint64 endedAtNs = std::chrono::steady_clock::now().time_since_epoch().count();
        stopper.join();
        QVERIFY(result.stopped);
        QCOMPARE(result.errorMessage, QStringLiteral("Automation stopped by user"));
        const qint64 reactionMs = (endedAtNs - stopAskedAtNs.load()) / 1000000;
        QVERIFY2(reactionMs < KorvanTest::scaledMs(100), qPrintable(QString::number(reactionMs)));
    }

    void unlimitedUntilStaysBounded()
    {
        // Every attempt of the child is two light steps, the second failing;
        // the owner stops the run after 200000 of them. Pauses go to a sleep
        // service that returns at once.
        constexpr qint64 kSteps = 200000;
        constexpr qint64 kStepsPerAttempt = 2;
        m_harness.nodes.scripts["fails"] = ScriptedStep::failing("not yet");
        const QJsonObject twice =
            flow("twice", "passes", QJsonArray{node("passes", "test.step", {{"success", "fails"}}), node("fails", "test.step")});
        const QJsonObject main =
            flow("main", "call", QJsonArray{node("call", "zizo.until", {}, QJsonObject{{"zizoId", "twice"}, {"intervalMs", 1}})});
        const QJsonObject profileObject = profile(QJsonArray{main, twice});
        KorvanZizoRunner &runner = m_harness.runner;
        runner.setBeforeNodeCallback({});
        runner.setNodeStartedCallback({});
        runner.setSleepExecutor([](qint64) {});
        qint64 streamed = 0;
        KorvanZizoStepDetail until;
        runner.setStepDetailCallback([&streamed, &until](const KorvanZizoStepDetail &step) {
            if (step.nodeId == QLatin1String("call"))
                until = step;
            ++streamed;
        });
        runner.setStopRequested([&streamed] { return streamed >= kSteps; });
        QElapsedTimer timer;
        timer.start();
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        qInfo() << kSteps << "nested steps in" << timer.elapsed() << "ms";
        QVERIFY(result.stopped);
        QCOMPARE(result.errorMessage, QStringLiteral("Automation stopped by user"));
        // The latest details are kept: the until node's own and the nested
        // ones after it, minus the oldest.
        QCOMPARE(result.stepDetails.size(), kMaxRetainedStepDetails);
        QCOMPARE(result.droppedStepDetailCount, kSteps + 1 - kMaxRetainedStepDetails);
        QCOMPARE(result.executedNodes.size(), kMaxRetainedExecutedNodes);
        QCOMPARE(result.droppedExecutedNodeCount, kSteps + 1 - kMaxRetainedExecutedNodes);
        QCOMPARE(result.stepDetails.last().nodeId, QStringLiteral("fails"));
        QCOMPARE(until.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(until.actionData["attempts"].toInt(), int(kSteps / kStepsPerAttempt));
        QCOMPARE(until.actionData["attemptOutputs"].toArray().size(), kMaxRetainedCallOutputs);
    }

private:
    std::atomic<int> m_probeCallsSeen{0};
};

KORVAN_TEST_MAIN(TestZizoCallNodes)
#include "tst_zizocallnodes.moc"
