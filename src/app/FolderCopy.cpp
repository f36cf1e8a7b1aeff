#include "app/FolderCopy.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace FolderCopy {

namespace {

bool replaceFile(const QString &source, const QString &destination)
{
    if (!QFileInfo::exists(destination))
        return QFile::copy(source, destination);
    const QString staging = destination + QStringLiteral(".korvan-copy");
    QFile::remove(staging);
    if (!QFile::copy(source, staging))
        return false;
    QFile backup(destination);
    const QString aside = destination + QStringLiteral(".korvan-old");
    QFile::remove(aside);
    if (!backup.rename(aside)) {
        QFile::remove(staging);
        return false;
    }
    if (!QFile::rename(staging, destination)) {
        QFile::rename(aside, destination);
        QFile::remove(staging);
        return false;
    }
    QFile::remove(aside);
    return true;
}

} // namespace

bool copyRecursively(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    const QDir sourceDir(source);
    if (!sourceDir.exists() || !sourceDir.isReadable())
        return false;
    const QFileInfoList entries = sourceDir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                          QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString destination = target + u'/' + entry.fileName();
        if (entry.isDir()) {
            if (!copyRecursively(entry.filePath(), destination))
                return false;
        } else if (!replaceFile(entry.filePath(), destination)) {
            qWarning() << "Failed to copy:" << entry.filePath() << "->" << destination;
            return false;
        }
    }
    return true;
}

} // namespace FolderCopy
