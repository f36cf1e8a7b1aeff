// The key-mapping folder of KeyMappingProfileManager: writing the profile files
// and the index, loading them back, and migrating the single file of older
// versions.
#include "keymapping/KeyMappingProfileManager.h"

#include "app/AppConfig.h"
#include "app/JsonDocumentFile.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/ProfileMappingsReader.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace KeyMappingFiles;
using ReadStatus = JsonDocumentFile::ReadStatus;
using ReadResult = JsonDocumentFile::ReadResult;
using CorruptFile = JsonDocumentFile::CorruptFile;

namespace {

QString ensureFolder(const QString &path, const char *createdMessage)
{
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(path);
        KV_DEBUG(logUi) << createdMessage << path;
    }
    return path;
}

} // namespace

QString KeyMappingProfileManager::keyMappingDirectory() const
{
    const QString folder = m_folder.isEmpty() ? AppConfig::instance()->getKeyMappingSavePath()
                                              : m_folder;
    return ensureFolder(folder, "Created KeyMapping directory:");
}

QString KeyMappingProfileManager::profilesDirectory() const
{
    return ensureFolder(keyMappingDirectory() + u'/' + QLatin1StringView(kProfilesFolderName),
                        "Created KeyMapping profiles directory:");
}

QString KeyMappingProfileManager::indexFilePath() const
{
    return keyMappingDirectory() + u'/' + QLatin1StringView(kIndexFileName);
}

QString KeyMappingProfileManager::getConfigFilePath() const
{
    return indexFilePath();
}

QString KeyMappingProfileManager::legacyConfigFilePath() const
{
    return keyMappingDirectory() + u'/' + QLatin1StringView(kLegacyFileName);
}

QString KeyMappingProfileManager::profileFilePath(const QString &profileName) const
{
    return profilesDirectory() + u'/' + profileFileName(profileName);
}

bool KeyMappingProfileManager::saveProfileToFile(KeyMappingProfile *profile)
{
    if (!profile)
        return false;
    const QString path = profileFilePath(profile->name());
    QString error;
    if (!JsonDocumentFile::write(path, QJsonDocument(profileToJson(*profile)), &error)) {
        qWarning() << "Failed to write profile file:" << path << error;
        return false;
    }
    return true;
}

bool KeyMappingProfileManager::saveToFile()
{
    if (m_loadingProfiles) {
        KV_DEBUG(logUi) << "Skip KeyMapping save during profile loading";
        return true;
    }
    // A profile file that cannot be written keeps its previous content on
    // disk; the other files and the index are still written.
    bool allWritten = true;
    QStringList names;
    for (KeyMappingProfile *profile : std::as_const(m_profiles)) {
        if (!saveProfileToFile(profile))
            allWritten = false;
        if (!names.contains(profile->name()))
            names.append(profile->name());
    }
    const QString path = indexFilePath();
    const QJsonObject index =
        indexToJson(m_currentProfile ? m_currentProfile->name() : QString(), names);
    QString error;
    if (!JsonDocumentFile::write(path, QJsonDocument(index), &error)) {
        qWarning() << "Failed to write key mapping index file:" << path << error;
        return false;
    }
    KV_DEBUG(logUi) << "KeyMapping saved to index:" << path;
    return allWritten;
}

bool KeyMappingProfileManager::loadFromFile()
{
    if (loadFromProfileFiles())
        return true;
    if (loadFromLegacyFile())
        return true;
    KV_DEBUG(logUi) << "KeyMapping config does not exist yet. Waiting for first save in:"
                    << keyMappingDirectory();
    return false;
}

QList<KeyMappingProfileManager::LoadCandidate> KeyMappingProfileManager::profileFolderCandidates() const
{
    QList<LoadCandidate> candidates;
    const QFileInfoList files =
        QDir(profilesDirectory())
            .entryInfoList({u"*.json"_s}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        const ReadResult read = JsonDocumentFile::readObject(file.absoluteFilePath(), CorruptFile::Keep);
        const QJsonValue name = read.document.object().value(u"name"_s);
        QString candidateName = file.completeBaseName();
        if (read.status == ReadStatus::Loaded && name.isString() && !name.toString().trimmed().isEmpty())
            candidateName = name.toString().trimmed();
        candidates.append({candidateName, file.absoluteFilePath()});
    }
    return candidates;
}

void KeyMappingProfileManager::runLoadRepairs(KeyMappingProfile *profile, bool &changed)
{
    if (::migrateMouseReleaseMappings(profile))
        changed = true;
    if (profile->repairLegacyMouseLookButtonConflicts() > 0)
        changed = true;
    if (profile->removeUnsupportedMappings() > 0)
        changed = true;
}

bool KeyMappingProfileManager::hasNameOrFileOfAnother(const KeyMappingProfile *profile) const
{
    return std::any_of(m_profiles.cbegin(), m_profiles.cend(), [&](const KeyMappingProfile *other) {
        return other != profile
               && (other->name() == profile->name()
                   || KeyMappingFiles::profileFileName(other->name())
                          == KeyMappingFiles::profileFileName(profile->name()));
    });
}

void KeyMappingProfileManager::renewDuplicateId(KeyMappingProfile *profile, bool &changed)
{
    const bool idTaken = std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                                     [&](const KeyMappingProfile *other) {
                                         return other != profile
                                                && other->profileId() == profile->profileId();
                                     });
    if (idTaken) {
        profile->setProfileId(newProfileId());
        changed = true;
    }
}

KeyMappingProfile *KeyMappingProfileManager::restoreCurrentProfile(const QString &currentName)
{
    KeyMappingProfile *current = currentName.isEmpty() ? nullptr : getProfile(currentName);
    if (!current && !m_profiles.isEmpty())
        current = m_profiles.first();
    m_currentProfile = current;
    if (current)
        connectCurrentProfile(current);
    return current;
}

void KeyMappingProfileManager::announceLoad(bool hadCurrent)
{
    Q_EMIT profilesChanged();
    // Also when the reload left no current profile, so nobody keeps showing
    // the released one.
    if (m_currentProfile || hadCurrent)
        emitCurrentProfileSignals();
}

bool KeyMappingProfileManager::loadFromProfileFiles()
{
    const QString indexPath = indexFilePath();
    const ReadResult index = JsonDocumentFile::readObject(indexPath);
    bool changed = false;
    switch (index.status) {
    case ReadStatus::Loaded:
        break;
    case ReadStatus::Missing:
        // Without an index, profile files of the current format still win over
        // the older single file: that one was migrated before they existed.
        if (profileFolderCandidates().isEmpty())
            return false;
        break;
    case ReadStatus::Unreadable:
        qWarning() << "Failed to open key mapping index file:" << indexPath;
        break;
    case ReadStatus::Corrupt:
        qWarning() << "Failed to parse key mapping index file:" << index.parseError;
        // A fresh index is written even when no profile is left, so that a
        // later start never takes the older single file for current data.
        changed = true;
        break;
    }

    const QString currentName = index.document.object().value(u"currentProfile"_s).toString().trimmed();
    const QJsonArray listed = index.document.object().value(u"profiles"_s).toArray();
    QSet<QString> listedNames;
    QList<LoadCandidate> candidates;
    auto addCandidate = [&candidates](const QString &name, const QString &path) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            return;
        const bool known = std::any_of(candidates.cbegin(), candidates.cend(),
                                       [&](const LoadCandidate &c) { return c.name == trimmed; });
        if (!known)
            candidates.append({trimmed, path});
    };
    for (const QJsonValue &value : listed) {
        if (!value.isString())
            continue;
        listedNames.insert(value.toString());
        addCandidate(value.toString(), profileFilePath(value.toString().trimmed()));
    }
    for (const LoadCandidate &found : profileFolderCandidates())
        addCandidate(found.name, found.path);

    const bool hadCurrent = m_currentProfile != nullptr;
    releaseAllProfiles();
    m_loadingProfiles = true;

    for (const LoadCandidate &candidate : std::as_const(candidates)) {
        const ReadResult file = JsonDocumentFile::readObject(candidate.path);
        if (file.status == ReadStatus::Missing) {
            qWarning() << "Profile file missing:" << candidate.path;
            continue;
        }
        if (file.status == ReadStatus::Unreadable) {
            qWarning() << "Failed to open profile file:" << candidate.path;
            continue;
        }
        if (file.status == ReadStatus::Corrupt) {
            qWarning() << "Failed to parse profile file:" << candidate.path << file.parseError;
            continue;
        }

        const QJsonObject object = file.document.object();
        const QJsonValue storedName = object.value(u"name"_s);
        auto *profile = new KeyMappingProfile(storedName.isString() ? storedName.toString()
                                                                    : candidate.name,
                                              this);
        const QString storedId = object.value(u"id"_s).toString().trimmed();
        if (isValidStoredProfileId(storedId)) {
            profile->setProfileId(storedId);
        } else {
            profile->setProfileId(newProfileId());
            changed = true;
        }
        profile->setBaseScreenSize(QSize(object.value(u"baseScreenWidth"_s).toInt(0),
                                         object.value(u"baseScreenHeight"_s).toInt(0)));
        if (!::readProfileMappings(profile, object)) {
            profile->deleteLater();
            continue;
        }
        // Files edited or copied outside the program can repeat a name, directly
        // or through the file-name rule; the later one is left on disk, as
        // writing both would put one over the other.
        if (hasNameOrFileOfAnother(profile)) {
            qWarning() << "Skipping profile whose name or file is taken:" << profile->name()
                       << candidate.path;
            profile->deleteLater();
            continue;
        }
        runLoadRepairs(profile, changed);
        renewDuplicateId(profile, changed);
        connectProfileAutoSave(profile);
        m_profiles.append(profile);
        if (!listedNames.contains(candidate.name)) {
            KV_DEBUG(logUi) << "Recovered missing profile from profiles directory:" << candidate.path;
            changed = true;
        }
    }

    KeyMappingProfile *current = restoreCurrentProfile(currentName);
    m_loadingProfiles = false;
    KV_DEBUG(logUi) << "KeyMapping loaded from profile files:" << profilesDirectory()
                    << "profiles:" << m_profiles.size() << "current profile:"
                    << (current ? current->name() : QString());
    if (changed)
        saveToFile();
    announceLoad(hadCurrent);
    return true;
}

bool KeyMappingProfileManager::loadFromLegacyFile()
{
    const QString path = legacyConfigFilePath();
    // The older file is only read: it is never written, moved or removed.
    const ReadResult legacy = JsonDocumentFile::readObject(path, CorruptFile::Keep);
    if (legacy.status == ReadStatus::Missing)
        return false;
    if (legacy.status == ReadStatus::Unreadable) {
        qWarning() << "Failed to open legacy keymapping file:" << path;
        return false;
    }
    if (legacy.status == ReadStatus::Corrupt) {
        qWarning() << "Failed to parse legacy keymapping file:" << legacy.parseError;
        return false;
    }
    const QString currentName = legacy.document.object().value(u"currentProfile"_s).toString().trimmed();
    const QJsonValue profilesValue = legacy.document.object().value(u"profiles"_s);
    if (!profilesValue.isObject())
        return false;
    const QJsonObject profiles = profilesValue.toObject();

    const bool hadCurrent = m_currentProfile != nullptr;
    releaseAllProfiles();
    m_loadingProfiles = true;

    // QJsonObject keeps its keys in ascending order.
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty())
            continue;
        QJsonArray keys;
        QJsonArray buttons;
        QJsonArray pads;
        const QJsonValue value = it.value();
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            keys = object.value(u"mappings"_s).toArray();
            buttons = object.value(u"mouseMappings"_s).toArray();
            pads = object.value(u"gamepadMappings"_s).toArray();
        } else if (value.isArray()) {
            keys = value.toArray();
        }

        auto *profile = new KeyMappingProfile(name, this);
        profile->setProfileId(newProfileId());
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            profile->setBaseScreenSize(QSize(object.value(u"baseScreenWidth"_s).toInt(0),
                                             object.value(u"baseScreenHeight"_s).toInt(0)));
        }
        KeyMappingLayer &layer = profile->layerList()[profile->editingLayerIndex()];
        for (const QJsonValue &item : std::as_const(keys)) {
            if (item.isObject())
                layer.mappings.append(mappingItemFromJson(item.toObject()));
        }
        for (const QJsonValue &item : std::as_const(buttons)) {
            if (item.isObject())
                layer.mouseMappings.append(mouseMappingItemFromJson(item.toObject()));
        }
        for (const QJsonValue &item : std::as_const(pads)) {
            if (!item.isObject())
                continue;
            const GamepadMappingItem pad = gamepadMappingItemFromJson(item.toObject());
            if (pad.type != MIT_CURSOR_ACTION)
                layer.gamepadMappings.append(pad);
        }
        // Keys that differ only in characters the file-name rule replaces would
        // share a file: the later profile gets a free name.
        if (!isFreeName(name)) {
            const QString freeName = uniqueImportedProfileName(name);
            qWarning() << "Renaming migrated profile whose file name is taken:" << name << "->"
                       << freeName;
            profile->setName(freeName);
        }
        bool ignored = false;
        runLoadRepairs(profile, ignored);
        connectProfileAutoSave(profile);
        m_profiles.append(profile);
    }

    restoreCurrentProfile(currentName);
    m_loadingProfiles = false;
    KV_DEBUG(logUi) << "Loaded legacy keymapping file:" << path << "profiles:" << m_profiles.size();
    saveToFile();
    announceLoad(hadCurrent);
    return true;
}
