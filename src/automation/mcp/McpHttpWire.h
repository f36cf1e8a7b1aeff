#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

// The HTTP/1.1 subset the MCP endpoint speaks: one POST per connection,
// headers and body sized up front, "Connection: close" on every answer.
namespace KorvanZizo::McpHttpWire {

inline constexpr qsizetype kMaxIncompleteHeaderBytes = 65536;
inline constexpr qint64 kMaxBodyBytes = 16777216;
inline constexpr char kHeaderTerminator[] = "\r\n\r\n";
inline constexpr char kBearerPrefix[] = "Bearer ";

using HeaderTable = QHash<QByteArray, QByteArray>;

struct RequestHead
{
    QByteArray method;
    QByteArray path;
    HeaderTable headers;
};

// Where a buffered request stands after the bytes received so far.
struct FrameState
{
    enum class Stage { NeedMore, HeadersTooLarge, InvalidLength, BodyTooLarge, HeadComplete };
    Stage stage = Stage::NeedMore;
    qsizetype headerEnd = -1; // index of the blank line; the body starts 4 bytes later
    qint64 bodyLength = 0;
};

// Lower-cased names, trimmed values; the request line is skipped, and of
// repeated names the last one counts.
HeaderTable parseHeaders(const QList<QByteArray> &lines);
RequestHead parseRequestHead(const QByteArray &headerBlock);
FrameState frameRequest(const QByteArray &buffer);
bool isAllowedHost(const QByteArray &host, quint16 port);
// The token after "Bearer " (case-sensitive, one space), trimmed; empty otherwise.
QByteArray presentedBearerToken(const QByteArray &authorization);

QByteArray reasonPhrase(int status);
QByteArray buildResponse(int status, const QByteArray &body);
QByteArray jsonErrorBody(const QString &message);

} // namespace KorvanZizo::McpHttpWire
