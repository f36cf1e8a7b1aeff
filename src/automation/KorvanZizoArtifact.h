#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

class QImage;

// A file that one node of a running flow produces or names and later nodes
// consume. Between nodes it travels as JSON under the output key "artifact";
// consumers read it back and check the file before they open it.
namespace KorvanZizo {

struct KorvanZizoArtifact
{
    QString kind = QStringLiteral("file");
    QString path;
    QString fileName;
    QString mimeType;
    qint64 sizeBytes = 0;
    QJsonObject source;
    QJsonObject metadata;
};

QJsonObject artifactToJson(const KorvanZizoArtifact &artifact);
KorvanZizoArtifact artifactFromJson(const QJsonObject &json);
// By the suffix after the last "."; "application/octet-stream" when unknown.
QString artifactMimeTypeForFileName(const QString &fileName);
// Describes the file at `filePath`, which need not exist (size 0 then).
KorvanZizoArtifact artifactFromFile(const QString &filePath, const QJsonObject &source, const QString &mimeType);
// Saves `image` as PNG named by the last component of `fileName` in `folderPath`
// (created when missing); an artifact with an empty path when nothing was written.
KorvanZizoArtifact artifactFromImage(const QImage &image, const QString &folderPath, const QString &fileName,
                                     const QJsonObject &source, const QJsonObject &metadata);
// True when the artifact names an existing, readable, non-empty regular file.
bool validateArtifactFile(const KorvanZizoArtifact &artifact, QString *errorMessage = nullptr);

} // namespace KorvanZizo
