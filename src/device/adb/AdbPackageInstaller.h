#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Installing an APK, or an XAPK archive of split APKs with OBB data, on one
// phone. Results: an empty string when the package was installed, otherwise
// the failure message (an Android "INSTALL_FAILED_" code where one is known).

// Phone folder the install-session fallback stages the APKs in (%1: the
// archive's base name).
inline constexpr char kXapkStagingFolder[] = "/data/local/tmp/kv_xapk_%1";
// Where OBB data lives, both in the archive and below the phone's shared storage.
inline constexpr char kObbFolder[] = "Android/obb";

QString adbInstallApk(const QString &serial, const QString &packagePath);
QString adbInstallXapk(const QString &serial, const QString &archivePath);
QString installFailureMessage(const QString &reply);
QString chooseInstallFailureMessage(const QString &first, const QString &second);
bool adbPushObbFiles(const QString &serial, const QString &root, const QString &folder);
// Archive entry names that would resolve outside the unpack folder (absolute,
// or with a ".." component).
QStringList unsafeArchiveEntries(const QStringList &names);
bool apkInstallOrderLess(const QString &a, const QString &b);
