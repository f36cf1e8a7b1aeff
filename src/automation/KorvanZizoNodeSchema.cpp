#include "automation/KorvanZizoNodeSchema.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

namespace KorvanZizo {

QJsonObject readKorvanZizoNodeSchema(QString *error, const QString &path)
{
    if (error)
        error->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Node schema cannot be read: %1").arg(path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = QStringLiteral("Node schema is not a JSON object: %1").arg(path);
        return {};
    }
    return document.object();
}

} // namespace KorvanZizo
