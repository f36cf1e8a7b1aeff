#include "app/WebAddress.h"

namespace WebAddress {

QString effective(const QByteArray &environmentValue, const QString &settingOrDefault)
{
    const QString fromEnvironment = QString::fromLocal8Bit(environmentValue).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return settingOrDefault.trimmed();
}

QString normalizedRoute(const QString &route)
{
    QString result = route.trimmed();
    while (result.startsWith(u'/'))
        result.remove(0, 1);
    while (result.endsWith(u'/'))
        result.chop(1);
    return result;
}

bool isLocalizedRoute(const QString &route)
{
    static const QString exact[] = {QStringLiteral("guide"), QStringLiteral("pricing"), QStringLiteral("account"),
                                    QStringLiteral("changelog"), QStringLiteral("remote/join")};
    for (const QString &candidate : exact) {
        if (route == candidate)
            return true;
    }
    return route.startsWith(QLatin1String("guide/"));
}

QString languageCode(const QString &locale)
{
    const QString name = locale.trimmed().toLower();
    if (name.contains(QLatin1String("zh_tw")) || name.contains(QLatin1String("zh-tw")))
        return QStringLiteral("zh-TW");
    if (name.contains(QLatin1String("zh")))
        return QStringLiteral("zh-CN");
    for (const char *code : {"ja", "ko", "vi", "ru", "tr", "th"}) {
        if (name.startsWith(QLatin1String(code)))
            return QLatin1String(code);
    }
    return QStringLiteral("en");
}

std::optional<QString> localizedUrl(const QString &base, const QString &locale, const QString &route)
{
    const QString path = normalizedRoute(route);
    if (!isLocalizedRoute(path))
        return std::nullopt;
    QString root = base;
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + u'/' + languageCode(locale) + u'/' + path + u'/';
}

} // namespace WebAddress
