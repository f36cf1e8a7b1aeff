#include "account/KVRequest.h"
#include "account/KVRequestFormat.h"
#include "support/KorvanTestMain.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>
#include <QtTest/QSignalSpy>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class KVRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
    }

    void verbs_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<std::optional<QByteArray>>("verb");
        QTest::addColumn<bool>("body");
        QTest::newRow("get") << "get" << std::optional<QByteArray>("GET") << false;
        QTest::newRow("post") << "post" << std::optional<QByteArray>("POST") << true;
        QTest::newRow("put") << "put" << std::optional<QByteArray>("PUT") << true;
        QTest::newRow("delete") << "delete" << std::optional<QByteArray>("DELETE") << false;
        QTest::newRow("upper case is not a method") << "GET" << std::optional<QByteArray>() << false;
        QTest::newRow("patch") << "patch" << std::optional<QByteArray>() << false;
        QTest::newRow("empty") << "" << std::optional<QByteArray>() << false;
    }
    void verbs()
    {
        QFETCH(QString, method);
        QFETCH(std::optional<QByteArray>, verb);
        QFETCH(bool, body);
        QCOMPARE(KVRequestFormat::httpVerb(method), verb);
        QCOMPARE(KVRequestFormat::carriesBody(method), body);
    }

    void targets_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("path under base") << "https://api.example.test/v1" << "/app/info" << QByteArray("/v1/app/info");
        QTest::newRow("query kept encoded")
            << "https://api.example.test/v1" << "/app/info?version=4.12.0&arch=x86_64"
            << QByteArray("/v1/app/info?version=4.12.0&arch=x86_64");
        QTest::newRow("space encoded") << "http://127.0.0.1:8080" << "/a b?q=x%20y" << QByteArray("/a%20b?q=x%20y");
        QTest::newRow("root") << "http://127.0.0.1:8080" << "" << QByteArray("/");
    }
    void targets()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QByteArray, target);
        QCOMPARE(KVRequestFormat::requestTarget(KVRequestFormat::requestUrl(base, path)), target);
    }

    void signatureIsHmacSha256OverTheRequest_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("timestamp");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("get") << QByteArray("k") << QByteArray("GET") << QByteArray("/v1/app/info?x=1")
                             << QByteArray("1700000000") << QByteArray();
        QTest::newRow("post") << QByteArray("other key") << QByteArray("POST") << QByteArray("/v1/login")
                              << QByteArray("1700000001") << QByteArray(R"({"a":1})");
        QTest::newRow("empty key") << QByteArray() << QByteArray("DELETE") << QByteArray("/v1/x")
                                   << QByteArray("1") << QByteArray();
    }
    void signatureIsHmacSha256OverTheRequest()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, timestamp);
        QFETCH(QByteArray, body);
        const QByteArray expected = QMessageAuthenticationCode::hash(verb + '\n' + target + '\n' + timestamp + '\n' + body,
                                                                     key, QCryptographicHash::Sha256)
                                        .toHex();
        QCOMPARE(KVRequestFormat::signature(key, verb, target, timestamp, body), expected);
        // Any change of what is covered changes the signature.
        QVERIFY(KVRequestFormat::signature(key, verb, target + "&y", timestamp, body) != expected);
        QVERIFY(KVRequestFormat::signature(key, verb, target, timestamp + "0", body) != expected);
        QVERIFY(KVRequestFormat::signature(key, verb, target, timestamp, body + " ") != expected);
        QVERIFY(KVRequestFormat::signature(key + "x", verb, target, timestamp, body) != expected);
    }

    void envelopes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("networkOk");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QJsonValue>("data");
        const QString networkText = QStringLiteral("Network error, please check your connection and try again.");
        QTest::newRow("full") << QByteArray(R"({"code":0,"message":"ok","data":{"a":1}})") << true << 0 << "ok"
                              << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("array data") << QByteArray(R"({"code":0,"data":[1]})") << true << 0 << ""
                                    << QJsonValue(QJsonArray{1});
        QTest::newRow("null data is absent") << QByteArray(R"({"code":3,"message":"m","data":null})") << true << 3
                                             << "m" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no code") << QByteArray(R"({"message":"m"})") << true << 0 << "m"
                                 << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not json") << QByteArray("<html></html>") << true << 0 << ""
                                  << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("network error without message") << QByteArray() << false << 0 << networkText
                                                       << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("network error keeps the service's message")
            << QByteArray(R"({"code":2009,"message":"signature expired"})") << false << 2009 << "signature expired"
            << QJsonValue(QJsonValue::Undefined);
    }
    void envelopes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, networkOk);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QJsonValue, data);
        const APIResponse response = KVRequestFormat::parseEnvelope(body, networkOk);
        QCOMPARE(response.code, code);
        QCOMPARE(response.message, message);
        QCOMPARE(response.data, data);
    }

    void logsNoQuery()
    {
        const QUrl url(QStringLiteral("https://user:pw@api.example.test/v1/x?token=secret#f"));
        const QString shown = KVRequestFormat::redactedAddress(url);
        QVERIFY(!shown.contains(QLatin1String("secret")));
        QVERIFY(!shown.contains(QLatin1String("pw")));
        QVERIFY(shown.startsWith(QLatin1String("https://api.example.test/v1/x")));
    }

    // A real exchange: the stand-in checks the signature as the service does.
    void sendsSignedRequests_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::newRow("get without token") << "get" << "" << QByteArray();
        QTest::newRow("post with token") << "post" << "tok-123" << QByteArray(R"({"name":"x"})");
        QTest::newRow("delete sends no body") << "delete" << "" << QByteArray();
    }
    void sendsSignedRequests()
    {
        QFETCH(QString, method);
        QFETCH(QString, token);
        QFETCH(QByteArray, expectedBody);
        const qsizetype before = m_service.requests().size();
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(QStringLiteral("/echo?a=1&b=two%20words"), QJsonObject{{"name", "x"}}, method, token);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(m_service.requests().size(), before + 1);
        const FakeWebService::ReceivedRequest received = m_service.requests().last();
        QCOMPARE(received.method, KVRequestFormat::httpVerb(method).value());
        QCOMPARE(received.target, QByteArray("/v1/echo?a=1&b=two%20words"));
        QCOMPARE(received.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(received.signatureValid);
        QVERIFY(qAbs(received.headers.value("x-timestamp").toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);
        QCOMPARE(received.body, expectedBody);
        QCOMPARE(received.headers.value("authorization"),
                 token.isEmpty() ? QByteArray() : QByteArray("Bearer ") + token.toUtf8());
        // An unknown path is a 404: an HTTP error status counts as a failure.
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).value<APIResponse>().code, 404);
    }

    void unknownMethodSendsNothing()
    {
        const qsizetype before = m_service.requests().size();
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(QStringLiteral("/app/info"), {}, QStringLiteral("patch"));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_service.requests().size(), before);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("hasData");
        QTest::newRow("envelope") << "current" << true << 0 << true;
        QTest::newRow("service error is a completed exchange") << "service-error" << true << 5001 << false;
        QTest::newRow("http error") << "http-error" << false << 5000 << false;
        QTest::newRow("non-json") << "non-json" << true << 0 << false;
    }
    void answers()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, success);
        QFETCH(int, code);
        QFETCH(bool, hasData);
        m_service.setAppInfoReply(*FakeWebService::scenario(scenario));
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(QStringLiteral("/app/info?version=4.12.0"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), success);
        const APIResponse response = finished.first().at(1).value<APIResponse>();
        QCOMPARE(response.code, code);
        QCOMPARE(response.data.isObject(), hasData);
    }

    void unreachableServiceReportsTheNetworkText()
    {
        qputenv("KORVAN_API_BASE_URL", "http://127.0.0.1:9/v1");
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(QStringLiteral("/app/info"));
        QVERIFY(finished.wait(5000));
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).value<APIResponse>().message,
                 QStringLiteral("Network error, please check your connection and try again."));
    }

private:
    FakeWebService m_service;
};

KORVAN_TEST_MAIN(KVRequestTest)
#include "tst_kvrequest.moc"
