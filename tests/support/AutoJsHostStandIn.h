#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

class QTcpServer;
class QTcpSocket;

// The phone's AutoJS script host, for tests: listens on a loopback port (the
// fake adb's forward leads there), reads the desktop's frames exactly as the
// host's protocol lays them out and sends scripted replies.
//
// Desktop to host: 16-byte header (ASCII digits of the body length from byte
// 0 up to the first 0x00 in bytes 0-13, zeros to byte 13, "1" at byte 14,
// 0x00 at byte 15), then the body. Host to desktop: 8-byte header (length and
// type, 32-bit big-endian each), then the body.
class AutoJsHostStandIn : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        QByteArray raw;     // header and body as received
        qint64 length = 0;  // the header's length field
        QByteArray body;
        QJsonObject json;   // empty when the body is not a JSON object
    };

    explicit AutoJsHostStandIn(QObject *parent = nullptr);
    ~AutoJsHostStandIn() override;

    quint16 port() const;

    QList<Frame> frames() const { return m_frames; }
    // Protocol faults seen; reading a connection stops at its first fault.
    QStringList faults() const { return m_faults; }
    int connectionCount() const { return m_connectionCount; }
    int closedCount() const { return m_closedCount; }

    // A frame towards the desktop.
    static QByteArray reply(quint32 type, const QByteArray &body);
    static QByteArray jsonReply(const QJsonObject &message);
    // Writes to the newest connection in one write.
    void send(const QByteArray &bytes);
    // Writes in pieces, letting the desktop's event loop read each one first.
    void sendInPieces(const QByteArray &bytes, const QList<qsizetype> &cuts);

Q_SIGNALS:
    void frameReceived();

private:
    void readFrom(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    QList<QTcpSocket *> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_broken;
    QList<Frame> m_frames;
    QStringList m_faults;
    int m_connectionCount = 0;
    int m_closedCount = 0;
};
