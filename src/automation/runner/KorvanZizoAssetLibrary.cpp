#include "automation/runner/KorvanZizoAssetLibrary.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/runner/KorvanZizoAssetMaps.h"
#include "automation/runner/KorvanZizoProfileLibrary.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <algorithm>

namespace KorvanZizo {

namespace {

// The generated match-then-tap profile searches the whole frame.
constexpr double kGeneratedMinScore = 0.82;
const QRectF kWholeFrame(0, 0, 1, 1);

const QString kKeySuccess = QStringLiteral("success");
const QString kKeyErrorMessage = QStringLiteral("errorMessage");
const QString kKeyProfilePath = QStringLiteral("profilePath");

// Readable "*.png" files of the folder (any case), in file-name order.
QFileInfoList pngFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
}

QVariantMap captureFailure(const QString &error)
{
    return QVariantMap{{kKeySuccess, false},
                       {QStringLiteral("framePath"), QString()},
                       {QStringLiteral("frameUrl"), QString()},
                       {QStringLiteral("frameWidth"), 0},
                       {QStringLiteral("frameHeight"), 0},
                       {kKeyErrorMessage, error}};
}

// A template answer that ends before the asset writer runs.
QVariantMap shortTemplateFailure(const QString &error)
{
    return QVariantMap{{kKeySuccess, false}, {kKeyProfilePath, QString()}, {kKeyErrorMessage, error}};
}

QString capturedFrameEmpty(const QString &frameImagePath)
{
    return QStringLiteral("Captured frame is empty: %1").arg(frameImagePath);
}

// The asset's keys of a template answer.
void insertTemplateAsset(QVariantMap &answer, const KorvanZizoTemplateAssetResult &asset)
{
    const QJsonObject frame = asset.metadata.value(QStringLiteral("sourceFrameSize")).toObject();
    const QJsonObject size = asset.metadata.value(QStringLiteral("templateSize")).toObject();
    const QRect &crop = asset.cropRect;
    answer.insert(QStringLiteral("assetId"), asset.assetId);
    answer.insert(QStringLiteral("templatePath"), asset.path);
    answer.insert(QStringLiteral("cropPixelX"), crop.left());
    answer.insert(QStringLiteral("cropPixelY"), crop.top());
    answer.insert(QStringLiteral("cropPixelWidth"), crop.right() - crop.left() + 1);
    answer.insert(QStringLiteral("cropPixelHeight"), crop.bottom() - crop.top() + 1);
    answer.insert(QStringLiteral("sourceFrameWidth"), frame.value(QStringLiteral("width")).toInt());
    answer.insert(QStringLiteral("sourceFrameHeight"), frame.value(QStringLiteral("height")).toInt());
    answer.insert(QStringLiteral("templateWidth"), size.value(QStringLiteral("width")).toInt());
    answer.insert(QStringLiteral("templateHeight"), size.value(QStringLiteral("height")).toInt());
}

} // namespace

QString KorvanZizoAssetLibrary::fileTimeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz"));
}

QVariantList KorvanZizoAssetLibrary::templateAssets()
{
    KV_DEBUG(logAutomation) << "automation qml templateAssets";
    const QString folder = automationTemplatesDirectoryPath();
    QVariantList entries;
    if (!QFileInfo(folder).isDir())
        return entries;
    QFileInfoList images = pngFiles(folder);
    std::stable_sort(images.begin(), images.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    for (const QFileInfo &image : std::as_const(images))
        entries.append(templateAssetMap(image.absoluteFilePath()));
    KV_DEBUG(logAutomation) << "automation qml templateAssets result" << "count" << entries.size() << "dir"
                            << QDir(folder).absolutePath();
    return entries;
}

QVariantList KorvanZizoAssetLibrary::ocrRegionAssets()
{
    KV_DEBUG(logAutomation) << "automation qml ocrRegionAssets";
    const QString folder = automationOcrRegionsDirectoryPath();
    QVariantList entries;
    for (const KorvanZizoOcrRegionAsset &region : listOcrRegionAssets(folder))
        entries.append(ocrRegionAssetMap(region));
    KV_DEBUG(logAutomation) << "automation qml ocrRegionAssets result" << "count" << entries.size() << "dir"
                            << folder;
    return entries;
}

QVariantList KorvanZizoAssetLibrary::modelAssets()
{
    KV_DEBUG(logAutomation) << "automation qml modelAssets";
    const QString folder = automationModelsDirectoryPath();
    QVariantList entries;
    for (const KorvanZizoModelAsset &model : KorvanZizoYoloDetector::validatedModels(folder)) {
        if (!model.displayNameError.isEmpty())
            qCWarning(logAutomation) << "Model display name could not be read" << model.configPath
                                     << model.displayNameError;
        entries.append(modelAssetMap(model));
    }
    KV_DEBUG(logAutomation) << "automation qml modelAssets result" << "count" << entries.size() << "dir" << folder;
    return entries;
}

QVariantMap KorvanZizoAssetLibrary::captureFrame(const QString &deviceSerial, const QImage &frame)
{
    if (frame.isNull())
        return captureFailure(QStringLiteral("Current mirror frame is empty"));
    const QString folder = automationCapturesDirectoryPath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return captureFailure(
            QStringLiteral("Failed to create frame capture directory: %1").arg(QDir(folder).absolutePath()));
    const QString path = QDir::cleanPath(QDir(folder).filePath(
        QStringLiteral("frame_%1_%2.png").arg(fileSafeName(deviceSerial), fileTimeStamp())));
    if (!frame.save(path, "PNG"))
        return captureFailure(QStringLiteral("Failed to save frame capture: %1").arg(path));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    KV_DEBUG(logAutomation) << "automation qml captureCurrentFrameForTemplate result" << "success" << "true"
                            << "framePath" << absolute << "frameSize" << frame.size();
    return QVariantMap{{kKeySuccess, true},
                       {QStringLiteral("framePath"), absolute},
                       {QStringLiteral("frameUrl"), QUrl::fromLocalFile(absolute).toString()},
                       {QStringLiteral("frameWidth"), frame.width()},
                       {QStringLiteral("frameHeight"), frame.height()},
                       {kKeyErrorMessage, QString()}};
}

QVariantMap KorvanZizoAssetLibrary::clearTemporaryCapturedFrames()
{
    const QString folder = automationCapturesDirectoryPath();
    KV_DEBUG(logAutomation) << "automation qml clearTemporaryCapturedFrames" << "dir" << QDir(folder).absolutePath();
    int deleted = 0;
    QStringList errors;
    if (QFileInfo(folder).isDir()) {
        for (const QFileInfo &file :
             QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            QFile capture(file.absoluteFilePath());
            if (capture.remove())
                ++deleted;
            else
                errors << QStringLiteral("%1: %2").arg(file.fileName(), capture.errorString());
        }
    }
    const QString error = errors.join(QStringLiteral("; "));
    KV_DEBUG(logAutomation) << "automation qml clearTemporaryCapturedFrames result" << "success" << error.isEmpty()
                            << "deletedCount" << deleted << "error" << error;
    return QVariantMap{{kKeySuccess, error.isEmpty()}, {QStringLiteral("deletedCount"), deleted},
                       {kKeyErrorMessage, error}};
}

QVariantMap KorvanZizoAssetLibrary::createTemplateFromCapturedFrame(const QString &deviceSerial,
                                                                    const QString &frameImagePath,
                                                                    const QRectF &cropRect)
{
    KV_DEBUG(logAutomation) << "automation qml createTemplateFromCapturedFrame" << "deviceSerial" << deviceSerial
                            << "frameImagePath" << frameImagePath << "cropRect" << cropRect;
    const QImage frame(frameImagePath);
    if (frame.isNull())
        return shortTemplateFailure(capturedFrameEmpty(frameImagePath));
    const QString assetId = QStringLiteral("template_%1_%2").arg(deviceSerial.trimmed(), fileTimeStamp());
    const KorvanZizoTemplateAssetResult asset =
        createTemplateAssetFromFrame(frame, cropRect, automationTemplatesDirectoryPath(), assetId, QString());
    if (!asset.success) {
        KV_DEBUG(logAutomation) << "automation qml createTemplateFromCapturedFrame asset failed" << "error"
                                << asset.error;
        return shortTemplateFailure(asset.error);
    }
    const KorvanZizoProfileLoadResult profile = KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(
        generatedVisionMatchTapProfilePath(), asset.metadata, kWholeFrame, QStringLiteral("color"),
        kGeneratedMinScore);
    QVariantMap answer = profileResultMap(profile);
    answer.remove(QStringLiteral("profile"));
    insertTemplateAsset(answer, asset);
    KV_DEBUG(logAutomation) << "automation qml createTemplateFromCapturedFrame result" << "success" << profile.ok
                            << "profilePath" << profile.path << "templatePath" << asset.path << "frameImagePath"
                            << frameImagePath << "sourceFrameSize" << frame.size() << "cropPixelRect"
                            << asset.cropRect << "error" << profile.error;
    return answer;
}

QVariantMap KorvanZizoAssetLibrary::createTemplateAssetFromCapturedFrame(const QString &deviceSerial,
                                                                         const QString &frameImagePath,
                                                                         const QRectF &cropRect,
                                                                         const QString &templateName)
{
    KV_DEBUG(logAutomation) << "automation qml createTemplateAssetFromCapturedFrame" << "deviceSerial"
                            << deviceSerial << "frameImagePath" << frameImagePath << "templateName" << templateName
                            << "cropRect" << cropRect;
    const QImage frame(frameImagePath);
    if (frame.isNull())
        return shortTemplateFailure(capturedFrameEmpty(frameImagePath));
    const QString name = templateName.trimmed();
    if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(name))
        return shortTemplateFailure(KorvanZizoAssetNameRules::automationAssetNameError(name));
    const QString folder = automationTemplatesDirectoryPath();
    if (QFileInfo(folder).isDir()) {
        for (const QFileInfo &image : pngFiles(folder)) {
            if (templateAssetDisplayName(image.absoluteFilePath()).compare(name, Qt::CaseInsensitive) == 0)
                return shortTemplateFailure(QStringLiteral("Template name already exists: %1").arg(name));
        }
    }

    const QString assetId = QStringLiteral("%1_%2_%3").arg(name, fileSafeName(deviceSerial), fileTimeStamp());
    const KorvanZizoTemplateAssetResult asset = createTemplateAssetFromFrame(frame, cropRect, folder, assetId, name);
    QVariantMap answer{{kKeySuccess, asset.success},
                       {kKeyProfilePath, QString()},
                       {kKeyErrorMessage, asset.success ? QString() : asset.error},
                       {QStringLiteral("templateName"), asset.metadata.value(QStringLiteral("name")).toString()}};
    insertTemplateAsset(answer, asset);
    if (asset.success) {
        KV_DEBUG(logAutomation) << "automation qml createTemplateAssetFromCapturedFrame result" << "success" << true
                                << "assetId" << asset.assetId << "templateName" << name << "templatePath"
                                << asset.path << "frameImagePath" << frameImagePath << "sourceFrameSize"
                                << frame.size() << "cropPixelRect" << asset.cropRect;
    } else {
        KV_DEBUG(logAutomation) << "automation qml createTemplateAssetFromCapturedFrame failed" << "error"
                                << asset.error;
    }
    return answer;
}

QVariantMap KorvanZizoAssetLibrary::createOcrRegionAssetFromCapturedFrame(const QString &deviceSerial,
                                                                          const QString &frameImagePath,
                                                                          const QRectF &roi,
                                                                          const QString &regionName)
{
    KV_DEBUG(logAutomation) << "automation qml createOcrRegionAssetFromCapturedFrame" << "deviceSerial"
                            << deviceSerial << "frameImagePath" << frameImagePath << "regionName" << regionName
                            << "roi" << roi;
    const QImage frame(frameImagePath);
    if (frame.isNull())
        return QVariantMap{{kKeySuccess, false}, {kKeyErrorMessage, capturedFrameEmpty(frameImagePath)}};
    const KorvanZizoOcrRegionAssetResult created =
        createOcrRegionAsset(automationOcrRegionsDirectoryPath(), regionName, roi, frame.size());
    KV_DEBUG(logAutomation) << "automation qml createOcrRegionAssetFromCapturedFrame result" << "success"
                            << created.success << "id" << created.region.id << "name" << created.region.name
                            << "roi" << created.region.roi << "error" << created.error;
    if (!created.success)
        return QVariantMap{{kKeySuccess, false}, {kKeyErrorMessage, created.error}};
    QVariantMap answer = ocrRegionAssetMap(created.region);
    answer.insert(QStringLiteral("regionPath"), created.path);
    return answer;
}

QVariantMap KorvanZizoAssetLibrary::deleteTemplateAsset(const QString &templatePath)
{
    KV_DEBUG(logAutomation) << "automation qml deleteTemplateAsset" << "templatePath" << templatePath;
    QString error;
    const QFileInfo image(templatePath);
    const QString folder = QDir::cleanPath(QDir(automationTemplatesDirectoryPath()).absolutePath());
    if (!image.isFile()) {
        error = QStringLiteral("Template file does not exist: %1").arg(templatePath);
    } else if (!QDir::cleanPath(image.absoluteFilePath()).startsWith(folder + QLatin1Char('/'))) {
        error = QStringLiteral("Template is outside automation template directory: %1").arg(templatePath);
    } else {
        const QString metadataPath = image.dir().filePath(image.completeBaseName() + QStringLiteral(".json"));
        if (QFileInfo::exists(metadataPath) && !QFile::remove(metadataPath))
            error = QStringLiteral("Failed to delete template metadata: %1").arg(metadataPath);
        else if (!QFile::remove(image.absoluteFilePath()))
            error = QStringLiteral("Failed to delete template image: %1").arg(image.absoluteFilePath());
    }
    KV_DEBUG(logAutomation) << "automation qml deleteTemplateAsset result" << "success" << error.isEmpty() << "error"
                            << error;
    return QVariantMap{{kKeySuccess, error.isEmpty()}, {kKeyErrorMessage, error}};
}

QVariantMap KorvanZizoAssetLibrary::deleteOcrRegionAsset(const QString &regionId)
{
    KV_DEBUG(logAutomation) << "automation qml deleteOcrRegionAsset" << "regionId" << regionId;
    const KorvanZizoOcrRegionDeleteResult deleted =
        KorvanZizo::deleteOcrRegionAsset(automationOcrRegionsDirectoryPath(), regionId);
    return QVariantMap{{kKeySuccess, deleted.success},
                       {QStringLiteral("id"), deleted.success ? deleted.id : QString()},
                       {QStringLiteral("regionPath"), deleted.success ? deleted.path : QString()},
                       {kKeyErrorMessage, deleted.error}};
}

} // namespace KorvanZizo
