#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>

#include <chrono>

// Raw HTTP exchanges with the MCP endpoint, as a client would send them.
namespace McpTestHttp {

struct Response
{
    bool complete = false; // the server answered and closed the connection
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

Response parseResponse(const QByteArray &raw);

// "POST /mcp" with Host, optional bearer token and a JSON body.
QByteArray postRequest(quint16 port, const QByteArray &token, const QByteArray &body, const QByteArray &path = "/mcp");

// Sends the bytes from the calling thread's event loop (a QTcpSocket) and
// waits until the server closes the connection.
Response exchange(quint16 port, const QByteArray &request, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The same with a blocking POSIX socket, usable from any thread without an
// event loop; the answer is everything read until the server closes.
Response blockingExchange(quint16 port, const QByteArray &request);

} // namespace McpTestHttp
