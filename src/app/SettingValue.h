#pragma once

#include <QtCore/QString>

// How application settings are kept as text in the settings store.
namespace SettingValue {

inline constexpr char kTrue[] = "true";
inline constexpr char kFalse[] = "false";

QString fromBool(bool value);
// Exactly "true" is true; any other text is false.
bool toBool(const QString &text);
// Base-10 text within the signed 32-bit range; anything else reads as 0.
int toInt(const QString &text);
// Text that is not a number reads as 0.0.
double toReal(const QString &text);
// Fixed point with two decimals: "0.15", "1.00", "-0.25".
QString fromReal(double value);

// Trimmed and lower-cased; anything but "light" or "dark" is "system".
QString normalizeAppearanceMode(const QString &mode);

} // namespace SettingValue

// Trimmed and lower-cased; "opengl" stays, anything else is "native".
QString normalizeVideoRendererBackend(const QString &backend);
