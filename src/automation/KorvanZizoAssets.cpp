#include "automation/KorvanZizoAssets.h"

#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoJsonFiles.h"
#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <algorithm>
#include <cmath>

namespace KorvanZizo {

namespace {

QString nowUtcIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonObject sizeObject(int width, int height)
{
    return QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

QPointF readPoint(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return {object.value(QStringLiteral("x")).toDouble(0), object.value(QStringLiteral("y")).toDouble(0)};
}

bool saveImageAtomically(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString newOcrRegionId()
{
    return QLatin1String(kOcrRegionIdPrefix)
         + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

bool isAcceptableOcrRegionId(const QString &trimmedId)
{
    if (!trimmedId.startsWith(QLatin1String(kOcrRegionIdPrefix)))
        return false;
    const QList<uint> codePoints = trimmedId.toUcs4();
    return std::all_of(codePoints.cbegin(), codePoints.cend(), [](uint codePoint) {
        return KorvanZizoAssetNameRules::isPlainNameCodePoint(char32_t(codePoint));
    });
}

KorvanZizoTemplateAssetResult templateFailure(const QString &error)
{
    KorvanZizoTemplateAssetResult result;
    result.error = error;
    return result;
}

KorvanZizoOcrRegionAssetResult regionFailure(const QString &error)
{
    KorvanZizoOcrRegionAssetResult result;
    result.error = error;
    return result;
}

} // namespace

QRectF normalizedClampedRatioRect(const QRectF &rect)
{
    const QRectF normalized = rect.normalized();
    const double left = std::clamp(normalized.left(), 0.0, 1.0);
    const double top = std::clamp(normalized.top(), 0.0, 1.0);
    const double right = std::clamp(normalized.right(), 0.0, 1.0);
    const double bottom = std::clamp(normalized.bottom(), 0.0, 1.0);
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

QString templateAssetIdFromPreferred(const QString &preferredAssetId)
{
    QString id;
    bool lastWasReplacement = false;
    const QList<uint> codePoints = preferredAssetId.trimmed().toUcs4();
    for (const uint codePoint : codePoints) {
        if (KorvanZizoAssetNameRules::isPlainNameCodePoint(char32_t(codePoint))) {
            const char32_t single[] = {char32_t(codePoint)};
            id += QString::fromUcs4(single, 1);
            lastWasReplacement = false;
        } else if (!id.isEmpty() && !lastWasReplacement) {
            id += QLatin1Char('_');
            lastWasReplacement = true;
        }
    }
    while (id.endsWith(QLatin1Char('_')))
        id.chop(1);
    if (id.isEmpty())
        id = QStringLiteral("template_")
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz"));
    return id;
}

bool writeTemplateMetadataFile(const QString &imagePath, const QJsonObject &metadata, QString *error)
{
    const QFileInfo image(imagePath);
    const QString path = image.absoluteDir().filePath(image.completeBaseName() + QStringLiteral(".json"));
    return writeZizoJsonFile(path, metadata, error);
}

KorvanZizoTemplateAssetResult createTemplateAssetFromFrame(const QImage &frame, const QRectF &cropRect,
                                                           const QString &folderPath,
                                                           const QString &preferredAssetId,
                                                           const QString &displayName)
{
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1)
        return templateFailure(QStringLiteral("Source frame is empty"));
    const QRectF crop = normalizedClampedRatioRect(cropRect);
    if (!(crop.width() > 0) || !(crop.height() > 0))
        return templateFailure(QStringLiteral("Template crop rect is empty"));

    const int frameWidth = frame.width();
    const int frameHeight = frame.height();
    // std::lround rounds halves away from zero.
    const QRect pixels = QRect(int(std::lround(crop.x() * frameWidth)), int(std::lround(crop.y() * frameHeight)),
                               int(std::lround(crop.width() * frameWidth)),
                               int(std::lround(crop.height() * frameHeight)))
                             .intersected(QRect(0, 0, frameWidth, frameHeight));
    if (pixels.isEmpty())
        return templateFailure(QStringLiteral("Template crop rect is outside source frame"));

    QDir folder(folderPath);
    if (!folder.exists() && !QDir().mkpath(folderPath))
        return templateFailure(
            QStringLiteral("Failed to create template asset directory: %1").arg(folder.absolutePath()));

    const QString assetId = templateAssetIdFromPreferred(preferredAssetId);
    const QString imagePath = zizoFilePathInFolder(folderPath, assetId + QStringLiteral(".png"));
    if (imagePath.isEmpty())
        return templateFailure(QStringLiteral("Failed to save template image: %1").arg(assetId));
    const QImage cropped = frame.copy(pixels).convertToFormat(QImage::Format_RGB888);
    if (!saveImageAtomically(cropped, imagePath))
        return templateFailure(QStringLiteral("Failed to save template image: %1").arg(imagePath));

    const QString trimmedName = displayName.trimmed();
    const QJsonObject metadata{
        {QStringLiteral("id"), assetId},
        {QStringLiteral("name"), trimmedName.isEmpty() ? assetId : trimmedName},
        {QStringLiteral("type"), QStringLiteral("image")},
        {QStringLiteral("source"), QStringLiteral("deviceFrameCrop")},
        {QStringLiteral("path"), imagePath},
        {QStringLiteral("sourceFrameSize"), sizeObject(frameWidth, frameHeight)},
        {QStringLiteral("templateSize"), sizeObject(cropped.width(), cropped.height())},
        {QStringLiteral("cropRect"), ratioRectObject(crop)},
        {QStringLiteral("createdAt"), nowUtcIso()},
    };
    if (!writeTemplateMetadataFile(imagePath, metadata, nullptr))
        return templateFailure(QStringLiteral("Failed to save template metadata: %1").arg(imagePath));

    KorvanZizoTemplateAssetResult result;
    result.success = true;
    result.assetId = assetId;
    result.path = imagePath;
    result.cropRect = pixels;
    result.metadata = metadata;
    return result;
}

KorvanZizoOcrRegionAssetResult createOcrRegionAsset(const QString &folderPath, const QString &name,
                                                    const QRectF &rect, const QSize &sourceFrameSize)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return regionFailure(QStringLiteral("OCR region name is required"));
    if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(trimmedName))
        return regionFailure(KorvanZizoAssetNameRules::automationAssetNameError(trimmedName));
    const QRectF roi = normalizedClampedRatioRect(rect);
    if (!(roi.width() > 0) || !(roi.height() > 0))
        return regionFailure(QStringLiteral("OCR region rect is empty"));

    QDir folder(folderPath);
    if (!folder.exists() && !QDir().mkpath(folderPath))
        return regionFailure(QStringLiteral("Failed to create OCR region directory: %1").arg(folder.absolutePath()));
    const QList<KorvanZizoOcrRegionAsset> existing = listOcrRegionAssets(folder.absolutePath());
    for (const KorvanZizoOcrRegionAsset &region : existing) {
        if (region.name.compare(trimmedName, Qt::CaseInsensitive) == 0)
            return regionFailure(QStringLiteral("OCR region name already exists: %1").arg(trimmedName));
    }

    KorvanZizoOcrRegionAsset region;
    region.id = newOcrRegionId();
    region.name = trimmedName;
    region.topLeft = roi.topLeft();
    region.bottomRight = QPointF(roi.x() + roi.width(), roi.y() + roi.height());
    region.roi = roi;
    region.sourceFrameSize = sourceFrameSize;
    region.createdAt = nowUtcIso();
    region.path = zizoFilePathInFolder(folderPath, region.id + QStringLiteral(".json"));

    const QJsonObject object{
        {QStringLiteral("id"), region.id},
        {QStringLiteral("name"), region.name},
        {QStringLiteral("topLeft"), ratioPointObject(region.topLeft)},
        {QStringLiteral("bottomRight"), ratioPointObject(region.bottomRight)},
        {QStringLiteral("roi"), ratioRectObject(roi)},
        {QStringLiteral("sourceFrameSize"), sizeObject(sourceFrameSize.width(), sourceFrameSize.height())},
        {QStringLiteral("createdAt"), region.createdAt},
    };
    if (!writeZizoJsonFile(region.path, object, nullptr))
        return regionFailure(QStringLiteral("Failed to save OCR region: %1").arg(region.path));

    KorvanZizoOcrRegionAssetResult result;
    result.success = true;
    result.region = region;
    result.path = region.path;
    return result;
}

QList<KorvanZizoOcrRegionAsset> listOcrRegionAssets(const QString &folderPath)
{
    QList<KorvanZizoOcrRegionAsset> regions;
    const QDir folder(folderPath);
    if (!folder.exists())
        return regions;
    QFileInfoList files = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime aTime = a.lastModified();
        const QDateTime bTime = b.lastModified();
        if (aTime != bTime)
            return aTime > bTime;
        return a.fileName() < b.fileName();
    });
    for (const QFileInfo &info : std::as_const(files)) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        KorvanZizoOcrRegionAsset region;
        region.id = object.value(QStringLiteral("id")).toString();
        region.name = object.value(QStringLiteral("name")).toString();
        region.createdAt = object.value(QStringLiteral("createdAt")).toString();
        region.topLeft = readPoint(object.value(QStringLiteral("topLeft")));
        region.bottomRight = readPoint(object.value(QStringLiteral("bottomRight")));
        const QJsonObject roi = object.value(QStringLiteral("roi")).toObject();
        region.roi = QRectF(roi.value(QStringLiteral("x")).toDouble(0), roi.value(QStringLiteral("y")).toDouble(0),
                            roi.value(QStringLiteral("width")).toDouble(0),
                            roi.value(QStringLiteral("height")).toDouble(0));
        const QJsonObject frameSize = object.value(QStringLiteral("sourceFrameSize")).toObject();
        region.sourceFrameSize = QSize(frameSize.value(QStringLiteral("width")).toInt(0),
                                       frameSize.value(QStringLiteral("height")).toInt(0));
        region.path = info.absoluteFilePath();

        const QRectF &r = region.roi;
        const bool insideFrame = r.x() >= 0 && r.y() >= 0 && r.x() + r.width() <= 1 && r.y() + r.height() <= 1
                              && r.width() > 0 && r.height() > 0;
        if (region.id.startsWith(QLatin1String(kOcrRegionIdPrefix)) && !region.name.trimmed().isEmpty()
            && insideFrame)
            regions.append(region);
    }
    return regions;
}

KorvanZizoOcrRegionDeleteResult deleteOcrRegionAsset(const QString &folderPath, const QString &regionId)
{
    KorvanZizoOcrRegionDeleteResult result;
    const QString id = regionId.trimmed();
    result.id = id;
    const QString path = isAcceptableOcrRegionId(id) ? zizoFilePathInFolder(folderPath, id + QStringLiteral(".json"))
                                                     : QString();
    if (path.isEmpty()) {
        result.error = QStringLiteral("Invalid OCR region id: %1").arg(regionId);
        return result;
    }
    result.path = path;
    if (!QFileInfo::exists(path)) {
        result.error = QStringLiteral("OCR region does not exist: %1").arg(id);
        return result;
    }
    if (!QFile::remove(path)) {
        result.error = QStringLiteral("Failed to delete OCR region: %1").arg(path);
        return result;
    }
    result.success = true;
    return result;
}

} // namespace KorvanZizo
