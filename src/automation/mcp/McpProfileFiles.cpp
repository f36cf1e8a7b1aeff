#include "automation/mcp/McpProfileFiles.h"

#include "automation/mcp/KorvanMcpZizoToolObjects.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonValue>

namespace KorvanZizo {

QString normalizedAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool isPathInsideDirectory(const QString &path, const QDir &directory)
{
    const QString root = normalizedAbsolutePath(directory.absolutePath());
    const QString candidate = normalizedAbsolutePath(path);
    if (candidate == root)
        return true;
    return candidate.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'), Qt::CaseSensitive);
}

bool isCanonicallyInsideDirectory(const QString &path, const QDir &directory)
{
    const QString root = QFileInfo(directory.absolutePath()).canonicalFilePath();
    const QFileInfo file(normalizedAbsolutePath(path));
    const QString resolved = (file.exists() || file.isSymLink()) ? file.canonicalFilePath()
                                                                 : QFileInfo(file.absolutePath()).canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty())
        return false;
    return resolved == root || resolved.startsWith(root + QLatin1Char('/'), Qt::CaseSensitive);
}

QString zizoProfileDisplayName(const QFileInfo &file)
{
    const QJsonValue name = readJsonObjectFile(file.absoluteFilePath()).value(QStringLiteral("name"));
    const QString trimmed = name.isString() ? name.toString().trimmed() : QString();
    return trimmed.isEmpty() ? file.completeBaseName() : trimmed;
}

QString uniqueMcpProfileFilePath(const QString &directory, const QString &name, QString *errorMessage)
{
    const QString trimmed = name.trimmed();
    QString stem = sanitizedFileBaseName(trimmed);
    if (stem != trimmed) {
        const QByteArray digest = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha1).toHex();
        stem += QLatin1Char('_') + QString::fromLatin1(digest.left(8));
    }
    const QDir folder(directory);
    for (int i = 1; i <= 1000; ++i) {
        const QString fileName =
            (i == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(i)) + QStringLiteral(".json");
        const QString candidate = QDir::cleanPath(folder.filePath(fileName));
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return candidate;
        if (zizoProfileDisplayName(info).compare(name, Qt::CaseInsensitive) == 0) {
            if (errorMessage)
                *errorMessage =
                    QStringLiteral("Profile already exists: %1. Pass profilePath to update the existing profile.").arg(name);
            return {};
        }
    }
    if (errorMessage)
        *errorMessage = QStringLiteral("Failed to create a unique profile file name: %1").arg(name);
    return {};
}

} // namespace KorvanZizo
