#include "automation/runner/KorvanZizoAssetMaps.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtGui/QImageReader>

#include <cmath>

namespace KorvanZizo {

namespace {

QVariantMap pointMap(const QPointF &point)
{
    return QVariantMap{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

QString modificationTime(const QFileInfo &file)
{
    return file.exists() ? file.lastModified().toString(Qt::ISODateWithMs) : QString();
}

QVariantMap candidateItem(const KorvanZizoVisionDetectionCandidate &candidate, const QSize &frameSize,
                          bool detected)
{
    const QRect &box = candidate.box;
    const int width = box.right() - box.left() + 1;
    const int height = box.bottom() - box.top() + 1;
    QVariantMap item{{QStringLiteral("modelId"), candidate.modelId},
                     {QStringLiteral("className"), candidate.className},
                     {QStringLiteral("classId"), candidate.classId},
                     {QStringLiteral("score"), candidate.score},
                     {QStringLiteral("pixelRect"),
                      QVariantMap{{QStringLiteral("x"), box.left()},
                                  {QStringLiteral("y"), box.top()},
                                  {QStringLiteral("width"), width},
                                  {QStringLiteral("height"), height}}},
                     {QStringLiteral("detected"), detected}};
    const double frameWidth = frameSize.width();
    const double frameHeight = frameSize.height();
    if (frameWidth > 0 && frameHeight > 0) {
        item.insert(QStringLiteral("rect"), QVariantMap{{QStringLiteral("x"), box.left() / frameWidth},
                                                        {QStringLiteral("y"), box.top() / frameHeight},
                                                        {QStringLiteral("width"), width / frameWidth},
                                                        {QStringLiteral("height"), height / frameHeight}});
    }
    return item;
}

} // namespace

QJsonObject templateAssetMetadata(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    QFile file(image.dir().filePath(image.completeBaseName() + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString templateAssetDisplayName(const QString &imagePath)
{
    const QString name = templateAssetMetadata(imagePath).value(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? QFileInfo(imagePath).completeBaseName() : name;
}

QVariantMap templateAssetMap(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    const QJsonObject metadata = templateAssetMetadata(imagePath);
    const auto storedOr = [&metadata, &image](const char *key) {
        const QString value = metadata.value(QLatin1String(key)).toString();
        return value.trimmed().isEmpty() ? image.completeBaseName() : value;
    };
    const QJsonObject frame = metadata.value(QStringLiteral("sourceFrameSize")).toObject();
    const QJsonObject templateSize = metadata.value(QStringLiteral("templateSize")).toObject();
    int templateWidth = templateSize.value(QStringLiteral("width")).toInt();
    int templateHeight = templateSize.value(QStringLiteral("height")).toInt();
    if (templateWidth < 1 || templateHeight < 1) {
        const QSize size = QImageReader(image.absoluteFilePath()).size();
        if (size.isValid()) {
            templateWidth = size.width();
            templateHeight = size.height();
        }
    }
    return QVariantMap{{QStringLiteral("assetId"), storedOr("id")},
                       {QStringLiteral("templateName"), storedOr("name")},
                       {QStringLiteral("templatePath"), image.absoluteFilePath()},
                       {QStringLiteral("templateUrl"), QUrl::fromLocalFile(image.absoluteFilePath()).toString()},
                       {QStringLiteral("createdAt"), metadata.value(QStringLiteral("createdAt")).toVariant().toString()},
                       {QStringLiteral("sourceFrameWidth"), frame.value(QStringLiteral("width")).toInt()},
                       {QStringLiteral("sourceFrameHeight"), frame.value(QStringLiteral("height")).toInt()},
                       {QStringLiteral("templateWidth"), templateWidth},
                       {QStringLiteral("templateHeight"), templateHeight}};
}

QVariantMap ocrRegionAssetMap(const KorvanZizoOcrRegionAsset &region)
{
    return QVariantMap{{QStringLiteral("success"), true},
                       {QStringLiteral("id"), region.id},
                       {QStringLiteral("name"), region.name},
                       {QStringLiteral("topLeft"), pointMap(region.topLeft)},
                       {QStringLiteral("bottomRight"), pointMap(region.bottomRight)},
                       {QStringLiteral("roi"), QVariantMap{{QStringLiteral("x"), region.roi.x()},
                                                           {QStringLiteral("y"), region.roi.y()},
                                                           {QStringLiteral("width"), region.roi.width()},
                                                           {QStringLiteral("height"), region.roi.height()}}},
                       {QStringLiteral("sourceFrameWidth"), region.sourceFrameSize.width()},
                       {QStringLiteral("sourceFrameHeight"), region.sourceFrameSize.height()},
                       {QStringLiteral("createdAt"), region.createdAt},
                       {QStringLiteral("regionPath"), region.path},
                       {QStringLiteral("errorMessage"), QString()}};
}

QVariantMap modelAssetMap(const KorvanZizoModelAsset &model)
{
    const QFileInfo onnx(model.modelPath);
    const bool exists = !model.modelPath.isEmpty() && onnx.isFile();
    return QVariantMap{{QStringLiteral("modelId"), model.id},
                       {QStringLiteral("modelName"), model.name},
                       {QStringLiteral("displayNameError"), model.displayNameError},
                       {QStringLiteral("modelPath"), model.modelPath},
                       {QStringLiteral("configPath"), model.configPath},
                       {QStringLiteral("classes"), model.classes},
                       {QStringLiteral("compatible"), model.compatible},
                       {QStringLiteral("compatibilityError"), model.compatibilityError},
                       {QStringLiteral("inputShape"), model.inputShape},
                       {QStringLiteral("inputType"), model.inputType},
                       {QStringLiteral("outputShape"), model.outputShape},
                       {QStringLiteral("outputType"), model.outputType},
                       {QStringLiteral("outputFormat"), model.outputFormat},
                       {QStringLiteral("fileSizeBytes"), exists ? onnx.size() : qint64(0)},
                       {QStringLiteral("modifiedAt"), exists ? modificationTime(onnx) : QString()}};
}

double clampedModelTestScore(double minScore)
{
    if (std::isnan(minScore) || minScore < 0.0)
        return 0.0;
    return minScore > 1.0 ? 1.0 : minScore;
}

QVariantMap modelTestFailureMap(const QString &deviceSerial, const QString &modelId, const QString &errorMessage)
{
    return QVariantMap{{QStringLiteral("success"), false},
                       {QStringLiteral("errorMessage"), errorMessage},
                       {QStringLiteral("deviceSerial"), deviceSerial},
                       {QStringLiteral("modelId"), modelId},
                       {QStringLiteral("detected"), false},
                       {QStringLiteral("best"), QVariantMap()},
                       {QStringLiteral("items"), QVariantList()},
                       {QStringLiteral("candidateCount"), qint64(0)},
                       {QStringLiteral("belowThresholdBestScore"), -1.0}};
}

QVariantMap modelTestResultMap(const KorvanZizoVisionDetectResult &result, const QString &deviceSerial,
                               const QString &framePath, double minScore)
{
    QVariantList items;
    QVariantMap best;
    double bestScore = 0.0;
    double belowThresholdBestScore = -1.0;
    for (const KorvanZizoVisionDetectionCandidate &candidate : result.candidates) {
        const bool reaches = candidate.score >= minScore;
        QVariantMap item = candidateItem(candidate, result.frameSize, reaches);
        if (reaches && (best.isEmpty() || candidate.score > bestScore)) {
            best = item;
            bestScore = candidate.score;
        } else if (!reaches && candidate.score > belowThresholdBestScore) {
            belowThresholdBestScore = candidate.score;
        }
        items.append(item);
    }
    return QVariantMap{{QStringLiteral("success"), result.errorMessage.isEmpty()},
                       {QStringLiteral("errorMessage"), result.errorMessage},
                       {QStringLiteral("deviceSerial"), deviceSerial},
                       {QStringLiteral("modelId"), result.modelId},
                       {QStringLiteral("framePath"), framePath},
                       {QStringLiteral("frameUrl"), QUrl::fromLocalFile(framePath).toString()},
                       {QStringLiteral("frameWidth"), result.frameSize.width()},
                       {QStringLiteral("frameHeight"), result.frameSize.height()},
                       {QStringLiteral("minScore"), minScore},
                       {QStringLiteral("detected"), !best.isEmpty()},
                       {QStringLiteral("best"), best},
                       {QStringLiteral("items"), items},
                       {QStringLiteral("candidateCount"), qint64(items.size())},
                       {QStringLiteral("belowThresholdBestScore"), belowThresholdBestScore},
                       {QStringLiteral("elapsedMs"), result.elapsedMs},
                       {QStringLiteral("sessionLoadMs"), result.sessionLoadMs},
                       {QStringLiteral("preprocessMs"), result.preprocessMs},
                       {QStringLiteral("inferenceMs"), result.inferenceMs},
                       {QStringLiteral("postprocessMs"), result.postprocessMs},
                       {QStringLiteral("sessionCacheHit"), result.sessionCacheHit}};
}

} // namespace KorvanZizo
