#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The JSON forms of a macro: the profile file, its events and the file names
// profiles are stored under. Pure functions, safe on any thread.
namespace MacroProfileJson {

inline constexpr char kIndexVersion[] = "2.0";
inline constexpr char kProfileVersion[] = "1.1";
inline constexpr char kIndexFileName[] = "macro_index.json";
inline constexpr char kProfilesFolderName[] = "profiles";
inline constexpr char kLegacyFileName[] = "macros.json";
// Index key listing the legacy profiles already taken over, so that a macro
// removed later is not restored from the legacy file. Readers ignore it.
inline constexpr char kMigratedLegacyKey[] = "migratedLegacyProfiles";

struct RepeatSettings
{
    bool enabled = false;
    int intervalMs = 0;
    int count = 1;
};

// "repeatEnabled" only when it is true; whole numbers only, else the defaults.
RepeatSettings readRepeatSettings(const QJsonObject &object);
// Every element that is an object, as a map; other elements are skipped.
QList<QVariantMap> eventsFromJson(const QJsonValue &events);
QJsonArray eventsToJson(const QList<QVariantMap> &events);
// The profile file without its "events".
QJsonObject profileHeader(const QString &id, const QString &name, const RepeatSettings &repeat);

// A stored document whose top level must be an object. A missing file gives
// nothing, silently; a file that cannot be opened or parsed gives nothing and
// the warning, the parse warning with the path when asked and the parser's
// error. Unparsable files are moved aside unless keepCorrupt.
struct ObjectFile
{
    bool loaded = false;
    bool corrupt = false;
    QJsonObject object;
};
ObjectFile readObjectFile(const QString &path, bool keepCorrupt, const char *openWarning, const char *parseWarning,
                          bool pathInParseWarning);

// File names are derived from the profile name: path separators and the
// characters file systems refuse become "_", runs of white space one "_".
QString fileBaseName(const QString &profileName);
QString plainFileName(const QString &profileName);
// The plain name, or "<base>_<n>.json" from n = 2 on; the result joins taken.
QString uniqueFileName(const QString &profileName, QSet<QString> &taken);
// A name an index may give a profile file: one bare component ending in
// ".json", so the file stays inside the profiles folder.
bool isSafeProfileFileName(const QString &fileName);

} // namespace MacroProfileJson
