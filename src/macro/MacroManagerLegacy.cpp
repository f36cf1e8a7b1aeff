#include "macro/MacroManager.h"

#include "app/JsonDocumentFile.h"
#include "macro/MacroProfileJson.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

// The older form kept every macro in "macros.json". It is only ever read:
// its profiles are taken over into the index once, and profiles it holds
// that the library lost are restored, except those already taken over
// (listed in the index), so a macro the user removed stays removed.

using namespace MacroProfileJson;

namespace {

// The profile file of a legacy profile; "events" is copied as it stands.
QJsonObject legacyProfileDocument(const QString &id, const QString &name, const QJsonObject &legacy)
{
    QJsonObject document = profileHeader(id, name, readRepeatSettings(legacy));
    document.insert(QStringLiteral("events"), legacy.value(QStringLiteral("events")).toArray());
    return document;
}

} // namespace

QSet<QString> MacroManager::filesInProfilesFolder() const
{
    const QStringList files = QDir(profilesFolder()).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(files.cbegin(), files.cend());
}

bool MacroManager::loadFromLegacyFile()
{
    const ObjectFile legacy = readObjectFile(legacyPath(), true, "Failed to open legacy macro config file for reading:",
                                             "Failed to parse legacy macro config:", false);
    if (!legacy.loaded)
        return false;
    const QJsonObject root = legacy.object;
    const QString currentName = root.value(QStringLiteral("currentProfile")).toString().trimmed();
    const QJsonObject legacyProfiles = root.value(QStringLiteral("profiles")).toObject();
    migrateLegacyProfiles(currentName, legacyProfiles);

    QList<MacroProfile *> loaded;
    QSet<QString> usedIds;
    for (auto it = legacyProfiles.constBegin(); it != legacyProfiles.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        loaded.append(newLoadedProfile(it.key().trimmed(), object.value(QStringLiteral("id")).toString(), object, usedIds));
    }
    replaceProfiles(loaded, currentName);
    return true;
}

void MacroManager::migrateLegacyProfiles(const QString &currentName, const QJsonObject &legacyProfiles)
{
    const QDir profiles(profilesFolder());
    // Files already in the folder are never written over.
    QSet<QString> taken = filesInProfilesFolder();
    QSet<QString> usedIds;
    QJsonArray entries;
    m_migratedLegacyProfiles.clear();
    for (auto it = legacyProfiles.constBegin(); it != legacyProfiles.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty() || !it.value().isObject())
            continue;
        const QJsonObject legacy = it.value().toObject();
        const QString file = uniqueFileName(name, taken);
        const QString id = normalizeProfileId(legacy.value(QStringLiteral("id")).toString(), &usedIds);
        entries.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("file"), file}});
        const QString path = profiles.filePath(file);
        if (JsonDocumentFile::write(path, QJsonDocument(legacyProfileDocument(id, name, legacy))))
            m_migratedLegacyProfiles.append(name);
        else
            qWarning() << "Failed to write migrated macro profile file:" << path;
    }
    QJsonObject index{{QStringLiteral("version"), QLatin1StringView(kIndexVersion)},
                      {QStringLiteral("currentProfile"), currentName},
                      {QStringLiteral("profiles"), entries}};
    if (!m_migratedLegacyProfiles.isEmpty())
        index.insert(QLatin1StringView(kMigratedLegacyKey), QJsonArray::fromStringList(m_migratedLegacyProfiles));
    if (!JsonDocumentFile::write(indexPath(), QJsonDocument(index)))
        qWarning() << "Failed to write migrated macro index file:" << indexPath();
}

bool MacroManager::recoverLegacyProfiles(LoadOrder &order)
{
    const ObjectFile legacy = readObjectFile(legacyPath(), true, "Failed to open legacy macro config file for recovery:",
                                             "Failed to parse legacy macro config for recovery:", false);
    if (!legacy.loaded)
        return false;
    const QJsonObject legacyProfiles = legacy.object.value(QStringLiteral("profiles")).toObject();
    if (legacyProfiles.isEmpty())
        return false;

    QSet<QString> taken = filesInProfilesFolder();
    QSet<QString> usedIds;
    QJsonObject index;
    const JsonDocumentFile::ReadResult indexFile =
        JsonDocumentFile::readObject(indexPath(), JsonDocumentFile::CorruptFile::Keep);
    if (indexFile.status == JsonDocumentFile::ReadStatus::Loaded) {
        index = indexFile.document.object();
        for (const QJsonValue &value : index.value(QStringLiteral("profiles")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString file = entry.value(QStringLiteral("file")).toString().trimmed();
            const QString id = entry.value(QStringLiteral("id")).toString().trimmed();
            if (!file.isEmpty())
                taken.insert(file);
            if (isValidProfileId(id))
                usedIds.insert(id);
        }
    }

    const QDir profiles(profilesFolder());
    QJsonArray entries = index.value(QStringLiteral("profiles")).toArray();
    bool restored = false;
    for (auto it = legacyProfiles.constBegin(); it != legacyProfiles.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty() || !it.value().isObject() || m_migratedLegacyProfiles.contains(name))
            continue;
        if (order.sources.contains(name)) {
            // The library has it: from now on it is the library's to keep or remove.
            if (QFileInfo::exists(order.sources.value(name).path))
                m_migratedLegacyProfiles.append(name);
            continue;
        }
        const QJsonObject legacyProfile = it.value().toObject();
        const QString file = uniqueFileName(name, taken);
        const QString id = normalizeProfileId(legacyProfile.value(QStringLiteral("id")).toString(), &usedIds);
        const QString filePath = profiles.filePath(file);
        if (!JsonDocumentFile::write(filePath, QJsonDocument(legacyProfileDocument(id, name, legacyProfile)))) {
            qWarning() << "Failed to recover missing macro profile file:" << filePath;
            continue;
        }
        entries.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("file"), file}});
        order.add(name, QFileInfo(filePath).absoluteFilePath(), QString());
        m_migratedLegacyProfiles.append(name);
        restored = true;
    }
    if (!restored)
        return false;
    if (index.isEmpty()) {
        index.insert(QStringLiteral("version"), QLatin1StringView(kIndexVersion));
        index.insert(QStringLiteral("currentProfile"),
                     legacy.object.value(QStringLiteral("currentProfile")).toString().trimmed());
    }
    index.insert(QStringLiteral("profiles"), entries);
    index.insert(QLatin1StringView(kMigratedLegacyKey), QJsonArray::fromStringList(m_migratedLegacyProfiles));
    if (!JsonDocumentFile::write(indexPath(), QJsonDocument(index)))
        qWarning() << "Failed to write recovered macro index file:" << indexPath();
    return true;
}
