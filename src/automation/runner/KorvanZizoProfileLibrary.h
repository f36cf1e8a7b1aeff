#pragma once

#include "automation/KorvanZizoProfileStore.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

class Device;

namespace KorvanZizo {

// Reads a profile file as it stands, without normalising or writing; the
// path of the result is absolute in every outcome. On success the object is
// also put in *profile when given.
KorvanZizoProfileLoadResult readProfileFile(const QString &path, QJsonObject *profile = nullptr);
// The trimmed "name" of the file, or its complete base name.
QString profileDisplayName(const QString &path);
// The cleaned absolute path: two paths name one file when their keys are equal.
QString normalizedPathKey(const QString &path);
// Trimmed; letters, numbers, "_" and "-" stay, every other code point becomes
// "_"; an empty result becomes "profile".
QString fileSafeName(const QString &text);
// fileSafeName of the name, with "_" and 8 hex digits of the SHA-1 of the
// trimmed name added when that changed it, so two names never share a stem.
QString profileFileStem(const QString &name);
// A free "<stem>.json" or "<stem>_<i>.json" in the folder (the excluded path
// counts as free). On a name clash (a file there with this display name in
// any case) the error is "Profile already exists: %1" and the path that
// file's.
QString uniqueProfileFilePath(const QString &folder, const QString &name, const QString &excludedPath,
                              QString *error);
// "success", "profilePath", "errorMessage" and "profile" (the given object in
// place of the result's own when there is one).
QVariantMap profileResultMap(const KorvanZizoProfileLoadResult &result,
                             const std::optional<QJsonObject> &profile = std::nullopt);

// The profile files of the automation profiles folder as the interface
// manages them: every file follows its profile's name. Runs on the calling
// thread; keeps no state.
class KorvanZizoProfileLibrary
{
public:
    KorvanZizoProfileLibrary() = delete;

    static QVariantMap loadProfile(const QString &profilePath);
    // Phones whose selected profile was the saved file follow it when it moves.
    static QVariantMap saveProfile(const QString &profilePath, const QVariantMap &profile,
                                   const QList<Device *> &devices);
    static QVariantList profileFiles();
    static QVariantMap createProfile(const QString &profileName);
    static QVariantMap duplicateProfile(const QString &sourceProfilePath, const QString &profileName);
    static QVariantMap importProfileFromFile(const QUrl &fileUrl);
    static QVariantMap deleteProfile(const QString &profilePath);
    static QVariantMap createWaitImageClickProfile(const QString &templateImagePath);
};

} // namespace KorvanZizo
