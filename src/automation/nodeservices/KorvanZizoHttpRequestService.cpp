#include "automation/nodeservices/KorvanZizoHttpRequestService.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoArtifact.h"
#include "automation/KorvanZizoRedaction.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "automation/nodeservices/KorvanZizoHttpExchange.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace KorvanZizo {

namespace {

constexpr qint64 kDefaultLimitMs = 10000;
constexpr qint64 kMaxLimitMs = 120000;

// Inside a quoted Content-Disposition parameter a backslash and a double
// quote must be escaped, the backslash first.
QByteArray quotedParameter(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + escaped.toUtf8() + '"';
}

// Builds the form-data body; on failure returns null with `error` set and
// nothing is sent.
std::unique_ptr<QHttpMultiPart> buildMultipart(const QJsonArray &parts, QString *error)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const QJsonValue &entry : parts) {
        const QJsonObject part = entry.toObject();
        const QString name = part.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) {
            *error = QStringLiteral("http.request multipart part name is empty");
            return nullptr;
        }
        const QString type = part.value(QStringLiteral("type")).toString().trimmed().toLower();
        QHttpPart httpPart;
        if (type == QLatin1String("text")) {
            httpPart.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
            httpPart.setBody(part.value(QStringLiteral("value")).toString().toUtf8());
        } else if (type == QLatin1String("artifact")) {
            const KorvanZizoArtifact artifact = artifactFromJson(part.value(QStringLiteral("artifact")).toObject());
            QString check;
            if (!validateArtifactFile(artifact, &check)) {
                *error = QStringLiteral("http.request multipart artifact is invalid: %1").arg(check);
                return nullptr;
            }
            QString fileName = part.value(QStringLiteral("fileName")).toString().trimmed();
            if (fileName.isEmpty())
                fileName = artifact.fileName;
            QString mimeType = part.value(QStringLiteral("mimeType")).toString().trimmed();
            if (mimeType.isEmpty())
                mimeType = artifact.mimeType;
            if (mimeType.isEmpty())
                mimeType = QStringLiteral("application/octet-stream");
            // The file belongs to the body and is streamed while sending.
            auto *file = new QFile(artifact.path, multipart.get());
            if (!file->open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("http.request failed to open multipart artifact: %1").arg(fileName);
                return nullptr;
            }
            httpPart.setRawHeader("Content-Disposition",
                                  "form-data; name=" + quotedParameter(name) + "; filename=" + quotedParameter(fileName));
            httpPart.setRawHeader("Content-Type", mimeType.toUtf8());
            httpPart.setBodyDevice(file);
        } else {
            *error = QStringLiteral("http.request multipart part type is unsupported: %1").arg(type);
            return nullptr;
        }
        multipart->append(httpPart);
    }
    return multipart;
}

QJsonObject outputObject(const KorvanZizoHttpExchangeResult &exchange, bool ok, const QString &method, const QUrl &url,
                         const QString &bodyType, qsizetype partCount)
{
    QJsonObject headers;
    for (const auto &[name, value] : exchange.headers)
        headers.insert(QString::fromUtf8(name).toLower(), QString::fromUtf8(value));

    QJsonValue json = QJsonValue::Null;
    if (!exchange.body.trimmed().isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(exchange.body);
        if (document.isObject())
            json = document.object();
        else if (document.isArray())
            json = document.array();
    }
    return QJsonObject{
        {QStringLiteral("ok"), ok},
        {QStringLiteral("statusCode"), exchange.statusCode},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("bodyText"), QString::fromUtf8(exchange.body)},
        {QStringLiteral("json"), json},
        {QStringLiteral("method"), method},
        {QStringLiteral("url"), url.adjusted(QUrl::RemoveUserInfo).toString()},
        {QStringLiteral("request"),
         QJsonObject{{QStringLiteral("bodyType"), bodyType}, {QStringLiteral("partCount"), double(partCount)}}},
    };
}

// The HTTP client names the URL in its error descriptions, with any user
// name and password in it.
QString withoutUserInfo(QString text, const QUrl &url)
{
    if (url.userInfo().isEmpty())
        return text;
    text.replace(url.toString(), url.adjusted(QUrl::RemoveUserInfo).toString());
    if (!url.password().isEmpty())
        text.replace(url.password(), QLatin1String(kRedactedText));
    return text;
}

} // namespace

QString httpRequestUrlForLog(const QUrl &url)
{
    return redactUrlQuery(url.adjusted(QUrl::RemoveUserInfo).toString());
}

KorvanZizoActionResult executeHttpRequest(const KorvanZizoActionRequest &request)
{
    const QString method = request.method.trimmed().toUpper();
    QString bodyType = request.bodyType.trimmed().toLower();
    if (bodyType.isEmpty())
        bodyType = QStringLiteral("none");
    const QUrl url(request.url.trimmed(), QUrl::TolerantMode);

    static const QStringList kMethods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                      QStringLiteral("PATCH"), QStringLiteral("DELETE")};
    if (!kMethods.contains(method))
        return actionFailure(QStringLiteral("http.request method is unsupported: %1").arg(request.method));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return actionFailure(QStringLiteral("http.request URL is invalid"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return actionFailure(QStringLiteral("http.request URL scheme must be http or https"));
    const bool bodyless = method == QLatin1String("GET") || method == QLatin1String("DELETE");
    const bool multipart = bodyType == QLatin1String("multipart");
    if (multipart && bodyless)
        return actionFailure(QStringLiteral("http.request multipart body is not allowed for %1").arg(method));

    QByteArray bodyBytes;
    std::unique_ptr<QHttpMultiPart> multipartBody;
    if (!bodyless) {
        if (bodyType == QLatin1String("text")) {
            bodyBytes = request.body.toUtf8();
        } else if (bodyType == QLatin1String("json")) {
            bodyBytes = request.body.toUtf8();
            if (!bodyBytes.isEmpty()) {
                QJsonParseError parseError;
                QJsonDocument::fromJson(bodyBytes, &parseError);
                if (parseError.error != QJsonParseError::NoError)
                    return actionFailure(QStringLiteral("http.request JSON body is invalid: %1").arg(parseError.errorString()));
            }
        } else if (multipart) {
            QString error;
            multipartBody = buildMultipart(request.parts, &error);
            if (!multipartBody)
                return actionFailure(error);
        } else if (bodyType != QLatin1String("none")) {
            return actionFailure(QStringLiteral("http.request bodyType is unsupported: %1").arg(bodyType));
        }
    }

    QElapsedTimer elapsed;
    elapsed.start();
    QNetworkRequest networkRequest(url);
    bool contentTypeGiven = false;
    for (const QJsonValue &entry : request.headers) {
        const QJsonObject header = entry.toObject();
        const QString name = header.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            continue;
        networkRequest.setRawHeader(name.toUtf8(), header.value(QStringLiteral("value")).toString().toUtf8());
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            contentTypeGiven = true;
    }
    if (!contentTypeGiven && bodyType == QLatin1String("json"))
        networkRequest.setRawHeader("Content-Type", "application/json");
    else if (!contentTypeGiven && bodyType == QLatin1String("text"))
        networkRequest.setRawHeader("Content-Type", "text/plain; charset=utf-8");

    const qint64 limitMs = request.timeoutMs < 1 ? kDefaultLimitMs : qMin(request.timeoutMs, kMaxLimitMs);
    KV_DEBUG(logAutomation) << "automation http.request" << "method" << method << "url" << httpRequestUrlForLog(url)
                            << "bodyType" << bodyType << "timeoutMs" << limitMs;

    QHttpMultiPart *multipartForReply = multipartBody.release();
    const KorvanZizoHttpExchangeResult exchange = runZizoHttpExchange(
        [&](QNetworkAccessManager &manager) -> QNetworkReply * {
            QNetworkReply *reply = nullptr;
            if (method == QLatin1String("GET"))
                reply = manager.get(networkRequest);
            else if (method == QLatin1String("DELETE"))
                reply = manager.deleteResource(networkRequest);
            else if (multipartForReply && method == QLatin1String("POST"))
                reply = manager.post(networkRequest, multipartForReply);
            else if (multipartForReply && method == QLatin1String("PUT"))
                reply = manager.put(networkRequest, multipartForReply);
            else if (multipartForReply)
                reply = manager.sendCustomRequest(networkRequest, "PATCH", multipartForReply);
            else if (method == QLatin1String("POST"))
                reply = manager.post(networkRequest, bodyBytes);
            else if (method == QLatin1String("PUT"))
                reply = manager.put(networkRequest, bodyBytes);
            else
                reply = manager.sendCustomRequest(networkRequest, "PATCH", bodyBytes);
            // The reply owns the multipart body from now on.
            if (multipartForReply)
                multipartForReply->setParent(reply);
            return reply;
        },
        int(limitMs));

    const bool ok = !exchange.timedOut && !exchange.bodyTooLarge && !exchange.networkFailed &&
                    exchange.statusCode >= 200 && exchange.statusCode <= 299;
    KorvanZizoActionResult result;
    result.success = ok;
    result.output = outputObject(exchange, ok, method, url, bodyType, request.parts.size());
    result.elapsedMs = elapsed.elapsed();
    if (exchange.timedOut)
        result.error = QStringLiteral("http.request timed out after %1 ms").arg(limitMs);
    else if (exchange.bodyTooLarge)
        result.error = QStringLiteral("http.request response body exceeds 16 MiB");
    else if (exchange.networkFailed)
        result.error = withoutUserInfo(exchange.errorString, url);
    else if (!ok)
        result.error = QStringLiteral("http.request returned HTTP %1").arg(exchange.statusCode);
    return result;
}

} // namespace KorvanZizo
