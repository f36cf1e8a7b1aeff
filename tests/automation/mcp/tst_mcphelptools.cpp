// The usage help an AI agent reads through the official MCP SDK client: the
// topics file compiled into the program, its lookup rules, and that every
// tool a topic points to is one the server lists.

#include "McpDeviceFixture.h"

#include "automation/mcp/KorvanMcpHelpTools.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QSet>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kUnknownTopic = QStringLiteral("Unknown topicId; call help.list_topics.");

const QStringList kTopicIds{
    "connect-phone-usb", "connection-troubleshooting", "wifi-connection", "device-groups", "multi-group-view",
    "screen-mirroring", "mirror-layout", "rotate-phone-screen", "group-control", "phone-buttons", "key-mapping",
    "macros", "korvan-flow", "zizo-onboard-android-agent", "files-apk-adb", "screenshots-and-recording",
    "share-device-groups", "remote-control-this-computer", "ai-agent-connection"};

// Tools the topics name that this build does not register yet: the group
// sharing tools come with a later piece of work. A name leaves this list when
// its tool is registered.
const QSet<QString> kNotRegisteredYet{"share.get_status", "share.list_recipient_machines", "share.grant",
                                      "share.revoke", "share.set_active"};

QJsonObject shippedTopic(const QString &id)
{
    QFile file(QLatin1String(KorvanMcpHelpTools::kTopicsResource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue &topic : QJsonDocument::fromJson(file.readAll()).object().value("topics").toArray()) {
        if (topic.toObject().value("id").toString() == id)
            return topic.toObject();
    }
    return {};
}

// The structured result of a help tool called on a tool set of its own.
QJsonObject callDirect(KorvanMcpToolRegistry &registry, const QString &tool, const QJsonObject &arguments = {})
{
    return registry.findTool(tool)->handler(arguments).result.value("structuredContent").toObject();
}

} // namespace

class TestMcpHelpTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fixture.startServer());
        QVERIFY(m_client.startHttp(m_fixture.server));
    }

    void listTopics()
    {
        const QJsonObject listed = m_client.structured("help.list_topics", {});
        QCOMPARE(listed.value("success").toBool(), true);
        const QJsonArray topics = listed.value("topics").toArray();
        QStringList ids;
        for (const QJsonValue &topic : topics) {
            // Only the three short members; body and related tools need get_topic.
            QCOMPARE(topic.toObject().keys(), (QStringList{"id", "summary", "title"}));
            ids << topic.toObject().value("id").toString();
        }
        QCOMPARE(ids, kTopicIds);
        QCOMPARE(topics.at(1).toObject().value("title").toString(),
                 QStringLiteral("Phone not found, \"USB debugging not allowed\" or \"Not responding\""));
        QCOMPARE(topics.at(12).toObject(),
                 (QJsonObject{{"id", "korvan-flow"}, {"title", "Korvan Zizo automation"},
                              {"summary", "Build visual, no-code automation Profiles and run them on one phone or a whole group."}}));
    }

    void getTopic()
    {
        const QJsonObject found = m_client.structured("help.get_topic", {{"topicId", "  korvan-flow  "}});
        QJsonObject expected = shippedTopic("korvan-flow");
        QVERIFY(!expected.value("body").toString().isEmpty());
        expected.insert("success", true);
        QCOMPARE(found, expected);
        QCOMPARE(found.value("relatedTools").toArray(),
                 (QJsonArray{"zizo.profile.list", "zizo.profile.get", "zizo.profile.save",
                             "zizo.context.capture_current_screen", "automation.run", "automation.stop"}));

        const QJsonObject misses[] = {{{"topicId", "KORVAN-FLOW"}}, {}, {{"topicId", 12}}, {{"topicId", "korvan"}}};
        for (const QJsonObject &arguments : misses) {
            const QJsonObject answer = m_client.call("help.get_topic", arguments);
            QCOMPARE(toolErrorText(answer), kUnknownTopic);
            QCOMPARE(answer.value("structuredContent").toObject(),
                     (QJsonObject{{"success", false}, {"errorMessage", kUnknownTopic}}));
        }
    }

    // Every topic has steps, and every tool it names is one tools/list shows,
    // apart from those whose tool sets this build lacks.
    void relatedToolsAreListed()
    {
        const QJsonArray tools = m_client.run({QJsonObject{{"method", "tools/list"}}}).at(0).toObject().value("tools").toArray();
        QSet<QString> listed;
        for (const QJsonValue &tool : tools)
            listed.insert(tool.toObject().value("name").toString());
        QSet<QString> missing;
        for (const QString &id : kTopicIds) {
            const QJsonObject topic = m_client.structured("help.get_topic", {{"topicId", id}});
            QVERIFY2(!topic.value("body").toString().trimmed().isEmpty(), qPrintable(id));
            QVERIFY2(topic.value("relatedTools").isArray(), qPrintable(id));
            for (const QJsonValue &name : topic.value("relatedTools").toArray()) {
                if (!listed.contains(name.toString()))
                    missing.insert(name.toString());
            }
        }
        // Both ways: a name missing here is a typo or a lost tool; a name
        // listed here that is now registered must leave the list.
        QStringList unexpected = (missing - kNotRegisteredYet).values();
        QStringList nowRegistered = (kNotRegisteredYet - missing).values();
        unexpected.sort();
        nowRegistered.sort();
        QVERIFY2(unexpected.isEmpty(), qPrintable("not registered: " + unexpected.join(", ")));
        QVERIFY2(nowRegistered.isEmpty(), qPrintable("registered now, drop from the list: " + nowRegistered.join(", ")));
    }

    // The file is read on every call; one that cannot be used gives no topics.
    void unusableTopicsFile()
    {
        QTemporaryDir folder;
        const QString notJson = folder.filePath("broken.json");
        const QString noArray = folder.filePath("object.json");
        for (const auto &[path, content] : {std::pair{notJson, QByteArray("{\"topics\": [")},
                                            std::pair{noArray, QByteArray(R"({"topics": {"id": "korvan-flow"}})")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        for (const QString &path : {folder.filePath("missing.json"), notJson, noArray, folder.path()}) {
            KorvanMcpToolRegistry registry;
            KorvanMcpHelpTools help(path);
            help.registerTools(registry);
            QCOMPARE(callDirect(registry, "help.list_topics"), (QJsonObject{{"success", true}, {"topics", QJsonArray()}}));
            QCOMPARE(callDirect(registry, "help.get_topic", {{"topicId", "korvan-flow"}}).value("errorMessage").toString(),
                     kUnknownTopic);
        }

        // Read anew: a file written after the tool set was made is seen.
        const QString later = folder.filePath("later.json");
        KorvanMcpToolRegistry registry;
        KorvanMcpHelpTools help(later);
        help.registerTools(registry);
        QCOMPARE(callDirect(registry, "help.list_topics").value("topics").toArray(), QJsonArray());
        QFile file(later);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"topics":[{"id":"a","title":"A","body":"b"},{"title":"no id"}]})");
        file.close();
        QCOMPARE(callDirect(registry, "help.list_topics").value("topics").toArray(),
                 (QJsonArray{QJsonObject{{"id", "a"}, {"title", "A"}}, QJsonObject{{"title", "no id"}}}));
        QCOMPARE(callDirect(registry, "help.get_topic", {{"topicId", " a"}}),
                 (QJsonObject{{"id", "a"}, {"title", "A"}, {"body", "b"}, {"success", true}}));
        QCOMPARE(callDirect(registry, "help.get_topic").value("success").toBool(true), false);
    }

private:
    Fixture m_fixture;
    SdkClient m_client;
};

KORVAN_GUI_TEST_MAIN(TestMcpHelpTools)
#include "tst_mcphelptools.moc"
