#pragma once

#include "automation/mcp/McpClientCatalogue.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Registering the MCP server in one outside AI client's configuration,
// removing it again, and reading a configuration back. Everything here works
// on the values it is given and keeps no state; the operations run on a pool
// thread, the status readers on the interface thread.
namespace KorvanZizo {

struct OperationResult
{
    bool succeeded = false;
    QString errorMessage;
};

enum class ConfigStatus { NotConfigured = 0, Configured = 1, Outdated = 2 };

struct CodexSection
{
    QString name;
    int firstLine = 0;
    int endLine = 0;
    QString text;
};

struct PatchItem
{
    int firstLine = 0;
    int endLine = 0;
    QString text;
};

QJsonObject directServerEntry(ServerEntryShape shape, const QString &url, const QString &token);
QString dshPatchItem(const QString &url, const QString &token);

bool entryMentionsUrl(const QJsonValue &entry, const QString &url);
QJsonObject removeOwnServerEntries(const QJsonObject &root, const QString &containerKey, const QString &url);
QJsonObject installServerEntry(const QJsonObject &root, const QString &containerKey, const QJsonObject &entry,
                               const QString &url);
ConfigStatus jsonEntryStatus(const QJsonObject &root, const QString &containerKey, const QJsonObject &desired,
                             const QString &url);
QStringList ownServerEntryNames(const QJsonObject &root, const QString &url);
ConfigStatus claudeCodeStatus(const QJsonObject &root, const QString &url, const QString &token);

QList<CodexSection> parseCodexSections(const QStringList &lines);
QString removeOwnCodexSections(const QString &text, const QString &url);
QString writeCodexServerSection(const QString &text, const QString &url, const QString &token);
ConfigStatus codexStatus(const QString &text, const QString &url, const QString &token);

bool isPatchList(const QString &text);
QList<PatchItem> parsePatchItems(const QStringList &lines);
bool isOwnPatchItem(const PatchItem &item, const QString &url);
QString removeOwnPatchItems(const QString &text, const QString &url);
QString writeDshPatchItem(const QString &text, const QString &url, const QString &token);
ConfigStatus dshStatus(const QString &text, const QString &url, const QString &token);

QJsonObject readConfigJson(const QString &path, QString *error);
QString readConfigText(const QString &path, QString *error);
// Backs the existing file up to "<path>.korvan-backup", then replaces it.
// A file or backup this creates is readable by the owner only (it holds the
// bearer token); an existing file keeps its permissions.
bool writeConfigWithBackup(const QString &path, const QByteArray &bytes, QString *error);

// How long a `claude` run may take (30 000 ms unless a test changes it).
int claudeCliTimeLimitMs();
void setClaudeCliTimeLimitMs(int ms);
OperationResult runClaudeCli(const QString &program, const QStringList &arguments);

OperationResult performOperation(const QString &clientId, bool connect, const QString &url, const QString &token);
// The client's configuration status; an unreadable file reads NotConfigured.
ConfigStatus readClientStatus(const QString &clientId, const QString &url, const QString &token);

} // namespace KorvanZizo
