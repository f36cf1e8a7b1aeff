// Import of profiles into KeyMappingProfileManager: from a JSON file the user
// picks and from a script-community object.
#include "keymapping/KeyMappingProfileManager.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/ProfileMappingsReader.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>


using namespace Qt::StringLiterals;

namespace {

QVariantMap importResult(const QVariantMap &data, const QString &errorCode = QString())
{
    QVariantMap result{{u"status"_s, errorCode.isEmpty() ? u"success"_s : u"error"_s},
                       {u"data"_s, data}};
    if (!errorCode.isEmpty())
        result.insert(u"error"_s, QVariantMap{{u"code"_s, errorCode}});
    return result;
}

} // namespace

bool KeyMappingProfileManager::isKeyMappingProfileObject(const QJsonObject &object)
{
    return object.value(u"layers"_s).isArray() || object.value(u"mappings"_s).isArray() || object.value(u"mouseMappings"_s).isArray()
           || object.value(u"gamepadMappings"_s).isArray();
}

QString KeyMappingProfileManager::uniqueImportedProfileName(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (isFreeName(trimmed))
        return trimmed;

    static const QRegularExpression numbered(uR"(^(.*)\s\((\d+)\)$)"_s);
    QString stem = trimmed;
    qint64 number = 1;
    const QRegularExpressionMatch match = numbered.match(trimmed);
    if (match.hasMatch()) {
        bool ok = false;
        const int parsed = match.captured(2).toInt(&ok);
        number = qint64(ok ? parsed : 0) + 1;
        const QString before = match.captured(1).trimmed();
        if (!before.isEmpty())
            stem = before;
    }
    // Free by name and by file name, so an import never writes over the file
    // of another profile.
    for (;; ++number) {
        const QString candidate = u"%1 (%2)"_s.arg(stem).arg(number);
        if (isFreeName(candidate))
            return candidate;
    }
}

bool KeyMappingProfileManager::importProfileFromJson(const QString &name,
                                                     const QJsonObject &profileObject,
                                                     QString *importedName)
{
    if (name.isEmpty() || profileObject.isEmpty())
        return false;
    if (usesMouseDirectedSwipeOutsideKeyboard(profileObject)) {
        qWarning() << "Rejecting key mapping profile: mouse-directed swipe only supports keyboard input";
        return false;
    }
    if (usesSkillStickWithoutGamepadStick(profileObject)) {
        qWarning() << "Rejecting key mapping profile: gamepad skill stick requires gamepad stick input";
        return false;
    }
    const QString freeName = uniqueImportedProfileName(name);
    if (freeName.isEmpty())
        return false;
    if (!createProfile(freeName, false)) {
        qWarning() << "KeyMappingProfileManager::importProfileFromJson: failed to add profile"
                   << freeName;
        return false;
    }
    KeyMappingProfile *profile = getProfile(freeName);
    if (!profile)
        return false;
    profile->setProfileId(newProfileId());
    if (importedName)
        *importedName = freeName;

    // Until the profile is filled, its change signals would write a half-made file.
    const QSignalBlocker quiet(profile);
    profile->clearMappings();
    profile->setBaseScreenSize(QSize(profileObject.value(u"baseScreenWidth"_s).toInt(0),
                                     profileObject.value(u"baseScreenHeight"_s).toInt(0)));
    ::readProfileMappings(profile, profileObject);
    ::migrateMouseReleaseMappings(profile);
    profile->repairLegacyMouseLookButtonConflicts();
    profile->removeUnsupportedMappings();

    saveToFile();
    Q_EMIT profilesChanged();
    KV_DEBUG(logUi) << "KeyMapping: imported profile from community" << name << "as" << freeName;
    return true;
}

QVariantMap KeyMappingProfileManager::importProfileFromFile(const QUrl &fileUrl)
{
    if (!fileUrl.isValid() || !fileUrl.isLocalFile()) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: invalid local file URL";
        return importResult({}, u"keymapping.import.invalid_file"_s);
    }
    const QString path = fileUrl.toLocalFile();
    const QFileInfo info(path);
    QVariantMap data{{u"sourceFileName"_s, info.fileName()}};

    if (!info.exists() || !info.isFile()) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: file not found"
                   << info.absoluteFilePath();
        return importResult(data, u"keymapping.import.file_not_found"_s);
    }
    if (info.suffix().compare(u"json"_s, Qt::CaseInsensitive) != 0) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: unsupported file type"
                   << info.fileName();
        return importResult(data, u"keymapping.import.invalid_file"_s);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: failed to open"
                   << info.absoluteFilePath();
        return importResult(data, u"keymapping.import.open_failed"_s);
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString errorText = parseError.error != QJsonParseError::NoError
                                      ? parseError.errorString()
                                      : u"top level is not an object"_s;
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: invalid JSON"
                   << info.fileName() << errorText;
        return importResult(data, u"keymapping.import.invalid_json"_s);
    }
    const QJsonObject object = document.object();
    if (!isKeyMappingProfileObject(object)) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: not a keymapping profile"
                   << info.fileName();
        return importResult(data, u"keymapping.import.invalid_profile"_s);
    }

    QString name = object.value(u"name"_s).toString().trimmed();
    if (name.isEmpty())
        name = info.completeBaseName().trimmed();
    QString importedName;
    if (!importProfileFromJson(name, object, &importedName)) {
        qWarning() << "KeyMappingProfileManager::importProfileFromFile: profile import failed"
                   << info.fileName();
        return importResult(data, u"keymapping.import.failed"_s);
    }
    setCurrentProfile(getProfile(importedName));
    data.insert(u"profileName"_s, importedName);
    KV_DEBUG(logUi) << "KeyMapping: imported profile from file" << info.fileName() << "as"
                    << importedName;
    return importResult(data);
}
