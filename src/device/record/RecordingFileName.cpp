#include "device/record/RecordingFileName.h"

#include "device/stream/ScreenshotFile.h"

namespace RecordingFileName {

QString safeNickname(const QString &nickname)
{
    // Letters and digits of every script, spaces and a few marks stay, so
    // that a nickname reads as typed; separators, control and reserved
    // characters do not.
    QString safe;
    safe.reserve(nickname.size());
    for (const QChar c : nickname) {
        const bool keep = c.isLetterOrNumber() || c == u' ' || c == u'.' || c == u'_' || c == u'-' || c == u'('
            || c == u')' || c.isMark();
        safe.append(keep ? c : u'_');
    }
    safe = safe.trimmed();
    // No hidden file, no "." or ".." component.
    if (safe.startsWith(u'.'))
        safe[0] = u'_';
    return safe;
}

QString fileName(const QString &nickname, const QString &serial, const QDateTime &localTime)
{
    return safeNickname(nickname) + QLatin1Char('_') + Screenshot::safeFileNameComponent(serial) + QLatin1Char('_')
        + localTime.toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")) + QLatin1String(kExtension);
}

QString filePath(const QString &folder, const QString &nickname, const QString &serial, const QDateTime &localTime)
{
    return folder + QLatin1Char('/') + fileName(nickname, serial, localTime);
}

} // namespace RecordingFileName
