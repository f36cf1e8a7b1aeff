#pragma once

#include "account/APIResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QJsonObject;

// The wire form of a web-service request and of its answer, without sockets.
namespace KVRequestFormat {

inline constexpr char kContentType[] = "application/json";
inline constexpr char kTimestampHeader[] = "X-Timestamp";
inline constexpr char kSignatureHeader[] = "X-Signature";
inline constexpr char kAuthorizationHeader[] = "Authorization";
// The service's code for an expired or invalid sign-in.
inline constexpr int kExpiredSignInCode = 2009;
// No reply of the service is larger; a bigger one is refused.
inline constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
// A request that moves no byte for this long is aborted.
inline constexpr int kTransferTimeoutMs = 30000;

// "get", "post", "put" or "delete" to the HTTP verb; anything else to nothing.
std::optional<QByteArray> httpVerb(const QString &method);
// Only "post" and "put" carry the body.
bool carriesBody(const QString &method);

// The base address followed by `path` (which may carry a query after "?").
QUrl requestUrl(const QString &baseUrl, const QString &path);

// What the signature covers: the HTTP verb, the request target as sent (path
// and query), the time stamp and the body, one per line.
QByteArray signingInput(const QByteArray &verb, const QByteArray &target, const QByteArray &timestamp,
                        const QByteArray &body);
// Lower-case hex of HMAC-SHA256(key, signingInput(...)).
QByteArray signature(const QByteArray &key, const QByteArray &verb, const QByteArray &target,
                     const QByteArray &timestamp, const QByteArray &body);
// The request target as it goes on the wire: encoded path and query.
QByteArray requestTarget(const QUrl &url);

// Reads the envelope of a reply body. `networkOk` false and no message in the
// body gives the translated network-error text with code 0.
APIResponse parseEnvelope(const QByteArray &body, bool networkOk);

// An answer that means the sign-in expired: HTTP 401 with the code 2009 or
// the message "unauthorized" (any case), unless the message names the
// signature or the time stamp (a clock or version problem no new token mends).
bool isExpiredSignIn(int httpStatus, const APIResponse &response);

// The address with its query replaced by "?…", for logs.
QString redactedAddress(const QUrl &url);

} // namespace KVRequestFormat
