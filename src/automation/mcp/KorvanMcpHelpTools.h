#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The usage topics of Korvan for an agent: each a short how-to with the MCP
// tools that do the same job. The topics file is read anew on every call.
class KorvanMcpHelpTools
{
public:
    // The compiled-in topics file the server gives the tool set.
    static constexpr char kTopicsResource[] = ":/Korvan/src/automation/mcp/korvan_mcp_help_topics.json";

    explicit KorvanMcpHelpTools(QString topicsPath);

    void registerTools(KorvanMcpToolRegistry &registry);

private:
    // The "topics" array of the file; empty when the file cannot be read, is
    // not JSON, or has no such array.
    QJsonArray loadTopics() const;
    QJsonObject listTopics(const QJsonObject &arguments) const;
    QJsonObject getTopic(const QJsonObject &arguments) const;

    QString m_topicsPath;
};

} // namespace KorvanZizo
