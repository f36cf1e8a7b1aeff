// Profile management through the automation controller, on a fresh data root
// per case: file names that follow profile names, renames that phones follow,
// name clashes, creation, duplication, import and deletion, and the listing.

#include "ControllerTestSupport.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoProfileLibrary.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <optional>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(ZizoTest::fileBytes(path)).object();
}

void setModified(const QString &path, qint64 secondsAgo)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

} // namespace

class TestZizoProfileLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QTemporaryDir first;
        prepareEnvironment(m_adb, first);
        m_manager = std::make_unique<DeviceGroupManager>();
        m_phone = addPhone(firstGroup(*m_manager), QStringLiteral("S1"));
        m_other = addPhone(firstGroup(*m_manager), QStringLiteral("S2"));
    }
    void init()
    {
        QVERIFY(useFreshDataRoot(m_root));
        m_profiles = automationProfilesDirectoryPath();
        m_controller = std::make_unique<KorvanZizoAutomationController>();
        m_controller->setDeviceGroupManager(m_manager.get());
    }
    void cleanup()
    {
        m_controller.reset();
        m_root.reset();
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        settle();
    }

    // Renaming moves the file, answers the new path, and the phone that had
    // the old file selected now has the new one under the new name; saving
    // with an unchanged name keeps the file.
    void renameMovesTheFileAndThePhoneFollows()
    {
        const QVariantMap created = m_controller->createProfile(QStringLiteral("A"));
        QVERIFY2(created.value("success").toBool(), qPrintable(created.value("errorMessage").toString()));
        const QString a = m_profiles + "/A.json";
        QCOMPARE(created.value("profilePath").toString(), a);
        m_phone->setCurrentAutomationProfile(a, QStringLiteral("A"));
        m_other->setCurrentAutomationProfile(m_profiles + "/Z.json", QStringLiteral("Z"));

        QVariantMap profile = created.value("profile").toMap();
        profile.insert("name", " B ");
        profile.insert("description", "renamed");
        const QVariantMap saved = m_controller->saveProfile(a, profile);
        QVERIFY2(saved.value("success").toBool(), qPrintable(saved.value("errorMessage").toString()));
        const QString b = m_profiles + "/B.json";
        QCOMPARE(saved.value("profilePath").toString(), b);
        QVERIFY(!QFileInfo::exists(a));
        QCOMPARE(readObject(b).value("description").toString(), "renamed");
        QCOMPARE(saved.value("profile").toMap().value("description").toString(), "renamed");
        QCOMPARE(m_phone->currentAutomationProfilePath(), b);
        QCOMPARE(m_phone->currentAutomationProfileName(), "B");
        QCOMPARE(m_other->currentAutomationProfilePath(), m_profiles + "/Z.json");

        profile.insert("description", "again");
        QCOMPARE(m_controller->saveProfile(b, profile).value("profilePath").toString(), b);
        QCOMPARE(QDir(m_profiles).entryList(QDir::Files), QStringList{"B.json"});

        // An empty name saves in place.
        profile.insert("name", "");
        QCOMPARE(m_controller->saveProfile(b, profile).value("profilePath").toString(), b);
    }

    // A name another file already carries (in any case) is refused and
    // nothing is written; a stem taken by a file of another name gets "_2".
    void nameClashes()
    {
        const QString a = m_controller->createProfile(QStringLiteral("A")).value("profilePath").toString();
        const QByteArray before = ZizoTest::fileBytes(a);
        ZizoTest::writeBytes(m_profiles + "/B.json", R"({"name": "b", "flows": []})");
        QVariantMap profile = readObject(a).toVariantMap();
        profile.insert("name", "B");
        QVariantMap saved = m_controller->saveProfile(a, profile);
        QCOMPARE(saved.value("success").toBool(), false);
        QCOMPARE(saved.value("errorMessage").toString(), "Profile already exists: B");
        QCOMPARE(saved.value("profilePath").toString(), a);
        QCOMPARE(ZizoTest::fileBytes(a), before);

        ZizoTest::writeBytes(m_profiles + "/C.json", R"({"name": "Other", "flows": []})");
        profile.insert("name", "C");
        saved = m_controller->saveProfile(a, profile);
        QVERIFY2(saved.value("success").toBool(), qPrintable(saved.value("errorMessage").toString()));
        QCOMPARE(saved.value("profilePath").toString(), m_profiles + "/C_2.json");
        QVERIFY(!QFileInfo::exists(a));

        profile.insert("name", "My Profile");
        saved = m_controller->saveProfile(m_profiles + "/C_2.json", profile);
        QCOMPARE(saved.value("errorMessage").toString(), "Name can only contain letters, numbers, _ or -.");
        QVERIFY(QFileInfo::exists(m_profiles + "/C_2.json"));
    }

    void fileNamesOfNames_data()
    {
        const QString decomposed = QStringLiteral("e\u0301");
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("\x65\xCC\x81"), QCryptographicHash::Sha1).toHex().left(8));
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "Farm_1-a" << "Farm_1-a.json" << "";
        QTest::newRow("accented letters") << QStringLiteral("café") << QStringLiteral("café.json") << "";
        QTest::newRow("combining mark") << decomposed << "e__" + digest + ".json" << "";
        QTest::newRow("space") << "My Profile" << "" << "Name can only contain letters, numbers, _ or -.";
        QTest::newRow("blank") << "  " << "" << "Profile name is empty";
    }
    void fileNamesOfNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        const QVariantMap created = m_controller->createProfile(name);
        QCOMPARE(created.value("errorMessage").toString(), error);
        QCOMPARE(created.value("success").toBool(), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(created.value("profilePath").toString(), QString());
            QVERIFY(!QFileInfo::exists(m_profiles));
            return;
        }
        QCOMPARE(QFileInfo(created.value("profilePath").toString()).fileName(), fileName);
        QCOMPARE(readObject(created.value("profilePath").toString()).value("name").toString(), name);
    }

    void fileSafeNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("serial with port") << "192.168.1.5:5555" << "192_168_1_5_5555";
        QTest::newRow("trimmed") << "  emulator-5554 " << "emulator-5554";
        QTest::newRow("letters of other scripts") << QStringLiteral("телефон٣") << QStringLiteral("телефон٣");
        QTest::newRow("no collapsing") << "a//b" << "a__b";
        QTest::newRow("empty") << " " << "profile";
    }
    void fileSafeNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(fileSafeName(text), safe);
    }

    // A new profile has the stored ids; the same display name twice is a
    // clash answered with the existing file.
    void createProfileStoresItsIds()
    {
        const QVariantMap created = m_controller->createProfile(QStringLiteral(" Farm "));
        QVERIFY2(created.value("success").toBool(), qPrintable(created.value("errorMessage").toString()));
        const QVariantMap profile = created.value("profile").toMap();
        QVERIFY2(profile.value("id").toString().startsWith("profile_"), qPrintable(profile.value("id").toString()));
        const QString flowId = profile.value("flows").toList().constFirst().toMap().value("id").toString();
        QVERIFY2(flowId.startsWith("zizo_"), qPrintable(flowId));
        QCOMPARE(profile.value("defaultZizoId").toString(), flowId);
        QCOMPARE(readObject(created.value("profilePath").toString()).toVariantMap(), profile);

        const QVariantMap again = m_controller->createProfile(QStringLiteral("Farm"));
        QCOMPARE(again.value("success").toBool(), false);
        QCOMPARE(again.value("errorMessage").toString(), "Profile already exists: Farm");
        QCOMPARE(again.value("profilePath").toString(), created.value("profilePath").toString());
    }

    void loadAnswersTheFileAsStored()
    {
        const QString path = m_profiles + "/hand.json";
        ZizoTest::writeBytes(path, QJsonDocument(ZizoTest::profile({ZizoTest::flow(
                                       "main", "a", {ZizoTest::node("a", "zizo.wait")})}))
                                       .toJson());
        const QVariantMap loaded = m_controller->loadProfile(path);
        QVERIFY2(loaded.value("success").toBool(), qPrintable(loaded.value("errorMessage").toString()));
        QCOMPARE(loaded.value("profile").toMap(), readObject(path).toVariantMap());
        QVERIFY(!loaded.value("profile").toMap().value("id").toString().isEmpty());

        const QVariantMap missing = m_controller->loadProfile(m_profiles + "/absent.json");
        QCOMPARE(missing.value("success").toBool(), false);
        QVERIFY(!missing.value("errorMessage").toString().isEmpty());
        QVERIFY(missing.value("profile").toMap().isEmpty());
    }

    void duplicateKeepsFlowsUnderANewIdentity()
    {
        const QVariantMap created = m_controller->createProfile(QStringLiteral("Source"));
        const QString source = created.value("profilePath").toString();
        QVariantMap document = created.value("profile").toMap();
        QVariantList flows = document.value("flows").toList();
        QVariantMap flow = flows.constFirst().toMap();
        flow.insert("nodes", QVariantList{ZizoTest::node("a", "zizo.wait").toVariantMap()});
        flow.insert("startNodeId", "a");
        flows[0] = flow;
        document.insert("flows", flows);
        QVERIFY(m_controller->saveProfile(source, document).value("success").toBool());
        const QByteArray before = ZizoTest::fileBytes(source);

        const QVariantMap copy = m_controller->duplicateProfile(source, QStringLiteral("Copy"));
        QVERIFY2(copy.value("success").toBool(), qPrintable(copy.value("errorMessage").toString()));
        QCOMPARE(copy.value("profilePath").toString(), m_profiles + "/Copy.json");
        const QVariantMap copied = copy.value("profile").toMap();
        QCOMPARE(copied.value("name").toString(), "Copy");
        QVERIFY(copied.value("id").toString() != document.value("id").toString());
        QCOMPARE(copied.value("flows"), readObject(source).toVariantMap().value("flows"));
        QCOMPARE(ZizoTest::fileBytes(source), before);

        QCOMPARE(m_controller->duplicateProfile(m_root->filePath("elsewhere.json"), "X").value("errorMessage").toString(),
                 "Profile is not in automation profiles directory");
        QCOMPARE(m_controller->duplicateProfile(source, "").value("errorMessage").toString(), "Profile name is empty");
        ZizoTest::writeBytes(m_profiles + "/noflows.json", R"({"name": "noflows"})");
        QCOMPARE(m_controller->duplicateProfile(m_profiles + "/noflows.json", "Y").value("errorMessage").toString(),
                 "Zizo profile must contain a flows array");
    }

    // A taken name, in any case, becomes "-2"; an id another profile has is
    // dropped; refused files answer their code and log their reason.
    void importProfiles()
    {
        const QVariantMap existing = m_controller->createProfile(QStringLiteral("Farm"));
        const QString existingId = existing.value("profile").toMap().value("id").toString();
        QJsonObject flow = ZizoTest::flow("main", "a", {ZizoTest::node("a", "zizo.wait")});
        flow.insert("name", "Main");
        QJsonObject incoming = ZizoTest::profile({flow});
        incoming.insert("name", "farm");
        incoming.insert("id", existingId);
        const QString source = m_root->filePath("in/shared.JSON");
        ZizoTest::writeBytes(source, QJsonDocument(incoming).toJson());

        const QVariantMap imported = m_controller->importProfileFromFile(QUrl::fromLocalFile(source));
        QCOMPARE(imported.value("status").toString(), "success");
        QVERIFY(!imported.contains("error"));
        const QVariantMap data = imported.value("data").toMap();
        QCOMPARE(data.value("sourceFileName").toString(), "shared.JSON");
        QCOMPARE(data.value("profileName").toString(), "farm-2");
        QCOMPARE(data.value("profilePath").toString(), m_profiles + "/farm-2.json");
        const QJsonObject stored = readObject(data.value("profilePath").toString());
        QCOMPARE(stored.value("name").toString(), "farm-2");
        QVERIFY(!stored.value("id").toString().isEmpty());
        QVERIFY(stored.value("id").toString() != existingId);

        const QString text = m_root->filePath("in/notes.txt");
        ZizoTest::writeBytes(text, "{}");
        const QString broken = m_root->filePath("in/broken.json");
        ZizoTest::writeBytes(broken, "{\"flows\": [");
        const QString spaced = m_root->filePath("in/spaced.json");
        ZizoTest::writeBytes(spaced, R"({"name": "My Farm", "flows": []})");
        const struct
        {
            QUrl url;
            const char *code;
            const char *reason;
            bool dataEmpty;
        } refusals[] = {
            {QUrl(QStringLiteral("https://example.com/p.json")), "zizo.import.invalid_file", "invalid local file URL",
             true},
            {QUrl::fromLocalFile(text), "zizo.import.invalid_file", "unsupported file type", false},
            {QUrl::fromLocalFile(m_root->filePath("in/absent.json")), "zizo.import.file_not_found", "file not found",
             false},
            {QUrl::fromLocalFile(broken), "zizo.import.invalid_json", "invalid JSON", false},
            {QUrl::fromLocalFile(spaced), "zizo.import.invalid_profile_name", "invalid profile name", false},
        };
        for (const auto &refusal : refusals) {
            KorvanTest::LogCapture log;
            const QVariantMap answer = m_controller->importProfileFromFile(refusal.url);
            QCOMPARE(answer.value("status").toString(), "error");
            QCOMPARE(answer.value("error").toMap().value("code").toString(), QString::fromLatin1(refusal.code));
            QCOMPARE(answer.value("data").toMap().isEmpty(), refusal.dataEmpty);
            const QStringList warnings =
                log.lines().filter("KorvanZizoAutomationController::importProfileFromFile: " + QString(refusal.reason));
            QVERIFY2(warnings.size() == 1, refusal.reason);
        }
        QCOMPARE(QDir(m_profiles).entryList(QDir::Files).size(), 2);
    }

    // Only files directly in the profiles folder may be deleted; phones keep
    // their selection.
    void deleteProfiles()
    {
        const QString path = m_controller->createProfile(QStringLiteral("Gone")).value("profilePath").toString();
        m_phone->setCurrentAutomationProfile(path, QStringLiteral("Gone"));
        const QString outside = m_root->filePath("outside.json");
        ZizoTest::writeBytes(outside, "{}");
        const QString nested = m_profiles + "/sub/nested.json";
        ZizoTest::writeBytes(nested, "{}");
        const QString climbing = m_profiles + "/sub/../../outside.json";
        for (const QString &refused : {outside, nested, climbing}) {
            const QVariantMap answer = m_controller->deleteProfile(refused);
            QCOMPARE(answer.value("errorMessage").toString(), "Profile is not in automation profiles directory");
            QCOMPARE(answer.value("profilePath").toString(), QFileInfo(refused).absoluteFilePath());
        }
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(nested));
        QCOMPARE(m_controller->deleteProfile(" ").value("errorMessage").toString(), "Profile path is empty");
        QCOMPARE(m_controller->deleteProfile(m_profiles + "/absent.json").value("errorMessage").toString(),
                 "Profile file does not exist");

        const QVariantMap deleted = m_controller->deleteProfile(path);
        QVERIFY(deleted.value("success").toBool());
        QCOMPARE(deleted.value("errorMessage").toString(), QString());
        QCOMPARE(deleted.keys(), (QStringList{"errorMessage", "profilePath", "success"}));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(m_phone->currentAutomationProfilePath(), path);
    }

    // Every .json file is listed, newest first, a broken one with an empty id
    // and its base name.
    void listing()
    {
        QVERIFY(m_controller->profileFiles().isEmpty());
        const QString farm = m_controller->createProfile(QStringLiteral("Farm")).value("profilePath").toString();
        const QString broken = m_profiles + "/broken.json";
        ZizoTest::writeBytes(broken, "{\"flows\": [");
        setModified(farm, 100);
        setModified(broken, 10);
        const QVariantList entries = m_controller->profileFiles();
        QCOMPARE(entries.size(), 2);
        const QVariantMap newest = entries.at(0).toMap();
        QCOMPARE(newest.value("path").toString(), broken);
        QCOMPARE(newest.value("id").toString(), QString());
        QCOMPARE(newest.value("name").toString(), "broken");
        const QVariantMap older = entries.at(1).toMap();
        QCOMPARE(older.value("name").toString(), "Farm");
        QVERIFY(older.value("id").toString().startsWith("profile_"));
        QCOMPARE(QDateTime::fromString(older.value("modifiedAt").toString(), Qt::ISODateWithMs),
                 QFileInfo(farm).lastModified());
    }

    void generatedWaitImageClickProfile()
    {
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(m_root->filePath("button.png"), "PNG"));
        const QVariantMap answer = m_controller->createWaitImageClickProfile(m_root->filePath("button.png"));
        QVERIFY2(answer.value("success").toBool(), qPrintable(answer.value("errorMessage").toString()));
        QCOMPARE(answer.value("profilePath").toString(), generatedVisionMatchTapProfilePath());
        QVERIFY(QFileInfo::exists(generatedVisionMatchTapProfilePath()));
        QCOMPARE(answer.size(), 3);
    }

private:
    FakeAdb m_adb;
    std::optional<QTemporaryDir> m_root;
    QString m_profiles;
    std::unique_ptr<DeviceGroupManager> m_manager;
    Device *m_phone = nullptr;
    Device *m_other = nullptr;
    std::unique_ptr<KorvanZizoAutomationController> m_controller;
};

KORVAN_GUI_TEST_MAIN(TestZizoProfileLibrary)
#include "tst_zizoprofilelibrary.moc"
