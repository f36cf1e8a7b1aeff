#pragma once

#include "automation/vision/KorvanZizoModelAsset.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace KorvanZizo {

// The detection model library on disk: one folder per model package under a
// library root, each with "config.json" and an ONNX file. Lists and judges the
// packages, deletes one (to the platform's trash) unless saved Zizo profiles in
// the sibling "profiles" folder use it, and imports a package in one rename
// from a hidden staging folder. Stateless; any thread.
class KorvanZizoModelStore
{
public:
    KorvanZizoModelStore() = delete;

    // One record per package folder, in folder-name order; hidden folders
    // (import staging among them) are not listed.
    static QList<KorvanZizoModelAsset> listModels(const QString &libraryRoot);
    // {"success", "data": {"id", "trashPath"}, "error"}.
    static QVariantMap deleteModel(const QString &libraryRoot, const QString &modelId);
    static bool validDisplayName(const QString &name);
    static QString displayName(const QString &modelDirectory, const QString &fallbackName, QString *error);
    static KorvanZizoModelImportResult publishTrainedModel(const QString &libraryRoot,
                                                           const QString &trainedModelDirectory);
    // An empty targetDirectoryName keeps the source folder's name.
    static KorvanZizoModelImportResult importModelDirectory(const QString &libraryRoot,
                                                            const QString &sourceDirectory,
                                                            const QString &targetDirectoryName);
};

} // namespace KorvanZizo
