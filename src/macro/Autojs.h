#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

class AutojsOwner;
class QTcpSocket;

// One phone's link to the AutoJS script host on the phone (TCP port 7347),
// through an adb forward from a local port: sends "run" and "stopAll"
// commands and logs what the host sends back. Every script it runs is kept in
// the AutoJS script library. Lives on the main thread; run and stop block it
// while adb and the connection work.
class Autojs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningStatusChanged)

public:
    static constexpr quint16 kRemotePort = 7347;

    // The owner is the phone; it must outlive the link.
    explicit Autojs(AutojsOwner *device, QObject *parent = nullptr);
    // Removes the forward the link made.
    ~Autojs() override;

    bool isRunning() const { return m_running; }
    quint16 localPort() const { return m_localPort; }

    Q_INVOKABLE void run(const QString &autojsPath);
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void runningStatusChanged();

private:
    bool ensureConnected();
    bool sendCommand(const QJsonObject &command);
    void receiveData();
    void handleFrame(quint32 type, const QByteArray &body);
    void removeForward();

    QTcpSocket *m_socket = nullptr;
    AutojsOwner *m_device = nullptr;
    QByteArray m_receiveBuffer;
    bool m_running = false;
    bool m_forwarded = false;
    quint16 m_localPort = 0;
    quint16 m_remotePort = kRemotePort;
};
