#include "automation/mcp/KorvanMcpHelpTools.h"

#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

namespace KorvanZizo {

KorvanMcpHelpTools::KorvanMcpHelpTools(QString topicsPath)
    : m_topicsPath(std::move(topicsPath))
{
}

void KorvanMcpHelpTools::registerTools(KorvanMcpToolRegistry &registry)
{
    registry.registerTool(
        {QStringLiteral("help.list_topics"),
         QStringLiteral("List Korvan usage topics (id, title, one-line summary). Use this when the user asks how to do "
                        "something in Korvan, then read the matching topic with help.get_topic. Answer in the user's "
                        "language; quote Korvan's English UI labels as written unless you know the localized label."),
         mcpObjectSchema(QJsonObject(), QJsonArray()), true, false, true,
         [this](const QJsonObject &arguments) {
             return KorvanMcpToolOutcome::immediate(mcpToolResult(listTopics(arguments)));
         }});
    registry.registerTool(
        {QStringLiteral("help.get_topic"),
         QStringLiteral("Return one Korvan usage topic: concise steps, and relatedTools that let you do it for the user "
                        "directly. Prefer doing it with relatedTools when the user wants it done; explain the steps when "
                        "they want to learn."),
         mcpObjectSchema({{QStringLiteral("topicId"), mcpStringSchema(QStringLiteral("Topic id from help.list_topics."))}},
                         {QStringLiteral("topicId")}),
         true, false, true,
         [this](const QJsonObject &arguments) {
             return KorvanMcpToolOutcome::immediate(mcpToolResult(getTopic(arguments)));
         }});
}

QJsonArray KorvanMcpHelpTools::loadTopics() const
{
    QFile file(m_topicsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("topics")).toArray();
}

QJsonObject KorvanMcpHelpTools::listTopics(const QJsonObject &) const
{
    QJsonArray topics;
    for (const QJsonValue &entry : loadTopics()) {
        const QJsonObject topic = entry.toObject();
        QJsonObject summary;
        for (const QString &key : {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("summary")}) {
            if (topic.contains(key))
                summary.insert(key, topic.value(key));
        }
        topics.append(summary);
    }
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("topics"), topics}};
}

QJsonObject KorvanMcpHelpTools::getTopic(const QJsonObject &arguments) const
{
    const QString topicId = arguments.value(QStringLiteral("topicId")).toString().trimmed();
    for (const QJsonValue &entry : loadTopics()) {
        QJsonObject topic = entry.toObject();
        if (topic.value(QStringLiteral("id")).toString() == topicId && topic.value(QStringLiteral("id")).isString()) {
            topic.insert(QStringLiteral("success"), true);
            return topic;
        }
    }
    return mcpFailure(QStringLiteral("Unknown topicId; call help.list_topics."));
}

} // namespace KorvanZizo
