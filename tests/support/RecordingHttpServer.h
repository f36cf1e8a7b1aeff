#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <utility>

class QTcpServer;
class QTcpSocket;

namespace KorvanTest {

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as it arrived: the request line's method and target, the
// header lines in order, and the body (de-chunked when sent in chunks).
struct RecordedHttpRequest
{
    QByteArray method;
    QByteArray target;
    HttpHeaderList headers;
    QByteArray body;

    // The target without its query.
    QString path() const;
    // The first header of that name, ignoring case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// How the server answers a path.
struct HttpAnswer
{
    enum class Behaviour { Reply, DropConnection, NeverAnswer };

    Behaviour behaviour = Behaviour::Reply;
    int status = 200;
    HttpHeaderList headers;
    QByteArray body;
    // Wait this long after the request arrived before answering.
    int delayMs = 0;

    static HttpAnswer text(int status, const QByteArray &body);
    static HttpAnswer json(const QJsonValue &value, int status = 200);
    static HttpAnswer redirect(const QUrl &location, int status = 302);
    static HttpAnswer dropConnection();
    static HttpAnswer neverAnswer();
    // The reply shapes of the three language-model interfaces, with the
    // model's answer text inside. The OpenAI one may also carry the top-level
    // "output_text" convenience member.
    static HttpAnswer openAiResponse(const QString &answer, bool withOutputText = false);
    static HttpAnswer claudeMessage(const QString &answer);
    static HttpAnswer deepSeekCompletion(const QString &answer);

    HttpAnswer &withHeader(const QByteArray &name, const QByteArray &value);
    HttpAnswer &withDelay(int ms);
};

// An HTTP/1.1 server on 127.0.0.1 (a free port) that records every request
// and answers each path as told; unknown paths get 404. It lives on the
// thread that made it, and answers while that thread runs an event loop
// (a service blocking the same thread in a local event loop will do).
class RecordingHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit RecordingHttpServer(QObject *parent = nullptr);
    ~RecordingHttpServer() override;

    bool listen();
    QUrl baseUrl() const;
    // `path` may carry a query: "/v1/x?a=1".
    QUrl url(const QString &path) const;
    // Answers requests whose path (without query) equals `path`.
    void answer(const QString &path, const HttpAnswer &answer);

    QList<RecordedHttpRequest> requests() const { return m_requests; }
    // The one request received (an empty record, with a warning, when there
    // were none or several).
    RecordedHttpRequest onlyRequest() const;
    int connectionCount() const { return m_connections; }
    void clear();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const RecordedHttpRequest &request);

    QTcpServer *m_server = nullptr;
    QHash<QString, HttpAnswer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<RecordedHttpRequest> m_requests;
    int m_connections = 0;
};

} // namespace KorvanTest
