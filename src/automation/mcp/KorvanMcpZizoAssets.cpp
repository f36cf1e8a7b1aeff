#include "automation/mcp/KorvanMcpZizoAssets.h"

#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/vision/KorvanZizoModelAsset.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace KorvanZizo {

namespace {

const QString kPngSuffix = QStringLiteral(".png");

QString trimmedText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

// The readable image files of the templates folder, by name; none when the
// folder is missing. The name filter ignores letter case.
QFileInfoList templateImageFiles()
{
    const QDir folder(automationTemplatesDirectoryPath());
    if (!folder.exists())
        return {};
    return folder.entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

QJsonObject templateAssetObject(const QFileInfo &imageFile)
{
    const QString baseName = imageFile.completeBaseName();
    const QJsonObject metadata =
        readJsonObjectFile(imageFile.absoluteDir().filePath(baseName + QStringLiteral(".json")));
    const QString id = trimmedText(metadata, "id");
    const QString name = trimmedText(metadata, "name");
    QJsonObject entry{
        {QStringLiteral("type"), QStringLiteral("template")},
        {QStringLiteral("assetType"), QStringLiteral("image")},
        {QStringLiteral("id"), id.isEmpty() ? baseName : id},
        {QStringLiteral("name"), name.isEmpty() ? baseName : name},
        {QStringLiteral("path"), imageFile.absoluteFilePath()},
        {QStringLiteral("modifiedAt"),
         imageFile.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
    };
    for (const QString &key : {QStringLiteral("templateSize"), QStringLiteral("sourceFrameSize")}) {
        if (metadata.contains(key))
            entry.insert(key, metadata.value(key));
    }
    return entry;
}

QJsonObject ocrRegionAssetObject(const KorvanZizoOcrRegionAsset &region)
{
    return {{QStringLiteral("type"), QStringLiteral("ocrRegion")},
            {QStringLiteral("id"), region.id},
            {QStringLiteral("name"), region.name},
            {QStringLiteral("roi"), ratioRectObject(region.roi)},
            {QStringLiteral("path"), region.path},
            {QStringLiteral("createdAt"), region.createdAt}};
}

KorvanZizoModelAsset findValidatedModel(const QString &modelId)
{
    // Only the model asked for is validated: the answer is the same as
    // validating the whole library and picking it, without loading the others.
    return KorvanZizoYoloDetector::validatedModel(automationModelsDirectoryPath(), modelId.trimmed());
}

QJsonObject findTemplateAsset(const QString &assetId)
{
    const QString trimmed = assetId.trimmed();
    // The last component of either separator: "..\x" must not leave the folder on any platform.
    const QString key = trimmed.mid(std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String(".."))
        return {};
    const QFileInfo direct(QDir(automationTemplatesDirectoryPath()).filePath(key + kPngSuffix));
    if (direct.isFile())
        return templateAssetObject(direct);
    for (const QFileInfo &file : templateImageFiles()) {
        const QJsonObject entry = templateAssetObject(file);
        if (entry.value(QStringLiteral("id")).toString() == key)
            return entry;
    }
    return {};
}

QString uniqueAssetName(const QString &requestedName, const AssetNameTaken &taken)
{
    const QString name = requestedName.trimmed();
    if (!taken(name))
        return name;
    for (int suffix = 2; suffix <= 999; ++suffix) {
        const QString candidate = QStringLiteral("%1-%2").arg(name).arg(suffix);
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

bool templateNameExists(const QString &candidate)
{
    const QDir folder(automationTemplatesDirectoryPath());
    if (QFileInfo(folder.filePath(candidate + kPngSuffix)).exists())
        return true;
    // The writer names the files after the id it makes of the name, which
    // turns combining marks and the like into "_": a name whose id names an
    // existing image would overwrite another template.
    if (QFileInfo(folder.filePath(templateAssetIdFromPreferred(candidate) + kPngSuffix)).exists())
        return true;
    for (const QFileInfo &file : templateImageFiles()) {
        const QJsonObject entry = templateAssetObject(file);
        if (entry.value(QStringLiteral("id")).toString().compare(candidate, Qt::CaseInsensitive) == 0
            || entry.value(QStringLiteral("name")).toString().compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ocrRegionNameExists(const QString &candidate)
{
    const QList<KorvanZizoOcrRegionAsset> regions = listOcrRegionAssets(automationOcrRegionsDirectoryPath());
    return std::any_of(regions.cbegin(), regions.cend(), [&candidate](const KorvanZizoOcrRegionAsset &region) {
        return region.name.compare(candidate, Qt::CaseInsensitive) == 0;
    });
}

QString suggestedAssetName(const QString &name, const QString &kindWord)
{
    const QString safe = sanitizedFileBaseName(name);
    return safe == QLatin1String("profile") ? kindWord : safe;
}

} // namespace KorvanZizo
