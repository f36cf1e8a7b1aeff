#include "AccountTestEnvironment.h"
#include "KorvanBuildConfig.h"
#include "account/Authentication.h"
#include "account/CurrentMachine.h"
#include "account/MachineConfigBackupManager.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "platform/CredentialStore.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kEmail[] = "backup@example.com";
constexpr char kPassword[] = "pw-backup-1";
const QByteArray kBackupPath = KorvanBuildConfig::kMachineBackupPath;

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Configuration backup against the stand-in service.
class MachineConfigBackupTest : public QObject
{
    Q_OBJECT

    AccountTestEnvironment m_env;
    FakeWebService &m_service = m_env.service;
    QTemporaryDir m_dataRoot;

    QStringList uploadedPaths(qsizetype from) const
    {
        QStringList paths;
        const QList<FakeWebService::ReceivedRequest> uploads = m_service.requestsTo(kBackupPath);
        for (qsizetype i = from; i < uploads.size(); ++i)
            paths << QJsonDocument::fromJson(uploads.at(i).body).object().value("path").toString();
        paths.sort();
        return paths;
    }

    static void signIn() { QVERIFY(AccountTestEnvironment::signIn(QLatin1String(kEmail), QLatin1String(kPassword))); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!KeyringSession::available())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        const QString error = m_env.start(QLatin1String(kEmail), QLatin1String(kPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_dataRoot.isValid());
        AppConfig::instance()->setDataRootPath(m_dataRoot.path());
        const QDir root(m_dataRoot.path());
        writeFile(root.filePath("DeviceGroup/device_groups.json"), R"({"groups":[]})");
        writeFile(root.filePath("KeyMap/game.json"), R"({"keyMapNodes":[]})");
        writeFile(root.filePath("Macros/farm.json"), R"({"steps":[]})");
        writeFile(root.filePath("Automation/profiles/daily.json"), R"({"flows":[]})");
        writeFile(root.filePath("Videos/not-config.mp4"), "video");
    }

    void cleanup()
    {
        m_service.setSilent(false);
        UserSession::instance()->signOut();
    }

    void startupScanIsScheduledOnce()
    {
        MachineConfigBackupManager manager;
        const QTimer *timer = manager.startupTimer();
        QVERIFY(!timer->isActive());
        manager.scheduleStartupScan();
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 120000);
        const_cast<QTimer *>(timer)->stop();
        manager.scheduleStartupScan();
        QVERIFY(!timer->isActive());
    }

    void nothingWithoutScheduleOrSignIn()
    {
        const qsizetype before = m_service.requestsTo(kBackupPath).size();
        MachineConfigBackupManager manager;
        manager.requestBestEffortUpload(); // not scheduled in this run
        manager.scheduleStartupScan();
        manager.requestBestEffortUpload(); // signed out
        QVERIFY(!manager.passRunning());
        QCOMPARE(m_service.requestsTo(kBackupPath).size(), before);
    }

    void uploadsWhatChanged()
    {
        signIn();
        const qsizetype first = m_service.requestsTo(kBackupPath).size();
        {
            MachineConfigBackupManager manager;
            manager.scheduleStartupScan();
            QSignalSpy finished(&manager, &MachineConfigBackupManager::passFinished);
            manager.requestBestEffortUpload();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().at(0).toInt(), 4);
        }
        QCOMPARE(uploadedPaths(first),
                 (QStringList{"Automation/profiles/daily.json", "DeviceGroup/device_groups.json", "KeyMap/game.json",
                              "Macros/farm.json"}));
        const QJsonObject body = QJsonDocument::fromJson(m_service.requestsTo(kBackupPath).last().body).object();
        QCOMPARE(body.value("machineId").toString(), CurrentMachine::instance()->machineId());
        QVERIFY(!body.value("sha256").toString().isEmpty());
        QVERIFY(!QByteArray::fromBase64(body.value("content").toString().toLatin1()).isEmpty());
        QVERIFY(m_service.requestsTo(kBackupPath).last().headers.value("authorization").startsWith("Bearer "));

        // Nothing changed: nothing goes out.
        const qsizetype second = m_service.requestsTo(kBackupPath).size();
        {
            MachineConfigBackupManager manager;
            manager.scheduleStartupScan();
            manager.requestBestEffortUpload();
        }
        QCOMPARE(m_service.requestsTo(kBackupPath).size(), second);

        // An edited key map alone goes out.
        writeFile(QDir(m_dataRoot.path()).filePath("KeyMap/game.json"), R"({"keyMapNodes":[{"type":"click"}]})");
        {
            MachineConfigBackupManager manager;
            manager.scheduleStartupScan();
            manager.requestBestEffortUpload();
        }
        QCOMPARE(uploadedPaths(second), QStringList{"KeyMap/game.json"});
    }

    void oversizedFilesAreSkipped()
    {
        QTemporaryDir root;
        writeFile(QDir(root.path()).filePath("Automation/models/huge.onnx"),
                  QByteArray(MachineConfigBackupManager::kMaxFileBytes + 1, 'x'));
        writeFile(QDir(root.path()).filePath("Automation/models/small.onnx"), "onnx");
        KorvanTest::LogCapture log;
        const auto documents = MachineConfigBackupManager::scan(root.path(), {});
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().relativePath, QStringLiteral("Automation/models/small.onnx"));
        QVERIFY(log.lines().join(u'\n').contains(QLatin1String("huge.onnx")));
    }

    void quitPassGivesUpWithinItsLimit()
    {
        signIn();
        writeFile(QDir(m_dataRoot.path()).filePath("CommonPhrase/phrases.json"), R"(["hello"])");
        m_service.setSilent(true);
        MachineConfigBackupManager manager;
        manager.scheduleStartupScan();
        QElapsedTimer elapsed;
        elapsed.start();
        manager.requestBestEffortUpload();
        QVERIFY2(elapsed.elapsed() < 7000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(elapsed.elapsed() >= 4000);
    }
};

KORVAN_TEST_MAIN(MachineConfigBackupTest)
#include "tst_machineconfigbackup.moc"
