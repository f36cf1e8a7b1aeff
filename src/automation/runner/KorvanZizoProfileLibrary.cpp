#include "automation/runner/KorvanZizoProfileLibrary.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "device/session/Device.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QRectF>
#include <QtCore/QSet>

#include <algorithm>

namespace KorvanZizo {

namespace {

constexpr int kMaxNameAttempts = 1000;
// The generated match-then-tap profile searches the whole frame.
constexpr double kWaitImageMinScore = 0.82;
const QRectF kWholeFrame(0, 0, 1, 1);

const QString kKeySuccess = QStringLiteral("success");
const QString kKeyProfilePath = QStringLiteral("profilePath");
const QString kKeyErrorMessage = QStringLiteral("errorMessage");
const QString kNotInProfilesDirectory = QStringLiteral("Profile is not in automation profiles directory");
const QString kProfileNameEmpty = QStringLiteral("Profile name is empty");

QString displayNameOf(const QJsonObject &profile, bool read, const QString &path)
{
    const QString name = read ? profile.value(QStringLiteral("name")).toString().trimmed() : QString();
    return name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
}

// The readable "*.json" files of the folder, newest first (equal times by
// file name).
QFileInfoList profileFileInfos(const QString &folder)
{
    QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    return files;
}

QVariantMap failure(const QString &profilePath, const QString &error)
{
    return QVariantMap{{kKeySuccess, false},
                       {kKeyProfilePath, profilePath},
                       {kKeyErrorMessage, error},
                       {QStringLiteral("profile"), QVariantMap()}};
}

// The name checks of create and duplicate; empty when the name may be used.
QString profileNameError(const QString &name)
{
    if (name.isEmpty())
        return kProfileNameEmpty;
    return KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(name)
        ? QString()
        : KorvanZizoAssetNameRules::automationAssetNameError(name);
}

// The map of a stored profile: the writer's outcome with the file as it now
// stands on disk.
QVariantMap storedProfileMap(const KorvanZizoProfileLoadResult &stored)
{
    QJsonObject onDisk;
    const KorvanZizoProfileLoadResult read = readProfileFile(stored.path, &onDisk);
    return read.ok ? profileResultMap(stored, onDisk) : profileResultMap(read);
}

bool isDirectlyInProfilesFolder(const QFileInfo &file)
{
    return normalizedPathKey(file.absolutePath()) == normalizedPathKey(automationProfilesDirectoryPath())
        && file.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

QVariantMap importFailure(const QVariantMap &data, const QString &code, const QString &reason, const QString &value)
{
    qWarning().noquote() << "KorvanZizoAutomationController::importProfileFromFile:" << reason << value;
    return QVariantMap{{QStringLiteral("status"), QStringLiteral("error")},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("error"), QVariantMap{{QStringLiteral("code"), code}}}};
}

} // namespace

KorvanZizoProfileLoadResult readProfileFile(const QString &path, QJsonObject *profile)
{
    KorvanZizoProfileLoadResult result;
    result.path = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Failed to open flow profile: %1").arg(file.errorString());
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("Invalid flow profile JSON: %1").arg(parseError.errorString());
        return result;
    }
    if (!document.isObject()) {
        result.error = QStringLiteral("Zizo profile root must be a JSON object");
        return result;
    }
    result.ok = true;
    result.profile = document.object();
    if (profile)
        *profile = result.profile;
    return result;
}

QString profileDisplayName(const QString &path)
{
    const KorvanZizoProfileLoadResult read = readProfileFile(path);
    return displayNameOf(read.profile, read.ok, path);
}

QString normalizedPathKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString fileSafeName(const QString &text)
{
    QString safe;
    for (const char32_t codePoint : text.trimmed().toUcs4()) {
        if (KorvanZizoAssetNameRules::isPlainNameCodePoint(codePoint))
            safe += QString::fromUcs4(&codePoint, 1);
        else
            safe += QLatin1Char('_');
    }
    return safe.isEmpty() ? QStringLiteral("profile") : safe;
}

QString profileFileStem(const QString &name)
{
    const QString trimmed = name.trimmed();
    const QString stem = fileSafeName(trimmed);
    if (stem == trimmed)
        return stem;
    const QByteArray digest = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha1).toHex();
    return stem + QLatin1Char('_') + QString::fromLatin1(digest.left(8));
}

QString uniqueProfileFilePath(const QString &folder, const QString &name, const QString &excludedPath,
                              QString *error)
{
    const QString stem = profileFileStem(name);
    const QString trimmed = name.trimmed();
    const QString excludedKey = excludedPath.isEmpty() ? QString() : normalizedPathKey(excludedPath);
    for (int i = 1; i <= kMaxNameAttempts; ++i) {
        const QString fileName = i == 1 ? stem + QStringLiteral(".json")
                                        : QStringLiteral("%1_%2.json").arg(stem).arg(i);
        const QString candidate = QDir::cleanPath(QDir(folder).filePath(fileName));
        if (!QFileInfo::exists(candidate) || (!excludedKey.isEmpty() && normalizedPathKey(candidate) == excludedKey))
            return candidate;
        if (profileDisplayName(candidate).compare(trimmed, Qt::CaseInsensitive) == 0) {
            *error = QStringLiteral("Profile already exists: %1").arg(name);
            return candidate;
        }
    }
    *error = QStringLiteral("Failed to create a unique profile file name: %1").arg(name);
    return {};
}

QVariantMap profileResultMap(const KorvanZizoProfileLoadResult &result, const std::optional<QJsonObject> &profile)
{
    const QJsonObject shown = profile.value_or(result.profile);
    return QVariantMap{{kKeySuccess, result.ok},
                       {kKeyProfilePath, result.path},
                       {kKeyErrorMessage, result.ok ? QString() : result.error},
                       {QStringLiteral("profile"), result.ok ? shown.toVariantMap() : QVariantMap()}};
}

QVariantMap KorvanZizoProfileLibrary::loadProfile(const QString &profilePath)
{
    KV_DEBUG(logAutomation) << "automation qml loadProfile" << "profilePath" << profilePath;
    const KorvanZizoProfileLoadResult load = KorvanZizoProfileStore::loadZizoFromFile(profilePath);
    if (!load.ok)
        return profileResultMap(load);
    return storedProfileMap(load);
}

QVariantMap KorvanZizoProfileLibrary::saveProfile(const QString &profilePath, const QVariantMap &profile,
                                                  const QList<Device *> &devices)
{
    const QString oldPath = QFileInfo(profilePath).absoluteFilePath();
    KV_DEBUG(logAutomation) << "automation qml saveProfile" << "profilePath" << oldPath;
    const QJsonObject object = QJsonObject::fromVariantMap(profile);

    const QString name = object.value(QStringLiteral("name")).toString().trimmed();
    QString target = oldPath;
    if (!name.isEmpty()) {
        if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(name))
            return failure(oldPath, KorvanZizoAssetNameRules::automationAssetNameError(name));
        QString error;
        target = uniqueProfileFilePath(QFileInfo(oldPath).absolutePath(), name, oldPath, &error);
        if (!error.isEmpty())
            return failure(oldPath, error);
    }

    const bool moves = normalizedPathKey(target) != normalizedPathKey(oldPath);
    if (moves) {
        if (QFileInfo::exists(oldPath) && !QFile::rename(oldPath, target))
            return failure(oldPath,
                           QStringLiteral("Failed to rename profile file: %1").arg(QFileInfo(oldPath).fileName()));
        KV_DEBUG(logAutomation) << "automation qml saveProfile renamed file" << "from" << oldPath << "to" << target;
    }

    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeZizoToFile(target, object);
    if (!written.ok) {
        // The old name stays the profile's name when the write fails.
        if (moves && QFileInfo::exists(target) && !QFileInfo::exists(oldPath))
            QFile::rename(target, oldPath);
        return profileResultMap(written);
    }
    if (moves) {
        const QString oldKey = normalizedPathKey(oldPath);
        for (Device *device : devices) {
            const QString selected = device->currentAutomationProfilePath();
            if (!selected.isEmpty() && normalizedPathKey(selected) == oldKey)
                device->setCurrentAutomationProfile(written.path, name);
        }
    }
    return storedProfileMap(written);
}

QVariantList KorvanZizoProfileLibrary::profileFiles()
{
    KV_DEBUG(logAutomation) << "automation qml profileFiles";
    const QString folder = automationProfilesDirectoryPath();
    QVariantList entries;
    if (!QFileInfo(folder).isDir())
        return entries;
    for (const QFileInfo &file : profileFileInfos(folder)) {
        const KorvanZizoProfileLoadResult read = readProfileFile(file.absoluteFilePath());
        entries.append(QVariantMap{
            {QStringLiteral("id"), read.profile.value(QStringLiteral("id")).toString().trimmed()},
            {QStringLiteral("name"), displayNameOf(read.profile, read.ok, file.absoluteFilePath())},
            {QStringLiteral("path"), file.absoluteFilePath()},
            {QStringLiteral("modifiedAt"), file.lastModified().toString(Qt::ISODateWithMs)}});
    }
    KV_DEBUG(logAutomation) << "automation qml profileFiles result" << "count" << entries.size() << "dir"
                            << QDir(folder).absolutePath();
    return entries;
}

QVariantMap KorvanZizoProfileLibrary::createProfile(const QString &profileName)
{
    const QString name = profileName.trimmed();
    KV_DEBUG(logAutomation) << "automation qml createProfile" << "profileName" << name;
    if (const QString error = profileNameError(name); !error.isEmpty())
        return failure(QString(), error);
    QString error;
    const QString path = uniqueProfileFilePath(automationProfilesDirectoryPath(), name, QString(), &error);
    if (!error.isEmpty())
        return failure(path, error);

    const QJsonObject flow{{QStringLiteral("id"), QStringLiteral("main")},
                           {QStringLiteral("name"), QStringLiteral("Main")},
                           {QStringLiteral("startNodeId"), QString()},
                           {QStringLiteral("nodes"), QJsonArray()}};
    const QJsonObject document{{QStringLiteral("version"), 2},
                               {QStringLiteral("transitionSemanticsVersion"), 2},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("description"), QString()},
                               {QStringLiteral("defaultZizoId"), QStringLiteral("main")},
                               {QStringLiteral("settings"), KorvanZizoProfileStore::defaultProfileSettings()},
                               {QStringLiteral("assets"), QJsonArray()},
                               {QStringLiteral("flows"), QJsonArray{flow}}};
    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeZizoToFile(path, document);
    KV_DEBUG(logAutomation) << "automation qml createProfile result" << "success" << written.ok << "profilePath"
                            << written.path << "error" << written.error;
    return profileResultMap(written);
}

QVariantMap KorvanZizoProfileLibrary::duplicateProfile(const QString &sourceProfilePath, const QString &profileName)
{
    const QString name = profileName.trimmed();
    const QFileInfo source(sourceProfilePath);
    KV_DEBUG(logAutomation) << "automation qml duplicateProfile" << "sourceProfilePath" << source.absoluteFilePath()
                            << "profileName" << name;
    if (const QString error = profileNameError(name); !error.isEmpty())
        return failure(QString(), error);
    if (!isDirectlyInProfilesFolder(source))
        return failure(source.absoluteFilePath(), kNotInProfilesDirectory);

    QJsonObject copy;
    const KorvanZizoProfileLoadResult read = readProfileFile(sourceProfilePath, &copy);
    if (!read.ok)
        return profileResultMap(read);
    if (!copy.value(QStringLiteral("flows")).isArray())
        return failure(source.absoluteFilePath(), QStringLiteral("Zizo profile must contain a flows array"));

    QString error;
    const QString path = uniqueProfileFilePath(automationProfilesDirectoryPath(), name, QString(), &error);
    if (!error.isEmpty())
        return failure(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath(), error);

    copy.remove(QStringLiteral("id"));
    copy.insert(QStringLiteral("name"), name);
    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeZizoToFile(path, copy);
    if (!written.ok)
        return profileResultMap(written);
    const QVariantMap answer = storedProfileMap(written);
    if (answer.value(kKeySuccess).toBool()) {
        KV_DEBUG(logAutomation) << "automation qml duplicateProfile result" << "success" << true << "profilePath"
                                << written.path;
    }
    return answer;
}

QVariantMap KorvanZizoProfileLibrary::importProfileFromFile(const QUrl &fileUrl)
{
    if (!fileUrl.isValid() || !fileUrl.isLocalFile())
        return importFailure({}, QStringLiteral("zizo.import.invalid_file"), QStringLiteral("invalid local file URL"),
                             QString());
    const QFileInfo file(fileUrl.toLocalFile());
    QVariantMap data{{QStringLiteral("sourceFileName"), file.fileName()}};
    if (!file.exists() || !file.isFile())
        return importFailure(data, QStringLiteral("zizo.import.file_not_found"), QStringLiteral("file not found"),
                             file.absoluteFilePath());
    if (file.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) != 0)
        return importFailure(data, QStringLiteral("zizo.import.invalid_file"), QStringLiteral("unsupported file type"),
                             file.fileName());
    QFile source(file.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly))
        return importFailure(data, QStringLiteral("zizo.import.open_failed"), QStringLiteral("failed to open"),
                             file.absoluteFilePath());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(source.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return importFailure(data, QStringLiteral("zizo.import.invalid_json"), QStringLiteral("invalid JSON"),
                             file.fileName() + QLatin1Char(' ') + parseError.errorString());
    QJsonObject profile = document.object();

    QString name = profile.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        name = file.completeBaseName().trimmed();
    if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(name))
        return importFailure(data, QStringLiteral("zizo.import.invalid_profile_name"),
                             QStringLiteral("invalid profile name"), name);

    const QString folder = automationProfilesDirectoryPath();
    QSet<QString> takenNames;
    QSet<QString> takenIds;
    for (const QFileInfo &existing : profileFileInfos(folder)) {
        const KorvanZizoProfileLoadResult read = readProfileFile(existing.absoluteFilePath());
        takenNames.insert(displayNameOf(read.profile, read.ok, existing.absoluteFilePath()).toCaseFolded());
        takenIds.insert(read.profile.value(QStringLiteral("id")).toString().trimmed());
    }
    QString uniqueName;
    for (int i = 1; i <= kMaxNameAttempts && uniqueName.isEmpty(); ++i) {
        const QString candidate = i == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(i);
        if (!takenNames.contains(candidate.toCaseFolded()))
            uniqueName = candidate;
    }
    if (uniqueName.isEmpty())
        return importFailure(data, QStringLiteral("zizo.import.failed"), QStringLiteral("no unique profile name"),
                             name);
    profile.insert(QStringLiteral("name"), uniqueName);

    KorvanZizoProfileValidationOptions options;
    options.validateConfigNames = true;
    const QJsonArray issues = validateKorvanZizoProfile(profile, options);
    if (!issues.isEmpty())
        return importFailure(data, QStringLiteral("zizo.import.invalid_profile"), QStringLiteral("invalid Zizo Profile"),
                             file.fileName() + QLatin1Char(' ')
                                 + firstKorvanZizoProfileValidationError(issues, QStringLiteral("invalid profile")));

    const QString id = profile.value(QStringLiteral("id")).toString().trimmed();
    if (!id.isEmpty() && takenIds.contains(id))
        profile.remove(QStringLiteral("id"));

    QString error;
    const QString path = uniqueProfileFilePath(folder, uniqueName, QString(), &error);
    if (path.isEmpty() || !error.isEmpty())
        return importFailure(data, QStringLiteral("zizo.import.failed"), QStringLiteral("target path failed"), error);
    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeZizoToFile(path, profile);
    if (!written.ok)
        return importFailure(data, QStringLiteral("zizo.import.failed"), QStringLiteral("write failed"),
                             written.error);
    data.insert(QStringLiteral("profileName"), uniqueName);
    data.insert(QStringLiteral("profilePath"), written.path);
    KV_DEBUG(logAutomation) << "automation qml importProfileFromFile result" << "sourceFileName" << file.fileName()
                            << "profileName" << uniqueName << "profilePath" << written.path;
    return QVariantMap{{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("data"), data}};
}

QVariantMap KorvanZizoProfileLibrary::deleteProfile(const QString &profilePath)
{
    const auto answer = [](bool success, const QString &path, const QString &error) {
        return QVariantMap{{kKeySuccess, success}, {kKeyProfilePath, path}, {kKeyErrorMessage, error}};
    };
    if (profilePath.trimmed().isEmpty())
        return answer(false, QString(), QStringLiteral("Profile path is empty"));
    const QFileInfo file(profilePath);
    const QString path = file.absoluteFilePath();
    KV_DEBUG(logAutomation) << "automation qml deleteProfile" << "profilePath" << path;
    if (!isDirectlyInProfilesFolder(file))
        return answer(false, path, kNotInProfilesDirectory);
    if (!file.exists() || !file.isFile())
        return answer(false, path, QStringLiteral("Profile file does not exist"));
    if (!QFile::remove(path))
        return answer(false, path, QStringLiteral("Failed to delete profile file"));
    KV_DEBUG(logAutomation) << "automation qml deleteProfile result" << "success" << true << "profilePath" << path;
    return answer(true, path, QString());
}

QVariantMap KorvanZizoProfileLibrary::createWaitImageClickProfile(const QString &templateImagePath)
{
    KV_DEBUG(logAutomation) << "automation qml createWaitImageClickProfile" << "templateImagePath"
                            << templateImagePath;
    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeWaitImageClickProfile(
        generatedVisionMatchTapProfilePath(), templateImagePath, kWholeFrame, QStringLiteral("color"),
        kWaitImageMinScore);
    KV_DEBUG(logAutomation) << "automation qml createWaitImageClickProfile result" << "success" << written.ok
                            << "profilePath" << written.path << "error" << written.error;
    return QVariantMap{{kKeySuccess, written.ok},
                       {kKeyProfilePath, written.path},
                       {kKeyErrorMessage, written.ok ? QString() : written.error}};
}

} // namespace KorvanZizo
