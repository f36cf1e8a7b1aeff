#pragma once

#include <QtCore/QString>

#include <optional>

// Resolution of the web-service addresses and of localized product pages.
namespace WebAddress {

// A non-blank environment value wins (trimmed); otherwise the setting, which
// is the built-in default only while it has never been written.
QString effective(const QByteArray &environmentValue, const QString &settingOrDefault);

// Page routes the product's web site serves in every language.
bool isLocalizedRoute(const QString &route);
// Route without surrounding blanks and leading or trailing slashes.
QString normalizedRoute(const QString &route);
// "zh-TW", "zh-CN", "ja", "ko", "vi", "ru", "tr", "th" or "en".
QString languageCode(const QString &locale);
// base (without trailing slashes) + "/" + code + "/" + route + "/", or nothing
// for a route the site does not serve.
std::optional<QString> localizedUrl(const QString &base, const QString &locale, const QString &route);

} // namespace WebAddress
