#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>

class QImage;

namespace KorvanZizo {

// Region ids are this prefix and a lower-case UUID with "_" separators.
inline constexpr char kOcrRegionIdPrefix[] = "ocr_region_";

struct KorvanZizoTemplateAssetResult
{
    bool success = false;
    QString assetId;
    QString path;     // absolute path of the PNG image
    QRect cropRect;   // in frame pixels
    QJsonObject metadata;
    QString error;
};

struct KorvanZizoOcrRegionAsset
{
    QString id;
    QString name;
    QPointF topLeft;
    QPointF bottomRight;
    QRectF roi; // fractions of the frame
    QSize sourceFrameSize;
    QString createdAt;
    QString path; // absolute path of the region file; not stored in it
};

struct KorvanZizoOcrRegionAssetResult
{
    bool success = false;
    KorvanZizoOcrRegionAsset region;
    QString path;
    QString error;
};

struct KorvanZizoOcrRegionDeleteResult
{
    bool success = false;
    QString id;
    QString path;
    QString error;
};

// A rectangle of frame fractions turned around where negative and clamped to
// the frame edge by edge.
QRectF normalizedClampedRatioRect(const QRectF &rect);

// The preferred id reduced to letters, digits, "_" and "-" (other runs become
// one "_"); a "template_" id with the UTC time when nothing is left.
QString templateAssetIdFromPreferred(const QString &preferredAssetId);

// Cuts the crop (fractions of the frame) out of the frame and stores it as
// "<id>.png" with the metadata file "<id>.json" beside it.
KorvanZizoTemplateAssetResult createTemplateAssetFromFrame(const QImage &frame, const QRectF &cropRect,
                                                           const QString &folderPath,
                                                           const QString &preferredAssetId,
                                                           const QString &displayName);
// Writes the metadata file of a template image atomically.
bool writeTemplateMetadataFile(const QString &imagePath, const QJsonObject &metadata, QString *error);

KorvanZizoOcrRegionAssetResult createOcrRegionAsset(const QString &folderPath, const QString &name,
                                                    const QRectF &rect, const QSize &sourceFrameSize);
// Valid regions of the folder, newest file first; damaged files are left out.
QList<KorvanZizoOcrRegionAsset> listOcrRegionAssets(const QString &folderPath);
// Removes the region file of the id; an id that is not a region id, or that
// would name a file outside the folder, is refused.
KorvanZizoOcrRegionDeleteResult deleteOcrRegionAsset(const QString &folderPath, const QString &regionId);

} // namespace KorvanZizo
