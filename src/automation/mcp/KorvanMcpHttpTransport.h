#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace KorvanZizo {

// The MCP endpoint's HTTP server on 127.0.0.1: one POST per connection,
// checked for size, loopback Host, no browser Origin, path, method and
// bearer token before its body is read, then handed to the request handler.
class KorvanMcpHttpTransport : public QObject
{
    Q_OBJECT

public:
    using ResponseCallback = std::function<void(int statusCode, const QByteArray &body)>;
    using RequestHandler = std::function<void(const QByteArray &body, ResponseCallback respond)>;

    // Connections served at once; further clients wait in the listen queue.
    static constexpr int kDefaultMaxConnections = 256;
    // A request must arrive whole, and an answer be taken, within this time.
    static constexpr std::chrono::milliseconds kDefaultRequestTimeout{30000};

    explicit KorvanMcpHttpTransport(QString endpointPath, QObject *parent = nullptr);
    ~KorvanMcpHttpTransport() override;

    void setRequestHandler(RequestHandler handler);
    void setAccessToken(const QString &token);
    bool listen(quint16 port);
    quint16 port() const { return m_port; }
    QString errorString() const { return m_errorString; }

    void setMaxConnections(int count);
    void setRequestTimeout(std::chrono::milliseconds timeout);
    int openConnections() const { return m_openConnections; }

private:
    void acceptConnections();
    void handleReadyRead(QTcpSocket *socket);
    // Header checks; true when the request may go on to its body.
    bool checkRequestHead(QTcpSocket *socket, const QByteArray &headerBlock);
    void processRequest(QTcpSocket *socket, const QByteArray &body);
    void writeResponse(QTcpSocket *socket, int status, const QByteArray &body);
    void writeError(QTcpSocket *socket, int status, const QString &message);
    void connectionClosed();

    QTcpServer *m_server = nullptr;
    QString m_endpointPath;
    RequestHandler m_requestHandler;
    QByteArray m_expectedToken;
    quint16 m_port = 0;
    QString m_errorString;
    int m_maxConnections = kDefaultMaxConnections;
    std::chrono::milliseconds m_requestTimeout = kDefaultRequestTimeout;
    int m_openConnections = 0;
};

} // namespace KorvanZizo
