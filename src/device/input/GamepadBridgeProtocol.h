#pragma once

#include "device/input/GamepadBridgeState.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The line protocol of korvan_gamepad_bridge, ASCII lines ended by a line feed.
// Desktop to phone: "K <key> <0|1>", "A <axis> <value>", then "Y" closing one
// batch. Phone to desktop: "READY", "R <strong> <weak>", "ERROR <stage>: <reason>".
namespace GamepadBridgeProtocol {

// The phone program reads through a buffer of this size and drops an
// unfinished line that fills it; the desktop does the same with its replies.
inline constexpr qsizetype kMaxLineBytes = 4095;

inline constexpr char kReadyLine[] = "READY";
inline constexpr char kErrorPrefix[] = "ERROR";
inline constexpr char kPhonePath[] = "/data/local/tmp/korvan_gamepad_bridge";

// Processor types with a build of the phone program.
QStringList supportedAbis();
// The first type of the phone's comma-separated list that has a build,
// compared exactly after trimming; empty when none.
QString chooseAbi(const QString &abiList);

// The lines that take the phone from `last` to `next`: changed keys, then
// changed axes, then "Y"; empty when nothing changed.
QByteArray updateText(const GamepadBridgeState &last, const GamepadBridgeState &next);

// A trimmed rumble line: exactly "R", a blank, a number, a blank, a number,
// each number unsigned decimal below 65536.
bool parseRumbleLine(const QByteArray &line, quint16 *strongMagnitude, quint16 *weakMagnitude);

} // namespace GamepadBridgeProtocol
