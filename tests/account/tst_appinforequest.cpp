#include "account/KVRequest.h"
#include "app/AppConfig.h"
#include "app/AppInfo.h"
#include "app/DesktopUpdateManager.h"
#include "support/KorvanTestMain.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>

class AppInfoRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
    }

    void defaultsBeforeAnyAnswer()
    {
        // Before the client is installed and before any request.
        const AppInfo info = AppConfig::instance()->appInfo();
        QCOMPARE(info.appName, QStringLiteral("Korvan Screen Mirroring"));
        QCOMPARE(info.appVersion, AppConfig::instance()->currentVersion());
        QCOMPARE(info.appVersion, QStringLiteral("4.12.0"));
        QVERIFY(info.releaseNotes.isEmpty());
        QVERIFY(info.desktopUpdate.isEmpty());
    }

    void withoutClientTheRequestFails()
    {
        AppConfig *config = AppConfig::instance();
        QSignalSpy finished(config, &AppConfig::appInfoRequestFinished);
        QSignalSpy changed(config, &AppConfig::appInfoChanged);
        const quint64 id = config->getAppInfoFromServer();
        QCOMPARE(id, quint64(1));
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.first().at(0).toULongLong(), id);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(changed.size(), 0);
        KVRequest::installAsAppConfigClient();
    }

    void dataFields_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<bool>("forceUpdate");
        QTest::addColumn<bool>("forceRelogin");
        QTest::addColumn<int>("releaseNotes");
        QTest::addColumn<int>("desktopUpdate");
        const QJsonObject full{{"app_name", "N"},
                               {"app_version", "5.0.0"},
                               {"force_update", true},
                               {"force_relogin", true},
                               {"release_notes", QJsonObject{{"en", "x"}, {"zh_CN", "y"}}},
                               {"desktop_update", QJsonObject{{"version", "5.0.0"}}}};
        QTest::newRow("full") << QJsonValue(full) << "N" << "5.0.0" << true << true << 2 << 1;
        QTest::newRow("only the version") << QJsonValue(QJsonObject{{"app_version", "5.0.0"}}) << "" << "5.0.0"
                                          << false << false << 0 << 0;
        QTest::newRow("string booleans are not flags")
            << QJsonValue(QJsonObject{{"force_update", "true"}, {"force_relogin", "1"}}) << "" << "" << false << false
            << 0 << 0;
        QTest::newRow("release notes as an array")
            << QJsonValue(QJsonObject{{"release_notes", QJsonArray{"a"}}, {"desktop_update", "x"}}) << "" << ""
            << false << false << 0 << 0;
        QTest::newRow("data not an object") << QJsonValue(QJsonArray{1}) << "" << "" << false << false << 0 << 0;
        QTest::newRow("no data") << QJsonValue(QJsonValue::Undefined) << "" << "" << false << false << 0 << 0;
    }
    void dataFields()
    {
        QFETCH(QJsonValue, data);
        const AppInfo info = AppInfo::fromServiceData(data);
        QTEST(info.appName, "appName");
        QTEST(info.appVersion, "appVersion");
        QTEST(info.forceUpdate, "forceUpdate");
        QTEST(info.forceRelogin, "forceRelogin");
        QTEST(int(info.releaseNotes.size()), "releaseNotes");
        QTEST(int(info.desktopUpdate.size()), "desktopUpdate");
    }

    void queryOrderAndEncoding_data()
    {
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QString>("query");
        QTest::newRow("x86_64") << "x86_64" << "version=4.12.0&platform=linux&arch=x86_64&distribution=standalone";
        QTest::newRow("arm64") << "arm64" << "version=4.12.0&platform=linux&arch=arm64&distribution=standalone";
        QTest::newRow("odd name encoded") << "a b&c" << "version=4.12.0&platform=linux&arch=a%20b%26c&distribution=standalone";
    }
    void queryOrderAndEncoding()
    {
        QFETCH(QString, arch);
        QTEST(AppInfoRequest::query(QStringLiteral("4.12.0"), QStringLiteral("linux"), arch,
                                    QStringLiteral("standalone")),
              "query");
    }

    void requestCarriesTheClientIdentity()
    {
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        AppConfig *config = AppConfig::instance();
        QSignalSpy finished(config, &AppConfig::appInfoRequestFinished);
        config->getAppInfoFromServer();
        QVERIFY(finished.wait(5000));
        const FakeWebService::ReceivedRequest request = m_service.requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.signatureValid);
        QVERIFY(!request.headers.contains("authorization"));
        const QUrl url(QString::fromUtf8(request.target));
        QCOMPARE(url.path(), QStringLiteral("/v1/app/info"));
        const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0), std::make_pair(QStringLiteral("version"), QStringLiteral("4.12.0")));
        QCOMPARE(items.at(1), std::make_pair(QStringLiteral("platform"), DesktopUpdateManager::currentPlatform()));
        QCOMPARE(items.at(2), std::make_pair(QStringLiteral("arch"), DesktopUpdateManager::currentArchitecture()));
        QCOMPARE(items.at(3), std::make_pair(QStringLiteral("distribution"), QStringLiteral("standalone")));
    }

    // Each request answers once with its own identifier; a completed exchange
    // replaces every field, a failed one keeps the earlier information.
    void answersReplaceOrKeepTheInformation_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<bool>("forceUpdate");
        QTest::newRow("newer mandatory") << "newer-mandatory" << true << "9.0.0" << true;
        QTest::newRow("partial") << "partial" << true << "9.0.0" << false;
        QTest::newRow("string booleans") << "string-booleans" << true << "4.12.0" << false;
        QTest::newRow("service error empties the fields") << "service-error" << true << "" << false;
        QTest::newRow("non-json empties the fields") << "non-json" << true << "" << false;
        QTest::newRow("http error keeps the earlier value") << "http-error" << false << "9.0.0" << true;
    }
    void answersReplaceOrKeepTheInformation()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, success);
        AppConfig *config = AppConfig::instance();
        // A known earlier value.
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("newer-mandatory")));
        QSignalSpy finished(config, &AppConfig::appInfoRequestFinished);
        config->getAppInfoFromServer();
        QVERIFY(finished.wait(5000));
        finished.clear();

        m_service.setAppInfoReply(*FakeWebService::scenario(scenario));
        QSignalSpy changed(config, &AppConfig::appInfoChanged);
        QList<bool> changedBeforeFinished;
        connect(config, &AppConfig::appInfoRequestFinished, this,
                [&] { changedBeforeFinished << (changed.size() == 1); }, Qt::SingleShotConnection);
        const quint64 first = config->getAppInfoFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.first().at(0).toULongLong(), first);
        QCOMPARE(finished.first().at(1).toBool(), success);
        QCOMPARE(changed.size(), success ? 1 : 0);
        QCOMPARE(changedBeforeFinished, QList<bool>{success});
        QTEST(config->appInfo().appVersion, "appVersion");
        QTEST(config->appInfo().forceUpdate, "forceUpdate");
    }

    void consecutiveIdentifiers()
    {
        AppConfig *config = AppConfig::instance();
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        QSignalSpy finished(config, &AppConfig::appInfoRequestFinished);
        const quint64 a = config->getAppInfoFromServer();
        const quint64 b = config->getAppInfoFromServer();
        QCOMPARE(b, a + 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 2);
        QSet<quint64> ids{finished.at(0).at(0).toULongLong(), finished.at(1).at(0).toULongLong()};
        QCOMPARE(ids, (QSet<quint64>{a, b}));
    }

private:
    FakeWebService m_service;
};

KORVAN_TEST_MAIN(AppInfoRequestTest)
#include "tst_appinforequest.moc"
