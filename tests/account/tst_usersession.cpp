#include "AccountTestEnvironment.h"
#include "KorvanBuildConfig.h"
#include "account/Authentication.h"
#include "account/KVRequest.h"
#include "account/KVRequestFormat.h"
#include "account/MachineManager.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "platform/CredentialStore.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDirIterator>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

constexpr char kEmail[] = "ada@example.com";
constexpr char kPassword[] = "correct horse 7";
const QByteArray kMachinesPath = KorvanBuildConfig::kMachinesByEmailPath;
const QByteArray kRefreshPath = KorvanBuildConfig::kRefreshPath;

} // namespace

// Sign-in, the kept session and its renewal, against the stand-in service and
// a real keyring.
class UserSessionTest : public QObject
{
    Q_OBJECT

    AccountTestEnvironment m_env;
    FakeWebService &m_service = m_env.service;
    std::shared_ptr<CredentialStore> m_store;
    std::unique_ptr<KorvanTest::LogCapture> m_log;

    static UserSession *session() { return UserSession::instance(); }

    static void signIn() { QVERIFY(AccountTestEnvironment::signIn(QLatin1String(kEmail), QLatin1String(kPassword))); }

    // Every byte of every file under the program's settings folders.
    static QByteArray settingsFiles()
    {
        QByteArray all;
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // One request carrying the session's token, answered through the client.
    static std::unique_ptr<KVRequest> machinesRequest(QObject *parent = nullptr)
    {
        auto request = std::make_unique<KVRequest>(parent);
        request->sendRequest(MachineManager::machinesByEmailPath(QLatin1String(kEmail)), {}, QStringLiteral("get"),
                             session()->getToken());
        return request;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!KeyringSession::available())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        const QString error = m_env.start(QLatin1String(kEmail), QLatin1String(kPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_store = CredentialStore::createPlatformStore(QLatin1String(AccountTestEnvironment::kCredentialService));
        KorvanLogging::setDiagnosticsEnabled(true);
        m_log = std::make_unique<KorvanTest::LogCapture>();
    }

    void cleanup()
    {
        m_service.setRefuseSignatures(false);
        if (session())
            session()->signOut();
    }

    void signInKeepsTheSessionAndNoSecretInClear()
    {
        QSignalSpy changed(session(), &UserSession::loginStateChanged);
        signIn();
        QCOMPARE(changed.size(), 1);
        QVERIFY(session()->isLoggedIn());
        QCOMPARE(session()->userEmail(), QLatin1String(kEmail));
        QVERIFY(!session()->userId().isEmpty());
        const QString access = session()->getToken();
        QVERIFY(!access.isEmpty());

        // The body carried what the service binds the computer by.
        const QJsonObject body =
            QJsonDocument::fromJson(m_service.requestsTo(KorvanBuildConfig::kLoginPath).last().body).object();
        QCOMPARE(body.value("platform").toString(), QStringLiteral("linux"));
        QVERIFY(!body.value("machineId").toString().isEmpty());
        QVERIFY(body.contains("productName"));
        QVERIFY(body.contains("hostName"));

        // A new session object reads the same sign-in back.
        UserSession again(m_store);
        QVERIFY(again.isLoggedIn());
        QCOMPARE(again.userId(), session()->userId());
        QCOMPARE(again.getToken(), access);

        KorvanLogging::flush();
        QByteArray logged = m_log->lines().join(u'\n').toUtf8();
        QFile diagnosticLog(KorvanLogging::diagnosticLogFilePath());
        if (diagnosticLog.open(QIODevice::ReadOnly))
            logged += diagnosticLog.readAll();
        const QByteArray files = settingsFiles();
        const QByteArray refresh = m_store->read(QLatin1String(UserSession::kRefreshTokenEntry)).secret.toUtf8();
        QVERIFY(!refresh.isEmpty());
        for (const QByteArray &secret : {access.toUtf8(), refresh, QByteArray(kPassword)}) {
            QVERIFY2(!files.contains(secret), secret.constData());
            QVERIFY2(!logged.contains(secret), secret.constData());
        }
        QVERIFY(files.contains(kEmail));

        // Signing out empties the keyring entries and tells listeners once.
        session()->signOut();
        QCOMPARE(changed.size(), 2);
        QVERIFY(!session()->isLoggedIn());
        QVERIFY(session()->getToken().isEmpty());
        for (const char *entry : {UserSession::kAccessTokenEntry, UserSession::kRefreshTokenEntry}) {
            const CredentialStore::ReadResult read = m_store->read(QLatin1String(entry));
            QVERIFY(read.ok);
            QVERIFY(!read.found);
        }
        QVERIFY(!UserSession(m_store).isLoggedIn());
    }

    void refusedSignInOrRegistrationKeepsNothing_data()
    {
        QTest::addColumn<bool>("registration");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << false << QString::fromLatin1(kEmail) << "wrong";
        QTest::newRow("unknown account") << false << "nobody@example.com" << "x";
        QTest::newRow("e-mail taken") << true << QString::fromLatin1(kEmail) << "another";
    }
    void refusedSignInOrRegistrationKeepsNothing()
    {
        QFETCH(bool, registration);
        QFETCH(QString, email);
        QFETCH(QString, password);
        Authentication *auth = Authentication::instance();
        QSignalSpy login(auth, &Authentication::loginFinished);
        QSignalSpy registered(auth, &Authentication::registerFinished);
        QSignalSpy changed(session(), &UserSession::loginStateChanged);
        if (registration)
            auth->register_async(email, password);
        else
            auth->login_async(email, password);
        QSignalSpy &spy = registration ? registered : login;
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.first().at(0).toBool(), false);
        QVERIFY(spy.first().at(1).toInt() != 200);
        QVERIFY(!spy.first().at(2).toString().isEmpty());
        QTest::qWait(50);
        QCOMPARE(login.size(), registration ? 0 : 1);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!session()->isLoggedIn());
        QVERIFY(!m_store->read(QLatin1String(UserSession::kAccessTokenEntry)).found);
        const QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(UserSession::kSettingsStore));
        QVERIFY(settings.value("userId").toString().isEmpty());
    }

    void registrationSignsIn()
    {
        Authentication *auth = Authentication::instance();
        QSignalSpy registered(auth, &Authentication::registerFinished);
        QSignalSpy login(auth, &Authentication::loginFinished);
        auth->register_async(QStringLiteral("new@example.com"), QStringLiteral("pw-new-1"));
        QVERIFY(login.wait(10000));
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered.first().at(0).toBool(), true);
        QCOMPARE(login.first().at(0).toBool(), true);
        QCOMPARE(session()->userEmail(), QStringLiteral("new@example.com"));
    }

    void legacyTokensMoveIntoTheKeyring()
    {
        {
            QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(UserSession::kSettingsStore));
            settings.setValue("userId", "77");
            settings.setValue("userEmail", "old@example.com");
            settings.setValue("accessToken", "legacy-access-5150");
            settings.setValue("refreshToken", "legacy-refresh-6160");
        }
        UserSession legacy(m_store);
        QVERIFY(legacy.isLoggedIn());
        QCOMPARE(legacy.getToken(), QStringLiteral("legacy-access-5150"));
        QCOMPARE(m_store->read(QLatin1String(UserSession::kRefreshTokenEntry)).secret,
                 QStringLiteral("legacy-refresh-6160"));
        QVERIFY(!settingsFiles().contains("legacy-"));
        legacy.signOut();
    }

    void expiredSignInIsRenewedOnce()
    {
        signIn();
        const QString oldToken = session()->getToken();
        m_service.expireAccessTokens();
        const qsizetype machinesBefore = m_service.requestsTo(kMachinesPath).size();
        const qsizetype refreshBefore = m_service.requestsTo(kRefreshPath).size();

        auto request = machinesRequest();
        QSignalSpy finished(request.get(), &KVRequest::requestFinished);
        QVERIFY(finished.wait(10000));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(finished.first().at(1).value<APIResponse>().code, 200);

        const QList<FakeWebService::ReceivedRequest> machines = m_service.requestsTo(kMachinesPath);
        QCOMPARE(machines.size(), machinesBefore + 2);
        QCOMPARE(m_service.requestsTo(kRefreshPath).size(), refreshBefore + 1);
        QCOMPARE(machines.at(machinesBefore).headers.value("authorization"), "Bearer " + oldToken.toUtf8());
        const QString newToken = session()->getToken();
        QVERIFY(newToken != oldToken);
        QCOMPARE(machines.last().headers.value("authorization"), "Bearer " + newToken.toUtf8());
        QCOMPARE(m_store->read(QLatin1String(UserSession::kAccessTokenEntry)).secret, newToken);
        QVERIFY(session()->isLoggedIn());
    }

    // A rotating refresh token is spent once even when several requests
    // meet the expired sign-in together.
    void concurrentExpiredRequestsShareOneRefresh()
    {
        signIn();
        m_service.expireAccessTokens();
        const qsizetype refreshBefore = m_service.requestsTo(kRefreshPath).size();
        QList<QSignalSpy *> spies;
        std::vector<std::unique_ptr<KVRequest>> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(machinesRequest());
            spies.append(new QSignalSpy(requests.back().get(), &KVRequest::requestFinished));
        }
        for (QSignalSpy *spy : spies)
            QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 10000);
        for (QSignalSpy *spy : spies) {
            QCOMPARE(spy->first().at(0).toBool(), true);
            delete spy;
        }
        QCOMPARE(m_service.requestsTo(kRefreshPath).size(), refreshBefore + 1);
        QVERIFY(session()->isLoggedIn());
    }

    void refusedRefreshSignsOut()
    {
        signIn();
        m_service.expireAccessTokens();
        m_service.revokeRefreshTokens();
        QSignalSpy changed(session(), &UserSession::loginStateChanged);
        QSignalSpy refreshFailed(session(), &UserSession::tokenRefreshFailed);
        auto request = machinesRequest();
        QSignalSpy finished(request.get(), &KVRequest::requestFinished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).value<APIResponse>().code, 2009);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(refreshFailed.size(), 1);
        QVERIFY(!session()->isLoggedIn());
        QVERIFY(!m_store->read(QLatin1String(UserSession::kRefreshTokenEntry)).found);
    }

    void unreachableRefreshKeepsTheSession()
    {
        signIn();
        QSignalSpy refreshFailed(session(), &UserSession::tokenRefreshFailed);
        qputenv("KORVAN_API_BASE_URL", "http://127.0.0.1:9/v1");
        session()->refreshAccessTokenAsync();
        QVERIFY(refreshFailed.wait(10000));
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
        QVERIFY(session()->isLoggedIn());
    }

    void notRenewed_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("badSignature");
        QTest::newRow("invalid signature, code 2009") << true << true;
        QTest::newRow("request without token") << false << false;
    }
    void notRenewed()
    {
        QFETCH(bool, withToken);
        QFETCH(bool, badSignature);
        signIn();
        m_service.setRefuseSignatures(badSignature);
        const qsizetype refreshBefore = m_service.requestsTo(kRefreshPath).size();
        const qsizetype machinesBefore = m_service.requestsTo(kMachinesPath).size();
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(MachineManager::machinesByEmailPath(QLatin1String(kEmail)), {}, QStringLiteral("get"),
                            withToken ? session()->getToken() : QString());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).value<APIResponse>().code, 2009);
        QCOMPARE(m_service.requestsTo(kRefreshPath).size(), refreshBefore);
        QCOMPARE(m_service.requestsTo(kMachinesPath).size(), machinesBefore + 1);
        QVERIFY(session()->isLoggedIn());
    }

    void refreshWithoutRefreshTokenFailsAtOnce()
    {
        UserSession empty(m_store);
        QVERIFY(!empty.isLoggedIn());
        QSignalSpy failed(&empty, &UserSession::tokenRefreshFailed);
        const qsizetype before = m_service.requests().size();
        empty.refreshAccessTokenAsync();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m_service.requests().size(), before);
    }

    void expiredSignInReading_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("expired");
        QTest::newRow("2009") << 401 << 2009 << "token expired" << true;
        QTest::newRow("unauthorized any case") << 401 << 0 << " Unauthorized " << true;
        QTest::newRow("invalid signature") << 401 << 2009 << "invalid signature" << false;
        QTest::newRow("timestamp") << 401 << 2009 << "request timestamp expired" << false;
        QTest::newRow("other code") << 401 << 1003 << "wrong email or password" << false;
        QTest::newRow("not 401") << 403 << 2009 << "unauthorized" << false;
    }
    void expiredSignInReading()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, expired);
        QCOMPARE(KVRequestFormat::isExpiredSignIn(status, APIResponse{code, message, {}}), expired);
    }
};

KORVAN_TEST_MAIN(UserSessionTest)
#include "tst_usersession.moc"
