#include "automation/mcp/McpHttpWire.h"

namespace KorvanZizo::McpHttpWire {

HeaderTable parseHeaders(const QList<QByteArray> &lines)
{
    HeaderTable table;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        table.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return table;
}

RequestHead parseRequestHead(const QByteArray &headerBlock)
{
    const QList<QByteArray> lines = headerBlock.split('\n');
    RequestHead head;
    const QByteArray requestLine = lines.isEmpty() ? QByteArray() : lines.first().trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    head.method = parts.value(0).trimmed();
    head.path = parts.size() >= 2 ? parts.at(1).trimmed() : QByteArray();
    head.headers = parseHeaders(lines);
    return head;
}

FrameState frameRequest(const QByteArray &buffer)
{
    FrameState state;
    const qsizetype end = buffer.indexOf(kHeaderTerminator);
    if (end < 0) {
        state.stage = buffer.size() > kMaxIncompleteHeaderBytes ? FrameState::Stage::HeadersTooLarge
                                                                 : FrameState::Stage::NeedMore;
        return state;
    }
    state.headerEnd = end;
    const HeaderTable headers = parseHeaders(buffer.left(end).split('\n'));
    const auto length = headers.constFind(QByteArrayLiteral("content-length"));
    if (length != headers.constEnd()) {
        bool ok = false;
        const int value = length->toInt(&ok, 10);
        if (!ok || value < 0) {
            state.stage = FrameState::Stage::InvalidLength;
            return state;
        }
        state.bodyLength = value;
    }
    state.stage = state.bodyLength > kMaxBodyBytes ? FrameState::Stage::BodyTooLarge : FrameState::Stage::HeadComplete;
    return state;
}

bool isAllowedHost(const QByteArray &host, quint16 port)
{
    const QByteArray suffix = ':' + QByteArray::number(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix || host == "[::1]" + suffix;
}

QByteArray presentedBearerToken(const QByteArray &authorization)
{
    if (!authorization.startsWith(kBearerPrefix))
        return {};
    return authorization.mid(qsizetype(sizeof(kBearerPrefix) - 1)).trimmed();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 202: return QByteArrayLiteral("Accepted");
    case 400: return QByteArrayLiteral("Bad Request");
    case 401: return QByteArrayLiteral("Unauthorized");
    case 403: return QByteArrayLiteral("Forbidden");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 408: return QByteArrayLiteral("Request Timeout");
    case 413: return QByteArrayLiteral("Payload Too Large");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Error");
    }
}

QByteArray buildResponse(int status, const QByteArray &body)
{
    QByteArray out;
    out.reserve(160 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Connection: close\r\n";
    if (status == 401)
        out += "WWW-Authenticate: Bearer realm=\"Korvan MCP\"\r\n";
    if (!body.isEmpty())
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

QByteArray jsonErrorBody(const QString &message)
{
    return QStringLiteral("{\"error\":\"%1\"}").arg(message).toUtf8();
}

} // namespace KorvanZizo::McpHttpWire
