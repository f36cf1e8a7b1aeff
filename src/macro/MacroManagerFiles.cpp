#include "macro/MacroManager.h"

#include "app/AppConfig.h"
#include "app/JsonDocumentFile.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroProfileJson.h"
#include "macro/MacroRecordWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace MacroProfileJson;

namespace {

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toString().trimmed();
}

} // namespace

bool MacroManager::LoadOrder::add(const QString &name, const QString &path, const QString &id)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || sources.contains(trimmed))
        return false;
    names.append(trimmed);
    sources.insert(trimmed, ProfileSource{path, id.trimmed()});
    return true;
}

QString MacroManager::macroFolder() const
{
    return m_folder.isEmpty() ? AppConfig::instance()->getMacroSavePath() : m_folder;
}

QString MacroManager::indexPath() const
{
    const QString folder = macroFolder();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QLatin1StringView(kIndexFileName));
}

QString MacroManager::profilesFolder() const
{
    const QString folder = QDir(macroFolder()).filePath(QLatin1StringView(kProfilesFolderName));
    QDir().mkpath(folder);
    return folder;
}

QString MacroManager::legacyPath() const
{
    return QDir(macroFolder()).filePath(QLatin1StringView(kLegacyFileName));
}

QString MacroManager::getConfigFilePath() const
{
    return indexPath();
}

void MacroManager::requestSave()
{
    m_dirty = true;
    m_saveTimer.start();
}

bool MacroManager::saveToFile()
{
    requestSave();
    return true;
}

QHash<QString, QString> MacroManager::nameToFileMap() const
{
    QHash<QString, QString> files;
    QSet<QString> taken;
    const JsonDocumentFile::ReadResult index =
        JsonDocumentFile::readObject(indexPath(), JsonDocumentFile::CorruptFile::Keep);
    if (index.status == JsonDocumentFile::ReadStatus::Loaded) {
        const QJsonArray entries = index.document.object().value(QStringLiteral("profiles")).toArray();
        for (const QJsonValue &value : entries) {
            if (!value.isObject())
                continue;
            const QString name = text(value.toObject(), "name");
            const QString file = text(value.toObject(), "file");
            if (name.isEmpty() || file.isEmpty() || taken.contains(file) || !isSafeProfileFileName(file))
                continue;
            files.insert(name, file);
            taken.insert(file);
        }
    }
    for (const MacroProfile *profile : m_profiles) {
        if (!files.contains(profile->name()))
            files.insert(profile->name(), uniqueFileName(profile->name(), taken));
    }
    return files;
}

QString MacroManager::profileFilePath(const QString &profileName) const
{
    const QHash<QString, QString> files = nameToFileMap();
    return QDir(profilesFolder()).filePath(files.value(profileName, plainFileName(profileName)));
}

bool MacroManager::removeProfileFile(const QString &profileName)
{
    const QString name = profileName.trimmed();
    if (name.isEmpty())
        return false;
    flushPendingWrites(); // the index on disk names the file; no queued write brings it back
    const QString path = profileFilePath(name);
    if (!QFileInfo::exists(path))
        return true;
    bool removed = m_worker.isNull() ? MacroRecordWorker::removeConfigFile(path) : false;
    runOnWorker([path, &removed](MacroRecordWorker *) { removed = MacroRecordWorker::removeConfigFile(path); },
                true);
    if (!removed) {
        qWarning() << "MacroManager::removeProfileFile: failed to remove profile file:" << path;
        return false;
    }
    KV_DEBUG(logUi) << "Macro profile file removed:" << path;
    return true;
}

void MacroManager::save()
{
    if (!m_dirty || !m_worker)
        return;
    m_dirty = false;
    const QString index = indexPath();
    const QDir profiles(profilesFolder());
    const QHash<QString, QString> files = nameToFileMap();

    QJsonArray entries;
    for (const MacroProfile *profile : std::as_const(m_profiles)) {
        entries.append(QJsonObject{{QStringLiteral("id"), profile->id()},
                                   {QStringLiteral("name"), profile->name()},
                                   {QStringLiteral("file"), files.value(profile->name())}});
    }
    QJsonObject indexDocument{{QStringLiteral("version"), QLatin1StringView(kIndexVersion)},
                              {QStringLiteral("currentProfile"),
                               m_currentProfile ? m_currentProfile->name() : QString()},
                              {QStringLiteral("profiles"), entries}};
    if (!m_migratedLegacyProfiles.isEmpty())
        indexDocument.insert(QLatin1StringView(kMigratedLegacyKey), QJsonArray::fromStringList(m_migratedLegacyProfiles));
    const QByteArray indexBytes = QJsonDocument(indexDocument).toJson(QJsonDocument::Indented);
    runOnWorker([index, indexBytes](MacroRecordWorker *worker) { worker->writeConfigFile(index, indexBytes); },
                false);

    // Only shared copies leave this thread; the worker builds the JSON.
    for (const MacroProfile *profile : std::as_const(m_profiles)) {
        const QString path = profiles.filePath(files.value(profile->name()));
        const QJsonObject header = profileHeader(
            profile->id(), profile->name(),
            RepeatSettings{profile->repeatEnabled(), profile->repeatIntervalMs(), profile->repeatCount()});
        const QList<QVariantMap> events = profile->eventList();
        runOnWorker([path, header, events](MacroRecordWorker *worker) { worker->writeProfileFile(path, header, events); },
                    false);
    }
}

bool MacroManager::loadFromFile()
{
    profilesFolder(); // the folders exist from the first start on
    bool indexCorrupt = false;
    if (!loadFromIndex(&indexCorrupt) && !loadFromLegacyFile()) {
        // The unreadable index was moved aside; the profile files are still there.
        if (!indexCorrupt)
            return false;
        loadFromIndexObject(QJsonObject());
    }
    QVariantMap nameToId;
    for (const MacroProfile *profile : std::as_const(m_profiles)) {
        if (!profile->id().isEmpty())
            nameToId.insert(profile->name(), profile->id());
    }
    if (m_keyMaps)
        m_keyMaps->repairMacroProfileReferences(nameToId);
    return true;
}

bool MacroManager::loadFromIndex(bool *corrupt)
{
    const ObjectFile index = readObjectFile(indexPath(), false, "Failed to open macro index file for reading:",
                                            "Failed to parse macro index:", false);
    *corrupt = index.corrupt;
    return index.loaded && loadFromIndexObject(index.object);
}

bool MacroManager::loadFromIndexObject(const QJsonObject &index)
{
    const QString currentName = text(index, "currentProfile");
    const QJsonArray entries = index.value(QStringLiteral("profiles")).toArray();
    m_migratedLegacyProfiles.clear();
    for (const QJsonValue &value : index.value(QLatin1StringView(kMigratedLegacyKey)).toArray()) {
        if (value.isString())
            m_migratedLegacyProfiles.append(value.toString());
    }
    const QDir profiles(profilesFolder());

    LoadOrder order;
    QSet<QString> listedPaths;
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QString name = text(entry, "name");
        const QString file = text(entry, "file");
        if (name.isEmpty() || file.isEmpty())
            continue;
        if (!isSafeProfileFileName(file)) {
            qWarning() << "Ignoring macro index entry whose file is not a profile file name:" << name << file;
            continue;
        }
        const QString filePath = QFileInfo(profiles.filePath(file)).absoluteFilePath();
        order.add(name, filePath, text(entry, "id"));
        listedPaths.insert(filePath);
    }
    const QFileInfoList folderFiles = profiles.entryInfoList(
        {QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : folderFiles) {
        if (!listedPaths.contains(file.absoluteFilePath()))
            order.add(file.fileName().chopped(5), file.absoluteFilePath(), QString());
    }
    if (recoverLegacyProfiles(order)) {
        KV_DEBUG(logUi) << "Recovered missing macro profiles from legacy file";
    }

    QList<MacroProfile *> loaded;
    QSet<QString> usedIds;
    for (const QString &name : std::as_const(order.names)) {
        if (MacroProfile *profile = loadProfileFile(name, order.sources.value(name), usedIds))
            loaded.append(profile);
    }
    replaceProfiles(loaded, currentName);
    return true;
}

MacroProfile *MacroManager::loadProfileFile(const QString &name, const ProfileSource &source, QSet<QString> &usedIds)
{
    const ObjectFile file = readObjectFile(source.path, false, "Failed to open macro profile file for reading:",
                                           "Failed to parse macro profile file:", true);
    if (!file.loaded) {
        if (!file.corrupt && !QFileInfo::exists(source.path))
            qWarning() << "Failed to open macro profile file for reading:" << source.path;
        return nullptr;
    }
    const QString fileId = text(file.object, "id");
    return newLoadedProfile(name, isValidProfileId(fileId) ? fileId : source.id, file.object, usedIds);
}

MacroProfile *MacroManager::newLoadedProfile(const QString &name, const QString &idCandidate,
                                             const QJsonObject &object, QSet<QString> &usedIds)
{
    auto *profile = new MacroProfile(name, this);
    profile->setId(normalizeProfileId(idCandidate, &usedIds));
    profile->loadEvents(eventsFromJson(object.value(QStringLiteral("events"))));
    const RepeatSettings repeat = readRepeatSettings(object);
    profile->setRepeatEnabled(repeat.enabled);
    profile->setRepeatIntervalMs(repeat.intervalMs);
    profile->setRepeatCount(repeat.count);
    return profile;
}

void MacroManager::releaseAllProfiles()
{
    // Holders keep guarded pointers; the objects go once control returns to
    // the event loop.
    for (MacroProfile *profile : std::as_const(m_profiles))
        profile->deleteLater();
    m_profiles.clear();
    for (const QMetaObject::Connection &connection : std::as_const(m_currentConnections))
        disconnect(connection);
    m_currentConnections.clear();
    m_currentProfile.clear();
}

void MacroManager::replaceProfiles(const QList<MacroProfile *> &profiles, const QString &currentName)
{
    releaseAllProfiles();
    m_profiles = profiles;
    Q_EMIT profilesChanged();
    if (!currentName.isEmpty()) {
        if (MacroProfile *current = getProfile(currentName))
            setCurrentProfile(current);
    } else if (!m_profiles.isEmpty()) {
        setCurrentProfile(m_profiles.first());
    }
}
