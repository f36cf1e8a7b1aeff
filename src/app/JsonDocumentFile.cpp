#include "app/JsonDocumentFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>

JsonDocumentFile::ReadResult JsonDocumentFile::readObject(const QString &path, CorruptFile corrupt)
{
    ReadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        result.status = ReadStatus::Corrupt;
        result.parseError = error.error != QJsonParseError::NoError
                                ? error.errorString()
                                : QStringLiteral("top level is not an object");
        if (corrupt == CorruptFile::Keep)
            return result;
        result.movedAsideTo = moveAside(path);
        qWarning() << "Unreadable JSON document moved aside:" << path << "->" << result.movedAsideTo;
        return result;
    }
    result.status = ReadStatus::Loaded;
    result.document = document;
    return result;
}

bool JsonDocumentFile::write(const QString &path, const QJsonDocument &document, QString *error,
                             QJsonDocument::JsonFormat format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(document.toJson(format));
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

QString JsonDocumentFile::moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}
