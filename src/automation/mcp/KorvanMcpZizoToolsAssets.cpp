// The zizo.asset.* handlers of the flow tool set: listing and inspecting the
// Zizo assets, and creating templates and fixed OCR regions from a phone's
// current frame. Main thread; each finishes before its answer is sent.
#include "automation/mcp/KorvanMcpZizoTools.h"

#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/mcp/KorvanMcpZizoAssets.h"
#include "automation/mcp/KorvanMcpZizoDeviceWork.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/vision/KorvanZizoModelAsset.h"
#include "automation/vision/KorvanZizoYoloDetector.h"
#include "device/session/Device.h"
#include "macro/AutoJsScriptStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

#include <algorithm>

namespace KorvanZizo {

namespace {

const QString kSerialRequired = QStringLiteral("deviceSerial is required");
const int kPreviewBound = 512;

// Only the JSON value false switches a preview off.
bool includeImage(const QJsonObject &arguments)
{
    const QJsonValue value = arguments.value(QStringLiteral("includeImage"));
    return !(value.isBool() && !value.toBool());
}

int previewBound(const QJsonObject &arguments)
{
    return KorvanMcpZizoDeviceWork::wholeNumberArgument(arguments, QStringLiteral("maxDimension"), kPreviewBound);
}

bool consentGiven(const QJsonObject &arguments)
{
    const QJsonValue value = arguments.value(QStringLiteral("userConsentConfirmed"));
    return value.isBool() && value.toBool();
}

QJsonObject assetValidationFailure(const QString &fieldPath, const QString &message,
                                   const QString &suggestedValue = QString())
{
    QJsonObject problem{{QStringLiteral("fieldPath"), fieldPath}, {QStringLiteral("message"), message}};
    if (!suggestedValue.isNull())
        problem.insert(QStringLiteral("suggestedValue"), suggestedValue);
    return {{QStringLiteral("success"), false},
            {QStringLiteral("errorMessage"), message},
            {QStringLiteral("validationErrors"), QJsonArray{problem}}};
}

QJsonObject nameFailure(const QString &name, const char *kindWord)
{
    return assetValidationFailure(QStringLiteral("name"), KorvanZizoAssetNameRules::automationAssetNameError(name),
                                  suggestedAssetName(name, QLatin1String(kindWord)));
}

QJsonObject userConsentRequiredFailure()
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("needsUserConsent"), true},
            {QStringLiteral("errorMessage"),
             QStringLiteral("userConsentConfirmed=true is required before creating a fixed OCR ROI asset.")},
            {QStringLiteral("consentMessage"),
             QStringLiteral("This creates a fixed OCR ROI. If the target moves outside that screen area later, "
                            "recognition may fail. Ask the user before calling again with "
                            "userConsentConfirmed=true.")}};
}

QRectF roiArgument(const QJsonObject &arguments)
{
    return ratioRectFromJson(arguments.value(QStringLiteral("roi")).toObject(), QRectF(0, 0, 0, 0));
}

bool hasArea(const QRectF &roi)
{
    return roi.width() > 0.0 && roi.height() > 0.0;
}

QString reasonArgument(const QJsonObject &arguments)
{
    const QJsonValue value = arguments.value(QStringLiteral("reason"));
    return value.isString() ? value.toString() : QString();
}

QJsonObject createdTemplateObject(const KorvanZizoTemplateAssetResult &created)
{
    QJsonObject object = created.metadata;
    object.remove(QStringLiteral("path"));
    object.insert(QStringLiteral("type"), QStringLiteral("template"));
    object.insert(QStringLiteral("assetType"), QStringLiteral("image"));
    object.insert(QStringLiteral("id"), created.assetId);
    object.insert(QStringLiteral("cropPixelRect"), pixelRectObject(created.cropRect));
    return object;
}

QJsonObject createdRegionObject(const KorvanZizoOcrRegionAsset &region)
{
    QJsonObject object = ocrRegionAssetObject(region);
    object.remove(QStringLiteral("path"));
    return object;
}

// Writes the template under the chosen name. When the writer fails after it
// has stored the image (the metadata write), the image, which was not there
// before, goes again: a failed creation leaves no half template behind.
KorvanZizoTemplateAssetResult writeTemplate(const QImage &frame, const QRectF &roi, const QString &name)
{
    const QString folder = automationTemplatesDirectoryPath();
    const QString imagePath = QDir(folder).filePath(templateAssetIdFromPreferred(name) + QStringLiteral(".png"));
    const bool imageExisted = QFileInfo::exists(imagePath);
    KorvanZizoTemplateAssetResult created = createTemplateAssetFromFrame(frame, roi, folder, name, name);
    if (!created.success && !imageExisted && QFileInfo::exists(imagePath))
        QFile::remove(imagePath);
    return created;
}

void removeTemplate(const KorvanZizoTemplateAssetResult &created)
{
    const QFileInfo image(created.path);
    QFile::remove(image.absoluteFilePath());
    QFile::remove(image.absoluteDir().filePath(image.completeBaseName() + QStringLiteral(".json")));
}

// The checks every creation tool makes first: consent (for the tools that
// save a fixed region, before anything else), the serial, then the name.
struct CreationRequest
{
    QString serial;
    QString name;
    QJsonObject failure;
};

CreationRequest creationRequest(const QJsonObject &arguments, const char *kindWord, bool needsConsent)
{
    CreationRequest request;
    if (needsConsent && !consentGiven(arguments)) {
        request.failure = userConsentRequiredFailure();
        return request;
    }
    request.serial = trimmedTextArgument(arguments, QStringLiteral("deviceSerial"));
    if (request.serial.isEmpty()) {
        request.failure = mcpFailureObject(kSerialRequired);
        return request;
    }
    request.name = trimmedTextArgument(arguments, QStringLiteral("name"));
    if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(request.name))
        request.failure = nameFailure(request.name, kindWord);
    return request;
}

QJsonObject success(const QString &serial, const QJsonObject &data)
{
    return {{QStringLiteral("success"), true}, {QStringLiteral("deviceSerial"), serial}, {QStringLiteral("data"), data}};
}

} // namespace

QJsonObject KorvanMcpZizoTools::listAssets()
{
    QJsonArray templates;
    const QDir templateFolder(automationTemplatesDirectoryPath());
    if (templateFolder.exists()) {
        QFileInfoList files =
            templateFolder.entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
        std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.lastModified() > b.lastModified();
        });
        for (const QFileInfo &file : std::as_const(files))
            templates.append(templateAssetObject(file));
    }

    QJsonArray regions;
    for (const KorvanZizoOcrRegionAsset &region : listOcrRegionAssets(automationOcrRegionsDirectoryPath()))
        regions.append(ocrRegionAssetObject(region));

    QJsonArray models;
    for (const KorvanZizoModelAsset &model : KorvanZizoYoloDetector::validatedModels(automationModelsDirectoryPath())) {
        if (!model.compatible)
            continue;
        models.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("model")},
            {QStringLiteral("id"), model.id},
            {QStringLiteral("name"), model.name},
            {QStringLiteral("path"), model.modelPath},
            {QStringLiteral("configPath"), model.configPath},
            {QStringLiteral("classes"), QJsonArray::fromStringList(model.classes)},
            {QStringLiteral("compatible"), model.compatible},
            {QStringLiteral("compatibilityError"), model.compatibilityError},
            {QStringLiteral("inputShape"), model.inputShape},
            {QStringLiteral("inputType"), model.inputType},
            {QStringLiteral("outputShape"), model.outputShape},
            {QStringLiteral("outputType"), model.outputType},
            {QStringLiteral("outputFormat"), model.outputFormat},
        });
    }

    QJsonArray scripts;
    for (const QString &name : AutoJsScriptStore::instance().scriptNames()) {
        scripts.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("autojsScript")}, {QStringLiteral("id"), name}, {QStringLiteral("name"), name}});
    }

    return {{QStringLiteral("success"), true},
            {QStringLiteral("assets"),
             QJsonObject{{QStringLiteral("templates"), templates},
                         {QStringLiteral("ocrRegions"), regions},
                         {QStringLiteral("models"), models},
                         {QStringLiteral("autojsScripts"), scripts}}}};
}

QJsonObject KorvanMcpZizoTools::templatePreview(const QJsonObject &arguments)
{
    const QString assetId = trimmedTextArgument(arguments, QStringLiteral("assetId"));
    if (assetId.isEmpty())
        return mcpFailureObject(QStringLiteral("assetId is required"));
    QJsonObject entry = findTemplateAsset(assetId);
    if (entry.isEmpty())
        return mcpFailureObject(QStringLiteral("Template asset is not found: %1").arg(assetId));
    const QImage image(entry.value(QStringLiteral("path")).toString());
    if (image.isNull())
        return mcpFailureObject(QStringLiteral("Template image cannot be loaded: %1").arg(assetId));
    entry.remove(QStringLiteral("path"));
    entry.insert(QStringLiteral("templateSize"), sizeObject(image.size()));
    if (includeImage(arguments))
        entry.insert(QStringLiteral("image"), pngImageObject(image, previewBound(arguments)));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("assetId"), entry.value(QStringLiteral("id"))},
            {QStringLiteral("data"), entry}};
}

QJsonObject KorvanMcpZizoTools::modelInfo(const QJsonObject &arguments)
{
    const QString modelId = trimmedTextArgument(arguments, QStringLiteral("modelId"));
    if (modelId.isEmpty())
        return mcpFailureObject(QStringLiteral("modelId is required"));
    const KorvanZizoModelAsset model = findValidatedModel(modelId);
    if (model.id.isEmpty())
        return mcpFailureObject(QStringLiteral("Model is not found: %1").arg(modelId));
    return {{QStringLiteral("success"), true}, {QStringLiteral("modelId"), model.id}, {QStringLiteral("data"), modelInfoObject(model)}};
}

QJsonObject KorvanMcpZizoTools::ocrRegionPreview(const QJsonObject &arguments) const
{
    const QString regionId = trimmedTextArgument(arguments, QStringLiteral("regionId"));
    if (regionId.isEmpty())
        return mcpFailureObject(QStringLiteral("regionId is required"));
    const QList<KorvanZizoOcrRegionAsset> regions = listOcrRegionAssets(automationOcrRegionsDirectoryPath());
    const auto region = std::find_if(regions.cbegin(), regions.cend(),
                                     [&regionId](const KorvanZizoOcrRegionAsset &r) { return r.id == regionId; });
    if (region == regions.cend())
        return mcpFailureObject(QStringLiteral("OCR region is not found: %1").arg(regionId));

    QJsonObject data = createdRegionObject(*region);
    const QString serial = trimmedTextArgument(arguments, QStringLiteral("deviceSerial"));
    if (!serial.isEmpty() && includeImage(arguments)) {
        const CurrentFrame current = currentFrame(serial);
        if (!current.failure.isEmpty())
            return current.failure;
        const QRect crop = ocrRegionPixelRect(current.frame.size(), region->roi);
        if (crop.isEmpty())
            return mcpDeviceFailureObject(serial, QStringLiteral("OCR region crop is empty"));
        data.insert(QStringLiteral("frameSize"), sizeObject(current.frame.size()));
        data.insert(QStringLiteral("previewRect"), pixelRectObject(crop));
        data.insert(QStringLiteral("image"), pngImageObject(current.frame.copy(crop), previewBound(arguments)));
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("regionId"), region->id},
            {QStringLiteral("deviceSerial"), serial},
            {QStringLiteral("data"), data}};
}

QJsonObject KorvanMcpZizoTools::createTemplateFromCurrentScreen(const QJsonObject &arguments) const
{
    const CreationRequest request = creationRequest(arguments, "template", false);
    if (!request.failure.isEmpty())
        return request.failure;
    const QString &serial = request.serial;
    const QString &name = request.name;
    const CurrentFrame current = currentFrame(serial);
    if (!current.failure.isEmpty())
        return current.failure;
    const QRectF roi = roiArgument(arguments);
    if (!hasArea(roi))
        return assetValidationFailure(QStringLiteral("roi"), QStringLiteral("Template ROI is required."));
    const QString finalName = uniqueAssetName(name, &templateNameExists);
    if (finalName.isEmpty())
        return mcpFailureObject(QStringLiteral("Failed to create a unique template name: %1").arg(name));
    const KorvanZizoTemplateAssetResult created = writeTemplate(current.frame, roi, finalName);
    if (!created.success)
        return mcpFailureObject(created.error);
    return success(serial, {
        {QStringLiteral("template"), createdTemplateObject(created)},
        {QStringLiteral("requestedName"), name},
        {QStringLiteral("createdName"), finalName},
        {QStringLiteral("renamedToAvoidConflict"), finalName != name},
        {QStringLiteral("roi"), ratioRectObject(roi)},
        {QStringLiteral("reason"), reasonArgument(arguments)},
        {QStringLiteral("userNotice"),
         QStringLiteral("Created a template from the current screen. Tell the user the template name/id and why it "
                        "was created.")},
    });
}

QJsonObject KorvanMcpZizoTools::createOcrRegionFromCurrentScreen(const QJsonObject &arguments) const
{
    const CreationRequest request = creationRequest(arguments, "ocr-region", true);
    if (!request.failure.isEmpty())
        return request.failure;
    const QString &serial = request.serial;
    const QString &name = request.name;
    const CurrentFrame current = currentFrame(serial, false);
    if (!current.failure.isEmpty())
        return current.failure;
    const QSize frameSize = current.device->frameSize();
    if (frameSize.width() < 1 || frameSize.height() < 1)
        return mcpDeviceFailureObject(serial, QStringLiteral("Current device frame size is invalid"));
    const QRectF roi = roiArgument(arguments);
    if (!hasArea(roi))
        return assetValidationFailure(QStringLiteral("roi"), QStringLiteral("OCR region ROI is required."));
    const QString finalName = uniqueAssetName(name, &ocrRegionNameExists);
    if (finalName.isEmpty())
        return mcpFailureObject(QStringLiteral("Failed to create a unique OCR region name: %1").arg(name));
    const KorvanZizoOcrRegionAssetResult created =
        createOcrRegionAsset(automationOcrRegionsDirectoryPath(), finalName, roi, frameSize);
    if (!created.success)
        return mcpFailureObject(created.error);
    return success(serial, {
        {QStringLiteral("ocrRegion"), createdRegionObject(created.region)},
        {QStringLiteral("requestedName"), name},
        {QStringLiteral("createdName"), finalName},
        {QStringLiteral("renamedToAvoidConflict"), finalName != name},
        {QStringLiteral("roi"), ratioRectObject(created.region.roi)},
        {QStringLiteral("reason"), reasonArgument(arguments)},
        {QStringLiteral("userConsentConfirmed"), true},
        {QStringLiteral("userNotice"),
         QStringLiteral("Created a fixed OCR region. Tell the user this region limits recognition to the saved "
                        "screen area.")},
    });
}

QJsonObject KorvanMcpZizoTools::createTemplateAndOcrRegionFromCurrentScreen(const QJsonObject &arguments) const
{
    const CreationRequest request = creationRequest(arguments, "visual-region", true);
    if (!request.failure.isEmpty())
        return request.failure;
    const QString &serial = request.serial;
    const QString &name = request.name;
    const CurrentFrame current = currentFrame(serial);
    if (!current.failure.isEmpty())
        return current.failure;
    const QRectF roi = roiArgument(arguments);
    if (!hasArea(roi))
        return assetValidationFailure(QStringLiteral("roi"), QStringLiteral("Template/OCR ROI is required."));
    const QString templateName = uniqueAssetName(name, &templateNameExists);
    const QString regionName = uniqueAssetName(name, &ocrRegionNameExists);
    if (templateName.isEmpty() || regionName.isEmpty())
        return mcpFailureObject(QStringLiteral("Failed to create unique template or OCR region names: %1").arg(name));
    const KorvanZizoTemplateAssetResult createdTemplate = writeTemplate(current.frame, roi, templateName);
    if (!createdTemplate.success)
        return mcpFailureObject(createdTemplate.error);
    const KorvanZizoOcrRegionAssetResult createdRegion =
        createOcrRegionAsset(automationOcrRegionsDirectoryPath(), regionName, roi, current.frame.size());
    if (!createdRegion.success) {
        removeTemplate(createdTemplate);
        return mcpFailureObject(createdRegion.error);
    }
    return success(serial, {
        {QStringLiteral("template"), createdTemplateObject(createdTemplate)},
        {QStringLiteral("ocrRegion"), createdRegionObject(createdRegion.region)},
        {QStringLiteral("requestedName"), name},
        {QStringLiteral("createdTemplateName"), templateName},
        {QStringLiteral("createdOcrRegionName"), regionName},
        {QStringLiteral("renamedToAvoidConflict"), templateName != name || regionName != name},
        {QStringLiteral("roi"), ratioRectObject(roi)},
        {QStringLiteral("reason"), reasonArgument(arguments)},
        {QStringLiteral("userConsentConfirmed"), true},
        {QStringLiteral("userNotice"),
         QStringLiteral("Created both a template and a fixed OCR region. Tell the user the fixed ROI may miss targets "
                        "if their position changes.")},
    });
}

} // namespace KorvanZizo
