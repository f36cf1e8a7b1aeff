#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// Recordings are "<nickname>_<serial>_<yyyyMMdd_hhmmss_zzz>.mkv" in the video
// folder. Nickname and serial are outside text: each becomes one safe file-name
// component first (no separators, no "..", "192.168.1.5:5555" becomes
// "192.168.1.5_5555"); an empty nickname stays empty.
namespace RecordingFileName {

inline constexpr char kExtension[] = ".mkv";

// Letters and digits of any script, spaces, ".", "_", "-", "(", ")" stay;
// anything else becomes "_"; trimmed; a leading "." becomes "_".
QString safeNickname(const QString &nickname);

QString fileName(const QString &nickname, const QString &serial, const QDateTime &localTime);
// folder + "/" + fileName(...)
QString filePath(const QString &folder, const QString &nickname, const QString &serial,
                 const QDateTime &localTime);

} // namespace RecordingFileName
