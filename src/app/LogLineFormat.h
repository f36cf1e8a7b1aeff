#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtLogging>

class QDateTime;

// The diagnostic log's line format, shared by the file and standard error.
namespace LogLineFormat {

// "DEBUG", "WARN", "ERROR", "FATAL", "INFO"; "UNKNOWN" for anything else.
QString levelName(QtMsgType type);

// "<local ISO time with ms> [<level>] [<category>] "; a missing category is "default".
QString linePrefix(const QDateTime &localTime, QtMsgType type, const char *category);

// "\n===== Korvan started <time> diagnostics=enabled|disabled =====\n"
QString startBanner(const QDateTime &localTime, bool diagnosticsEnabled);

// Turns runs of escaped bytes ("\xe4\xbd\xa0" or "xe4xbdxa0") that form valid
// UTF-8 with at least one non-ASCII byte back into the text they encode.
QString restoreEscapedUtf8(const QString &text);

// Splits a message into the lines written to the log: trailing empty lines are
// dropped (one line always remains) and one carriage return is cut from each end.
QStringList messageLines(const QString &text);

} // namespace LogLineFormat
