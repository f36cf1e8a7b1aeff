#include "automation/mcp/KorvanMcpHttpTransport.h"

#include "app/LogCategories.h"
#include "automation/mcp/McpAccessToken.h"
#include "automation/mcp/McpHttpWire.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <utility>

namespace KorvanZizo {

namespace {

// Per-connection state lives on the socket itself.
constexpr char kBufferProperty[] = "automationMcpBuffer";
constexpr char kHandledProperty[] = "automationMcpHandled";
// Set once the header block passed its checks; the request then waits for its body.
constexpr char kHeadAcceptedProperty[] = "automationMcpHeadAccepted";

QTimer *deadlineOf(QTcpSocket *socket)
{
    return socket->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

using namespace McpHttpWire;

KorvanMcpHttpTransport::KorvanMcpHttpTransport(QString endpointPath, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_endpointPath(std::move(endpointPath))
{
    connect(m_server, &QTcpServer::newConnection, this, &KorvanMcpHttpTransport::acceptConnections);
}

KorvanMcpHttpTransport::~KorvanMcpHttpTransport()
{
    // Sockets go with the server; their ends must not touch it any more.
    delete std::exchange(m_server, nullptr);
}

void KorvanMcpHttpTransport::setRequestHandler(RequestHandler handler)
{
    m_requestHandler = std::move(handler);
}

void KorvanMcpHttpTransport::setAccessToken(const QString &token)
{
    m_expectedToken = token.toLatin1();
}

void KorvanMcpHttpTransport::setMaxConnections(int count)
{
    m_maxConnections = qMax(1, count);
}

void KorvanMcpHttpTransport::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = timeout;
}

bool KorvanMcpHttpTransport::listen(quint16 port)
{
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        m_errorString = m_server->errorString();
        qCWarning(logAutomation) << "Automation MCP server failed to listen"
                                 << "port" << port << "error" << m_errorString;
        return false;
    }
    m_errorString.clear();
    m_port = m_server->serverPort();
    return true;
}

void KorvanMcpHttpTransport::acceptConnections()
{
    while (m_openConnections < m_maxConnections) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        ++m_openConnections;
        socket->setProperty(kBufferProperty, QByteArray());
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [this, socket] {
            if (socket->property(kHandledProperty).toBool())
                socket->abort(); // the answer was never taken
            else
                writeError(socket, 408, QStringLiteral("Request timed out"));
        });
        deadline->start(m_requestTimeout);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, &KorvanMcpHttpTransport::connectionClosed);
    }
    // At the cap, further clients stay in the kernel's listen queue until a
    // connection closes.
    if (m_openConnections >= m_maxConnections)
        m_server->pauseAccepting();
}

void KorvanMcpHttpTransport::connectionClosed()
{
    --m_openConnections;
    if (!m_server)
        return;
    if (m_openConnections < m_maxConnections) {
        m_server->resumeAccepting();
        if (m_server->hasPendingConnections())
            acceptConnections();
    }
}

void KorvanMcpHttpTransport::handleReadyRead(QTcpSocket *socket)
{
    if (socket->property(kHandledProperty).toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    // Drop the stored reference first, so a large body grows in place.
    socket->setProperty(kBufferProperty, QVariant());
    buffer.append(socket->readAll());
    const FrameState frame = frameRequest(buffer);
    switch (frame.stage) {
    case FrameState::Stage::NeedMore:
        socket->setProperty(kBufferProperty, buffer);
        return;
    case FrameState::Stage::HeadersTooLarge:
        writeError(socket, 431, QStringLiteral("Request headers are too large"));
        return;
    case FrameState::Stage::InvalidLength:
        writeError(socket, 400, QStringLiteral("Invalid Content-Length"));
        return;
    case FrameState::Stage::BodyTooLarge:
        writeError(socket, 413, QStringLiteral("Request body is too large"));
        return;
    case FrameState::Stage::HeadComplete:
        break;
    }
    if (!socket->property(kHeadAcceptedProperty).toBool()) {
        if (!checkRequestHead(socket, buffer.left(frame.headerEnd)))
            return;
        socket->setProperty(kHeadAcceptedProperty, true);
    }
    const qint64 bodyStart = frame.headerEnd + 4;
    if (buffer.size() < bodyStart + frame.bodyLength) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QByteArray());
    // Bytes after the body are dropped: a connection carries one request.
    processRequest(socket, buffer.mid(bodyStart, frame.bodyLength));
}

bool KorvanMcpHttpTransport::checkRequestHead(QTcpSocket *socket, const QByteArray &headerBlock)
{
    const RequestHead head = parseRequestHead(headerBlock);
    if (!isAllowedHost(head.headers.value(QByteArrayLiteral("host")), m_port)) {
        writeError(socket, 403, QStringLiteral("Host must be a loopback address"));
        return false;
    }
    const auto origin = head.headers.constFind(QByteArrayLiteral("origin"));
    if (origin != head.headers.constEnd()) {
        qCWarning(logAutomation) << "Korvan MCP rejected a browser request" << *origin;
        writeError(socket, 403, QStringLiteral("Browser requests are not allowed"));
        return false;
    }
    if (head.path != m_endpointPath.toUtf8()) {
        writeError(socket, 404, QStringLiteral("Unknown MCP path"));
        return false;
    }
    if (head.method != "POST") {
        writeError(socket, 405, QStringLiteral("MCP endpoint requires POST"));
        return false;
    }
    const QByteArray presented = presentedBearerToken(head.headers.value(QByteArrayLiteral("authorization")));
    if (!constantTimeEquals(m_expectedToken, presented)) {
        writeError(socket, 401, QStringLiteral("Missing or invalid Korvan MCP access token"));
        return false;
    }
    return true;
}

void KorvanMcpHttpTransport::processRequest(QTcpSocket *socket, const QByteArray &body)
{
    if (!m_requestHandler) {
        writeError(socket, 503, QStringLiteral("MCP server is not ready"));
        return;
    }
    socket->setProperty(kHandledProperty, true);
    // Long tool work may follow; the deadline now only bounds the write.
    if (QTimer *deadline = deadlineOf(socket))
        deadline->stop();
    QPointer<QTcpSocket> guard(socket);
    m_requestHandler(body, [this, guard](int status, const QByteArray &responseBody) {
        if (guard)
            writeResponse(guard, status, responseBody);
    });
}

void KorvanMcpHttpTransport::writeError(QTcpSocket *socket, int status, const QString &message)
{
    writeResponse(socket, status, jsonErrorBody(message));
}

void KorvanMcpHttpTransport::writeResponse(QTcpSocket *socket, int status, const QByteArray &body)
{
    socket->setProperty(kHandledProperty, true);
    socket->setProperty(kBufferProperty, QByteArray());
    if (socket->state() != QAbstractSocket::ConnectedState)
        return; // the client is gone; its disconnection deletes the socket
    socket->write(buildResponse(status, body));
    if (QTimer *deadline = deadlineOf(socket))
        deadline->start(m_requestTimeout);
    socket->disconnectFromHost();
}

} // namespace KorvanZizo
