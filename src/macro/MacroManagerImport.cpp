#include "macro/MacroManager.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "macro/MacroProfileJson.h"
#include "macro/NumberedName.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace MacroProfileJson;

QVariantMap MacroManager::makeImportResult(const QString &status, const QVariantMap &data, const QString &errorCode)
{
    QVariantMap result{{QStringLiteral("status"), status}, {QStringLiteral("data"), data}};
    if (!errorCode.isEmpty())
        result.insert(QStringLiteral("error"), QVariantMap{{QStringLiteral("code"), errorCode}});
    return result;
}

bool MacroManager::isMacroProfileJson(const QJsonObject &object)
{
    return object.value(QStringLiteral("events")).isArray();
}

QString MacroManager::makeUniqueProfileName(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!hasProfile(trimmed))
        return trimmed;
    return numberedFreeName(trimmed, [this](const QString &candidate) { return hasProfile(candidate); });
}

bool MacroManager::importProfileFromJson(const QString &name, const QJsonObject &profileObject, QString *importedName)
{
    if (name.isEmpty() || profileObject.isEmpty())
        return false;
    const QString usedName = makeUniqueProfileName(name);
    if (usedName.isEmpty())
        return false;
    if (!addProfileInternal(usedName, false)) {
        qWarning() << "MacroManager::importProfileFromJson: failed to add profile" << usedName;
        return false;
    }
    MacroProfile *profile = getProfile(usedName);
    if (!profile)
        return false;
    QSet<QString> ids = collectProfileIds();
    ids.remove(profile->id());
    profile->setId(normalizeProfileId(profileObject.value(QStringLiteral("id")).toString(), &ids));
    if (importedName)
        *importedName = usedName;
    profile->clearEvents();
    const RepeatSettings repeat = readRepeatSettings(profileObject);
    profile->setRepeatEnabled(repeat.enabled);
    profile->setRepeatIntervalMs(repeat.intervalMs);
    profile->setRepeatCount(repeat.count);
    QVariantList events;
    for (const QVariantMap &event : eventsFromJson(profileObject.value(QStringLiteral("events"))))
        events.append(event);
    profile->setEvents(events);
    requestSave();
    Q_EMIT profilesChanged();
    KV_DEBUG(logUi) << "MacroManager: imported profile from community" << name << usedName;
    return true;
}

QVariantMap MacroManager::importProfileFromFile(const QUrl &fileUrl)
{
    const auto fail = [](const QVariantMap &data, const char *code) {
        return makeImportResult(QStringLiteral("error"), data, QString::fromLatin1(code));
    };
    if (!fileUrl.isValid() || !fileUrl.isLocalFile()) {
        qWarning() << "MacroManager::importProfileFromFile: invalid local file URL";
        return fail({}, "macro.import.invalid_file");
    }
    const QFileInfo info(fileUrl.toLocalFile());
    QVariantMap data{{QStringLiteral("sourceFileName"), info.fileName()}};
    if (!info.exists() || !info.isFile()) {
        qWarning() << "MacroManager::importProfileFromFile: file not found" << info.absoluteFilePath();
        return fail(data, "macro.import.file_not_found");
    }
    if (info.suffix().compare(QStringLiteral("json"), Qt::CaseInsensitive) != 0) {
        qWarning() << "MacroManager::importProfileFromFile: unsupported file type" << info.fileName();
        return fail(data, "macro.import.invalid_file");
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "MacroManager::importProfileFromFile: failed to open" << info.absoluteFilePath();
        return fail(data, "macro.import.open_failed");
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "MacroManager::importProfileFromFile: invalid JSON" << info.fileName() << error.errorString();
        return fail(data, "macro.import.invalid_json");
    }
    const QJsonObject object = document.object();
    if (!isMacroProfileJson(object)) {
        qWarning() << "MacroManager::importProfileFromFile: not a macro profile" << info.fileName();
        return fail(data, "macro.import.invalid_profile");
    }
    QString name = object.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        name = info.completeBaseName().trimmed();
    QString usedName;
    if (!importProfileFromJson(name, object, &usedName)) {
        qWarning() << "MacroManager::importProfileFromFile: profile import failed" << info.fileName();
        return fail(data, "macro.import.failed");
    }
    setCurrentProfile(getProfile(usedName));
    data.insert(QStringLiteral("profileName"), usedName);
    KV_DEBUG(logUi) << "MacroManager: imported profile from file" << info.fileName() << "as" << usedName;
    return makeImportResult(QStringLiteral("success"), data, QString());
}
