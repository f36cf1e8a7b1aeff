#include "platform/UserApplicationFolders.h"

#include <QtCore/QDir>

namespace KorvanPlatform {

QString userApplicationSupportFolder()
{
    // The XDG base directory rules: an empty value counts as unset.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

bool applicationBundleExists(const QString &bundlePath)
{
    Q_UNUSED(bundlePath);
    return false;
}

} // namespace KorvanPlatform
