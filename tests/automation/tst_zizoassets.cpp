#include "ZizoTestSupport.h"

#include "app/AppConfig.h"
#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

using namespace KorvanZizo;

using ZizoTest::writeBytes;

namespace {

// A 100 x 50 frame: left half red, right half green, with one blue pixel at
// (60, 10) so that crops can be checked pixel for pixel.
QImage sampleFrame()
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            image.setPixelColor(x, y, Qt::green);
    image.setPixelColor(60, 10, Qt::blue);
    return image;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TestZizoAssets : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString templates() const { return automationTemplatesDirectoryPath(); }
    QString regions() const { return automationOcrRegionsDirectoryPath(); }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppConfig::instance()->setDataRootPath(m_root->path());
    }

    void ratioRectsAreNormalisedAndClamped_data()
    {
        QTest::addColumn<QRectF>("given");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("inside") << QRectF(0.1, 0.2, 0.3, 0.4) << QRectF(0.1, 0.2, 0.3, 0.4);
        QTest::newRow("left and bottom outside") << QRectF(-0.2, 0.5, 0.5, 0.8) << QRectF(0, 0.5, 0.3, 0.5);
        QTest::newRow("negative size") << QRectF(0.6, 0.6, -0.2, -0.4) << QRectF(0.4, 0.2, 0.2, 0.4);
        QTest::newRow("right of the frame") << QRectF(1.2, 0.1, 0.3, 0.3) << QRectF(1, 0.1, 0, 0.3);
    }
    void ratioRectsAreNormalisedAndClamped()
    {
        QFETCH(QRectF, given);
        QFETCH(QRectF, expected);
        const QRectF actual = normalizedClampedRatioRect(given);
        QVERIFY2(qAbs(actual.x() - expected.x()) < 1e-12 && qAbs(actual.y() - expected.y()) < 1e-12
                     && qAbs(actual.width() - expected.width()) < 1e-12
                     && qAbs(actual.height() - expected.height()) < 1e-12,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
    }

    void templateIds_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words") << "Start Button!" << "Start_Button";
        QTest::newRow("runs and leading") << "  --a//b..c__ " << "--a_b_c";
        QTest::newRow("unicode letters") << QString::fromUtf8("开始 按钮") << QString::fromUtf8("开始_按钮");
        QTest::newRow("path attempt") << "../../etc/passwd" << "etc_passwd";
        QTest::newRow("absolute") << "/tmp/x" << "tmp_x";
        QTest::newRow("backslashes") << "..\\..\\x" << "x";
        QTest::newRow("only punctuation") << "!!!" << "";
        QTest::newRow("empty") << "" << "";
    }
    void templateIds()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, expected);
        const QString id = templateAssetIdFromPreferred(preferred);
        if (expected.isEmpty())
            QVERIFY2(QRegularExpression("^template_\\d{8}_\\d{6}_\\d{3}$").match(id).hasMatch(), qPrintable(id));
        else
            QCOMPARE(id, expected);
    }

    void templateIsCutFromTheFrame()
    {
        const KorvanZizoTemplateAssetResult result = createTemplateAssetFromFrame(
            sampleFrame(), QRectF(0.55, 0.1, 0.2, 0.4), templates(), QStringLiteral("Start Button!"), QStringLiteral("  "));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.assetId, QStringLiteral("Start_Button"));
        QCOMPARE(result.path, templates() + QStringLiteral("/Start_Button.png"));
        QCOMPARE(result.cropRect, QRect(55, 5, 20, 20));

        const QImage saved(result.path);
        QCOMPARE(saved.size(), QSize(20, 20));
        QVERIFY(!saved.hasAlphaChannel());
        QCOMPARE(saved.pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::green));

        const QJsonObject metadata = readJson(templates() + QStringLiteral("/Start_Button.json"));
        QCOMPARE(metadata, result.metadata);
        QCOMPARE(metadata["id"].toString(), QStringLiteral("Start_Button"));
        QCOMPARE(metadata["name"].toString(), QStringLiteral("Start_Button"));
        QCOMPARE(metadata["type"].toString(), QStringLiteral("image"));
        QCOMPARE(metadata["source"].toString(), QStringLiteral("deviceFrameCrop"));
        QCOMPARE(metadata["path"].toString(), result.path);
        QCOMPARE(metadata["sourceFrameSize"].toObject(), QJsonObject({{"width", 100}, {"height", 50}}));
        QCOMPARE(metadata["templateSize"].toObject(), QJsonObject({{"width", 20}, {"height", 20}}));
        QCOMPARE(metadata["cropRect"]["width"].toDouble(), 0.2);
        const QDateTime created = QDateTime::fromString(metadata["createdAt"].toString(), Qt::ISODateWithMs);
        QVERIFY(created.isValid());
        QVERIFY(metadata["createdAt"].toString().endsWith('Z'));
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void templateWithTheSameIdReplacesBothFiles()
    {
        QVERIFY(createTemplateAssetFromFrame(sampleFrame(), QRectF(0, 0, 0.2, 0.2), templates(), "same", "First").success);
        // An unreadable metadata file is kept aside, not overwritten.
        writeBytes(templates() + "/same.json", "{broken");
        const KorvanZizoTemplateAssetResult second =
            createTemplateAssetFromFrame(sampleFrame(), QRectF(0.5, 0, 0.3, 0.2), templates(), "same", "Second");
        QVERIFY(second.success);
        QCOMPARE(QImage(second.path).size(), QSize(30, 10));
        QCOMPARE(readJson(templates() + "/same.json")["name"].toString(), QStringLiteral("Second"));
        QCOMPARE(QDir(templates()).entryList({"same.json.corrupt-*"}).size(), 1);
        QCOMPARE(QDir(templates()).entryList({"*.png"}), QStringList{"same.png"});
    }

    void templateRefusals_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<QString>("error");
        QTest::newRow("null frame") << QImage() << QRectF(0, 0, 1, 1) << "Source frame is empty";
        QTest::newRow("crop right of frame") << sampleFrame() << QRectF(1.2, 0.1, 0.3, 0.3) << "Template crop rect is empty";
        QImage tiny(2, 2, QImage::Format_RGB32);
        tiny.fill(Qt::white);
        QTest::newRow("rounds to nothing") << tiny << QRectF(0.1, 0.1, 0.2, 0.2)
                                           << "Template crop rect is outside source frame";
    }
    void templateRefusals()
    {
        QFETCH(QImage, frame);
        QFETCH(QRectF, crop);
        QFETCH(QString, error);
        const KorvanZizoTemplateAssetResult result = createTemplateAssetFromFrame(frame, crop, templates(), "x", "x");
        QVERIFY(!result.success);
        QCOMPARE(result.error, error);
        QVERIFY(result.path.isEmpty());
        QVERIFY(!QFileInfo::exists(templates()));
    }

    void templateFolderThatCannotBeMade()
    {
        const QString blocker = m_root->path() + "/file";
        writeBytes(blocker, "x");
        const KorvanZizoTemplateAssetResult result =
            createTemplateAssetFromFrame(sampleFrame(), QRectF(0, 0, 1, 1), blocker + "/templates", "x", "x");
        QCOMPARE(result.error, QStringLiteral("Failed to create template asset directory: %1").arg(blocker + "/templates"));
    }

    void regionsAreCreatedListedAndDeleted()
    {
        const KorvanZizoOcrRegionAssetResult score =
            createOcrRegionAsset(regions(), QStringLiteral(" Score "), QRectF(-0.2, 0.5, 0.5, 0.8), QSize(1080, 2400));
        QVERIFY2(score.success, qPrintable(score.error));
        QVERIFY2(QRegularExpression("^ocr_region_[0-9a-f]{8}_[0-9a-f]{4}_[0-9a-f]{4}_[0-9a-f]{4}_[0-9a-f]{12}$")
                     .match(score.region.id)
                     .hasMatch(),
                 qPrintable(score.region.id));
        QCOMPARE(score.region.name, QStringLiteral("Score"));
        QCOMPARE(score.path, regions() + '/' + score.region.id + ".json");
        QCOMPARE(score.region.path, score.path);

        const QJsonObject stored = readJson(score.path);
        QCOMPARE(stored["id"].toString(), score.region.id);
        QCOMPARE(stored["name"].toString(), QStringLiteral("Score"));
        QCOMPARE(stored["topLeft"].toObject(), QJsonObject({{"x", 0.0}, {"y", 0.5}}));
        QCOMPARE(stored["bottomRight"]["y"].toDouble(), 1.0);
        QCOMPARE(stored["sourceFrameSize"].toObject(), QJsonObject({{"width", 1080}, {"height", 2400}}));
        QVERIFY(!stored.contains("path"));

        const KorvanZizoOcrRegionAssetResult gold =
            createOcrRegionAsset(regions(), QStringLiteral("Gold"), QRectF(0.1, 0.1, 0.2, 0.1), QSize(100, 100));
        QVERIFY(gold.success);
        setModified(score.path, QDateTime::currentDateTime().addSecs(-60));

        QList<KorvanZizoOcrRegionAsset> listed = listOcrRegionAssets(regions());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].id, gold.region.id);
        QCOMPARE(listed[1].id, score.region.id);
        QCOMPARE(listed[1].roi, score.region.roi);
        QCOMPARE(listed[1].sourceFrameSize, QSize(1080, 2400));
        QCOMPARE(listed[1].createdAt, score.region.createdAt);
        QCOMPARE(listed[1].path, score.path);

        const KorvanZizoOcrRegionAssetResult duplicate =
            createOcrRegionAsset(regions(), QStringLiteral("score"), QRectF(0, 0, 1, 1), QSize(1, 1));
        QCOMPARE(duplicate.error, QStringLiteral("OCR region name already exists: score"));

        const KorvanZizoOcrRegionDeleteResult removed = deleteOcrRegionAsset(regions(), " " + score.region.id + " ");
        QVERIFY2(removed.success, qPrintable(removed.error));
        QCOMPARE(removed.id, score.region.id);
        QCOMPARE(removed.path, score.path);
        QVERIFY(!QFileInfo::exists(score.path));
        QCOMPARE(listOcrRegionAssets(regions()).size(), 1);

        const KorvanZizoOcrRegionDeleteResult again = deleteOcrRegionAsset(regions(), score.region.id);
        QCOMPARE(again.error, QStringLiteral("OCR region does not exist: %1").arg(score.region.id));
    }

    void regionRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank name") << "  " << QRectF(0, 0, 1, 1) << "OCR region name is required";
        QTest::newRow("invalid name") << "score board!" << QRectF(0, 0, 1, 1)
                                      << "Name can only contain letters, numbers, _ or -.";
        QTest::newRow("empty rect") << "Score" << QRectF(0.5, 0.5, 0, 0.2) << "OCR region rect is empty";
    }
    void regionRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QRectF, rect);
        QFETCH(QString, error);
        const KorvanZizoOcrRegionAssetResult result = createOcrRegionAsset(regions(), name, rect, QSize(10, 10));
        QVERIFY(!result.success);
        QCOMPARE(result.error, error);
        QVERIFY(result.region.id.isEmpty());
        QVERIFY(QDir(regions()).entryList(QDir::Files).isEmpty());
    }

    void damagedRegionFilesAreLeftOut()
    {
        QVERIFY(createOcrRegionAsset(regions(), "Good", QRectF(0.1, 0.1, 0.5, 0.5), QSize(10, 10)).success);
        const QByteArray fine = R"({"id": "ocr_region_1", "name": "Edge", "roi": {"x": 0.5, "y": 0, "width": 0.5, "height": 1}})";
        writeBytes(regions() + "/edge.json", fine);
        writeBytes(regions() + "/prefix.json", R"({"id": "region_1", "name": "Damaged", "roi": {"x": 0, "y": 0, "width": 1, "height": 1}})");
        writeBytes(regions() + "/past.json", R"({"id": "ocr_region_2", "name": "Damaged", "roi": {"x": 0.6, "y": 0, "width": 0.5, "height": 1}})");
        writeBytes(regions() + "/noname.json", R"({"id": "ocr_region_3", "name": " ", "roi": {"x": 0, "y": 0, "width": 1, "height": 1}})");
        writeBytes(regions() + "/array.json", "[]");
        writeBytes(regions() + "/text.json", "not json");
        writeBytes(regions() + "/other.txt", fine);

        QStringList ids;
        for (const KorvanZizoOcrRegionAsset &region : listOcrRegionAssets(regions()))
            ids.append(region.id);
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids.contains(QStringLiteral("ocr_region_1")));
        // A damaged file does not block a name.
        QVERIFY(createOcrRegionAsset(regions(), "damaged", QRectF(0, 0, 1, 1), QSize(1, 1)).success);
        QCOMPARE(createOcrRegionAsset(regions(), "EDGE", QRectF(0, 0, 1, 1), QSize(1, 1)).error,
                 QStringLiteral("OCR region name already exists: EDGE"));
        QVERIFY(listOcrRegionAssets(m_root->path() + "/nothing-here").isEmpty());
    }

    void hostileRegionIdsStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "../x";
        QTest::newRow("prefixed parent") << "ocr_region_/../../victim";
        QTest::newRow("prefixed dots") << "ocr_region_..";
        QTest::newRow("absolute") << "/tmp/ocr_region_x";
        QTest::newRow("empty") << "";
        QTest::newRow("separator") << "ocr_region_a/b";
        QTest::newRow("backslash") << "ocr_region_a\\b";
        QTest::newRow("wrong prefix") << "region_1";
        QTest::newRow("prefix case") << "OCR_REGION_1";
    }
    void hostileRegionIdsStayInTheirFolder()
    {
        QFETCH(QString, id);
        // Files that a careless join could reach.
        const QString victim = m_root->path() + "/Automation/victim.json";
        writeBytes(victim, "{}");
        writeBytes(regions() + "/ocr_region_a/b.json", "{}");
        writeBytes(m_root->path() + "/Automation/ocr_region_...json", "{}");

        const KorvanZizoOcrRegionDeleteResult result = deleteOcrRegionAsset(regions(), id);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("Invalid OCR region id: %1").arg(id));
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(QFileInfo::exists(regions() + "/ocr_region_a/b.json"));
        QVERIFY(QFileInfo::exists(m_root->path() + "/Automation/ocr_region_...json"));
    }
};

KORVAN_TEST_MAIN(TestZizoAssets)
#include "tst_zizoassets.moc"
