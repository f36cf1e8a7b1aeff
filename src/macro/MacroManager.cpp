#include "macro/MacroManager.h"

#include "app/AppConfig.h"
#include "app/ConfigNameValidator.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroRecordWorker.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <algorithm>

namespace {

constexpr int kCurrentEventsNoticeMs = 50;
constexpr int kSaveDelayMs = 250;

QCollator nameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

MacroManager::MacroManager(const QString &macroFolder, KeyMappingProfileManager *keyMaps, QObject *parent)
    : QObject(parent)
    , m_folder(macroFolder)
    , m_keyMaps(keyMaps)
{
    m_currentEventsTimer.setSingleShot(true);
    m_currentEventsTimer.setInterval(kCurrentEventsNoticeMs);
    connect(&m_currentEventsTimer, &QTimer::timeout, this, [this] {
        if (!m_currentEventsPending)
            return;
        m_currentEventsPending = false;
        Q_EMIT currentEventsChanged();
    });
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &MacroManager::flushPendingRecordedEvents);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &MacroManager::save);

    m_workerThread.setObjectName(QStringLiteral("MacroWorker"));
    auto *worker = new MacroRecordWorker();
    worker->moveToThread(&m_workerThread);
    connect(&m_workerThread, &QThread::finished, worker, &QObject::deleteLater);
    m_worker = worker;
    m_workerThread.start(QThread::InheritPriority);

    // A change made just before quitting still reaches the disk.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MacroManager::flushPendingWrites);

    loadFromFile();
}

MacroManager::~MacroManager()
{
    flushPendingWrites();
    m_workerThread.quit();
    m_workerThread.wait();
}

MacroManager *MacroManager::instance()
{
    static MacroManager *manager = new MacroManager(QString(), KeyMappingProfileManager::instance());
    return manager;
}

void MacroManager::runOnWorker(std::function<void(MacroRecordWorker *)> job, bool wait)
{
    MacroRecordWorker *worker = m_worker.data();
    if (!worker)
        return;
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)] { job(worker); },
        wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void MacroManager::writePendingSave()
{
    if (m_saveTimer.isActive() || m_dirty) {
        m_saveTimer.stop();
        save();
    }
}

void MacroManager::flushPendingWrites()
{
    writePendingSave();
    runOnWorker([](MacroRecordWorker *) {}, true);
}

// ---- Listing and lookups ----

QStringList MacroManager::profileNames() const
{
    QStringList names;
    for (const MacroProfile *profile : m_profiles)
        names << profile->name();
    const QCollator collator = nameCollator();
    std::sort(names.begin(), names.end(), collator);
    return names;
}

QVariantList MacroManager::profileOptions() const
{
    QList<MacroProfile *> sorted = m_profiles;
    sorted.removeAll(nullptr);
    const QCollator collator = nameCollator();
    std::sort(sorted.begin(), sorted.end(), [&collator](const MacroProfile *a, const MacroProfile *b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    QVariantList options;
    for (const MacroProfile *profile : sorted)
        options << QVariantMap{{QStringLiteral("id"), profile->id()}, {QStringLiteral("name"), profile->name()}};
    return options;
}

MacroProfile *MacroManager::getProfile(const QString &profileName) const
{
    for (MacroProfile *profile : m_profiles) {
        if (profile->name() == profileName)
            return profile;
    }
    return nullptr;
}

bool MacroManager::hasProfile(const QString &profileName) const
{
    return getProfile(profileName) != nullptr;
}

MacroProfile *MacroManager::getProfileById(const QString &profileId) const
{
    const QString id = profileId.trimmed();
    if (id.isEmpty())
        return nullptr;
    for (MacroProfile *profile : m_profiles) {
        if (profile && profile->id() == id)
            return profile;
    }
    return nullptr;
}

MacroProfile *MacroManager::resolveProfileReference(const QString &profileId, const QString &profileName) const
{
    if (MacroProfile *byId = getProfileById(profileId))
        return byId;
    return getProfile(profileName.trimmed());
}

QVariantList MacroManager::currentEvents() const
{
    return m_currentProfile ? m_currentProfile->events() : QVariantList();
}

// ---- Ids ----

QSet<QString> MacroManager::collectProfileIds() const
{
    QSet<QString> ids;
    for (const MacroProfile *profile : m_profiles) {
        const QString id = profile->id().trimmed();
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QString MacroManager::generateProfileId(QSet<QString> *ids)
{
    QString id;
    do {
        id = QStringLiteral("macro_")
             + QUuid::createUuid().toString(QUuid::WithoutBraces).replace(u'-', u'_');
    } while (ids && ids->contains(id));
    if (ids)
        ids->insert(id);
    return id;
}

bool MacroManager::isValidProfileId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^macro_[0-9a-f]{8}_[0-9a-f]{4}_[1-5][0-9a-f]{3}_[89ab][0-9a-f]{3}_[0-9a-f]{12}$"));
    return pattern.match(id.trimmed()).hasMatch();
}

QString MacroManager::normalizeProfileId(const QString &candidate, QSet<QString> *ids)
{
    const QString id = candidate.trimmed();
    if (isValidProfileId(id) && !(ids && ids->contains(id))) {
        if (ids)
            ids->insert(id);
        return id;
    }
    return generateProfileId(ids);
}

// ---- Current profile ----

void MacroManager::setCurrentProfile(MacroProfile *profile)
{
    if (profile == m_currentProfile)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_currentConnections))
        disconnect(connection);
    m_currentConnections.clear();
    m_currentProfile = profile;
    if (profile) {
        m_currentConnections << connect(profile, &MacroProfile::eventsChanged, this, [this] {
            m_currentEventsPending = true;
            if (!m_currentEventsTimer.isActive())
                m_currentEventsTimer.start();
        });
        m_currentConnections << connect(profile, &MacroProfile::eventsChanged, this, &MacroManager::requestSave);
        m_currentConnections
            << connect(profile, &MacroProfile::playbackSettingsChanged, this, &MacroManager::requestSave);
    }
    Q_EMIT currentProfileChanged();
    m_currentEventsTimer.stop();
    m_currentEventsPending = false;
    Q_EMIT currentEventsChanged();
    requestSave();
}

// ---- Add, remove, rename ----

bool MacroManager::addProfile(const QString &profileName)
{
    return addProfileInternal(profileName, true);
}

bool MacroManager::addProfileInternal(const QString &profileName, bool validateName)
{
    const QString name = profileName.trimmed();
    if (name.isEmpty() || hasProfile(name))
        return false;
    if (validateName && !ConfigNameValidator::isValidConfigName(name)) {
        qWarning().noquote() << "MacroManager::addProfile:" << ConfigNameValidator::configNameError(name);
        return false;
    }
    auto *profile = new MacroProfile(name, this);
    QSet<QString> ids = collectProfileIds();
    profile->setId(normalizeProfileId(QString(), &ids));
    m_profiles.append(profile);
    Q_EMIT profilesChanged();
    requestSave();
    return true;
}

bool MacroManager::removeProfile(const QString &profileName)
{
    MacroProfile *profile = getProfile(profileName);
    if (!profile)
        return false;
    // The file goes first: a profile whose file stays is kept as it was,
    // current or not.
    if (!removeProfileFile(profileName))
        return false;
    if (profile == m_currentProfile) {
        MacroProfile *replacement = nullptr;
        if (m_profiles.first() != profile)
            replacement = m_profiles.first();
        else if (m_profiles.size() >= 2)
            replacement = m_profiles.at(1);
        setCurrentProfile(replacement);
    }
    const QString id = profile->id();
    m_profiles.removeAll(profile);
    if (m_recordedProfile == profile)
        m_recordedProfile.clear();
    profile->deleteLater();
    if (m_keyMaps)
        m_keyMaps->removeMacroProfileReferences(id, profileName);
    Q_EMIT profilesChanged();
    requestSave();
    return true;
}

bool MacroManager::renameProfile(const QString &oldName, const QString &newName)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (to.isEmpty()) {
        qWarning() << "MacroManager::renameProfile: new name cannot be empty";
        return false;
    }
    if (!ConfigNameValidator::isValidConfigName(to)) {
        qWarning().noquote() << "MacroManager::renameProfile:" << ConfigNameValidator::configNameError(to);
        return false;
    }
    if (from == to)
        return true;
    if (hasProfile(to)) {
        qWarning() << "MacroManager::renameProfile: name already exists:" << to;
        return false;
    }
    MacroProfile *profile = getProfile(from);
    if (!profile) {
        qWarning() << "MacroManager::renameProfile: profile not found:" << from;
        return false;
    }
    flushPendingWrites(); // the index on disk names the old file
    const QString oldPath = profileFilePath(from);
    profile->setName(to);
    const QString newPath = profileFilePath(to);
    if (m_keyMaps)
        m_keyMaps->renameMacroProfileReferences(profile->id(), from, to);

    // The profile is written under its new name before its old file goes, so
    // that an end of the process at any moment leaves the macro a file.
    requestSave();
    writePendingSave();
    if (oldPath != newPath) {
        runOnWorker(
            [oldPath](MacroRecordWorker *) {
                if (!MacroRecordWorker::removeConfigFile(oldPath))
                    qWarning() << "MacroManager::renameProfile: failed to remove old file:" << oldPath;
            },
            false);
    }
    Q_EMIT profilesChanged();
    KV_DEBUG(logUi) << "Macro profile renamed from" << from << "to" << to;
    return true;
}
