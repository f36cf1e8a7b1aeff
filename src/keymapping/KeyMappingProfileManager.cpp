#include "keymapping/KeyMappingProfileManager.h"

#include "app/AppConfig.h"
#include "app/ConfigNameValidator.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/ProfileMappingsReader.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Whether two paths name one file, also when they differ only in letter case
// on a volume that ignores case.
bool isSameFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                       std::filesystem::path(b.toStdString()), error);
}

// Case-insensitive comparison in which runs of digits compare by their value.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            while (i < a.size() && a[i].digitValue() == 0)
                ++i;
            while (j < b.size() && b[j].digitValue() == 0)
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Without leading zeros the longer run is the larger number.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a[i].digitValue() != b[j].digitValue())
                    return a[i].digitValue() < b[j].digitValue() ? -1 : 1;
            }
            continue;
        }
        const char16_t x = a[i].toCaseFolded().unicode();
        const char16_t y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

KeyMappingProfileManager::KeyMappingProfileManager(const QString &keyMappingFolder, QObject *parent)
    : QObject(parent)
    , m_folder(keyMappingFolder)
{
}

KeyMappingProfileManager::~KeyMappingProfileManager() = default;

KeyMappingProfileManager *KeyMappingProfileManager::instance()
{
    static KeyMappingProfileManager *manager = [] {
        auto *created = new KeyMappingProfileManager(QString());
        created->loadFromFile();
        return created;
    }();
    return manager;
}

MappingItem KeyMappingProfileManager::mappingItemFromJson(const QJsonObject &object)
{
    return ::mappingItemFromJson(object);
}

MouseMappingItem KeyMappingProfileManager::mouseMappingItemFromJson(const QJsonObject &object)
{
    return ::mouseMappingItemFromJson(object);
}

GamepadMappingItem KeyMappingProfileManager::gamepadMappingItemFromJson(const QJsonObject &object)
{
    return ::gamepadMappingItemFromJson(object);
}

bool KeyMappingProfileManager::readProfileMappings(KeyMappingProfile *profile,
                                                   const QJsonObject &object)
{
    return ::readProfileMappings(profile, object);
}

bool KeyMappingProfileManager::migrateMouseReleaseMappings(KeyMappingProfile *profile)
{
    return ::migrateMouseReleaseMappings(profile);
}

QString KeyMappingProfileManager::newProfileId()
{
    return KeyMappingProfile::newProfileId();
}

QStringList KeyMappingProfileManager::profileNames() const
{
    QStringList names;
    names.reserve(m_profiles.size());
    for (const KeyMappingProfile *profile : m_profiles)
        names.append(profile->name());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // The C and POSIX locales, and collators without numeric support, sort
    // "Profile 10" before "Profile 2": then numbers are compared here.
    const bool collatorSortsNumbers = collator.compare(u"2"_s, u"10"_s) < 0;
    std::stable_sort(names.begin(), names.end(), [&collator, collatorSortsNumbers](const QString &a, const QString &b) {
        return (collatorSortsNumbers ? collator.compare(a, b) : naturalCompare(a, b)) < 0;
    });
    return names;
}

void KeyMappingProfileManager::connectCurrentProfile(KeyMappingProfile *profile)
{
    connect(profile, &KeyMappingProfile::mappingsChanged, this,
            &KeyMappingProfileManager::currentMappingsChanged);
    connect(profile, &KeyMappingProfile::mappingsChanged, this,
            &KeyMappingProfileManager::currentMouseMappingsChanged);
    connect(profile, &KeyMappingProfile::mappingsChanged, this,
            &KeyMappingProfileManager::currentGamepadMappingsChanged);
    connect(profile, &KeyMappingProfile::layersChanged, this,
            &KeyMappingProfileManager::currentLayersChanged);
    connect(profile, &KeyMappingProfile::editingLayerIndexChanged, this,
            &KeyMappingProfileManager::currentEditingLayerIndexChanged);
}

void KeyMappingProfileManager::disconnectCurrentProfile(KeyMappingProfile *profile)
{
    disconnect(profile, &KeyMappingProfile::mappingsChanged, this,
               &KeyMappingProfileManager::currentMappingsChanged);
    disconnect(profile, &KeyMappingProfile::mappingsChanged, this,
               &KeyMappingProfileManager::currentMouseMappingsChanged);
    disconnect(profile, &KeyMappingProfile::mappingsChanged, this,
               &KeyMappingProfileManager::currentGamepadMappingsChanged);
    disconnect(profile, &KeyMappingProfile::layersChanged, this,
               &KeyMappingProfileManager::currentLayersChanged);
    disconnect(profile, &KeyMappingProfile::editingLayerIndexChanged, this,
               &KeyMappingProfileManager::currentEditingLayerIndexChanged);
}

void KeyMappingProfileManager::emitCurrentProfileSignals()
{
    Q_EMIT currentProfileChanged();
    Q_EMIT currentMappingsChanged();
    Q_EMIT currentMouseMappingsChanged();
    Q_EMIT currentGamepadMappingsChanged();
    Q_EMIT currentLayersChanged();
    Q_EMIT currentEditingLayerIndexChanged();
}

void KeyMappingProfileManager::setCurrentProfile(KeyMappingProfile *profile)
{
    if (profile == m_currentProfile)
        return;
    if (m_currentProfile)
        disconnectCurrentProfile(m_currentProfile);
    m_currentProfile = profile;
    if (profile)
        connectCurrentProfile(profile);
    emitCurrentProfileSignals();
    saveToFile();
    KV_DEBUG(logUi) << "Current profile changed to:" << (profile ? profile->name() : u"null"_s);
}

void KeyMappingProfileManager::connectProfileAutoSave(KeyMappingProfile *profile)
{
    auto save = [this, profile] {
        if (m_loadingProfiles) {
            KV_DEBUG(logUi) << "Skip profile save during profile loading";
            return;
        }
        saveProfileToFile(profile);
    };
    connect(profile, &KeyMappingProfile::mappingsChanged, this, save);
    connect(profile, &KeyMappingProfile::layersChanged, this, save);
}

void KeyMappingProfileManager::releaseProfile(KeyMappingProfile *profile)
{
    if (!profile)
        return;
    // Nothing the old profile does from now on reaches its file or the
    // interface; whoever still holds it may use it until the event loop runs.
    profile->disconnect(this);
    profile->deleteLater();
}

void KeyMappingProfileManager::releaseAllProfiles()
{
    const QList<KeyMappingProfile *> old = std::exchange(m_profiles, {});
    m_currentProfile = nullptr;
    for (KeyMappingProfile *profile : old)
        releaseProfile(profile);
}

KeyMappingProfile *KeyMappingProfileManager::profileUsingFileOf(const QString &name,
                                                                const KeyMappingProfile *except) const
{
    const QString fileName = KeyMappingFiles::profileFileName(name);
    for (KeyMappingProfile *profile : m_profiles) {
        if (profile != except && KeyMappingFiles::profileFileName(profile->name()) == fileName)
            return profile;
    }
    return nullptr;
}

bool KeyMappingProfileManager::isFreeName(const QString &name) const
{
    return !hasProfile(name) && !profileUsingFileOf(name);
}

bool KeyMappingProfileManager::createProfile(const QString &name, bool validateName)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        qWarning() << "Profile name cannot be empty";
        return false;
    }
    if (validateName && !ConfigNameValidator::isValidConfigName(trimmed)) {
        qWarning() << "KeyMappingProfileManager::addProfile:"
                   << ConfigNameValidator::configNameError(trimmed);
        return false;
    }
    if (hasProfile(trimmed)) {
        qWarning() << "Profile already exists:" << trimmed;
        return false;
    }
    if (const KeyMappingProfile *other = profileUsingFileOf(trimmed)) {
        qWarning() << "Profile file name already used by profile:" << other->name();
        return false;
    }

    // A profile whose file cannot be written would be gone at the next start,
    // so it is not added at all.
    auto *profile = new KeyMappingProfile(trimmed, this);
    if (!saveProfileToFile(profile)) {
        delete profile;
        return false;
    }
    connectProfileAutoSave(profile);
    m_profiles.append(profile);
    Q_EMIT profilesChanged();
    saveToFile();
    KV_DEBUG(logUi) << "Profile added:" << trimmed;
    return true;
}

bool KeyMappingProfileManager::addProfile(const QString &profileName)
{
    return createProfile(profileName, true);
}

bool KeyMappingProfileManager::copyProfile(const QString &sourceProfileName,
                                           const QString &newProfileName)
{
    const QString sourceName = sourceProfileName.trimmed();
    const QString newName = newProfileName.trimmed();
    if (sourceName.isEmpty() || newName.isEmpty()) {
        qWarning() << "Profile copy names cannot be empty";
        return false;
    }
    if (!ConfigNameValidator::isValidConfigName(newName)) {
        qWarning() << "KeyMappingProfileManager::copyProfile:"
                   << ConfigNameValidator::configNameError(newName);
        return false;
    }
    if (sourceName == newName) {
        qWarning() << "Source and new profile names must be different:" << sourceName;
        return false;
    }
    const KeyMappingProfile *source = getProfile(sourceName);
    if (!source) {
        qWarning() << "Source profile not found for copy:" << sourceName;
        return false;
    }
    if (hasProfile(newName)) {
        qWarning() << "Target profile already exists:" << newName;
        return false;
    }
    if (const KeyMappingProfile *other = profileUsingFileOf(newName)) {
        qWarning() << "Profile file name already used by profile:" << other->name();
        return false;
    }

    auto *copy = new KeyMappingProfile(newName, this);
    copy->setProfileId(newProfileId());
    copy->setBaseScreenSize(source->baseScreenSize());
    QList<KeyMappingLayer> &layers = copy->layerList();
    layers.clear();
    auto renewIds = [](auto items) {
        for (auto &item : items)
            item.id = createMappingId();
        return items;
    };
    for (const KeyMappingLayer &sourceLayer : source->layerList()) {
        KeyMappingLayer layer;
        layer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        layer.name = sourceLayer.name;
        layer.mappings = renewIds(sourceLayer.mappings);
        layer.mouseMappings = renewIds(sourceLayer.mouseMappings);
        layer.gamepadMappings = renewIds(sourceLayer.gamepadMappings);
        layers.append(layer);
    }
    if (layers.isEmpty())
        ensureDefaultLayer(layers);

    if (!saveProfileToFile(copy)) {
        delete copy;
        return false;
    }
    m_profiles.append(copy);
    connectProfileAutoSave(copy);
    Q_EMIT profilesChanged();
    saveToFile();
    KV_DEBUG(logUi) << "Profile copied from" << sourceName << "to" << newName << "layers:"
                    << layers.size();
    return true;
}

bool KeyMappingProfileManager::removeProfile(const QString &profileName)
{
    const auto it = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                 [&](const KeyMappingProfile *p) { return p->name() == profileName; });
    if (it == m_profiles.cend()) {
        qWarning() << "Profile not found:" << profileName;
        return false;
    }
    KeyMappingProfile *profile = *it;
    const QString path = profileFilePath(profile->name());
    const qsizetype index = std::distance(m_profiles.cbegin(), it);
    KeyMappingProfile *successor = nullptr;
    if (profile == m_currentProfile) {
        if (index != 0)
            successor = m_profiles.first();
        else if (m_profiles.size() >= 2)
            successor = m_profiles.at(1);
    }

    // A file left behind would bring the profile back at the next start, so
    // the profile stays when its file cannot be deleted. It is out of the
    // list meanwhile, so that no save writes the file again.
    m_profiles.removeAt(index);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        m_profiles.insert(index, profile);
        qWarning() << "Failed to remove profile file:" << path;
        return false;
    }

    if (profile == m_currentProfile) {
        setCurrentProfile(successor);
        if (successor)
            KV_DEBUG(logUi) << "Switched to profile:" << successor->name() << "before deletion";
        else
            KV_DEBUG(logUi) << "No profiles left after deletion";
    }
    releaseProfile(profile);
    Q_EMIT profilesChanged();
    saveToFile();
    KV_DEBUG(logUi) << "Profile removed:" << profileName;
    return true;
}

bool KeyMappingProfileManager::renameProfile(const QString &oldName, const QString &newName)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (to.isEmpty()) {
        qWarning() << "renameProfile: new name cannot be empty";
        return false;
    }
    if (!ConfigNameValidator::isValidConfigName(to)) {
        qWarning() << "KeyMappingProfileManager::renameProfile:"
                   << ConfigNameValidator::configNameError(to);
        return false;
    }
    if (from == to)
        return true;
    if (hasProfile(to)) {
        qWarning() << "renameProfile: name already exists:" << to;
        return false;
    }
    KeyMappingProfile *profile = getProfile(from);
    if (!profile) {
        qWarning() << "renameProfile: profile not found:" << from;
        return false;
    }
    if (const KeyMappingProfile *other = profileUsingFileOf(to, profile)) {
        qWarning() << "Profile file name already used by profile:" << other->name();
        return false;
    }

    const QString oldPath = profileFilePath(from);
    profile->setName(to);
    if (!saveProfileToFile(profile)) {
        profile->setName(from);
        qWarning() << "renameProfile: failed to save renamed profile:" << to;
        return false;
    }
    const QString newPath = profileFilePath(to);
    if (QFileInfo::exists(oldPath) && !isSameFile(oldPath, newPath) && !QFile::remove(oldPath))
        qWarning() << "renameProfile: failed to remove old profile file:" << oldPath;
    Q_EMIT profilesChanged();
    saveToFile();
    KV_DEBUG(logUi) << "Profile renamed from" << from << "to" << to;
    return true;
}

KeyMappingProfile *KeyMappingProfileManager::getProfile(const QString &profileName) const
{
    for (KeyMappingProfile *profile : m_profiles) {
        if (profile->name() == profileName)
            return profile;
    }
    return nullptr;
}

bool KeyMappingProfileManager::hasProfile(const QString &profileName) const
{
    return getProfile(profileName) != nullptr;
}

QString KeyMappingProfileManager::defaultLayerName(int layerIndex) const
{
    return KeyMappingNames::defaultLayerName(layerIndex);
}

bool KeyMappingProfileManager::isKeyboardMappingTypeAllowed(int type) const
{
    return allowedMappingTypesForInputCategory(InputCategoryKeyboardKey).contains(type);
}

bool KeyMappingProfileManager::isMouseMappingTypeAllowed(int button, int type) const
{
    return allowedMappingTypesForInputCategory(mouseButtonInputCategory(button)).contains(type);
}

bool KeyMappingProfileManager::isGamepadMappingTypeAllowed(int inputType, int type) const
{
    return allowedMappingTypesForInputCategory(gamepadInputCategory(inputType)).contains(type);
}

QString KeyMappingProfileManager::keyDisplayText(int key, int modifiers,
                                                 const QString &eventText) const
{
    return KeyMappingNames::keyDisplayText(key, modifiers, eventText);
}

QVariantList KeyMappingProfileManager::currentLayers() const
{
    return m_currentProfile ? m_currentProfile->getLayers() : QVariantList();
}

int KeyMappingProfileManager::currentEditingLayerIndex() const
{
    return m_currentProfile ? m_currentProfile->editingLayerIndex() : 0;
}

void KeyMappingProfileManager::setCurrentEditingLayerIndex(int index)
{
    if (m_currentProfile)
        m_currentProfile->setEditingLayerIndex(index);
}

bool KeyMappingProfileManager::renameCurrentLayer(int index, const QString &newName)
{
    return m_currentProfile && m_currentProfile->renameLayer(index, newName);
}

bool KeyMappingProfileManager::addCurrentLayer(const QString &newName, int copyFromIndex)
{
    return m_currentProfile && m_currentProfile->addLayer(newName, copyFromIndex);
}

bool KeyMappingProfileManager::removeCurrentLayer(int index)
{
    return m_currentProfile && m_currentProfile->removeLayer(index);
}

bool KeyMappingProfileManager::moveCurrentLayer(int fromIndex, int toIndex)
{
    return m_currentProfile && m_currentProfile->moveLayer(fromIndex, toIndex);
}

QVariantList KeyMappingProfileManager::currentMappings() const
{
    return m_currentProfile ? m_currentProfile->getMappings() : QVariantList();
}

QVariantList KeyMappingProfileManager::currentMouseMappings() const
{
    return m_currentProfile ? m_currentProfile->getMouseMappings() : QVariantList();
}

QVariantList KeyMappingProfileManager::currentGamepadMappings() const
{
    return m_currentProfile ? m_currentProfile->getGamepadMappings() : QVariantList();
}

int KeyMappingProfileManager::currentLayer0SwitchLayerButton() const
{
    return m_currentProfile ? m_currentProfile->layer0SwitchLayerButton() : -1;
}

bool KeyMappingProfileManager::addCurrentKeyboardMapping(int keyCode, int modifiers,
                                                         const QString &keyDisplay,
                                                         int mappingType, const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot add keyboard mapping without current profile";
        return false;
    }
    return m_currentProfile->addMappingWithType(keyCode, modifiers, keyDisplay, mappingType, data);
}

bool KeyMappingProfileManager::updateCurrentKeyboardMapping(int index, int keyCode, int modifiers,
                                                            const QString &keyDisplay,
                                                            int mappingType,
                                                            const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot update keyboard mapping without current profile";
        return false;
    }
    return m_currentProfile->updateMappingWithType(index, keyCode, modifiers, keyDisplay,
                                                   mappingType, data);
}

bool KeyMappingProfileManager::addCurrentGamepadMapping(int inputType, int source,
                                                        const QString &sourceDisplay,
                                                        int mappingType, const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot add gamepad mapping without current profile";
        return false;
    }
    return m_currentProfile->addGamepadMappingWithType(inputType, source, sourceDisplay,
                                                       mappingType, data);
}

bool KeyMappingProfileManager::updateCurrentGamepadMapping(int index, int inputType, int source,
                                                           const QString &sourceDisplay,
                                                           int mappingType,
                                                           const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot update gamepad mapping without current profile";
        return false;
    }
    return m_currentProfile->updateGamepadMappingWithType(index, inputType, source, sourceDisplay,
                                                          mappingType, data);
}

bool KeyMappingProfileManager::addCurrentMouseMapping(int button, const QString &buttonDisplay,
                                                      int mappingType, const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot add mouse mapping without current profile";
        return false;
    }
    return m_currentProfile->addMouseMappingWithType(button, buttonDisplay, mappingType, data);
}

bool KeyMappingProfileManager::updateCurrentMouseMapping(int index, int button,
                                                         const QString &buttonDisplay,
                                                         int mappingType, const QVariantMap &data)
{
    if (!m_currentProfile) {
        qWarning() << "Cannot update mouse mapping without current profile";
        return false;
    }
    return m_currentProfile->updateMouseMappingWithType(index, button, buttonDisplay, mappingType,
                                                        data);
}

int KeyMappingProfileManager::removeMacroProfileReferences(const QString &macroProfileId,
                                                           const QString &macroProfileName)
{
    int total = 0;
    for (KeyMappingProfile *profile : std::as_const(m_profiles))
        total += profile->removeMacroProfileMappings(macroProfileId, macroProfileName);
    if (total > 0)
        saveToFile();
    return total;
}

int KeyMappingProfileManager::renameMacroProfileReferences(const QString &macroProfileId,
                                                           const QString &oldName,
                                                           const QString &newName)
{
    int total = 0;
    for (KeyMappingProfile *profile : std::as_const(m_profiles))
        total += profile->renameMacroProfileReferences(macroProfileId, oldName, newName);
    if (total > 0)
        saveToFile();
    return total;
}

int KeyMappingProfileManager::repairMacroProfileReferences(const QVariantMap &macroIdByName)
{
    QHash<QString, QString> nameToId;
    for (auto it = macroIdByName.cbegin(); it != macroIdByName.cend(); ++it) {
        const QString name = it.key().trimmed();
        const QString id = it.value().toString().trimmed();
        if (!name.isEmpty() && !id.isEmpty())
            nameToId.insert(name, id);
    }
    if (nameToId.isEmpty())
        return 0;
    int total = 0;
    for (KeyMappingProfile *profile : std::as_const(m_profiles))
        total += profile->repairMacroProfileReferences(nameToId);
    if (total > 0)
        saveToFile();
    return total;
}
