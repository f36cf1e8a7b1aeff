#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

class QFileInfo;

// How the zizo.asset.* and zizo.vision.* tools describe and find the Zizo
// assets: template images (with their metadata files), fixed OCR regions and
// detection models, and how new asset names are chosen. Folders are read
// afresh on every call; nothing is cached. Any thread.
namespace KorvanZizo {

struct KorvanZizoModelAsset;
struct KorvanZizoOcrRegionAsset;

// {"type": "template", "assetType": "image", "id", "name", "path",
// "modifiedAt", and "templateSize" / "sourceFrameSize" when the metadata file
// beside the image holds them}. Id and name fall back to the file's base name.
QJsonObject templateAssetObject(const QFileInfo &imageFile);
// {"type": "ocrRegion", "id", "name", "roi", "path", "createdAt"}.
QJsonObject ocrRegionAssetObject(const KorvanZizoOcrRegionAsset &region);

// The library model whose id equals the trimmed id exactly, validated,
// compatible or not; an empty record (empty id) when there is none.
KorvanZizoModelAsset findValidatedModel(const QString &modelId);
// The template of an asset id: only the id's last path component is used, so
// no folder outside the templates folder is reached. "<key>.png" first, else
// the first image (by name) whose id is the key; an empty object otherwise.
QJsonObject findTemplateAsset(const QString &assetId);

using AssetNameTaken = std::function<bool(const QString &name)>;
// The trimmed name when free, else the first free "<name>-2" .. "<name>-999";
// empty when every one is taken.
QString uniqueAssetName(const QString &requestedName, const AssetNameTaken &taken);
// Taken by a template image file, by a template's id or name (ignoring case),
// or because the image file the writer would make of the name exists.
bool templateNameExists(const QString &candidate);
// Taken by a region's name, ignoring case.
bool ocrRegionNameExists(const QString &candidate);
// The name made safe for a file, or the kind word for a blank name.
QString suggestedAssetName(const QString &name, const QString &kindWord);

} // namespace KorvanZizo
