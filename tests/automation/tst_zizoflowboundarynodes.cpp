#include "ZizoTestSupport.h"

#include "automation/KorvanZizoFlowBoundaryNodes.h"
#include "support/KorvanTestMain.h"

#include <limits>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

QJsonValue parsedValue(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

} // namespace

class TestZizoFlowBoundaryNodes : public QObject
{
    Q_OBJECT

private:
    FamilyHarness m_harness;

private Q_SLOTS:
    void init() { m_harness.reset(); }

    void zizoInput_data()
    {
        QTest::addColumn<QByteArray>("declarations");
        QTest::addColumn<QByteArray>("runInputs");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("expected"); // the input object built, also up to a failure
        QTest::addColumn<QString>("summary");
        QTest::newRow("required by default") << QByteArray(R"({"count": {"valueType": "number"}})") << QByteArray("{}")
                                             << "zizo.input missing input: count" << QByteArray("{}") << "";
        QTest::newRow("optional takes the type default")
            << QByteArray(R"({"count": {"valueType": "number", "required": false}})") << QByteArray("{}") << ""
            << QByteArray(R"({"count": 0})") << "inputs=count";
        QTest::newRow("optional with a default")
            << QByteArray(R"({"count": {"valueType": "number", "required": false, "default": 5}})") << QByteArray("{}")
            << "" << QByteArray(R"({"count": 5})") << "inputs=count";
        QTest::newRow("no conversion of a text number")
            << QByteArray(R"({"count": {"valueType": "number"}})") << QByteArray(R"({"count": "5"})")
            << "zizo.input default/input type mismatch for count" << QByteArray("{}") << "";
        QTest::newRow("a point has no width") << QByteArray(R"({"p": {"valueType": "point"}})")
                                              << QByteArray(R"({"p": {"x": 0.5, "y": 0.5, "width": 0.1}})")
                                              << "zizo.input default/input type mismatch for p" << QByteArray("{}") << "";
        QTest::newRow("pointOrRect looks at x and y only")
            << QByteArray(R"({"p": {"valueType": "pointOrRect"}})") << QByteArray(R"({"p": {"x": 0.5, "y": 0.5, "width": 0.1}})")
            << "" << QByteArray(R"({"p": {"x": 0.5, "y": 0.5, "width": 0.1}})") << "inputs=p";
        QTest::newRow("rect past the right edge") << QByteArray(R"({"r": {"valueType": "rect"}})")
                                                  << QByteArray(R"({"r": {"x": 0.2, "y": 0.2, "width": 0.9, "height": 0.5}})")
                                                  << "zizo.input default/input type mismatch for r" << QByteArray("{}") << "";
        QTest::newRow("optional pointOrRect without default")
            << QByteArray(R"({"p": {"valueType": "pointOrRect", "required": false}})") << QByteArray("{}")
            << "zizo.input default/input type mismatch for p" << QByteArray("{}") << "";
        QTest::newRow("type names are exact") << QByteArray(R"({"n": {"valueType": "Number"}})") << QByteArray(R"({"n": 1})")
                                              << "zizo.input default/input type mismatch for n" << QByteArray("{}") << "";
        QTest::newRow("boolean is not bool") << QByteArray(R"({"b": {"valueType": "boolean"}})") << QByteArray(R"({"b": true})")
                                             << "zizo.input default/input type mismatch for b" << QByteArray("{}") << "";
        QTest::newRow("names in order, others dropped, null supplied")
            << QByteArray(R"({"b": {"valueType": "bool", "required": false}, " a ": {}})")
            << QByteArray(R"({"a": null, "extra": 1})") << "" << QByteArray(R"({"a": null, "b": false})") << "inputs=a,b";
        QTest::newRow("no declarations") << QByteArray("{}") << QByteArray(R"({"x": 1})") << "" << QByteArray("{}")
                                         << "inputs=";
        QTest::newRow("first failure keeps what was built")
            << QByteArray(R"({"a": {"valueType": "string"}, "b": {"valueType": "array"}})") << QByteArray(R"({"a": "t"})")
            << "zizo.input missing input: b" << QByteArray(R"({"a": "t"})") << "";
        QTest::newRow("inputs not an object") << QByteArray("[]") << QByteArray("{}") << "zizo.input inputs must be an object"
                                              << QByteArray("{}") << "";
        QTest::newRow("empty name") << QByteArray(R"({" ": {}})") << QByteArray("{}") << "zizo.input input name is empty"
                                    << QByteArray("{}") << "";
        QTest::newRow("dotted name") << QByteArray(R"({"a.b": {}})") << QByteArray("{}")
                                     << "zizo.input input name must not contain dot: a.b" << QByteArray("{}") << "";
        QTest::newRow("declaration not an object") << QByteArray(R"({"a": "number"})") << QByteArray("{}")
                                                   << "zizo.input declaration must be an object: a" << QByteArray("{}") << "";
    }
    void zizoInput()
    {
        QFETCH(QByteArray, declarations);
        QFETCH(QByteArray, runInputs);
        QFETCH(QString, error);
        QFETCH(QByteArray, expected);
        QFETCH(QString, summary);
        const QJsonObject input = node("in", "zizo.input", {{"success", "next"}},
                                       QJsonObject{{"inputs", parsedValue(declarations)}});
        const QJsonObject profileObject = profile(QJsonArray{flow("f", "in", QJsonArray{input, node("next", "test.step")})});
        const KorvanZizoRunResult result = m_harness.run(profileObject, QJsonDocument::fromJson(runInputs).object());
        const KorvanZizoStepDetail step = stepOf(result, "in");
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.success, error.isEmpty());
        QCOMPARE(step.inputData, QJsonDocument::fromJson(expected).object());
        QCOMPARE(step.actionSummary, summary);
        if (error.isEmpty()) {
            QCOMPARE(step.actionData,
                     (QJsonObject{{"zizoId", "f"}, {"zizoName", "f flow"}, {"inputs", QJsonDocument::fromJson(expected).object()}}));
            QCOMPARE(result.nodeOutputs.value("in").data["inputs"].toObject(), QJsonDocument::fromJson(expected).object());
            QCOMPARE(result.executedNodes, (QStringList{"in", "next"}));
        }
    }

    void valueTypeDefaults()
    {
        for (const char *type : {"any", "bool", "string", "number", "object", "array", "point", "rect"})
            QVERIFY2(valueMatchesType(defaultValueForType(type), type), type);
        QCOMPARE(defaultValueForType("point"), QJsonValue(QJsonObject{{"x", 0.5}, {"y", 0.5}}));
        QCOMPARE(defaultValueForType("pointOrRect"), QJsonValue(QString()));
        QVERIFY(!valueMatchesType(defaultValueForType("pointOrRect"), "pointOrRect"));
        QVERIFY(valueMatchesType(QJsonObject{{"x", 0.1}, {"y", 0.1}, {"width", 0.5}, {"height", 0.5}}, "pointOrRect"));
        QVERIFY(!valueMatchesType(QJsonObject{{"x", "0.5"}, {"y", 0.5}}, "point"));
        QVERIFY(!valueMatchesType(QJsonObject{{"x", 1.5}, {"y", 0.5}}, "point"));
    }

    void zizoOutput_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("outputs"); // the flow's output table afterwards
        QTest::addColumn<QString>("summary");
        QTest::newRow("object mode keeps names written before a bad one")
            << QByteArray(R"({"outputMode": "object", "outputObject": {"source": "literal", "value": {"a": 1, "b.c": 2}}})")
            << "zizo.output object field name is invalid: b.c" << QByteArray(R"({"a": 1})") << "";
        QTest::newRow("object mode without a mode") << QByteArray(R"({"outputObject": {"source": "nodeOutput", "nodeId": "scan", "path": "data"}})")
                                                    << "" << QByteArray(R"({"count": 3, "type": "test.step"})")
                                                    << "outputs=count,type";
        QTest::newRow("both keys select fields mode")
            << QByteArray(R"({"outputObject": {"a": 1}, "outputs": {"n": {"value": {"source": "nodeOutput", "nodeId": "scan", "path": "data.count"}}}})")
            << "" << QByteArray(R"({"n": 3})") << "outputs=n";
        QTest::newRow("object must resolve to an object") << QByteArray(R"({"outputMode": "object", "outputObject": [1]})")
                                                          << "zizo.output outputObject must resolve to an object"
                                                          << QByteArray("{}") << "";
        QTest::newRow("empty object") << QByteArray(R"({"outputMode": "object", "outputObject": {"source": "literal", "value": {}}})")
                                      << "zizo.output outputObject must contain at least one field" << QByteArray("{}") << "";
        QTest::newRow("operand error passes through")
            << QByteArray(R"({"outputMode": "object", "outputObject": {"source": "nodeOutput", "nodeId": "gone", "path": "data"}})")
            << "Referenced node output is missing: gone" << QByteArray("{}") << "";
        QTest::newRow("fields not an object") << QByteArray(R"({"outputs": []})") << "zizo.output outputs must be an object"
                                              << QByteArray("{}") << "";
        QTest::newRow("no mapping") << QByteArray(R"({"outputs": {}})") << "zizo.output outputs must contain at least one mapping"
                                    << QByteArray("{}") << "";
        QTest::newRow("empty mapping name") << QByteArray(R"({"outputs": {" ": {"value": 1}}})")
                                            << "zizo.output mapping name is empty" << QByteArray("{}") << "";
        QTest::newRow("dotted mapping name") << QByteArray(R"({"outputs": {"a": {"value": 1}, "x.y": {"value": 2}}})")
                                             << "zizo.output mapping name must not contain dot: x.y" << QByteArray(R"({"a": 1})") << "";
        QTest::newRow("mapping not an object") << QByteArray(R"({"outputs": {"a": 1}})") << "zizo.output mapping must be an object"
                                               << QByteArray("{}") << "";
        QTest::newRow("mapping without value") << QByteArray(R"({"outputs": {"a": {"valueType": "number"}}})")
                                               << "zizo.output mapping value is missing: a" << QByteArray("{}") << "";
        QTest::newRow("unknown mode is fields mode") << QByteArray(R"({"outputMode": "Object", "outputs": {"a": {"value": true}}})")
                                                     << "" << QByteArray(R"({"a": true})") << "outputs=a";
    }
    void zizoOutput()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(QByteArray, outputs);
        QFETCH(QString, summary);
        m_harness.nodes.scripts["scan"].actionData = QJsonObject{{"count", 3}};
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "scan",
            QJsonArray{node("scan", "test.step", {{"success", "out"}}),
                       node("out", "zizo.output", {}, QJsonDocument::fromJson(params).object())})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.outputs, QJsonDocument::fromJson(outputs).object());
        const KorvanZizoStepDetail step = stepOf(result, "out");
        QCOMPARE(step.actionSummary, summary);
        // The flow identity is written first, so a failed node carries it too.
        QCOMPARE(step.actionData["zizoId"].toString(), QStringLiteral("f"));
        if (error.isEmpty())
            QCOMPARE(step.actionData["outputs"].toObject(), result.outputs);
        else
            QVERIFY(!step.actionData.contains("outputs"));
    }

    void laterOutputWins()
    {
        const auto mapping = [](const QJsonValue &value) { return QJsonObject{{"value", value}}; };
        const QJsonObject first{{"outputs", QJsonObject{{"x", mapping(1)}, {"y", mapping(2)}}}};
        const QJsonObject second{{"outputs", QJsonObject{{"x", mapping("later")}}}};
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "o1",
            QJsonArray{node("o1", "zizo.output", {{"success", "o2"}}, first), node("o2", "zizo.output", {}, second)})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QVERIFY(result.success);
        QCOMPARE(result.outputs, (QJsonObject{{"x", "later"}, {"y", 2}}));
    }

    void zizoReturn_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QStringList>("executed");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("recordedStatus");
        QTest::newRow("absent is success") << QJsonValue(QJsonValue::Undefined) << QStringList{"r"} << true << "" << "success";
        QTest::newRow("success ends the flow") << QJsonValue(" Success") << QStringList{"r"} << true << "" << "success";
        QTest::newRow("failure ignores the failure transition")
            << QJsonValue("Failure ") << QStringList{"r"} << false << "zizo.return status=failure" << "failure";
        QTest::newRow("other text follows it") << QJsonValue("maybe") << QStringList{"r", "handled"} << true << ""
                                               << "maybe";
        QTest::newRow("not text is success") << QJsonValue(3) << QStringList{"r"} << true << "" << "success";
    }
    void zizoReturn()
    {
        QFETCH(QJsonValue, status);
        QFETCH(QStringList, executed);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(QString, recordedStatus);
        QJsonObject params;
        if (!status.isUndefined())
            params.insert("status", status);
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "r",
            QJsonArray{node("r", "zizo.return", {{"success", "after"}, {"failure", "handled"}}, params),
                       node("after", "test.step"), node("handled", "test.step")})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QCOMPARE(result.executedNodes, executed);
        QCOMPARE(result.success, success);
        QCOMPARE(result.errorMessage, error);
        const KorvanZizoStepDetail step = stepOf(result, "r");
        QCOMPARE(step.actionData["status"].toString(), recordedStatus);
        QCOMPARE(step.actionSummary, "status=" + recordedStatus);
        if (recordedStatus == QLatin1String("maybe"))
            QCOMPARE(step.errorMessage, QStringLiteral("zizo.return status must be success or failure: maybe"));
    }

    void zizoStopEndsTheAutomation()
    {
        const QJsonObject profileObject = profile(QJsonArray{
            flow("f", "s", QJsonArray{node("s", "zizo.stop", {{"success", "after"}}), node("after", "test.step")})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QVERIFY(result.success);
        QVERIFY(result.endAutomationRequested);
        QCOMPARE(result.executedNodes, QStringList{"s"});
        QVERIFY(stepOf(result, "s").actionData.isEmpty());
    }

    void zizoWait_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<int>("stopAfterChecks"); // 0: never
        QTest::addColumn<QList<qint64>>("sleeps");
        QTest::addColumn<qint64>("recorded");
        QTest::addColumn<QString>("error");
        // One stop check comes from the node loop before the node.
        QTest::newRow("120 ms in three slices") << QJsonValue(120) << 0 << QList<qint64>{50, 50, 20} << qint64(120) << "";
        QTest::newRow("fraction truncated") << QJsonValue(60.9) << 0 << QList<qint64>{50, 10} << qint64(60) << "";
        QTest::newRow("text waits nothing") << QJsonValue("120") << 0 << QList<qint64>{} << qint64(0) << "";
        QTest::newRow("negative waits nothing") << QJsonValue(-5) << 0 << QList<qint64>{} << qint64(0) << "";
        QTest::newRow("stop mid-wait") << QJsonValue(120) << 3 << QList<qint64>{50} << qint64(120)
                                       << "Automation stopped by user";
    }
    void zizoWait()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(int, stopAfterChecks);
        QFETCH(QList<qint64>, sleeps);
        QFETCH(qint64, recorded);
        QFETCH(QString, error);
        int checks = 0;
        m_harness.runner.setStopRequested([&checks, stopAfterChecks] {
            ++checks;
            return stopAfterChecks > 0 && checks >= stopAfterChecks;
        });
        const QJsonObject profileObject = profile(QJsonArray{
            flow("f", "w", QJsonArray{node("w", "zizo.wait", {}, QJsonObject{{"durationMs", duration}})})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QCOMPARE(m_harness.clock->sleeps(), sleeps);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.stopped, !error.isEmpty());
        const KorvanZizoStepDetail step = stepOf(result, "w");
        QCOMPARE(step.durationMs, recorded);
        QCOMPARE(step.actionSummary, QString());
        if (error.isEmpty()) {
            QCOMPARE(checks, 1 + sleeps.size());
            QCOMPARE(result.nodeOutputs.value("w").data, (QJsonObject{{"type", "zizo.wait"}, {"durationMs", double(recorded)}}));
        } else {
            QCOMPARE(result.failedNodeId, QStringLiteral("w"));
            QCOMPARE(result.nodeOutputs.value("w").status, int(StatusStopped));
        }
    }

    void zizoWaitThroughTheSleepService()
    {
        QList<qint64> slept;
        int checks = 0;
        m_harness.runner.setSleepExecutor([&slept](qint64 ms) { slept.append(ms); });
        m_harness.runner.setStopRequested([&checks] { return ++checks > 1; });
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "w1",
            QJsonArray{node("w1", "zizo.wait", {}, QJsonObject{{"durationMs", 1e30}})})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        // The service gets the whole pause and the node asks no stop question.
        QVERIFY(result.success);
        QCOMPARE(slept, QList<qint64>{std::numeric_limits<qint64>::max()});
        QCOMPARE(checks, 1);
        QVERIFY(m_harness.clock->sleeps().isEmpty());

        slept.clear();
        const QJsonObject negative = profile(QJsonArray{
            flow("f", "w", QJsonArray{node("w", "zizo.wait", {}, QJsonObject{{"durationMs", -5}})})});
        checks = 0;
        QVERIFY(m_harness.run(negative).success);
        QCOMPARE(slept, QList<qint64>{0});
    }

    void readIntegerParam_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("truncated") << QJsonValue(2.9) << qint64(2);
        QTest::newRow("negative truncated toward zero") << QJsonValue(-2.9) << qint64(-2);
        QTest::newRow("saturated high") << QJsonValue(1e30) << std::numeric_limits<qint64>::max();
        QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << std::numeric_limits<qint64>::max();
        QTest::newRow("saturated low") << QJsonValue(-1e300) << std::numeric_limits<qint64>::min();
        QTest::newRow("text") << QJsonValue("5") << qint64(-1);
        QTest::newRow("bool") << QJsonValue(true) << qint64(-1);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(-1);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
    }
    void readIntegerParam()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QJsonObject params;
        if (!value.isUndefined())
            params.insert("n", value);
        QCOMPARE(KorvanZizo::readIntegerParam(params, "n", -1), expected);
    }
};

KORVAN_TEST_MAIN(TestZizoFlowBoundaryNodes)
#include "tst_zizoflowboundarynodes.moc"
