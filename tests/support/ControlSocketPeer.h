#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtNetwork/QTcpServer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QtCore/QEventLoop>

// Runs the calling thread's event loop for about a millisecond.
void pumpEventsBriefly(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// The phone's end of a scrcpy control socket: listens on 127.0.0.1, accepts
// one connection and reads it on its own thread (so arrival times reflect
// what the desktop side actually put on the wire, whatever its main thread
// does), splitting the stream into control messages by their wire lengths.
class ControlSocketPeer : public QTcpServer
{
    Q_OBJECT

public:
    struct Message
    {
        QByteArray bytes;
        qint64 arrivalNs = 0; // steady clock
        int readIndex = 0;    // which socket read delivered its last byte
    };

    ControlSocketPeer();
    ~ControlSocketPeer() override;

    bool listenLocal();
    // Processes events until the desktop side's connection was accepted.
    bool waitForAccepted(int timeoutMs = 5000);
    bool waitForMessages(qsizetype count, int timeoutMs = 5000);
    bool waitForBytes(qint64 count, int timeoutMs = 5000);

    QList<Message> messages() const;
    qint64 bytesReceived() const { return m_bytes.load(); }
    // Bytes that do not start a known message type; stays empty for a valid stream.
    QByteArray garbage() const;

    // Length of the control message at the start of buf, 0 when incomplete,
    // -1 when the type byte is unknown.
    static qsizetype messageLength(const QByteArray &buf);
    static qint64 nowNs();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readLoop(qintptr socketDescriptor);

    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_accepted{false};
    std::atomic<qint64> m_bytes{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<Message> m_messages;
    QByteArray m_garbage;
};
