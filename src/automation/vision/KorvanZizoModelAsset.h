#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace KorvanZizo {

// One package of the detection model library. An empty id means "no model".
// The four tensor texts are filled only by the detector's validation.
struct KorvanZizoModelAsset
{
    QString id;
    QString name;
    QString displayNameError;
    QString modelPath;
    QString configPath;
    QStringList classes;
    bool compatible = false;
    QString compatibilityError;
    QString inputShape;
    QString inputType;
    QString outputShape;
    QString outputType;
    QString outputFormat;
};

struct KorvanZizoModelImportResult
{
    bool success = false;
    QString importedDirectoryPath;
    QString errorMessage;
};

} // namespace KorvanZizo
