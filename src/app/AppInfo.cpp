#include "app/AppInfo.h"

#include "KorvanBuildConfig.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>

AppInfo AppInfo::fromServiceData(const QJsonValue &data)
{
    const QJsonObject object = data.toObject();
    AppInfo info;
    info.appName = object.value(QLatin1String("app_name")).toString();
    info.appVersion = object.value(QLatin1String("app_version")).toString();
    info.forceUpdate = object.value(QLatin1String("force_update")).toBool(false);
    info.forceRelogin = object.value(QLatin1String("force_relogin")).toBool(false);
    info.releaseNotes = object.value(QLatin1String("release_notes")).toObject().toVariantMap();
    info.desktopUpdate = object.value(QLatin1String("desktop_update")).toObject().toVariantMap();
    return info;
}

namespace AppInfoRequest {

QString query(const QString &version, const QString &platform, const QString &arch, const QString &distribution)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), version);
    query.addQueryItem(QStringLiteral("platform"), platform);
    query.addQueryItem(QStringLiteral("arch"), arch);
    query.addQueryItem(QStringLiteral("distribution"), distribution);
    return query.toString(QUrl::FullyEncoded);
}

QString pathWithQuery(const QString &version, const QString &platform, const QString &arch,
                      const QString &distribution)
{
    return QLatin1String(KorvanBuildConfig::kAppInfoPath) + u'?' + query(version, platform, arch, distribution);
}

} // namespace AppInfoRequest
