#include "ZizoNodeRun.h"

#include "automation/KorvanZizoDataQueryNodes.h"
#include "automation/KorvanZizoDataValues.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

// Every table here: the nodes to run and what the last one must leave.
void addColumns()
{
    QTest::addColumn<QByteArray>("nodes");
    QTest::addColumn<QByteArray>("expected");
}

void addCase(const char *name, const char *nodes, const char *expected)
{
    QTest::newRow(name) << QByteArray(nodes) << QByteArray(expected);
}

void runCase()
{
    QFETCH(QByteArray, nodes);
    QFETCH(QByteArray, expected);
    compareNodeRun(runNodes(nodes), expected);
}

} // namespace

class TestZizoDataNodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void collectionNodes_data()
    {
        addColumns();
        addCase("object keeps the later of two rows",
                R"({"type": "data.object", "params": {"fields": [{"name": "id", "value": 1}, {"name": " id ", "value": 2}]}})",
                R"({"data": {"value": {"id": 2}, "fieldCount": 1}, "summary": "fields=1"})");
        addCase("object row without value drops the field",
                R"({"type": "data.object", "params": {"fields": [{"name": "a", "value": 1}, {"name": "a"}, {"name": "b", "value": null}]}})",
                R"({"data": {"value": {"b": null}, "fieldCount": 1}})");
        addCase("object row not an object", R"({"type": "data.object", "params": {"fields": [{"name": "a", "value": 1}, 5]}})",
                R"({"error": "data.object field must be an object"})");
        addCase("object blank name", R"({"type": "data.object", "params": {"fields": [{"name": "  ", "value": 1}]}})",
                R"({"error": "data.object field name is empty"})");
        addCase("array of operands",
                R"({"type": "data.array", "params": {"items": [1, "two", {"source": "literal", "value": {"a": 1}}, {"source": "literal"}]}})",
                R"({"data": {"items": [1, "two", {"a": 1}, null], "length": 4}, "summary": "length=4"})");
        addCase("array without items", R"({"type": "data.array", "params": {"items": "x"}})",
                R"({"data": {"items": [], "length": 0}})");
        addCase("arrayItem inside", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": 1}})",
                R"({"data": {"exists": true, "index": 1, "length": 3, "item": 20}, "summary": "index=1 length=3 exists=true"})");
        addCase("arrayItem past the end", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": 3}})",
                R"({"data": {"exists": false, "index": 3, "length": 3}, "summary": "index=3 length=3 exists=false"})");
        addCase("arrayItem text index", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": "2"}})",
                R"({"data": {"exists": true, "index": 2, "length": 3, "item": 30}})");
        addCase("arrayItem fraction", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": 1.5}})",
                R"({"error": "data.arrayItem index must be a non-negative integer: 1.5"})");
        addCase("arrayItem negative", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": -1}})",
                R"({"error": "data.arrayItem index must be a non-negative integer: -1"})");
        addCase("arrayItem beyond 32 bits", R"({"type": "data.arrayItem", "params": {"array": [10, 20, 30], "index": 3e9}})",
                R"({"error": "data.arrayItem index must be a non-negative integer: 3000000000"})");
        addCase("arrayItem text", R"({"type": "data.arrayItem", "params": {"array": [10], "index": "first"}})",
                R"({"error": "data.arrayItem index is not numeric: first"})");
        addCase("arrayItem source checked before index", R"({"type": "data.arrayItem", "params": {"array": "abc", "index": "x"}})",
                R"({"error": "data.arrayItem source is not an array"})");
        addCase("arrayAppend nests an array item", R"({"type": "data.arrayAppend", "params": {"array": [1], "item": [2]}})",
                R"({"data": {"items": [1, [2]], "length": 2}, "summary": "length=2"})");
        addCase("arrayAppend without item", R"({"type": "data.arrayAppend", "params": {"array": []}})",
                R"({"data": {"items": [null], "length": 1}})");
        addCase("arrayInsert at the length appends",
                R"({"type": "data.arrayInsert", "params": {"array": [10, 20, 30], "index": 3, "item": 40}})",
                R"({"data": {"items": [10, 20, 30, 40], "length": 4, "index": 3}, "summary": "index=3 length=4"})");
        addCase("arrayInsert past the length fails before the item is resolved",
                R"({"type": "data.arrayInsert", "params": {"array": [10, 20, 30], "index": 4,
                    "item": {"source": "nodeOutput", "nodeId": "ghost", "path": "data.x"}}})",
                R"({"error": "data.arrayInsert index must be an integer from 0 to length: 4"})");
        addCase("arrayInsert resolves the item after a good index",
                R"({"type": "data.arrayInsert", "params": {"array": [10], "index": 0,
                    "item": {"source": "nodeOutput", "nodeId": "ghost", "path": "data.x"}}})",
                R"({"error": "Referenced node output is missing: ghost"})");
        addCase("arrayInsert text index", R"({"type": "data.arrayInsert", "params": {"array": [], "index": "x"}})",
                R"({"error": "data.arrayInsert index is not numeric: x"})");
        addCase("arrayRemove inside", R"({"type": "data.arrayRemove", "params": {"array": [10, 20, 30], "index": 1}})",
                R"({"data": {"items": [10, 30], "length": 2, "index": 1, "exists": true, "removed": 20},
                    "summary": "index=1 length=2 exists=true"})");
        addCase("arrayRemove past the end", R"({"type": "data.arrayRemove", "params": {"array": [10, 20, 30], "index": 7}})",
                R"({"data": {"items": [10, 20, 30], "length": 3, "index": 7, "exists": false}})");
        addCase("merge is shallow",
                R"({"type": "data.merge", "params": {"objects": [{"source": "literal", "value": {"a": 1, "b": {"x": 1}}},
                    {"source": "literal", "value": {"b": {"y": 2}}}]}})",
                R"({"data": {"value": {"a": 1, "b": {"y": 2}}, "fieldCount": 2}, "summary": "fields=2"})");
        addCase("merge of a bare object", R"({"type": "data.merge", "params": {"objects": [{"a": 1}]}})",
                R"({"error": "data.merge source is not an object"})");
        addCase("contains empty search in text", R"({"type": "data.contains", "params": {"value": "hello", "search": ""}})",
                R"({"data": {"found": true, "index": 0, "value": "hello", "search": "", "kind": "string"},
                    "summary": "kind=string found=true index=0 search=\u0022\u0022"})");
        addCase("contains compares loosely", R"({"type": "data.contains", "params": {"value": [1, "2", 3], "search": "2.0"}})",
                R"({"data": {"found": true, "index": 1, "value": [1, "2", 3], "search": "2.0", "kind": "array"}})");
        addCase("contains without a hit", R"({"type": "data.contains", "params": {"value": [1, 2], "search": 5}})",
                R"({"summary": "kind=array found=false index=-1 search=5"})");
        addCase("contains on an object",
                R"({"type": "data.contains", "params": {"value": {"source": "literal", "value": {"a": 1}}, "search": 1}})",
                R"({"error": "data.contains source must be a string or array, got object"})");
        addCase("pick a length inside", R"({"type": "data.pick", "params": {"value": {"source": "literal", "value": {"items": [1, 2]}}, "path": " items.length "}})",
                R"({"data": {"exists": true, "path": "items.length", "value": 2}, "summary": "path=items.length exists=true"})");
        addCase("pick a missing key", R"({"type": "data.pick", "params": {"value": {"source": "literal", "value": {"a": 1}}, "path": "b.c"}})",
                R"({"data": {"exists": false, "path": "b.c"}})");
        addCase("pick the root", R"({"type": "data.pick", "params": {"value": {"source": "literal", "value": {"a": 1}}, "path": "$"}})",
                R"({"error": "data.pick path must name one field"})");
        addCase("pick without path", R"({"type": "data.pick", "params": {"value": {"source": "literal", "value": {"a": 1}}}})",
                R"({"error": "data.pick requires path"})");
        addCase("pick from an array", R"({"type": "data.pick", "params": {"value": [1], "path": "0"}})",
                R"({"error": "data.pick source is not an object"})");
        addCase("length counts UTF-16 code units", R"({"type": "data.length", "params": {"value": "😀"}})",
                R"({"data": {"length": 2, "kind": "string"}, "summary": "kind=string length=2"})");
        addCase("length of an object", R"({"type": "data.length", "params": {"value": {"source": "literal", "value": {"a": 1, "b": 2}}}})",
                R"({"data": {"length": 2, "kind": "object"}})");
        addCase("length of null", R"({"type": "data.length", "params": {"value": null}})",
                R"({"error": "data.length source must be an array, object, or string"})");
    }
    void collectionNodes()
    {
        runCase();
    }

    void sourceOutputsStayUnchanged()
    {
        const NodeRun run = runNodes(R"([
            {"id": "src", "type": "data.array", "params": {"items": [1, 2]}},
            {"id": "append", "type": "data.arrayAppend", "params": {"array": {"source": "nodeOutput", "nodeId": "src", "path": "data.items"}, "item": 3}},
            {"id": "insert", "type": "data.arrayInsert", "params": {"array": {"source": "nodeOutput", "nodeId": "src", "path": "data.items"}, "index": 0, "item": 0}},
            {"id": "remove", "type": "data.arrayRemove", "params": {"array": {"source": "nodeOutput", "nodeId": "src", "path": "data.items"}, "index": 0}},
            {"id": "obj", "type": "data.object", "params": {"fields": [{"name": "inner", "value": {"source": "nodeOutput", "nodeId": "src", "path": "data"}}]}},
            {"id": "merge", "type": "data.merge", "params": {"objects": [{"source": "nodeOutput", "nodeId": "obj", "path": "data.value"}, {"source": "literal", "value": {"inner": 0}}]}}
        ])");
        QVERIFY2(run.result.success, qPrintable(run.result.errorMessage));
        const auto output = [&run](const char *id) { return run.result.nodeOutputs.value(QString::fromLatin1(id)).data; };
        QCOMPARE(output("src").value("items"), QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(output("append").value("items"), QJsonValue(QJsonArray{1, 2, 3}));
        QCOMPARE(output("insert").value("items"), QJsonValue(QJsonArray{0, 1, 2}));
        QCOMPARE(output("remove").value("items"), QJsonValue(QJsonArray{2}));
        QCOMPARE(output("obj").value("value").toObject().value("inner").toObject().value("items"), QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(output("merge").value("value"), QJsonValue(QJsonObject{{"inner", 0}}));
    }

    void valueHelpers()
    {
        const QJsonObject root = QJsonDocument::fromJson(R"({"a": {"b": [null, {"c": 3}]}, "": 1})").object();
        QJsonValue value;
        QVERIFY(readRelativePath(root, "a..b.1.c", &value));
        QCOMPARE(value, QJsonValue(3));
        QVERIFY(readRelativePath(root, "a.b.0", &value));
        QVERIFY(value.isNull());
        QVERIFY(readRelativePath(root, " ... ", &value));
        QCOMPARE(value, QJsonValue(root));
        for (const char *missing : {"a.b.2", "a.b.-1", "a.b.+1", "a.b.1.c.d", "x", "a.b. 1"})
            QVERIFY2(!readRelativePath(root, QString::fromLatin1(missing)), missing);

        QVERIFY(valuesLooselyEqual(QJsonValue("5"), QJsonValue(5)));
        QVERIFY(valuesLooselyEqual(QJsonValue(true), QJsonValue("true")));
        QVERIFY(!valuesLooselyEqual(QJsonValue("True"), QJsonValue(true)));
        QVERIFY(valuesLooselyEqual(QJsonValue(QJsonValue::Null), QJsonValue("")));

        QCOMPARE(jsonKindName(QJsonValue(QJsonValue::Undefined)), QStringLiteral("undefined"));
        QCOMPARE(jsonKindName(QJsonValue(false)), QStringLiteral("boolean"));
        QCOMPARE(summaryValueText(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));
        QCOMPARE(summaryValueText(QJsonValue("a\"b")), QStringLiteral("\"a\\\"b\""));
        const QString summary = summaryValueText(QJsonValue(QString(200, QLatin1Char('x'))));
        QCOMPARE(summary.size(), 160);
        QCOMPARE(summary, QLatin1Char('"') + QString(156, QLatin1Char('x')) + QStringLiteral("..."));
    }

    void filterNode_data()
    {
        addColumns();
        addCase("score at least 0.8",
                R"({"type": "data.filter", "params": {"array": [{"id": 1, "score": 0.8}, {"id": 2, "score": 0.95}, {"id": 3, "score": 0.5}, {"id": 4}],
                    "conditions": [{"field": "score", "operator": ">=", "value": 0.8}]}})",
                R"({"data": {"items": [{"id": 1, "score": 0.8}, {"id": 2, "score": 0.95}], "length": 2, "sourceLength": 4},
                    "summary": "length=2 sourceLength=4"})");
        addCase("no conditions keep everything", R"({"type": "data.filter", "params": {"array": [1, "a", null]}})",
                R"({"data": {"items": [1, "a", null], "length": 3, "sourceLength": 3}})");
        addCase("isEmpty",
                R"({"type": "data.filter", "params": {"array": [{"text": ""}, {"text": null}, {"text": []}, {"text": {}}, {"text": " "}, {"text": 0}, {"text": false}, {}],
                    "conditions": [{"field": "text", "operator": "isEmpty"}]}})",
                R"({"data": {"items": [{"text": ""}, {"text": null}, {"text": []}, {"text": {}}], "length": 4, "sourceLength": 8}})");
        addCase("isNotEmpty drops a missing field too",
                R"({"type": "data.filter", "params": {"array": [{"text": ""}, {"text": " "}, {"text": 0}, {}],
                    "conditions": [{"field": "text", "operator": "isNotEmpty"}]}})",
                R"({"data": {"items": [{"text": " "}, {"text": 0}], "length": 2, "sourceLength": 4}})");
        addCase("equality is loose",
                R"({"type": "data.filter", "params": {"array": [{"v": 5}, {"v": "5.0"}, {"v": "5a"}, {"v": 6}], "conditions": [{"field": "v", "value": 5}]}})",
                R"({"data": {"items": [{"v": 5}, {"v": "5.0"}], "length": 2, "sourceLength": 4}})");
        addCase("op stands in for operator",
                R"({"type": "data.filter", "params": {"array": [{"t": "Start game"}, {"t": "Stop"}], "conditions": [{"field": "t", "op": "contains", "value": "game"}]}})",
                R"({"data": {"items": [{"t": "Start game"}], "length": 1, "sourceLength": 2}})");
        addCase("negations are false on a missing field",
                R"({"type": "data.filter", "params": {"array": [{"t": "a"}, {}],
                    "conditions": [{"field": "t", "operator": "notContains", "value": "b"}, {"field": "t", "operator": "!=", "value": "c"}]}})",
                R"({"data": {"items": [{"t": "a"}], "length": 1, "sourceLength": 2}})");
        addCase("exists and notExists on the whole path",
                R"({"type": "data.filter", "params": {"array": [{"r": {"y": 1}}, {"r": 2}, {}], "conditions": [{"field": "r.y", "operator": "notExists"}]}})",
                R"({"data": {"items": [{"r": 2}, {}], "length": 2, "sourceLength": 3}})");
        addCase("ordering between a text and a number",
                R"({"type": "data.filter", "params": {"array": ["abc"], "conditions": [{"operator": " > ", "value": 1}]}})",
                R"({"error": "data.filter operator > requires numeric values"})");
        addCase("unknown operator between numbers",
                R"({"type": "data.filter", "params": {"array": [1], "conditions": [{"operator": "~=", "value": 1}]}})",
                R"({"error": "Unsupported data.filter operator: ~="})");
        addCase("a bad later condition is not reached",
                R"({"type": "data.filter", "params": {"array": [{"id": 1}], "conditions": [{"field": "id", "value": 9}, 7]}})",
                R"({"data": {"items": [], "length": 0, "sourceLength": 1}})");
        addCase("a bad later condition is reached",
                R"({"type": "data.filter", "params": {"array": [{"id": 1}], "conditions": [{"field": "id", "value": 1}, 7]}})",
                R"({"error": "data.filter condition must be an object"})");
        addCase("filter source not an array", R"({"type": "data.filter", "params": {"array": "abc"}})",
                R"({"error": "data.filter source is not an array"})");
    }
    void filterNode()
    {
        runCase();
    }

    void sortNode_data()
    {
        addColumns();
        addCase("texts by code unit", R"({"type": "data.sort", "params": {"array": ["b", "B", "a"], "field": "$"}})",
                R"({"data": {"items": ["B", "a", "b"], "length": 3}, "summary": "length=3"})");
        addCase("numbers", R"({"type": "data.sort", "params": {"array": [10, 9, 100], "keys": [{}]}})",
                R"({"data": {"items": [9, 10, 100], "length": 3}})");
        addCase("number texts as numbers", R"({"type": "data.sort", "params": {"array": ["10", "9"], "keys": ["not a row"]}})",
                R"({"data": {"items": ["9", "10"], "length": 2}})");
        addCase("missing fields first ascending",
                R"({"type": "data.sort", "params": {"array": [{"id": 1, "rect": {"y": 0.5}}, {"id": 2}, {"id": 3, "rect": {"y": 0.1}}], "keys": [{"field": "rect.y"}]}})",
                R"({"data": {"items": [{"id": 2}, {"id": 3, "rect": {"y": 0.1}}, {"id": 1, "rect": {"y": 0.5}}], "length": 3}})");
        addCase("missing fields last descending",
                R"({"type": "data.sort", "params": {"array": [{"id": 1, "rect": {"y": 0.5}}, {"id": 2}, {"id": 3, "rect": {"y": 0.1}}], "keys": [{"field": "rect.y", "direction": " desc "}]}})",
                R"({"data": {"items": [{"id": 1, "rect": {"y": 0.5}}, {"id": 3, "rect": {"y": 0.1}}, {"id": 2}], "length": 3}})");
        addCase("second key and stability",
                R"({"type": "data.sort", "params": {"array": [{"g": 1, "n": 2, "id": "a"}, {"g": 0, "n": 1, "id": "b"}, {"g": 1, "n": 1, "id": "c"}, {"g": 1, "n": 2, "id": "d"}, {"g": 0, "n": 1, "id": "e"}],
                    "keys": [{"field": "g"}, {"field": "n", "valueType": "number"}]}})",
                R"({"data": {"items": [{"g": 0, "n": 1, "id": "b"}, {"g": 0, "n": 1, "id": "e"}, {"g": 1, "n": 1, "id": "c"}, {"g": 1, "n": 2, "id": "a"}, {"g": 1, "n": 2, "id": "d"}], "length": 5}})");
        addCase("single-key form descending, keys win over field",
                R"([{"type": "data.sort", "params": {"array": [{"s": 1}, {"s": 3}, {"s": 2}], "field": "s", "direction": "desc"}},
                    {"type": "data.sort", "params": {"array": {"source": "nodeOutput", "nodeId": "n0", "path": "data.items"}, "field": "s", "direction": "desc", "keys": [{"field": "s"}]}}])",
                R"({"data": {"items": [{"s": 1}, {"s": 2}, {"s": 3}], "length": 3}})");
        addCase("neither keys nor field", R"({"type": "data.sort", "params": {"array": [1], "keys": [], "field": " "}})",
                R"({"error": "data.sort requires keys or field"})");
        addCase("sort source not an array", R"({"type": "data.sort", "params": {"array": {"source": "literal", "value": {}}, "field": "x"}})",
                R"({"error": "data.sort source is not an array"})");
    }
    void sortNode()
    {
        runCase();
    }

    void sortCompletesOnNonTransitiveOrders()
    {
        // 9 < 10 as numbers, "10" < "1a" and "1a" < "9" as texts: no total
        // order exists, and the sort must still end with every item kept.
        QJsonArray items;
        for (int i = 0; i < 999; ++i)
            items.append(i % 3 == 0 ? QJsonValue(9) : i % 3 == 1 ? QJsonValue(10) : QJsonValue("1a"));
        const QList<KorvanZizoSortKey> keys{KorvanZizoSortKey{}};
        QVERIFY(sortKeyLess(keys, QJsonValue(9), QJsonValue(10)));
        QVERIFY(sortKeyLess(keys, QJsonValue(10), QJsonValue("1a")));
        QVERIFY(sortKeyLess(keys, QJsonValue("1a"), QJsonValue(9)));

        const QJsonObject node{{"type", "data.sort"}, {"params", QJsonObject{{"array", items}, {"field", "$"}}}};
        const NodeRun run = runNodes(QJsonDocument(node).toJson());
        QVERIFY2(run.success, qPrintable(run.error));
        const QJsonArray sorted = run.data.value("items").toArray();
        QCOMPARE(sorted.size(), items.size());
        int nines = 0, tens = 0, texts = 0;
        for (const QJsonValue &item : sorted)
            (item == QJsonValue(9) ? nines : item == QJsonValue(10) ? tens : texts)++;
        QCOMPARE(nines, 333);
        QCOMPARE(tens, 333);
        QCOMPARE(texts, 333);
    }

    void textNode_data()
    {
        addColumns();
        addCase("no operations", R"({"type": "data.text", "params": {"input": 3.5}})",
                R"({"data": {"text": "3.5", "length": 3, "matched": true}, "summary": "length=3 text=\u00223.5\u0022"})");
        addCase("object input as compact JSON", R"({"type": "data.text", "params": {"input": {"source": "literal", "value": {"a": [1]}}}})",
                R"({"data": {"text": "{\u0022a\u0022:[1]}", "length": 9, "matched": true}})");
        addCase("afterText", R"({"type": "data.text", "params": {"input": "a:b:c", "operations": [{"type": "afterText", "delimiter": ":"}]}})",
                R"({"data": {"text": "b:c", "length": 3, "matched": true}})");
        addCase("afterText without a hit, then trim",
                R"({"type": "data.text", "params": {"input": "a:b", "operations": [{"type": "afterText", "delimiter": "#"}, {"type": " trim "}]}})",
                R"({"data": {"text": "", "length": 0, "matched": false}})");
        addCase("beforeText", R"({"type": "data.text", "params": {"input": "key=value=x", "operations": [{"type": "beforeText", "delimiter": "="}]}})",
                R"({"data": {"text": "key", "length": 3, "matched": true}})");
        addCase("afterText needs a delimiter", R"({"type": "data.text", "params": {"input": "a", "operations": [{"type": "afterText", "delimiter": 5}]}})",
                R"({"error": "data.text afterText delimiter is required"})");
        addCase("betweenText", R"({"type": "data.text", "params": {"input": "x[1]y[2]", "operations": [{"type": "betweenText", "startDelimiter": "[", "endDelimiter": "]"}]}})",
                R"({"data": {"text": "1", "length": 1, "matched": true}})");
        addCase("betweenText in the wrong order", "{\"type\": \"data.text\", \"params\": {\"input\": \"x]1[y\", \"operations\": [{\"type\": \"betweenText\", \"startDelimiter\": \"[\", \"endDelimiter\": \"]\"}]}}",
                R"({"data": {"text": "", "length": 0, "matched": false}})");
        addCase("betweenText needs both", "{\"type\": \"data.text\", \"params\": {\"input\": \"x\", \"operations\": [{\"type\": \"betweenText\", \"startDelimiter\": \"[\"}]}}",
                R"({"error": "data.text betweenText delimiters are required"})");
        addCase("regexExtract a group", "{\"type\": \"data.text\", \"params\": {\"input\": \"order 12-345\", \"operations\": [{\"type\": \"regexExtract\", \"pattern\": \"(\\\\d+)-(\\\\d+)\", \"group\": 2}]}}",
                R"({"data": {"text": "345", "length": 3, "matched": true}})");
        addCase("regexExtract a group that does not exist", "{\"type\": \"data.text\", \"params\": {\"input\": \"order 12-345\", \"operations\": [{\"type\": \"regexExtract\", \"pattern\": \"(\\\\d+)-(\\\\d+)\", \"group\": 5}]}}",
                R"({"data": {"text": "", "length": 0, "matched": true}})");
        addCase("regexExtract without a match", R"({"type": "data.text", "params": {"input": "none", "operations": [{"type": "regexExtract", "pattern": "\\d+", "group": "1"}]}})",
                R"({"data": {"text": "", "length": 0, "matched": false}})");
        addCase("regex replace with groups", "{\"type\": \"data.text\", \"params\": {\"input\": \"a=b\", \"operations\": [{\"type\": \"replace\", \"regex\": true, \"pattern\": \"(\\\\w+)=(\\\\w+)\", \"replacement\": \"\\\\2=\\\\1\"}]}}",
                R"({"data": {"text": "b=a", "length": 3, "matched": true}})");
        addCase("plain replace, case and every occurrence",
                R"({"type": "data.text", "params": {"input": "a.b.A", "operations": [{"type": "replace", "pattern": "a", "replacement": "x."}, {"type": "toUpper"}, {"type": "lower"}]}})",
                R"({"data": {"text": "x..b.a", "length": 6, "matched": true}})");
        addCase("plain replace of nothing", R"({"type": "data.text", "params": {"input": "ab", "operations": [{"type": "replace", "replacement": "x"}]}})",
                R"({"data": {"text": "ab", "length": 2, "matched": true}})");
        addCase("slice from the end", R"({"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": -3}]}})",
                R"({"data": {"text": "def", "length": 3, "matched": true}})");
        addCase("slice between", R"({"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": 1, "end": -1}]}})",
                R"({"data": {"text": "bcde", "length": 4, "matched": true}})");
        addCase("slice backwards", R"({"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": 4, "end": "2"}]}})",
                R"({"data": {"text": "", "length": 0, "matched": true}})");
        addCase("slice from an operand", R"([{"type": "data.array", "params": {"items": [2]}},
                {"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": {"source": "nodeOutput", "nodeId": "n0", "path": "data.length"}, "end": null}]}}])",
                R"({"data": {"text": "bcdef", "length": 5, "matched": true}})");
        addCase("slice fraction", R"({"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": 1.5}]}})",
                R"({"error": "data.text slice start must be an integer: 1.5"})");
        addCase("slice text", R"({"type": "data.text", "params": {"input": "abcdef", "operations": [{"type": "slice", "start": 0, "end": "x"}]}})",
                R"({"error": "data.text slice end must be numeric: x"})");
        addCase("unknown operation", R"({"type": "data.text", "params": {"input": "a", "operations": [{"type": "reverse"}]}})",
                R"({"error": "Unsupported data.text operation: reverse"})");
        addCase("operation not an object", R"({"type": "data.text", "params": {"input": "a", "operations": ["trim"]}})",
                R"({"error": "data.text operation must be an object"})");
        addCase("template", R"({"type": "data.textTemplate", "params": {"template": "Hello {name}! ", "values": [{"name": " name ", "value": "World"}, {"name": "unused", "value": 1}]}})",
                R"({"data": {"text": "Hello World! ", "length": 13}, "summary": "length=13 text=\u0022Hello World! \u0022"})");
        addCase("template value name with a space", R"({"type": "data.textTemplate", "params": {"template": "x", "values": [{"name": "a b", "value": 1}]}})",
                R"({"error": "data.textTemplate value name is invalid: a b"})");
        addCase("template duplicate name", R"({"type": "data.textTemplate", "params": {"template": "x", "values": [{"name": "a", "value": 1}, {"name": "a", "value": 2}]}})",
                R"({"error": "data.textTemplate duplicate value name: a"})");
        addCase("template row not an object", R"({"type": "data.textTemplate", "params": {"template": "x", "values": [1]}})",
                R"({"error": "data.textTemplate value row must be an object"})");
        addCase("template placeholder with spaces", R"({"type": "data.textTemplate", "params": {"template": "{ a }", "values": [{"name": "a", "value": 1}]}})",
                R"({"error": "data.textTemplate placeholder name is invalid:  a "})");
        addCase("template missing values in order", R"({"type": "data.textTemplate", "params": {"template": "{a} {b} {a}"}})",
                R"({"error": "data.textTemplate missing values: a, b"})");
        addCase("template stray brace", "{\"type\": \"data.textTemplate\", \"params\": {\"template\": \"a } b\"}}",
                R"({"error": "data.textTemplate has a stray closing brace"})");
        addCase("template unclosed", "{\"type\": \"data.textTemplate\", \"params\": {\"template\": \"x {abc\"}}",
                R"({"error": "data.textTemplate has an unclosed placeholder"})");
        addCase("indexOf", R"({"type": "data.indexOf", "params": {"text": "banana", "search": "an"}})",
                R"({"data": {"text": "banana", "search": "an", "index": 1, "found": true}, "summary": "index=1 found=true search=\u0022an\u0022"})");
        addCase("indexOf from", R"({"type": "data.indexOf", "params": {"text": "banana", "search": "an", "from": 2.9}})",
                R"({"data": {"text": "banana", "search": "an", "index": 3, "found": true}})");
        addCase("indexOf from past the end", R"({"type": "data.indexOf", "params": {"text": "banana", "search": "an", "from": 99}})",
                R"({"data": {"text": "banana", "search": "an", "index": -1, "found": false}})");
        addCase("indexOf negative from", R"({"type": "data.indexOf", "params": {"text": "banana", "search": "an", "from": -5}})",
                R"({"data": {"text": "banana", "search": "an", "index": 1, "found": true}})");
        addCase("indexOf in a number", R"({"type": "data.indexOf", "params": {"text": 12.5, "search": "."}})",
                R"({"data": {"text": "12.5", "search": ".", "index": 2, "found": true}})");
        addCase("indexOf empty search", R"({"type": "data.indexOf", "params": {"text": "a", "search": ""}})",
                R"({"error": "data.indexOf search must not be empty"})");
        addCase("indexOf in an array", R"({"type": "data.indexOf", "params": {"text": [1], "search": "1"}})",
                R"({"error": "data.indexOf text source must be a string, number, bool, or null"})");
    }
    void textNode()
    {
        runCase();
    }

    void invalidRegularExpressions()
    {
        const QString description = QRegularExpression(QStringLiteral("(")).errorString();
        QVERIFY(!description.isEmpty());
        NodeRun run = runNodes("{\"type\": \"data.text\", \"params\": {\"input\": \"a\", \"operations\": [{\"type\": \"replace\", \"regex\": true, \"pattern\": \"(\"}]}}");
        QCOMPARE(run.error, QStringLiteral("data.text replace regex is invalid: ") + description);
        run = runNodes("{\"type\": \"data.text\", \"params\": {\"input\": \"a\", \"operations\": [{\"type\": \"regexExtract\", \"pattern\": \"(\"}]}}");
        QCOMPARE(run.error, QStringLiteral("data.text regexExtract pattern is invalid: ") + description);
    }

    void failedNodesTakeTheirFailureTransition()
    {
        const QByteArray nodes = R"([
            {"id": "bad", "type": "data.length", "params": {"value": 5}, "transitions": {"failure": "after"}},
            {"id": "after", "type": "data.array", "params": {"items": [{"source": "nodeOutput", "nodeId": "bad", "path": "data.length"}]}}
        ])";
        const NodeRun run = runNodes(nodes);
        QVERIFY(!run.result.success);
        QCOMPARE(run.result.executedNodes, (QStringList{"bad", "after"}));
        QCOMPARE(run.error, QStringLiteral("Referenced node output is not usable: bad"));
        QCOMPARE(run.result.nodeOutputs.value("bad").data, (QJsonObject{{"type", "data.length"}}));
    }
};

KORVAN_TEST_MAIN(TestZizoDataNodes)
#include "tst_zizodatanodes.moc"
