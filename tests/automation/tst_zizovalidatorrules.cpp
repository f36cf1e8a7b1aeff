#include "automation/KorvanZizoNodeSchema.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/KorvanZizoValueTypeValidation.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace KorvanZizo;

namespace {

QJsonObject parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("test JSON does not parse: %s", qPrintable(error.errorString()));
    return document.object();
}

QJsonArray parsedArray(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// One flow "z" of the given nodes, entered at "in".
QJsonObject oneFlow(const QByteArray &nodes, const QByteArray &startNodeId = "in")
{
    return parsed("{\"flows\": [{\"id\": \"z\", \"startNodeId\": \"" + startNodeId + "\", \"nodes\": " + nodes + "}]}");
}

QJsonObject shippedSchema()
{
    static const QJsonObject schema = readKorvanZizoNodeSchema();
    return schema;
}

KorvanZizoProfileValidationOptions graphOnly()
{
    KorvanZizoProfileValidationOptions options;
    options.validateTransitions = true;
    return options;
}

KorvanZizoProfileValidationOptions typesOnly(const QJsonObject &schema = shippedSchema())
{
    KorvanZizoProfileValidationOptions options;
    options.validateNodeValueTypes = true;
    options.nodeSchema = schema;
    return options;
}

QStringList codesOf(const QJsonArray &issues)
{
    QStringList codes;
    for (const QJsonValue &issue : issues)
        codes.append(issue.toObject().value(QStringLiteral("code")).toString());
    return codes;
}

void compareIssues(const QJsonArray &actual, const QJsonArray &expected)
{
    if (actual != expected)
        qWarning().noquote() << QJsonDocument(actual).toJson();
    QCOMPARE(actual, expected);
}

} // namespace

class TestZizoValidatorRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryAndTransitions_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonArray>("issues");

        QTest::newRow("lone input") << oneFlow(R"([{"id": "in", "type": "zizo.input"}])") << QJsonArray();
        QTest::newRow("input leads on")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "tap"}}, {"id": "tap", "type": "pointer.tap"}])")
            << QJsonArray();
        QTest::newRow("input without success")
            << oneFlow(R"([{"id": "in", "type": "zizo.input"}, {"id": " ", "type": "x"}, {"id": "tap", "type": "pointer.tap"}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].id", "message": "Each node must contain id"},
                               {"fieldPath": "profile.flows[0].nodes[0].transitions.success", "message": "zizo.input entry node must connect to the first executable node", "code": "zizo.missingEntrypointSuccess", "suggestedValue": "tap", "zizoId": "z", "nodeId": "in", "suggestedTarget": "tap", "suggestedAction": "Set transitions.success on the zizo.input entry node to the first executable node id."}])");
        QTest::newRow("empty start id")
            << oneFlow(R"([{"id": "in", "type": "zizo.input"}])", " ")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].startNodeId", "message": "zizo startNodeId is empty", "code": "zizo.emptyStartNodeId", "zizoId": "z", "suggestedAction": "Set startNodeId to the zizo.input entry node id."}])");
        QTest::newRow("unknown start id")
            << oneFlow(R"([{"id": "in", "type": "zizo.input"}])", "gone")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].startNodeId", "message": "zizo startNodeId does not match any node", "code": "zizo.missingStartNode", "value": "gone", "zizoId": "z", "suggestedAction": "Set startNodeId to an existing zizo.input node id."}])");
        QTest::newRow("vision start, targets still checked")
            << oneFlow(R"([{"id": "in", "type": " vision.match ", "transitions": {"success": "in"}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].startNodeId", "message": "zizo startNodeId must point to a zizo.input node", "code": "zizo.invalidStartNodeType", "value": "in", "zizoId": "z", "nodeId": "in", "nodeType": "vision.match", "suggestedAction": "Use a zizo.input node as the Zizo entrypoint."},
                               {"fieldPath": "profile.flows[0].nodes[0].transitions.success", "message": "transition points back to the same node", "code": "transition.selfTarget", "value": "in", "zizoId": "z", "nodeId": "in", "transition": "success", "suggestedAction": "Use a separate retry or loop node instead of a self-transition."}])");
        QTest::newRow("shared start id: the later node is judged")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "b"}}, {"id": "b", "type": "pointer.tap"}, {"id": "in", "type": "zizo.input"}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[2].transitions.success", "message": "zizo.input entry node must connect to the first executable node", "code": "zizo.missingEntrypointSuccess", "suggestedValue": "b", "zizoId": "z", "nodeId": "in", "suggestedTarget": "b", "suggestedAction": "Set transitions.success on the zizo.input entry node to the first executable node id."}])");
        QTest::newRow("failure repeats success")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "b", "failure": " b"}}, {"id": "b", "type": "pointer.tap"}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[0].transitions.failure", "message": "failure points to the same target as success", "code": "transition.sameAsSuccess", "value": "b", "zizoId": "z", "nodeId": "in", "transition": "failure", "successTarget": "b", "suggestedAction": "Remove the failure transition unless explicit failure handling is required."}])");
        QTest::newRow("empty failure has no value")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "b", "failure": ""}}, {"id": "b", "type": "pointer.tap"}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[0].transitions.failure", "message": "transition target is empty", "code": "transition.emptyTarget", "zizoId": "z", "nodeId": "in", "transition": "failure", "suggestedAction": "Remove the transition key when there is no next node."}])");
        QTest::newRow("blank target keeps its blanks as value")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "b"}}, {"id": "b", "type": "pointer.tap", "transitions": {"noResult": "  "}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].transitions.noResult", "message": "transition target is empty", "code": "transition.emptyTarget", "value": "  ", "zizoId": "z", "nodeId": "b", "transition": "noResult", "suggestedAction": "Remove the transition key when there is no next node."}])");
        QTest::newRow("transitions as an array")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": "b"}}, {"id": "b", "type": "pointer.tap", "transitions": ["in"]}])")
            << QJsonArray();
        QTest::newRow("target in another flow")
            << parsed(R"({"flows": [{"id": "z", "startNodeId": "in", "nodes": [{"id": "in", "type": "zizo.input", "transitions": {"success": "b", "true": "elsewhere"}}, {"id": "b", "type": "pointer.tap"}]},
                                    {"id": "y", "startNodeId": "elsewhere", "nodes": [{"id": "elsewhere", "type": "zizo.input"}]}]})")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[0].transitions.true", "message": "transition target does not exist in this Zizo", "code": "transition.missingTarget", "value": "elsewhere", "zizoId": "z", "nodeId": "in", "transition": "true", "suggestedAction": "Point the transition to an existing node or remove the transition."}])");
        QTest::newRow("flow that is a number")
            << parsed(R"({"flows": [7]})")
            << parsedArray(R"([{"fieldPath": "profile.flows[0]", "message": "Each flow must be an object"},
                               {"fieldPath": "profile.flows[0].startNodeId", "message": "zizo startNodeId is empty", "code": "zizo.emptyStartNodeId", "zizoId": "", "suggestedAction": "Set startNodeId to the zizo.input entry node id."}])");
    }
    void entryAndTransitions()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonArray, issues);
        compareIssues(validateKorvanZizoProfile(profile, graphOnly()), issues);
    }

    void numericTargetIsEmpty()
    {
        const QJsonArray issues = validateKorvanZizoProfile(
            oneFlow(R"([{"id": "in", "type": "zizo.input", "transitions": {"success": 7}}])"), graphOnly());
        QCOMPARE(codesOf(issues), QStringList{QStringLiteral("transition.emptyTarget")});
        QVERIFY(!issues.first().toObject().contains(QStringLiteral("value")));
    }

    void callableSubflows()
    {
        // "child" reaches a tap through a second input; "dead" and "loop" only
        // ever reach zizo.input nodes.
        const QJsonObject profile = parsed(R"({"flows": [
            {"id": "main", "startNodeId": "in", "nodes": [
                {"id": "in", "type": "zizo.input", "transitions": {"success": "c1"}},
                {"id": "c1", "type": "zizo.run", "params": {"zizoId": "child"}, "transitions": {"success": "c2"}},
                {"id": "c2", "type": "zizo.run", "params": {"zizoId": " dead "}, "transitions": {"success": "c3"}},
                {"id": "c3", "type": "zizo.repeat", "params": {"zizoId": "dead"}, "transitions": {"success": "c4"}},
                {"id": "c4", "type": "zizo.until", "params": {"zizoId": "dead"}, "transitions": {"success": "c5"}},
                {"id": "c5", "type": "zizo.forEach", "params": {"zizoId": "dead"}, "transitions": {"success": "c6"}},
                {"id": "c6", "type": "zizo.run", "params": {"zizoId": "nowhere"}, "transitions": {"success": "c7"}},
                {"id": "c7", "type": "zizo.run", "params": {"zizoId": "loop"}}]},
            {"id": "child", "startNodeId": "a", "nodes": [
                {"id": "a", "type": "zizo.input", "transitions": {"success": "b"}},
                {"id": "b", "type": "zizo.input", "transitions": {"success": "t"}},
                {"id": "t", "type": "pointer.tap"}]},
            {"id": "dead", "startNodeId": "a", "nodes": [
                {"id": "a", "type": "zizo.input", "transitions": {"success": "b"}},
                {"id": "b", "type": "zizo.input"}]},
            {"id": "loop", "startNodeId": "a", "nodes": [
                {"id": "a", "type": "zizo.input", "transitions": {"success": "b"}},
                {"id": "b", "type": "zizo.input", "transitions": {"success": "a"}}]}]})");
        KorvanZizoProfileValidationOptions options;
        options.validateCallableSubflows = true;
        const QJsonArray issues = validateKorvanZizoProfile(profile, options);
        QStringList paths;
        for (const QJsonValue &issue : issues)
            paths.append(issue.toObject().value(QStringLiteral("fieldPath")).toString());
        QCOMPARE(paths, (QStringList{"profile.flows[0].nodes[2].params.zizoId", "profile.flows[0].nodes[3].params.zizoId",
                                     "profile.flows[0].nodes[4].params.zizoId", "profile.flows[0].nodes[5].params.zizoId",
                                     "profile.flows[0].nodes[7].params.zizoId"}));
        compareIssues(QJsonArray{issues.first()},
                      parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[2].params.zizoId", "message": "The target subflow has no executable node connected to Entry. Connect Entry to an executable node before calling it.", "code": "zizoCall.noReachableExecutableNode", "value": "dead", "zizoId": "main", "nodeId": "c2", "nodeType": "zizo.run", "childZizoId": "dead", "suggestedAction": "Connect the target Zizo Entry node to at least one executable node."}])"));

        // The transition switch turns the sub-flow check on as well; the
        // sub-flow switch alone runs no transition check.
        QCOMPARE(codesOf(validateKorvanZizoProfile(profile, graphOnly())).count("zizoCall.noReachableExecutableNode"), 5);
        QVERIFY(!codesOf(issues).contains(QStringLiteral("zizo.missingEntrypointSuccess")));
    }

    void typesNeedTheSchemaTypes()
    {
        const QJsonObject profile = oneFlow(R"([
            {"id": "in", "type": "zizo.input", "params": {"inputs": {"a": {"valueType": "any"}}}, "transitions": {"success": "m"}},
            {"id": "m", "type": "vision.match", "transitions": {"success": "t"}},
            {"id": "t", "type": "pointer.tap", "params": {"positionFrom": {"nodeId": "m", "path": "data.best.score"}}}])");
        QVERIFY(!validateKorvanZizoProfile(profile, typesOnly()).isEmpty());
        QJsonObject withoutTypes = shippedSchema();
        withoutTypes.remove(QStringLiteral("nodeTypes"));
        QCOMPARE(validateKorvanZizoProfile(profile, typesOnly(withoutTypes)), QJsonArray());
        QCOMPARE(validateKorvanZizoProfile(profile, typesOnly(QJsonObject())), QJsonArray());
    }

    void valueTypes_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonArray>("issues");

        QTest::newRow("tap reads a score")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "params": {"inputs": {}}},
                           {"id": "m", "type": "vision.match"},
                           {"id": "t", "type": "pointer.tap", "params": {"positionFrom": {"nodeId": "m", "path": "data.best.score"}}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[2].params.positionFrom", "message": "node output type number is incompatible with expected type pointOrRect", "code": "nodeOutput.typeMismatch", "value": "number", "suggestedValue": "pointOrRect", "zizoId": "z", "nodeId": "t", "sourceNodeId": "m", "sourcePath": "data.best.score", "actualType": "number", "expectedType": "pointOrRect", "suggestedAction": "Preserve the referenced node output valueType across the operand and zizo.output declaration."}])");
        QTest::newRow("tap reads a centre and a rect")
            << oneFlow(R"([{"id": "m", "type": "vision.match"},
                           {"id": "t", "type": "pointer.tap", "params": {"positionFrom": {"source": "nodeOutput", "nodeId": "m", "path": "data.best.center"}}},
                           {"id": "p", "type": "router.pause", "params": {"positionFrom": {"nodeId": "m", "path": "data.best.rect"}}}])")
            << QJsonArray();
        QTest::newRow("literal operand is not a reference")
            << oneFlow(R"([{"id": "m", "type": "vision.match"},
                           {"id": "c", "type": "data.compare", "params": {"left": {"source": "literal", "nodeId": "m", "path": "data.best.assetId"}}}])")
            << QJsonArray();
        QTest::newRow("operand without source is a reference")
            << oneFlow(R"([{"id": "m", "type": "vision.match"},
                           {"id": "c", "type": "data.compare", "params": {"left": {"nodeId": "m", "path": "data.best.assetId"}}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].params.left", "message": "node output type string is incompatible with expected type number", "code": "nodeOutput.typeMismatch", "value": "string", "suggestedValue": "number", "zizoId": "z", "nodeId": "c", "sourceNodeId": "m", "sourcePath": "data.best.assetId", "actualType": "string", "expectedType": "number", "suggestedAction": "Preserve the referenced node output valueType across the operand and zizo.output declaration."}])");
        QTest::newRow("output over var.get value")
            << oneFlow(R"([{"id": "g", "type": "var.get"},
                           {"id": "o", "type": "zizo.output", "params": {"outputMode": "fields", "outputs": {"x": {"valueType": "string", "value": {"source": "nodeOutput", "nodeId": "g", "path": "data.value", "valueType": "string"}}}}}])")
            << QJsonArray();
        QTest::newRow("output string over a number")
            << oneFlow(R"([{"id": "c", "type": "var.counter"},
                           {"id": "o", "type": "zizo.output", "params": {"outputMode": "fields", "outputs": {"x": {"valueType": "string", "value": {"source": "nodeOutput", "nodeId": "c", "path": "data.value", "valueType": "number"}}}}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].params.outputs.x.valueType", "message": "node output type string is incompatible with expected type number", "code": "nodeOutput.typeMismatch", "value": "string", "suggestedValue": "number", "zizoId": "z", "nodeId": "o", "sourceNodeId": "c", "sourcePath": "data.value", "actualType": "string", "expectedType": "number", "suggestedAction": "Preserve the referenced node output valueType across the operand and zizo.output declaration."}])");
        QTest::newRow("output without declared type, then operand without type")
            << oneFlow(R"([{"id": "c", "type": "var.counter"},
                           {"id": "o", "type": "zizo.output", "params": {"outputMode": "fields", "outputs": {
                               "a": {"value": {"source": "nodeOutput", "nodeId": "c", "path": "data.value", "valueType": "number"}},
                               "b": {"valueType": "number", "value": {"source": "nodeOutput", "nodeId": "c", "path": "data.value"}}}}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].params.outputs.a.valueType", "message": "node output type <missing> is incompatible with expected type number", "code": "nodeOutput.typeMismatch", "value": "<missing>", "suggestedValue": "number", "zizoId": "z", "nodeId": "o", "sourceNodeId": "c", "sourcePath": "data.value", "actualType": "<missing>", "expectedType": "number", "suggestedAction": "Preserve the referenced node output valueType across the operand and zizo.output declaration."},
                               {"fieldPath": "profile.flows[0].nodes[1].params.outputs.b.valueType", "message": "node output type <missing> is incompatible with expected type number", "code": "nodeOutput.typeMismatch", "value": "<missing>", "suggestedValue": "number", "zizoId": "z", "nodeId": "o", "sourceNodeId": "c", "sourcePath": "data.value", "actualType": "<missing>", "expectedType": "number", "suggestedAction": "Preserve the referenced node output valueType across the operand and zizo.output declaration."}])");
        QTest::newRow("object-mode output is not checked")
            << oneFlow(R"([{"id": "c", "type": "var.counter"},
                           {"id": "o", "type": "zizo.output", "params": {"outputMode": "object", "outputs": {"x": {"valueType": "string", "value": {"source": "nodeOutput", "nodeId": "c", "path": "data.value"}}}}}])")
            << QJsonArray();
        QTest::newRow("boundary types of an input")
            << oneFlow(R"([{"id": "in", "type": "zizo.input", "params": {"inputs": {"a": {"valueType": "any"}, "b": {"valueType": "pointOrRect"}, "c": {}, "d": {"valueType": "rect"}}}}])")
            << parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[0].params.inputs.a.valueType", "message": "unsupported Zizo boundary valueType: any", "code": "zizoInput.unsupportedValueType", "value": "any", "zizoId": "z", "nodeId": "in"},
                               {"fieldPath": "profile.flows[0].nodes[0].params.inputs.b.valueType", "message": "unsupported Zizo boundary valueType: pointOrRect", "code": "zizoInput.unsupportedValueType", "value": "pointOrRect", "zizoId": "z", "nodeId": "in"},
                               {"fieldPath": "profile.flows[0].nodes[0].params.inputs.c.valueType", "message": "unsupported Zizo boundary valueType: ", "code": "zizoInput.unsupportedValueType", "zizoId": "z", "nodeId": "in"}])");
    }
    void valueTypes()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonArray, issues);
        compareIssues(validateKorvanZizoProfile(profile, typesOnly()), issues);
    }

    void callInputs_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QStringList>("codes");

        QTest::newRow("fields mode compares")
            << QByteArray(R"({"id": "c", "type": "zizo.run", "params": {"zizoId": "child", "inputMode": "fields", "inputs": {"name": {"valueType": "number"}}}})")
            << QStringList{"zizoInput.typeMismatch"};
        QTest::newRow("object mode does not")
            << QByteArray(R"({"id": "c", "type": "zizo.run", "params": {"zizoId": "child", "inputMode": "object", "inputs": {"name": {"valueType": "number"}}}})")
            << QStringList{};
        QTest::newRow("absent mode reads as object")
            << QByteArray(R"({"id": "c", "type": "zizo.until", "params": {"zizoId": "child", "inputs": {"name": {"valueType": "number"}}}})")
            << QStringList{};
        QTest::newRow("forEach always compares")
            << QByteArray(R"({"id": "c", "type": "zizo.forEach", "params": {"zizoId": "child", "inputMode": "object", "inputs": {"name": {"valueType": "number"}}}})")
            << QStringList{"zizoInput.typeMismatch"};
        QTest::newRow("undeclared child input and untyped declaration pass")
            << QByteArray(R"({"id": "c", "type": "zizo.repeat", "params": {"zizoId": "child", "inputMode": "fields", "inputs": {"other": {"valueType": "number"}, "free": {"valueType": "number"}}}})")
            << QStringList{};
        QTest::newRow("resolved source shows in the issue")
            << QByteArray(R"({"id": "c", "type": "zizo.run", "params": {"zizoId": "child", "inputMode": "fields", "inputs": {"name": {"valueType": "number", "source": "nodeOutput", "nodeId": "g", "path": "data.name"}}}})")
            << QStringList{"zizoInput.typeMismatch"};
    }
    void callInputs()
    {
        QFETCH(QByteArray, call);
        QFETCH(QStringList, codes);
        const QJsonObject profile = parsed(R"({"flows": [{"id": "main", "startNodeId": "in", "nodes": [{"id": "g", "type": "var.get"}, )" + call
                                           + R"(]}, {"id": "child", "startNodeId": "in", "nodes": [{"id": "in", "type": "zizo.input", "params": {"inputs": {"name": {"valueType": "string"}, "free": {"required": true}}}}]}]})");
        const QJsonArray issues = validateKorvanZizoProfile(profile, typesOnly());
        // The child's untyped declaration is a boundary issue of its own.
        QCOMPARE(codesOf(issues).filter(QStringLiteral("zizoInput.typeMismatch")), codes);
        QCOMPARE(codesOf(issues).last(), QStringLiteral("zizoInput.unsupportedValueType"));
        if (QTest::currentDataTag() == QByteArray("resolved source shows in the issue")) {
            // The resolved type matches the child, the entry's own type does not.
            const QJsonObject issue = issues.first().toObject();
            QCOMPARE(issue.value("message").toString(), "Zizo input type string is incompatible with child declaration string");
            QCOMPARE(issue.value("actualType").toString(), "string");
        } else if (!codes.isEmpty()) {
            compareIssues(QJsonArray{issues.first()},
                          parsedArray(R"([{"fieldPath": "profile.flows[0].nodes[1].params.inputs.name.valueType", "message": "Zizo input type number is incompatible with child declaration string", "code": "zizoInput.typeMismatch", "value": "number", "suggestedValue": "string", "zizoId": "main", "nodeId": "c", "childZizoId": "child", "inputName": "name", "actualType": "number", "expectedType": "string"}])"));
        }
    }

    void resolvedOutputTypes()
    {
        const QJsonObject profile = parsed(R"({"flows": [
            {"id": "main", "nodes": [{"id": "r", "type": "zizo.run", "params": {"zizoId": "child"}},
                                     {"id": "u", "type": "zizo.until", "params": {"zizoId": "child"}},
                                     {"id": "p", "type": "zizo.repeat", "params": {"zizoId": "child"}},
                                     {"id": "m", "type": "vision.match"}, {"id": "m", "type": "var.get"}]},
            {"id": "child", "nodes": [
                {"id": "o1", "type": "zizo.output", "params": {"outputMode": "object", "outputs": {"x": {"valueType": "bool"}}}},
                {"id": "o2", "type": "zizo.output", "params": {"outputMode": "fields", "outputs": {"x": {"valueType": " number "}, "a.b": {"valueType": "rect"}}}},
                {"id": "o3", "type": "zizo.output", "params": {"outputMode": "fields", "outputs": {"x": {"valueType": "string"}, "y": {"valueType": "point"}}}}]}]})");
        const QJsonObject main = zizoById(profile, QStringLiteral("main"));
        const auto resolved = [&](const char *nodeId, const char *path) {
            return resolvedNodeOutputValueType(profile, main, QString::fromLatin1(nodeId), QString::fromLatin1(path),
                                               shippedSchema());
        };
        QCOMPARE(resolved("r", "data.outputs.x"), QStringLiteral("number"));
        QCOMPARE(resolved("u", "data.outputs.a.b"), QStringLiteral("rect"));
        QCOMPARE(resolved("r", "data.outputs.y"), QStringLiteral("point"));
        QCOMPARE(resolved("r", "data.outputs"), QStringLiteral("object"));
        QCOMPARE(resolved("p", "data.outputs.x"), QString());
        QCOMPARE(resolved("r", "data.outputs.none"), QString());
        QCOMPARE(resolved("m", "data.best.score"), QStringLiteral("number"));
        QCOMPARE(resolved("m", "data.value"), QString());
        QCOMPARE(resolved("gone", "data.value"), QString());
    }

    void acceptanceAndLookups()
    {
        QVERIFY(valueTypeAccepts("any", "pointOrRect"));
        QVERIFY(valueTypeAccepts("pointOrRect", "rect"));
        QVERIFY(!valueTypeAccepts("pointOrRect", "pointOrRect"));
        QVERIFY(!valueTypeAccepts("pointOrRect", "any"));
        QVERIFY(!valueTypeAccepts("point", "any"));
        QVERIFY(valueTypeAccepts("", ""));

        const QJsonObject profile = parsed(R"({"flows": [{"name": "first"}, {"id": "a", "name": "second"}, {"id": "a", "name": "third"}, {"name": "fourth"}]})");
        QCOMPARE(zizoById(profile, "a").value("name").toString(), "second");
        QCOMPARE(zizoById(profile, "").value("name").toString(), "first");
        QCOMPARE(zizoById(profile, " a"), QJsonObject());
        QCOMPARE(schemaNodeByType(shippedSchema(), "zizo.wait").value("label").toString(), QString::fromUtf8("等待"));
        QCOMPARE(schemaNodeByType(shippedSchema(), "android.keyevent"), QJsonObject());
    }
};

KORVAN_TEST_MAIN(TestZizoValidatorRules)
#include "tst_zizovalidatorrules.moc"
