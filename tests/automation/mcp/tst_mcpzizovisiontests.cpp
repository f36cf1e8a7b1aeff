#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/mcp/KorvanMcpZizoVisionTests.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace KorvanZizo::KorvanMcpZizoVisionTests;

namespace {

QImage noise(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

QJsonObject ids(const QStringList &assetIds)
{
    return {{"assetIds", QJsonArray::fromStringList(assetIds)}};
}

} // namespace

class TestMcpZizoVisionTests : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QImage m_frame;
    TemplateAssetLookup m_lookup;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(m_dir.filePath("templates"));
        m_frame = noise(QSize(400, 300), 1);
        // "inside" is cut from the frame at (100, 50); "elsewhere" is noise
        // the frame does not hold.
        QVERIFY(m_frame.copy(100, 50, 40, 30).save(m_dir.filePath("templates/inside.png")));
        QVERIFY(noise(QSize(40, 30), 2).save(m_dir.filePath("templates/elsewhere.png")));
        const QString folder = m_dir.filePath("templates");
        m_lookup = [folder](const QString &id) -> QJsonObject {
            const QString path = QDir(folder).filePath(id + ".png");
            if (id.isEmpty() || !QFileInfo::exists(path))
                return {};
            return {{"id", id}, {"name", "Template " + id}, {"path", path}};
        };
    }

    void matchFindsTheCutOut()
    {
        const QJsonObject answer = visionTestMatch(ids({" inside "}), "serial-1", m_frame, m_lookup);
        QCOMPARE(answer["success"], QJsonValue(true));
        QCOMPARE(answer["deviceSerial"], QJsonValue("serial-1"));
        QCOMPARE(answer["frameSize"].toObject(), sizeObject(QSize(400, 300)));
        const QJsonObject data = answer["data"].toObject();
        QCOMPARE(data["matched"], QJsonValue(true));
        const QJsonObject best = data["best"].toObject();
        QCOMPARE(best["assetId"], QJsonValue("inside"));
        QCOMPARE(best["assetName"], QJsonValue("Template inside"));
        QCOMPARE(best["pixelRect"].toObject(), pixelRectObject(QRect(100, 50, 40, 30)));
        QCOMPARE(best["rect"].toObject(), frameRatioRectObject(QRect(100, 50, 40, 30), QSize(400, 300)));
        QCOMPARE(best["matchMode"], QJsonValue("color"));
        QCOMPARE(data["minScore"], QJsonValue(0.82));
        QCOMPARE(data["searchRect"].toObject(), pixelRectObject(QRect(0, 0, 400, 300)));
        QCOMPARE(data["roi"].toObject(), QJsonObject({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}));
    }

    void missingThenWeakTemplate()
    {
        QJsonObject arguments = ids({"absent", "elsewhere"});
        arguments.insert("matchMode", "Canny");
        const QJsonObject answer = visionTestMatch(arguments, "s", m_frame, m_lookup);
        QCOMPARE(answer["success"], QJsonValue(true));
        QCOMPARE(answer["errorMessage"], QJsonValue(""));
        const QJsonObject data = answer["data"].toObject();
        const QJsonArray items = data["items"].toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].toObject()["errorMessage"],
                 QJsonValue("Template asset is not found or cannot be loaded: absent"));
        QCOMPARE(items[0].toObject()["assetName"], QJsonValue("absent"));
        QCOMPARE(data["best"].toObject(), items[1].toObject());
        QVERIFY(items[1].toObject()["score"].toDouble() < 0.82);
        QCOMPARE(data["matched"], QJsonValue(false));
        QCOMPARE(data["matchMode"], QJsonValue("edge"));
    }

    void nothingTestable()
    {
        QJsonObject answer = visionTestMatch(ids({"absent"}), "s", m_frame, m_lookup);
        QCOMPARE(answer["success"], QJsonValue(false));
        QCOMPARE(answer["errorMessage"], QJsonValue("Template asset is not found or cannot be loaded: absent"));
        QCOMPARE(answer["data"].toObject()["best"].toObject(), QJsonObject());
        QCOMPARE(answer["data"].toObject()["items"].toArray().size(), 1);

        answer = visionTestMatch(QJsonObject{{"assetIds", QJsonArray()}}, "s", m_frame, m_lookup);
        QCOMPARE(answer, mcpDeviceFailureObject("s", "assetIds is required"));
    }

    void regionOffTheFrameSearchesNothing()
    {
        // Off the frame: no search, so no match can be reported outside the
        // area asked for; the template still counts as tested.
        QJsonObject arguments = ids({"inside"});
        arguments.insert("roi", QJsonObject{{"x", 1.5}, {"y", 0}, {"width", 0.5}, {"height", 0.5}});
        QJsonObject answer = visionTestMatch(arguments, "s", m_frame, m_lookup);
        QCOMPARE(answer["success"], QJsonValue(true));
        QJsonObject item = answer["data"].toObject()["items"].toArray()[0].toObject();
        QCOMPARE(item["errorMessage"], QJsonValue("vision.match search rect is empty"));
        QCOMPARE(item["matched"], QJsonValue(false));

        // No width means the whole frame.
        arguments.insert("roi", QJsonObject{{"x", 0.5}, {"width", 0}});
        answer = visionTestMatch(arguments, "s", m_frame, m_lookup);
        QCOMPARE(answer["data"].toObject()["matched"], QJsonValue(true));
        QCOMPARE(answer["data"].toObject()["searchRect"].toObject(), pixelRectObject(QRect(0, 0, 400, 300)));
    }

    void detection()
    {
        const QString models = QStringLiteral(KORVAN_DETECTION_MODELS);
        const QString root = m_dir.filePath("models");
        for (const QString &name : {QStringLiteral("box"), QStringLiteral("empty")}) {
            QDir().mkpath(root + "/" + name);
            QFile::copy(models + (name == "box" ? "/post_box.onnx" : "/raw_84x8400.onnx"),
                        root + "/" + name + "/model.onnx");
            QJsonObject id2label;
            for (int i = 0; i < (name == "box" ? 1 : 80); ++i)
                id2label.insert(QString::number(i), i == 0 ? "coin" : QStringLiteral("c%1").arg(i));
            QFile config(root + "/" + name + "/config.json");
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(QJsonDocument(QJsonObject{{"id2label", id2label}}).toJson());
        }
        const QImage frame(1280, 720, QImage::Format_RGB32);

        const KorvanZizoModelAsset empty = KorvanZizoYoloDetector::validatedModel(root, "empty");
        QJsonObject answer = visionTestDetect({}, "s", frame, empty);
        QCOMPARE(answer["success"], QJsonValue(true));
        QJsonObject data = answer["data"].toObject();
        QCOMPARE(data["detected"], QJsonValue(false));
        QVERIFY(data["best"].isNull());
        QCOMPARE(data["items"].toArray().size(), 0);
        QCOMPARE(data["model"].toObject()["classCount"], QJsonValue(80));
        QCOMPARE(data["model"].toObject()["outputShape"], QJsonValue("[1,84,8400]"));

        const KorvanZizoModelAsset box = KorvanZizoYoloDetector::validatedModel(root, "box");
        answer = visionTestDetect({{"className", " Coin "}}, "s", frame, box);
        data = answer["data"].toObject();
        QCOMPARE(answer["success"], QJsonValue(true));
        QCOMPARE(data["sessionCacheHit"], QJsonValue(true));
        const QJsonObject best = data["best"].toObject();
        QCOMPARE(best["className"], QJsonValue("coin"));
        QCOMPARE(best["pixelRect"].toObject(), pixelRectObject(QRect(QPoint(200, 200), QPoint(400, 400))));
        QCOMPARE(best["center"].toObject(), QJsonObject({{"x", 300 / 1280.0}, {"y", 300 / 720.0}}));
        const QJsonObject item = data["items"].toArray()[0].toObject();
        QCOMPARE(item["pixelCenter"].toObject(), QJsonObject({{"x", 300}, {"y", 300}}));
        QCOMPARE(item["selected"], QJsonValue(true));

        answer = visionTestDetect({{"className", "dragon"}}, "s", frame, box);
        QCOMPARE(answer["success"], QJsonValue(false));
        QCOMPARE(answer["errorMessage"], QJsonValue("vision.detect class is not defined by model box: dragon"));
        QVERIFY(answer["data"].toObject().contains("model"));
    }

    void textRecognitionReadsTheCentreBand()
    {
        QImage frame(400, 300, QImage::Format_RGB32);
        frame.fill(Qt::white);
        const QJsonObject answer = visionTestOcr({}, "s", frame);
        QCOMPARE(answer["success"], QJsonValue(true));
        const QJsonObject data = answer["data"].toObject();
        QCOMPARE(data["recognized"], QJsonValue(false));
        QCOMPARE(data["roi"].toObject(), QJsonObject({{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.2}}));
        QCOMPARE(data["searchRect"].toObject(), pixelRectObject(QRect(100, 75, 200, 60)));
        QCOMPARE(data["language"], QJsonValue("eng"));
    }

    void ratioObjects()
    {
        QCOMPARE(frameRatioRectObject(QRect(10, 20, 30, 40), QSize(0, 10)), QJsonObject());
        QCOMPARE(frameRatioPointObject(QPoint(5, 5), QSize(10, -1)), QJsonObject());
        QCOMPARE(ratioRectFromJson({{"x", 0.5}, {"width", "wide"}}, QRectF(0.25, 0.25, 0.5, 0.2)),
                 QRectF(0.5, 0.25, 0.5, 0.2));
        QCOMPARE(ocrRegionPixelRect(QSize(1000, 1000), QRectF(0.1005, 0, 0.5, -1)), QRect(0, 0, 1000, 1000));
        QCOMPARE(ocrRegionPixelRect(QSize(1000, 1000), QRectF(0.1005, 0, 0.5, 0.5)), QRect(101, 0, 500, 500));
        QCOMPARE(ocrRegionPixelRect(QSize(0, 1000), QRectF(0, 0, 1, 1)), QRect());
    }
};

KORVAN_TEST_MAIN(TestMcpZizoVisionTests)
#include "tst_mcpzizovisiontests.moc"
