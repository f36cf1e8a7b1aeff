#include "app/DiagnosticLogFile.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void makeFileOfSize(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(size));
}

} // namespace

class TestDiagnosticLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        m_folder = m_dir->path() + QStringLiteral("/logs");
        m_log = m_folder + QStringLiteral("/korvan-diagnostic.log");
    }

    void createsFolderAndAppends()
    {
        {
            DiagnosticLogFile file;
            QVERIFY(file.open(m_folder));
            QCOMPARE(file.filePath(), m_log);
            file.writeLines({QStringLiteral("one"), QStringLiteral("two")});
        }
        DiagnosticLogFile again;
        QVERIFY(again.open(m_folder));
        again.writeLines({QString::fromUtf8("tr\xc3\xa8s")});
        QCOMPARE(readAll(m_log), QByteArray("one\ntwo\ntr\xc3\xa8s\n"));
        QVERIFY(again.lastError().isEmpty());
    }

    void rotationAtOpen_data()
    {
        QTest::addColumn<qint64>("existingSize");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("one byte below the limit is appended to") << DiagnosticLogFile::kRotateBytes - 1 << false;
        QTest::newRow("exactly the limit is moved aside") << DiagnosticLogFile::kRotateBytes << true;
        QTest::newRow("past the limit is moved aside") << DiagnosticLogFile::kRotateBytes + 100 << true;
    }
    void rotationAtOpen()
    {
        QFETCH(qint64, existingSize);
        QFETCH(bool, rotated);
        QVERIFY(QDir().mkpath(m_folder));
        makeFileOfSize(m_log, existingSize);
        writeFile(m_log + QStringLiteral(".1"), "older generation");

        DiagnosticLogFile file;
        QVERIFY(file.open(m_folder));
        if (rotated) {
            QCOMPARE(QFileInfo(m_log + QStringLiteral(".1")).size(), existingSize);
            QCOMPARE(QFileInfo(m_log).size(), 0);
        } else {
            QCOMPARE(QFileInfo(m_log).size(), existingSize);
            QCOMPARE(readAll(m_log + QStringLiteral(".1")), QByteArray("older generation"));
        }
    }

    void rotatesWhileRunningOncePastTheLimit()
    {
        QVERIFY(QDir().mkpath(m_folder));
        makeFileOfSize(m_log, DiagnosticLogFile::kRotateBytes - 10);
        DiagnosticLogFile file;
        QVERIFY(file.open(m_folder));
        file.writeLines({QStringLiteral("crosses the limit")});
        QVERIFY(QFileInfo(m_log + QStringLiteral(".1")).size() >= DiagnosticLogFile::kRotateBytes);
        QCOMPARE(QFileInfo(m_log).size(), 0);
        file.writeLines({QStringLiteral("after rotation")});
        QCOMPARE(readAll(m_log), QByteArray("after rotation\n"));
    }

    void openFailures()
    {
        DiagnosticLogFile unavailable;
        QVERIFY(!unavailable.open(QString()));
        QCOMPARE(unavailable.lastError(), QStringLiteral("AppDataLocation is unavailable"));
        QVERIFY(unavailable.filePath().isEmpty());

        // A regular file where the folder should be.
        const QString blocked = m_dir->path() + QStringLiteral("/blocked");
        writeFile(blocked, "not a folder");
        DiagnosticLogFile noFolder;
        QVERIFY(!noFolder.open(blocked + QStringLiteral("/logs")));
        QCOMPARE(noFolder.lastError(), QStringLiteral("Failed to create log directory: %1").arg(blocked + QStringLiteral("/logs")));

        // A folder where the log file should be.
        QVERIFY(QDir().mkpath(m_log));
        DiagnosticLogFile noFile;
        QVERIFY(!noFile.open(m_folder));
        QCOMPARE(noFile.lastError(), QStringLiteral("Failed to open log file: %1").arg(m_log));
        noFile.writeLines({QStringLiteral("dropped")});

        // The next attempt succeeds once the obstacle is gone and clears the error.
        QVERIFY(QDir(m_log).removeRecursively());
        QVERIFY(noFile.open(m_folder));
        QVERIFY(noFile.lastError().isEmpty());
    }

    void exportCopiesTheCurrentLog()
    {
        DiagnosticLogFile file;
        QVERIFY(file.open(m_folder));
        file.writeLines({QStringLiteral("current")});
        writeFile(m_log + QStringLiteral(".1"), "rotated, not exported");

        const QString target = m_dir->path() + QStringLiteral("/export.log");
        writeFile(target, "an older export that must be replaced");
        QVERIFY(file.exportTo(m_folder, target));
        QCOMPARE(readAll(target), QByteArray("current\n"));
        QVERIFY(file.lastError().isEmpty());
    }

    void exportFailures()
    {
        DiagnosticLogFile file;
        QVERIFY(!file.exportTo(m_folder, QStringLiteral("   ")));
        QCOMPARE(file.lastError(), QStringLiteral("Target path is empty"));

        const QString unreachable = m_dir->path() + QStringLiteral("/missing-folder/export.log");
        QVERIFY(!file.exportTo(m_folder, unreachable));
        QCOMPARE(file.lastError(), QStringLiteral("Failed to export diagnostic log to: %1").arg(unreachable));

        DiagnosticLogFile nowhere;
        QVERIFY(!nowhere.exportTo(QString(), m_dir->path() + QStringLiteral("/x.log")));
        QCOMPARE(nowhere.lastError(), QStringLiteral("AppDataLocation is unavailable"));
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_log;
};

KORVAN_TEST_MAIN(TestDiagnosticLogFile)
#include "tst_diagnosticlogfile.moc"
