#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QSize>
#include <QtCore/QString>

// The pool-thread work of the phone context tools: the user-interface tree,
// the foreground app and one shell command, each through the program's own
// adb runner with its default time limit. Values only: safe on any thread.
namespace KorvanZizo::KorvanMcpZizoDeviceWork {

inline constexpr int kMaxUiItems = 300;
inline constexpr int kMaxShellOutputChars = 50000;
inline constexpr int kRawOutputSampleChars = 1000;

// A whole number of the arguments; the fallback when missing, not a number,
// fractional or outside 32 bits.
int wholeNumberArgument(const QJsonObject &arguments, const QString &key, int fallback);

QJsonObject currentUiTree(const QString &serial, const QSize &frameSize, const QJsonObject &arguments);
QJsonObject foregroundApp(const QString &serial);
// {"packageName", "activity", "component"} of dumpsys window output, or an
// empty object when no pattern names the focused window.
QJsonObject parseForegroundApp(const QString &dumpsysOutput);
QJsonObject adbShell(const QString &serial, const QString &command, const QJsonObject &arguments);

} // namespace KorvanZizo::KorvanMcpZizoDeviceWork
