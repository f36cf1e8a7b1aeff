#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// Per-computer memory about Zizo profiles kept in the platform settings store,
// outside the profile files: the inputs a profile last ran with on a phone,
// and where the graph editor's view of a flow was. Entries are keyed by the
// SHA-256 of their identifying texts and carry those texts in clear; an entry
// whose texts do not match the request counts as absent.
namespace KorvanZizo {

inline constexpr char kRuntimeInputsApplication[] = "KorvanZizoRuntimeInputs";
inline constexpr char kGraphViewportsApplication[] = "KorvanZizoGraphViewports";

// 64 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const QString &text);

// The remembered inputs of the profile on the phone, or an empty object.
QJsonObject loadStoredRuntimeInputs(const QString &deviceSerial, const QString &profileId);
// True when the store holds these inputs afterwards.
bool saveStoredRuntimeInputs(const QString &deviceSerial, const QString &profileId, const QJsonObject &inputs);

// {"found": false}, or {"found": true, "centerGraphX", "centerGraphY", "zoomLevel"}.
QVariantMap loadStoredGraphViewport(const QString &viewportKey);
// Needs finite "centerGraphX", "centerGraphY" and a "zoomLevel" above 0.
bool saveStoredGraphViewport(const QString &viewportKey, const QVariantMap &viewport);

} // namespace KorvanZizo
