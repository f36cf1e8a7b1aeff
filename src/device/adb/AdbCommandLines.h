#pragma once

#include <QtCore/QString>

// Runs typed adb command lines for one phone, one adb call per non-blank
// line, each addressed with "-s <serial>" and split at blanks (no quoting),
// with the runner's default time limit for that call. Returns every call's
// reply, each followed by a line feed; a failed line contributes its
// "[error]" text and the lines after it still run. Blocks the calling thread;
// callable from any thread.
QString adbRunCommandLines(const QString &serial, const QString &input);
