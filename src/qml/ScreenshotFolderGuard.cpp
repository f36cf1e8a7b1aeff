#include "qml/ScreenshotFolderGuard.h"

#include "app/AppConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// The path with every existing part resolved through its links; the parts
// that do not exist yet are only cleaned.
QString resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            existing.clear();
            break;
        }
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString base = existing.isEmpty() ? QString() : QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath(base + rest);
}

} // namespace

ScreenshotFolderGuard::ScreenshotFolderGuard(QObject *parent) : QObject(parent) {}

bool ScreenshotFolderGuard::prepareScreenshotPath(const QString &filePath) const
{
    if (!isInside(filePath, AppConfig::instance()->getScreenshotSavePath()))
        return false;
    return QDir().mkpath(QFileInfo(filePath).absolutePath());
}

bool ScreenshotFolderGuard::isInside(const QString &filePath, const QString &folder)
{
    if (filePath.isEmpty() || folder.isEmpty() || !QFileInfo(filePath).isAbsolute())
        return false;
    const QString root = resolved(folder);
    const QString file = resolved(filePath);
    return !root.isEmpty() && file.startsWith(root + QLatin1Char('/')) && file.size() > root.size() + 1;
}
