#pragma once

#include <QtCore/QString>

// Where desktop programs of this platform keep their per-user settings.
namespace KorvanPlatform {

// The per-user folder desktop programs keep their configuration in:
// "<home>/Library/Application Support" on macOS; on Linux $XDG_CONFIG_HOME,
// else "<home>/.config". Computed afresh on every call.
QString userApplicationSupportFolder();

// Whether an application bundle exists at `bundlePath` ("/Applications/X.app");
// always false where the platform has no application bundles.
bool applicationBundleExists(const QString &bundlePath);

} // namespace KorvanPlatform
