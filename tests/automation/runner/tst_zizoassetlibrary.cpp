// Automation assets through the controller, on a fresh data root per case:
// template, OCR-region and model listings; frame captures and their clearing;
// templates and regions cut from a captured frame, and their deletion; the
// model library's import and delete; and the model test's result map.

#include "ControllerTestSupport.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/runner/KorvanZizoAssetMaps.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>

#include <cmath>
#include <limits>
#include <optional>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

constexpr char kSerial[] = "192.168.1.5:5555";

QString generatedModel(const QString &name)
{
    return QStringLiteral(KORVAN_DETECTION_MODELS) + "/" + name;
}

void setModified(const QString &path, qint64 secondsAgo)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// A frame with four coloured quarters, so a cut shows where it came from.
QImage quarteredFrame(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return frame;
}

KorvanZizoVisionDetectionCandidate candidate(double score, int classId, QRect box = QRect(10, 20, 30, 40))
{
    KorvanZizoVisionDetectionCandidate c;
    c.modelId = QStringLiteral("coins");
    c.className = QStringLiteral("c%1").arg(classId);
    c.classId = classId;
    c.score = score;
    c.box = box;
    return c;
}

QStringList nodeIds(const QJsonObject &profile)
{
    QStringList ids;
    for (const QJsonValue &flow : profile.value("flows").toArray()) {
        for (const QJsonValue &node : flow.toObject().value("nodes").toArray())
            ids << node.toObject().value("id").toString();
    }
    return ids;
}

} // namespace

class TestZizoAssetLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QTemporaryDir first;
        prepareEnvironment(m_adb, first);
        QVERIFY2(QFileInfo::exists(generatedModel("models.stamp")), KORVAN_DETECTION_MODELS);
        m_manager = std::make_unique<DeviceGroupManager>();
        addPhone(firstGroup(*m_manager), QString::fromLatin1(kSerial));
    }
    void init()
    {
        QVERIFY(useFreshDataRoot(m_root));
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

    // Templates are listed newest first, with names and sizes from the image
    // where the metadata has none; a capitalised suffix counts.
    void templateListing()
    {
        QVERIFY(m_controller->templateAssets().isEmpty());
        const QString folder = automationTemplatesDirectoryPath();
        QDir().mkpath(folder);
        QVERIFY(QImage(30, 20, QImage::Format_RGB32).save(folder + "/plain.png", "PNG"));
        QVERIFY(QImage(12, 8, QImage::Format_RGB32).save(folder + "/LOUD.PNG", "PNG"));
        QVERIFY(QImage(40, 10, QImage::Format_RGB32).save(folder + "/cut.png", "PNG"));
        ZizoTest::writeBytes(folder + "/cut.json", QJsonDocument(QJsonObject{
                                                       {"id", "cut_1"},
                                                       {"name", "Cut"},
                                                       {"createdAt", "2026-01-02T03:04:05.006Z"},
                                                       {"sourceFrameSize", QJsonObject{{"width", 720}, {"height", 1280}}},
                                                       {"templateSize", QJsonObject{{"width", 0}, {"height", 99}}}})
                                                       .toJson());
        ZizoTest::writeBytes(folder + "/notes.txt", "x");
        setModified(folder + "/plain.png", 30);
        setModified(folder + "/LOUD.PNG", 20);
        setModified(folder + "/cut.png", 10);

        const QVariantList entries = m_controller->templateAssets();
        QCOMPARE(entries.size(), 3);
        const QVariantMap cut = entries.at(0).toMap();
        QCOMPARE(cut.value("assetId").toString(), "cut_1");
        QCOMPARE(cut.value("templateName").toString(), "Cut");
        QCOMPARE(cut.value("createdAt").toString(), "2026-01-02T03:04:05.006Z");
        QCOMPARE(cut.value("sourceFrameWidth").toInt(), 720);
        QCOMPARE(cut.value("templateWidth").toInt(), 40);
        QCOMPARE(cut.value("templateHeight").toInt(), 10);
        QCOMPARE(entries.at(1).toMap().value("templateName").toString(), "LOUD");
        const QVariantMap plain = entries.at(2).toMap();
        QCOMPARE(plain.value("assetId").toString(), "plain");
        QCOMPARE(plain.value("templateName").toString(), "plain");
        QCOMPARE(plain.value("createdAt").toString(), QString());
        QCOMPARE(plain.value("sourceFrameWidth").toInt(), 0);
        QCOMPARE(plain.value("sourceFrameHeight").toInt(), 0);
        QCOMPARE(plain.value("templateWidth").toInt(), 30);
        QCOMPARE(plain.value("templateHeight").toInt(), 20);
        QCOMPARE(plain.value("templatePath").toString(), folder + "/plain.png");
        QCOMPARE(plain.value("templateUrl").toString(), QUrl::fromLocalFile(folder + "/plain.png").toString());
    }

    // A known phone that is not mirroring has no frame: nothing is written.
    void captureNeedsAMirroredFrame()
    {
        QVariantMap answer = m_controller->captureCurrentFrameForTemplate(" X ");
        QCOMPARE(answer.value("errorMessage").toString(), "Device not found:  X ");
        QCOMPARE(answer.value("frameWidth").toInt(), 0);
        answer = m_controller->captureCurrentFrameForTemplate(QString::fromLatin1(kSerial));
        QCOMPARE(answer.value("success").toBool(), false);
        QCOMPARE(answer.value("errorMessage").toString(), "Current mirror frame is empty");
        QCOMPARE(answer.value("framePath").toString(), QString());
        QVERIFY(!QFileInfo::exists(automationCapturesDirectoryPath()));
    }

    void clearingSparesFoldersAndOtherFiles()
    {
        QVariantMap cleared = m_controller->clearTemporaryCapturedFrames();
        QVERIFY(cleared.value("success").toBool());
        QCOMPARE(cleared.value("deletedCount").toInt(), 0);
        const QString captures = automationCapturesDirectoryPath();
        for (const char *name : {"frame_a.png", "model_test_b.png", "sub/inner.png", "notes.txt"})
            ZizoTest::writeBytes(captures + "/" + name, "x");
        cleared = m_controller->clearTemporaryCapturedFrames();
        QVERIFY(cleared.value("success").toBool());
        QCOMPARE(cleared.value("deletedCount").toInt(), 2);
        QCOMPARE(cleared.value("errorMessage").toString(), QString());
        QCOMPARE(QDir(captures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"notes.txt", "sub"}));
        QVERIFY(QFileInfo::exists(captures + "/sub/inner.png"));
    }

    // A template cut from a captured frame: its answer, its name rules, and
    // a crop the writer refuses.
    void templateAssetsFromACapturedFrame()
    {
        const QString frame = m_root->filePath("frame.png");
        QVERIFY(quarteredFrame(QSize(200, 100)).save(frame, "PNG"));
        const QVariantMap made = m_controller->createTemplateAssetFromCapturedFrame(
            QString::fromLatin1(kSerial), frame, QRectF(0.5, 0.0, 0.25, 0.5), QStringLiteral(" button "));
        QVERIFY2(made.value("success").toBool(), qPrintable(made.value("errorMessage").toString()));
        QVERIFY2(made.value("assetId").toString().startsWith("button_192_168_1_5_5555_"),
                 qPrintable(made.value("assetId").toString()));
        QCOMPARE(made.value("templateName").toString(), "button");
        QCOMPARE(made.value("profilePath").toString(), QString());
        QCOMPARE(made.value("cropPixelX").toInt(), 100);
        QCOMPARE(made.value("cropPixelY").toInt(), 0);
        QCOMPARE(made.value("cropPixelWidth").toInt(), 50);
        QCOMPARE(made.value("cropPixelHeight").toInt(), 50);
        QCOMPARE(made.value("sourceFrameWidth").toInt(), 200);
        QCOMPARE(made.value("templateHeight").toInt(), 50);
        const QImage cut(made.value("templatePath").toString());
        QCOMPARE(cut.size(), QSize(50, 50));
        QCOMPARE(cut.pixelColor(25, 25), QColor(Qt::green));

        const struct
        {
            QString path;
            QString name;
            QString error;
        } refusals[] = {
            {frame, "Button", "Template name already exists: Button"},
            {frame, "a b", "Name can only contain letters, numbers, _ or -."},
            {frame, " ", "Name is required."},
            {m_root->filePath("absent.png"), "fresh", "Captured frame is empty: " + m_root->filePath("absent.png")},
        };
        for (const auto &refusal : refusals) {
            const QVariantMap answer = m_controller->createTemplateAssetFromCapturedFrame(
                QString::fromLatin1(kSerial), refusal.path, QRectF(0, 0, 0.5, 0.5), refusal.name);
            QCOMPARE(answer.value("errorMessage").toString(), refusal.error);
            QCOMPARE(answer.keys(), (QStringList{"errorMessage", "profilePath", "success"}));
        }
        QCOMPARE(QDir(automationTemplatesDirectoryPath()).entryList(QDir::Files).size(), 2);

        const QVariantMap rejected = m_controller->createTemplateAssetFromCapturedFrame(
            QString::fromLatin1(kSerial), frame, QRectF(0.5, 0.5, 0.0, 0.2), QStringLiteral("empty"));
        QCOMPARE(rejected.value("success").toBool(), false);
        QCOMPARE(rejected.value("errorMessage").toString(), "Template crop rect is empty");
        for (const char *key : {"cropPixelX", "cropPixelY", "cropPixelWidth", "cropPixelHeight", "sourceFrameWidth",
                                "sourceFrameHeight", "templateWidth", "templateHeight"}) {
            QVERIFY2(rejected.contains(key), key);
            QCOMPARE(rejected.value(key).toInt(), 0);
        }
        QCOMPARE(rejected.value("assetId").toString(), QString());
        QCOMPARE(rejected.value("templatePath").toString(), QString());
    }

    // The match-then-tap variant writes the generated profile from the new
    // template, and leaves it alone when the crop is refused.
    void generatedProfileFromACapturedFrame()
    {
        const QString frame = m_root->filePath("frame.png");
        QVERIFY(quarteredFrame(QSize(200, 100)).save(frame, "PNG"));
        const QString generated = generatedVisionMatchTapProfilePath();
        const QVariantMap made =
            m_controller->createTemplateFromCapturedFrame(" S 1 ", frame, QRectF(0.0, 0.5, 0.5, 0.5));
        QVERIFY2(made.value("success").toBool(), qPrintable(made.value("errorMessage").toString()));
        QCOMPARE(made.value("profilePath").toString(), generated);
        QVERIFY2(made.value("assetId").toString().startsWith("template_S_1_"),
                 qPrintable(made.value("assetId").toString()));
        QVERIFY(!made.contains("templateName"));
        QCOMPARE(made.value("cropPixelY").toInt(), 50);
        const QJsonObject profile = QJsonDocument::fromJson(ZizoTest::fileBytes(generated)).object();
        const QStringList ids = nodeIds(profile);
        for (const char *id : {"zizo_input", "match_selected_template", "tap_selected_template", "wait_after_click"})
            QVERIFY2(ids.contains(id), qPrintable(ids.join(' ')));

        const QByteArray before = ZizoTest::fileBytes(generated);
        const QVariantMap rejected =
            m_controller->createTemplateFromCapturedFrame(" S 1 ", frame, QRectF(0.2, 0.2, 0.0, 0.0));
        QCOMPARE(rejected.keys(), (QStringList{"errorMessage", "profilePath", "success"}));
        QCOMPARE(rejected.value("errorMessage").toString(), "Template crop rect is empty");
        QCOMPARE(ZizoTest::fileBytes(generated), before);
    }

    void deletingTemplates()
    {
        const QString folder = automationTemplatesDirectoryPath();
        QDir().mkpath(folder);
        const QString outside = m_root->filePath("Automation/x.png");
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(outside, "PNG"));
        const QString climbing = folder + "/../x.png";
        QCOMPARE(m_controller->deleteTemplateAsset(climbing).value("errorMessage").toString(),
                 "Template is outside automation template directory: " + climbing);
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(m_controller->deleteTemplateAsset(folder + "/absent.png").value("errorMessage").toString(),
                 "Template file does not exist: " + folder + "/absent.png");

        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(folder + "/bare.png", "PNG"));
        ZizoTest::writeBytes(folder + "/other.json", "{}");
        QVariantMap deleted = m_controller->deleteTemplateAsset(folder + "/bare.png");
        QVERIFY(deleted.value("success").toBool());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"other.json"});

        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(folder + "/other.png", "PNG"));
        deleted = m_controller->deleteTemplateAsset(folder + "/other.png");
        QVERIFY(deleted.value("success").toBool());
        QCOMPARE(deleted.value("errorMessage").toString(), QString());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void ocrRegionsFromACapturedFrame()
    {
        QVERIFY(m_controller->ocrRegionAssets().isEmpty());
        const QString frame = m_root->filePath("frame.png");
        QVERIFY(quarteredFrame(QSize(200, 100)).save(frame, "PNG"));
        const QVariantMap made = m_controller->createOcrRegionAssetFromCapturedFrame(
            QString::fromLatin1(kSerial), frame, QRectF(0.1, 0.2, 0.3, 0.4), QStringLiteral("score"));
        QVERIFY2(made.value("success").toBool(), qPrintable(made.value("errorMessage").toString()));
        QCOMPARE(made.value("name").toString(), "score");
        QCOMPARE(made.value("sourceFrameWidth").toInt(), 200);
        QCOMPARE(made.value("roi").toMap().value("width").toDouble(), 0.3);
        QVERIFY(QFileInfo::exists(made.value("regionPath").toString()));

        const QVariantList listed = m_controller->ocrRegionAssets();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.constFirst().toMap(), made);

        QVariantMap failed = m_controller->createOcrRegionAssetFromCapturedFrame(
            QString::fromLatin1(kSerial), m_root->filePath("absent.png"), QRectF(0, 0, 1, 1), "x");
        QCOMPARE(failed, (QVariantMap{{"success", false},
                                      {"errorMessage", "Captured frame is empty: " + m_root->filePath("absent.png")}}));
        failed = m_controller->createOcrRegionAssetFromCapturedFrame(QString::fromLatin1(kSerial), frame,
                                                                     QRectF(0, 0, 1, 1), "score");
        QCOMPARE(failed.keys(), (QStringList{"errorMessage", "success"}));

        QVariantMap deleted = m_controller->deleteOcrRegionAsset("nonsense");
        QCOMPARE(deleted.value("success").toBool(), false);
        QCOMPARE(deleted.value("id").toString(), QString());
        QCOMPARE(deleted.value("regionPath").toString(), QString());
        deleted = m_controller->deleteOcrRegionAsset(made.value("id").toString());
        QVERIFY(deleted.value("success").toBool());
        QCOMPARE(deleted.value("id").toString(), made.value("id").toString());
        QCOMPARE(deleted.value("regionPath").toString(), made.value("regionPath").toString());
        QVERIFY(m_controller->ocrRegionAssets().isEmpty());
    }

    // Models are listed with the facts of their ONNX file; one whose display
    // name cannot be read is listed all the same, with one warning per call.
    void modelListing()
    {
        QCOMPARE(m_controller->modelsDirectoryPath(), automationModelsDirectoryPath());
        QVERIFY(!QFileInfo::exists(automationModelsDirectoryPath()));
        QVERIFY(m_controller->modelAssets().isEmpty());
        addPackage("coins", "post_box.onnx");
        const QString unnamed = addPackage("gems", "post_box.onnx");
        ZizoTest::writeBytes(unnamed + "/display-name.json", "{broken");
        const QString lost = addPackage("lost", "post_box.onnx");
        QFile::remove(lost + "/model.onnx");

        for (int call = 0; call < 2; ++call) {
            KorvanTest::LogCapture log;
            const QVariantList models = m_controller->modelAssets();
            QCOMPARE(models.size(), 3);
            QCOMPARE(log.lines().filter("Model display name could not be read").size(), 1);
            const QVariantMap coins = models.at(0).toMap();
            QCOMPARE(coins.value("modelId").toString(), "coins");
            QVERIFY2(coins.value("compatible").toBool(), qPrintable(coins.value("compatibilityError").toString()));
            QCOMPARE(coins.value("classes").toStringList(), QStringList{"coin"});
            QCOMPARE(coins.value("fileSizeBytes").toLongLong(), QFileInfo(generatedModel("post_box.onnx")).size());
            QVERIFY(!coins.value("modifiedAt").toString().isEmpty());
            QVERIFY(!coins.value("inputShape").toString().isEmpty());
            QVERIFY(!models.at(1).toMap().value("displayNameError").toString().isEmpty());
            const QVariantMap missing = models.at(2).toMap();
            QCOMPARE(missing.value("compatible").toBool(), false);
            QCOMPARE(missing.value("fileSizeBytes").toLongLong(), 0);
            QCOMPARE(missing.value("modifiedAt").toString(), QString());
        }
    }

    // An import answers the model the library lists in the new folder; a
    // delete moves it to the trash and tells the interface, a failed one
    // does not.
    void importAndDeleteModels()
    {
        const QString source = m_root->filePath("incoming/coins");
        QDir().mkpath(source);
        QVERIFY(QFile::copy(generatedModel("post_box.onnx"), source + "/model.onnx"));
        ZizoTest::writeBytes(source + "/config.json",
                             QJsonDocument(QJsonObject{{"id2label", QJsonObject{{"0", "coin"}}}}).toJson());
        const QVariantMap imported = m_controller->importModelDirectory(source);
        QVERIFY2(imported.value("success").toBool(), qPrintable(imported.value("errorMessage").toString()));
        QCOMPARE(imported.value("importedDirectoryPath").toString(), automationModelsDirectoryPath() + "/coins");
        const QVariantMap model = imported.value("model").toMap();
        QCOMPARE(model.value("modelId").toString(), "coins");
        QCOMPARE(model.value("compatible").toBool(), true);

        const QVariantMap again = m_controller->importModelDirectory(source);
        QCOMPARE(again.value("success").toBool(), false);
        QVERIFY(!again.value("errorMessage").toString().isEmpty());
        QVERIFY(!again.contains("model"));

        // A folder without a package configuration is copied but is no model
        // the library can place.
        const QString empty = m_root->filePath("incoming/empty");
        ZizoTest::writeBytes(empty + "/readme.txt", "x");
        const QVariantMap bare = m_controller->importModelDirectory(empty);
        QVERIFY(bare.value("success").toBool());
        QVERIFY(!bare.contains("model"));

        QSignalSpy changed(m_controller.get(), &KorvanZizoAutomationController::modelLibraryChanged);
        const QVariantMap refused = m_controller->deleteModel("absent");
        QCOMPARE(refused.value("success").toBool(), false);
        QCOMPARE(changed.size(), 0);
        const QVariantMap deleted = m_controller->deleteModel("coins");
        QVERIFY2(deleted.value("success").toBool(), qPrintable(deleted.value("error").toString()));
        QCOMPARE(changed.size(), 1);
        const QString trashPath = deleted.value("data").toMap().value("trashPath").toString();
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
        QVERIFY2(trashPath.startsWith(trash), qPrintable(trashPath));
        QVERIFY(QFileInfo::exists(trashPath + "/model.onnx"));
        QVERIFY(!QFileInfo::exists(automationModelsDirectoryPath() + "/coins"));
    }

    void scoreClamping_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("used");
        QTest::newRow("above one") << 1.5 << 1.0;
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("inside") << 0.5 << 0.5;
    }
    void scoreClamping()
    {
        QFETCH(double, asked);
        QFETCH(double, used);
        QCOMPARE(clampedModelTestScore(asked), used);
    }

    // The test's verdict over the candidates, judged against the threshold.
    void modelTestVerdict_data()
    {
        QTest::addColumn<QList<double>>("scores");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("detected");
        QTest::addColumn<int>("bestClass");
        QTest::addColumn<double>("belowBest");
        QTest::newRow("all below") << QList<double>{0.4, 0.3, 0.45} << 0.5 << false << -1 << 0.45;
        QTest::newRow("none") << QList<double>{} << 0.5 << false << -1 << -1.0;
        QTest::newRow("equal top scores: the earlier") << QList<double>{0.6, 0.9, 0.9, 0.2} << 0.5 << true << 1 << 0.2;
        QTest::newRow("threshold reached exactly") << QList<double>{0.5} << 0.5 << true << 0 << -1.0;
    }
    void modelTestVerdict()
    {
        QFETCH(QList<double>, scores);
        QFETCH(double, threshold);
        QFETCH(bool, detected);
        QFETCH(int, bestClass);
        QFETCH(double, belowBest);
        KorvanZizoVisionDetectResult result;
        result.modelId = QStringLiteral("coins");
        result.frameSize = QSize(200, 100);
        for (qsizetype i = 0; i < scores.size(); ++i)
            result.candidates << candidate(scores.at(i), int(i));
        const QVariantMap map = modelTestResultMap(result, "S1", "/f.png", threshold);
        QCOMPARE(map.value("success").toBool(), true);
        QCOMPARE(map.value("detected").toBool(), detected);
        QCOMPARE(map.value("candidateCount").toLongLong(), scores.size());
        QCOMPARE(map.value("belowThresholdBestScore").toDouble(), belowBest);
        const QVariantMap best = map.value("best").toMap();
        QCOMPARE(best.isEmpty(), bestClass < 0);
        if (bestClass >= 0)
            QCOMPARE(best.value("classId").toInt(), bestClass);
        const QVariantList items = map.value("items").toList();
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i).toMap().value("detected").toBool(), scores.at(i) >= threshold);
    }

    // An item's rectangles in frame pixels (edges inclusive) and fractions.
    void modelTestItemRectangles()
    {
        KorvanZizoVisionDetectResult result;
        result.frameSize = QSize(200, 100);
        result.candidates << candidate(0.9, 0, QRect(QPoint(10, 20), QPoint(59, 44)));
        QVariantMap item = modelTestResultMap(result, "S1", "/f.png", 0.5).value("items").toList().value(0).toMap();
        QCOMPARE(item.value("pixelRect").toMap(),
                 (QVariantMap{{"x", 10}, {"y", 20}, {"width", 50}, {"height", 25}}));
        QCOMPARE(item.value("rect").toMap(),
                 (QVariantMap{{"x", 0.05}, {"y", 0.2}, {"width", 0.25}, {"height", 0.25}}));
        result.frameSize = QSize();
        item = modelTestResultMap(result, "S1", "/f.png", 0.5).value("items").toList().value(0).toMap();
        QVERIFY(!item.contains("rect"));

        result.errorMessage = QStringLiteral("vision.detect frame is empty");
        const QVariantMap failed = modelTestResultMap(result, "S1", "/f.png", 0.5);
        QCOMPARE(failed.value("success").toBool(), false);
        QCOMPARE(failed.value("framePath").toString(), "/f.png");
        QCOMPARE(failed.value("frameUrl").toString(), "file:///f.png");
    }

private:
    // A model package of the library: the generated model file and one class.
    QString addPackage(const QString &id, const QString &modelFile)
    {
        const QString folder = automationModelsDirectoryPath() + "/" + id;
        QDir().mkpath(folder);
        QFile::copy(generatedModel(modelFile), folder + "/model.onnx");
        ZizoTest::writeBytes(folder + "/config.json",
                             QJsonDocument(QJsonObject{{"id2label", QJsonObject{{"0", "coin"}}}}).toJson());
        return folder;
    }

    FakeAdb m_adb;
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<DeviceGroupManager> m_manager;
    std::unique_ptr<KorvanZizoAutomationController> m_controller;
};

KORVAN_GUI_TEST_MAIN(TestZizoAssetLibrary)
#include "tst_zizoassetlibrary.moc"
