#pragma once

#include "keymapping/KeyMappingProfile.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

// The process-wide store of key-mapping profiles. Owns every profile (pointers
// it hands out are borrowed), knows the current one, keeps the profile files
// and the index in step, and offers the editor a facade over the current
// profile. Lives on the main thread; no locks.
//
// Files are written atomically. Two profiles never share a file: names that
// map to one file name are refused (add, copy, rename), given a free name
// (import, migration) or left on disk when loaded. Profiles replaced by a reload or removed
// are disconnected from their files at once and deleted only once control
// returns to the event loop.
class KeyMappingProfileManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList profileNames READ profileNames NOTIFY profilesChanged)
    Q_PROPERTY(KeyMappingProfile *currentProfile READ currentProfile WRITE setCurrentProfile NOTIFY currentProfileChanged)
    Q_PROPERTY(QVariantList currentMappings READ currentMappings NOTIFY currentMappingsChanged)
    Q_PROPERTY(QVariantList currentMouseMappings READ currentMouseMappings NOTIFY currentMouseMappingsChanged)
    Q_PROPERTY(QVariantList currentGamepadMappings READ currentGamepadMappings NOTIFY currentGamepadMappingsChanged)
    Q_PROPERTY(int currentLayer0SwitchLayerButton READ currentLayer0SwitchLayerButton NOTIFY currentGamepadMappingsChanged)
    Q_PROPERTY(QVariantList currentLayers READ currentLayers NOTIFY currentLayersChanged)
    Q_PROPERTY(int currentEditingLayerIndex READ currentEditingLayerIndex NOTIFY currentEditingLayerIndexChanged)

public:
    // Works on the given key-mapping folder (a second store on the same data,
    // as after a restart); an empty folder follows the key-mapping folder of
    // the application settings, as the process-wide instance does. Loads
    // nothing. The interface reaches the process-wide instance only.
    explicit KeyMappingProfileManager(const QString &keyMappingFolder, QObject *parent = nullptr);
    ~KeyMappingProfileManager() override;

    // Created and loaded on the first call; never destroyed before the end.
    static KeyMappingProfileManager *instance();

    Q_INVOKABLE QStringList profileNames() const;
    Q_INVOKABLE KeyMappingProfile *currentProfile() const { return m_currentProfile; }
    Q_INVOKABLE void setCurrentProfile(KeyMappingProfile *profile);
    Q_INVOKABLE bool addProfile(const QString &profileName);
    Q_INVOKABLE bool copyProfile(const QString &sourceProfileName, const QString &newProfileName);
    Q_INVOKABLE bool removeProfile(const QString &profileName);
    Q_INVOKABLE bool renameProfile(const QString &oldName, const QString &newName);
    Q_INVOKABLE KeyMappingProfile *getProfile(const QString &profileName) const;
    Q_INVOKABLE bool hasProfile(const QString &profileName) const;
    Q_INVOKABLE QString defaultLayerName(int layerIndex) const;
    Q_INVOKABLE bool isKeyboardMappingTypeAllowed(int type) const;
    Q_INVOKABLE bool isMouseMappingTypeAllowed(int button, int type) const;
    Q_INVOKABLE bool isGamepadMappingTypeAllowed(int inputType, int type) const;
    Q_INVOKABLE QString keyDisplayText(int key, int modifiers, const QString &eventText) const;

    // Facade over the current profile.
    Q_INVOKABLE QVariantList currentLayers() const;
    Q_INVOKABLE int currentEditingLayerIndex() const;
    Q_INVOKABLE void setCurrentEditingLayerIndex(int index);
    Q_INVOKABLE bool renameCurrentLayer(int index, const QString &newName);
    Q_INVOKABLE bool addCurrentLayer(const QString &newName, int copyFromIndex);
    Q_INVOKABLE bool removeCurrentLayer(int index);
    Q_INVOKABLE bool moveCurrentLayer(int fromIndex, int toIndex);
    Q_INVOKABLE QVariantList currentMappings() const;
    Q_INVOKABLE QVariantList currentMouseMappings() const;
    Q_INVOKABLE QVariantList currentGamepadMappings() const;
    Q_INVOKABLE int currentLayer0SwitchLayerButton() const;
    Q_INVOKABLE bool addCurrentKeyboardMapping(int keyCode, int modifiers, const QString &keyDisplay,
                                               int mappingType, const QVariantMap &data);
    Q_INVOKABLE bool updateCurrentKeyboardMapping(int index, int keyCode, int modifiers,
                                                  const QString &keyDisplay, int mappingType,
                                                  const QVariantMap &data);
    Q_INVOKABLE bool addCurrentGamepadMapping(int inputType, int source,
                                              const QString &sourceDisplay, int mappingType,
                                              const QVariantMap &data);
    Q_INVOKABLE bool updateCurrentGamepadMapping(int index, int inputType, int source,
                                                 const QString &sourceDisplay, int mappingType,
                                                 const QVariantMap &data);
    Q_INVOKABLE bool addCurrentMouseMapping(int button, const QString &buttonDisplay,
                                            int mappingType, const QVariantMap &data);
    Q_INVOKABLE bool updateCurrentMouseMapping(int index, int button, const QString &buttonDisplay,
                                               int mappingType, const QVariantMap &data);

    // Files.
    Q_INVOKABLE bool saveToFile();
    Q_INVOKABLE bool loadFromFile();
    Q_INVOKABLE QString getConfigFilePath() const;
    Q_INVOKABLE QVariantMap importProfileFromFile(const QUrl &fileUrl);
    Q_INVOKABLE int repairMacroProfileReferences(const QVariantMap &macroIdByName);

    bool createProfile(const QString &name, bool validateName);
    int removeMacroProfileReferences(const QString &macroProfileId, const QString &macroProfileName);
    int renameMacroProfileReferences(const QString &macroProfileId, const QString &oldName,
                                     const QString &newName);
    static QString newProfileId();
    QString indexFilePath() const;
    QString keyMappingDirectory() const;
    QString profilesDirectory() const;
    QString legacyConfigFilePath() const;
    QString profileFilePath(const QString &profileName) const;
    bool saveProfileToFile(KeyMappingProfile *profile);
    bool loadFromProfileFiles();
    bool loadFromLegacyFile();
    void connectProfileAutoSave(KeyMappingProfile *profile);

    // Import of one profile object under a free name; does not change the
    // current profile.
    bool importProfileFromJson(const QString &name, const QJsonObject &profileObject,
                               QString *importedName);
    // The name itself when no profile has it or its file name, else the first
    // free "<stem> (<n>)"; empty for a blank name.
    QString uniqueImportedProfileName(const QString &name) const;
    static bool isKeyMappingProfileObject(const QJsonObject &object);

    // Readers of stored mappings and profile objects.
    static MappingItem mappingItemFromJson(const QJsonObject &object);
    static MouseMappingItem mouseMappingItemFromJson(const QJsonObject &object);
    static GamepadMappingItem gamepadMappingItemFromJson(const QJsonObject &object);
    static bool readProfileMappings(KeyMappingProfile *profile, const QJsonObject &object);
    static bool migrateMouseReleaseMappings(KeyMappingProfile *profile);

Q_SIGNALS:
    void profilesChanged();
    void currentProfileChanged();
    void currentMappingsChanged();
    void currentMouseMappingsChanged();
    void currentGamepadMappingsChanged();
    void currentLayersChanged();
    void currentEditingLayerIndexChanged();

private:
    struct LoadCandidate
    {
        QString name;
        QString path;
    };

    // The profile that writes to the file of the name, other than except.
    KeyMappingProfile *profileUsingFileOf(const QString &name,
                                          const KeyMappingProfile *except = nullptr) const;
    bool isFreeName(const QString &name) const;
    // Stops a profile from writing its file and from feeding the current-profile
    // signals, and deletes it once control returns to the event loop.
    void releaseProfile(KeyMappingProfile *profile);
    void releaseAllProfiles();
    void connectCurrentProfile(KeyMappingProfile *profile);
    void disconnectCurrentProfile(KeyMappingProfile *profile);
    void emitCurrentProfileSignals();
    // After a load: the profile of the stored name, else the first one.
    KeyMappingProfile *restoreCurrentProfile(const QString &currentName);
    void announceLoad(bool hadCurrent);
    void runLoadRepairs(KeyMappingProfile *profile, bool &changed);
    bool hasNameOrFileOfAnother(const KeyMappingProfile *profile) const;
    void renewDuplicateId(KeyMappingProfile *profile, bool &changed);
    QList<LoadCandidate> profileFolderCandidates() const;

    QString m_folder; // empty: the application settings' key-mapping folder
    QList<KeyMappingProfile *> m_profiles;
    KeyMappingProfile *m_currentProfile = nullptr;
    bool m_loadingProfiles = false;
};
