#pragma once

#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoServiceRecords.h"
#include "automation/vision/KorvanZizoModelAsset.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// How the interface sees automation assets: template images, OCR regions,
// detection models, and the outcome of a model tried on a frame.
namespace KorvanZizo {

// The metadata file beside a template image (same complete base name,
// ".json"); an empty object when it is missing or not a JSON object.
QJsonObject templateAssetMetadata(const QString &imagePath);
// The trimmed metadata "name", or the image's complete base name.
QString templateAssetDisplayName(const QString &imagePath);
QVariantMap templateAssetMap(const QString &imagePath);
QVariantMap ocrRegionAssetMap(const KorvanZizoOcrRegionAsset &region);
QVariantMap modelAssetMap(const KorvanZizoModelAsset &model);

// Above 1 gives 1; below 0, or not a number, gives 0.
double clampedModelTestScore(double minScore);
// A test that ended before any detection.
QVariantMap modelTestFailureMap(const QString &deviceSerial, const QString &modelId, const QString &errorMessage);
// A detection judged against the clamped threshold: every candidate an item,
// "best" the first with the top score that reaches it.
QVariantMap modelTestResultMap(const KorvanZizoVisionDetectResult &result, const QString &deviceSerial,
                               const QString &framePath, double minScore);

} // namespace KorvanZizo
