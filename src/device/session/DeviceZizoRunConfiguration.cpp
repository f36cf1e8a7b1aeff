// What stands before a Zizo run on the phone: the run configuration the
// interface reads (the default flow's declared inputs with the values
// remembered from the last run), and the key-mapping trigger that selects a
// profile by its id and asks the interface to run it.
#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoLocalStores.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunner.h"

#include <QtCore/QJsonValue>
#include <QtCore/QVariantList>

namespace {

// Whether a remembered value may stand for an input of this type.
bool rememberedTypeFits(const QString &valueType, const QJsonValue &value)
{
    if (valueType == QLatin1String("any"))
        return true;
    if (valueType == QLatin1String("bool"))
        return value.isBool();
    if (valueType == QLatin1String("string"))
        return value.isString();
    if (valueType == QLatin1String("number"))
        return value.isDouble();
    if (valueType == QLatin1String("array"))
        return value.isArray();
    if (valueType == QLatin1String("object"))
        return value.isObject();
    return false;
}

} // namespace

QVariantMap Device::currentAutomationRunConfiguration() const
{
    const QString path = m_currentAutomationProfilePath.trimmed();
    QVariantMap result{{QStringLiteral("success"), false},
                       {QStringLiteral("profilePath"), path},
                       {QStringLiteral("profileName"), m_currentAutomationProfileName.trimmed()},
                       {QStringLiteral("inputs"), QVariantList()}};
    auto fail = [&result](const QString &error) {
        result.insert(QStringLiteral("errorMessage"), error);
        return result;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Automation profile is not selected"));
    const KorvanZizo::KorvanZizoProfileLoadResult load = KorvanZizo::KorvanZizoProfileStore::loadZizoFromFile(path);
    if (!load.ok)
        return fail(load.error);
    QJsonObject flow;
    QJsonObject declarations;
    QString error;
    if (!KorvanZizo::KorvanZizoRunner::readDefaultZizoInputs(load.profile, &flow, &declarations, &error))
        return fail(error);

    const QString profileId = load.profile.value(QStringLiteral("id")).toString().trimmed();
    const QJsonObject remembered = KorvanZizo::loadStoredRuntimeInputs(m_serial, profileId);
    QVariantList inputs;
    for (auto it = declarations.constBegin(); it != declarations.constEnd(); ++it) {
        if (!it.value().isObject())
            return fail(QStringLiteral("zizo.input declaration must be an object: %1").arg(it.key()));
        const QJsonObject declaration = it.value().toObject();
        const QJsonValue type = declaration.value(QStringLiteral("valueType"));
        const QJsonValue required = declaration.value(QStringLiteral("required"));
        const QString valueType = type.isString() ? type.toString() : QStringLiteral("any");
        QVariantMap input{{QStringLiteral("name"), it.key()},
                          {QStringLiteral("valueType"), valueType},
                          {QStringLiteral("required"), required.isBool() ? required.toBool() : true},
                          {QStringLiteral("hasDefault"), declaration.contains(QStringLiteral("default"))}};
        if (declaration.contains(QStringLiteral("default")))
            input.insert(QStringLiteral("defaultValue"), declaration.value(QStringLiteral("default")).toVariant());
        const bool hasRemembered = remembered.contains(it.key())
                                   && rememberedTypeFits(valueType, remembered.value(it.key()));
        input.insert(QStringLiteral("hasRememberedValue"), hasRemembered);
        if (hasRemembered)
            input.insert(QStringLiteral("rememberedValue"), remembered.value(it.key()).toVariant());
        inputs.append(input);
    }
    result.insert(QStringLiteral("success"), true);
    result.insert(QStringLiteral("zizoId"), flow.value(QStringLiteral("id")).toString());
    result.insert(QStringLiteral("zizoName"), flow.value(QStringLiteral("name")).toString());
    result.insert(QStringLiteral("inputs"), inputs);
    result.insert(QStringLiteral("errorMessage"), QString());
    return result;
}

bool Device::requestAutomationProfileByReference(const QString &profileId, const QString &profileName,
                                                 bool startOnly)
{
    const QString id = profileId.trimmed();
    if (id.isEmpty()) {
        emitDeviceMessage(tr("Korvan Zizo Profile Missing"), QStringLiteral("error"), kErrorTimeoutMs);
        return false;
    }
    if (m_automationRunning) {
        if (!startOnly)
            stopCurrentAutomationProfile(QStringLiteral("keyMapping"));
        return true;
    }
    const QString path =
        KorvanZizo::KorvanZizoProfileStore::profilePathForId(id, KorvanZizo::automationProfilesDirectoryPath());
    const KorvanZizo::KorvanZizoProfileLoadResult load =
        path.isEmpty() ? KorvanZizo::KorvanZizoProfileLoadResult{}
                       : KorvanZizo::KorvanZizoProfileStore::loadZizoFromFile(path);
    if (!load.ok) {
        emitDeviceMessage(tr("Korvan Zizo Profile Not Found"), QStringLiteral("error"), kErrorTimeoutMs);
        return false;
    }
    QString name = load.profile.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        name = profileName.trimmed();
    setCurrentAutomationProfile(path, name);
    KV_DEBUG(logAutomation) << "Device::requestAutomationProfileByReference"
                            << "serial" << m_serial << "profileId" << id << "profilePath" << path << "source"
                            << "keyMapping";
    Q_EMIT automationProfileRunRequested();
    return true;
}

void Device::requestZizoKey(const QString &profileId, const QString &profileName, bool startOnly)
{
    requestAutomationProfileByReference(profileId, profileName, startOnly);
}
