#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class KeyMappingProfile;

// Layout of the key-mapping folder: "keymapping_index.json" names the
// profiles and the current one, "profiles/<file name>" holds one profile each,
// and "keymappings.json" is the single file of older versions.
namespace KeyMappingFiles {

inline constexpr char kIndexFileName[] = "keymapping_index.json";
inline constexpr char kProfilesFolderName[] = "profiles";
inline constexpr char kLegacyFileName[] = "keymappings.json";
inline constexpr char kIndexVersion[] = "2.0";
inline constexpr char kProfileVersion[] = "2.1";

// File name of a profile: the trimmed name ("unnamed-profile" when blank), each
// run of \ / : * ? " < > | and each run of whitespace replaced by one "_",
// then ".json". Letter case and everything else stay.
QString profileFileName(const QString &profileName);

// A stored profile id is kept only in the form new ids have.
bool isValidStoredProfileId(const QString &id);

QJsonObject profileToJson(const KeyMappingProfile &profile);
QJsonObject indexToJson(const QString &currentProfileName, const QStringList &profileNames);

} // namespace KeyMappingFiles
