#include "McpTestHttp.h"
#include "automation/mcp/KorvanMcpHttpTransport.h"
#include "automation/mcp/McpHttpWire.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace KorvanZizo;
using McpTestHttp::exchange;

namespace {

const QByteArray kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A transport on a free port whose handler records each body and echoes it.
struct Endpoint
{
    KorvanMcpHttpTransport transport{QStringLiteral("/mcp")};
    QList<QByteArray> bodies;
    KorvanMcpHttpTransport::ResponseCallback pending;
    bool deferAnswers = false;

    Endpoint()
    {
        transport.setAccessToken(QString::fromLatin1(kToken));
        transport.setRequestHandler([this](const QByteArray &body, KorvanMcpHttpTransport::ResponseCallback respond) {
            bodies.append(body);
            if (deferAnswers)
                pending = std::move(respond);
            else if (body == "empty")
                respond(202, QByteArray());
            else
                respond(200, "{\"echo\":" + QByteArray::number(body.size()) + "}");
        });
        transport.listen(0);
    }
    quint16 port() const { return transport.port(); }
    QByteArray expand(QByteArray request) const
    {
        return request.replace("{port}", QByteArray::number(port())).replace("{token}", kToken);
    }
};

// Connects a client and sends the bytes; the server answers in this thread's event loop.
bool openAndSend(QTcpSocket &socket, quint16 port, const QByteArray &bytes)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(bytes);
    return true;
}

} // namespace

class TestMcpHttpTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wireFraming_data()
    {
        using Stage = McpHttpWire::FrameState::Stage;
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("stage");
        QTest::addColumn<qint64>("length");
        QTest::newRow("no blank line yet") << QByteArray("POST /mcp HTTP/1.1\r\nHost: x") << int(Stage::NeedMore) << 0ll;
        QTest::newRow("no length") << QByteArray("POST /mcp HTTP/1.1\r\n\r\n") << int(Stage::HeadComplete) << 0ll;
        QTest::newRow("length") << QByteArray("POST / HTTP/1.1\r\ncontent-LENGTH: 12\r\n\r\n") << int(Stage::HeadComplete) << 12ll;
        QTest::newRow("letters") << QByteArray("P / H\r\nContent-Length: ab\r\n\r\n") << int(Stage::InvalidLength) << 0ll;
        QTest::newRow("negative") << QByteArray("P / H\r\nContent-Length: -1\r\n\r\n") << int(Stage::InvalidLength) << 0ll;
        QTest::newRow("empty") << QByteArray("P / H\r\nContent-Length:\r\n\r\n") << int(Stage::InvalidLength) << 0ll;
        QTest::newRow("beyond int") << QByteArray("P / H\r\nContent-Length: 4294967296\r\n\r\n") << int(Stage::InvalidLength) << 0ll;
        QTest::newRow("16 MiB") << QByteArray("P / H\r\nContent-Length: 16777216\r\n\r\n") << int(Stage::HeadComplete) << 16777216ll;
        QTest::newRow("16 MiB + 1") << QByteArray("P / H\r\nContent-Length: 16777217\r\n\r\n") << int(Stage::BodyTooLarge) << 16777217ll;
        QTest::newRow("65536 without end") << QByteArray(65536, 'a') << int(Stage::NeedMore) << 0ll;
        QTest::newRow("65537 without end") << QByteArray(65537, 'a') << int(Stage::HeadersTooLarge) << 0ll;
        QTest::newRow("bare line feeds") << QByteArray("POST /mcp HTTP/1.1\nHost: a\n\n") << int(Stage::NeedMore) << 0ll;
    }
    void wireFraming()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, stage);
        QFETCH(qint64, length);
        const McpHttpWire::FrameState frame = McpHttpWire::frameRequest(buffer);
        QCOMPARE(int(frame.stage), stage);
        if (frame.stage != McpHttpWire::FrameState::Stage::InvalidLength)
            QCOMPARE(frame.bodyLength, length);
    }

    void wireHostAndToken()
    {
        QVERIFY(McpHttpWire::isAllowedHost("127.0.0.1:39231", 39231));
        QVERIFY(McpHttpWire::isAllowedHost("localhost:39231", 39231));
        QVERIFY(McpHttpWire::isAllowedHost("[::1]:39231", 39231));
        QVERIFY(!McpHttpWire::isAllowedHost("localhost", 39231));
        QVERIFY(!McpHttpWire::isAllowedHost("LOCALHOST:39231", 39231));
        QVERIFY(!McpHttpWire::isAllowedHost("127.0.0.1:39232", 39231));
        QVERIFY(!McpHttpWire::isAllowedHost("", 39231));
        QCOMPARE(McpHttpWire::presentedBearerToken("Bearer abc  "), QByteArray("abc"));
        QCOMPARE(McpHttpWire::presentedBearerToken("bearer abc"), QByteArray());
        QCOMPARE(McpHttpWire::presentedBearerToken("Basic abc"), QByteArray());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("handled");
        const QByteArray ok = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}\r\n";
        QTest::newRow("accepted") << ok + "Content-Length: 2\r\n\r\n{}" << 200 << QByteArray("{\"echo\":2}") << 1;
        QTest::newRow("no content length") << ok + "\r\n" << 200 << QByteArray("{\"echo\":0}") << 1;
        QTest::newRow("localhost host") << QByteArray("POST /mcp HTTP/1.1\r\nHost: localhost:{port}\r\nAuthorization: Bearer {token}\r\n\r\n")
                                        << 200 << QByteArray("{\"echo\":0}") << 1;
        QTest::newRow("ipv6 loopback host") << QByteArray("POST /mcp HTTP/1.1\r\nHost: [::1]:{port}\r\nAuthorization: Bearer {token}\r\n\r\n")
                                            << 200 << QByteArray("{\"echo\":0}") << 1;
        QTest::newRow("header names in any case")
            << QByteArray("POST /mcp HTTP/1.1\r\nHOST: 127.0.0.1:{port}\r\nauthorization: Bearer {token}\r\nCONTENT-length: 1\r\n\r\nx")
            << 200 << QByteArray("{\"echo\":1}") << 1;
        QTest::newRow("white space after token")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}   \r\n\r\n")
            << 200 << QByteArray("{\"echo\":0}") << 1;
        QTest::newRow("last host counts")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}\r\n\r\n")
            << 200 << QByteArray("{\"echo\":0}") << 1;
        QTest::newRow("last host counts, bad last")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nHost: evil.example\r\nAuthorization: Bearer {token}\r\n\r\n")
            << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("no host") << QByteArray("POST /mcp HTTP/1.1\r\nAuthorization: Bearer {token}\r\n\r\n")
                                 << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("localhost without port") << QByteArray("POST /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n")
                                                << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("upper-case localhost") << QByteArray("POST /mcp HTTP/1.1\r\nHost: LOCALHOST:{port}\r\n\r\n")
                                              << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("other port") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n")
                                    << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("rebound name") << QByteArray("POST /mcp HTTP/1.1\r\nHost: attacker.example:{port}\r\n\r\n")
                                      << 403 << QByteArray("{\"error\":\"Host must be a loopback address\"}") << 0;
        QTest::newRow("origin null, before path and token")
            << QByteArray("GET /elsewhere HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: null\r\n\r\n")
            << 403 << QByteArray("{\"error\":\"Browser requests are not allowed\"}") << 0;
        QTest::newRow("empty origin with token")
            << ok + "Origin:\r\n\r\n" << 403 << QByteArray("{\"error\":\"Browser requests are not allowed\"}") << 0;
        QTest::newRow("GET elsewhere") << QByteArray("GET /other HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n")
                                       << 404 << QByteArray("{\"error\":\"Unknown MCP path\"}") << 0;
        QTest::newRow("path with query") << QByteArray("POST /mcp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n")
                                         << 404 << QByteArray("{\"error\":\"Unknown MCP path\"}") << 0;
        QTest::newRow("GET endpoint") << QByteArray("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n")
                                      << 405 << QByteArray("{\"error\":\"MCP endpoint requires POST\"}") << 0;
        QTest::newRow("lower-case post") << QByteArray("post /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}\r\n\r\n")
                                         << 405 << QByteArray("{\"error\":\"MCP endpoint requires POST\"}") << 0;
        QTest::newRow("OPTIONS endpoint") << QByteArray("OPTIONS /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n")
                                          << 405 << QByteArray("{\"error\":\"MCP endpoint requires POST\"}") << 0;
        const QByteArray unauthorized = "{\"error\":\"Missing or invalid Korvan MCP access token\"}";
        QTest::newRow("no token") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n") << 401 << unauthorized << 0;
        QTest::newRow("lower-case scheme") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: bearer {token}\r\n\r\n")
                                           << 401 << unauthorized << 0;
        QTest::newRow("wrong token") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer 0{token}\r\n\r\n")
                                     << 401 << unauthorized << 0;
        QTest::newRow("token as basic") << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Basic {token}\r\n\r\n")
                                        << 401 << unauthorized << 0;
        // The token check comes before the body is read: no waiting for 1000 bytes.
        QTest::newRow("wrong token, body never sent")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 1000\r\n\r\n") << 401 << unauthorized << 0;
        QTest::newRow("largest body length, no token")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 16777216\r\n\r\n") << 401 << unauthorized << 0;
        QTest::newRow("letters as length") << ok + "Content-Length: ten\r\n\r\n"
                                           << 400 << QByteArray("{\"error\":\"Invalid Content-Length\"}") << 0;
        QTest::newRow("negative length") << ok + "Content-Length: -5\r\n\r\n"
                                         << 400 << QByteArray("{\"error\":\"Invalid Content-Length\"}") << 0;
        QTest::newRow("empty length") << ok + "Content-Length: \r\n\r\n"
                                      << 400 << QByteArray("{\"error\":\"Invalid Content-Length\"}") << 0;
        QTest::newRow("body too large, even unauthorized")
            << QByteArray("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 16777217\r\n\r\n")
            << 413 << QByteArray("{\"error\":\"Request body is too large\"}") << 0;
        QTest::newRow("headers too large") << QByteArray(65537, 'a')
                                           << 431 << QByteArray("{\"error\":\"Request headers are too large\"}") << 0;
        QTest::newRow("bare line feeds never end the headers")
            << QByteArray("POST /mcp HTTP/1.1\nHost: 127.0.0.1:{port}\n\n") + QByteArray(65537, 'a')
            << 431 << QByteArray("{\"error\":\"Request headers are too large\"}") << 0;
        QTest::newRow("second request ignored")
            << ok + "Content-Length: 2\r\n\r\n{}" + ok + "Content-Length: 3\r\n\r\n{ }" << 200 << QByteArray("{\"echo\":2}") << 1;
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, handled);
        Endpoint endpoint;
        if (QByteArray(QTest::currentDataTag()).startsWith("origin") || QByteArray(QTest::currentDataTag()).startsWith("empty origin"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Korvan MCP rejected a browser request"));
        const McpTestHttp::Response response = exchange(endpoint.port(), endpoint.expand(request));
        QVERIFY(response.complete);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        QCOMPARE(response.headers.value("connection"), QByteArray("close"));
        QCOMPARE(response.headers.value("content-length"), QByteArray::number(body.size()));
        QCOMPARE(response.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(response.headers.contains("www-authenticate"), status == 401);
        if (status == 401)
            QCOMPARE(response.headers.value("www-authenticate"), QByteArray("Bearer realm=\"Korvan MCP\""));
        QCOMPARE(endpoint.bodies.size(), handled);
    }

    void emptyAnswerHasNoContentType()
    {
        Endpoint endpoint;
        const auto response = exchange(endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, "empty"));
        QCOMPARE(response.status, 202);
        QCOMPARE(response.headers.value("content-length"), QByteArray("0"));
        QVERIFY(!response.headers.contains("content-type"));
        QVERIFY(response.body.isEmpty());
    }

    void statusLines()
    {
        QCOMPARE(McpHttpWire::buildResponse(503, "{}").left(34), QByteArray("HTTP/1.1 503 Service Unavailable\r\n"));
        QCOMPARE(McpHttpWire::buildResponse(431, {}).left(48), QByteArray("HTTP/1.1 431 Request Header Fields Too Large\r\nCo"));
        QVERIFY(McpHttpWire::buildResponse(418, {}).startsWith("HTTP/1.1 418 Error\r\n"));
    }

    void noHandlerIsNotReady()
    {
        KorvanMcpHttpTransport transport(QStringLiteral("/mcp"));
        transport.setAccessToken(QString::fromLatin1(kToken));
        QVERIFY(transport.listen(0));
        const auto response = exchange(transport.port(), McpTestHttp::postRequest(transport.port(), kToken, "{}"));
        QCOMPARE(response.status, 503);
        QCOMPARE(response.body, QByteArray("{\"error\":\"MCP server is not ready\"}"));
    }

    void noTokenAcceptsNothing()
    {
        KorvanMcpHttpTransport transport(QStringLiteral("/mcp"));
        bool called = false;
        transport.setRequestHandler([&](const QByteArray &, KorvanMcpHttpTransport::ResponseCallback r) {
            called = true;
            r(200, "{}");
        });
        QVERIFY(transport.listen(0));
        const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(transport.port())
            + "\r\nAuthorization: Bearer \r\n\r\n";
        QCOMPARE(exchange(transport.port(), request).status, 401);
        QVERIFY(!called);
    }

    void segmentedRequestIsHandedOverOnce()
    {
        Endpoint endpoint;
        const QByteArray request = McpTestHttp::postRequest(endpoint.port(), kToken, QByteArray(3000, 'x'));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, endpoint.port());
        QVERIFY(socket.waitForConnected(5000));
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        for (qsizetype i = 0; i < request.size(); i += 97) {
            socket.write(request.mid(i, 97));
            socket.flush();
            QTest::qWait(1); // lets the server take each piece as its own read
            if (i + 97 < request.size())
                QVERIFY(endpoint.bodies.isEmpty());
        }
        QVERIFY(closed.size() == 1 || closed.wait(5000));
        QCOMPARE(endpoint.bodies.size(), 1);
        QCOMPARE(endpoint.bodies.first().size(), 3000);
        QCOMPARE(McpTestHttp::parseResponse(socket.readAll()).status, 200);
    }

    void longHeaderBlockThatCompletesIsServed()
    {
        Endpoint endpoint;
        QByteArray head = endpoint.expand("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}\r\nX-Pad: ");
        head += QByteArray(65536 - head.size(), 'p'); // exactly 65 536 bytes, no blank line yet
        QTcpSocket socket;
        QVERIFY(openAndSend(socket, endpoint.port(), head));
        QTRY_VERIFY(socket.bytesToWrite() == 0);
        QTest::qWait(20);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState); // still waiting
        socket.write("\r\n\r\n");
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(5000));
        QCOMPARE(McpTestHttp::parseResponse(socket.readAll()).status, 200);
    }

    void largestBodyIsAccepted()
    {
        Endpoint endpoint;
        const QByteArray body(16777216, ' ');
        const auto response = exchange(endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, body), std::chrono::seconds(20));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("{\"echo\":16777216}"));
    }

    void clientGoneBeforeDeferredAnswer()
    {
        Endpoint endpoint;
        endpoint.deferAnswers = true;
        {
            QTcpSocket socket;
            QVERIFY(openAndSend(socket, endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, "{}")));
            QTRY_VERIFY(endpoint.pending);
            socket.abort();
        }
        QTRY_COMPARE(endpoint.transport.openConnections(), 0);
        endpoint.pending(200, "{}"); // dropped without a trace
        QCOMPARE(endpoint.bodies.size(), 1);
    }

    void deferredAnswerArrivesLater()
    {
        Endpoint endpoint;
        endpoint.deferAnswers = true;
        QTcpSocket socket;
        QVERIFY(openAndSend(socket, endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, "{}")));
        QTRY_VERIFY(endpoint.pending);
        QVERIFY(socket.bytesAvailable() == 0);
        endpoint.pending(200, "{\"late\":true}");
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(5000));
        QCOMPARE(McpTestHttp::parseResponse(socket.readAll()).body, QByteArray("{\"late\":true}"));
    }

    void slowRequestTimesOut()
    {
        Endpoint endpoint;
        endpoint.transport.setRequestTimeout(std::chrono::milliseconds(150));
        const auto response = exchange(endpoint.port(), endpoint.expand("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"));
        QVERIFY(response.complete);
        QCOMPARE(response.status, 408);
        QCOMPARE(response.body, QByteArray("{\"error\":\"Request timed out\"}"));
        QTRY_COMPARE(endpoint.transport.openConnections(), 0);
    }

    void connectionCapQueuesClients()
    {
        Endpoint endpoint;
        endpoint.transport.setMaxConnections(2);
        const QByteArray partial = endpoint.expand("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n");
        QTcpSocket first, second, third;
        for (QTcpSocket *socket : {&first, &second, &third})
            QVERIFY(openAndSend(*socket, endpoint.port(), partial)); // the kernel completes the handshake
        QTRY_COMPARE(endpoint.transport.openConnections(), 2);
        QTest::qWait(20);
        QCOMPARE(endpoint.transport.openConnections(), 2);
        // The waiting client is served once another connection ends.
        first.write("Authorization: Bearer " + kToken + "\r\n\r\n");
        QSignalSpy firstClosed(&first, &QTcpSocket::disconnected);
        QVERIFY(firstClosed.wait(5000));
        third.write("Authorization: Bearer " + kToken + "\r\n\r\n");
        QSignalSpy thirdClosed(&third, &QTcpSocket::disconnected);
        QVERIFY(thirdClosed.wait(5000));
        QCOMPARE(McpTestHttp::parseResponse(third.readAll()).status, 200);
        QCOMPARE(endpoint.bodies.size(), 2);
    }

    void listenTwiceKeepsPort()
    {
        Endpoint endpoint;
        const quint16 port = endpoint.port();
        QVERIFY(port != 0);
        QVERIFY(endpoint.transport.listen(port == 65535 ? 1 : port + 1));
        QCOMPARE(endpoint.transport.port(), port);
    }

    void portInUseIsReported()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        KorvanMcpHttpTransport transport(QStringLiteral("/mcp"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Automation MCP server failed to listen port \\d+ error"));
        QVERIFY(!transport.listen(occupant.serverPort()));
        QCOMPARE(transport.port(), quint16(0));
        QVERIFY(!transport.errorString().isEmpty());
        occupant.close();
        QVERIFY(transport.listen(0)); // a later listen may succeed
    }

    void newTokenTakesEffect()
    {
        Endpoint endpoint;
        QCOMPARE(exchange(endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, "{}")).status, 200);
        const QByteArray fresh(64, 'a');
        endpoint.transport.setAccessToken(QString::fromLatin1(fresh));
        QCOMPARE(exchange(endpoint.port(), McpTestHttp::postRequest(endpoint.port(), kToken, "{}")).status, 401);
        QCOMPARE(exchange(endpoint.port(), McpTestHttp::postRequest(endpoint.port(), fresh, "{}")).status, 200);
    }
};

KORVAN_TEST_MAIN(TestMcpHttpTransport)
#include "tst_mcphttptransport.moc"
