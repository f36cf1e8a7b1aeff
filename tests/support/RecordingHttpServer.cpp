#include "support/RecordingHttpServer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <optional>

namespace KorvanTest {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

QByteArray headerValue(const HttpHeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Decodes a complete chunked body at the start of `data`; nullopt while
// incomplete. `consumed` gets the bytes used, trailer included.
std::optional<QByteArray> dechunk(const QByteArray &data, qsizetype *consumed)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        at = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = data.indexOf("\r\n\r\n", at - 2);
            if (end < 0)
                return std::nullopt;
            *consumed = end + 4;
            return body;
        }
        if (data.size() < at + size + 2)
            return std::nullopt;
        body += data.mid(at, size);
        at += size + 2;
    }
}

} // namespace

QString RecordedHttpRequest::path() const
{
    return QString::fromUtf8(target.split('?').first());
}

QByteArray RecordedHttpRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

bool RecordedHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpAnswer HttpAnswer::text(int status, const QByteArray &body)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
    return answer;
}

HttpAnswer HttpAnswer::json(const QJsonValue &value, int status)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    answer.headers.emplaceBack("Content-Type", "application/json");
    return answer;
}

HttpAnswer HttpAnswer::redirect(const QUrl &location, int status)
{
    HttpAnswer answer;
    answer.status = status;
    answer.headers.emplaceBack("Location", location.toEncoded());
    return answer;
}

HttpAnswer HttpAnswer::dropConnection()
{
    HttpAnswer answer;
    answer.behaviour = Behaviour::DropConnection;
    return answer;
}

HttpAnswer HttpAnswer::neverAnswer()
{
    HttpAnswer answer;
    answer.behaviour = Behaviour::NeverAnswer;
    return answer;
}

HttpAnswer HttpAnswer::openAiResponse(const QString &answerText, bool withOutputText)
{
    const QJsonObject part{{QStringLiteral("type"), QStringLiteral("output_text")},
                           {QStringLiteral("text"), answerText},
                           {QStringLiteral("annotations"), QJsonArray()}};
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("message")},
                              {QStringLiteral("id"), QStringLiteral("msg_1")},
                              {QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QJsonArray{part}}};
    QJsonObject response{{QStringLiteral("id"), QStringLiteral("resp_1")},
                         {QStringLiteral("object"), QStringLiteral("response")},
                         {QStringLiteral("status"), QStringLiteral("completed")},
                         {QStringLiteral("output"), QJsonArray{message}}};
    if (withOutputText)
        response.insert(QStringLiteral("output_text"), answerText);
    return json(response);
}

HttpAnswer HttpAnswer::claudeMessage(const QString &answerText)
{
    const QJsonObject part{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), answerText}};
    return json(QJsonObject{{QStringLiteral("id"), QStringLiteral("msg_1")},
                            {QStringLiteral("type"), QStringLiteral("message")},
                            {QStringLiteral("role"), QStringLiteral("assistant")},
                            {QStringLiteral("content"), QJsonArray{part}},
                            {QStringLiteral("stop_reason"), QStringLiteral("end_turn")}});
}

HttpAnswer HttpAnswer::deepSeekCompletion(const QString &answerText)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), answerText}};
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    return json(QJsonObject{{QStringLiteral("id"), QStringLiteral("cmpl_1")},
                            {QStringLiteral("object"), QStringLiteral("chat.completion")},
                            {QStringLiteral("choices"), QJsonArray{choice}}});
}

HttpAnswer &HttpAnswer::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

HttpAnswer &HttpAnswer::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

RecordingHttpServer::RecordingHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &RecordingHttpServer::accept);
}

RecordingHttpServer::~RecordingHttpServer() = default;

bool RecordingHttpServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl RecordingHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

QUrl RecordingHttpServer::url(const QString &path) const
{
    return QUrl(baseUrl().toString() + path);
}

void RecordingHttpServer::answer(const QString &path, const HttpAnswer &answer)
{
    m_answers.insert(path, answer);
}

RecordedHttpRequest RecordingHttpServer::onlyRequest() const
{
    if (m_requests.size() != 1) {
        qWarning() << "requests received:" << m_requests.size();
        return {};
    }
    return m_requests.first();
}

void RecordingHttpServer::clear()
{
    m_requests.clear();
    m_connections = 0;
}

void RecordingHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void RecordingHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Several requests may follow one another on a kept-alive connection.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedHttpRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray rest = buffer.mid(headEnd + 4);
        qsizetype consumed = 0;
        if (headerValue(request.headers, "Transfer-Encoding").toLower().contains("chunked")) {
            const std::optional<QByteArray> body = dechunk(rest, &consumed);
            if (!body)
                return;
            request.body = *body;
        } else {
            const qsizetype length = headerValue(request.headers, "Content-Length").toLongLong();
            if (rest.size() < length)
                return;
            request.body = rest.left(length);
            consumed = length;
        }
        buffer = rest.mid(consumed);
        m_requests.append(request);
        respond(socket, request);
        if (!m_buffers.contains(socket))
            return;
    }
}

void RecordingHttpServer::respond(QTcpSocket *socket, const RecordedHttpRequest &request)
{
    const HttpAnswer answer =
        m_answers.value(request.path(), HttpAnswer::text(404, QByteArrayLiteral("no answer for this path")));
    if (answer.behaviour == HttpAnswer::Behaviour::NeverAnswer)
        return;
    const QPointer<QTcpSocket> target(socket);
    const auto send = [this, target, answer] {
        if (!target)
            return;
        if (answer.behaviour == HttpAnswer::Behaviour::DropConnection) {
            m_buffers.remove(target.data());
            target->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
        target->write(head);
        target->write(answer.body);
    };
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, this, send);
    else
        send();
}

} // namespace KorvanTest
