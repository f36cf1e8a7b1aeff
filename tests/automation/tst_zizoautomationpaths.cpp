#include "app/AppConfig.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

using namespace KorvanZizo;

class TestZizoAutomationPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootFollowsTheDataRoot_data()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QTest::addColumn<QString>("dataRoot");
        QTest::addColumn<QString>("root");
        QTest::newRow("padded") << "  /Volumes/Data/Phones/  " << "/Volumes/Data/Phones/Automation";
        QTest::newRow("dot dot") << "/a/b/../c" << "/a/c/Automation";
        QTest::newRow("doubled separators") << "/a//b/./" << "/a/b/Automation";
        QTest::newRow("relative stays relative") << "farm/data" << "farm/data/Automation";
        QTest::newRow("blank") << "   " << documents + "/Korvan-Veviv/Automation";
        QTest::newRow("empty") << "" << documents + "/Korvan-Veviv/Automation";
    }
    void rootFollowsTheDataRoot()
    {
        QFETCH(QString, dataRoot);
        QFETCH(QString, root);
        AppConfig::instance()->setDataRootPath(dataRoot);
        QCOMPARE(automationRootDirectoryPath(), root);
        QCOMPARE(automationProfilesDirectoryPath(), root + "/profiles");
        QCOMPARE(generatedVisionMatchTapProfilePath(), root + "/profiles/generated-vision-match-tap-profile.json");
        QCOMPARE(automationTemplatesDirectoryPath(), root + "/match_templates");
        QCOMPARE(automationModelsDirectoryPath(), root + "/models");
        QCOMPARE(automationOcrRegionsDirectoryPath(), root + "/ocr_regions");
        QCOMPARE(automationCapturesDirectoryPath(), root + "/captures");
    }

    void aChangedSettingTakesEffectAtOnce()
    {
        AppConfig::instance()->setDataRootPath("/first");
        QCOMPARE(automationOcrRegionsDirectoryPath(), QStringLiteral("/first/Automation/ocr_regions"));
        AppConfig::instance()->setDataRootPath("/second");
        QCOMPARE(automationOcrRegionsDirectoryPath(), QStringLiteral("/second/Automation/ocr_regions"));
    }

    void modelsFolderIsCreatedWithItsParents()
    {
        QTemporaryDir dir;
        AppConfig::instance()->setDataRootPath(dir.path() + "/not/yet/there");
        QVERIFY(!QFileInfo::exists(dir.path() + "/not"));
        QVERIFY(ensureAutomationModelsDirectory());
        QVERIFY(QFileInfo(dir.path() + "/not/yet/there/Automation/models").isDir());
        QVERIFY(ensureAutomationModelsDirectory());
        // Nothing else is created ahead of time.
        QCOMPARE(QDir(dir.path() + "/not/yet/there/Automation").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"models"});
    }

    void modelsFolderThatCannotBeCreated()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppConfig::instance()->setDataRootPath(blocker.fileName());
        QVERIFY(!ensureAutomationModelsDirectory());
    }
};

KORVAN_TEST_MAIN(TestZizoAutomationPaths)
#include "tst_zizoautomationpaths.moc"
