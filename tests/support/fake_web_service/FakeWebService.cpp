#include "support/fake_web_service/FakeWebService.h"

#include "KorvanBuildConfig.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

constexpr char kBasePath[] = "/v1";
// Requests bigger than this are not the client's; the connection is dropped.
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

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
    request.signatureValid = signatureMatches(request);
    m_requests.append(request);
    Q_EMIT requestReceived();
    answer(socket, request);
}

void FakeWebService::answer(QTcpSocket *socket, const ReceivedRequest &request)
{
    const QByteArray appInfoPath = QByteArray(kBasePath) + KorvanBuildConfig::kAppInfoPath;
    const QByteArray path = request.target.left(request.target.indexOf('?'));
    Reply reply;
    if (!request.signatureValid) {
        reply.httpStatus = 401;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 2009, QStringLiteral("invalid signature"));
    } else if (request.method == "GET" && path == appInfoPath) {
        reply = m_appInfoReply;
    } else {
        reply.httpStatus = 404;
        reply.body = envelope(QJsonValue(QJsonValue::Undefined), 404, QStringLiteral("not found"));
    }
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
