#include "AutoJsHostStandIn.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

constexpr int kHeaderSize = 16;
constexpr int kDigitsEnd = 14;

// The length field, or -1 when the header breaks the layout.
qint64 parseHeader(const QByteArray &header)
{
    qsizetype digits = 0;
    while (digits < kDigitsEnd && header.at(digits) != '\0') {
        if (header.at(digits) < '0' || header.at(digits) > '9')
            return -1;
        ++digits;
    }
    if (digits == 0)
        return -1;
    for (qsizetype i = digits; i < kDigitsEnd; ++i) {
        if (header.at(i) != '\0')
            return -1;
    }
    if (header.at(14) != '1' || header.at(15) != '\0')
        return -1;
    return header.left(digits).toLongLong();
}

} // namespace

AutoJsHostStandIn::AutoJsHostStandIn(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connectionCount;
            m_sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++m_closedCount;
                m_sockets.removeAll(socket);
                m_buffers.remove(socket);
                m_broken.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

AutoJsHostStandIn::~AutoJsHostStandIn() = default;

quint16 AutoJsHostStandIn::port() const
{
    return m_server->serverPort();
}

QByteArray AutoJsHostStandIn::reply(quint32 type, const QByteArray &body)
{
    QByteArray frame(8, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    qToBigEndian<quint32>(type, frame.data() + 4);
    return frame + body;
}

QByteArray AutoJsHostStandIn::jsonReply(const QJsonObject &message)
{
    return reply(1, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void AutoJsHostStandIn::send(const QByteArray &bytes)
{
    if (m_sockets.isEmpty())
        return;
    m_sockets.last()->write(bytes);
    m_sockets.last()->flush();
}

void AutoJsHostStandIn::sendInPieces(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    qsizetype from = 0;
    QList<qsizetype> ends = cuts;
    ends.append(bytes.size());
    for (const qsizetype end : std::as_const(ends)) {
        send(bytes.mid(from, end - from));
        from = end;
        // Gives the other end a chance to read this piece on its own; the
        // outcome does not depend on it.
        const QDeadlineTimer settle(50);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void AutoJsHostStandIn::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    while (buffer.size() >= kHeaderSize && !m_broken.contains(socket)) {
        const qint64 length = parseHeader(buffer.left(kHeaderSize));
        if (length < 0) {
            m_faults.append(QStringLiteral("malformed header: %1").arg(QString::fromLatin1(buffer.left(kHeaderSize).toHex())));
            m_broken.insert(socket);
            return;
        }
        if (buffer.size() < kHeaderSize + length)
            return;
        Frame frame;
        frame.raw = buffer.left(kHeaderSize + length);
        frame.length = length;
        frame.body = buffer.mid(kHeaderSize, length);
        buffer.remove(0, kHeaderSize + length);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(frame.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // A length that disagrees with the body's byte count cuts the
            // JSON text short or runs into the next frame.
            m_faults.append(QStringLiteral("body of %1 bytes is not a JSON object: %2").arg(length).arg(error.errorString()));
            m_broken.insert(socket);
            m_frames.append(frame);
            return;
        }
        frame.json = document.object();
        m_frames.append(frame);
        Q_EMIT frameReceived();
    }
}
