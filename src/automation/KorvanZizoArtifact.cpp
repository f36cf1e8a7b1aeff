#include "automation/KorvanZizoArtifact.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

namespace KorvanZizo {

namespace {

const QString kFileKind = QStringLiteral("file");

QString jsonText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : QString();
}

bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

} // namespace

QJsonObject artifactToJson(const KorvanZizoArtifact &artifact)
{
    const QString kind = artifact.kind.trimmed();
    return QJsonObject{
        {QStringLiteral("kind"), kind.isEmpty() ? kFileKind : kind},
        {QStringLiteral("path"), artifact.path},
        {QStringLiteral("fileName"), artifact.fileName},
        {QStringLiteral("mimeType"), artifact.mimeType},
        {QStringLiteral("sizeBytes"), double(artifact.sizeBytes)},
        {QStringLiteral("source"), artifact.source},
        {QStringLiteral("metadata"), artifact.metadata},
    };
}

KorvanZizoArtifact artifactFromJson(const QJsonObject &json)
{
    KorvanZizoArtifact artifact;
    const QJsonValue kind = json.value(QStringLiteral("kind"));
    // A kind of blanks reads as empty, which the file check refuses.
    artifact.kind = kind.isString() ? kind.toString().trimmed() : kFileKind;
    artifact.path = jsonText(json, QStringLiteral("path"));
    artifact.fileName = jsonText(json, QStringLiteral("fileName"));
    artifact.mimeType = jsonText(json, QStringLiteral("mimeType"));
    artifact.sizeBytes = json.value(QStringLiteral("sizeBytes")).toInteger(0);
    artifact.source = json.value(QStringLiteral("source")).toObject();
    artifact.metadata = json.value(QStringLiteral("metadata")).toObject();
    return artifact;
}

QString artifactMimeTypeForFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).trimmed().toLower();
    if (suffix == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (suffix == QLatin1String("json"))
        return QStringLiteral("application/json");
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    return QStringLiteral("application/octet-stream");
}

KorvanZizoArtifact artifactFromFile(const QString &filePath, const QJsonObject &source, const QString &mimeType)
{
    const QFileInfo info(filePath);
    KorvanZizoArtifact artifact;
    artifact.kind = kFileKind;
    artifact.path = QDir::cleanPath(info.absoluteFilePath());
    artifact.fileName = info.fileName();
    artifact.mimeType = mimeType.trimmed();
    if (artifact.mimeType.isEmpty())
        artifact.mimeType = artifactMimeTypeForFileName(artifact.fileName);
    artifact.sizeBytes = info.exists() && info.isFile() ? info.size() : 0;
    artifact.source = source;
    return artifact;
}

KorvanZizoArtifact artifactFromImage(const QImage &image, const QString &folderPath, const QString &fileName,
                                     const QJsonObject &source, const QJsonObject &metadata)
{
    const KorvanZizoArtifact empty;
    if (image.isNull() || folderPath.trimmed().isEmpty() || fileName.trimmed().isEmpty())
        return empty;
    const QDir folder(folderPath);
    if (!folder.exists() && !QDir().mkpath(folderPath))
        return empty;
    // Folders inside the given name are dropped: the file lands in `folderPath`.
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty())
        return empty;
    const QString path = QDir::cleanPath(folder.filePath(name));
    if (!image.save(path, "PNG"))
        return empty;
    KorvanZizoArtifact artifact = artifactFromFile(path, source, QStringLiteral("image/png"));
    artifact.metadata = metadata;
    return artifact;
}

bool validateArtifactFile(const KorvanZizoArtifact &artifact, QString *errorMessage)
{
    if (artifact.kind.trimmed() != kFileKind)
        return fail(errorMessage, QStringLiteral("automation artifact kind is unsupported: %1").arg(artifact.kind));
    if (artifact.path.trimmed().isEmpty())
        return fail(errorMessage, QStringLiteral("automation artifact path is empty"));
    const QFileInfo info(artifact.path);
    if (!info.exists())
        return fail(errorMessage, QStringLiteral("automation artifact file does not exist: %1").arg(artifact.fileName));
    if (!info.isFile())
        return fail(errorMessage, QStringLiteral("automation artifact path is not a file: %1").arg(artifact.fileName));
    if (!info.isReadable())
        return fail(errorMessage, QStringLiteral("automation artifact file is not readable: %1").arg(artifact.fileName));
    if (info.size() <= 0)
        return fail(errorMessage, QStringLiteral("automation artifact file is empty: %1").arg(artifact.fileName));
    return true;
}

} // namespace KorvanZizo
