#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The outside AI client programs the MCP server can be registered in: their
// ids, where each keeps its configuration, the shape of the entry it takes,
// what to restart after a change and how to tell that it is installed.
// Detection only tests for folders, files and executables.
namespace KorvanZizo {

inline constexpr char kMcpPatchItemId[] = "mcp-korvan";
inline constexpr char kMcpDefaultContainerKey[] = "mcpServers";

enum class ServerEntryShape { Url = 0, TypedHttp = 1, HttpUrl = 2 };
enum class RestartTarget { None = 0, Client = 1, Computer = 2 };

QString restartTargetText(RestartTarget target);

struct JsonFileClient
{
    QString id;
    QString displayName;
    QString containerKey;
    ServerEntryShape entryShape;
    std::function<QString()> configPath;
    std::function<bool()> isInstalled;
    RestartTarget restartTarget;
};

// Cursor, VS Code, Gemini CLI, Qwen Code, Kiro and LM Studio, in that order;
// built once, read-only, safe to read from any thread.
const QList<JsonFileClient> &jsonFileClients();
const JsonFileClient *findJsonFileClient(const QString &id);

QString codexHome();
QString dshHome();
QStringList executableSearchPaths();
QString findClientExecutable(const QString &programName);

QString claudeDesktopConfigPath();
QString claudeCodeConfigPath();
QString codexConfigPath();
QString dshConfigPath();

bool claudeDesktopInstalled();
bool claudeCodeInstalled();
bool codexInstalled();
bool dshInstalled();

// One catalogue entry of any kind, in catalogue order: the four built-in
// clients, then the rows of jsonFileClients().
struct McpClientDescriptor
{
    QString id;
    QString displayName;
    RestartTarget restartTarget;
    std::function<bool()> isInstalled;
};
QList<McpClientDescriptor> mcpClientCatalogue();

} // namespace KorvanZizo
