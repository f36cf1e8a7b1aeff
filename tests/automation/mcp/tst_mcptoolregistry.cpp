#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpSetupEntries.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

using namespace KorvanZizo;

namespace {

KorvanMcpToolDefinition tool(const QString &name, bool readOnly = false, bool destructive = false, bool idempotent = false)
{
    return KorvanMcpToolDefinition{name, name + " description", mcpObjectSchema({}, {}), readOnly, destructive, idempotent,
                                   [name](const QJsonObject &) {
                                       return KorvanMcpToolOutcome::immediate(QJsonObject{{"from", name}});
                                   }};
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestMcpToolRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registersInOrderAndIgnoresDuplicates()
    {
        KorvanMcpToolRegistry registry;
        registry.registerTool(tool("group.list", true, false, true));
        registry.registerTool(tool("device.tap"));
        QTest::ignoreMessage(QtWarningMsg, "Duplicate MCP tool registration ignored \"group.list\"");
        registry.registerTool(tool("group.list", false, true, false));
        registry.registerTool(tool("Group.List"));
        QCOMPARE(registry.size(), 3);

        const KorvanMcpToolDefinition *found = registry.findTool("group.list");
        QVERIFY(found);
        QVERIFY(found->readOnlyHint); // the first registration stays
        QCOMPARE(found->handler({}).result.value("from").toString(), QString("group.list"));
        QVERIFY(!registry.findTool("group.lis"));
        QVERIFY(!registry.findTool(QString()));

        const QJsonArray listed = registry.listToolsJson();
        QCOMPARE(listed.size(), 3);
        QStringList names;
        for (const QJsonValue &entry : listed) {
            const QJsonObject object = entry.toObject();
            names << object.value("name").toString();
            QCOMPARE(object.keys(), QStringList({"annotations", "description", "inputSchema", "name"}));
            const QJsonObject annotations = object.value("annotations").toObject();
            QCOMPARE(annotations.size(), 4);
            for (const QString &key : annotations.keys())
                QVERIFY(annotations.value(key).isBool());
            QCOMPARE(annotations.value("openWorldHint").toBool(true), false);
        }
        QCOMPARE(names, QStringList({"group.list", "device.tap", "Group.List"}));
        QCOMPARE(compact(listed.at(0).toObject().value("annotations").toObject()),
                 QByteArray(R"({"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true})"));
        QCOMPARE(compact(listed.at(0).toObject().value("inputSchema").toObject()),
                 QByteArray(R"({"additionalProperties":false,"properties":{},"type":"object"})"));
    }

    // A trailing set lists after every other set, even one registered later;
    // scopes nest and end with their block.
    void trailingSetsCloseTheListing()
    {
        KorvanMcpToolRegistry registry;
        registry.registerTool(tool("group.list"));
        {
            const KorvanMcpToolRegistry::TrailingTools trailing(registry);
            registry.registerTool(tool("zizo.a"));
            {
                const KorvanMcpToolRegistry::TrailingTools nested(registry);
                registry.registerTool(tool("zizo.b"));
            }
            registry.registerTool(tool("zizo.c"));
            QTest::ignoreMessage(QtWarningMsg, "Duplicate MCP tool registration ignored \"group.list\"");
            registry.registerTool(tool("group.list"));
        }
        registry.registerTool(tool("automation.run"));
        registry.registerTool(tool("help.list_topics"));
        QStringList names;
        for (const QJsonValue &entry : registry.listToolsJson())
            names << entry.toObject().value("name").toString();
        QCOMPARE(names, QStringList({"group.list", "automation.run", "help.list_topics", "zizo.a", "zizo.b", "zizo.c"}));
        QVERIFY(registry.findTool("zizo.b"));
        QVERIFY(!registry.findTool("group.list")->listedLast);
    }

    void outcomes()
    {
        const KorvanMcpToolOutcome now = KorvanMcpToolOutcome::immediate(QJsonObject{{"a", 1}});
        QVERIFY(!now.isDeferred());
        QVERIFY(!now.deferredWork);
        const KorvanMcpToolOutcome later = KorvanMcpToolOutcome::deferred([] { return QJsonObject{{"b", 2}}; });
        QVERIFY(later.isDeferred());
        QVERIFY(later.result.isEmpty());
        QCOMPARE(later.deferredWork().value("b").toInt(), 2);
    }

    void schemaBuilders_data()
    {
        QTest::addColumn<QJsonObject>("schema");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("object, no required") << mcpObjectSchema(QJsonObject{{"a", mcpStringSchema("A")}}, {})
                                             << QByteArray(R"({"additionalProperties":false,"properties":{"a":{"description":"A","type":"string"}},"type":"object"})");
        QTest::newRow("object, one required") << mcpObjectSchema(QJsonObject{{"b", mcpBooleanSchema("")}}, QJsonArray{"b"})
                                              << QByteArray(R"({"additionalProperties":false,"properties":{"b":{"description":"","type":"boolean"}},"required":["b"],"type":"object"})");
        QTest::newRow("number") << mcpNumberSchema("n") << QByteArray(R"({"description":"n","type":"number"})");
        QTest::newRow("integer") << mcpIntegerSchema("i", 1, 10)
                                 << QByteArray(R"({"description":"i","maximum":10,"minimum":1,"type":"integer"})");
        QTest::newRow("array, no items") << mcpArraySchema("list", {}) << QByteArray(R"({"description":"list","type":"array"})");
        QTest::newRow("array of strings") << mcpArraySchema("list", mcpStringSchema("s"))
                                          << QByteArray(R"({"description":"list","items":{"description":"s","type":"string"},"type":"array"})");
        QTest::newRow("point") << mcpScreenPointSchema("Where")
                               << QByteArray(R"({"additionalProperties":false,"description":"Where","properties":{)"
                                             R"("x":{"description":"Screen-ratio x coordinate, 0..1 from the left edge.","type":"number"},)"
                                             R"("y":{"description":"Screen-ratio y coordinate, 0..1 from the top edge.","type":"number"}},)"
                                             R"("required":["x","y"],"type":"object"})");
        QTest::newRow("rect") << mcpScreenRectSchema("Area")
                              << QByteArray(R"({"additionalProperties":false,"description":"Area","properties":{)"
                                            R"("height":{"description":"Screen-ratio height, 0..1.","type":"number"},)"
                                            R"("width":{"description":"Screen-ratio width, 0..1.","type":"number"},)"
                                            R"("x":{"description":"Screen-ratio x coordinate, 0..1.","type":"number"},)"
                                            R"("y":{"description":"Screen-ratio y coordinate, 0..1.","type":"number"}},)"
                                            R"("required":["x","y","width","height"],"type":"object"})");
    }
    void schemaBuilders()
    {
        QFETCH(QJsonObject, schema);
        QFETCH(QByteArray, json);
        QCOMPARE(compact(schema), json);
    }

    void integerBoundsAreIntegers()
    {
        const QByteArray json = compact(mcpIntegerSchema("big", -9007199254740991ll, 9007199254740991ll));
        QVERIFY(json.contains("\"minimum\":-9007199254740991"));
        QVERIFY(json.contains("\"maximum\":9007199254740991"));
    }

    void toolResults()
    {
        const QJsonObject ok{{"success", true}, {"count", 2}};
        const QByteArray expected = "{\"content\":[{\"text\":\"{\\\"count\\\":2,\\\"success\\\":true}\",\"type\":\"text\"}],"
                                    "\"isError\":false,\"structuredContent\":{\"count\":2,\"success\":true}}";
        QCOMPARE(compact(mcpSuccessToolResult(ok)), expected);
        const QJsonObject failed{{"success", false}, {"errorMessage", "No phone"}};
        const QJsonObject error = mcpErrorToolResult(failed);
        QCOMPARE(error.value("isError").toBool(), true);
        QCOMPARE(error.value("content").toArray().at(0).toObject().value("text").toString(), QString("No phone"));
        QCOMPARE(error.value("structuredContent").toObject(), failed);
        QCOMPARE(mcpErrorToolResult(QJsonObject{{"errorMessage", 5}}).value("content").toArray().at(0).toObject().value("text").toString(),
                 QString("Tool call failed"));
    }

    void setupEntries()
    {
        const QString url = "http://127.0.0.1:39231/mcp";
        const QJsonObject entry = bridgeServerEntry(url, "abc");
        QCOMPARE(compact(entry),
                 QByteArray(R"({"args":["-y","mcp-remote","http://127.0.0.1:39231/mcp","--header","Authorization:${KORVAN_MCP_AUTH}"],)"
                            R"("command":"npx","env":{"KORVAN_MCP_AUTH":"Bearer abc"}})"));
        const QString section = codexServerSection(url, "abc");
        QCOMPARE(section, QString("[mcp_servers.korvan]\nurl = \"http://127.0.0.1:39231/mcp\"\n"
                                  "http_headers = { Authorization = \"Bearer abc\" }"));
        QCOMPARE(section.count('\n'), 2);
        QCOMPARE(section.count(url), 1);
        QVERIFY(codexServerSection(url, "def") != section);
        QVERIFY(bridgeServerEntry(url, "def") != entry);
    }
};

KORVAN_TEST_MAIN(TestMcpToolRegistry)
#include "tst_mcptoolregistry.moc"
