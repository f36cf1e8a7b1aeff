// Starts the real Korvan program with a signed-in user (the sign-in kept in a
// real keyring on a private session bus, as the program keeps it) against the
// stand-in web service, and checks what quitting sends.
#include "KeyringSession.h"
#include "KorvanBuildConfig.h"
#include "KorvanRun.h"
#include "account/Authentication.h"
#include "account/CurrentMachine.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");
const QString kMachineId = QStringLiteral("program-test-machine");
const QByteArray kKeyMap = R"({"name":"Racer","keys":[{"key":"W","x":0.5,"y":0.8}]})";

qsizetype appInfoRequests(const FakeWebService &service)
{
    return service.requestsTo(KorvanBuildConfig::kAppInfoPath).size();
}

} // namespace

class KorvanAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        if (!KeyringSession::available())
            QSKIP("needs dbus-daemon and gnome-keyring-daemon");
        const QString keyringError = m_keyring.start();
        QVERIFY2(keyringError.isEmpty(), qPrintable(keyringError));
        QVERIFY(m_service.listen());
        m_service.addAccount(kEmail, kPassword);
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
        m_adb.on({QStringLiteral("kill-server")}, QString());
        m_adb.on({QStringLiteral("devices")}, QStringLiteral("List of devices attached\n\n"));
    }

    // The user signed in during an earlier run: the program starts signed
    // in, and its quit pass uploads each configuration document of the data
    // folder once, named by this computer's id; nothing goes up before.
    void quittingASignedInKorvanBacksUpOnce()
    {
        QTemporaryDir dataRoot;
        QVERIFY(dataRoot.isValid());
        AppConfig::instance()->setDataRootPath(dataRoot.path());
        {
            QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
            settings.setValue(QStringLiteral("identity/machineId"), kMachineId);
        }
        QVERIFY(QDir(dataRoot.path()).mkpath(QStringLiteral("KeyMap")));
        QFile keyMap(dataRoot.filePath(QStringLiteral("KeyMap/Racer.json")));
        QVERIFY(keyMap.open(QIODevice::WriteOnly));
        keyMap.write(kKeyMap);
        keyMap.close();

        QSignalSpy signedIn(Authentication::instance(), &Authentication::loginFinished);
        Authentication::instance()->login_async(kEmail, kPassword);
        QVERIFY(signedIn.wait(KorvanTest::scaledMs(10000)));
        QVERIFY2(signedIn.constFirst().at(0).toBool(), qPrintable(signedIn.constFirst().at(2).toString()));
        QVERIFY(UserSession::instance()->isLoggedIn());
        const auto signOut = qScopeGuard([] { UserSession::instance()->signOut(); });
        QCOMPARE(CurrentMachine::instance()->machineId(), kMachineId);

        KorvanRun run(m_service.baseUrl());
        run.quitAtEnd = true;
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        // The update window asks once, the main window once more when it
        // opens, after it has armed the backup.
        QTRY_VERIFY2_WITH_TIMEOUT(appInfoRequests(m_service) >= 2, run.output.constData(),
                                  KorvanTest::scaledMs(kStartMs));
        QVERIFY(m_service.requestsTo(KorvanBuildConfig::kMachineBackupPath).isEmpty());

        // The stand-in answers from this thread's event loop, so the quit is
        // waited for with the loop running.
        QSignalSpy finished(&run.process, &QProcess::finished);
        run.process.terminate();
        QVERIFY(finished.wait(KorvanTest::scaledMs(30000)));
        run.output += run.process.readAll();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        // One upload per document: the key map and the groups file the
        // program keeps from its first start.
        QStringList uploadedPaths;
        QByteArray keyMapUploaded;
        for (const FakeWebService::ReceivedRequest &upload :
             m_service.requestsTo(KorvanBuildConfig::kMachineBackupPath)) {
            QCOMPARE(upload.method, QByteArray("POST"));
            QVERIFY(upload.signatureValid);
            QCOMPARE(upload.headers.value("authorization"), "Bearer " + UserSession::instance()->getToken().toUtf8());
            const QJsonObject body = QJsonDocument::fromJson(upload.body).object();
            QCOMPARE(body.value("machineId").toString(), kMachineId);
            uploadedPaths << body.value("path").toString();
            if (uploadedPaths.constLast() == QLatin1String("KeyMap/Racer.json"))
                keyMapUploaded = QByteArray::fromBase64(body.value("content").toString().toLatin1());
        }
        uploadedPaths.sort();
        QVERIFY2(uploadedPaths == QStringList({"DeviceGroup/device_groups.json", "KeyMap/Racer.json"}),
                 qPrintable(uploadedPaths.join(u',') + u'\n' + QString::fromUtf8(run.output)));
        QCOMPARE(keyMapUploaded, kKeyMap);
        // Neither the password nor a token reaches the program's output.
        QVERIFY(!run.output.contains(kPassword.toUtf8()));
        QVERIFY(!run.output.contains(UserSession::instance()->getToken().toUtf8()));
    }

private:
    KeyringSession m_keyring;
    FakeWebService m_service;
    FakeAdb m_adb;
};

KORVAN_TEST_MAIN(KorvanAccountTest)
#include "tst_korvanaccount.moc"
