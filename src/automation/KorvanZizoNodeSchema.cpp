#include "automation/KorvanZizoNodeSchema.h"

#include "app/JsonDocumentFile.h"

#include <QtCore/QJsonDocument>

namespace KorvanZizo {

QJsonObject readKorvanZizoNodeSchema(QString *error, const QString &path)
{
    if (error)
        error->clear();
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path, JsonDocumentFile::CorruptFile::Keep);
    switch (read.status) {
    case JsonDocumentFile::ReadStatus::Loaded:
        return read.document.object();
    case JsonDocumentFile::ReadStatus::Corrupt:
        if (error)
            *error = QStringLiteral("Node schema is not a JSON object: %1").arg(path);
        return {};
    case JsonDocumentFile::ReadStatus::Missing:
    case JsonDocumentFile::ReadStatus::Unreadable:
        break;
    }
    if (error)
        *error = QStringLiteral("Node schema cannot be read: %1").arg(path);
    return {};
}

} // namespace KorvanZizo
