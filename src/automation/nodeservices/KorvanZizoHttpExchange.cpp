#include "automation/nodeservices/KorvanZizoHttpExchange.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace KorvanZizo {

KorvanZizoHttpExchangeResult runZizoHttpExchange(const std::function<QNetworkReply *(QNetworkAccessManager &)> &send,
                                                 int limitMs, qint64 maxBodyBytes)
{
    KorvanZizoHttpExchangeResult result;
    QNetworkAccessManager manager;
    QNetworkReply *reply = send(manager);
    if (!reply) {
        result.networkFailed = true;
        result.errorString = QStringLiteral("request could not be started");
        return result;
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);

    // The body is taken as it arrives so that an oversized one is refused
    // before it is held whole.
    const auto takeBody = [&] {
        if (result.bodyTooLarge || result.timedOut)
            return;
        result.body += reply->readAll();
        if (result.body.size() > maxBodyBytes) {
            result.bodyTooLarge = true;
            result.body.clear();
            result.body.squeeze();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, takeBody);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
        loop.quit();
    });
    timer.start(limitMs);
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    takeBody();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.statusCode = status.isValid() ? status.toInt() : 0;
    result.headers = reply->rawHeaderPairs();
    result.networkFailed = reply->error() != QNetworkReply::NoError;
    if (result.networkFailed)
        result.errorString = reply->errorString();
    delete reply;
    return result;
}

} // namespace KorvanZizo
