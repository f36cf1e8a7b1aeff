#include "app/AppConfig.h"
#include "macro/AutoJsScriptStore.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// A data root of its own for each test; outside files in a second folder.
struct ScriptRoot
{
    QTemporaryDir root;
    QTemporaryDir outside;
    ScriptRoot() { AppConfig::instance()->setDataRootPath(root.path()); }

    QString folder() const { return root.path() + QStringLiteral("/AutoJS"); }
    QString inFolder(const QString &file) const { return folder() + u'/' + file; }
    QStringList files() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString outsideFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = outside.filePath(name);
        return write(path, bytes) ? path : QString();
    }
};

AutoJsScriptStore &store()
{
    return AutoJsScriptStore::instance();
}

} // namespace

class TestAutoJsScriptStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesNeverOverwrite_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("three times") << QStringList{} << QStringList{"Tool", "Tool", "Tool"}
                                     << QStringList{"Tool (1).js", "Tool (2).js", "Tool.js"};
        QTest::newRow("numbered") << QStringList{"Tool (1).js"} << QStringList{"Tool (1)"}
                                  << QStringList{"Tool (1).js", "Tool (2).js"};
        QTest::newRow("padded") << QStringList{} << QStringList{"  Tool  "} << QStringList{"Tool.js"};
        QTest::newRow("forbidden characters") << QStringList{} << QStringList{"a:b?"} << QStringList{"a_b_.js"};
        QTest::newRow("runs of them") << QStringList{} << QStringList{"x/\\|y"} << QStringList{"x_y.js"};
        QTest::newRow("empty and blank") << QStringList{} << QStringList{"", "   "}
                                         << QStringList{"script (1).js", "script.js"};
        QTest::newRow("case-sensitive names") << QStringList{"tool.js"} << QStringList{"Tool"}
                                              << QStringList{"Tool.js", "tool.js"};
        QTest::newRow("counter past int") << QStringList{"T (99999999999).js"} << QStringList{"T (99999999999)"}
                                          << QStringList{"T (1).js", "T (99999999999).js"};
    }
    void savesNeverOverwrite()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, names);
        ScriptRoot root;
        QDir().mkpath(root.folder());
        for (const QString &file : existing)
            QVERIFY(ScriptRoot::write(root.inFolder(file), "old();"));
        QString lastName;
        QString lastPath;
        for (const QString &name : names)
            QVERIFY(store().saveScript(name, QStringLiteral("run();"), &lastName, &lastPath));
        QTEST(root.files(), "files");
        QCOMPARE(lastPath, root.inFolder(lastName + ".js"));
        QCOMPARE(ScriptRoot::read(lastPath), QByteArray("run();"));
    }

    void blankTextIsRefused()
    {
        ScriptRoot root;
        QString name = "untouched";
        QVERIFY(!store().saveScript("Tool", " \n\t ", &name));
        QCOMPARE(name, QStringLiteral("untouched"));
        QVERIFY(root.files().isEmpty());
    }

    void listingAndLookup()
    {
        ScriptRoot root;
        QVERIFY(store().scriptNames().isEmpty()); // makes the folder
        QVERIFY(QDir(root.folder()).exists());
        for (const char *file : {"b.js", "A.JS", "a.b.js", ".hidden.js", "notes.txt", "a_b.js"})
            QVERIFY(ScriptRoot::write(root.inFolder(QString::fromUtf8(file)), "x"));
        QVERIFY(QDir().mkpath(root.inFolder("folder.js")));
        // Sorted by file name without regard to case: "a.b.js" < "A.JS" < "a_b.js".
        QCOMPARE(store().scriptNames(), (QStringList{"a.b", "A", "a_b", "b"}));
        QCOMPARE(store().scriptFilePath("a/b"), root.inFolder("a_b.js"));
        QVERIFY(store().scriptFilePath("missing").isEmpty());
        QCOMPARE(store().readScript("b"), QStringLiteral("x"));
        QVERIFY(store().readScript("missing").isEmpty());
        const QVariantMap details = store().scriptDetails("a.b");
        QCOMPARE(details.value("name").toString(), QStringLiteral("a.b"));
        QCOMPARE(details.value("filePath").toString(), root.inFolder("a.b.js"));
        QCOMPARE(details.value("fileSize").toLongLong(), 1);
        QVERIFY(store().scriptDetails("missing").isEmpty());
    }

    void aFolderThatCannotBeMadeGivesEmptyResults()
    {
        ScriptRoot root;
        // A file where the data root's folder would be.
        QVERIFY(ScriptRoot::write(root.folder(), "not a folder"));
        QVERIFY(store().scriptNames().isEmpty());
        QVERIFY(store().scriptFilePath("x").isEmpty());
        QVERIFY(store().readScript("x").isEmpty());
        QVERIFY(!store().saveScript("x", "run();"));
    }

    void importing()
    {
        ScriptRoot root;
        // The library's own file is used as it is.
        QVERIFY(store().saveScript("Own", "own();"));
        const QDateTime before = QFileInfo(root.inFolder("Own.js")).lastModified();
        QString name;
        QString path;
        QVERIFY(store().importExternalScript(root.inFolder("Own.js"), &name, &path));
        QCOMPARE(name, QStringLiteral("Own"));
        QCOMPARE(path, root.inFolder("Own.js"));
        QCOMPARE(QFileInfo(path).lastModified(), before);
        QCOMPARE(root.files(), QStringList{"Own.js"});

        // Any extension becomes ".js".
        QVERIFY(store().importExternalScript(root.outsideFile("notes.txt", "n();"), &name, &path));
        QCOMPARE(name, QStringLiteral("notes"));
        QCOMPARE(ScriptRoot::read(root.inFolder("notes.js")), QByteArray("n();"));

        // An outside file of a name in use replaces the library's copy.
        QVERIFY(store().importExternalScript(root.outsideFile("Own.js", "edited();"), &name, &path));
        QCOMPARE(name, QStringLiteral("Own"));
        QCOMPARE(ScriptRoot::read(root.inFolder("Own.js")), QByteArray("edited();"));

        // A missing source.
        QVERIFY(!store().importExternalScript(root.outside.filePath("gone.js")));
        QCOMPARE(root.files(), (QStringList{"Own.js", "notes.js"}));
    }

    // An empty outside file neither makes a new script nor wipes the copy
    // of the same name.
    void anEmptyOutsideFileChangesNothing()
    {
        ScriptRoot root;
        QVERIFY(store().saveScript("Tool", "tool();"));
        QString name = "untouched";
        QVERIFY(!store().importExternalScript(root.outsideFile("Tool.js", ""), &name));
        QCOMPARE(name, QStringLiteral("untouched"));
        QCOMPARE(ScriptRoot::read(root.inFolder("Tool.js")), QByteArray("tool();"));
        QVERIFY(!store().importExternalScript(root.outsideFile("New.js", "  \n")));
        QCOMPARE(root.files(), QStringList{"Tool.js"});
    }

    void aFailedWriteLeavesNoTemporaryFile()
    {
        ScriptRoot root;
        // A folder stands where the copy would be written.
        QVERIFY(QDir().mkpath(root.inFolder("Tool.js/inside")));
        QVERIFY(!store().importExternalScript(root.outsideFile("Tool.js", "tool();")));
        QCOMPARE(root.files(), QStringList{});
        QVERIFY(QFileInfo(root.inFolder("Tool.js")).isDir());
    }
};

KORVAN_TEST_MAIN(TestAutoJsScriptStore)
#include "tst_autojsscriptstore.moc"
