#include "automation/mcp/McpClientCatalogue.h"

#include "platform/UserApplicationFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace KorvanZizo {

namespace {

QString home()
{
    return QDir::homePath();
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString claudeDesktopFolder()
{
    return KorvanPlatform::userApplicationSupportFolder() + QStringLiteral("/Claude");
}

QString vscodeUserFolder()
{
    return KorvanPlatform::userApplicationSupportFolder() + QStringLiteral("/Code/User");
}

// A client that counts as installed when its folder under home exists.
std::function<bool()> homeFolderExists(const QString &suffix)
{
    return [suffix] { return isFolder(home() + suffix); };
}

std::function<QString()> homeFile(const QString &suffix)
{
    return [suffix] { return home() + suffix; };
}

std::function<bool()> toolOrHomeFolder(const QString &program, const QString &suffix)
{
    return [program, suffix] { return !findClientExecutable(program).isEmpty() || isFolder(home() + suffix); };
}

QString environmentOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString restartTargetText(RestartTarget target)
{
    switch (target) {
    case RestartTarget::Client:
        return QStringLiteral("client");
    case RestartTarget::Computer:
        return QStringLiteral("computer");
    case RestartTarget::None:
        break;
    }
    return QStringLiteral("none");
}

const QList<JsonFileClient> &jsonFileClients()
{
    static const QList<JsonFileClient> table = [] {
        const QString servers = QLatin1String(kMcpDefaultContainerKey);
        return QList<JsonFileClient>{
            {QStringLiteral("cursor"), QStringLiteral("Cursor"), servers, ServerEntryShape::Url,
             homeFile(QStringLiteral("/.cursor/mcp.json")), homeFolderExists(QStringLiteral("/.cursor")),
             RestartTarget::Client},
            {QStringLiteral("vscode"), QStringLiteral("VS Code"), QStringLiteral("servers"),
             ServerEntryShape::TypedHttp, [] { return vscodeUserFolder() + QStringLiteral("/mcp.json"); },
             [] { return isFolder(vscodeUserFolder()); }, RestartTarget::Client},
            {QStringLiteral("geminiCli"), QStringLiteral("Gemini CLI"), servers, ServerEntryShape::HttpUrl,
             homeFile(QStringLiteral("/.gemini/settings.json")),
             toolOrHomeFolder(QStringLiteral("gemini"), QStringLiteral("/.gemini")), RestartTarget::None},
            {QStringLiteral("qwenCode"), QStringLiteral("Qwen Code"), servers, ServerEntryShape::HttpUrl,
             homeFile(QStringLiteral("/.qwen/settings.json")),
             toolOrHomeFolder(QStringLiteral("qwen"), QStringLiteral("/.qwen")), RestartTarget::None},
            {QStringLiteral("kiro"), QStringLiteral("Kiro"), servers, ServerEntryShape::Url,
             homeFile(QStringLiteral("/.kiro/settings/mcp.json")), homeFolderExists(QStringLiteral("/.kiro")),
             RestartTarget::None},
            {QStringLiteral("lmStudio"), QStringLiteral("LM Studio"), servers, ServerEntryShape::Url,
             homeFile(QStringLiteral("/.lmstudio/mcp.json")), homeFolderExists(QStringLiteral("/.lmstudio")),
             RestartTarget::Client},
        };
    }();
    return table;
}

const JsonFileClient *findJsonFileClient(const QString &id)
{
    for (const JsonFileClient &row : jsonFileClients()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

QString codexHome()
{
    return environmentOr("CODEX_HOME", home() + QStringLiteral("/.codex"));
}

QString dshHome()
{
    return environmentOr("DSH_HOME", home() + QStringLiteral("/.dsh"));
}

QStringList executableSearchPaths()
{
    QStringList paths = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString h = home();
    paths << h + QStringLiteral("/.claude/local") << h + QStringLiteral("/.local/bin")
          << h + QStringLiteral("/.npm-global/bin") << QStringLiteral("/opt/homebrew/bin")
          << QStringLiteral("/usr/local/bin");
    paths.removeDuplicates();
    return paths;
}

QString findClientExecutable(const QString &programName)
{
    return QStandardPaths::findExecutable(programName, executableSearchPaths());
}

QString claudeDesktopConfigPath()
{
    return claudeDesktopFolder() + QStringLiteral("/claude_desktop_config.json");
}

QString claudeCodeConfigPath()
{
    return home() + QStringLiteral("/.claude.json");
}

QString codexConfigPath()
{
    return codexHome() + QStringLiteral("/config.toml");
}

QString dshConfigPath()
{
    return dshHome() + QStringLiteral("/cordis.patch.yml");
}

bool claudeDesktopInstalled()
{
    return isFolder(claudeDesktopFolder())
        || KorvanPlatform::applicationBundleExists(QStringLiteral("/Applications/Claude.app"))
        || KorvanPlatform::applicationBundleExists(home() + QStringLiteral("/Applications/Claude.app"));
}

bool claudeCodeInstalled()
{
    return !findClientExecutable(QStringLiteral("claude")).isEmpty();
}

bool codexInstalled()
{
    return isFolder(codexHome()) || !findClientExecutable(QStringLiteral("codex")).isEmpty();
}

bool dshInstalled()
{
    return isFolder(dshHome()) || !findClientExecutable(QStringLiteral("dsh")).isEmpty();
}

QList<McpClientDescriptor> mcpClientCatalogue()
{
    QList<McpClientDescriptor> catalogue{
        {QStringLiteral("claudeDesktop"), QStringLiteral("Claude Desktop"), RestartTarget::Computer,
         &claudeDesktopInstalled},
        {QStringLiteral("claudeCode"), QStringLiteral("Claude Code"), RestartTarget::None, &claudeCodeInstalled},
        {QStringLiteral("codex"), QStringLiteral("Codex"), RestartTarget::None, &codexInstalled},
        {QStringLiteral("dsh"), QStringLiteral("DeepSeek dsh"), RestartTarget::None, &dshInstalled},
    };
    for (const JsonFileClient &row : jsonFileClients())
        catalogue.append({row.id, row.displayName, row.restartTarget, row.isInstalled});
    return catalogue;
}

} // namespace KorvanZizo
