#include "keymapping/KeyMappingFiles.h"

#include "keymapping/KeyMappingProfile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace KeyMappingFiles {

QString profileFileName(const QString &profileName)
{
    static const QRegularExpression reserved(uR"([\\/:*?"<>|]+)"_s);
    static const QRegularExpression whitespace(uR"(\s+)"_s);
    QString name = profileName.trimmed();
    if (name.isEmpty())
        name = u"unnamed-profile"_s;
    name.replace(reserved, u"_"_s);
    name.replace(whitespace, u"_"_s);
    return name + u".json"_s;
}

bool isValidStoredProfileId(const QString &id)
{
    static const QRegularExpression pattern(
        u"^keymapping_[0-9a-f]{8}_[0-9a-f]{4}_4[0-9a-f]{3}_[89ab][0-9a-f]{3}_[0-9a-f]{12}$"_s);
    return pattern.match(id.trimmed()).hasMatch();
}

namespace {

template<typename Item>
QJsonArray itemsToJson(const QList<Item> &items, QVariantMap (*toMap)(const Item &))
{
    QJsonArray array;
    for (const Item &item : items)
        array.append(QJsonObject::fromVariantMap(toMap(item)));
    return array;
}

} // namespace

QJsonObject profileToJson(const KeyMappingProfile &profile)
{
    QJsonArray layers;
    for (const KeyMappingLayer &layer : profile.layerList()) {
        layers.append(QJsonObject{
            {u"id"_s, layer.id},
            {u"name"_s, layer.name},
            {u"mappings"_s, itemsToJson(layer.mappings, &mappingItemToVariantMap)},
            {u"mouseMappings"_s, itemsToJson(layer.mouseMappings, &mouseMappingItemToVariantMap)},
            {u"gamepadMappings"_s, itemsToJson(layer.gamepadMappings, &gamepadMappingItemToVariantMap)},
        });
    }
    const QSize size = profile.baseScreenSize();
    return QJsonObject{
        {u"version"_s, QLatin1StringView(kProfileVersion)},
        {u"id"_s, profile.profileId()},
        {u"name"_s, profile.name()},
        {u"baseScreenWidth"_s, size.width()},
        {u"baseScreenHeight"_s, size.height()},
        {u"layers"_s, layers},
    };
}

QJsonObject indexToJson(const QString &currentProfileName, const QStringList &profileNames)
{
    return QJsonObject{
        {u"version"_s, QLatin1StringView(kIndexVersion)},
        {u"currentProfile"_s, currentProfileName},
        {u"profiles"_s, QJsonArray::fromStringList(profileNames)},
    };
}

} // namespace KeyMappingFiles
