#include "ZizoTestSupport.h"

#include "automation/KorvanZizoBranchNodes.h"
#include "support/KorvanTestMain.h"

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

QJsonObject parsed(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestZizoBranchNodes : public QObject
{
    Q_OBJECT

private:
    FamilyHarness m_harness;

    // scan -> bad (fails, handled) -> the deciding node, whose "true" and
    // "false" lead to the nodes t and f.
    KorvanZizoRunResult decide(const QString &type, const QJsonObject &params)
    {
        m_harness.nodes.scripts["scan"].actionData =
            QJsonObject{{"count", 3}, {"text", "1.0"}, {"label", "OK "}, {"items", QJsonArray{"ab", "cd"}}};
        m_harness.nodes.scripts["bad"] = ScriptedStep::failing("broken");
        return m_harness.run(profile(QJsonArray{flow(
            "f", "scan",
            QJsonArray{node("scan", "test.step", {{"success", "bad"}}), node("bad", "test.step", {{"failure", "d"}}),
                       node("d", type, {{"true", "t"}, {"false", "f"}, {"failure", "handled"}, {"success", "handled"}}, params),
                       node("t", "test.step"), node("f", "test.step"), node("handled", "test.step")})}));
    }

private Q_SLOTS:
    void init() { m_harness.reset(); }

    void branch_data()
    {
        QTest::addColumn<QByteArray>("condition");
        QTest::addColumn<QString>("next"); // "t", "f" or the error text
        QTest::newRow("reference > number") << QByteArray(R"({"left": "${scan.data.count}", "operator": ">", "right": 2})") << "t";
        QTest::newRow("reference > text")
            << QByteArray(R"({"left": "${scan.data.count}", "operator": ">", "right": "abc"})")
            << "Branch operator > requires numeric left/right values";
        QTest::newRow("numbers nearly equal") << QByteArray(R"({"left": "${scan.data.text}", "operator": "==", "right": 1})") << "t";
        QTest::newRow("equal is the default operator") << QByteArray(R"({"left": "${ scan.data.count }", "right": "3"})") << "t";
        QTest::newRow("texts untrimmed") << QByteArray(R"({"left": "${scan.data.label}", "operator": "==", "right": "OK"})") << "f";
        QTest::newRow("not equal") << QByteArray(R"({"left": "${scan.data.label}", "operator": " != ", "right": "OK"})") << "t";
        QTest::newRow("contains an item") << QByteArray(R"({"left": "${scan.data.items}", "operator": "contains", "right": "cd"})") << "t";
        // (the bracket written as a JSON escape: a lone one confuses moc)
        QTest::newRow("contains the JSON text")
            << QByteArray(R"({"left": "${scan.data.items}", "operator": "contains", "right": "\u005b"})") << "t";
        QTest::newRow("contains nothing else") << QByteArray(R"({"left": "${scan.data.items}", "operator": "contains", "right": "x"})") << "f";
        QTest::newRow("operand object")
            << QByteArray(R"({"left": {"source": " nodeOutput ", "nodeId": "scan", "path": "data.count"}, "operator": ">=", "right": {"source": "literal", "value": 3}})")
            << "t";
        QTest::newRow("array length") << QByteArray(R"({"left": "${scan.data.items.length}", "operator": "<", "right": 2})") << "f";
        QTest::newRow("literal left")
            << QByteArray(R"({"left": {"source": "literal", "value": 1}, "operator": "==", "right": 1})")
            << "Branch left operand must reference a node output";
        QTest::newRow("plain left") << QByteArray(R"({"left": "scan.data.count", "right": 3})")
                                    << "Branch left operand must reference a node output";
        QTest::newRow("no left") << QByteArray(R"({"right": 3})") << "Branch left operand must reference a node output";
        QTest::newRow("right without data")
            << QByteArray(R"({"left": "${scan.data.count}", "operator": "==", "right": "${scan}"})")
            << "Branch output reference must use ${nodeId.data.path}: ${scan}";
        QTest::newRow("right with words first is a text")
            << QByteArray(R"({"left": "${scan.data.label}", "operator": "contains", "right": "see ${scan}"})") << "f";
        QTest::newRow("failed node")
            << QByteArray(R"({"left": "${bad.data.count}", "operator": "==", "right": 3})")
            << "Referenced node output is not usable: bad";
        QTest::newRow("missing node") << QByteArray(R"({"left": "${gone.data.count}", "right": 3})")
                                      << "Referenced node output is missing: gone";
        QTest::newRow("path without data")
            << QByteArray(R"({"left": {"source": "nodeOutput", "nodeId": "scan", "path": "count"}, "right": 3})")
            << "Referenced node output path must start with data: count";
        QTest::newRow("operand without path")
            << QByteArray(R"({"left": {"source": "nodeOutput", "nodeId": "scan"}, "right": 3})")
            << "Branch nodeOutput operand must contain nodeId and path";
        QTest::newRow("unknown source")
            << QByteArray(R"({"left": "${scan.data.count}", "right": {"source": "variable", "value": 3}})")
            << "Unsupported branch operand source: variable";
        QTest::newRow("unknown type") << QByteArray(R"({"type": "regex", "left": "${scan.data.count}"})")
                                      << "Unsupported branch condition type: regex";
        QTest::newRow("unknown operator on numbers") << QByteArray(R"({"left": "${scan.data.count}", "operator": "~", "right": 3})")
                                                     << "Unsupported branch operator: ~";
        QTest::newRow("unknown operator on texts")
            << QByteArray(R"({"left": "${scan.data.label}", "operator": "~", "right": 3})")
            << "Branch operator ~ requires numeric left/right values";
    }
    void branch()
    {
        QFETCH(QByteArray, condition);
        QFETCH(QString, next);
        const KorvanZizoRunResult result = decide("zizo.branch", QJsonObject{{"condition", parsed(condition)}});
        const KorvanZizoStepDetail step = stepOf(result, "d");
        if (next.size() == 1) {
            QCOMPARE(result.executedNodes.last(), next);
            const bool taken = next == QLatin1String("t");
            QCOMPARE(step.actionData, (QJsonObject{{"branch", taken}}));
            QCOMPARE(step.actionSummary, taken ? QStringLiteral("branch=true") : QStringLiteral("branch=false"));
            QCOMPARE(result.nodeOutputs.value("d").data["matchedBranch"].toString(), step.actionSummary);
        } else {
            // An ordinary node failure: the failure transition is followed.
            QCOMPARE(step.errorMessage, next);
            QCOMPARE(result.executedNodes.last(), QStringLiteral("handled"));
        }
    }

    void branchWithoutTheChosenTransitionEnds()
    {
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "v",
            QJsonArray{node("v", "var.set", {{"success", "b"}}, QJsonObject{{"name", "x"}, {"value", 1}}),
                       node("b", "zizo.branch", {{"false", "f"}, {"success", "f"}},
                            QJsonObject{{"condition", QJsonObject{{"left", "${v.data.value}"}, {"right", 1}}}}),
                       node("f", "test.step")})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QVERIFY(result.success);
        QCOMPARE(result.executedNodes, (QStringList{"v", "b"}));
    }

    void compare_data()
    {
        QTest::addColumn<QJsonValue>("left");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QJsonValue>("right");
        QTest::addColumn<QString>("next"); // "t", "f" or the error text
        QTest::newRow("0.1 + 0.2 is not 0.3") << QJsonValue(0.1 + 0.2) << "==" << QJsonValue(0.3) << "f";
        QTest::newRow("equal") << QJsonValue(3) << "==" << QJsonValue(3.0) << "t";
        QTest::newRow("not equal") << QJsonValue(3) << "!=" << QJsonValue(4) << "t";
        QTest::newRow("less") << QJsonValue(3) << "<" << QJsonValue(4) << "t";
        QTest::newRow("greater or equal") << QJsonValue(3) << ">=" << QJsonValue(4) << "f";
        QTest::newRow("operand") << QJsonValue(QJsonObject{{"source", "nodeOutput"}, {"nodeId", "scan"}, {"path", "count"}})
                                 << "<=" << QJsonValue(3) << "t";
        QTest::newRow("text number") << QJsonValue("5") << "==" << QJsonValue(5)
                                     << "data.compare requires finite numeric left/right values";
        QTest::newRow("text before operator") << QJsonValue("5") << "?" << QJsonValue(5)
                                              << "data.compare requires finite numeric left/right values";
        QTest::newRow("operator untrimmed") << QJsonValue(5) << " ==" << QJsonValue(5)
                                            << "data.compare requires operator ==, !=, >, <, >=, or <=";
        QTest::newRow("operand error") << QJsonValue(QJsonObject{{"source", "nodeOutput"}, {"nodeId", "scan"}, {"path", "nope"}})
                                       << "==" << QJsonValue(5) << "Referenced node output path is missing: nope";
    }
    void compare()
    {
        QFETCH(QJsonValue, left);
        QFETCH(QString, op);
        QFETCH(QJsonValue, right);
        QFETCH(QString, next);
        const KorvanZizoRunResult result =
            decide("data.compare", QJsonObject{{"left", left}, {"operator", op}, {"right", right}});
        const KorvanZizoStepDetail step = stepOf(result, "d");
        if (next.size() == 1) {
            QCOMPARE(result.executedNodes.last(), next);
            const double a = step.actionData["left"].toDouble();
            const double b = step.actionData["right"].toDouble();
            QCOMPARE(step.actionData["result"].toBool(), next == QLatin1String("t"));
            QCOMPARE(step.actionData["less"].toBool(), a < b);
            QCOMPARE(step.actionData["equal"].toBool(), a == b);
            QCOMPARE(step.actionData["greater"].toBool(), a > b);
            QCOMPARE(step.actionData["valueType"].toString(), QStringLiteral("number"));
            QCOMPARE(step.actionSummary, next == QLatin1String("t") ? QStringLiteral("result=true") : QStringLiteral("result=false"));
        } else {
            // The flow ends here even though the node has a failure transition.
            QCOMPARE(result.errorMessage, next);
            QCOMPARE(result.failedNodeId, QStringLiteral("d"));
            QCOMPARE(result.executedNodes.last(), QStringLiteral("d"));
        }
    }

    void variables_data()
    {
        QTest::addColumn<QByteArray>("nodes"); // run in order
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("lastData"); // output data of the last node
        QTest::addColumn<QString>("lastSummary");
        QTest::newRow("counter from its initial value")
            << QByteArray(R"([{"type": "var.counter", "params": {"name": "n", "initialValue": 5, "delta": 2}}])") << ""
            << QByteArray(R"({"type": "var.counter", "name": "n", "value": 7, "previousValue": 5, "delta": 2})")
            << "name=n previous=5 delta=2 value=7";
        QTest::newRow("initial value only counts first")
            << QByteArray(R"([{"type": "var.counter", "params": {"name": "n", "initialValue": 5, "delta": 2}},
                              {"type": "var.counter", "params": {"name": "n", "initialValue": 100, "delta": 2}}])")
            << "" << QByteArray(R"({"type": "var.counter", "name": "n", "value": 9, "previousValue": 7, "delta": 2})")
            << "name=n previous=7 delta=2 value=9";
        QTest::newRow("counter after a text number")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "n", "value": "4"}},
                              {"type": "var.counter", "params": {"name": "n"}}])")
            << "" << QByteArray(R"({"type": "var.counter", "name": "n", "value": 5, "previousValue": "4", "delta": 1})")
            << "name=n previous=4 delta=1 value=5";
        QTest::newRow("counter after a text")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "n", "value": "abc"}},
                              {"type": "var.counter", "params": {"name": "n"}}])")
            << "var.counter current value is not numeric: abc" << QByteArray() << "";
        QTest::newRow("delta not numeric") << QByteArray(R"([{"type": "var.counter", "params": {"name": "n", "delta": "x"}}])")
                                           << "var.counter delta is not numeric: x" << QByteArray() << "";
        QTest::newRow("max not numeric") << QByteArray(R"([{"type": "var.counter", "params": {"name": "n", "maxValue": [1]}}])")
                                         << "var.counter max value is not numeric: [1]" << QByteArray() << "";
        QTest::newRow("get of a name never set")
            << QByteArray(R"([{"type": "var.get", "params": {"name": " x "}}])") << ""
            << QByteArray(R"({"type": "var.get", "name": "x", "exists": false, "value": null})") << "name=x exists=false";
        QTest::newRow("set then get")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "x", "value": {"source": "literal", "value": [1, 2]}}},
                              {"type": "var.get", "params": {"name": "x"}}])")
            << "" << QByteArray(R"({"type": "var.get", "name": "x", "exists": true, "value": [1, 2]})") << "name=x exists=true";
        QTest::newRow("object without source is a literal")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "x", "value": {"value": "v", "a": 1}}}])") << ""
            << QByteArray(R"({"type": "var.set", "name": "x", "value": "v"})") << "name=x value=v";
        QTest::newRow("set without a value removes")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "x", "value": 1}},
                              {"type": "var.set", "params": {"name": "x"}},
                              {"type": "var.get", "params": {"name": "x"}}])")
            << "" << QByteArray(R"({"type": "var.get", "name": "x", "exists": false, "value": null})") << "name=x exists=false";
        QTest::newRow("set error leaves the table")
            << QByteArray(R"([{"type": "var.set", "params": {"name": "x", "value": 1}},
                              {"type": "var.set", "params": {"name": "x", "value": {"source": "nodeOutput", "nodeId": "gone", "path": "data"}}}])")
            << "Referenced node output is missing: gone" << QByteArray() << "";
        QTest::newRow("set name empty") << QByteArray(R"([{"type": "var.set", "params": {"name": " "}}])")
                                        << "var.set name is empty" << QByteArray() << "";
        QTest::newRow("get name empty") << QByteArray(R"([{"type": "var.get", "params": {}}])") << "var.get name is empty"
                                        << QByteArray() << "";
        QTest::newRow("counter name empty") << QByteArray(R"([{"type": "var.counter", "params": {"name": 5}}])")
                                            << "var.counter name is empty" << QByteArray() << "";
    }
    void variables()
    {
        QFETCH(QByteArray, nodes);
        QFETCH(QString, error);
        QFETCH(QByteArray, lastData);
        QFETCH(QString, lastSummary);
        const QJsonArray nodeEntries = QJsonDocument::fromJson(nodes).array();
        QJsonArray flowNodes;
        for (qsizetype i = 0; i < nodeEntries.size(); ++i) {
            const QJsonObject entry = nodeEntries.at(i).toObject();
            const QString id = QStringLiteral("n%1").arg(i);
            QJsonObject transitions;
            if (i + 1 < nodeEntries.size())
                transitions.insert("success", QStringLiteral("n%1").arg(i + 1));
            flowNodes.append(node(id, entry["type"].toString(), transitions, entry["params"].toObject()));
        }
        const KorvanZizoRunResult result = m_harness.run(profile(QJsonArray{flow("f", "n0", flowNodes)}));
        QCOMPARE(result.errorMessage, error);
        const QString lastId = QStringLiteral("n%1").arg(nodeEntries.size() - 1);
        if (error.isEmpty()) {
            QCOMPARE(result.nodeOutputs.value(lastId).data, parsed(lastData));
            QCOMPARE(stepOf(result, lastId).actionSummary, lastSummary);
        }
    }

    void counterStopsAtItsMaximum()
    {
        // c counts 1, 2, 3; its fourth step leaves 3 and ends the flow.
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "c",
            QJsonArray{node("c", "var.counter", {{"success", "g"}}, QJsonObject{{"name", "c"}, {"maxValue", 3}}),
                       node("g", "var.get", {{"success", "c"}}, QJsonObject{{"name", "c"}})})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QVERIFY(result.success);
        QCOMPARE(result.executedNodes, (QStringList{"c", "g", "c", "g", "c", "g", "c"}));
        QList<double> values;
        for (const KorvanZizoStepDetail &step : result.stepDetails) {
            if (step.nodeId == QLatin1String("g"))
                values << step.variableValue.toDouble();
        }
        QCOMPARE(values, (QList<double>{1, 2, 3}));
        const KorvanZizoStepDetail last = result.stepDetails.last();
        QCOMPARE(last.actionSummary, QStringLiteral("name=c value=3 max=3 reached"));
        QCOMPARE(last.actionData, (QJsonObject{{"name", "c"}, {"previousValue", 3}, {"delta", 1}, {"value", 3}}));

        // Reached on its first step, the variable stays absent.
        const QJsonObject first = profile(QJsonArray{flow(
            "f", "c",
            QJsonArray{node("c", "var.counter", {{"success", "g"}}, QJsonObject{{"name", "c"}, {"initialValue", 9}, {"maxValue", 3}}),
                       node("g", "var.get", {}, QJsonObject{{"name", "c"}})})});
        const KorvanZizoRunResult once = m_harness.run(first);
        QCOMPARE(once.executedNodes, QStringList{"c"});
        QCOMPARE(stepOf(once, "c").actionSummary, QStringLiteral("name=c value=9 max=3 reached"));
    }

    void negativeDeltaIgnoresTheMaximum()
    {
        const QJsonObject profileObject = profile(QJsonArray{flow(
            "f", "down",
            QJsonArray{node("down", "var.counter", {{"success", "guard"}}, QJsonObject{{"name", "n"}, {"delta", -1}, {"maxValue", 0}}),
                       node("guard", "var.counter", {{"success", "down"}}, QJsonObject{{"name", "g"}, {"maxValue", 4}})})});
        const KorvanZizoRunResult result = m_harness.run(profileObject);
        QVERIFY(result.success);
        QCOMPARE(result.nodeOutputs.value("down").data["value"].toDouble(), -5.0);
    }

    void pureOperands()
    {
        KorvanZizoNodeOutputTable outputs;
        outputs.insert("scan", KorvanZizoNodeOutput{"scan", StatusNoResult, QJsonObject{{"n", 1e20}}, {}, {}});
        QString text;
        QString error;
        QVERIFY(resolveBranchOperand(QJsonValue("${scan.data.n}"), outputs, &text, &error));
        QCOMPARE(text, QStringLiteral("1e+20"));
        QVERIFY(resolveBranchOperand(QJsonValue(0.1), outputs, &text, &error));
        QCOMPARE(text, QStringLiteral("0.1"));
        QVERIFY(resolveBranchOperand(QJsonValue(QJsonArray{1}), outputs, &text, &error));
        QCOMPARE(text, QString());
        QVERIFY(resolveBranchOperand(QJsonValue(" x "), outputs, &text, &error));
        QCOMPARE(text, QStringLiteral(" x "));
        QCOMPARE(transitionTarget(QJsonObject{{"transitions", QJsonObject{{"true", " a "}, {"false", 3}}}}, "true"),
                 QStringLiteral("a"));
        QCOMPARE(transitionTarget(QJsonObject{{"transitions", QJsonObject{{"false", 3}}}}, "false"), QString());
    }
};

KORVAN_TEST_MAIN(TestZizoBranchNodes)
#include "tst_zizobranchnodes.moc"
