#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP exchange of a Zizo node service, run to its end on the calling
// thread: a network access manager made for the call sends the request, and a
// local event loop waits until the reply finishes or the time limit runs out.
// Nothing (cookies, connections, credentials) outlives the call.
namespace KorvanZizo {

// Response bodies past this size are refused: the reply is aborted.
inline constexpr qint64 kZizoHttpResponseBodyLimit = 16 * 1024 * 1024;

struct KorvanZizoHttpExchangeResult
{
    bool timedOut = false;
    // The body passed the limit; `body` is then empty.
    bool bodyTooLarge = false;
    // The network layer reported an error, described by `errorString`.
    bool networkFailed = false;
    QString errorString;
    // 0 when the reply carries none.
    int statusCode = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// `send` starts the request on the given manager and returns its reply.
KorvanZizoHttpExchangeResult runZizoHttpExchange(const std::function<QNetworkReply *(QNetworkAccessManager &)> &send,
                                                 int limitMs, qint64 maxBodyBytes = kZizoHttpResponseBodyLimit);

} // namespace KorvanZizo
