#include "app/JsonDocumentFile.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestJsonDocumentFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsObjectsAndReportsMissingFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.json");
        QCOMPARE(JsonDocumentFile::readObject(path).status, JsonDocumentFile::ReadStatus::Missing);
        writeBytes(path, R"({"a": 1})");
        const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path);
        QCOMPARE(read.status, JsonDocumentFile::ReadStatus::Loaded);
        QCOMPARE(read.document.object().value("a").toInt(), 1);
    }

    void corruptDocumentsAreMovedAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray(R"({"groups": [1, 2)");
        QTest::newRow("array at the top") << QByteArray("[1, 2]");
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\x10", 3);
    }
    void corruptDocumentsAreMovedAsideNotLost()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.json");
        writeBytes(path, content);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside:"));
        const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path);
        QCOMPARE(read.status, JsonDocumentFile::ReadStatus::Corrupt);
        QVERIFY(!read.parseError.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(QRegularExpression(R"(doc\.json\.corrupt-\d{8}-\d{6}$)").match(read.movedAsideTo).hasMatch());
        QFile aside(read.movedAsideTo);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);

        // A second corrupt file within the same second gets its own name.
        writeBytes(path, content);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside:"));
        const QString second = JsonDocumentFile::readObject(path).movedAsideTo;
        QVERIFY(!second.isEmpty());
        QVERIFY(second != read.movedAsideTo || QFile::exists(read.movedAsideTo));
        QCOMPARE(QDir(dir.path()).entryList({"doc.json.corrupt-*"}).size(), 2);
    }

    void corruptDocumentsOnlyReadAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.json");
        writeBytes(path, "{ not json");
        const JsonDocumentFile::ReadResult read =
            JsonDocumentFile::readObject(path, JsonDocumentFile::CorruptFile::Keep);
        QCOMPARE(read.status, JsonDocumentFile::ReadStatus::Corrupt);
        QVERIFY(!read.parseError.isEmpty());
        QVERIFY(read.movedAsideTo.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.json"});
    }

    void writesAtomicallyAndReportsFailures()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/folder/doc.json");
        QVERIFY(JsonDocumentFile::write(path, QJsonDocument(QJsonObject{{"b", 2}, {"a", 1}})));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\n    \"a\": 1,\n    \"b\": 2\n}\n"));
        QCOMPARE(QDir(dir.filePath("nested/folder")).entryList(QDir::Files), QStringList{"doc.json"});

        // A folder in the way: the write fails and says why.
        QVERIFY(QDir().mkpath(dir.filePath("blocked.json")));
        QString error;
        QVERIFY(!JsonDocumentFile::write(dir.filePath("blocked.json"), QJsonDocument(QJsonObject{}), &error));
        QVERIFY(!error.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestJsonDocumentFile)
#include "tst_jsondocumentfile.moc"
