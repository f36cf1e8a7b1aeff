#include "account/KVRequest.h"

#include "KorvanBuildConfig.h"
#include "account/KVRequestFormat.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

KVRequest::KVRequest(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<APIResponse>();
}

KVRequest::~KVRequest() = default;

QByteArray KVRequest::signingKey()
{
    return QByteArray(KorvanBuildConfig::kApiSigningKey);
}

void KVRequest::sendRequest(const QString &path, const QJsonObject &body, const QString &method, const QString &token)
{
    if (!KVRequestFormat::httpVerb(method)) {
        qCWarning(logNet) << "Request not sent: unknown method" << method;
        return;
    }
    m_path = path;
    m_body = body;
    m_method = method;
    m_token = token;
    m_renewed = false;
    send();
}

void KVRequest::send()
{
    const std::optional<QByteArray> verb = KVRequestFormat::httpVerb(m_method);
    const QString &token = m_token;
    const QUrl url = KVRequestFormat::requestUrl(AppConfig::instance()->getApiBaseUrl(), m_path);
    const QByteArray payload =
        KVRequestFormat::carriesBody(m_method) ? QJsonDocument(m_body).toJson(QJsonDocument::Compact) : QByteArray();
    const QByteArray timestamp = QByteArray::number(QDateTime::currentSecsSinceEpoch());

    QNetworkRequest request(url);
    request.setTransferTimeout(KVRequestFormat::kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(KVRequestFormat::kContentType));
    request.setRawHeader(KVRequestFormat::kTimestampHeader, timestamp);
    request.setRawHeader(KVRequestFormat::kSignatureHeader,
                         KVRequestFormat::signature(signingKey(), *verb, KVRequestFormat::requestTarget(url),
                                                    timestamp, payload));
    if (!token.isEmpty())
        request.setRawHeader(KVRequestFormat::kAuthorizationHeader, "Bearer " + token.toUtf8());

    m_replyBody.clear();
    m_replyTooLarge = false;
    QNetworkReply *reply = m_network->sendCustomRequest(request, *verb, payload);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (m_replyTooLarge)
            return;
        m_replyBody += reply->readAll();
        if (m_replyBody.size() > KVRequestFormat::kMaxReplyBytes) {
            qCWarning(logNet) << "Request reply larger than" << KVRequestFormat::kMaxReplyBytes << "bytes; aborted";
            m_replyTooLarge = true;
            m_replyBody.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleReply(reply); });
}

void KVRequest::handleReply(QNetworkReply *reply)
{
    const QString &method = m_method;
    reply->deleteLater();
    if (!m_replyTooLarge)
        m_replyBody += reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError && !m_replyTooLarge;
    const APIResponse response = KVRequestFormat::parseEnvelope(m_replyBody, ok);
    m_replyBody.clear();
    if (!ok) {
        // The address is logged without its query, and no header value is.
        qCWarning(logNet) << "Request failed:" << reply->errorString() << "method:" << method
                          << "url:" << KVRequestFormat::redactedAddress(reply->url())
                          << "httpStatus:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                          << "networkError:" << reply->error() << "code:" << response.code
                          << "message:" << response.message;
    }
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!ok && !m_renewed && !m_token.isEmpty() && KVRequestFormat::isExpiredSignIn(httpStatus, response)) {
        m_renewed = true;
        qCInfo(logNet) << "Sign-in expired; renewing the session and repeating the request";
        UserSession::instance()->renewAccessToken(m_token, this, [this, response](bool renewed, const QString &token) {
            if (!renewed) {
                Q_EMIT requestFinished(false, response);
                return;
            }
            m_token = token;
            send();
        });
        return;
    }
    Q_EMIT requestFinished(ok, response);
}

void KVRequest::installAsAppConfigClient()
{
    AppConfig::instance()->setWebServiceGet(
        [](const QString &pathWithQuery, QObject *context, AppConfig::WebServiceReply done) {
            auto *request = new KVRequest(context);
            QObject::connect(request, &KVRequest::requestFinished, context,
                             [request, done](bool success, const APIResponse &response) {
                                 done(success, response.data);
                                 request->deleteLater();
                             });
            request->sendRequest(pathWithQuery, {}, QStringLiteral("get"));
        });
}
