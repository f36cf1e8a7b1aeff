#include "app/AppConfig.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbServerControl.h"
#include "device/adb/AdbTestSupport.h"
#include "platform/ProcessTable.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <csignal>

using AdbTest::EnvironmentGuard;
using AdbTest::freePort;
using AdbTest::LimitsGuard;

namespace {

using Calls = QList<QStringList>;

// A process of the given program listening on a loopback port, started
// through the fake adb's "listen" action. Every process it started is killed
// when it goes.
class Listener
{
public:
    Listener(FakeAdb &adb, const QString &program, quint16 port, bool ignoreTerminate = false, bool fork = false)
    {
        adb.addRule(QJsonObject{{"args", QJsonArray{"listen-helper"}}, {"action", "listen"}, {"port", port},
                                {"ignoreTerminate", ignoreTerminate}, {"fork", fork}});
        m_process.start(program, {"listen-helper"});
        const int expected = fork ? 2 : 1;
        QElapsedTimer timer;
        timer.start();
        while (m_pids.size() < expected && timer.elapsed() < KorvanTest::scaledMs(5000)) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(500))
                continue;
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("listening "))
                    m_pids << line.mid(10).toLongLong();
            }
        }
    }
    ~Listener()
    {
        for (qint64 pid : std::as_const(m_pids)) {
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        m_process.waitForFinished(5000);
    }
    QList<qint64> pids() const { return m_pids; }
    qint64 pid() const { return m_pids.value(0); }
    QProcess &process() { return m_process; }

    static bool alive(qint64 pid)
    {
        ProcessTable::Identity identity;
        return ProcessTable::readIdentity(pid, &identity);
    }

private:
    QProcess m_process;
    QList<qint64> m_pids;
};

} // namespace

class TestAdbServerRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOurOwnListener()
    {
        FakeAdb adb;
        const quint16 port = freePort();
        Listener listener(adb, AppConfig::adbPath(), port);
        QVERIFY(listener.pid() > 0);
        // The program path is compared by its canonical form: a link to it counts.
        QTemporaryDir dir;
        const QString link = dir.filePath("adb-link");
        QVERIFY(QFile::link(AppConfig::adbPath(), link));

        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(adbClearUnresponsiveServer(link, error, port), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(listener.process().waitForFinished(5000));
        QCOMPARE(listener.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(listener.process().exitCode(), SIGTERM);
        QVERIFY(timer.elapsed() < 2500);
        QVERIFY(ProcessTable::listenersOnTcpPort(port).processIds.isEmpty());
    }

    void killsAListenerThatIgnoresTermination()
    {
        LimitsGuard limits(AdbTimeLimits{.exitWaitMs = 400});
        FakeAdb adb;
        const quint16 port = freePort();
        Listener listener(adb, AppConfig::adbPath(), port, /*ignoreTerminate=*/true);
        QVERIFY(listener.pid() > 0);
        QString error;
        QVERIFY2(adbClearUnresponsiveServer(AppConfig::adbPath(), error, port), qPrintable(error));
        QVERIFY(listener.process().waitForFinished(5000));
        QCOMPARE(listener.process().exitCode(), SIGKILL);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("another program") << "other" << "ADB recovery refused: listener executable does not match bundled ADB";
        QTest::newRow("another copy of adb") << "copy" << "ADB recovery refused: listener executable does not match bundled ADB";
        QTest::newRow("two processes") << "fork" << "ADB recovery refused: ambiguous listener ownership";
        QTest::newRow("ADB_SERVER_SOCKET") << "ADB_SERVER_SOCKET" << "ADB recovery refused: custom server endpoint";
        QTest::newRow("ANDROID_ADB_SERVER_ADDRESS") << "ANDROID_ADB_SERVER_ADDRESS" << "ADB recovery refused: custom server endpoint";
        QTest::newRow("ANDROID_ADB_SERVER_PORT") << "ANDROID_ADB_SERVER_PORT" << "ADB recovery refused: custom server endpoint";
        QTest::newRow("missing program") << "missing" << "ADB recovery refused: bundled ADB path is unavailable";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        FakeAdb adb;
        const quint16 port = freePort();
        QTemporaryDir dir;
        QString program = AppConfig::adbPath();
        QString adbPath = AppConfig::adbPath();
        QTcpServer otherProgram;
        std::unique_ptr<EnvironmentGuard> environment;
        if (kind == "copy") {
            program = dir.filePath("adb");
            QVERIFY(QFile::copy(AppConfig::adbPath(), program));
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind.contains("SERVER")) {
            environment = std::make_unique<EnvironmentGuard>(kind.toLatin1(), "tcp:5037");
        } else if (kind == "missing") {
            adbPath = dir.filePath("no-adb");
        }
        std::unique_ptr<Listener> listener;
        if (kind == "other")
            QVERIFY(otherProgram.listen(QHostAddress::LocalHost, port));
        else
            listener = std::make_unique<Listener>(adb, program, port, false, kind == "fork");

        QString reason;
        QVERIFY(!adbClearUnresponsiveServer(adbPath, reason, port));
        QCOMPARE(reason, error);
        // Nothing was signalled.
        if (listener) {
            for (qint64 pid : listener->pids())
                QVERIFY(Listener::alive(pid));
            QCOMPARE(listener->process().state(), QProcess::Running);
        } else {
            QVERIFY(otherProgram.isListening());
        }
    }

    void anEmptyVariableIsUnset()
    {
        FakeAdb adb;
        EnvironmentGuard empty("ANDROID_ADB_SERVER_PORT", "");
        const quint16 port = freePort();
        Listener listener(adb, AppConfig::adbPath(), port);
        QString error;
        QVERIFY2(adbClearUnresponsiveServer(AppConfig::adbPath(), error, port), qPrintable(error));
        QVERIFY(listener.process().waitForFinished(5000));
    }

    void nothingListens()
    {
        QString error;
        QVERIFY(adbClearUnresponsiveServer(AppConfig::adbPath(), error, freePort()));
        QVERIFY(error.isEmpty());
    }

    void processIdentity()
    {
        QString path;
        qint64 start = 0;
        QVERIFY(readProcessIdentity(QCoreApplication::applicationPid(), &path, &start));
        QCOMPARE(path, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

        QProcess child;
        child.start("sleep", {"30"});
        QVERIFY(child.waitForStarted());
        QString childPath;
        qint64 childStart = 0;
        QVERIFY(readProcessIdentity(child.processId(), &childPath, &childStart));
        QVERIFY(!waitForProcessExit(child.processId(), childStart, 200));
        // Another start time under the same id is another process: the one we knew is gone.
        QVERIFY(waitForProcessExit(child.processId(), childStart + 1, 200));
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        QVERIFY(!readProcessIdentity(child.processId(), &childPath, &childStart));
        QVERIFY(waitForProcessExit(child.processId(), childStart, 200));
    }

    void restartWithGracefulStop()
    {
        FakeAdb adb;
        adb.on({"kill-server"}, "");
        adb.on({"start-server"}, "", 0, "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n");
        adb.on({"devices", "-l"}, "List of devices attached\nR58M device usb:1-1 model:Error_Phone transport_id:1\n");
        // Another program on the port is never examined when the stop succeeds.
        const quint16 port = freePort();
        QTcpServer otherProgram;
        QVERIFY(otherProgram.listen(QHostAddress::LocalHost, port));
        QVERIFY(adbRestartServer(port));
        QCOMPARE(adb.calls(), Calls({{"kill-server"}, {"start-server"}, {"devices", "-l"}}));
    }

    void restartClearsAHungServer()
    {
        LimitsGuard limits(AdbTimeLimits{.restartStopMs = 500});
        FakeAdb adb;
        adb.on({"kill-server"}, "", 0, {}, 3000); // hangs past its limit
        adb.on({"start-server"}, "");
        adb.on({"devices", "-l"}, "List of devices attached\n");
        const quint16 port = freePort();
        Listener listener(adb, AppConfig::adbPath(), port);
        adb.clearCalls();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ADB restart: graceful stop failed: \".* command timed out after 0 seconds\"$"));
        QVERIFY(adbRestartServer(port));
        QVERIFY(listener.process().waitForFinished(5000));
        // The stop was tried (the warning above says it timed out); a loaded
        // machine may end the hung stand-in before it has logged its call.
        Calls calls = adb.calls();
        if (!calls.isEmpty() && calls.first() == QStringList{"kill-server"})
            calls.removeFirst();
        QCOMPARE(calls, Calls({{"start-server"}, {"devices", "-l"}}));
    }

    void restartRefusedForACustomEndpoint()
    {
        FakeAdb adb;
        adb.on({"kill-server"}, "", 1, "error: cannot connect to daemon");
        const quint16 port = freePort();
        Listener listener(adb, AppConfig::adbPath(), port);
        adb.clearCalls();
        EnvironmentGuard custom("ANDROID_ADB_SERVER_PORT", "15037");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ADB restart: graceful stop failed:"));
        QTest::ignoreMessage(QtWarningMsg, "ADB recovery refused: custom server endpoint");
        QVERIFY(!adbRestartServer(port));
        QCOMPARE(adb.calls(), Calls{{"kill-server"}});
        QVERIFY(Listener::alive(listener.pid()));
    }

    void restartFailures_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("startExit");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("warning");
        QTest::newRow("start fails") << "" << 1 << "" << "ADB restart: start failed:";
        QTest::newRow("no list") << "" << 0 << "* daemon still not running" << "ADB restart: device query did not recover";
        QTest::newRow("list with an error") << "" << 0 << "error: protocol fault\nList of devices attached"
                                            << "ADB restart: device query did not recover";
    }
    void restartFailures()
    {
        QFETCH(QString, start);
        QFETCH(int, startExit);
        QFETCH(QString, devices);
        QFETCH(QString, warning);
        FakeAdb adb;
        adb.on({"kill-server"}, "");
        adb.on({"start-server"}, start, startExit);
        adb.on({"devices", "-l"}, devices);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
        QVERIFY(!adbRestartServer(freePort()));
    }

    void killServer()
    {
        FakeAdb adb;
        adb.on({"kill-server"}, "");
        QVERIFY(adbKillServer());
        FakeAdb failing;
        failing.on({"kill-server"}, "", 1);
        QVERIFY(!adbKillServer());
        QCOMPARE(failing.calls(), Calls{{"kill-server"}});
    }

    void wifiAddress_data()
    {
        QTest::addColumn<QString>("ipAddr");
        QTest::addColumn<QString>("ifconfig");
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<QString>("eth0");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("commands");
        QTest::newRow("ip addr")
            << "3: wlan0: <BROADCAST,MULTICAST,UP>\n    inet 192.168.1.23/24 brd 192.168.1.255 scope global wlan0"
            << "" << "" << "" << "192.168.1.23" << 1;
        QTest::newRow("ifconfig") << "/system/bin/sh: ip: inaccessible or not found"
                                  << "wlan0     Link encap:Ethernet\n          inet addr:10.0.0.7  Bcast:10.0.0.255" << ""
                                  << "" << "10.0.0.7" << 2;
        QTest::newRow("dhcp property") << "" << "" << "172.16.4.9\n" << "" << "172.16.4.9" << 3;
        QTest::newRow("eth0") << "" << "" << "not an address" << "inet 10.1.2.3/8" << "10.1.2.3" << 4;
        QTest::newRow("none") << "" << "" << "" << "" << "" << 4;
    }
    void wifiAddress()
    {
        QFETCH(QString, ipAddr);
        QFETCH(QString, ifconfig);
        QFETCH(QString, dhcp);
        QFETCH(QString, eth0);
        QFETCH(QString, address);
        QFETCH(int, commands);
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "ip addr show wlan0"}, ipAddr);
        adb.on({"-s", "R58M", "shell", "ifconfig wlan0"}, ifconfig);
        adb.on({"-s", "R58M", "shell", "getprop", "dhcp.wlan0.ipaddress"}, dhcp);
        adb.on({"-s", "R58M", "shell", "ip addr show eth0"}, eth0);
        QCOMPARE(adbWifiIpAddress("R58M"), address);
        const Calls all{{"-s", "R58M", "shell", "ip addr show wlan0"},
                        {"-s", "R58M", "shell", "ifconfig wlan0"},
                        {"-s", "R58M", "shell", "getprop", "dhcp.wlan0.ipaddress"},
                        {"-s", "R58M", "shell", "ip addr show eth0"}};
        QCOMPARE(adb.calls(), all.mid(0, commands));
    }

    void wifiSteps_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ok");
        const QStringList tcpip{"-s", "R58M", "tcpip", "5555"};
        const QStringList connect{"-s", "R58M", "connect", "192.168.1.23:5555"};
        const QStringList disconnect{"disconnect", "192.168.1.23:5555"};
        const QStringList usb{"-s", "192.168.1.23:5555", "usb"};
        QTest::newRow("tcpip") << 0 << tcpip << "restarting in TCP mode port: 5555" << 0 << true;
        QTest::newRow("tcpip fails") << 0 << tcpip << "error: no devices/emulators found" << 1 << false;
        QTest::newRow("connect") << 1 << connect << "connected to 192.168.1.23:5555" << 0 << true;
        QTest::newRow("already connected") << 1 << connect << "already connected to 192.168.1.23:5555" << 0 << true;
        QTest::newRow("connect fails") << 1 << connect
                                       << "failed to connect to '192.168.1.23:5555': Connection refused" << 0 << false;
        // Replies of real adb versions that end with exit code 0 yet connect nothing.
        QTest::newRow("cannot connect") << 1 << connect
                                        << "cannot connect to 192.168.1.23:5555: No route to host (113)" << 0 << false;
        QTest::newRow("unable to connect") << 1 << connect << "unable to connect to 192.168.1.23:5555" << 0 << false;
        QTest::newRow("empty reply") << 1 << connect << "" << 0 << false;
        QTest::newRow("connected after the server starts")
            << 1 << connect
            << "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
               "connected to 192.168.1.23:5555"
            << 0 << true;
        // A host whose name holds a reply word is only an echo.
        QTest::newRow("host named like an error")
            << 1 << QStringList{"-s", "R58M", "connect", "error-failed.lan:5555"}
            << "connected to error-failed.lan:5555" << 0 << true;
        QTest::newRow("connected but adb exits 1") << 1 << connect << "connected to 192.168.1.23:5555" << 1 << false;
        QTest::newRow("connect times out") << 1 << connect << "" << -2 << false;
        QTest::newRow("disconnect") << 2 << disconnect << "disconnected 192.168.1.23:5555" << 0 << true;
        QTest::newRow("disconnect fails") << 2 << disconnect << "error: no such device '192.168.1.23:5555'" << 1 << false;
        QTest::newRow("usb") << 3 << usb << "restarting in USB mode" << 0 << true;
        QTest::newRow("usb fails") << 3 << usb << "error: closed" << 0 << false;
    }
    void wifiSteps()
    {
        QFETCH(int, operation);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(bool, ok);
        // Only the row about the limit waits for it; every limit leaves the
        // fake adb time to start and log the call on a loaded machine.
        const bool timesOut = exitCode == -2;
        LimitsGuard limits(AdbTimeLimits{.defaultMs = KorvanTest::scaledMs(timesOut ? 2000 : 10000)});
        FakeAdb adb;
        if (timesOut)
            adb.on(arguments, reply, 0, {}, 60000);
        else
            adb.on(arguments, reply, exitCode);
        bool result = false;
        switch (operation) {
        case 0: result = adbTcpip("R58M", kAdbWifiPort); break;
        case 1: result = adbConnect("R58M", arguments.last().section(':', 0, 0), kAdbWifiPort); break;
        case 2: result = adbDisconnect("192.168.1.23:5555"); break;
        default: result = adbSetUsbConnection("192.168.1.23:5555"); break;
        }
        QCOMPARE(result, ok);
        QCOMPARE(adb.calls(), Calls{arguments});
    }
};

KORVAN_TEST_MAIN(TestAdbServerRecovery)
#include "tst_adbserverrecovery.moc"
