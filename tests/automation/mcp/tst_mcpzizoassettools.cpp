// The zizo.asset.* tools as an agent meets them through the official MCP SDK
// client: assets in a temporary data root (real model files run by ONNX
// Runtime), and a phone mirroring a still 1080 x 2400 picture through the
// stand-in scrcpy server.

#include "ZizoVisionFixture.h"
#include "ZizoToolsFixture.h"

#include "automation/KorvanZizoAssets.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "macro/AutoJsScriptStore.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <cmath>
#include <memory>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kPhone = QStringLiteral("HELLO-PHONE");
const QString kIdlePhone = QStringLiteral("IDLE-PHONE");
const QString kNotConnected = QStringLiteral("Device is not connected in Korvan");

const QJsonObject kConsentFailure = json(
    R"({"success": false, "needsUserConsent": true,
        "errorMessage": "userConsentConfirmed=true is required before creating a fixed OCR ROI asset.",
        "consentMessage": "This creates a fixed OCR ROI. If the target moves outside that screen area later, recognition may fail. Ask the user before calling again with userConsentConfirmed=true."})");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setModified(const QString &path, qint64 secondsAgo)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

QImage imageItem(const QJsonObject &answer)
{
    const QJsonObject item = answer.value("content").toArray().at(1).toObject();
    if (item.value("type").toString() != QLatin1String("image"))
        return {};
    return QImage::fromData(QByteArray::fromBase64(item.value("data").toString().toLatin1()), "PNG");
}

// The file names of a folder (none when it is missing).
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// PNG colour type of a file: 2 is RGB without alpha.
int pngColourType(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    return bytes.size() > 25 ? int(quint8(bytes.at(25))) : -1;
}

QStringList keys(const QJsonObject &object);

// Ratios after the writers' clamping carry rounding noise.
bool sameRatios(const QJsonObject &actual, const QJsonObject &expected)
{
    if (keys(actual) != keys(expected))
        return false;
    for (const QString &key : expected.keys()) {
        if (std::abs(actual.value(key).toDouble() - expected.value(key).toDouble()) > 1e-9)
            return false;
    }
    return true;
}

QStringList keys(const QJsonObject &object)
{
    QStringList names = object.keys();
    names.sort();
    return names;
}

} // namespace

class TestMcpZizoAssetTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<ZizoFarm> m_farm;
    QString m_picture;

    SdkClient &client() { return m_farm->client; }
    QJsonObject structured(const QString &tool, const QJsonObject &arguments) { return client().structured(tool, arguments); }
    QJsonObject createArguments(const QString &name, const QJsonObject &rect, bool consent = true)
    {
        return {{"deviceSerial", kPhone}, {"name", name}, {"roi", rect}, {"userConsentConfirmed", consent}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(generatedModel("models.stamp")), KORVAN_DETECTION_MODELS);
        m_fixture = std::make_unique<Fixture>();
        m_picture = m_fixture->dataRoot.filePath("hello.png");
        QVERIFY(writeHelloScreen(m_picture));
        m_farm = std::make_unique<ZizoFarm>(*m_fixture);
        m_farm->phoneBehaviour = {{"screenImage", m_picture}};
        QVERIFY(m_farm->setUp({kPhone, kIdlePhone}, 1));
        QCOMPARE(m_farm->devices.at(0)->latestFrameImage().size(), kScreenSize);
    }
    // Every case starts without assets.
    void init()
    {
        for (const QString &folder : {automationTemplatesDirectoryPath(), automationOcrRegionsDirectoryPath(),
                                      automationModelsDirectoryPath(), automationRootDirectoryPath() + "/outside"}) {
            QDir(folder).removeRecursively();
            QFile::remove(folder);
        }
    }
    void cleanupTestCase()
    {
        m_farm.reset();
        m_fixture.reset();
    }

    void listing()
    {
        QCOMPARE(structured("zizo.asset.list", {}),
                 json(R"({"success": true, "assets": {"templates": [], "ocrRegions": [], "models": [], "autojsScripts": []}})"));

        const QString templates = automationTemplatesDirectoryPath();
        QVERIFY(QDir().mkpath(templates));
        QVERIFY(QImage(30, 20, QImage::Format_RGB32).save(templates + "/plain.png", "PNG"));
        QVERIFY(QImage(12, 8, QImage::Format_RGB32).save(templates + "/X.PNG", "PNG"));
        QVERIFY(QImage(40, 10, QImage::Format_RGB32).save(templates + "/cut.png", "PNG"));
        QVERIFY(writeFile(templates + "/cut.json", R"({"id": " cut_1 ", "name": "Cut", "templateSize": {"width": 0, "height": 99},
                                                      "sourceFrameSize": {"width": 720, "height": 1280}})"));
        QVERIFY(writeFile(templates + "/notes.txt", "x"));
        QVERIFY(setModified(templates + "/plain.png", 300));
        QVERIFY(setModified(templates + "/X.PNG", 200));
        QVERIFY(setModified(templates + "/cut.png", 100));

        const KorvanZizoOcrRegionAssetResult region =
            createOcrRegionAsset(automationOcrRegionsDirectoryPath(), "Score", QRectF(0.1, 0.2, 0.3, 0.4), kScreenSize);
        QVERIFY(region.success);
        QVERIFY(addModel("coins", "post_box.onnx", QJsonObject{{"id2label", QJsonObject{{"0", "coin"}}}}));
        QVERIFY(addModel("broken", "post_box.onnx", QJsonObject{}));
        QString savedScript;
        QVERIFY(AutoJsScriptStore::instance().saveScript("walk", "console.log(1)", &savedScript));

        const QJsonObject assets = structured("zizo.asset.list", {}).value("assets").toObject();
        const QJsonArray listed = assets.value("templates").toArray();
        QCOMPARE(listed.size(), 3);
        QStringList order;
        for (const QJsonValue &entry : listed)
            order << entry.toObject().value("id").toString();
        QCOMPARE(order, (QStringList{"cut_1", "X", "plain"}));

        QJsonObject cut = listed.at(0).toObject();
        QCOMPARE(cut.take("path").toString(), QFileInfo(templates + "/cut.png").absoluteFilePath());
        QVERIFY(QDateTime::fromString(cut.take("modifiedAt").toString(), "yyyy-MM-ddTHH:mm:ss.zzz").isValid());
        QCOMPARE(cut, json(R"({"type": "template", "assetType": "image", "id": "cut_1", "name": "Cut",
                                "templateSize": {"width": 0, "height": 99}, "sourceFrameSize": {"width": 720, "height": 1280}})"));
        // Without metadata: the base name, and no sizes.
        const QJsonObject plain = listed.at(2).toObject();
        QCOMPARE(plain.value("name").toString(), "plain");
        QVERIFY(!plain.contains("templateSize"));
        QVERIFY(!plain.contains("sourceFrameSize"));

        const QJsonArray regions = assets.value("ocrRegions").toArray();
        QCOMPARE(regions.size(), 1);
        QJsonObject listedRegion = regions.at(0).toObject();
        QVERIFY(sameRatios(listedRegion.take("roi").toObject(), roi(0.1, 0.2, 0.3, 0.4)));
        QCOMPARE(listedRegion, (QJsonObject{{"type", "ocrRegion"}, {"id", region.region.id}, {"name", "Score"},
                                            {"path", region.path}, {"createdAt", region.region.createdAt}}));

        // The incompatible model is left out of the listing.
        const QJsonArray models = assets.value("models").toArray();
        QCOMPARE(models.size(), 1);
        QJsonObject model = models.at(0).toObject();
        QCOMPARE(model.take("path").toString(), automationModelsDirectoryPath() + "/coins/model.onnx");
        QCOMPARE(model.take("configPath").toString(), automationModelsDirectoryPath() + "/coins/config.json");
        QCOMPARE(model, json(R"({"type": "model", "id": "coins", "name": "coins", "classes": ["coin"], "compatible": true,
                                 "compatibilityError": "", "inputShape": "[1,3,640,640]", "inputType": "float32",
                                 "outputShape": "[1,1,6]", "outputType": "float32", "outputFormat": ""})"));

        QCOMPARE(assets.value("autojsScripts").toArray(),
                 (QJsonArray{QJsonObject{{"type", "autojsScript"}, {"id", savedScript}, {"name", savedScript}}}));
    }

    // Model details come also for a model the listing leaves out, with a
    // safe part of its config and no path.
    void modelInfo()
    {
        QVERIFY(addModel("broken", "post_box.onnx", QJsonObject{}));
        QVERIFY(addModel("coins", "post_box.onnx",
                         QJsonObject{{"id", "coins"}, {"name", "Coins"}, {"type", "yolo"}, {"modelFile", "model.onnx"},
                                     {"secret", "not passed on"}, {"id2label", QJsonObject{{"0", "coin"}}},
                                     {"label2id", QJsonObject{{"coin", 0}}}}));

        const QJsonObject broken = structured("zizo.asset.get_model_info", {{"modelId", " broken "}});
        QCOMPARE(broken.value("success").toBool(), true);
        QCOMPARE(broken.value("modelId").toString(), "broken");
        const QJsonObject data = broken.value("data").toObject();
        QCOMPARE(keys(data), (QStringList{"classCount", "classes", "compatibilityError", "compatible", "config",
                                          "configError", "configFileName", "configValid", "id", "inputShape",
                                          "inputType", "modelFileExists", "modelFileName", "name", "outputShape",
                                          "outputType", "type"}));
        QCOMPARE(data.value("compatible").toBool(true), false);
        QCOMPARE(data.value("compatibilityError").toString(), "config must define id2label or label2id classes");
        QCOMPARE(data.value("configValid").toBool(true), false);
        QCOMPARE(data.value("configError").toString(), "");
        QCOMPARE(data.value("modelFileExists").toBool(), true);
        QCOMPARE(data.value("modelFileName").toString(), "model.onnx");
        QCOMPARE(data.value("config").toObject(),
                 json(R"({"id": "", "name": "", "type": "", "modelFile": "", "outputFormat": "auto",
                          "id2labelCount": 0, "label2idCount": 0})"));
        QVERIFY(!QJsonDocument(broken).toJson().contains(m_fixture->dataRoot.path().toUtf8()));

        const QJsonObject coins = structured("zizo.asset.get_model_info", {{"modelId", "coins"}}).value("data").toObject();
        QCOMPARE(coins.value("config").toObject(),
                 json(R"({"id": "coins", "name": "Coins", "type": "yolo", "modelFile": "model.onnx", "outputFormat": "auto",
                          "id2labelCount": 1, "label2idCount": 1})"));
        QCOMPARE(coins.value("configValid").toBool(), true);
        QCOMPARE(coins.value("classCount").toInt(), 1);

        const struct
        {
            QJsonObject arguments;
            const char *error;
        } failures[] = {
            {{}, "modelId is required"},
            {{{"modelId", "  "}}, "modelId is required"},
            {{{"modelId", "Coins"}}, "Model is not found: Coins"},
        };
        for (const auto &failure : failures) {
            const QJsonObject answer = client().call("zizo.asset.get_model_info", failure.arguments);
            QCOMPARE(errorText(answer), QString::fromLatin1(failure.error));
            QCOMPARE(answer.value("structuredContent").toObject(), mcpFailureObject(failure.error));
        }
    }

    void templatePreview()
    {
        const QString templates = automationTemplatesDirectoryPath();
        QDir().mkpath(templates);
        QImage picture(1200, 800, QImage::Format_ARGB32);
        picture.fill(QColor(10, 200, 30, 128));
        QVERIFY(picture.save(templates + "/big.png", "PNG"));
        QVERIFY(writeFile(templates + "/big.json", R"({"id": "big", "name": "Big one", "templateSize": {"width": 1, "height": 1}})"));
        QVERIFY(writeFile(templates + "/broken.png", "not a picture"));
        // Outside the templates folder, one step up.
        QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(automationRootDirectoryPath() + "/x.png", "PNG"));

        const struct
        {
            QJsonValue maxDimension;
            QSize size;
        } bounds[] = {
            {300, QSize(300, 200)},   {300.5, QSize(512, 341)}, {"300", QSize(512, 341)}, {QJsonValue::Undefined, QSize(512, 341)},
            {0, QSize(960, 640)},     {-3, QSize(960, 640)},    {20, QSize(64, 42)},      {5000, QSize(1200, 800)},
        };
        for (const auto &bound : bounds) {
            QJsonObject arguments{{"assetId", " big "}};
            if (!bound.maxDimension.isUndefined())
                arguments.insert("maxDimension", bound.maxDimension);
            const QJsonObject answer = client().call("zizo.asset.get_template_preview", arguments);
            const QString label = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
            QVERIFY2(!answer.value("isError").toBool(), qPrintable(label));
            const QImage preview = imageItem(answer);
            QCOMPARE(preview.size(), bound.size);
            QVERIFY2(!preview.hasAlphaChannel(), qPrintable(label));
            const QJsonObject image = answer.value("structuredContent").toObject().value("data").toObject().value("image").toObject();
            QCOMPARE(image, (QJsonObject{{"mimeType", "image/png"}, {"encoding", "base64"},
                                         {"width", bound.size.width()}, {"height", bound.size.height()}}));
        }

        // Only the boolean false leaves the picture out; the size is the image's own.
        const QJsonObject withText = client().call("zizo.asset.get_template_preview", {{"assetId", "big"}, {"includeImage", "false"}});
        QCOMPARE(withText.value("content").toArray().size(), 2);
        const QJsonObject without = client().call("zizo.asset.get_template_preview", {{"assetId", "big"}, {"includeImage", false}});
        QCOMPARE(without.value("content").toArray().size(), 1);
        QJsonObject structuredWithout = without.value("structuredContent").toObject();
        QJsonObject data = structuredWithout.take("data").toObject();
        QVERIFY(!data.take("modifiedAt").toString().isEmpty());
        QCOMPARE(structuredWithout, json(R"({"success": true, "assetId": "big"})"));
        QCOMPARE(data, json(R"({"type": "template", "assetType": "image", "id": "big", "name": "Big one",
                                "templateSize": {"width": 1200, "height": 800}})"));

        const struct
        {
            const char *assetId;
            const char *error;
        } failures[] = {
            {"", "assetId is required"},
            {"missing", "Template asset is not found: missing"},
            {"../x", "Template asset is not found: ../x"},
            {"broken", "Template image cannot be loaded: broken"},
        };
        for (const auto &failure : failures) {
            const QJsonObject answer = client().call("zizo.asset.get_template_preview", {{"assetId", failure.assetId}});
            QCOMPARE(errorText(answer), QString::fromLatin1(failure.error));
        }
        // A folder part is dropped: "../big" is the template "big".
        QCOMPARE(structured("zizo.asset.get_template_preview", {{"assetId", "../big"}, {"includeImage", false}}).value("assetId"),
                 QJsonValue("big"));
        // A template found by its metadata id when the file is named otherwise.
        QVERIFY(QFile::rename(templates + "/big.png", templates + "/renamed.png"));
        QVERIFY(QFile::rename(templates + "/big.json", templates + "/renamed.json"));
        QCOMPARE(structured("zizo.asset.get_template_preview", {{"assetId", "big"}, {"includeImage", false}}).value("assetId"),
                 QJsonValue("big"));
        QCOMPARE(structured("zizo.asset.get_template_preview", {{"assetId", "renamed"}, {"includeImage", false}}).value("assetId"),
                 QJsonValue("big"));
    }

    void ocrRegionPreview()
    {
        const KorvanZizoOcrRegionAssetResult region =
            createOcrRegionAsset(automationOcrRegionsDirectoryPath(), "Band", QRectF(0.25, 0.5, 0.5, 0.25), kScreenSize);
        QVERIFY(region.success);
        const QJsonObject regionObject{{"type", "ocrRegion"}, {"id", region.region.id}, {"name", "Band"},
                                       {"roi", roi(0.25, 0.5, 0.5, 0.25)}, {"createdAt", region.region.createdAt}};

        const QJsonObject answer = client().call("zizo.asset.get_ocr_region_preview",
                                                 {{"regionId", " " + region.region.id}, {"deviceSerial", " " + kPhone + " "}});
        QCOMPARE(errorText(answer), "<no error>");
        QJsonObject result = answer.value("structuredContent").toObject();
        QJsonObject data = result.take("data").toObject();
        QCOMPARE(result, (QJsonObject{{"success", true}, {"regionId", region.region.id}, {"deviceSerial", kPhone}}));
        QCOMPARE(data.take("previewRect").toObject(), json(R"({"x": 270, "y": 1200, "width": 540, "height": 600})"));
        QCOMPARE(data.take("frameSize").toObject(), json(R"({"width": 1080, "height": 2400})"));
        QCOMPARE(data.take("image").toObject().value("height").toInt(), 512);
        QCOMPARE(data, regionObject);
        QCOMPARE(imageItem(answer).size(), QSize(460, 512));

        // Without a serial, or with the picture switched off: the region alone.
        for (const QJsonObject &arguments :
             {QJsonObject{{"regionId", region.region.id}},
              QJsonObject{{"regionId", region.region.id}, {"deviceSerial", kPhone}, {"includeImage", false}}}) {
            const QJsonObject plain = client().call("zizo.asset.get_ocr_region_preview", arguments);
            QCOMPARE(plain.value("content").toArray().size(), 1);
            QCOMPARE(plain.value("structuredContent").toObject(),
                     (QJsonObject{{"success", true}, {"regionId", region.region.id},
                                  {"deviceSerial", arguments.value("includeImage").isBool() ? kPhone : QString("")},
                                  {"data", regionObject}}));
        }

        const struct
        {
            QJsonObject arguments;
            QJsonObject failure;
        } failures[] = {
            {{{"regionId", " "}}, mcpFailureObject("regionId is required")},
            {{{"regionId", "ocr_region_x"}, {"deviceSerial", kPhone}}, mcpFailureObject("OCR region is not found: ocr_region_x")},
            {{{"regionId", region.region.id}, {"deviceSerial", "nobody"}}, mcpDeviceFailureObject("nobody", kNotConnected)},
            {{{"regionId", region.region.id}, {"deviceSerial", kIdlePhone}},
             mcpDeviceFailureObject(kIdlePhone, "Current mirrored frame is empty")},
        };
        for (const auto &failure : failures) {
            const QJsonObject refused = client().call("zizo.asset.get_ocr_region_preview", failure.arguments);
            QCOMPARE(errorText(refused), failure.failure.value("errorMessage").toString());
            QCOMPARE(refused.value("structuredContent").toObject(), failure.failure);
        }
    }

    // The OCR region tools refuse before anything else until the user agreed;
    // invalid names and rectangles are refused before anything is written.
    void refusals()
    {
        const QStringList ocrTools{"zizo.asset.create_ocr_region_from_current_screen",
                                   "zizo.asset.create_template_and_ocr_region_from_current_screen"};
        for (const QString &tool : ocrTools) {
            for (const QJsonValue &consent : {QJsonValue(QJsonValue::Undefined), QJsonValue(false), QJsonValue("true"), QJsonValue(1)}) {
                QJsonObject arguments{{"roi", roi(0.1, 0.1, 0.2, 0.2)}};
                if (!consent.isUndefined())
                    arguments.insert("userConsentConfirmed", consent);
                const QJsonObject answer = client().call(tool, arguments);
                QCOMPARE(answer.value("isError").toBool(), true);
                QCOMPARE(answer.value("structuredContent").toObject(), kConsentFailure);
            }
        }

        const struct
        {
            const char *tool;
            QString name;
            QJsonObject rect;
            QJsonObject failure;
        } cases[] = {
            {"zizo.asset.create_template_from_current_screen", "", roi(0.1, 0.1, 0.2, 0.2),
             json(R"({"success": false, "errorMessage": "Name is required.", "validationErrors": [
                      {"fieldPath": "name", "message": "Name is required.", "suggestedValue": "template"}]})")},
            {"zizo.asset.create_ocr_region_from_current_screen", "  ", roi(0.1, 0.1, 0.2, 0.2),
             json(R"({"success": false, "errorMessage": "Name is required.", "validationErrors": [
                      {"fieldPath": "name", "message": "Name is required.", "suggestedValue": "ocr-region"}]})")},
            {"zizo.asset.create_template_and_ocr_region_from_current_screen", "", roi(0.1, 0.1, 0.2, 0.2),
             json(R"({"success": false, "errorMessage": "Name is required.", "validationErrors": [
                      {"fieldPath": "name", "message": "Name is required.", "suggestedValue": "visual-region"}]})")},
            {"zizo.asset.create_template_from_current_screen", "my tpl", roi(0.1, 0.1, 0.2, 0.2),
             json(R"({"success": false, "errorMessage": "Name can only contain letters, numbers, _ or -.",
                      "validationErrors": [{"fieldPath": "name", "message": "Name can only contain letters, numbers, _ or -.",
                                            "suggestedValue": "my_tpl"}]})")},
            {"zizo.asset.create_template_from_current_screen", "neg", roi(0.5, 0.1, -0.2, 0.2),
             json(R"({"success": false, "errorMessage": "Template ROI is required.", "validationErrors": [
                      {"fieldPath": "roi", "message": "Template ROI is required."}]})")},
            {"zizo.asset.create_ocr_region_from_current_screen", "flat", roi(0.5, 0.1, 0.2, 0),
             json(R"({"success": false, "errorMessage": "OCR region ROI is required.", "validationErrors": [
                      {"fieldPath": "roi", "message": "OCR region ROI is required."}]})")},
            {"zizo.asset.create_template_and_ocr_region_from_current_screen", "none", {},
             json(R"({"success": false, "errorMessage": "Template/OCR ROI is required.", "validationErrors": [
                      {"fieldPath": "roi", "message": "Template/OCR ROI is required."}]})")},
            // Pixels instead of ratios: the writer clamps the left edge to 1 and nothing is left.
            {"zizo.asset.create_template_from_current_screen", "pixels", roi(100, 200, 300, 50),
             mcpFailureObject("Template crop rect is empty")},
            {"zizo.asset.create_template_from_current_screen", "far", roi(0.1, 0.1, 0.2, 0.2),
             mcpDeviceFailureObject("nobody", kNotConnected)},
            {"zizo.asset.create_template_from_current_screen", "idle", roi(0.1, 0.1, 0.2, 0.2),
             mcpDeviceFailureObject(kIdlePhone, "Current mirrored frame is empty")},
            {"zizo.asset.create_ocr_region_from_current_screen", "idle", roi(0.1, 0.1, 0.2, 0.2),
             mcpDeviceFailureObject(kIdlePhone, "Current device frame size is invalid")},
        };
        for (const auto &c : cases) {
            QJsonObject arguments = createArguments(c.name, c.rect);
            if (c.failure.value("deviceSerial").isString())
                arguments.insert("deviceSerial", c.failure.value("deviceSerial"));
            const QJsonObject answer = client().call(c.tool, arguments);
            QCOMPARE(errorText(answer), c.failure.value("errorMessage").toString());
            QCOMPARE(answer.value("structuredContent").toObject(), c.failure);
        }
        QCOMPARE(errorText(client().call("zizo.asset.create_template_from_current_screen", {{"name", "x"}})),
                 "deviceSerial is required");
        QCOMPARE(filesIn(automationTemplatesDirectoryPath()), QStringList());
        QCOMPARE(filesIn(automationOcrRegionsDirectoryPath()), QStringList());
    }

    void createTemplate()
    {
        const QJsonObject answer = structured("zizo.asset.create_template_from_current_screen",
                                              {{"deviceSerial", " " + kPhone}, {"name", " start "},
                                               {"roi", roi(0.75, 0.5, 0.5, 0.1)}, {"reason", " to tap Start "}});
        QCOMPARE(answer.value("success").toBool(), true);
        QCOMPARE(answer.value("deviceSerial").toString(), kPhone);
        QJsonObject data = answer.value("data").toObject();
        QJsonObject created = data.take("template").toObject();
        QCOMPARE(data, json(R"({"requestedName": "start", "createdName": "start", "renamedToAvoidConflict": false,
                                "roi": {"x": 0.75, "y": 0.5, "width": 0.5, "height": 0.1}, "reason": " to tap Start ",
                                "userNotice": "Created a template from the current screen. Tell the user the template name/id and why it was created."})"));
        QVERIFY(!created.take("createdAt").toString().isEmpty());
        // Cut at the right edge: a quarter of the width is left.
        const QJsonObject cropRect = created.take("cropRect").toObject();
        QVERIFY(sameRatios(cropRect, roi(0.75, 0.5, 0.25, 0.1)));
        QCOMPARE(created, json(R"({"type": "template", "assetType": "image", "id": "start", "name": "start",
                                   "source": "deviceFrameCrop", "sourceFrameSize": {"width": 1080, "height": 2400},
                                   "templateSize": {"width": 270, "height": 240},
                                   "cropPixelRect": {"x": 810, "y": 1200, "width": 270, "height": 240}})"));

        const QString folder = automationTemplatesDirectoryPath();
        QCOMPARE(filesIn(folder), (QStringList{"start.json", "start.png"}));
        QCOMPARE(pngColourType(folder + "/start.png"), 2);
        QCOMPARE(QImage(folder + "/start.png").size(), QSize(270, 240));
        const QJsonObject metadata = readJsonObjectFile(folder + "/start.json");
        QCOMPARE(metadata.value("path").toString(), QFileInfo(folder + "/start.png").absoluteFilePath());
        QCOMPARE(metadata.value("cropRect").toObject(), cropRect);
        QCOMPARE(metadata.value("name").toString(), "start");

        // Taken names (also in other letter case) get the next free suffix.
        for (const char *expected : {"Start-2", "Start-3"}) {
            const QJsonObject again = structured("zizo.asset.create_template_from_current_screen",
                                                 createArguments("Start", roi(0.1, 0.1, 0.1, 0.1)));
            QCOMPARE(again.value("data").toObject().value("createdName").toString(), QString::fromLatin1(expected));
            QCOMPARE(again.value("data").toObject().value("renamedToAvoidConflict").toBool(), true);
            QCOMPARE(again.value("data").toObject().value("template").toObject().value("id").toString(),
                     QString::fromLatin1(expected));
        }
        const QJsonArray listed = structured("zizo.asset.list", {}).value("assets").toObject().value("templates").toArray();
        QCOMPARE(listed.size(), 3);
    }

    // A name whose file id is an existing template's (a combining mark
    // becomes "_" and trailing ones go) gets another name instead of
    // overwriting that template.
    void combiningMarkNameKeepsTheOtherTemplate()
    {
        QVERIFY(structured("zizo.asset.create_template_from_current_screen", createArguments("cafe", roi(0.1, 0.65, 0.3, 0.1)))
                    .value("success").toBool());
        const QString cafe = automationTemplatesDirectoryPath() + "/cafe.png";
        const QByteArray before = fileBytes(cafe);
        const QString decomposed = QStringLiteral("cafe") + QChar(0x0301);

        const QJsonObject answer = structured("zizo.asset.create_template_from_current_screen",
                                              createArguments(decomposed, roi(0.5, 0.1, 0.2, 0.2)));
        QCOMPARE(answer.value("success").toBool(), true);
        const QJsonObject data = answer.value("data").toObject();
        QCOMPARE(data.value("createdName").toString(), decomposed + "-2");
        QCOMPARE(data.value("renamedToAvoidConflict").toBool(), true);
        QVERIFY(data.value("template").toObject().value("id").toString() != QLatin1String("cafe"));
        QCOMPARE(fileBytes(cafe), before);
        QCOMPARE(readJsonObjectFile(automationTemplatesDirectoryPath() + "/cafe.json").value("name").toString(), "cafe");
    }

    void createOcrRegion()
    {
        const QJsonObject answer = structured("zizo.asset.create_ocr_region_from_current_screen",
                                              createArguments("Score", roi(0.75, 0.25, 0.5, 0.2)));
        QCOMPARE(answer.value("success").toBool(), true);
        QJsonObject data = answer.value("data").toObject();
        QJsonObject region = data.take("ocrRegion").toObject();
        QCOMPARE(data, json(R"({"requestedName": "Score", "createdName": "Score", "renamedToAvoidConflict": false,
                                "roi": {"x": 0.75, "y": 0.25, "width": 0.25, "height": 0.2}, "reason": "",
                                "userConsentConfirmed": true,
                                "userNotice": "Created a fixed OCR region. Tell the user this region limits recognition to the saved screen area."})"));
        const QString id = region.value("id").toString();
        QVERIFY2(QRegularExpression("^ocr_region_[0-9a-f]{8}_[0-9a-f]{4}_[0-9a-f]{4}_[0-9a-f]{4}_[0-9a-f]{12}$").match(id).hasMatch(),
                 qPrintable(id));
        QCOMPARE(filesIn(automationOcrRegionsDirectoryPath()), QStringList{id + ".json"});
        const QJsonObject stored = readJsonObjectFile(automationOcrRegionsDirectoryPath() + "/" + id + ".json");
        QCOMPARE(stored.value("name").toString(), "Score");
        QCOMPARE(stored.value("roi").toObject(), region.value("roi").toObject());
        QCOMPARE(stored.value("sourceFrameSize").toObject(), json(R"({"width": 1080, "height": 2400})"));
        QVERIFY(!region.contains("path"));

        const QJsonObject again = structured("zizo.asset.create_ocr_region_from_current_screen",
                                             createArguments("score", roi(0.1, 0.1, 0.2, 0.2)));
        QCOMPARE(again.value("data").toObject().value("createdName").toString(), "score-2");
    }

    void createBoth()
    {
        // Only the region name is taken: the template keeps the name.
        QVERIFY(createOcrRegionAsset(automationOcrRegionsDirectoryPath(), "X", QRectF(0.1, 0.1, 0.1, 0.1), kScreenSize).success);
        const QJsonObject answer = structured("zizo.asset.create_template_and_ocr_region_from_current_screen",
                                              createArguments("X", roi(0.1, 0.65, 0.3, 0.1)));
        QCOMPARE(answer.value("success").toBool(), true);
        QJsonObject data = answer.value("data").toObject();
        QCOMPARE(data.take("template").toObject().value("id").toString(), "X");
        QCOMPARE(data.take("ocrRegion").toObject().value("name").toString(), "X-2");
        QCOMPARE(data, json(R"({"requestedName": "X", "createdTemplateName": "X", "createdOcrRegionName": "X-2",
                                "renamedToAvoidConflict": true, "roi": {"x": 0.1, "y": 0.65, "width": 0.3, "height": 0.1},
                                "reason": "", "userConsentConfirmed": true,
                                "userNotice": "Created both a template and a fixed OCR region. Tell the user the fixed ROI may miss targets if their position changes."})"));
        QCOMPARE(filesIn(automationTemplatesDirectoryPath()), (QStringList{"X.json", "X.png"}));
    }

    // A creation that fails after a file was written takes that file back,
    // so the listing never shows a template reported as not created.
    void failedCreationsLeaveNoFiles()
    {
        // The region folder cannot be made: a file stands in its place.
        QVERIFY(writeFile(automationOcrRegionsDirectoryPath(), "in the way"));
        QJsonObject answer = client().call("zizo.asset.create_template_and_ocr_region_from_current_screen",
                                           createArguments("Both", roi(0.1, 0.1, 0.2, 0.2)));
        QVERIFY2(errorText(answer).startsWith("Failed to create OCR region directory: "), qPrintable(errorText(answer)));
        QCOMPARE(filesIn(automationTemplatesDirectoryPath()), QStringList());

        // The metadata file cannot be written: a folder stands in its place.
        QVERIFY(QDir().mkpath(automationTemplatesDirectoryPath() + "/meta.json"));
        answer = client().call("zizo.asset.create_template_from_current_screen", createArguments("meta", roi(0.1, 0.1, 0.2, 0.2)));
        QVERIFY2(errorText(answer).startsWith("Failed to save template metadata: "), qPrintable(errorText(answer)));
        QCOMPARE(filesIn(automationTemplatesDirectoryPath()), QStringList{"meta.json"});
        QCOMPARE(structured("zizo.asset.list", {}).value("assets").toObject().value("templates").toArray(), QJsonArray());
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpZizoAssetTools)
#include "tst_mcpzizoassettools.moc"
