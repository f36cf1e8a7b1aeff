#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "platform/CredentialStore.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <csignal>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

constexpr char kService[] = "Korvan-Veviv-Test";

} // namespace

// The Secret Service implementation against a real gnome-keyring, running in
// a private D-Bus session with an unlocked login keyring of its own.
class TestCredentialStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_busDir;
    QProcess m_bus;
    QProcess m_keyring;
    std::unique_ptr<CredentialStore> m_store;
    std::unique_ptr<KorvanTest::LogCapture> m_log;

    // The login collection exists and is unlocked.
    static bool loginCollectionReady()
    {
        QProcess query;
        query.start(QStringLiteral("dbus-send"),
                    {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                     "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
                     "string:org.freedesktop.Secret.Collection", "string:Locked"});
        return query.waitForFinished(5000) && query.exitCode() == 0
               && query.readAllStandardOutput().contains("boolean false");
    }

    // Each daemon runs in a session of its own, so that nothing it signals
    // to its process group reaches the test.
    static void startDetachedFromTest(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(program, arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");

        // A bus without service activation: the only Secret Service on it is
        // the keyring started below, never one the bus would start itself.
        QVERIFY(m_busDir.isValid());
        QFile busConfig(m_busDir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(busConfig.open(QIODevice::WriteOnly));
        busConfig.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        busConfig.close();
        startDetachedFromTest(m_bus, QStringLiteral("dbus-daemon"),
                              {"--config-file=" + busConfig.fileName(), "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 5000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        // The keyring reads the login password on standard input; a fresh
        // login keyring is created with it, unlocked, as the default.
        startDetachedFromTest(m_keyring, QStringLiteral("gnome-keyring-daemon"),
                              {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(m_keyring.waitForStarted(5000));
        m_keyring.write("korvan-test-login");
        m_keyring.closeWriteChannel();
        QVERIFY2(QTest::qWaitFor([&] { return loginCollectionReady(); }, 10000),
                 m_keyring.readAllStandardError().constData());

        m_store = CredentialStore::createPlatformStore(QLatin1String(kService));
        KorvanLogging::setDiagnosticsEnabled(true);
        m_log = std::make_unique<KorvanTest::LogCapture>();
    }

    void cleanupTestCase()
    {
        m_log.reset();
        // The Secret Service library's session-bus connection raises SIGTERM
        // in this process when the bus goes away, as a desktop session ending
        // would; here the test itself ends the bus.
        std::signal(SIGTERM, SIG_IGN);
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void writeReadRemove_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << "sk-live-0123456789";
        QTest::newRow("non-latin") << QString::fromUtf8("\xE5\xAF\x86\xE9\x92\xA5-\xC3\xA9\xF0\x9F\x94\x91");
        QTest::newRow("long") << QString(4096, u'k');
    }

    void writeReadRemove()
    {
        QFETCH(QString, secret);
        const QString name = QStringLiteral("entry_") + QString::fromLatin1(QTest::currentDataTag());
        const CredentialStore::WriteResult written = m_store->write(name, secret);
        QVERIFY2(written.ok, qPrintable(written.error));
        CredentialStore::ReadResult read = m_store->read(name);
        QVERIFY2(read.ok, qPrintable(read.error));
        QVERIFY(read.found);
        QCOMPARE(read.secret, secret);

        QVERIFY(m_store->write(name, QStringLiteral("replaced")).ok);
        QCOMPARE(m_store->read(name).secret, QStringLiteral("replaced"));

        QVERIFY(m_store->remove(name).ok);
        read = m_store->read(name);
        QVERIFY(read.ok);
        QVERIFY(!read.found);
        QVERIFY(read.secret.isEmpty());
        QVERIFY(m_store->remove(name).ok);
    }

    void entriesAreSeparatedByService()
    {
        QVERIFY(m_store->write(QStringLiteral("shared_name"), QStringLiteral("one")).ok);
        const auto other = CredentialStore::createPlatformStore(QStringLiteral("Another-Service"));
        const CredentialStore::ReadResult read = other->read(QStringLiteral("shared_name"));
        QVERIFY(read.ok);
        QVERIFY(!read.found);
    }

    // Automation runs read keys on pool threads without an event loop of their own.
    void callsFromManyThreads()
    {
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([this, t, &failures] {
                const QString name = QStringLiteral("thread_%1").arg(t);
                for (int i = 0; i < 5; ++i) {
                    const QString secret = QStringLiteral("secret-%1-%2").arg(t).arg(i);
                    if (!m_store->write(name, secret).ok || m_store->read(name).secret != secret)
                        ++failures;
                }
                if (!m_store->remove(name).ok)
                    ++failures;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
    }

    // A key an earlier version left in clear in the settings store moves into
    // the keyring and leaves the settings; the key appears in no log line.
    void legacyKeyMovesIntoTheKeyring()
    {
        const QString secret = QStringLiteral("sk-legacy-keyring-5150");
        {
            QSettings settings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
            settings.setValue(QStringLiteral("app_settings/automation_ai_api_key_claude"), secret);
            settings.sync();
        }
        AppConfig *config = AppConfig::instance();
        config->setCredentialStore(CredentialStore::createPlatformStore(QLatin1String(kService)));
        QCOMPARE(config->getAutomationAiApiKeyForProvider(QStringLiteral("claude")), secret);
        QCOMPARE(config->getAppSetting(QStringLiteral("automation_ai_api_key_claude"), QStringLiteral("<gone>")),
                 QStringLiteral("<gone>"));
        const CredentialStore::ReadResult read = m_store->read(QStringLiteral("automation_ai_api_key_claude"));
        QVERIFY(read.found);
        QCOMPARE(read.secret, secret);

        config->setAutomationAiApiKeyForProvider(QStringLiteral("claude"), QStringLiteral("sk-new-keyring-6160"));
        QCOMPARE(m_store->read(QStringLiteral("automation_ai_api_key_claude")).secret, "sk-new-keyring-6160");
        config->setAutomationAiApiKeyForProvider(QStringLiteral("claude"), QString());
        QVERIFY(!m_store->read(QStringLiteral("automation_ai_api_key_claude")).found);

        KorvanLogging::flush();
        QFile diagnosticLog(KorvanLogging::diagnosticLogFilePath());
        QVERIFY(diagnosticLog.open(QIODevice::ReadOnly));
        const QByteArray fileText = diagnosticLog.readAll();
        QVERIFY(fileText.contains("automation_ai_api_key_claude"));
        for (const QString &key : {secret, QStringLiteral("sk-new-keyring-6160")}) {
            for (const QString &line : m_log->lines())
                QVERIFY2(!line.contains(key), qPrintable(line));
            QVERIFY(!fileText.contains(key.toUtf8()));
        }
    }
};

KORVAN_TEST_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
