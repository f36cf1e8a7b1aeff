#pragma once

#include "macro/MacroProfile.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

class KeyMappingProfileManager;
class MacroRecordWorker;

// The macro library: owns every MacroProfile, knows the current one, records
// new macros from the input offered for one phone, and keeps the "Macros"
// folder (an index and one file per profile) in step. Lives on the main
// thread; files are written by a worker on a thread of its own, 250 ms after
// the last change of a burst. Play-macro mappings of the key maps follow
// renames and removals.
class MacroManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList profileNames READ profileNames NOTIFY profilesChanged)
    Q_PROPERTY(QVariantList profileOptions READ profileOptions NOTIFY profilesChanged)
    Q_PROPERTY(MacroProfile *currentProfile READ currentProfile WRITE setCurrentProfile NOTIFY currentProfileChanged)
    Q_PROPERTY(QVariantList currentEvents READ currentEvents NOTIFY currentEventsChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QString recordingTargetSerial READ recordingTargetSerial NOTIFY recordingTargetChanged)

public:
    // A library over the given macro folder (empty: the data root's "Macros"
    // folder at each use). Play-macro mappings are kept in step in keyMaps,
    // when given. Loads the library before returning.
    MacroManager(const QString &macroFolder, KeyMappingProfileManager *keyMaps, QObject *parent = nullptr);
    ~MacroManager() override;

    // The program's library over the settings' folder and key maps.
    static MacroManager *instance();

    // Listing and lookups.
    Q_INVOKABLE QStringList profileNames() const;
    Q_INVOKABLE QVariantList profileOptions() const;
    Q_INVOKABLE MacroProfile *currentProfile() const { return m_currentProfile; }
    Q_INVOKABLE void setCurrentProfile(MacroProfile *profile);
    Q_INVOKABLE bool addProfile(const QString &profileName);
    Q_INVOKABLE bool removeProfile(const QString &profileName);
    Q_INVOKABLE bool renameProfile(const QString &oldName, const QString &newName);
    Q_INVOKABLE MacroProfile *getProfile(const QString &profileName) const;
    Q_INVOKABLE MacroProfile *getProfileById(const QString &profileId) const;
    Q_INVOKABLE MacroProfile *resolveProfileReference(const QString &profileId, const QString &profileName) const;
    Q_INVOKABLE bool hasProfile(const QString &profileName) const;
    Q_INVOKABLE QVariantList currentEvents() const;

    // Recording.
    Q_INVOKABLE bool recording() const { return m_recording; }
    Q_INVOKABLE QString recordingTargetSerial() const { return m_targetSerial; }
    Q_INVOKABLE bool startRecording(MacroProfile *profile, const QString &deviceSerial);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void cancelRecording();
    Q_INVOKABLE bool recordMouseEvent(const QString &deviceSerial, int trackId, int eventType, double xRatio,
                                      double yRatio, int button, int buttons, int modifiers, const QString &source);
    Q_INVOKABLE bool recordPinchEvent(const QString &deviceSerial, int eventType, double xRatio, double yRatio,
                                      double centerXRatio, double centerYRatio, int button, int buttons,
                                      int modifiers, const QString &source);
    Q_INVOKABLE bool recordKeyEvent(const QString &deviceSerial, int eventType, int key, int modifiers,
                                    const QString &text, const QString &source);
    Q_INVOKABLE bool recordGamepadButtonEvent(const QString &deviceSerial, int action, int button, float value,
                                              const QString &source);
    Q_INVOKABLE bool recordGamepadAxisEvent(const QString &deviceSerial, int axis, float value,
                                            const QString &source);

    // Files.
    Q_INVOKABLE bool saveToFile();
    Q_INVOKABLE bool loadFromFile();
    Q_INVOKABLE QString getConfigFilePath() const;

    // Import.
    Q_INVOKABLE QVariantMap importProfileFromFile(const QUrl &fileUrl);
    bool importProfileFromJson(const QString &name, const QJsonObject &profileObject,
                               QString *importedName = nullptr);
    QString makeUniqueProfileName(const QString &name) const;
    static QVariantMap makeImportResult(const QString &status, const QVariantMap &data, const QString &errorCode);
    static bool isMacroProfileJson(const QJsonObject &object);

    // Macro ids: "macro_" and the five groups of a random UUID joined by "_".
    QSet<QString> collectProfileIds() const;
    static QString generateProfileId(QSet<QString> *ids = nullptr);
    static bool isValidProfileId(const QString &id);
    static QString normalizeProfileId(const QString &candidate, QSet<QString> *ids = nullptr);

    // Hands a pending save to the worker now instead of after the delay.
    void writePendingSave();
    // The same, then waits until the worker has written every file handed to
    // it. Runs by itself when the application quits.
    void flushPendingWrites();
    QString macroFolder() const;
    QString profilesFolder() const;

Q_SIGNALS:
    void profilesChanged();
    void currentProfileChanged();
    void currentEventsChanged();
    void recordingChanged();
    void recordingTargetChanged();

private:
    struct ProfileSource
    {
        QString path;
        QString id;
    };
    struct LoadOrder
    {
        QStringList names;
        QHash<QString, ProfileSource> sources;
        bool add(const QString &name, const QString &path, const QString &id);
    };

    // Files.
    QString indexPath() const;
    QString legacyPath() const;
    void requestSave();
    void save();
    QHash<QString, QString> nameToFileMap() const;
    QString profileFilePath(const QString &profileName) const;
    bool removeProfileFile(const QString &profileName);
    bool loadFromIndex(bool *corrupt);
    bool loadFromIndexObject(const QJsonObject &index);
    MacroProfile *loadProfileFile(const QString &name, const ProfileSource &source, QSet<QString> &usedIds);
    // A profile of this library from a stored profile object.
    MacroProfile *newLoadedProfile(const QString &name, const QString &idCandidate, const QJsonObject &object,
                                   QSet<QString> &usedIds);
    void replaceProfiles(const QList<MacroProfile *> &profiles, const QString &currentName);
    void releaseAllProfiles();
    void runOnWorker(std::function<void(MacroRecordWorker *)> job, bool wait);

    // Legacy file.
    bool loadFromLegacyFile();
    void migrateLegacyProfiles(const QString &currentName, const QJsonObject &legacyProfiles);
    bool recoverLegacyProfiles(LoadOrder &order);
    QSet<QString> filesInProfilesFolder() const;

    // Recording.
    bool acceptsRecordedEvent(const QString &deviceSerial) const;
    // Stamps the delay (and, for pointer tracks, the time since the start)
    // and hands the event to the worker.
    bool keepRecordedEvent(QVariantMap event, bool stampTrackTime);
    void finishRecordingSession(bool discardEvents);
    void flushPendingRecordedEvents();

    bool addProfileInternal(const QString &profileName, bool validateName);

    QString m_folder;
    QPointer<KeyMappingProfileManager> m_keyMaps;
    QList<MacroProfile *> m_profiles;
    QPointer<MacroProfile> m_currentProfile;
    QList<QMetaObject::Connection> m_currentConnections;

    bool m_recording = false;
    QString m_targetSerial;
    QElapsedTimer m_recordingClock;
    qint64 m_lastEventMs = -1; // -1: no event of the recorded phone yet
    quint64 m_sessionCounter = 0;
    QVariantList m_pendingRecordedEvents;
    QPointer<MacroProfile> m_recordedProfile;
    QList<QVariantMap> m_eventsBeforeRecording;

    QTimer m_currentEventsTimer;
    bool m_currentEventsPending = false;
    QTimer m_flushTimer;
    QTimer m_saveTimer;
    bool m_dirty = false;
    QStringList m_migratedLegacyProfiles;

    QThread m_workerThread;
    QPointer<MacroRecordWorker> m_worker;
};
