// The zizo.vision.* tools through the official MCP SDK client, on a phone
// mirroring a still 1080 x 2400 picture through the stand-in scrcpy server
// (real H.264), with real OpenCV matching, ONNX Runtime detection on the
// generated test models and Tesseract text recognition.

#include "ZizoVisionFixture.h"
#include "ZizoToolsFixture.h"

#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QJsonArray>

#include <cmath>
#include <memory>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kPhone = QStringLiteral("VISION-PHONE");
const QString kIdlePhone = QStringLiteral("IDLE-PHONE");
const QString kNotConnected = QStringLiteral("Device is not connected in Korvan");

// Around the shapes: matching at eight scales over the whole frame takes
// seconds in a debug build, over this part a fraction of that.
const QJsonObject kShapesArea = roi(0.05, 0.6, 0.4, 0.2);

} // namespace

class TestMcpZizoVisionTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<ZizoFarm> m_farm;
    QString m_templateId;
    QRect m_templateCrop;

    SdkClient &client() { return m_farm->client; }
    QJsonObject structured(const QString &tool, const QJsonObject &arguments) { return client().structured(tool, arguments); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(generatedModel("models.stamp")), KORVAN_DETECTION_MODELS);
        m_fixture = std::make_unique<Fixture>();
        const QString picture = m_fixture->dataRoot.filePath("hello.png");
        QVERIFY(writeHelloScreen(picture));
        m_farm = std::make_unique<ZizoFarm>(*m_fixture);
        m_farm->phoneBehaviour = {{"screenImage", picture}};
        QVERIFY(m_farm->setUp({kPhone, kIdlePhone}, 1));
        QCOMPARE(m_farm->devices.at(0)->latestFrameImage().size(), kScreenSize);

        QVERIFY(addModel("empty", "raw_84x8400.onnx", [] {
            QJsonObject labels;
            for (int i = 0; i < 80; ++i)
                labels.insert(QString::number(i), QStringLiteral("class%1").arg(i));
            return QJsonObject{{"id2label", labels}};
        }()));
        QVERIFY(addModel("broken", "raw_84x8400.onnx", QJsonObject{}));

        // A template cut from the phone's own screen, around the shapes.
        const QJsonObject created = structured(
            "zizo.asset.create_template_from_current_screen",
            {{"deviceSerial", kPhone}, {"name", "shapes"},
             {"roi", roi(double(kShapesRect.x()) / kScreenSize.width(), double(kShapesRect.y()) / kScreenSize.height(),
                         double(kShapesRect.width()) / kScreenSize.width(),
                         double(kShapesRect.height()) / kScreenSize.height())}});
        QCOMPARE(created.value("success").toBool(), true);
        const QJsonObject templateObject = created.value("data").toObject().value("template").toObject();
        m_templateId = templateObject.value("id").toString();
        const QJsonObject crop = templateObject.value("cropPixelRect").toObject();
        m_templateCrop = QRect(crop.value("x").toInt(), crop.value("y").toInt(), crop.value("width").toInt(),
                               crop.value("height").toInt());
        QCOMPARE(m_templateCrop, kShapesRect);
    }
    void cleanupTestCase()
    {
        m_farm.reset();
        m_fixture.reset();
    }

    // Each tool checks its arguments, the phone, the model and the frame in
    // that order, before any work starts.
    void preparationFailures()
    {
        const struct
        {
            const char *tool;
            QJsonObject arguments;
            QJsonObject failure;
        } cases[] = {
            {"zizo.vision.test_detect", {{"deviceSerial", " "}, {"modelId", " "}}, mcpFailureObject("deviceSerial is required")},
            {"zizo.vision.test_detect", {{"deviceSerial", kPhone}}, mcpFailureObject("modelId is required")},
            {"zizo.vision.test_detect", {{"deviceSerial", "nobody"}, {"modelId", "m1"}}, mcpDeviceFailureObject("nobody", kNotConnected)},
            {"zizo.vision.test_detect", {{"deviceSerial", kPhone}, {"modelId", "m1"}},
             mcpDeviceFailureObject(kPhone, "vision.detect model is not found: m1")},
            {"zizo.vision.test_detect", {{"deviceSerial", kIdlePhone}, {"modelId", "empty"}},
             mcpDeviceFailureObject(kIdlePhone, "Current mirrored frame is empty")},
            {"zizo.vision.test_match", {{"assetIds", QJsonArray{"shapes"}}}, mcpFailureObject("deviceSerial is required")},
            {"zizo.vision.test_match", {{"deviceSerial", kIdlePhone}, {"assetIds", QJsonArray{"shapes"}}},
             mcpDeviceFailureObject(kIdlePhone, "Current mirrored frame is empty")},
            {"zizo.vision.test_match", {{"deviceSerial", kPhone}, {"assetIds", QJsonArray()}},
             mcpDeviceFailureObject(kPhone, "assetIds is required")},
            {"zizo.vision.test_match", {{"deviceSerial", kPhone}, {"assetIds", "shapes"}},
             mcpDeviceFailureObject(kPhone, "assetIds is required")},
            {"zizo.vision.test_ocr", {{"deviceSerial", 42}}, mcpFailureObject("deviceSerial is required")},
            {"zizo.vision.test_ocr", {{"deviceSerial", "vision-phone"}}, mcpDeviceFailureObject("vision-phone", kNotConnected)},
        };
        for (const auto &c : cases) {
            const QJsonObject answer = client().call(c.tool, c.arguments);
            QCOMPARE(errorText(answer), c.failure.value("errorMessage").toString());
            QCOMPARE(answer.value("structuredContent").toObject(), c.failure);
        }
    }

    void templateMatch()
    {
        QJsonObject answer = structured("zizo.vision.test_match", {{"deviceSerial", " " + kPhone + " "},
                                                                    {"assetIds", QJsonArray{m_templateId}},
                                                                    {"roi", kShapesArea}});
        QCOMPARE(answer.value("success").toBool(), true);
        QCOMPARE(answer.value("deviceSerial").toString(), kPhone);
        QCOMPARE(answer.value("frameSize").toObject(), sizeObject(kScreenSize));
        QJsonObject data = answer.value("data").toObject();
        QCOMPARE(data.value("matched").toBool(), true);
        QCOMPARE(data.value("minScore").toDouble(), 0.82);
        QCOMPARE(data.value("matchMode").toString(), "color");
        QCOMPARE(data.value("roi").toObject(), kShapesArea);
        QCOMPARE(data.value("searchRect").toObject(), json(R"({"x": 54, "y": 1440, "width": 432, "height": 480})"));
        const QJsonObject best = data.value("best").toObject();
        QCOMPARE(best, data.value("items").toArray().at(0).toObject());
        // The picture went through the video encoder: close, not equal.
        QVERIFY2(best.value("score").toDouble() >= 0.9, qPrintable(QString::number(best.value("score").toDouble())));
        const QJsonObject centre = best.value("center").toObject();
        QVERIFY(std::abs(centre.value("x").toDouble() - double(m_templateCrop.center().x()) / kScreenSize.width()) < 0.01);
        QVERIFY(std::abs(centre.value("y").toDouble() - double(m_templateCrop.center().y()) / kScreenSize.height()) < 0.01);
        QCOMPARE(best.value("assetName").toString(), "shapes");

        // A template that cannot be used does not fail the test while another reached the matcher.
        answer = structured("zizo.vision.test_match",
                            {{"deviceSerial", kPhone}, {"assetIds", QJsonArray{"missing", m_templateId}}, {"roi", kShapesArea}});
        QCOMPARE(answer.value("success").toBool(), true);
        data = answer.value("data").toObject();
        const QJsonArray items = data.value("items").toArray();
        QCOMPARE(items.at(0).toObject(),
                 json(R"({"assetId": "missing", "assetName": "missing", "matched": false, "score": 0,
                          "errorMessage": "Template asset is not found or cannot be loaded: missing"})"));
        QCOMPARE(data.value("best").toObject(), items.at(1).toObject());

        // Only unknown templates: the last one names the failure, every one is listed.
        const QJsonObject failed = client().call("zizo.vision.test_match",
                                                 {{"deviceSerial", kPhone}, {"assetIds", QJsonArray{"first", 7, "last"}}});
        QCOMPARE(errorText(failed), "Template asset is not found or cannot be loaded: last");
        const QJsonObject failedData = failed.value("structuredContent").toObject().value("data").toObject();
        QCOMPARE(failedData.value("items").toArray().size(), 3);
        QCOMPARE(failedData.value("items").toArray().at(1).toObject().value("assetId").toString(), "");
        QCOMPARE(failedData.value("best").toObject(), QJsonObject());
        QCOMPARE(failedData.value("matched").toBool(true), false);
    }

    void matchArguments()
    {
        const struct
        {
            QJsonObject arguments;
            const char *mode;
            double minScore;
        } cases[] = {
            {{{"matchMode", "CANNY"}}, "edge", 0.82},
            {{{"matchMode", " grayscale "}}, "gray", 0.82},
            {{{"matchMode", "masked"}}, "detail", 0.82},
            {{{"matchMode", "sobel"}}, "color", 0.82},
            {{{"matchMode", 2}}, "color", 0.82},
            {{{"minScore", "0.5"}}, "color", 0.82},
            {{{"minScore", 0.6}}, "color", 0.6},
        };
        for (const auto &c : cases) {
            QJsonObject arguments = c.arguments;
            arguments.insert("deviceSerial", kPhone);
            arguments.insert("assetIds", QJsonArray{m_templateId});
            arguments.insert("roi", kShapesArea);
            const QJsonObject data = structured("zizo.vision.test_match", arguments).value("data").toObject();
            QCOMPARE(data.value("matchMode").toString(), QString::fromLatin1(c.mode));
            QCOMPARE(data.value("best").toObject().value("matchMode").toString(), QString::fromLatin1(c.mode));
            QCOMPARE(data.value("minScore").toDouble(), c.minScore);
        }

        const struct
        {
            QJsonValue roi;
            QJsonObject echoed;
            QJsonObject searchRect;
        } regions[] = {
            // The lower-right quarter: the search is cut at the frame's edges.
            {roi(0.5, 0.5, 1, 1), roi(0.5, 0.5, 1, 1), json(R"({"x": 540, "y": 1200, "width": 540, "height": 1200})")},
            // Without an area: the whole frame, the numbers echoed as given.
            {roi(0.2, 0.2, 0, 0.5), roi(0.2, 0.2, 0, 0.5), json(R"({"x": 0, "y": 0, "width": 1080, "height": 2400})")},
            {QJsonObject{}, roi(0, 0, 1, 1), json(R"({"x": 0, "y": 0, "width": 1080, "height": 2400})")},
            {"everywhere", roi(0, 0, 1, 1), json(R"({"x": 0, "y": 0, "width": 1080, "height": 2400})")},
            {QJsonObject{{"x", 0.5}, {"y", 0.25}}, roi(0.5, 0.25, 1, 1), json(R"({"x": 540, "y": 600, "width": 540, "height": 1800})")},
        };
        // The search area is reported also when no template could be tried.
        for (const auto &region : regions) {
            const QJsonObject data = structured("zizo.vision.test_match", {{"deviceSerial", kPhone},
                                                                            {"assetIds", QJsonArray{"missing"}},
                                                                            {"roi", region.roi}})
                                         .value("data").toObject();
            QCOMPARE(data.value("roi").toObject(), region.echoed);
            QCOMPARE(data.value("searchRect").toObject(), region.searchRect);
        }
    }

    void textRecognition()
    {
        QJsonObject answer = structured("zizo.vision.test_ocr", {{"deviceSerial", kPhone}});
        QCOMPARE(answer.value("success").toBool(), true);
        QJsonObject data = answer.value("data").toObject();
        QCOMPARE(data.value("searchRect").toObject(), json(R"({"x": 270, "y": 600, "width": 540, "height": 480})"));
        QCOMPARE(data.value("roi").toObject(), roi(0.25, 0.25, 0.5, 0.2));
        QCOMPARE(data.value("recognized").toBool(), true);
        QStringList texts;
        for (const QJsonValue &result : data.value("results").toArray())
            texts << result.toObject().value("text").toString().simplified();
        QVERIFY2(texts.contains("HELLO 42"), qPrintable(texts.join('|')));
        QCOMPARE(data.value("language").toString(), "eng");

        // An empty language is passed on; the recognizer applies its own.
        answer = structured("zizo.vision.test_ocr", {{"deviceSerial", kPhone}, {"language", ""}, {"roi", roi(0.6, 0.8, 0.3, 0.1)}});
        QCOMPARE(answer.value("success").toBool(), true);
        data = answer.value("data").toObject();
        QCOMPARE(data.value("language").toString(), "eng");
        QCOMPARE(data.value("recognized").toBool(true), false);
    }

    void detection()
    {
        QJsonObject answer = structured("zizo.vision.test_detect", {{"deviceSerial", kPhone}, {"modelId", " empty "}});
        QCOMPARE(answer.value("success").toBool(), true);
        QJsonObject data = answer.value("data").toObject();
        QCOMPARE(data.value("detected").toBool(true), false);
        QVERIFY(data.value("best").isNull());
        QCOMPARE(data.value("items").toArray(), QJsonArray());
        QCOMPARE(data.value("frameSize").toObject(), sizeObject(kScreenSize));
        QCOMPARE(data.value("model").toObject().value("id").toString(), "empty");
        QCOMPARE(data.value("model").toObject().value("classCount").toInt(), 80);

        answer = structured("zizo.vision.test_detect", {{"deviceSerial", kPhone}, {"modelId", "empty"}, {"minScore", "high"}});
        QCOMPARE(answer.value("data").toObject().value("sessionCacheHit").toBool(), true);

        // The lookup does not filter on compatibility; the detector refuses.
        answer = client().call("zizo.vision.test_detect", {{"deviceSerial", kPhone}, {"modelId", "broken"}});
        QVERIFY2(errorText(answer).startsWith("vision.detect model is incompatible: "), qPrintable(errorText(answer)));
        const QJsonObject model = answer.value("structuredContent").toObject().value("data").toObject().value("model").toObject();
        QCOMPARE(model.value("id").toString(), "broken");
        QCOMPARE(model.value("compatible").toBool(true), false);

        answer = client().call("zizo.vision.test_detect", {{"deviceSerial", kPhone}, {"modelId", "empty"}, {"className", "dragon"}});
        QCOMPARE(errorText(answer), "vision.detect class is not defined by model empty: dragon");
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpZizoVisionTools)
#include "tst_mcpzizovisiontools.moc"
