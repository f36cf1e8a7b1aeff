#include "automation/mcp/McpClientConfig.h"

#include "automation/mcp/McpSetupEntries.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace KorvanZizo {

namespace {

constexpr int kDefaultClaudeCliTimeLimitMs = 30000;
constexpr int kClaudeOutputLimit = 300;
std::atomic<int> g_claudeCliTimeLimitMs{kDefaultClaudeCliTimeLimitMs};

const QString kEntryName = QLatin1String(kMcpServerEntryName);
const QString kLineBreak = QStringLiteral("\n");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

OperationResult failure(const QString &message)
{
    return OperationResult{false, message};
}

OperationResult success()
{
    return OperationResult{true, QString()};
}

QStringList splitLines(const QString &text)
{
    return text.split(QLatin1Char('\n'));
}

QString withoutTrailingLineBreaks(QString text)
{
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool isOwnMember(const QString &name, const QJsonValue &value, const QString &url)
{
    return name == kEntryName || entryMentionsUrl(value, url);
}

int countOwnMembers(const QJsonObject &container, const QString &url)
{
    int count = 0;
    for (auto it = container.begin(); it != container.end(); ++it) {
        if (isOwnMember(it.key(), it.value(), url))
            ++count;
    }
    return count;
}

// Removes the given [first, end) line ranges, visited from the last one so
// the earlier indices stay valid.
template<typename Range>
QString removeLineRanges(const QString &text, const QList<Range> &ranges)
{
    QStringList lines = splitLines(text);
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it)
        lines.remove(it->firstLine, it->endLine - it->firstLine);
    return lines.join(kLineBreak);
}

const QRegularExpression &tableHeaderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\[\\s*([^\\[\\]]+?)\\s*\\]\\s*(#.*)?$"));
    return pattern;
}

// "[[name]]": an array of tables. It never belongs to a server table, so it
// ends an open one.
const QRegularExpression &arrayTableHeaderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\[\\[\\s*([^\\[\\]]+?)\\s*\\]\\]\\s*(#.*)?$"));
    return pattern;
}

const QRegularExpression &serverNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^mcp_servers\\.(?:\"([^\"]+)\"|([A-Za-z0-9_\\-]+))"));
    return pattern;
}

const QRegularExpression &patchIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[\\s-]*id:\\s*"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

bool isOwnCodexSection(const CodexSection &section, const QString &url)
{
    return section.name == kEntryName || section.text.contains(url);
}

template<typename Part, typename IsOwn>
QList<Part> ownParts(const QList<Part> &parts, IsOwn isOwn)
{
    QList<Part> own;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(own), isOwn);
    return own;
}

QList<CodexSection> ownCodexSections(const QString &text, const QString &url)
{
    return ownParts(parseCodexSections(splitLines(text)),
                    [&url](const CodexSection &section) { return isOwnCodexSection(section, url); });
}

QList<PatchItem> ownPatchItems(const QString &text, const QString &url)
{
    return ownParts(parsePatchItems(splitLines(text)),
                    [&url](const PatchItem &item) { return isOwnPatchItem(item, url); });
}

QString claudeDesktopContainer()
{
    return QLatin1String(kMcpDefaultContainerKey);
}

bool writeJson(const QString &path, const QJsonObject &root, QString *error)
{
    return writeConfigWithBackup(path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

// Reads, edits and writes one JSON configuration file.
OperationResult editJsonFile(const QString &path, const QString &containerKey, bool connect,
                             const QJsonObject &entry, const QString &url)
{
    QString error;
    const QJsonObject root = readConfigJson(path, &error);
    if (!error.isEmpty())
        return failure(error);
    const QJsonObject edited = connect ? installServerEntry(root, containerKey, entry, url)
                                       : removeOwnServerEntries(root, containerKey, url);
    if (!writeJson(path, edited, &error))
        return failure(error);
    return success();
}

OperationResult editTextFile(const QString &path, const std::function<QString(const QString &)> &edit,
                             const std::function<QString(const QString &)> &reject)
{
    QString error;
    const QString text = readConfigText(path, &error);
    if (!error.isEmpty())
        return failure(error);
    if (reject) {
        const QString rejection = reject(text);
        if (!rejection.isEmpty())
            return failure(rejection);
    }
    if (!writeConfigWithBackup(path, edit(text).toUtf8(), &error))
        return failure(error);
    return success();
}

OperationResult performClaudeCode(bool connect, const QString &url, const QString &token)
{
    const QString program = findClientExecutable(QStringLiteral("claude"));
    if (program.isEmpty())
        return failure(QStringLiteral("Claude Code command line tool was not found"));
    QString ignored;
    const QJsonObject root = readConfigJson(claudeCodeConfigPath(), &ignored);
    for (const QString &name : ownServerEntryNames(root, url)) {
        const OperationResult removed = runClaudeCli(
            program, {QStringLiteral("mcp"), QStringLiteral("remove"), name, QStringLiteral("--scope"),
                      QStringLiteral("user")});
        if (!removed.succeeded)
            return removed;
    }
    if (!connect)
        return success();
    // The token is on the command line, visible in the process list for the
    // length of the run: the tool takes the header no other way.
    return runClaudeCli(program, {QStringLiteral("mcp"), QStringLiteral("add"), QStringLiteral("--transport"),
                                  QStringLiteral("http"), QStringLiteral("--scope"), QStringLiteral("user"),
                                  kEntryName, url, QStringLiteral("--header"),
                                  QStringLiteral("Authorization: Bearer %1").arg(token)});
}

} // namespace

QJsonObject directServerEntry(ServerEntryShape shape, const QString &url, const QString &token)
{
    QJsonObject entry{{QStringLiteral("headers"), QJsonObject{{QStringLiteral("Authorization"), mcpBearerValue(token)}}}};
    switch (shape) {
    case ServerEntryShape::Url:
        entry.insert(QStringLiteral("url"), url);
        break;
    case ServerEntryShape::TypedHttp:
        entry.insert(QStringLiteral("type"), QStringLiteral("http"));
        entry.insert(QStringLiteral("url"), url);
        break;
    case ServerEntryShape::HttpUrl:
        entry.insert(QStringLiteral("httpUrl"), url);
        break;
    }
    return entry;
}

QString dshPatchItem(const QString &url, const QString &token)
{
    return QStringLiteral("- insert:\n    - id: %1\n      name: '@deepseek-ai/dsh-mcp-client'\n      config:\n"
                          "        serverName: %2\n        transport: streamable-http\n        url: %3\n"
                          "        headers:\n          Authorization: '%4'")
        .arg(QLatin1String(kMcpPatchItemId), kEntryName, url, mcpBearerValue(token));
}

bool entryMentionsUrl(const QJsonValue &entry, const QString &url)
{
    QByteArray compact;
    if (entry.isObject())
        compact = QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact);
    else if (entry.isArray())
        compact = QJsonDocument(entry.toArray()).toJson(QJsonDocument::Compact);
    else
        compact = QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(compact).contains(url);
}

QJsonObject removeOwnServerEntries(const QJsonObject &root, const QString &containerKey, const QString &url)
{
    if (!root.contains(containerKey))
        return root;
    QJsonObject container = root.value(containerKey).toObject();
    for (auto it = container.begin(); it != container.end();) {
        if (isOwnMember(it.key(), it.value(), url))
            it = container.erase(it);
        else
            ++it;
    }
    QJsonObject result = root;
    result.insert(containerKey, container);
    return result;
}

QJsonObject installServerEntry(const QJsonObject &root, const QString &containerKey, const QJsonObject &entry,
                               const QString &url)
{
    QJsonObject result = removeOwnServerEntries(root, containerKey, url);
    QJsonObject container = result.value(containerKey).toObject();
    container.insert(kEntryName, entry);
    result.insert(containerKey, container);
    return result;
}

ConfigStatus jsonEntryStatus(const QJsonObject &root, const QString &containerKey, const QJsonObject &desired,
                             const QString &url)
{
    const QJsonObject container = root.value(containerKey).toObject();
    const int count = countOwnMembers(container, url);
    if (count == 0)
        return ConfigStatus::NotConfigured;
    if (count != 1)
        return ConfigStatus::Outdated;
    const QJsonObject present = container.value(kEntryName).toObject();
    for (auto it = desired.begin(); it != desired.end(); ++it) {
        if (present.value(it.key()) != it.value())
            return ConfigStatus::Outdated;
    }
    return container.contains(kEntryName) ? ConfigStatus::Configured : ConfigStatus::Outdated;
}

QStringList ownServerEntryNames(const QJsonObject &root, const QString &url)
{
    const QJsonObject servers = root.value(QLatin1String(kMcpDefaultContainerKey)).toObject();
    QStringList names;
    for (auto it = servers.begin(); it != servers.end(); ++it) {
        if (isOwnMember(it.key(), it.value(), url))
            names.append(it.key());
    }
    return names;
}

ConfigStatus claudeCodeStatus(const QJsonObject &root, const QString &url, const QString &token)
{
    const QStringList names = ownServerEntryNames(root, url);
    if (names.isEmpty())
        return ConfigStatus::NotConfigured;
    if (names.size() > 1)
        return ConfigStatus::Outdated;
    const QJsonObject entry =
        root.value(QLatin1String(kMcpDefaultContainerKey)).toObject().value(kEntryName).toObject();
    const bool current = entry.value(QStringLiteral("url")).toString() == url
        && entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Authorization")).toString()
            == mcpBearerValue(token);
    return current ? ConfigStatus::Configured : ConfigStatus::Outdated;
}

QList<CodexSection> parseCodexSections(const QStringList &lines)
{
    QList<CodexSection> sections;
    bool open = false;
    CodexSection current;
    const auto close = [&](int endLine) {
        current.endLine = endLine;
        current.text = lines.mid(current.firstLine, endLine - current.firstLine).join(kLineBreak);
        sections.append(current);
        open = false;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        QString serverName;
        const QRegularExpressionMatch header = tableHeaderPattern().match(line);
        if (header.hasMatch()) {
            const QRegularExpressionMatch server = serverNamePattern().match(header.captured(1));
            if (server.hasMatch())
                serverName = server.captured(1).isEmpty() ? server.captured(2) : server.captured(1);
        } else if (!arrayTableHeaderPattern().match(line).hasMatch()) {
            continue;
        }
        if (open && !serverName.isEmpty() && serverName == current.name)
            continue;
        if (open)
            close(i);
        if (!serverName.isEmpty()) {
            current = CodexSection{serverName, i, i, QString()};
            open = true;
        }
    }
    if (open)
        close(int(lines.size()));
    return sections;
}

QString removeOwnCodexSections(const QString &text, const QString &url)
{
    return removeLineRanges(text, ownCodexSections(text, url));
}

QString writeCodexServerSection(const QString &text, const QString &url, const QString &token)
{
    QString result = withoutTrailingLineBreaks(removeOwnCodexSections(text, url));
    if (!result.isEmpty())
        result += QStringLiteral("\n\n");
    return result + codexServerSection(url, token) + kLineBreak;
}

ConfigStatus codexStatus(const QString &text, const QString &url, const QString &token)
{
    const QList<CodexSection> own = ownCodexSections(text, url);
    if (own.isEmpty())
        return ConfigStatus::NotConfigured;
    const CodexSection &only = own.first();
    const bool current = own.size() == 1 && only.name == kEntryName
        && only.text.contains(QLatin1Char('"') + url + QLatin1Char('"')) && only.text.contains(mcpBearerValue(token));
    return current ? ConfigStatus::Configured : ConfigStatus::Outdated;
}

bool isPatchList(const QString &text)
{
    for (const QString &line : splitLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        return trimmed == QLatin1String("-") || trimmed == QLatin1String("[]")
            || trimmed.startsWith(QLatin1String("- "));
    }
    return true;
}

QList<PatchItem> parsePatchItems(const QStringList &lines)
{
    QList<PatchItem> items;
    int openFirst = -1;
    int lastContent = -1;
    const auto close = [&] {
        if (openFirst < 0)
            return;
        items.append(PatchItem{openFirst, lastContent + 1,
                               lines.mid(openFirst, lastContent + 1 - openFirst).join(kLineBreak)});
        openFirst = -1;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (line.at(0).isSpace()) {
            lastContent = i;
            continue;
        }
        close();
        if (line == QLatin1String("-") || line.startsWith(QLatin1String("- ")))
            openFirst = i;
        lastContent = i;
    }
    close();
    return items;
}

bool isOwnPatchItem(const PatchItem &item, const QString &url)
{
    if (item.text.count(patchIdPattern()) != 1)
        return false;
    return item.text.contains(QStringLiteral("id: %1").arg(QLatin1String(kMcpPatchItemId))) || item.text.contains(url);
}

QString removeOwnPatchItems(const QString &text, const QString &url)
{
    return removeLineRanges(text, ownPatchItems(text, url));
}

QString writeDshPatchItem(const QString &text, const QString &url, const QString &token)
{
    QStringList kept;
    for (const QString &line : splitLines(removeOwnPatchItems(text, url))) {
        if (line.trimmed() != QLatin1String("[]"))
            kept.append(line);
    }
    QString result = withoutTrailingLineBreaks(kept.join(kLineBreak));
    result = result.trimmed().isEmpty() ? QString() : result + kLineBreak;
    return result + dshPatchItem(url, token) + kLineBreak;
}

ConfigStatus dshStatus(const QString &text, const QString &url, const QString &token)
{
    const QList<PatchItem> own = ownPatchItems(text, url);
    if (own.isEmpty())
        return ConfigStatus::NotConfigured;
    return own.size() == 1 && own.first().text == dshPatchItem(url, token) ? ConfigStatus::Configured
                                                                           : ConfigStatus::Outdated;
}

QJsonObject readConfigJson(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(native(path));
        return {};
    }
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("%1 is not valid JSON").arg(native(path));
        return {};
    }
    return document.object();
}

QString readConfigText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Cannot read %1").arg(native(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool writeConfigWithBackup(const QString &path, const QByteArray &bytes, QString *error)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create %1").arg(native(folder));
        return false;
    }
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        // The backup holds the token too: it is made owner-only from the
        // start, never copied with the original's permissions first.
        const QString backupPath = path + QStringLiteral(".korvan-backup");
        QFile::remove(backupPath);
        QFile source(path);
        QFile backup(backupPath);
        const bool copied = source.open(QIODevice::ReadOnly)
            && backup.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) && [&] {
                   const QByteArray old = source.readAll();
                   return backup.write(old) == old.size() && backup.flush();
               }();
        if (!copied) {
            backup.close();
            if (backup.exists() && backup.size() == 0)
                backup.remove();
            *error = QStringLiteral("Cannot back up %1").arg(native(path));
            return false;
        }
    }
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (written && !existed)
        written = file.setPermissions(ownerOnly);
    written = written && file.write(bytes) == bytes.size();
    if (!written || !file.commit()) {
        file.cancelWriting();
        *error = QStringLiteral("Cannot write %1").arg(native(path));
        return false;
    }
    return true;
}

int claudeCliTimeLimitMs()
{
    return g_claudeCliTimeLimitMs.load();
}

void setClaudeCliTimeLimitMs(int ms)
{
    g_claudeCliTimeLimitMs.store(ms);
}

OperationResult runClaudeCli(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), executableSearchPaths().join(QLatin1Char(':')));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(claudeCliTimeLimitMs())) {
        process.kill();
        process.waitForFinished();
        return failure(QStringLiteral("Claude Code did not respond"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output =
            QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
        return failure(output.isEmpty() ? QStringLiteral("Claude Code command failed")
                                        : output.left(kClaudeOutputLimit));
    }
    return success();
}

OperationResult performOperation(const QString &clientId, bool connect, const QString &url, const QString &token)
{
    if (clientId == QLatin1String("claudeDesktop"))
        return editJsonFile(claudeDesktopConfigPath(), claudeDesktopContainer(), connect,
                            bridgeServerEntry(url, token), url);
    if (clientId == QLatin1String("claudeCode"))
        return performClaudeCode(connect, url, token);
    if (clientId == QLatin1String("codex")) {
        return editTextFile(
            codexConfigPath(),
            [&](const QString &text) {
                return connect ? writeCodexServerSection(text, url, token) : removeOwnCodexSections(text, url);
            },
            {});
    }
    if (clientId == QLatin1String("dsh")) {
        const QString path = dshConfigPath();
        return editTextFile(
            path,
            [&](const QString &text) {
                return connect ? writeDshPatchItem(text, url, token) : removeOwnPatchItems(text, url);
            },
            [&](const QString &text) {
                return isPatchList(text) ? QString() : QStringLiteral("%1 is not a list of patches").arg(native(path));
            });
    }
    if (const JsonFileClient *row = findJsonFileClient(clientId))
        return editJsonFile(row->configPath(), row->containerKey, connect,
                            directServerEntry(row->entryShape, url, token), url);
    return failure(QStringLiteral("Unknown AI client"));
}

ConfigStatus readClientStatus(const QString &clientId, const QString &url, const QString &token)
{
    QString ignored;
    if (clientId == QLatin1String("claudeDesktop"))
        return jsonEntryStatus(readConfigJson(claudeDesktopConfigPath(), &ignored), claudeDesktopContainer(),
                               bridgeServerEntry(url, token), url);
    if (clientId == QLatin1String("claudeCode"))
        return claudeCodeStatus(readConfigJson(claudeCodeConfigPath(), &ignored), url, token);
    if (clientId == QLatin1String("codex"))
        return codexStatus(readConfigText(codexConfigPath(), &ignored), url, token);
    if (clientId == QLatin1String("dsh"))
        return dshStatus(readConfigText(dshConfigPath(), &ignored), url, token);
    if (const JsonFileClient *row = findJsonFileClient(clientId))
        return jsonEntryStatus(readConfigJson(row->configPath(), &ignored), row->containerKey,
                               directServerEntry(row->entryShape, url, token), url);
    return ConfigStatus::NotConfigured;
}

} // namespace KorvanZizo
