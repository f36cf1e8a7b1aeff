#include "app/KorvanLogging.h"
#include "automation/KorvanZizoArtifact.h"
#include "automation/nodeservices/KorvanZizoHttpRequestService.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace KorvanZizo;
using KorvanTest::HttpAnswer;
using KorvanTest::RecordedHttpRequest;

namespace {

KorvanZizoActionRequest httpRequest(const QString &method, const QString &url, const QString &bodyType = {},
                                    const QString &body = {})
{
    KorvanZizoActionRequest request;
    request.method = method;
    request.url = url;
    request.bodyType = bodyType;
    request.body = body;
    request.timeoutMs = 10000;
    return request;
}

QJsonObject header(const QString &name, const QString &value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

QJsonObject textPart(const QString &name, const QJsonValue &value)
{
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("name"), name},
            {QStringLiteral("value"), value}};
}

QJsonObject artifactPart(const QString &name, const QString &path)
{
    return {{QStringLiteral("type"), QStringLiteral("artifact")},
            {QStringLiteral("name"), name},
            {QStringLiteral("artifact"), artifactToJson(artifactFromFile(path, {}, {}))}};
}

QStringList linesWith(const QStringList &lines, const QString &text)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

} // namespace

class TestZizoHttpRequestService : public QObject
{
    Q_OBJECT

private:
    KorvanTest::RecordingHttpServer m_server;
    QTemporaryDir m_dir;

    QString serverUrl(const QString &path) const { return m_server.url(path).toString(); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_dir.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }


private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.listen());
        m_server.answer(QStringLiteral("/ok"), HttpAnswer::text(200, "fine"));
        m_server.answer(QStringLiteral("/silent"), HttpAnswer::neverAnswer());
        m_server.answer(QStringLiteral("/dropped"), HttpAnswer::dropConnection());
    }

    void init() { m_server.clear(); }

    void cleanup() { KorvanLogging::setDiagnosticsEnabled(false); }

    void timeLimitRunsOut()
    {
        KorvanZizoActionRequest request = httpRequest(QStringLiteral("GET"), serverUrl(QStringLiteral("/silent")));
        request.timeoutMs = 300;
        const KorvanZizoActionResult result = executeHttpRequest(request);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("http.request timed out after 300 ms"));
        QVERIFY2(result.elapsedMs >= 290, qPrintable(QString::number(result.elapsedMs)));
        // The exchange was sent, so the output object is there for a failure transition.
        QCOMPARE(result.output.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(result.output.value(QStringLiteral("statusCode")).toInt(), 0);
        QCOMPARE(m_server.requests().size(), 1);
    }

    void effectiveLimitIsLogged_data()
    {
        QTest::addColumn<qint64>("timeoutMs");
        QTest::addColumn<QString>("logged");
        QTest::newRow("zero") << qint64(0) << "timeoutMs 10000";
        QTest::newRow("negative") << qint64(-5) << "timeoutMs 10000";
        QTest::newRow("above the cap") << qint64(500000) << "timeoutMs 120000";
        QTest::newRow("as given") << qint64(2500) << "timeoutMs 2500";
    }
    void effectiveLimitIsLogged()
    {
        QFETCH(qint64, timeoutMs);
        QFETCH(QString, logged);
        KorvanLogging::setDiagnosticsEnabled(true);
        KorvanTest::LogCapture log;
        QUrl url = m_server.url(QStringLiteral("/ok?token=query-secret"));
        url.setUserInfo(QStringLiteral("ada:pass-secret"));
        KorvanZizoActionRequest request = httpRequest(QStringLiteral("get"), url.toString());
        request.headers = {header(QStringLiteral("Authorization"), QStringLiteral("Bearer header-secret"))};
        request.timeoutMs = timeoutMs;
        const KorvanZizoActionResult result = executeHttpRequest(request);
        QVERIFY2(result.success, qPrintable(result.error));

        const QStringList lines = linesWith(log.lines(), QStringLiteral("automation http.request"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("method \"GET\"")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("/ok?<redacted>")), qPrintable(lines.first()));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("ada:")), qPrintable(line));
        }
        // The header still reached the server with its value.
        QCOMPARE(m_server.onlyRequest().header("Authorization"), QByteArray("Bearer header-secret"));
    }

    void requestsAsSent_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("bodyType");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("sentBody");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("GET ignores a json body") << "GET" << "json" << "{\"a\":1}" << QByteArray() << QByteArray("application/json");
        QTest::newRow("DELETE ignores a text body") << "DELETE" << "text" << "x" << QByteArray()
                                                  << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("POST empty json") << "POST" << "json" << "" << QByteArray() << QByteArray("application/json");
        QTest::newRow("POST json as written") << "POST" << " JSON " << "{ \"a\" : [1, 2] }"
                                              << QByteArray("{ \"a\" : [1, 2] }") << QByteArray("application/json");
        QTest::newRow("PUT text in UTF-8") << "PUT" << "text" << "h\u00e9llo" << QByteArray("h\xc3\xa9llo")
                                           << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("PATCH text") << "patch" << "text" << "{" << QByteArray("{")
                                    << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("POST none") << "POST" << "" << "ignored" << QByteArray() << QByteArray();
    }
    void requestsAsSent()
    {
        QFETCH(QString, method);
        QFETCH(QString, bodyType);
        QFETCH(QString, body);
        QFETCH(QByteArray, sentBody);
        QFETCH(QByteArray, contentType);
        const KorvanZizoActionResult result =
            executeHttpRequest(httpRequest(method, serverUrl(QStringLiteral("/ok")), bodyType, body));
        QVERIFY2(result.success, qPrintable(result.error));
        const RecordedHttpRequest sent = m_server.onlyRequest();
        QCOMPARE(sent.method, method.trimmed().toUpper().toLatin1());
        QCOMPARE(sent.body, sentBody);
        QCOMPARE(sent.header("Content-Type"), contentType);
        QCOMPARE(result.output.value(QStringLiteral("method")).toString(), method.trimmed().toUpper());
        const QString expectedType = bodyType.trimmed().isEmpty() ? QStringLiteral("none") : bodyType.trimmed().toLower();
        QCOMPARE(result.output.value(QStringLiteral("request")).toObject().value(QStringLiteral("bodyType")).toString(),
                 expectedType);
    }

    void givenContentTypeWins()
    {
        KorvanZizoActionRequest request =
            httpRequest(QStringLiteral("POST"), serverUrl(QStringLiteral("/ok")), QStringLiteral("json"), QStringLiteral("[]"));
        request.headers = {header(QStringLiteral(" content-TYPE "), QStringLiteral("application/vnd.korvan+json")),
                           header(QStringLiteral("X-Twice"), QStringLiteral("first")),
                           header(QStringLiteral("X-Twice"), QStringLiteral("second")),
                           header(QStringLiteral("  "), QStringLiteral("nameless"))};
        QVERIFY(executeHttpRequest(request).success);
        const RecordedHttpRequest sent = m_server.onlyRequest();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/vnd.korvan+json"));
        int contentTypes = 0;
        int twice = 0;
        for (const auto &[name, value] : sent.headers) {
            contentTypes += name.compare("content-type", Qt::CaseInsensitive) == 0;
            twice += name.compare("x-twice", Qt::CaseInsensitive) == 0;
            QVERIFY(value != "nameless");
        }
        QCOMPARE(contentTypes, 1);
        QCOMPARE(twice, 1);
        QCOMPARE(sent.header("X-Twice"), QByteArray("second"));
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("bodyType");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("HEAD") << "HEAD" << "/ok" << "" << "" << "http.request method is unsupported: HEAD";
        QTest::newRow("method as passed") << " trace " << "/ok" << "" << ""
                                          << "http.request method is unsupported:  trace ";
        QTest::newRow("ftp") << "GET" << "ftp://127.0.0.1/file" << "" << ""
                             << "http.request URL scheme must be http or https";
        QTest::newRow("no host") << "GET" << "http://" << "" << "" << "http.request URL is invalid";
        QTest::newRow("no scheme") << "GET" << "just words" << "" << "" << "http.request URL is invalid";
        QTest::newRow("bad json") << "POST" << "/ok" << "json" << "{" << "http.request JSON body is invalid: ";
        QTest::newRow("multipart GET") << "GET" << "/ok" << "multipart" << ""
                                       << "http.request multipart body is not allowed for GET";
        QTest::newRow("multipart DELETE") << "delete" << "/ok" << "multipart" << ""
                                          << "http.request multipart body is not allowed for DELETE";
        QTest::newRow("unknown body type") << "PUT" << "/ok" << " Form " << "" << "http.request bodyType is unsupported: form";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(QString, bodyType);
        QFETCH(QString, body);
        QFETCH(QString, message);
        const QString target = url.startsWith(QLatin1Char('/')) ? serverUrl(url) : url;
        const KorvanZizoActionResult result = executeHttpRequest(httpRequest(method, target, bodyType, body));
        QVERIFY(!result.success);
        if (message.endsWith(QLatin1String(": "))) {
            QVERIFY2(result.error.startsWith(message) && result.error.size() > message.size(),
                     qPrintable(result.error));
        } else {
            QCOMPARE(result.error, message);
        }
        QVERIFY(result.output.isEmpty());
        QCOMPARE(result.elapsedMs, qint64(0));
        QCOMPARE(m_server.connectionCount(), 0);
    }

    void multipartPartsAreCheckedFirst_data()
    {
        QTest::addColumn<QString>("badPart");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "noName" << "http.request multipart part name is empty";
        QTest::newRow("type file") << "file" << "http.request multipart part type is unsupported: file";
        QTest::newRow("missing artifact") << "missing"
                                          << "http.request multipart artifact is invalid: "
                                             "automation artifact file does not exist: gone.bin";
        QTest::newRow("empty artifact") << "empty"
                                        << "http.request multipart artifact is invalid: "
                                           "automation artifact file is empty: empty.bin";
    }
    void multipartPartsAreCheckedFirst()
    {
        QFETCH(QString, badPart);
        QFETCH(QString, message);
        const QString empty = writeFile(QStringLiteral("empty.bin"), QByteArray());
        QJsonObject bad;
        if (badPart == QLatin1String("noName"))
            bad = textPart(QStringLiteral("  "), QStringLiteral("v"));
        else if (badPart == QLatin1String("file"))
            bad = {{QStringLiteral("type"), QStringLiteral(" FILE ")}, {QStringLiteral("name"), QStringLiteral("f")}};
        else if (badPart == QLatin1String("missing"))
            bad = artifactPart(QStringLiteral("f"), QDir(m_dir.path()).filePath(QStringLiteral("gone.bin")));
        else
            bad = artifactPart(QStringLiteral("f"), empty);

        KorvanZizoActionRequest request =
            httpRequest(QStringLiteral("POST"), serverUrl(QStringLiteral("/ok")), QStringLiteral("multipart"));
        // A good part before the bad one is not sent either.
        request.parts = {textPart(QStringLiteral("first"), QStringLiteral("v")), bad};
        const KorvanZizoActionResult result = executeHttpRequest(request);
        QVERIFY(!result.success);
        QCOMPARE(result.error, message);
        QVERIFY(result.output.isEmpty());
        QCOMPARE(m_server.connectionCount(), 0);
    }

    void multipartBody_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("POST") << "POST";
        QTest::newRow("PUT") << "PUT";
        QTest::newRow("PATCH") << "PATCH";
    }
    void multipartBody()
    {
        QFETCH(QString, method);
        const QByteArray fileBytes("\x89PNG\r\n\x1a\n-pixels-", 16);
        const QString path = writeFile(QStringLiteral("capture.png"), fileBytes);
        QJsonObject renamed = artifactPart(QStringLiteral("shot"), path);
        renamed.insert(QStringLiteral("fileName"), QStringLiteral(" sc\"reen.png "));
        QJsonObject retyped = artifactPart(QStringLiteral("raw"), path);
        retyped.insert(QStringLiteral("mimeType"), QStringLiteral("application/x-raw"));
        KorvanZizoActionRequest request =
            httpRequest(method, serverUrl(QStringLiteral("/ok")), QStringLiteral("multipart"), QStringLiteral("ignored"));
        request.parts = {textPart(QStringLiteral(" a\"b\\c "), QStringLiteral("caf\u00e9")),
                         textPart(QStringLiteral("number"), 5), renamed, retyped};
        const KorvanZizoActionResult result = executeHttpRequest(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("request")).toObject().value(QStringLiteral("partCount")).toInt(), 4);

        const RecordedHttpRequest sent = m_server.onlyRequest();
        QCOMPARE(sent.method, method.toLatin1());
        const QByteArray contentType = sent.header("Content-Type");
        QVERIFY2(contentType.startsWith("multipart/form-data; boundary="), contentType.constData());
        QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray body = sent.body;
        QCOMPARE(body.count("--" + boundary), 5);
        // Part header names are case-insensitive; the HTTP client may send them in lower case.
        const QByteArray headers = body.toLower();
        QVERIFY(headers.contains("content-disposition: form-data; name=\"a\\\"b\\\\c\"\r\n\r\ncaf\xc3\xa9\r\n"));
        // A text part has no Content-Type; a non-string value is empty text.
        QVERIFY(headers.contains("content-disposition: form-data; name=\"number\"\r\n\r\n\r\n"));
        QVERIFY(headers.contains("form-data; name=\"shot\"; filename=\"sc\\\"reen.png\"\r\ncontent-type: image/png\r\n"));
        QVERIFY(headers.contains("form-data; name=\"raw\"; filename=\"capture.png\"\r\ncontent-type: application/x-raw\r\n"));
        QCOMPARE(body.count(fileBytes), 2);
    }

    void failedReplyKeepsTheOutput()
    {
        m_server.answer(QStringLiteral("/missing"),
                        HttpAnswer::text(404, "no such thing").withHeader("X-Trace-Id", "t-1").withHeader("X-Twice", "a").withHeader("X-Twice", "b"));
        QUrl url = m_server.url(QStringLiteral("/missing"));
        url.setUserInfo(QStringLiteral("ada:pass-secret"));
        const KorvanZizoActionResult result = executeHttpRequest(httpRequest(QStringLiteral("GET"), url.toString()));
        QVERIFY(!result.success);
        // The HTTP client's own description of the failure, without the user information.
        QVERIFY2(result.error.contains(QStringLiteral("Not Found")), qPrintable(result.error));
        QVERIFY2(!result.error.contains(QStringLiteral("pass-secret")), qPrintable(result.error));
        QVERIFY2(!result.error.contains(QStringLiteral("ada")), qPrintable(result.error));
        const QJsonObject output = result.output;
        QCOMPARE(output.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(output.value(QStringLiteral("statusCode")).toInt(), 404);
        QCOMPARE(output.value(QStringLiteral("bodyText")).toString(), QStringLiteral("no such thing"));
        QCOMPARE(output.value(QStringLiteral("json")), QJsonValue(QJsonValue::Null));
        const QJsonObject headers = output.value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("x-trace-id")).toString(), QStringLiteral("t-1"));
        QCOMPARE(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("text/plain; charset=utf-8"));
        for (const QString &name : headers.keys())
            QCOMPARE(name, name.toLower());
        QVERIFY(result.elapsedMs >= 0);
    }

    void jsonOfTheBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("json");
        QTest::newRow("number") << QByteArray("5") << QJsonValue(QJsonValue::Null);
        QTest::newRow("string") << QByteArray("\"text\"") << QJsonValue(QJsonValue::Null);
        QTest::newRow("blanks") << QByteArray("  \n ") << QJsonValue(QJsonValue::Null);
        QTest::newRow("not json") << QByteArray("<html>") << QJsonValue(QJsonValue::Null);
        QTest::newRow("array") << QByteArray("[1,\"two\"]") << QJsonValue(QJsonArray{1, QStringLiteral("two")});
        QTest::newRow("object") << QByteArray(" {\"a\":true} ") << QJsonValue(QJsonObject{{QStringLiteral("a"), true}});
    }
    void jsonOfTheBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, json);
        m_server.answer(QStringLiteral("/body"), HttpAnswer::text(201, body));
        const KorvanZizoActionResult result =
            executeHttpRequest(httpRequest(QStringLiteral("GET"), serverUrl(QStringLiteral("/body"))));
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.output.value(QStringLiteral("statusCode")).toInt(), 201);
        QCOMPARE(result.output.value(QStringLiteral("bodyText")).toString(), QString::fromUtf8(body));
        QCOMPARE(result.output.value(QStringLiteral("json")), json);
    }

    void reportedUrlHasNoUserInformation()
    {
        QUrl url = m_server.url(QStringLiteral("/ok?page=2"));
        url.setUserInfo(QStringLiteral("user:pass"));
        KorvanZizoActionRequest request = httpRequest(QStringLiteral("GET"), QStringLiteral("  ") + url.toString());
        request.parts = {textPart(QStringLiteral("unused"), QStringLiteral("x"))};
        const KorvanZizoActionResult result = executeHttpRequest(request);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("url")).toString(), serverUrl(QStringLiteral("/ok?page=2")));
        // Parts are counted whatever the body type.
        QCOMPARE(result.output.value(QStringLiteral("request")).toObject().value(QStringLiteral("partCount")).toInt(), 1);
        QCOMPARE(m_server.onlyRequest().target, QByteArray("/ok?page=2"));
    }

    void redirectIsFollowed()
    {
        m_server.answer(QStringLiteral("/old"), HttpAnswer::redirect(m_server.url(QStringLiteral("/new"))));
        m_server.answer(QStringLiteral("/new"), HttpAnswer::text(200, "moved here"));
        const KorvanZizoActionResult result =
            executeHttpRequest(httpRequest(QStringLiteral("GET"), serverUrl(QStringLiteral("/old"))));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("bodyText")).toString(), QStringLiteral("moved here"));
        // The old address, then the new one. Qt sends a request again on a
        // fresh connection when a kept-alive one was closed under it, so a
        // target may show twice in a row.
        QList<QByteArray> targets;
        for (const RecordedHttpRequest &seen : m_server.requests()) {
            if (targets.isEmpty() || targets.last() != seen.target)
                targets.append(seen.target);
        }
        QCOMPARE(targets, (QList<QByteArray>{"/old", "/new"}));
    }

    void droppedConnectionFails()
    {
        const KorvanZizoActionResult result =
            executeHttpRequest(httpRequest(QStringLiteral("POST"), serverUrl(QStringLiteral("/dropped")),
                                           QStringLiteral("text"), QStringLiteral("hello")));
        QVERIFY(!result.success);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.error.startsWith(QStringLiteral("http.request")));
        QCOMPARE(result.output.value(QStringLiteral("statusCode")).toInt(), 0);
        QCOMPARE(result.output.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    }

    void oversizedReplyIsRefused()
    {
        m_server.answer(QStringLiteral("/huge"), HttpAnswer::text(200, QByteArray(17 * 1024 * 1024, 'z')));
        const KorvanZizoActionResult result =
            executeHttpRequest(httpRequest(QStringLiteral("GET"), serverUrl(QStringLiteral("/huge"))));
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("http.request response body exceeds 16 MiB"));
        QCOMPARE(result.output.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(result.output.value(QStringLiteral("statusCode")).toInt(), 200);
        QVERIFY(result.output.value(QStringLiteral("bodyText")).toString().isEmpty());
    }
};

KORVAN_TEST_MAIN(TestZizoHttpRequestService)
#include "tst_zizohttprequestservice.moc"
