#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Typed adb command lines run on the phones of a group, one phone after the
// other in the order given, as each phone runs them (adbRunCommandLines).
// The answer holds one block per phone: "Device <n>:" (n from 1), a line of
// 32 hyphens, the phone's answer followed by a line feed, and an empty line.
// Empty for no phones. Blocks the calling thread; callable from any thread.
QString adbRunGroupCommandLines(const QStringList &serials, const QString &input);
