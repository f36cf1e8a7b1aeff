#include "automation/vision/KorvanZizoModelStore.h"

#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

using namespace KorvanZizo;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject twoClasses()
{
    return QJsonObject{{"0", "coin"}, {"1", "gem"}};
}

// A package that lists as compatible unless the config says otherwise.
void writePackage(const QString &folder, QJsonObject config, bool withModel = true)
{
    if (!config.contains("id2label") && !config.contains("label2id"))
        config.insert("id2label", twoClasses());
    writeFile(folder + "/config.json", json(config));
    if (withModel)
        writeFile(folder + "/model.onnx", "onnx");
}

QJsonObject profileUsing(const QString &modelId, const QJsonValue &name)
{
    QJsonObject node{{"id", "n1"}, {"type", "vision.detect"}, {"params", QJsonObject{{"modelId", modelId}}}};
    QJsonObject profile{{"flows", QJsonArray{QJsonObject{{"id", "main"}, {"nodes", QJsonArray{node}}}}}};
    if (!name.isUndefined())
        profile.insert("name", name);
    return profile;
}

} // namespace

class TestZizoModelStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_root;
    QString m_profiles;
    QDir m_dir;

private Q_SLOTS:
    void init()
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temporary->isValid());
        m_dir.setPath(m_temporary->path());
        m_root = m_dir.filePath("Automation/models");
        m_profiles = m_dir.filePath("Automation/profiles");
        QVERIFY(QDir().mkpath(m_root));
    }

    void packageProblems_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("extraFiles");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<QStringList>("classes");
        const QStringList none;
        const QStringList coinGem{"coin", "gem"};
        QTest::newRow("fine") << json({{"id2label", twoClasses()}}) << none << QString() << coinGem;
        QTest::newRow("no config") << QByteArray() << none
                                   << "config.json is missing or unreadable; config must define id2label or "
                                      "label2id classes"
                                   << QStringList();
        QTest::newRow("config not an object") << QByteArray("[1]") << none
                                              << "config.json must contain a valid JSON object; config must define "
                                                 "id2label or label2id classes"
                                              << QStringList();
        QTest::newRow("ids 0 and 2") << json({{"id2label", QJsonObject{{"0", "a"}, {"2", "b"}}}}) << none
                                     << "class ids must be contiguous and start at 0" << QStringList();
        QTest::newRow("labels differ in case") << json({{"id2label", QJsonObject{{"0", "Coin"}, {"1", "coin"}}}})
                                               << none << "class labels must be unique" << QStringList();
        QTest::newRow("negative id") << json({{"id2label", QJsonObject{{"-1", "a"}}}}) << none
                                     << "config id2label entries must have non-negative integer ids and non-empty "
                                        "labels"
                                     << QStringList();
        QTest::newRow("label2id alone") << json({{"label2id", QJsonObject{{"gem", 1}, {"coin", 0}}}}) << none
                                        << QString() << coinGem;
        QTest::newRow("label2id disagrees")
            << json({{"id2label", twoClasses()}, {"label2id", QJsonObject{{"coin", 1}, {"gem", 0}}}}) << none
            << "id2label and label2id must describe the same classes" << QStringList();
        QTest::newRow("unsupported format") << json({{"id2label", twoClasses()}, {"outputFormat", " YOLOv9 "}})
                                            << none << "config.outputFormat is unsupported: yolov9" << coinGem;
        QTest::newRow("two onnx files") << json({{"id2label", twoClasses()}}) << QStringList{"a.onnx", "b.onnx"}
                                        << "model directory contains multiple .onnx files; set config.modelFile"
                                        << coinGem;
        QTest::newRow("absolute modelFile") << json({{"id2label", twoClasses()}, {"modelFile", "/x.onnx"}}) << none
                                            << "modelFile must be a relative .onnx path inside the model directory"
                                            << coinGem;
        QTest::newRow("modelFile not onnx") << json({{"id2label", twoClasses()}, {"modelFile", "m.bin"}})
                                            << QStringList{"m.bin"} << "modelFile must reference a .onnx file"
                                            << coinGem;
        QTest::newRow("modelFile missing") << json({{"id2label", twoClasses()}, {"modelFile", "sub/m.onnx"}})
                                           << none << "configured .onnx modelFile does not exist" << coinGem;
        QTest::newRow("modelFile in a subfolder") << json({{"id2label", twoClasses()}, {"modelFile", "sub/m.onnx"}})
                                                  << QStringList{"sub/m.onnx"} << QString() << coinGem;
        QTest::newRow("modelFile leaves the package")
            << json({{"id2label", twoClasses()}, {"modelFile", "../outside.onnx"}}) << none
            << "modelFile must stay inside the model directory" << coinGem;
    }

    void packageProblems()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, extraFiles);
        QFETCH(QString, problems);
        QFETCH(QStringList, classes);
        const QString folder = m_root + "/pkg";
        QVERIFY(QDir().mkpath(folder));
        if (!config.isEmpty())
            writeFile(folder + "/config.json", config);
        if (extraFiles.isEmpty() || extraFiles.first().startsWith("sub"))
            writeFile(folder + "/model.onnx", "onnx");
        for (const QString &file : extraFiles)
            writeFile(folder + "/" + file, "onnx");
        writeFile(m_root + "/outside.onnx", "onnx");

        const QList<KorvanZizoModelAsset> models = KorvanZizoModelStore::listModels(m_root);
        QCOMPARE(models.size(), 1);
        const KorvanZizoModelAsset &model = models.first();
        QCOMPARE(model.compatibilityError, problems);
        QCOMPARE(model.compatible, problems.isEmpty());
        QCOMPARE(model.classes, classes);
        QCOMPARE(model.id, QStringLiteral("pkg"));
        QCOMPARE(model.name, QStringLiteral("pkg"));
        QCOMPARE(model.configPath, QDir(folder).absoluteFilePath("config.json"));
    }

    void listingBasics()
    {
        QVERIFY(KorvanZizoModelStore::listModels(QString()).isEmpty());
        QVERIFY(KorvanZizoModelStore::listModels(m_root + "/absent").isEmpty());

        writePackage(m_root + "/b", {{"id", "same"}, {"name", " Beta "}, {"outputFormat", " Auto "}});
        writePackage(m_root + "/a", {{"id", "same"}, {"modelFile", "../b/model.onnx"}});
        writePackage(m_root + "/c", {{"id", " solo "}});
        writePackage(m_root + "/.import-1234", {{"id", "staging"}});
        const QList<KorvanZizoModelAsset> models = KorvanZizoModelStore::listModels(m_root);
        QCOMPARE(models.size(), 3);
        QCOMPARE(models.at(0).compatibilityError,
                 QStringLiteral("modelFile must stay inside the model directory; model id is duplicated: same"));
        QCOMPARE(models.at(1).compatibilityError, QStringLiteral("model id is duplicated: same"));
        QVERIFY(!models.at(1).compatible);
        QCOMPARE(models.at(1).name, QStringLiteral("Beta"));
        QCOMPARE(models.at(1).outputFormat, QStringLiteral("auto"));
        QCOMPARE(models.at(1).modelPath, QDir(m_root).absoluteFilePath("b/model.onnx"));
        QCOMPARE(models.at(2).id, QStringLiteral("solo"));
        QVERIFY(models.at(2).compatible);
    }

    void linkLeavingThePackage()
    {
        writeFile(m_dir.filePath("elsewhere/real.onnx"), "onnx");
        writePackage(m_root + "/linked", {{"modelFile", "inner.onnx"}}, false);
        QVERIFY(QFile::link(m_dir.filePath("elsewhere/real.onnx"), m_root + "/linked/inner.onnx"));
        const QList<KorvanZizoModelAsset> models = KorvanZizoModelStore::listModels(m_root);
        QCOMPARE(models.value(0).compatibilityError, QStringLiteral("modelFile must stay inside the model directory"));
        QVERIFY(models.value(0).modelPath.isEmpty());
    }

    void displayNames_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("valid") << json({{"schemaVersion", 1}, {"displayName", "Coins v2"}}) << "Coins v2" << false;
        QTest::newRow("leading blank") << json({{"schemaVersion", 1}, {"displayName", " Coins"}}) << "fallback"
                                       << true;
        QTest::newRow("version 2") << json({{"schemaVersion", 2}, {"displayName", "Coins"}}) << "fallback" << true;
        QTest::newRow("not json") << QByteArray("{") << "fallback" << true;
    }

    void displayNames()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(bool, invalid);
        writeFile(m_root + "/p/display-name.json", content);
        QString error = "stale";
        QCOMPARE(KorvanZizoModelStore::displayName(m_root + "/p", "fallback", &error), name);
        QCOMPARE(error, invalid ? QStringLiteral("model display-name.json is invalid or unreadable") : QString());
        QFile::remove(m_root + "/p/display-name.json");
        QCOMPARE(KorvanZizoModelStore::displayName(m_root + "/p", "fallback", &error), QStringLiteral("fallback"));
        QVERIFY(error.isEmpty());
    }

    void displayNameRule()
    {
        QVERIFY(KorvanZizoModelStore::validDisplayName(QString(100, QLatin1Char('x'))));
        QVERIFY(!KorvanZizoModelStore::validDisplayName(QString(101, QLatin1Char('x'))));
        QVERIFY(!KorvanZizoModelStore::validDisplayName("two\nlines"));
        QVERIFY(!KorvanZizoModelStore::validDisplayName("   "));
        QVERIFY(!KorvanZizoModelStore::validDisplayName(QString(QChar(0x2028))));
    }

    void deletionChecksProfilesFirst()
    {
        writePackage(m_root + "/coins", {{"id", "coins"}});
        writeFile(m_profiles + "/farm.json", json(profileUsing("coins", "Farm")));
        writeFile(m_profiles + "/unnamed.v1.json", json(profileUsing("coins", QJsonValue::Undefined)));
        writeFile(m_profiles + "/other.json", json(profileUsing("gems", "Other")));
        const QByteArray farmBefore = QJsonDocument(profileUsing("coins", "Farm")).toJson(QJsonDocument::Compact);

        QVariantMap answer = KorvanZizoModelStore::deleteModel(m_root, "coins");
        QCOMPARE(answer.value("success").toBool(), false);
        QCOMPARE(answer.value("error").toString(),
                 QStringLiteral("This model is used by saved Zizo profiles: Farm, unnamed.v1. Select another model in "
                                "those profiles first."));
        QVERIFY(answer.value("data").toMap().isEmpty());
        QVERIFY(QFileInfo::exists(m_root + "/coins/model.onnx"));
        QFile farm(m_profiles + "/farm.json");
        QVERIFY(farm.open(QIODevice::ReadOnly));
        QCOMPARE(farm.readAll(), farmBefore);

        QFile::remove(m_profiles + "/farm.json");
        QFile::remove(m_profiles + "/unnamed.v1.json");
        writeFile(m_profiles + "/bad.json", "{\"flows\": [");
        answer = KorvanZizoModelStore::deleteModel(m_root, "coins");
        QCOMPARE(answer.value("error").toString(),
                 QStringLiteral("Could not read Zizo profile “bad.json”. The model was not deleted."));
        writeFile(m_profiles + "/bad.json", json({{"flows", QJsonArray{QJsonObject{{"nodes", QJsonArray{1}}}}}}));
        QCOMPARE(KorvanZizoModelStore::deleteModel(m_root, "coins").value("error").toString(),
                 QStringLiteral("Could not read Zizo profile “bad.json”. The model was not deleted."));
        QVERIFY(QFileInfo::exists(m_root + "/coins/model.onnx"));

        QFile::remove(m_profiles + "/bad.json");
        answer = KorvanZizoModelStore::deleteModel(m_root, "coins");
        QVERIFY2(answer.value("success").toBool(), qPrintable(answer.value("error").toString()));
        QVERIFY(answer.value("error").toString().isEmpty());
        const QVariantMap data = answer.value("data").toMap();
        QCOMPARE(data.value("id").toString(), QStringLiteral("coins"));
        QVERIFY(QFileInfo::exists(data.value("trashPath").toString() + "/model.onnx"));
        QVERIFY(!QFileInfo::exists(m_root + "/coins"));
    }

    void deletionNeedsOneModel()
    {
        writePackage(m_root + "/a", {{"id", "twin"}});
        writePackage(m_root + "/b", {{"id", "twin"}});
        const QString message =
            QStringLiteral("This model is missing or its ID is duplicated. Refresh the model library.");
        QCOMPARE(KorvanZizoModelStore::deleteModel(m_root, "twin").value("error").toString(), message);
        QCOMPARE(KorvanZizoModelStore::deleteModel(m_root, "absent").value("error").toString(), message);
        QCOMPARE(KorvanZizoModelStore::deleteModel(m_root, QString()).value("error").toString(), message);
        writePackage(m_root + "/c", {{"id", "single"}});
        writeFile(m_profiles, "not a folder");
        QCOMPARE(KorvanZizoModelStore::deleteModel(m_root, "single").value("error").toString(),
                 QStringLiteral("Could not check saved Zizo references. The model was not deleted."));
        QVERIFY(QFileInfo::exists(m_root + "/c/model.onnx"));
    }

    void importStagesAndRenames()
    {
        const QString source = m_dir.filePath("picked/Coin:Detector");
        writePackage(source, {{"id", "coins"}});
        writeFile(source + "/extra/.hidden", "x");
        KorvanZizoModelImportResult result = KorvanZizoModelStore::importModelDirectory(m_root, source, QString());
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(result.importedDirectoryPath, QDir(m_root).absoluteFilePath("Coin:Detector"));
        QVERIFY(QFileInfo::exists(result.importedDirectoryPath + "/extra/.hidden"));

        result = KorvanZizoModelStore::importModelDirectory(m_root, source, QString());
        QCOMPARE(result.errorMessage,
                 QStringLiteral("a model package with this directory name already exists: Coin:Detector"));
        for (const QString &bad : {QStringLiteral("a:b"), QStringLiteral(" lead"), QStringLiteral(".hidden"),
                                   QStringLiteral("a/b")}) {
            result = KorvanZizoModelStore::importModelDirectory(m_root, source, bad);
            QCOMPARE(result.errorMessage, QStringLiteral("model package directory name is invalid"));
        }
        result = KorvanZizoModelStore::importModelDirectory(m_root, m_dir.path(), "whole");
        QCOMPARE(result.errorMessage, QStringLiteral("model package directory must not contain the model library"));
        result = KorvanZizoModelStore::importModelDirectory(m_root, m_dir.filePath("absent"), QString());
        QCOMPARE(result.errorMessage, QStringLiteral("selected model package directory is missing or unreadable"));

        QVERIFY(QFile::link(source + "/model.onnx", source + "/extra/zz-link.onnx"));
        result = KorvanZizoModelStore::importModelDirectory(m_root, source, "linked");
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, QStringLiteral("model package must not contain symbolic links: zz-link.onnx"));
        QVERIFY(result.importedDirectoryPath.isEmpty());
        const QStringList left = QDir(m_root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList{"Coin:Detector"});
    }

    void publishChecksTheTrainingIdentity()
    {
        const QString trained = m_dir.filePath("training/run1");
        writePackage(trained, {{"id", "trained-1"}});
        writeFile(trained + "/result.json", json({{"schemaVersion", "1"}, {"id", "trained-1"}, {"projectId", "p"}}));
        KorvanZizoModelImportResult result = KorvanZizoModelStore::publishTrainedModel(m_root, trained);
        QCOMPARE(result.errorMessage, QStringLiteral("trained model identity is missing or inconsistent"));

        writeFile(trained + "/result.json", json({{"schemaVersion", 1}, {"id", "trained-1"}, {"projectId", "p"}}));
        result = KorvanZizoModelStore::publishTrainedModel(m_root, trained);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(QFileInfo(result.importedDirectoryPath).fileName(), QStringLiteral("trained-1"));
        result = KorvanZizoModelStore::publishTrainedModel(m_root, trained);
        QCOMPARE(result.errorMessage, QStringLiteral("model id already exists: trained-1"));
    }
};

KORVAN_TEST_MAIN(TestZizoModelStore)
#include "tst_zizomodelstore.moc"
