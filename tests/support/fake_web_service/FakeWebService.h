#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <optional>

class QTcpServer;
class QTcpSocket;

// A stand-in for the product's web service on 127.0.0.1: answers the
// application-information request with the service's JSON envelope in the way
// the current scenario says, keeps accounts in memory (sign-in, registration,
// rotating refresh tokens, sign-out, computers by e-mail, configuration
// backup, script community) behind bearer checks, and records every request
// it receives with whether its signature checked out.
class FakeWebService : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int httpStatus = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
    };

    struct ReceivedRequest
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        bool signatureValid = false;
    };

    // Envelope {code, message, data} around `data`.
    static QByteArray envelope(const QJsonValue &data, int code = 0, const QString &message = QStringLiteral("ok"));

    // Named scenarios: "current" (the running version, not mandatory),
    // "newer", "newer-mandatory", "same-mandatory", "partial" (only a newer
    // "app_version"), "string-booleans", "service-error" (code 5001, no data,
    // HTTP 200), "http-error" (HTTP 500 with an envelope), "slow" (the current
    // version after 15 s), "non-json" (an HTML page). Unknown names give nothing.
    static std::optional<Reply> scenario(const QString &name, const QString &currentVersion = QStringLiteral("4.12.0"));

    explicit FakeWebService(QObject *parent = nullptr);
    ~FakeWebService() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // The REST base address to set in KORVAN_API_BASE_URL.
    QString baseUrl() const;

    void setAppInfoReply(const Reply &reply) { m_appInfoReply = reply; }

    struct CommunityItem
    {
        QString id;
        QString kind; // "mapping", "macro" or "script"
        QString name;
        QJsonValue content; // a key map or macro object, a script's text
        QString author;
    };

    // Accounts and sessions.
    void addAccount(const QString &email, const QString &password);
    // Every access token issued so far is answered with 401, 2009, "unauthorized".
    void expireAccessTokens();
    // Every refresh token issued so far is refused.
    void revokeRefreshTokens();
    // Requests are read and recorded but never answered.
    void setSilent(bool silent) { m_silent = silent; }
    // Every signature is refused, as for a client signing with another key.
    void setRefuseSignatures(bool refuse) { m_refuseSignatures = refuse; }
    void addCommunityItem(const CommunityItem &item) { m_communityItems.append(item); }
    const QList<CommunityItem> &communityItems() const { return m_communityItems; }
    // The requests whose path (without query) is `path` under the base.
    QList<ReceivedRequest> requestsTo(const QByteArray &path) const;
    const QList<ReceivedRequest> &requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived();

private:
    void handleReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ReceivedRequest &request);
    std::optional<Reply> answerAccount(const QByteArray &path, const ReceivedRequest &request);
    QJsonObject issueTokens(const QString &email);
    // The account e-mail behind a valid bearer token, or a 401 reply.
    std::optional<QString> bearerAccount(const ReceivedRequest &request, Reply &refusal) const;

    struct Account
    {
        QString password;
        QString userId;
        QJsonArray machines;
    };

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    Reply m_appInfoReply;
    QList<ReceivedRequest> m_requests;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_accessTokens;  // token -> e-mail
    QHash<QString, QString> m_refreshTokens; // token -> e-mail
    quint64 m_tokenCounter = 0;
    bool m_silent = false;
    bool m_refuseSignatures = false;
    QList<CommunityItem> m_communityItems;
};
