#include "support/fake_web_service/FakeWebService.h"

#include "KorvanBuildConfig.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

constexpr char kBasePath[] = "/v1";
// Requests bigger than this are not the client's; the connection is dropped.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;
constexpr int kOk = 200;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The service's own check of the signature headers.
bool signatureMatches(const FakeWebService::ReceivedRequest &request)
{
    const QByteArray timestamp = request.headers.value("x-timestamp");
    const QByteArray expected = QMessageAuthenticationCode::hash(request.method + '\n' + request.target + '\n'
                                                                     + timestamp + '\n' + request.body,
                                                                 QByteArray(KorvanBuildConfig::kApiSigningKey),
                                                                 QCryptographicHash::Sha256)
                                    .toHex();
    return !timestamp.isEmpty() && request.headers.value("x-signature") == expected;
}

// The path of a request target, without its query.
QByteArray pathOf(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// The value of `name` in the query of a request target, decoded.
QString queryValue(const QByteArray &target, const QString &name)
{
    const qsizetype query = target.indexOf('?');
    if (query < 0)
        return {};
    const QString prefix = name + u'=';
    for (const QString &pair : QString::fromUtf8(target.mid(query + 1)).split(u'&')) {
        if (pair.startsWith(prefix))
            return QUrl::fromPercentEncoding(pair.mid(prefix.size()).toUtf8());
    }
    return {};
}

} // namespace

QByteArray FakeWebService::envelope(const QJsonValue &data, int code, const QString &message)
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<FakeWebService::Reply> FakeWebService::scenario(const QString &name, const QString &currentVersion)
{
    const QJsonObject notes{{QStringLiteral("en"), QStringLiteral("Fixes and improvements.")}};
    auto info = [&](const QString &version, bool mandatory) {
        return QJsonObject{{QStringLiteral("app_name"), QStringLiteral("Korvan Screen Mirroring")},
                           {QStringLiteral("app_version"), version},
                           {QStringLiteral("force_update"), mandatory},
                           {QStringLiteral("force_relogin"), false},
                           {QStringLiteral("release_notes"), notes}};
    };
    Reply reply;
    if (name == QLatin1String("current"))
        reply.body = envelope(info(currentVersion, false));
    else if (name == QLatin1String("newer"))
        reply.body = envelope(info(QStringLiteral("9.0.0"), false));
    else if (name == QLatin1String("newer-mandatory"))
        reply.body = envelope(info(QStringLiteral("9.0.0"), true));
    else if (name == QLatin1String("same-mandatory"))
        reply.body = envelope(info(currentVersion, true));
    else if (name == QLatin1String("partial"))
        reply.body = envelope(QJsonObject{{QStringLiteral("app_version"), QStringLiteral("9.0.0")}});
    else if (name == QLatin1String("string-booleans"))
        reply.body = envelope(QJsonObject{{QStringLiteral("app_version"), currentVersion},
                                          {QStringLiteral("force_update"), QStringLiteral("true")},
                                          {QStringLiteral("force_relogin"), QStringLiteral("true")}});
    else if (name == QLatin1String("service-error"))
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 5001, QStringLiteral("internal error"));
    else if (name == QLatin1String("http-error")) {
        reply.httpStatus = 500;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 5000, QStringLiteral("service unavailable"));
    } else if (name == QLatin1String("slow")) {
        reply.body = envelope(info(currentVersion, false));
        reply.delayMs = 15000;
    } else if (name == QLatin1String("non-json")) {
        reply.contentType = "text/html";
        reply.body = "<html><body>Bad gateway</body></html>";
    } else {
        return std::nullopt;
    }
    return reply;
}

FakeWebService::FakeWebService(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_appInfoReply = *scenario(QStringLiteral("current"));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeWebService::~FakeWebService() = default;

bool FakeWebService::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeWebService::port() const
{
    return m_server->serverPort();
}

QString FakeWebService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(kBasePath));
}

void FakeWebService::handleReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    ReceivedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    request.signatureValid = !m_refuseSignatures && signatureMatches(request);
    m_requests.append(request);
    Q_EMIT requestReceived();
    answer(socket, request);
}

void FakeWebService::answer(QTcpSocket *socket, const ReceivedRequest &request)
{
    const QByteArray appInfoPath = QByteArray(kBasePath) + KorvanBuildConfig::kAppInfoPath;
    const QByteArray path = pathOf(request.target);
    Reply reply;
    if (!request.signatureValid) {
        reply.httpStatus = 401;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 2009, QStringLiteral("invalid signature"));
    } else if (request.method == "GET" && path == appInfoPath) {
        reply = m_appInfoReply;
    } else if (const std::optional<Reply> account = answerAccount(path.mid(qstrlen(kBasePath)), request)) {
        reply = *account;
    } else {
        reply.httpStatus = 404;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 404, QStringLiteral("not found"));
    }
    if (m_silent)
        return;
    const QPointer<QTcpSocket> target(socket);
    auto send = [target, reply] {
        if (!target)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.httpStatus) + ' '
                              + reasonPhrase(reply.httpStatus) + "\r\nContent-Type: " + reply.contentType
                              + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                              + "\r\nConnection: close\r\n\r\n" + reply.body;
        target->write(response);
        target->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

void FakeWebService::addAccount(const QString &email, const QString &password)
{
    m_accounts.insert(email, Account{password, QString::number(1000 + m_accounts.size()), {}});
}

void FakeWebService::expireAccessTokens()
{
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end(); ++it)
        it.value().clear();
}

void FakeWebService::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

QList<FakeWebService::ReceivedRequest> FakeWebService::requestsTo(const QByteArray &path) const
{
    QList<ReceivedRequest> found;
    const QByteArray full = QByteArray(kBasePath) + path;
    for (const ReceivedRequest &request : m_requests) {
        if (pathOf(request.target) == full)
            found.append(request);
    }
    return found;
}

QJsonObject FakeWebService::issueTokens(const QString &email)
{
    ++m_tokenCounter;
    const QString access = QStringLiteral("access-%1").arg(m_tokenCounter);
    const QString refresh = QStringLiteral("refresh-%1").arg(m_tokenCounter);
    m_accessTokens.insert(access, email);
    m_refreshTokens.insert(refresh, email);
    return QJsonObject{{QStringLiteral("userId"), m_accounts.value(email).userId},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("accessToken"), access},
                       {QStringLiteral("refreshToken"), refresh}};
}

std::optional<QString> FakeWebService::bearerAccount(const ReceivedRequest &request, Reply &refusal) const
{
    const QByteArray header = request.headers.value("authorization");
    const QString token = header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
    const auto found = m_accessTokens.constFind(token);
    if (found != m_accessTokens.constEnd() && !found.value().isEmpty())
        return found.value();
    refusal.httpStatus = 401;
    refusal.body = envelope(QJsonValue(QJsonValue::Undefined), 2009, QStringLiteral("unauthorized"));
    return std::nullopt;
}

std::optional<FakeWebService::Reply> FakeWebService::answerAccount(const QByteArray &path,
                                                                   const ReceivedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    auto fail = [](int status, int code, const QString &message) {
        Reply reply;
        reply.httpStatus = status;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), code, message);
        return reply;
    };
    auto ok = [](const QJsonValue &data) {
        Reply reply;
        reply.body = envelope(data, kOk, QStringLiteral("success"));
        return reply;
    };
    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    Reply refusal;

    if (post && path == KorvanBuildConfig::kRegisterPath) {
        if (email.isEmpty() || password.isEmpty())
            return fail(400, 1001, QStringLiteral("email and password required"));
        if (m_accounts.contains(email))
            return fail(409, 1002, QStringLiteral("email already registered"));
        addAccount(email, password);
        return ok(QJsonObject{{QStringLiteral("userId"), m_accounts.value(email).userId}});
    }
    if (post && path == KorvanBuildConfig::kLoginPath) {
        const auto account = m_accounts.find(email);
        if (account == m_accounts.end() || account->password != password)
            return fail(401, 1003, QStringLiteral("wrong email or password"));
        const QString machineId = body.value(QStringLiteral("machineId")).toString();
        QJsonArray kept;
        for (const QJsonValue &machine : std::as_const(account->machines)) {
            if (machine.toObject().value(QStringLiteral("machineId")).toString() != machineId)
                kept.append(machine);
        }
        kept.append(QJsonObject{{QStringLiteral("userId"), account->userId},
                                {QStringLiteral("machineId"), machineId},
                                {QStringLiteral("machinePlatform"), body.value(QStringLiteral("platform"))},
                                {QStringLiteral("machineProductName"), body.value(QStringLiteral("productName"))},
                                {QStringLiteral("machineHostName"), body.value(QStringLiteral("hostName"))},
                                {QStringLiteral("expiredAt"), QStringLiteral("2099-01-01T00:00:00Z")}});
        account->machines = kept;
        return ok(issueTokens(email));
    }
    if (post && path == KorvanBuildConfig::kRefreshPath) {
        const QString refresh = body.value(QStringLiteral("refreshToken")).toString();
        const QString owner = m_refreshTokens.take(refresh); // rotating: each is spent once
        if (owner.isEmpty())
            return fail(401, 2010, QStringLiteral("invalid refresh token"));
        return ok(issueTokens(owner));
    }
    if (post && path == KorvanBuildConfig::kLogoutPath) {
        const std::optional<QString> owner = bearerAccount(request, refusal);
        if (!owner)
            return refusal;
        for (auto *tokens : {&m_accessTokens, &m_refreshTokens}) {
            for (auto it = tokens->begin(); it != tokens->end();)
                it = it.value() == *owner ? tokens->erase(it) : std::next(it);
        }
        return ok(QJsonValue(QJsonValue::Undefined));
    }
    if (get && path == KorvanBuildConfig::kMachinesByEmailPath) {
        if (!bearerAccount(request, refusal))
            return refusal;
        const auto account = m_accounts.constFind(queryValue(request.target, QStringLiteral("userEmail")));
        if (account == m_accounts.constEnd())
            return fail(404, 3001, QStringLiteral("account not found"));
        return ok(account->machines);
    }
    if (post && path == KorvanBuildConfig::kMachineBackupPath) {
        if (!bearerAccount(request, refusal))
            return refusal;
        if (body.value(QStringLiteral("machineId")).toString().isEmpty()
            || body.value(QStringLiteral("path")).toString().isEmpty())
            return fail(400, 1001, QStringLiteral("machineId and path required"));
        return ok(QJsonObject{{QStringLiteral("path"), body.value(QStringLiteral("path"))}});
    }
    if (get && path == KorvanBuildConfig::kCommunityListPath) {
        const QString kind = queryValue(request.target, QStringLiteral("kind"));
        QJsonArray items;
        for (const CommunityItem &item : std::as_const(m_communityItems)) {
            if (kind.isEmpty() || item.kind == kind)
                items.append(QJsonObject{{QStringLiteral("id"), item.id},
                                         {QStringLiteral("kind"), item.kind},
                                         {QStringLiteral("name"), item.name},
                                         {QStringLiteral("author"), item.author}});
        }
        return ok(items);
    }
    if (get && path == KorvanBuildConfig::kCommunityDownloadPath) {
        const QString id = queryValue(request.target, QStringLiteral("id"));
        for (const CommunityItem &item : std::as_const(m_communityItems)) {
            if (item.id == id)
                return ok(QJsonObject{{QStringLiteral("id"), item.id},
                                      {QStringLiteral("kind"), item.kind},
                                      {QStringLiteral("name"), item.name},
                                      {QStringLiteral("content"), item.content}});
        }
        return fail(404, 3002, QStringLiteral("item not found"));
    }
    if (post && path == KorvanBuildConfig::kCommunitySharePath) {
        const std::optional<QString> owner = bearerAccount(request, refusal);
        if (!owner)
            return refusal;
        CommunityItem item{QStringLiteral("item-%1").arg(m_communityItems.size() + 1),
                           body.value(QStringLiteral("kind")).toString(), body.value(QStringLiteral("name")).toString(),
                           body.value(QStringLiteral("content")), *owner};
        if (item.name.isEmpty() || item.content.isUndefined() || item.content.isNull())
            return fail(400, 1001, QStringLiteral("name and content required"));
        m_communityItems.append(item);
        return ok(QJsonObject{{QStringLiteral("id"), item.id}});
    }
    return std::nullopt;
}
