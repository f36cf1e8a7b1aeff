#pragma once

#include "account/APIResponse.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

class QNetworkAccessManager;
class QNetworkReply;

// One signed request against the web service's REST interface, answered once
// through requestFinished. The creator releases the object after the answer.
//
// Every request carries "Content-Type: application/json", "X-Timestamp" (Unix
// time in seconds) and "X-Signature": the lower-case hex HMAC-SHA256, under the
// deployment's signing key, of the HTTP verb, the request target (encoded path
// and query), the time stamp and the body, joined by line feeds.
class KVRequest : public QObject
{
    Q_OBJECT

public:
    explicit KVRequest(QObject *parent = nullptr);
    ~KVRequest() override;

    // `path` is appended to the REST base address; `method` is "get", "post",
    // "put" or "delete" (any other text sends nothing); the body goes out only
    // with "post" and "put"; a non-empty token is sent as a bearer token.
    void sendRequest(const QString &path, const QJsonObject &body = {}, const QString &method = QStringLiteral("get"),
                     const QString &token = {});

    // The key requests are signed with: the deployment's build setting unless
    // a test gives its own.
    static QByteArray signingKey();

    // Makes AppConfig send its application-information request through this client.
    static void installAsAppConfigClient();

Q_SIGNALS:
    // `success` is false on any network-layer error, an HTTP error status included.
    void requestFinished(bool success, const APIResponse &apiResponse);

private:
    void send();
    void handleReply(QNetworkReply *reply);

    QString m_path;
    QJsonObject m_body;
    QString m_method;
    QString m_token;
    bool m_renewed = false;

    QNetworkAccessManager *m_network = nullptr;
    QByteArray m_replyBody;
    bool m_replyTooLarge = false;
};
