#include "MacroTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

using namespace MacroTest;

namespace {

const QByteArray kFarm = QByteArrayLiteral(R"({"name":" Farm ","id":"macro_0123abcd_4567_4abc_8def_0123456789ab",
    "version":"9","repeatEnabled":true,"repeatIntervalMs":"5","events":[{"kind":"key","key":65},3,{"kind":"teleport"}]})");

} // namespace

class TestMacroImport : public QObject
{
    Q_OBJECT

private:
    QUrl write(const DataRoot &root, const QString &fileName, const QByteArray &bytes)
    {
        const QString path = root.root.path() + QStringLiteral("/import/") + fileName;
        writeBytes(path, bytes);
        return QUrl::fromLocalFile(path);
    }

private Q_SLOTS:
    void results_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QVariantMap>("expected");
        const auto error = [](const QString &file, const char *code) {
            return QVariantMap{{"status", "error"},
                               {"data", QVariantMap{{"sourceFileName", file}}},
                               {"error", QVariantMap{{"code", QString::fromLatin1(code)}}}};
        };
        QTest::newRow("missing") << "gone.json" << QByteArray() << "file not found"
                                 << error("gone.json", "macro.import.file_not_found");
        QTest::newRow("txt") << "farm.txt" << kFarm << "unsupported file type"
                             << error("farm.txt", "macro.import.invalid_file");
        QTest::newRow("not JSON") << "bad.json" << QByteArray("{\"events\": [") << "invalid JSON"
                                  << error("bad.json", "macro.import.invalid_json");
        QTest::newRow("array") << "list.json" << QByteArray("[]") << "invalid JSON"
                               << error("list.json", "macro.import.invalid_json");
        QTest::newRow("no events") << "plain.json" << QByteArray(R"({"name":"x"})") << "not a macro profile"
                                   << error("plain.json", "macro.import.invalid_profile");
        QTest::newRow("events object") << "obj.json" << QByteArray(R"({"events":{}})") << "not a macro profile"
                                       << error("obj.json", "macro.import.invalid_profile");
        QTest::newRow("success, capital suffix")
            << "X.JSON" << kFarm << QString()
            << QVariantMap{{"status", "success"}, {"data", QVariantMap{{"sourceFileName", "X.JSON"}, {"profileName", "Farm"}}}};
        QTest::newRow("name from the file")
            << "my_macro.json" << QByteArray(R"({"name":"  ","events":[]})") << QString()
            << QVariantMap{{"status", "success"},
                           {"data", QVariantMap{{"sourceFileName", "my_macro.json"}, {"profileName", "my_macro"}}}};
    }
    void results()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        DataRoot root;
        auto library = root.open();
        const QUrl url = content.isEmpty() ? QUrl::fromLocalFile(root.root.path() + u'/' + fileName)
                                           : write(root, fileName, content);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^MacroManager::importProfileFromFile: " + warning));
        QTEST(library->importProfileFromFile(url), "expected");
    }

    void remoteAddressIsInvalid()
    {
        DataRoot root;
        auto library = root.open();
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::importProfileFromFile: invalid local file URL");
        QCOMPARE(library->importProfileFromFile(QUrl("https://example.test/farm.json")),
                 (QVariantMap{{"status", "error"}, {"data", QVariantMap()},
                              {"error", QVariantMap{{"code", "macro.import.invalid_file"}}}}));
        QVERIFY(library->profileNames().isEmpty());
    }

    void importedProfileContent()
    {
        DataRoot root;
        auto library = root.open();
        QSignalSpy profiles(library.get(), &MacroManager::profilesChanged);
        const QVariantMap result = library->importProfileFromFile(write(root, "farm.json", kFarm));
        QCOMPARE(result.value("status").toString(), QStringLiteral("success"));
        MacroProfile *farm = library->getProfile("Farm");
        QVERIFY(farm);
        QCOMPARE(library->currentProfile(), farm);
        QCOMPARE(farm->id(), kIdA);
        QVERIFY(farm->repeatEnabled());
        QCOMPARE(farm->repeatIntervalMs(), 0); // text is not a number
        QCOMPARE(farm->repeatCount(), 1);
        QCOMPARE(farm->eventCount(), 2);
        QCOMPARE(farm->eventAt(1).value("kind").toString(), QStringLiteral("teleport"));
        QCOMPARE(profiles.size(), 2); // the add and the import
        DataRoot::settle(*library);
        QCOMPARE(readObject(root.profile("Farm.json")).value("events").toArray().size(), 2);
    }

    void importNeverOverwrites()
    {
        DataRoot root;
        auto library = root.open();
        const QUrl url = write(root, "farm.json", kFarm);
        QCOMPARE(library->importProfileFromFile(url).value("data").toMap().value("profileName").toString(),
                 QStringLiteral("Farm"));
        QCOMPARE(library->importProfileFromFile(url).value("data").toMap().value("profileName").toString(),
                 QStringLiteral("Farm (1)"));
        QCOMPARE(library->importProfileFromFile(url).value("data").toMap().value("profileName").toString(),
                 QStringLiteral("Farm (2)"));
        // The same id is taken: the copies got fresh ones.
        QCOMPARE(library->getProfile("Farm")->id(), kIdA);
        QVERIFY(library->getProfile("Farm (1)")->id() != kIdA);
        QVERIFY(MacroManager::isValidProfileId(library->getProfile("Farm (2)")->id()));
    }

    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{"Walk"} << " Farm " << "Farm";
        QTest::newRow("taken") << QStringList{"Farm"} << "Farm" << "Farm (1)";
        QTest::newRow("numbered taken") << QStringList{"Farm (4)"} << "Farm (4)" << "Farm (5)";
        QTest::newRow("numbers skip taken") << QStringList{"Farm", "Farm (1)", "Farm (2)"} << "Farm" << "Farm (3)";
        QTest::newRow("number too large") << QStringList{"R (99999999999)"} << "R (99999999999)" << "R (1)";
        QTest::newRow("number alone") << QStringList{"(3)"} << "(3)" << "(3) (1)";
        QTest::newRow("case differs") << QStringList{"farm"} << "Farm" << "Farm";
        QTest::newRow("blank") << QStringList{} << "  " << "";
    }
    void uniqueNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        DataRoot root;
        auto library = root.open();
        for (const QString &taken : existing)
            QVERIFY(library->importProfileFromJson(taken, QJsonObject{{"events", QJsonArray()}}));
        QTEST(library->makeUniqueProfileName(name), "expected");
    }

    void communityImport()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Walk"));
        library->setCurrentProfile(library->getProfile("Walk"));
        QString used;
        QVERIFY(!library->importProfileFromJson(QString(), QJsonObject{{"events", QJsonArray()}}, &used));
        QVERIFY(!library->importProfileFromJson("Farm", QJsonObject(), &used));
        QVERIFY(!library->importProfileFromJson("   ", QJsonObject{{"events", QJsonArray()}}, &used));
        QVERIFY(used.isEmpty());
        QVERIFY(library->importProfileFromJson("Walk", QJsonObject{{"repeatCount", -2}, {"events", QJsonArray()}}, &used));
        QCOMPARE(used, QStringLiteral("Walk (1)"));
        QCOMPARE(library->getProfile(used)->repeatCount(), 0);
        QCOMPARE(library->currentProfile(), library->getProfile("Walk"));
    }
};

KORVAN_TEST_MAIN(TestMacroImport)
#include "tst_macroimport.moc"
