#include "automation/mcp/KorvanMcpZizoVisionTests.h"

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/vision/KorvanZizoModelAsset.h"
#include "automation/vision/KorvanZizoTesseractOcr.h"
#include "automation/vision/KorvanZizoVisionService.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include <QtCore/QJsonArray>
#include <QtGui/QImage>

namespace KorvanZizo::KorvanMcpZizoVisionTests {

namespace {

const QRectF kWholeFrame(0.0, 0.0, 1.0, 1.0);
const QRectF kOcrBand(0.25, 0.25, 0.5, 0.2);

double numberArgument(const QJsonObject &arguments, const char *key, double fallback)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

QString textArgument(const QJsonObject &arguments, const char *key, const QString &fallback)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

QRectF roiArgument(const QJsonObject &arguments, const QRectF &fallback)
{
    return ratioRectFromJson(arguments.value(QStringLiteral("roi")).toObject(), fallback);
}

QJsonObject structuredResult(bool success, const QString &deviceSerial, const QSize &frameSize,
                             const QJsonObject &data, const QString &errorMessage)
{
    return {{QStringLiteral("success"), success},
            {QStringLiteral("deviceSerial"), deviceSerial},
            {QStringLiteral("frameSize"), sizeObject(frameSize)},
            {QStringLiteral("data"), data},
            {QStringLiteral("errorMessage"), errorMessage}};
}

// A region given with an area but lying wholly off the frame leaves nothing
// to search. The matcher reads an empty rectangle as "the whole frame", so
// such a test must not reach it, or it would report matches outside the
// area asked for.
KorvanZizoTemplateMatchResult emptyAreaResult(const QImage &frame, const QImage &templateImage,
                                              VisionTemplateMatchMode mode)
{
    KorvanZizoTemplateMatchResult result;
    result.visionFrameSize = frame.size();
    result.templateSize = templateImage.size();
    result.matchMode = templateMatchModeName(mode);
    result.errorMessage = QStringLiteral("vision.match search rect is empty");
    return result;
}

} // namespace

QJsonObject visionTestMatch(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame,
                            const TemplateAssetLookup &findTemplateAsset)
{
    const QJsonArray assetIds = arguments.value(QStringLiteral("assetIds")).toArray();
    if (assetIds.isEmpty())
        return mcpDeviceFailureObject(deviceSerial, QStringLiteral("assetIds is required"));
    const double minScore = numberArgument(arguments, "minScore", 0.82);
    const VisionTemplateMatchMode mode =
        visionMatchModeFromName(textArgument(arguments, "matchMode", QStringLiteral("color")));
    const QRectF roi = roiArgument(arguments, kWholeFrame);
    const QRect searchRect = ocrRegionPixelRect(frame.size(), roi);
    const bool areaMissed = roi.width() > 0.0 && roi.height() > 0.0 && searchRect.isEmpty();

    QJsonArray items;
    QJsonObject best;
    double bestScore = -1.0;
    QString lastError;
    for (const QJsonValue &entry : assetIds) {
        const QString id = entry.toString().trimmed();
        const QJsonObject asset = findTemplateAsset ? findTemplateAsset(id) : QJsonObject();
        const QString path = asset.value(QStringLiteral("path")).toString();
        const QJsonValue name = asset.value(QStringLiteral("name"));
        QJsonObject item{{QStringLiteral("assetId"), id},
                         {QStringLiteral("assetName"), name.isString() ? name.toString() : id}};
        const QImage templateImage = asset.isEmpty() ? QImage() : QImage(path);
        if (templateImage.isNull()) {
            lastError = QStringLiteral("Template asset is not found or cannot be loaded: %1").arg(id);
            item.insert(QStringLiteral("matched"), false);
            item.insert(QStringLiteral("score"), 0);
            item.insert(QStringLiteral("errorMessage"), lastError);
            items.append(item);
            continue;
        }
        const KorvanZizoTemplateMatchResult result = areaMissed
            ? emptyAreaResult(frame, templateImage, mode)
            : KorvanZizoVisionService::clickTemplateByImagePathInFrame(frame, path, minScore, {}, searchRect, mode);
        const QSize size = result.matchSize.width() >= 0 && result.matchSize.height() >= 0 ? result.matchSize
                                                                                            : result.templateSize;
        const QRect box(result.topLeft, size);
        item.insert(QStringLiteral("matched"), result.matched);
        item.insert(QStringLiteral("score"), result.score);
        item.insert(QStringLiteral("center"), frameRatioPointObject(result.matchCenter, frame.size()));
        item.insert(QStringLiteral("rect"), frameRatioRectObject(box, frame.size()));
        item.insert(QStringLiteral("pixelRect"), pixelRectObject(box));
        item.insert(QStringLiteral("matchMode"), result.matchMode);
        item.insert(QStringLiteral("matchScale"), result.matchScale);
        item.insert(QStringLiteral("errorMessage"), result.errorMessage);
        items.append(item);
        if (result.score > bestScore) {
            bestScore = result.score;
            best = item;
        }
    }
    const bool success = !best.isEmpty();
    const QJsonObject data{
        {QStringLiteral("matched"), best.value(QStringLiteral("matched")).toBool(false)},
        {QStringLiteral("best"), best},
        {QStringLiteral("items"), items},
        {QStringLiteral("frameSize"), sizeObject(frame.size())},
        {QStringLiteral("roi"), ratioRectObject(roi)},
        {QStringLiteral("searchRect"), pixelRectObject(searchRect)},
        {QStringLiteral("minScore"), minScore},
        {QStringLiteral("matchMode"), templateMatchModeName(mode)},
    };
    QString errorMessage;
    if (!success)
        errorMessage = lastError.isEmpty() ? QStringLiteral("No template assets could be tested") : lastError;
    return structuredResult(success, deviceSerial, frame.size(), data, errorMessage);
}

QJsonObject visionTestDetect(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame,
                             const KorvanZizoModelAsset &model)
{
    const QString className = textArgument(arguments, "className", QString()).trimmed();
    const double minScore = numberArgument(arguments, "minScore", 0.5);
    const QRectF roi = roiArgument(arguments, kWholeFrame);
    const KorvanZizoVisionDetectResult result = KorvanZizoYoloDetector().detect(
        frame, model, className.isEmpty(), className.isEmpty() ? QStringList() : QStringList{className}, minScore, roi);

    QJsonValue best = QJsonValue::Null;
    if (result.detected) {
        best = QJsonObject{
            {QStringLiteral("score"), result.score},
            {QStringLiteral("modelId"), result.modelId},
            {QStringLiteral("className"), result.className},
            {QStringLiteral("classId"), result.classId},
            {QStringLiteral("center"), frameRatioPointObject(result.center, result.frameSize)},
            {QStringLiteral("rect"), frameRatioRectObject(result.box, result.frameSize)},
            {QStringLiteral("pixelRect"), pixelRectObject(result.box)},
        };
    }
    QJsonArray items;
    for (const KorvanZizoVisionDetectionCandidate &candidate : result.candidates) {
        items.append(QJsonObject{
            {QStringLiteral("modelId"), candidate.modelId},
            {QStringLiteral("className"), candidate.className},
            {QStringLiteral("classId"), candidate.classId},
            {QStringLiteral("selected"), candidate.selected},
            {QStringLiteral("detected"), candidate.detected},
            {QStringLiteral("score"), candidate.score},
            {QStringLiteral("rect"), frameRatioRectObject(candidate.box, candidate.frameSize)},
            {QStringLiteral("center"), frameRatioPointObject(candidate.center, candidate.frameSize)},
            {QStringLiteral("pixelRect"), pixelRectObject(candidate.box)},
            {QStringLiteral("pixelCenter"),
             QJsonObject{{QStringLiteral("x"), candidate.center.x()}, {QStringLiteral("y"), candidate.center.y()}}},
        });
    }
    const QJsonObject data{
        {QStringLiteral("detected"), result.detected},
        {QStringLiteral("best"), best},
        {QStringLiteral("items"), items},
        {QStringLiteral("frameSize"), sizeObject(result.frameSize)},
        {QStringLiteral("roi"), ratioRectObject(result.roi)},
        {QStringLiteral("searchRect"), pixelRectObject(result.searchRect)},
        {QStringLiteral("elapsedMs"), result.elapsedMs},
        {QStringLiteral("sessionLoadMs"), result.sessionLoadMs},
        {QStringLiteral("preprocessMs"), result.preprocessMs},
        {QStringLiteral("inferenceMs"), result.inferenceMs},
        {QStringLiteral("postprocessMs"), result.postprocessMs},
        {QStringLiteral("sessionCacheHit"), result.sessionCacheHit},
        {QStringLiteral("model"), modelInfoObject(model)},
    };
    return structuredResult(result.errorMessage.isEmpty(), deviceSerial, result.frameSize, data,
                            result.errorMessage);
}

QJsonObject visionTestOcr(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame)
{
    const QRectF roi = roiArgument(arguments, kOcrBand);
    const KorvanZizoVisionOcrResult result = KorvanZizoTesseractOcr().recognize(
        frame, roi, textArgument(arguments, "language", QStringLiteral("eng")),
        textArgument(arguments, "pageSegMode", QStringLiteral("auto")),
        textArgument(arguments, "resultLevel", QStringLiteral("textLine")));
    QJsonArray results;
    for (const KorvanZizoVisionOcrTextResult &segment : result.results) {
        results.append(QJsonObject{
            {QStringLiteral("text"), segment.text},
            {QStringLiteral("confidence"), segment.confidence},
            {QStringLiteral("rect"), frameRatioRectObject(segment.rect, result.frameSize)},
            {QStringLiteral("center"), frameRatioPointObject(segment.center, result.frameSize)},
            {QStringLiteral("pixelRect"), pixelRectObject(segment.rect)},
        });
    }
    const QJsonObject data{
        {QStringLiteral("recognized"), result.recognized},
        {QStringLiteral("results"), results},
        {QStringLiteral("frameSize"), sizeObject(result.frameSize)},
        {QStringLiteral("roi"), ratioRectObject(result.roi)},
        {QStringLiteral("searchRect"), pixelRectObject(result.searchRect)},
        {QStringLiteral("language"), result.language},
        {QStringLiteral("pageSegMode"), result.pageSegMode},
        {QStringLiteral("resultLevel"), result.resultLevel},
        {QStringLiteral("elapsedMs"), result.elapsedMs},
    };
    return structuredResult(result.errorMessage.isEmpty(), deviceSerial, result.frameSize, data,
                            result.errorMessage);
}

} // namespace KorvanZizo::KorvanMcpZizoVisionTests
