// Debian's adb without phones, each test on a private server port: the
// machine's own server on the default port is never touched.

#include "app/AppConfig.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbServerControl.h"
#include "device/adb/AdbTestSupport.h"
#include "platform/ProcessTable.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>

#include <csignal>

using AdbTest::freePort;

namespace {

QList<qint64> listeners(quint16 port)
{
    return ProcessTable::listenersOnTcpPort(port).processIds;
}

// Starts a server of the shipped adb on the port and stops whatever it left
// when the test ends.
class PrivateServer
{
public:
    explicit PrivateServer(quint16 port) : m_port(port)
    {
        m_startReply = runToolCommand(AppConfig::adbPath(), {"-P", QString::number(port), "start-server"}, 20000);
        const QList<qint64> pids = listeners(port);
        m_pid = pids.size() == 1 ? pids.first() : 0;
    }
    ~PrivateServer()
    {
        if (m_pid > 0 && listeners(m_port).contains(m_pid))
            ::kill(pid_t(m_pid), SIGKILL);
    }
    qint64 pid() const { return m_pid; }
    QString startReply() const { return m_startReply; }

private:
    quint16 m_port;
    qint64 m_pid = 0;
    QString m_startReply;
};

bool waitUntilNoListener(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (listeners(port).isEmpty())
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TestAdbRealServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(AppConfig::adbPath()).isExecutable())
            QSKIP("the build has no adb");
    }

    void deviceListAndRestartOnACustomPort()
    {
        const quint16 port = freePort();
        AdbTest::EnvironmentGuard customPort("ANDROID_ADB_SERVER_PORT", QByteArray::number(port));

        // The first query starts the server; its notices go to standard error.
        const ADBDeviceLists lists = adbQueryDevices();
        QVERIFY(lists.available.isEmpty());
        QVERIFY(lists.unauthorized.isEmpty());
        QVERIFY(lists.offline.isEmpty());
        const QList<qint64> first = listeners(port);
        QCOMPARE(first.size(), 1);

        QVERIFY(adbRestartServer());
        const QList<qint64> second = listeners(port);
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);

        QVERIFY(adbKillServer());
        QVERIFY(waitUntilNoListener(port));
    }

    void recoveryEndsARealServer()
    {
        const quint16 port = freePort();
        PrivateServer server(port);
        QVERIFY2(server.pid() > 0, qPrintable(server.startReply()));
        QString error;
        QVERIFY2(adbClearUnresponsiveServer(AppConfig::adbPath(), error, port), qPrintable(error));
        QVERIFY(listeners(port).isEmpty());
    }

    void recoveryKillsAHungRealServer()
    {
        AdbTest::LimitsGuard limits(AdbTimeLimits{.exitWaitMs = 300});
        const quint16 port = freePort();
        PrivateServer server(port);
        QVERIFY2(server.pid() > 0, qPrintable(server.startReply()));
        // A stopped server holds its port but answers nothing, and leaves SIGTERM pending.
        QCOMPARE(::kill(pid_t(server.pid()), SIGSTOP), 0);
        QString error;
        QVERIFY2(adbClearUnresponsiveServer(AppConfig::adbPath(), error, port), qPrintable(error));
        QVERIFY(waitUntilNoListener(port));
    }
};

KORVAN_TEST_MAIN(TestAdbRealServer)
#include "tst_adbrealserver.moc"
