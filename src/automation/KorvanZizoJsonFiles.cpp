#include "automation/KorvanZizoJsonFiles.h"

#include "app/JsonDocumentFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace KorvanZizo {

bool writeZizoJsonFile(const QString &path, const QJsonObject &object, QString *error)
{
    // Reading moves an unparsable document aside, with a warning.
    if (QFileInfo(path).isFile())
        JsonDocumentFile::readObject(path);
    return JsonDocumentFile::write(path, QJsonDocument(object), error, QJsonDocument::Indented);
}

QString zizoFilePathInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName.contains(QChar(0)))
        return {};
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(cleanFolder + QLatin1Char('/') + fileName);
    if (QFileInfo(path).absolutePath() != cleanFolder)
        return {};
    return path;
}

} // namespace KorvanZizo
