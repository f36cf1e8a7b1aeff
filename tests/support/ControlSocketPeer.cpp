#include "support/ControlSocketPeer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <chrono>

void pumpEventsBriefly(QEventLoop::ProcessEventsFlags flags)
{
    QEventLoop loop;
    QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(flags);
}

ControlSocketPeer::ControlSocketPeer() = default;

ControlSocketPeer::~ControlSocketPeer()
{
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

qint64 ControlSocketPeer::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ControlSocketPeer::listenLocal()
{
    return listen(QHostAddress::LocalHost, 0);
}

void ControlSocketPeer::incomingConnection(qintptr socketDescriptor)
{
    if (m_reader.joinable()) {
        QTcpSocket extra;
        extra.setSocketDescriptor(socketDescriptor);
        extra.abort();
        return;
    }
    // A plain thread: its join is a synchronisation ThreadSanitizer can see.
    m_reader = std::thread([this, socketDescriptor] { readLoop(socketDescriptor); });
    m_accepted = true;
}

bool ControlSocketPeer::waitForAccepted(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_accepted && !deadline.hasExpired())
        pumpEventsBriefly();
    return m_accepted;
}

qsizetype ControlSocketPeer::messageLength(const QByteArray &buf)
{
    if (buf.isEmpty())
        return 0;
    const auto u8 = [&](qsizetype at) { return quint8(buf.at(at)); };
    const auto be16 = [&](qsizetype at) { return qFromBigEndian<quint16>(buf.constData() + at); };
    const auto be32 = [&](qsizetype at) { return qFromBigEndian<quint32>(buf.constData() + at); };
    const auto need = [&](qsizetype n) { return buf.size() >= n; };
    qsizetype len = 0;
    switch (u8(0)) {
    case 0:
        len = 14;
        break;
    case 1:
        if (!need(5))
            return 0;
        len = 5 + be32(1);
        break;
    case 2:
        len = 32;
        break;
    case 3:
        len = 21;
        break;
    case 4:
    case 8:
    case 10:
        len = 2;
        break;
    case 9:
        if (!need(14))
            return 0;
        len = 14 + be32(10);
        break;
    case 12:
        if (!need(8))
            return 0;
        if (!need(8 + u8(7) + 2))
            return 0;
        len = 8 + u8(7) + 2 + be16(8 + u8(7));
        break;
    case 13:
        if (!need(5))
            return 0;
        len = 5 + be16(3);
        break;
    case 14:
        len = 3;
        break;
    case 5:
    case 6:
    case 7:
    case 11:
    case 15:
    case 16:
    case 17:
        len = 1;
        break;
    default:
        return -1;
    }
    return need(len) ? len : 0;
}

void ControlSocketPeer::readLoop(qintptr socketDescriptor)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(socketDescriptor))
        return;
    QByteArray pending;
    int reads = 0;
    while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
        if (!socket.waitForReadyRead(10))
            continue;
        const QByteArray chunk = socket.readAll();
        const qint64 at = nowNs();
        ++reads;
        m_bytes += chunk.size();
        pending += chunk;
        std::lock_guard lock(m_mutex);
        for (;;) {
            const qsizetype len = messageLength(pending);
            if (len < 0) {
                m_garbage += pending;
                pending.clear();
                break;
            }
            if (len == 0)
                break;
            m_messages.append({pending.left(len), at, reads});
            pending.remove(0, len);
        }
        m_changed.notify_all();
    }
}

bool ControlSocketPeer::waitForMessages(qsizetype count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The desktop side writes from this (main) thread's event loop.
    while (!deadline.hasExpired()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_messages.size() >= count)
                return true;
        }
        pumpEventsBriefly();
    }
    std::lock_guard lock(m_mutex);
    return m_messages.size() >= count;
}

bool ControlSocketPeer::waitForBytes(qint64 count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_bytes.load() < count && !deadline.hasExpired())
        pumpEventsBriefly();
    return m_bytes.load() >= count;
}

QList<ControlSocketPeer::Message> ControlSocketPeer::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

QByteArray ControlSocketPeer::garbage() const
{
    std::lock_guard lock(m_mutex);
    return m_garbage;
}
