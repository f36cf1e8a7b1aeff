#include "automation/KorvanZizoArtifact.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

using namespace KorvanZizo;

namespace {

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

} // namespace

class TestZizoArtifact : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void mimeTypeBySuffix_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("png") << "shot.png" << "image/png";
        QTest::newRow("upper-case json") << "report.JSON" << "application/json";
        QTest::newRow("jpg") << "a.jpg" << "image/jpeg";
        QTest::newRow("jpeg") << "a.b.jpeg" << "image/jpeg";
        QTest::newRow("txt") << "notes.txt" << "text/plain";
        QTest::newRow("last suffix only") << "archive.tar.gz" << "application/octet-stream";
        QTest::newRow("no dot") << "README" << "application/octet-stream";
        QTest::newRow("trailing dot") << "name." << "application/octet-stream";
    }
    void mimeTypeBySuffix()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        QCOMPARE(artifactMimeTypeForFileName(fileName), mimeType);
    }

    void fromFileDescribesTheFile()
    {
        const QDir dir(m_dir.path());
        const QString path = writeFile(dir, QStringLiteral("data.json"), "{\"a\":1}");
        QVERIFY(!path.isEmpty());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        const QJsonObject source{{QStringLiteral("kind"), QStringLiteral("file.asset")}};

        // A MIME type of blanks falls back to the suffix rule.
        const KorvanZizoArtifact artifact =
            artifactFromFile(dir.filePath(QStringLiteral("./sub/../data.json")), source, QStringLiteral("   "));
        QCOMPARE(artifact.kind, QStringLiteral("file"));
        QCOMPARE(artifact.path, QDir::cleanPath(path));
        QCOMPARE(artifact.fileName, QStringLiteral("data.json"));
        QCOMPARE(artifact.mimeType, QStringLiteral("application/json"));
        QCOMPARE(artifact.sizeBytes, qint64(7));
        QCOMPARE(artifact.source, source);
        QVERIFY(artifact.metadata.isEmpty());

        QCOMPARE(artifactFromFile(path, {}, QStringLiteral(" text/x-custom ")).mimeType,
                 QStringLiteral("text/x-custom"));
        const KorvanZizoArtifact missing = artifactFromFile(dir.filePath(QStringLiteral("gone.png")), {}, {});
        QCOMPARE(missing.sizeBytes, qint64(0));
        QCOMPARE(missing.mimeType, QStringLiteral("image/png"));
        QCOMPARE(artifactFromFile(dir.path(), {}, {}).sizeBytes, qint64(0));
    }

    void fromImageWritesOnePngInTheFolder()
    {
        QImage image(8, 4, QImage::Format_RGB888);
        image.fill(Qt::blue);
        const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("captures/deep"));
        const QJsonObject metadata{{QStringLiteral("width"), 8}};

        // Folders inside the file name are dropped; missing folders are made.
        const KorvanZizoArtifact artifact =
            artifactFromImage(image, folder, QStringLiteral("sub/shot.png"), {}, metadata);
        QCOMPARE(artifact.path, QDir::cleanPath(folder + QStringLiteral("/shot.png")));
        QCOMPARE(artifact.fileName, QStringLiteral("shot.png"));
        QCOMPARE(artifact.mimeType, QStringLiteral("image/png"));
        QCOMPARE(artifact.metadata, metadata);
        QCOMPARE(artifact.sizeBytes, QFileInfo(artifact.path).size());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sub")));
        const QImage read(artifact.path);
        QCOMPARE(read.size(), QSize(8, 4));
        QCOMPARE(read.pixelColor(3, 2), QColor(Qt::blue));

        QVERIFY(artifactFromImage(QImage(), folder, QStringLiteral("a.png"), {}, {}).path.isEmpty());
        QVERIFY(artifactFromImage(image, QStringLiteral("  "), QStringLiteral("a.png"), {}, {}).path.isEmpty());
        QVERIFY(artifactFromImage(image, folder, QStringLiteral(" "), {}, {}).path.isEmpty());
        // A folder that cannot be made: its parent is a file.
        const QString blocker = writeFile(QDir(m_dir.path()), QStringLiteral("blocker"), "x");
        QVERIFY(artifactFromImage(image, blocker + QStringLiteral("/inside"), QStringLiteral("a.png"), {}, {})
                    .path.isEmpty());
    }

    void jsonRoundTripAndDefaults()
    {
        KorvanZizoArtifact artifact;
        artifact.kind = QString();
        artifact.path = QStringLiteral("/x/y.png");
        artifact.fileName = QStringLiteral("y.png");
        artifact.mimeType = QStringLiteral("image/png");
        artifact.sizeBytes = 5000000000;
        artifact.source = {{QStringLiteral("nodeId"), QStringLiteral("n1")}};
        artifact.metadata = {{QStringLiteral("width"), 3}};
        const QJsonObject json = artifactToJson(artifact);
        QCOMPARE(json.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));

        const KorvanZizoArtifact back = artifactFromJson(json);
        QCOMPARE(back.kind, QStringLiteral("file"));
        QCOMPARE(back.path, artifact.path);
        QCOMPARE(back.fileName, artifact.fileName);
        QCOMPARE(back.mimeType, artifact.mimeType);
        QCOMPARE(back.sizeBytes, artifact.sizeBytes);
        QCOMPARE(back.source, artifact.source);
        QCOMPARE(back.metadata, artifact.metadata);

        // Missing kind reads as "file"; texts are not trimmed; wrong types read empty.
        const KorvanZizoArtifact loose = artifactFromJson(QJsonObject{
            {QStringLiteral("path"), QStringLiteral(" /a ")},
            {QStringLiteral("fileName"), 7},
            {QStringLiteral("source"), QJsonArray{1}},
        });
        QCOMPARE(loose.kind, QStringLiteral("file"));
        QCOMPARE(loose.path, QStringLiteral(" /a "));
        QVERIFY(loose.fileName.isEmpty());
        QVERIFY(loose.source.isEmpty());
        QCOMPARE(loose.sizeBytes, qint64(0));
        QCOMPARE(artifactFromJson({{QStringLiteral("kind"), QStringLiteral("   ")}}).kind, QString());
        QCOMPARE(artifactFromJson({{QStringLiteral("kind"), 3}}).kind, QStringLiteral("file"));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        QTest::newRow("file") << "file" << "full.bin" << true << "";
        QTest::newRow("kind with blanks") << " file " << "full.bin" << true << "";
        QTest::newRow("capitalised kind") << "File" << "full.bin" << false
                                          << "automation artifact kind is unsupported: File";
        QTest::newRow("empty kind") << "" << "full.bin" << false << "automation artifact kind is unsupported: ";
        QTest::newRow("no path") << "file" << "" << false << "automation artifact path is empty";
        QTest::newRow("missing") << "file" << "missing.bin" << false
                                 << "automation artifact file does not exist: missing.bin";
        QTest::newRow("folder") << "file" << "folder" << false << "automation artifact path is not a file: folder";
        QTest::newRow("empty file") << "file" << "empty.bin" << false
                                    << "automation artifact file is empty: empty.bin";
    }
    void validation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        const QDir dir(m_dir.path());
        QVERIFY(!writeFile(dir, QStringLiteral("full.bin"), "abc").isEmpty());
        QVERIFY(!writeFile(dir, QStringLiteral("empty.bin"), QByteArray()).isEmpty());
        QVERIFY(dir.mkpath(QStringLiteral("folder")));

        KorvanZizoArtifact artifact;
        artifact.kind = kind;
        artifact.fileName = fileName;
        artifact.path = fileName.isEmpty() ? QStringLiteral("  ") : dir.filePath(fileName);
        QString message = QStringLiteral("untouched");
        QCOMPARE(validateArtifactFile(artifact, &message), valid);
        QCOMPARE(message, valid ? QStringLiteral("untouched") : error);
        QCOMPARE(validateArtifactFile(artifact), valid);
    }

    void unreadableFileIsRefused()
    {
        const QString path = writeFile(QDir(m_dir.path()), QStringLiteral("locked.bin"), "abc");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (QFileInfo(path).isReadable())
            QSKIP("files stay readable for this user (running as root)");
        QString message;
        QVERIFY(!validateArtifactFile(artifactFromFile(path, {}, {}), &message));
        QCOMPARE(message, QStringLiteral("automation artifact file is not readable: locked.bin"));
    }
};

KORVAN_TEST_MAIN(TestZizoArtifact)
#include "tst_zizoartifact.moc"
