#include "ZizoNodeRun.h"

#include "automation/AutomationStorageConnection.h"
#include "automation/KorvanZizoFileStorageNodes.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonParseError>
#include <QtCore/QTemporaryDir>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

QByteArray fileLoadNode(const QString &path, const QString &format = {})
{
    QJsonObject params{{"path", path}};
    if (!format.isNull())
        params.insert("format", format);
    return QJsonDocument(QJsonObject{{"type", "file.load"}, {"params", params}}).toJson();
}

// The storage service of a run of `profileId` on phone `serial`, bound to the
// real store: one connection per request.
KorvanZizoRunner::StorageCallback storageService(const QString &databasePath, const QString &profileId,
                                                 const QString &serial)
{
    return [=](const KorvanZizoStorageRequest &request) {
        KorvanZizoActionResult result;
        AutomationStorageConnection connection(databasePath);
        QJsonObject output{{"scope", request.scope}, {"key", request.key}};
        if (request.operation == KorvanZizoStorageRequest::Get) {
            QJsonValue value;
            bool found = false;
            result.success = readAutomationStorageValue(connection, request.scope, profileId, serial, request.key,
                                                        &value, &found, &result.error);
            output.insert("exists", found);
            if (found)
                output.insert("value", value);
        } else {
            result.success = writeAutomationStorageValue(connection, request.scope, profileId, serial, request.key,
                                                         request.value, &result.error);
            output.insert("stored", true);
            output.insert("value", request.value);
        }
        if (result.success)
            result.output = output;
        return result;
    };
}

} // namespace

class TestZizoFileStorageNodes : public QObject
{
    Q_OBJECT

private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void sizeLimit()
    {
        const QString fits = write("fits.txt", QByteArray(kFileLoadMaxBytes, 'a'));
        NodeRun run = runNodes(fileLoadNode(fits));
        QVERIFY2(run.success, qPrintable(run.error));
        QCOMPARE(run.data.value("length"), QJsonValue(1));
        QCOMPARE(qint64(run.data.value("text").toString().size()), kFileLoadMaxBytes);

        const QString tooLarge = write("large.txt", QByteArray(kFileLoadMaxBytes + 1, 'a'));
        run = runNodes(fileLoadNode(tooLarge));
        QCOMPARE(run.error, QStringLiteral("file.load file is too large: 10485761 bytes"));
        QVERIFY(run.data.isEmpty());
    }

    void readingStopsPastTheLimit()
    {
        // What a file that grew after its size check meets: the read itself
        // refuses it and hands back nothing.
        const QString grown = write("grown.txt", QByteArray(kFileLoadMaxBytes + 4096, 'b'));
        QByteArray bytes("left over");
        QString error;
        QVERIFY(!readFileLoadBytes(grown, &bytes, &error));
        QCOMPARE(error, QStringLiteral("file.load file is too large: %1 bytes").arg(kFileLoadMaxBytes + 4096));
        QVERIFY(bytes.isEmpty());

        const QString small = write("small.txt", "abc");
        QVERIFY(readFileLoadBytes(small, &bytes, &error));
        QCOMPARE(bytes, QByteArray("abc"));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("effective");
        QTest::newRow("suffix in capitals") << "tasks.CSV" << "auto" << "csv";
        QTest::newRow("tsv without format") << "t.tsv" << QString() << "tsv";
        QTest::newRow("json by suffix, blank format") << "a.json" << "  " << "json";
        QTest::newRow("txt is text") << "notes.txt" << "auto" << "text";
        QTest::newRow("no suffix is text") << "notes" << "AUTO" << "text";
        QTest::newRow("explicit with blanks") << "data.txt" << " JSON " << "json";
        QTest::newRow("explicit txt is kept") << "notes.txt" << "txt" << "txt";
    }
    void formats()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, format);
        QFETCH(QString, effective);
        QCOMPARE(resolveLoadFormat(format, QFileInfo(fileName)), effective);
    }

    void formatErrorsComeAfterTheFile()
    {
        NodeRun run = runNodes(fileLoadNode(m_dir->filePath("missing.csv"), "txt"));
        QCOMPARE(run.error, QStringLiteral("file.load file does not exist: %1").arg(m_dir->filePath("missing.csv")));
        const QString notes = write("notes.txt", "x");
        run = runNodes(fileLoadNode(notes, "txt"));
        QCOMPARE(run.error, QStringLiteral("file.load format must be auto, json, csv, tsv, or text"));
        run = runNodes(fileLoadNode(m_dir->path()));
        QCOMPARE(run.error, QStringLiteral("file.load path is not a file: %1").arg(m_dir->path()));
        run = runNodes(fileLoadNode(" \t "));
        QCOMPARE(run.error, QStringLiteral("file.load path is empty"));
    }

    void relativePathsAndTheDataObject()
    {
        write("people.csv", "name,age\nBob,30\n");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        const NodeRun run = runNodes(fileLoadNode(" ./sub/../people.csv "));
        const NodeRun missing = runNodes(fileLoadNode("sub/../nothing.csv"));
        QVERIFY(QDir::setCurrent(previous));

        QVERIFY2(run.success, qPrintable(run.error));
        const QString absolute = QFileInfo(m_dir->filePath("people.csv")).absoluteFilePath();
        const QJsonObject expected{
            {"path", absolute},
            {"fileName", "people.csv"},
            {"format", "csv"},
            {"text", "name,age\nBob,30\n"},
            {"lines", QJsonArray{"name,age", "Bob,30"}},
            {"json", QJsonValue::Null},
            {"rows", QJsonArray{QJsonObject{{"name", "Bob"}, {"age", "30"}}}},
            {"headers", QJsonArray{"name", "age"}},
            {"value", QJsonArray{QJsonObject{{"name", "Bob"}, {"age", "30"}}}},
            {"length", 1},
        };
        QCOMPARE(run.data, expected);
        QCOMPARE(run.summary, QStringLiteral("format=csv length=1 file=people.csv"));
        QCOMPARE(missing.error, QStringLiteral("file.load file does not exist: sub/../nothing.csv"));
    }

    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all three line ends") << "a\r\nb\rc\n" << QStringList{"a", "b", "c"};
        QTest::newRow("empty line kept") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("only a line feed") << "\n" << QStringList{""};
        QTest::newRow("two carriage returns") << "\r\r" << QStringList{"", ""};
    }
    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitTextLines(text), QJsonArray::fromStringList(lines));
    }

    void delimitedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("header names") << " a ,,a\n1,2,3" << "," << QStringList{"a", "column2", "a_2"}
                                      << QByteArray(R"([{"a": "1", "column2": "2", "a_2": "3"}])");
        QTest::newRow("generated names are not counted") << "a,a,a_2\nx,y,z" << "," << QStringList{"a", "a_2", "a_2"}
                                                         << QByteArray(R"([{"a": "x", "a_2": "z"}])");
        QTest::newRow("extra and missing cells") << "a,b\nx,y,z\nx" << "," << QStringList{"a", "b"}
                                                 << QByteArray(R"([{"a": "x", "b": "y", "column3": "z"}, {"a": "x", "b": ""}])");
        QTest::newRow("delimiters alone make a row") << "a,b\n\n,,\r\n" << "," << QStringList{"a", "b"}
                                                     << QByteArray(R"([{"a": "", "b": "", "column3": ""}])");
        QTest::newRow("quoted cells") << "a,b\r\n\"say \"\"hi\"\"\",\"two\nlines\"x\n" << "," << QStringList{"a", "b"}
                                      << QByteArray("[{\"a\": \"say \\\"hi\\\"\", \"b\": \"two\\nlinesx\"}]");
        QTest::newRow("quote inside a cell") << "a\nb\"c" << "," << QStringList{"a"} << QByteArray("[{\"a\": \"b\\\"c\"}]");
        QTest::newRow("cells are not trimmed or typed") << "a\tb\n 1 \ttrue" << "\t" << QStringList{"a", "b"}
                                                        << QByteArray(R"([{"a": " 1 ", "b": "true"}])");
        QTest::newRow("an empty quoted cell counts") << "a\n\"\"" << "," << QStringList{"a"} << QByteArray(R"([{"a": ""}])");
        QTest::newRow("nothing") << "\n\r\n" << "," << QStringList{} << QByteArray("[]");
    }
    void delimitedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, columns);
        QFETCH(QByteArray, rows);
        QStringList parsedColumns;
        QJsonArray parsedRows;
        QString error;
        QVERIFY2(parseDelimitedText(text, delimiter.at(0), &parsedColumns, &parsedRows, &error), qPrintable(error));
        QCOMPARE(parsedColumns, columns);
        QCOMPARE(parsedRows, QJsonDocument::fromJson(rows).array());
    }

    void unclosedQuote()
    {
        const QString path = write("open.csv", "a\n\"never closed,\n");
        const NodeRun run = runNodes(fileLoadNode(path));
        QCOMPARE(run.error, QStringLiteral("file.load delimited text has an unclosed quoted field"));
    }

    void json()
    {
        NodeRun run = runNodes(fileLoadNode(write("bom.json", "\xEF\xBB\xBF{\"a\": [1, 2]}")));
        QVERIFY2(run.success, qPrintable(run.error));
        QCOMPARE(run.data.value("json"), QJsonValue(QJsonObject{{"a", QJsonArray{1, 2}}}));
        QCOMPARE(run.data.value("value"), run.data.value("json"));
        QCOMPARE(run.data.value("text"), QJsonValue("{\"a\": [1, 2]}"));
        QCOMPARE(run.data.value("length"), QJsonValue(1));
        QCOMPARE(run.data.value("rows"), QJsonValue(QJsonArray{}));

        run = runNodes(fileLoadNode(write("five.json", "5")));
        QCOMPARE(run.error, QStringLiteral("file.load json root must be an object or array"));

        const QByteArray broken = "{\"a\": 1,\n  \"b\": ]\n}";
        QJsonParseError parseError;
        QJsonDocument::fromJson(broken, &parseError);
        run = runNodes(fileLoadNode(write("broken.json", broken)));
        QVERIFY(run.error.startsWith(QStringLiteral("file.load json parse failed at line 2 column ")));
        QVERIFY(run.error.endsWith(QStringLiteral(": ") + parseError.errorString()));

        run = runNodes(fileLoadNode(write("first.json", "[1, 2,, 3]")));
        const QRegularExpression firstLine(QStringLiteral("^file\\.load json parse failed at line 1 column (\\d+): .+$"));
        const QRegularExpressionMatch match = firstLine.match(run.error);
        QVERIFY2(match.hasMatch(), qPrintable(run.error));
        QVERIFY(match.captured(1).toInt() >= 7 && match.captured(1).toInt() <= 8);
    }

    void storageNodesOnTheRealStore()
    {
        const QString database = m_dir->filePath("Automation/storage/automation.sqlite");
        KorvanZizoRunner runner;
        runner.setStorageCallback(storageService(database, "profile_a", "serial-1"));
        NodeRun run = runNodes(R"([
            {"type": "storage.set", "params": {"key": "  best ", "value": {"source": "literal", "value": {"a": [1, "x"]}}}},
            {"type": "storage.get", "params": {"scope": " ", "key": {"source": "nodeOutput", "nodeId": "n0", "path": "data.key"}}}
        ])", runner);
        QVERIFY2(run.success, qPrintable(run.error));
        QCOMPARE(run.result.nodeOutputs.value("n0").data,
                 (QJsonObject{{"type", "storage.set"}, {"scope", "profile"}, {"key", "  best "}, {"stored", true},
                              {"value", QJsonObject{{"a", QJsonArray{1, "x"}}}},
                              {"summary", "scope=profile key=  best  stored=true"}}));
        QCOMPARE(run.data, (QJsonObject{{"scope", "profile"}, {"key", "  best "}, {"exists", true},
                                        {"value", QJsonObject{{"a", QJsonArray{1, "x"}}}}}));
        QCOMPARE(run.summary, QStringLiteral("scope=profile key=  best  exists=true"));

        run = runNodes(R"([
            {"type": "storage.set", "params": {"scope": "global", "key": 7, "value": {"source": "literal", "value": null, "valueType": "object"}}},
            {"type": "storage.get", "params": {"scope": "global", "key": "7"}}
        ])", runner);
        QCOMPARE(run.data, (QJsonObject{{"scope", "global"}, {"key", "7"}, {"exists", true}, {"value", QJsonValue::Null}}));

        run = runNodes(R"({"type": "storage.get", "params": {"scope": "device", "key": "never"}})", runner);
        QCOMPARE(run.data, (QJsonObject{{"scope", "device"}, {"key", "never"}, {"exists", false}}));
        QCOMPARE(run.summary, QStringLiteral("scope=device key=never exists=false"));
    }

    void storageNodeErrors_data()
    {
        QTest::addColumn<QByteArray>("nodes");
        QTest::addColumn<QString>("error");
        QTest::newRow("set without value") << QByteArray(R"({"type": "storage.set", "params": {"key": "k"}})")
                                           << "storage.set value is missing";
        QTest::newRow("blank key") << QByteArray(R"({"type": "storage.get", "params": {"key": "   "}})") << "storage.get key is empty";
        QTest::newRow("absent key before value") << QByteArray(R"({"type": "storage.set", "params": {}})") << "storage.set key is empty";
        QTest::newRow("key operand error") << QByteArray(R"({"type": "storage.get", "params": {"key": {"source": "nodeOutput", "nodeId": "x", "path": "data.k"}}})")
                                           << "Referenced node output is missing: x";
    }
    void storageNodeErrors()
    {
        QFETCH(QByteArray, nodes);
        QFETCH(QString, error);
        int calls = 0;
        KorvanZizoRunner runner;
        runner.setStorageCallback([&calls](const KorvanZizoStorageRequest &) {
            ++calls;
            return KorvanZizoActionResult{};
        });
        QCOMPARE(runNodes(nodes, runner).error, error);
        QCOMPARE(calls, 0);
        QCOMPARE(runNodes(nodes).error, QStringLiteral("storage callback is not configured"));
    }

    void storageServiceFailures()
    {
        QList<KorvanZizoStorageRequest> requests;
        KorvanZizoActionResult answer;
        KorvanZizoRunner runner;
        runner.setStorageCallback([&](const KorvanZizoStorageRequest &request) {
            requests.append(request);
            return answer;
        });
        const QByteArray setNode = R"({"id": "keep", "type": "storage.set", "params": {"scope": " Device ", "key": " k ", "value": [1]}})";
        NodeRun run = runNodes(setNode, runner);
        QCOMPARE(run.error, QStringLiteral("storage.set failed"));
        QCOMPARE(run.summary, QStringLiteral("scope=Device key= k  stored=false"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().operation, int(KorvanZizoStorageRequest::Set));
        QCOMPARE(requests.first().scope, QStringLiteral("Device"));
        QCOMPARE(requests.first().key, QStringLiteral(" k "));
        QCOMPARE(requests.first().value, QJsonValue(QJsonArray{1}));
        QCOMPARE(requests.first().node.value("id"), QJsonValue("keep"));

        answer.error = QStringLiteral("failed to open automation storage database: disk gone");
        answer.output = QJsonObject{{"partial", true}};
        run = runNodes(R"({"type": "storage.get", "params": {"key": "k"}})", runner);
        QCOMPARE(run.error, answer.error);
        QCOMPARE(run.data, answer.output);
        QCOMPARE(requests.last().operation, int(KorvanZizoStorageRequest::Get));
        QCOMPARE(requests.last().value, QJsonValue(QJsonValue::Null));
    }
};

KORVAN_TEST_MAIN(TestZizoFileStorageNodes)
#include "tst_zizofilestoragenodes.moc"
