// Which peer-given screenshot paths stay inside the screenshot folder, with
// "..", links and folders whose names only begin like the screenshot folder.
#include "qml/ScreenshotFolderGuard.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

class TestScreenshotFolderGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidesPaths_data();
    void decidesPaths();
};

void TestScreenshotFolderGuard::decidesPaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("inside");
    QTest::newRow("file in the folder") << "Screenshots/shared_a.jpg" << true;
    QTest::newRow("file in a sub-folder to be made") << "Screenshots/new/shared_a.jpg" << true;
    QTest::newRow("the folder itself") << "Screenshots" << false;
    QTest::newRow("up and out") << "Screenshots/../escape.jpg" << false;
    QTest::newRow("up and back in") << "Screenshots/x/../shared_b.jpg" << true;
    QTest::newRow("sibling with the same prefix") << "Screenshots_other/a.jpg" << false;
    QTest::newRow("through a link leading out") << "Screenshots/out/a.jpg" << false;
    QTest::newRow("relative path") << "" << false;
}

void TestScreenshotFolderGuard::decidesPaths()
{
    QFETCH(QString, relative);
    QFETCH(bool, inside);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath("Screenshots"));
    QVERIFY(dir.mkpath("Screenshots_other"));
    QVERIFY(dir.mkpath("elsewhere"));
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("Screenshots/out")));

    const QString path = relative.isEmpty() ? QStringLiteral("Screenshots/a.jpg") : dir.filePath(relative);
    QCOMPARE(ScreenshotFolderGuard::isInside(path, dir.filePath("Screenshots")), inside);
}

KORVAN_TEST_MAIN(TestScreenshotFolderGuard)
#include "tst_screenshotfolderguard.moc"
