#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The bearer token of the local MCP endpoint, kept in a file of its own:
// 64 lower-case hexadecimal digits, readable and writable by the owner only,
// in a folder only the owner can enter.
namespace KorvanZizo {

inline constexpr int kMcpAccessTokenBytes = 32;
inline constexpr int kMcpAccessTokenLength = 2 * kMcpAccessTokenBytes;

QString defaultMcpAccessTokenPath();
QString resolveMcpAccessTokenPath(QString path);
QString loadOrCreateMcpAccessToken(const QString &path);
QString generateMcpAccessToken(const QString &path);
bool saveMcpAccessToken(const QString &path, const QString &token);
bool isValidMcpAccessToken(const QString &text);
// Whether the file and its folder are closed to everyone but the owner.
bool mcpAccessTokenFileIsPrivate(const QString &path);

// Compares in a time that depends on the length only; an empty expected
// token accepts nothing.
bool constantTimeEquals(const QByteArray &expected, const QByteArray &presented);

} // namespace KorvanZizo
