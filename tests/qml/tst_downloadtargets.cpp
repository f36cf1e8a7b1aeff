// Where several downloaded phone files land in a folder: one safe name each,
// never a file that exists, never two downloads on one name.
#include "qml/DownloadTargets.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

class TestDownloadTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plansNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("free names") << QStringList{} << QStringList{"a.txt", "b c.jpg", "é.png"}
                                    << QStringList{"a.txt", "b c.jpg", "é.png"};
        QTest::newRow("taken on disk") << QStringList{"a.txt"} << QStringList{"a.txt"} << QStringList{"a (2).txt"};
        QTest::newRow("next free number") << QStringList{"a.txt", "a (2).txt"} << QStringList{"a.txt"}
                                          << QStringList{"a (3).txt"};
        QTest::newRow("no extension and hidden file") << QStringList{"README", ".nomedia"}
                                                      << QStringList{"README", ".nomedia"}
                                                      << QStringList{"README (2)", ".nomedia (2)"};
        QTest::newRow("last dot only") << QStringList{"clip.tar.gz"} << QStringList{"clip.tar.gz"}
                                       << QStringList{"clip.tar (2).gz"};
        QTest::newRow("separators stay inside the folder")
            << QStringList{} << QStringList{"../escape.txt", "a\\b", "..", "."}
            << QStringList{".._escape.txt", "a_b", "_", "_ (2)"};
        QTest::newRow("control characters") << QStringList{} << QStringList{QStringLiteral("a\nb\tc")}
                                            << QStringList{"a_b_c"};
        QTest::newRow("names that meet after cleaning") << QStringList{} << QStringList{"a/b", "a\\b", "a_b"}
                                                        << QStringList{"a_b", "a_b (2)", "a_b (3)"};
    }

    void plansNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, names);
        QFETCH(QStringList, targets);
        QTemporaryDir folder;
        for (const QString &name : existing) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList expected;
        for (const QString &target : targets)
            expected << folder.filePath(target);
        const DownloadTargets planner;
        QCOMPARE(planner.plan(folder.path(), names), expected);
    }

    void noFolderNoTargets() { QCOMPARE(DownloadTargets().plan(QString(), {QStringLiteral("a.txt")}), QStringList()); }
};

KORVAN_TEST_MAIN(TestDownloadTargets)
#include "tst_downloadtargets.moc"
