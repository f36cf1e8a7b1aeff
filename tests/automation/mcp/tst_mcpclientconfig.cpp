#include "automation/mcp/McpClientCatalogue.h"
#include "automation/mcp/McpClientConfig.h"
#include "automation/mcp/McpSetupEntries.h"
#include "AiClientTestHome.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include <memory>

using namespace KorvanZizo;

namespace {

const QString kUrl = QStringLiteral("http://127.0.0.1:39231/mcp");
const QString kToken = QStringLiteral("T");
const QString kNewToken = QStringLiteral("T2");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file as a real parser of its format reads it (Node.js: JSON.parse,
// smol-toml, yaml), from one reader process kept for the whole test; a parse
// error fails the test.
QProcess *g_reader = nullptr;

QJsonValue parsedByNode(const QString &path)
{
    if (!g_reader) {
        g_reader = new QProcess(qApp);
        g_reader->setWorkingDirectory(QStringLiteral(KORVAN_MCP_CLIENT_DIR));
        g_reader->start(QStringLiteral(KORVAN_NODE), {QStringLiteral(KORVAN_MCP_CLIENT_DIR "/read_config.mjs")});
    }
    QProcess *node = g_reader;
    node->write(path.toUtf8() + '\n');
    while (!node->canReadLine()) {
        if (!node->waitForReadyRead(KorvanTest::scaledMs(20000))) {
            qWarning() << "the reader did not answer for" << path << node->readAllStandardError();
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    const QJsonObject answer = QJsonDocument::fromJson(node->readLine()).object();
    if (answer.contains("error"))
        qWarning() << path << "does not parse:" << answer.value("error").toString();
    return answer.value("value");
}

QFileDevice::Permissions ownerPermissions(const QString &path)
{
    return QFile::permissions(path)
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

QStringList claudeRuns(const QString &logPath)
{
    QStringList runs = QString::fromUtf8(AiClientTestHome::readFile(logPath)).split(QStringLiteral("---\n"));
    runs.removeAll(QString());
    return runs;
}

QString claudeRunArguments(const QString &run)
{
    QStringList arguments;
    for (const QString &line : run.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("arg: ")))
            arguments.append(line.mid(5));
    }
    return arguments.join(QLatin1Char('|'));
}

} // namespace

class TestMcpClientConfig : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AiClientTestHome> m_home;
    QString home() const { return m_home->home(); }

private Q_SLOTS:
    void init() { m_home = std::make_unique<AiClientTestHome>(); }
    void cleanupTestCase()
    {
        if (!g_reader)
            return;
        g_reader->closeWriteChannel();
        g_reader->waitForFinished(KorvanTest::scaledMs(5000));
        delete g_reader;
        g_reader = nullptr;
    }
    void cleanup()
    {
        m_home.reset();
        setClaudeCliTimeLimitMs(30000);
        for (const char *name : {"KORVAN_FAKE_CLAUDE_LOG", "KORVAN_FAKE_CLAUDE_STDOUT", "KORVAN_FAKE_CLAUDE_STDERR",
                                 "KORVAN_FAKE_CLAUDE_EXIT", "KORVAN_FAKE_CLAUDE_SLEEP"})
            qunsetenv(name);
    }

    void catalogueLocationsAndDetection()
    {
        QStringList ids;
        for (const McpClientDescriptor &client : mcpClientCatalogue())
            ids.append(client.id);
        QCOMPARE(ids, (QStringList{"claudeDesktop", "claudeCode", "codex", "dsh", "cursor", "vscode", "geminiCli",
                                   "qwenCode", "kiro", "lmStudio"}));

        qputenv("CODEX_HOME", "");
        QCOMPARE(codexHome(), home() + "/.codex");
        QVERIFY(!codexInstalled());
        QVERIFY(QDir().mkpath(home() + "/.codex"));
        QVERIFY(codexInstalled());
        const QString elsewhere = m_home->root() + "/codex-elsewhere";
        qputenv("CODEX_HOME", elsewhere.toUtf8());
        QVERIFY(!codexInstalled());
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(codexInstalled());
        QCOMPARE(codexConfigPath(), elsewhere + "/config.toml");
        qunsetenv("CODEX_HOME");
        QVERIFY(QDir(home() + "/.codex").removeRecursively());

        // The desktop programs' folders sit in this platform's per-user
        // configuration folder; no application bundle exists off macOS.
        QCOMPARE(claudeDesktopConfigPath(), m_home->config() + "/Claude/claude_desktop_config.json");
        QCOMPARE(findJsonFileClient("vscode")->configPath(), m_home->config() + "/Code/User/mcp.json");
        QVERIFY(!claudeDesktopInstalled());
        QVERIFY(QDir().mkpath(m_home->config() + "/Claude"));
        QVERIFY(claudeDesktopInstalled());

        QVERIFY(AiClientTestHome::writeFile(home() + "/.claude.json", "{}"));
        QVERIFY(!claudeCodeInstalled());
        QVERIFY(AiClientTestHome::installTool("claude", home() + "/.claude/local"));
        QVERIFY(claudeCodeInstalled());
        QCOMPARE(findClientExecutable("claude"), home() + "/.claude/local/claude");

        QVERIFY(!dshInstalled() && !findJsonFileClient("geminiCli")->isInstalled()
                && !findJsonFileClient("qwenCode")->isInstalled());
        QVERIFY(AiClientTestHome::installTool("codex", home() + "/.local/bin"));
        for (const char *tool : {"dsh", "gemini", "qwen"})
            QVERIFY(AiClientTestHome::installTool(tool, m_home->bin()));
        QVERIFY(codexInstalled() && !QFileInfo::exists(home() + "/.codex"));
        QVERIFY(dshInstalled() && findJsonFileClient("geminiCli")->isInstalled()
                && findJsonFileClient("qwenCode")->isInstalled());
        QVERIFY(!findJsonFileClient("cursor")->isInstalled());
        QVERIFY(QDir().mkpath(home() + "/.cursor"));
        QVERIFY(findJsonFileClient("cursor")->isInstalled());

        qputenv("PATH", "/a::/usr/local/bin:/b:/a");
        QCOMPARE(executableSearchPaths(),
                 (QStringList{"/a", "/usr/local/bin", "/b", home() + "/.claude/local", home() + "/.local/bin",
                              home() + "/.npm-global/bin", "/opt/homebrew/bin"}));
    }

    void cursorConnectWritesBackupAndKeepsForeignServers()
    {
        const QString path = home() + "/.cursor/mcp.json";
        QVERIFY(performOperation("cursor", true, kUrl, kToken).succeeded);
        const QByteArray first = AiClientTestHome::readFile(path);
        QCOMPARE(first, QByteArray("{\n"
                                   "    \"mcpServers\": {\n"
                                   "        \"korvan\": {\n"
                                   "            \"headers\": {\n"
                                   "                \"Authorization\": \"Bearer T\"\n"
                                   "            },\n"
                                   "            \"url\": \"http://127.0.0.1:39231/mcp\"\n"
                                   "        }\n"
                                   "    }\n"
                                   "}\n"));
        QCOMPARE(parsedByNode(path).toObject().value("mcpServers").toObject().value("korvan").toObject().value("url"),
                 QJsonValue(kUrl));
        QVERIFY(!QFileInfo::exists(path + ".korvan-backup"));
        QCOMPARE(ownerPermissions(path), kOwnerOnly);

        QVERIFY(performOperation("cursor", true, kUrl, kToken).succeeded);
        QCOMPARE(AiClientTestHome::readFile(path + ".korvan-backup"), first);
        QCOMPARE(ownerPermissions(path + ".korvan-backup"), kOwnerOnly);
        QCOMPARE(parsedByNode(path).toObject().value("mcpServers").toObject().keys(), QStringList{"korvan"});

        // A foreign server stays; one under another name that holds our URL
        // reads Outdated and goes with the next connect.
        QJsonObject root = QJsonDocument::fromJson(first).object();
        QJsonObject servers = root.value("mcpServers").toObject();
        servers.insert("other", QJsonObject{{"url", "http://elsewhere/mcp"}});
        servers.remove("korvan");
        servers.insert("stale", QJsonObject{{"url", kUrl}});
        root.insert("mcpServers", servers);
        root.insert("theme", "dark");
        QVERIFY(AiClientTestHome::writeFile(path, QJsonDocument(root).toJson()));
        QCOMPARE(readClientStatus("cursor", kUrl, kToken), ConfigStatus::Outdated);
        QVERIFY(performOperation("cursor", true, kUrl, kToken).succeeded);
        QJsonObject written = parsedByNode(path).toObject();
        QCOMPARE(written.value("mcpServers").toObject().keys(), (QStringList{"korvan", "other"}));
        QCOMPARE(written.value("theme"), QJsonValue("dark"));
        QCOMPARE(readClientStatus("cursor", kUrl, kToken), ConfigStatus::Configured);
        QCOMPARE(readClientStatus("cursor", kUrl, kNewToken), ConfigStatus::Outdated);

        QVERIFY(performOperation("cursor", false, kUrl, kToken).succeeded);
        written = parsedByNode(path).toObject();
        QCOMPARE(written.value("mcpServers").toObject().keys(), QStringList{"other"});
        QCOMPARE(readClientStatus("cursor", kUrl, kToken), ConfigStatus::NotConfigured);
    }

    void everyJsonClientWritesItsShape_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QJsonObject>("entry");
        const QJsonObject headers{{"Authorization", "Bearer T"}};
        QTest::newRow("Claude Desktop") << "claudeDesktop" << "mcpServers" << bridgeServerEntry(kUrl, kToken);
        QTest::newRow("Cursor") << "cursor" << "mcpServers" << QJsonObject{{"headers", headers}, {"url", kUrl}};
        QTest::newRow("VS Code") << "vscode" << "servers"
                                 << QJsonObject{{"headers", headers}, {"type", "http"}, {"url", kUrl}};
        QTest::newRow("Gemini CLI") << "geminiCli" << "mcpServers"
                                    << QJsonObject{{"headers", headers}, {"httpUrl", kUrl}};
        QTest::newRow("Qwen Code") << "qwenCode" << "mcpServers"
                                   << QJsonObject{{"headers", headers}, {"httpUrl", kUrl}};
        QTest::newRow("Kiro") << "kiro" << "mcpServers" << QJsonObject{{"headers", headers}, {"url", kUrl}};
        QTest::newRow("LM Studio") << "lmStudio" << "mcpServers" << QJsonObject{{"headers", headers}, {"url", kUrl}};
    }

    void everyJsonClientWritesItsShape()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, container);
        QFETCH(QJsonObject, entry);
        const JsonFileClient *row = findJsonFileClient(clientId);
        const QString path = row ? row->configPath() : claudeDesktopConfigPath();

        // Not installed, still written.
        QCOMPARE(readClientStatus(clientId, kUrl, kToken), ConfigStatus::NotConfigured);
        const OperationResult result = performOperation(clientId, true, kUrl, kToken);
        QVERIFY2(result.succeeded, qPrintable(result.errorMessage));
        QCOMPARE(parsedByNode(path).toObject(), (QJsonObject{{container, QJsonObject{{"korvan", entry}}}}));
        QCOMPARE(readClientStatus(clientId, kUrl, kToken), ConfigStatus::Configured);
        QCOMPARE(readClientStatus(clientId, kUrl, kNewToken), ConfigStatus::Outdated);

        // One member more than the program writes still reads Configured.
        QJsonObject root = parsedByNode(path).toObject();
        QJsonObject servers = root.value(container).toObject();
        QJsonObject extended = servers.value("korvan").toObject();
        extended.insert("timeout", 60000);
        servers.insert("korvan", extended);
        root.insert(container, servers);
        QVERIFY(AiClientTestHome::writeFile(path, QJsonDocument(root).toJson()));
        QCOMPARE(readClientStatus(clientId, kUrl, kToken), ConfigStatus::Configured);

        QVERIFY(performOperation(clientId, false, kUrl, kToken).succeeded);
        QCOMPARE(parsedByNode(path).toObject(), (QJsonObject{{container, QJsonObject{}}}));
    }

    void invalidJsonAndOddContainers()
    {
        const QString path = home() + "/.kiro/settings/mcp.json";
        const QByteArray commented = "{\n  // my servers\n  \"mcpServers\": {}\n}\n";
        QVERIFY(AiClientTestHome::writeFile(path, commented));
        for (bool connect : {true, false}) {
            const OperationResult result = performOperation("kiro", connect, kUrl, kToken);
            QVERIFY(!result.succeeded);
            QCOMPARE(result.errorMessage, QDir::toNativeSeparators(path) + " is not valid JSON");
        }
        QCOMPARE(AiClientTestHome::readFile(path), commented);
        QVERIFY(!QFileInfo::exists(path + ".korvan-backup"));
        QCOMPARE(readClientStatus("kiro", kUrl, kToken), ConfigStatus::NotConfigured);

        for (const QByteArray &blank : {QByteArray(), QByteArray(" \n\t\n")}) {
            QVERIFY(AiClientTestHome::writeFile(path, blank));
            QVERIFY(performOperation("kiro", true, kUrl, kToken).succeeded);
            QCOMPARE(readClientStatus("kiro", kUrl, kToken), ConfigStatus::Configured);
        }

        const QByteArray arrayContainer = "{\"mcpServers\": [1, 2], \"keep\": true}";
        QVERIFY(AiClientTestHome::writeFile(path, arrayContainer));
        QVERIFY(performOperation("kiro", false, kUrl, kToken).succeeded);
        QCOMPARE(parsedByNode(path).toObject(), (QJsonObject{{"mcpServers", QJsonObject{}}, {"keep", true}}));
        QCOMPARE(AiClientTestHome::readFile(path + ".korvan-backup"), arrayContainer);
    }

    void existingFileKeepsItsPermissions()
    {
        const QString path = home() + "/.lmstudio/mcp.json";
        QVERIFY(AiClientTestHome::writeFile(path, "{}"));
        const QFileDevice::Permissions shared = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path, shared));
        QVERIFY(performOperation("lmStudio", true, kUrl, kToken).succeeded);
        QCOMPARE(ownerPermissions(path), shared);
        QCOMPARE(ownerPermissions(path + ".korvan-backup"), kOwnerOnly);

        const QString codex = home() + "/.codex/config.toml";
        QVERIFY(performOperation("codex", true, kUrl, kToken).succeeded);
        QCOMPARE(ownerPermissions(codex), kOwnerOnly);
    }

    void codexTables()
    {
        const QString path = home() + "/.codex/config.toml";
        QVERIFY(AiClientTestHome::writeFile(path, "a = 1\n\n\n"));
        QVERIFY(performOperation("codex", true, kUrl, kToken).succeeded);
        QCOMPARE(QString::fromUtf8(AiClientTestHome::readFile(path)),
                 "a = 1\n\n[mcp_servers.korvan]\nurl = \"" + kUrl
                     + "\"\nhttp_headers = { Authorization = \"Bearer T\" }\n");
        const QJsonObject parsed = parsedByNode(path).toObject();
        QCOMPARE(parsed.value("a"), QJsonValue(1));
        const QJsonObject korvan = parsed.value("mcp_servers").toObject().value("korvan").toObject();
        QCOMPARE(korvan.value("url"), QJsonValue(kUrl));
        QCOMPARE(korvan.value("http_headers").toObject().value("Authorization"), QJsonValue("Bearer T"));
        QCOMPARE(readClientStatus("codex", kUrl, kToken), ConfigStatus::Configured);
        QCOMPARE(readClientStatus("codex", kUrl, kNewToken), ConfigStatus::Outdated);
        QCOMPARE(AiClientTestHome::readFile(path + ".korvan-backup"), QByteArray("a = 1\n\n\n"));
    }

    void codexRemovalKeepsOtherTables_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("quoted name with env, then another server")
            << "top = 1\n\n[mcp_servers.\"korvan\"]\nurl = \"http://old/mcp\"\n[mcp_servers.korvan.env]\n"
               "KEY = \"v\"\n[mcp_servers.other]\nurl = \"http://elsewhere/mcp\"\n"
            << "top = 1\n\n[mcp_servers.other]\nurl = \"http://elsewhere/mcp\"\n";
        QTest::newRow("array of tables right after")
            << "[mcp_servers.korvan]\nurl = \"" + kUrl + "\"\n[[plugins]]\nname = \"p\"\n[[plugins]]\nname = \"q\"\n"
            << "[[plugins]]\nname = \"p\"\n[[plugins]]\nname = \"q\"\n";
        QTest::newRow("another name holding the URL, before a plain table")
            << "[mcp_servers.old]\nurl = \"" + kUrl + "\" # comment\n[profile]\nmodel = \"m\"\n"
            << "[profile]\nmodel = \"m\"\n";
    }

    void codexRemovalKeepsOtherTables()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString path = home() + "/.codex/config.toml";
        QVERIFY(AiClientTestHome::writeFile(path, before.toUtf8()));
        QVERIFY(parsedByNode(path).isObject());
        QVERIFY(performOperation("codex", false, kUrl, kToken).succeeded);
        QCOMPARE(QString::fromUtf8(AiClientTestHome::readFile(path)), after);
        QVERIFY(parsedByNode(path).isObject());

        QVERIFY(performOperation("codex", true, kUrl, kToken).succeeded);
        const QJsonObject parsed = parsedByNode(path).toObject();
        QCOMPARE(parsed.value("mcp_servers").toObject().value("korvan").toObject().value("url"), QJsonValue(kUrl));
        QCOMPARE(readClientStatus("codex", kUrl, kToken), ConfigStatus::Configured);
    }

    void codexStatusReadings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        const QString own = codexServerSection(kUrl, kToken) + "\n";
        QTest::newRow("nothing") << "[mcp_servers.other]\nurl = \"http://elsewhere/mcp\"\n"
                                 << int(ConfigStatus::NotConfigured);
        QTest::newRow("as written") << own << int(ConfigStatus::Configured);
        QTest::newRow("URL not in double quotes")
            << "[mcp_servers.korvan]\nurl = '" + kUrl + "'\nhttp_headers = { Authorization = \"Bearer T\" }\n"
            << int(ConfigStatus::Outdated);
        QTest::newRow("a second table names the URL")
            << own + "[mcp_servers.old]\nurl = \"" + kUrl + "\"\n" << int(ConfigStatus::Outdated);
    }

    void codexStatusReadings()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QCOMPARE(int(codexStatus(text, kUrl, kToken)), status);
    }

    void dshPatchList()
    {
        const QString path = home() + "/.dsh/cordis.patch.yml";
        QVERIFY(AiClientTestHome::writeFile(path, "[]"));
        QVERIFY(performOperation("dsh", true, kUrl, kToken).succeeded);
        QCOMPARE(QString::fromUtf8(AiClientTestHome::readFile(path)), dshPatchItem(kUrl, kToken) + "\n");
        QCOMPARE(dshPatchItem(kUrl, kToken).count('\n'), 8);
        const QJsonArray items = parsedByNode(path).toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject insert = items.at(0).toObject().value("insert").toArray().at(0).toObject();
        QCOMPARE(insert.value("id"), QJsonValue("mcp-korvan"));
        const QJsonObject config = insert.value("config").toObject();
        QCOMPARE(config.value("serverName"), QJsonValue("korvan"));
        QCOMPARE(config.value("transport"), QJsonValue("streamable-http"));
        QCOMPARE(config.value("url"), QJsonValue(kUrl));
        QCOMPARE(config.value("headers").toObject().value("Authorization"), QJsonValue("Bearer T"));
        QCOMPARE(readClientStatus("dsh", kUrl, kToken), ConfigStatus::Configured);
        QCOMPARE(readClientStatus("dsh", kUrl, kNewToken), ConfigStatus::Outdated);

        QVERIFY(AiClientTestHome::writeFile(path, "key: v\n"));
        for (bool connect : {true, false}) {
            const OperationResult result = performOperation("dsh", connect, kUrl, kToken);
            QCOMPARE(result.errorMessage, QDir::toNativeSeparators(path) + " is not a list of patches");
        }
        QCOMPARE(AiClientTestHome::readFile(path), QByteArray("key: v\n"));
    }

    void dshForeignItems()
    {
        const QString path = home() + "/.dsh/cordis.patch.yml";
        const QString text = "# patches\n- insert:\n    - id: other\n      url: " + kUrl
            + "\n\n- insert:\n    - id: first\n    - id: second\n      url: " + kUrl + "\n";
        QVERIFY(AiClientTestHome::writeFile(path, text.toUtf8()));
        QVERIFY(performOperation("dsh", true, kUrl, kToken).succeeded);
        const QJsonArray items = parsedByNode(path).toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("insert").toArray().size(), 2);
        QCOMPARE(readClientStatus("dsh", kUrl, kToken), ConfigStatus::Configured);
        QVERIFY(performOperation("dsh", false, kUrl, kToken).succeeded);
        QCOMPARE(QString::fromUtf8(AiClientTestHome::readFile(path)),
                 "# patches\n\n- insert:\n    - id: first\n    - id: second\n      url: " + kUrl + "\n");

        QString reindented = dshPatchItem(kUrl, kToken);
        reindented.replace("\n    ", "\n  ");
        QCOMPARE(dshStatus(reindented + "\n", kUrl, kToken), ConfigStatus::Outdated);
        QString commented = dshPatchItem(kUrl, kToken);
        commented.replace("\n      config:", "\n      # ours\n      config:");
        QCOMPARE(dshStatus(commented, kUrl, kToken), ConfigStatus::Outdated);
    }

    void claudeCodeCommands()
    {
        const QString log = m_home->root() + "/claude.log";
        qputenv("KORVAN_FAKE_CLAUDE_LOG", log.toUtf8());
        QCOMPARE(performOperation("claudeCode", true, kUrl, kToken).errorMessage,
                 QString("Claude Code command line tool was not found"));
        QVERIFY(AiClientTestHome::installTool("claude", home() + "/.claude/local"));
        QVERIFY(AiClientTestHome::writeFile(
            home() + "/.claude.json",
            QJsonDocument(QJsonObject{{"mcpServers", QJsonObject{{"korvan", QJsonObject{{"url", "http://old/mcp"}}},
                                                                  {"a", QJsonObject{{"url", kUrl}}},
                                                                  {"z", QJsonObject{{"url", "http://z/mcp"}}}}}})
                .toJson()));
        const OperationResult result = performOperation("claudeCode", true, kUrl, kToken);
        QVERIFY2(result.succeeded, qPrintable(result.errorMessage));
        const QStringList runs = claudeRuns(log);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(claudeRunArguments(runs.at(0)), QString("mcp|remove|a|--scope|user"));
        QCOMPARE(claudeRunArguments(runs.at(1)), QString("mcp|remove|korvan|--scope|user"));
        QCOMPARE(claudeRunArguments(runs.at(2)), "mcp|add|--transport|http|--scope|user|korvan|" + kUrl
                                                     + "|--header|Authorization: Bearer T");
        QVERIFY(runs.at(2).contains("\npath: " + executableSearchPaths().join(':') + "\n"));
        QCOMPARE(claudeCodeStatus(QJsonObject{{"mcpServers", QJsonObject{{"korvan", QJsonObject{{"url", kUrl}, {"headers", QJsonObject{{"Authorization", "Bearer T"}}}}}}}},
                                  kUrl, kToken),
                 ConfigStatus::Configured);
        QCOMPARE(readClientStatus("claudeCode", kUrl, kToken), ConfigStatus::Outdated);

        QVERIFY(QFile::remove(log));
        QVERIFY(performOperation("claudeCode", false, kUrl, kToken).succeeded);
        QCOMPARE(claudeRuns(log).size(), 2);
    }

    void claudeCodeFailures_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("output") << QByteArray("No MCP server named a\n") << QByteArray()
                                << QString("No MCP server named a");
        QTest::newRow("long error") << QByteArray("tail") << QByteArray(400, 'e') << QString(300, QLatin1Char('e'));
        QTest::newRow("silent") << QByteArray() << QByteArray("  \n") << QString("Claude Code command failed");
    }

    void claudeCodeFailures()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        const QString log = m_home->root() + "/claude.log";
        qputenv("KORVAN_FAKE_CLAUDE_LOG", log.toUtf8());
        qputenv("KORVAN_FAKE_CLAUDE_STDOUT", out);
        qputenv("KORVAN_FAKE_CLAUDE_STDERR", err);
        qputenv("KORVAN_FAKE_CLAUDE_EXIT", "1");
        QVERIFY(AiClientTestHome::installTool("claude", m_home->bin()));
        QVERIFY(AiClientTestHome::writeFile(
            home() + "/.claude.json",
            QJsonDocument(QJsonObject{{"mcpServers", QJsonObject{{"a", QJsonObject{{"url", kUrl}}},
                                                                  {"korvan", QJsonObject{}}}}})
                .toJson()));
        const OperationResult result = performOperation("claudeCode", true, kUrl, kToken);
        QVERIFY(!result.succeeded);
        QCOMPARE(result.errorMessage, message);
        // The first failing remove stops the operation.
        QCOMPARE(claudeRuns(log).size(), 1);
    }

    void claudeCodeHang()
    {
        qputenv("KORVAN_FAKE_CLAUDE_SLEEP", "30");
        setClaudeCliTimeLimitMs(KorvanTest::scaledMs(500));
        QVERIFY(AiClientTestHome::installTool("claude", m_home->bin()));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(performOperation("claudeCode", true, kUrl, kToken).errorMessage,
                 QString("Claude Code did not respond"));
        QVERIFY(timer.elapsed() < KorvanTest::scaledMs(10000));
    }

    void unknownClientAndUnwritableFolder()
    {
        QCOMPARE(performOperation("nope", true, kUrl, kToken).errorMessage, QString("Unknown AI client"));
        QCOMPARE(performOperation("Cursor", true, kUrl, kToken).errorMessage, QString("Unknown AI client"));
        // A file where the folder should be.
        QVERIFY(AiClientTestHome::writeFile(home() + "/.kiro", "x"));
        QCOMPARE(performOperation("kiro", true, kUrl, kToken).errorMessage,
                 "Cannot create " + QDir::toNativeSeparators(home() + "/.kiro/settings"));
    }
};

KORVAN_TEST_MAIN(TestMcpClientConfig)
#include "tst_mcpclientconfig.moc"
