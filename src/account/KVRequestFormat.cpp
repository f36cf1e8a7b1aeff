#include "account/KVRequestFormat.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>

namespace KVRequestFormat {

std::optional<QByteArray> httpVerb(const QString &method)
{
    if (method == QLatin1String("get"))
        return QByteArrayLiteral("GET");
    if (method == QLatin1String("post"))
        return QByteArrayLiteral("POST");
    if (method == QLatin1String("put"))
        return QByteArrayLiteral("PUT");
    if (method == QLatin1String("delete"))
        return QByteArrayLiteral("DELETE");
    return std::nullopt;
}

bool carriesBody(const QString &method)
{
    return method == QLatin1String("post") || method == QLatin1String("put");
}

QUrl requestUrl(const QString &baseUrl, const QString &path)
{
    return QUrl(baseUrl + path, QUrl::TolerantMode);
}

QByteArray signingInput(const QByteArray &verb, const QByteArray &target, const QByteArray &timestamp,
                        const QByteArray &body)
{
    return verb + '\n' + target + '\n' + timestamp + '\n' + body;
}

QByteArray signature(const QByteArray &key, const QByteArray &verb, const QByteArray &target,
                     const QByteArray &timestamp, const QByteArray &body)
{
    return QMessageAuthenticationCode::hash(signingInput(verb, target, timestamp, body), key,
                                            QCryptographicHash::Sha256)
        .toHex();
}

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

APIResponse parseEnvelope(const QByteArray &body, bool networkOk)
{
    APIResponse response;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject envelope = document.object();
        response.code = envelope.value(QLatin1String("code")).toInt(0);
        response.message = envelope.value(QLatin1String("message")).toString();
        const QJsonValue data = envelope.value(QLatin1String("data"));
        if (!data.isNull() && !data.isUndefined())
            response.data = data;
    }
    if (!networkOk && response.message.isEmpty()) {
        response.code = 0;
        response.message =
            QCoreApplication::translate("KVRequest", "Network error, please check your connection and try again.");
    }
    return response;
}

QString redactedAddress(const QUrl &url)
{
    QUrl shown = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QString text = shown.toString();
    if (url.hasQuery())
        text += QStringLiteral("?…");
    return text;
}

bool isExpiredSignIn(int httpStatus, const APIResponse &response)
{
    const QString message = response.message.trimmed().toLower();
    if (httpStatus != 401 || message.contains(QLatin1String("signature"))
        || message.contains(QLatin1String("timestamp")) || message.contains(QLatin1String("time stamp")))
        return false;
    return response.code == kExpiredSignInCode || message == QLatin1String("unauthorized");
}

} // namespace KVRequestFormat
