#include "platform/ProcessTable.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtNetwork/QTcpServer>

#include <cerrno>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestProcessTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listenersOfBothFamiliesAreOneProcess()
    {
        const quint16 port = freePort();
        QTcpServer v4;
        QTcpServer v6;
        QVERIFY(v4.listen(QHostAddress::LocalHost, port));
        const bool haveV6 = v6.listen(QHostAddress::LocalHostIPv6, port);
        const ProcessTable::ListenerLookup lookup = ProcessTable::listenersOnTcpPort(port);
        QCOMPARE(lookup.status, ProcessTable::ListenerLookup::Ok);
        QCOMPARE(lookup.processIds, QList<qint64>{QCoreApplication::applicationPid()});
        if (!haveV6)
            qInfo("IPv6 loopback unavailable; only the IPv4 listener was checked");
    }

    void connectedSocketsAreNotListeners()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        const ProcessTable::ListenerLookup lookup = ProcessTable::listenersOnTcpPort(port);
        QCOMPARE(lookup.status, ProcessTable::ListenerLookup::Ok);
        QVERIFY(lookup.processIds.isEmpty());
    }

    void identityOfARunningProcess()
    {
        ProcessTable::Identity first;
        ProcessTable::Identity second;
        QVERIFY(ProcessTable::readIdentity(QCoreApplication::applicationPid(), &first));
        QVERIFY(ProcessTable::readIdentity(QCoreApplication::applicationPid(), &second));
        QCOMPARE(first.executablePath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(first.startTimeUs > 0);
        QCOMPARE(second.startTimeUs, first.startTimeUs);
    }

    void childStartsLaterThanParent()
    {
        QProcess child;
        child.start("sleep", {"30"});
        QVERIFY(child.waitForStarted());
        ProcessTable::Identity parent;
        ProcessTable::Identity identity;
        QVERIFY(ProcessTable::readIdentity(QCoreApplication::applicationPid(), &parent));
        QVERIFY(ProcessTable::readIdentity(child.processId(), &identity));
        QVERIFY(identity.startTimeUs >= parent.startTimeUs);
        QCOMPARE(QFileInfo(identity.executablePath).fileName(), "sleep");

        QCOMPARE(ProcessTable::sendSignal(child.processId(), ProcessTable::Signal::Terminate), 0);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    void goneProcesses()
    {
        ProcessTable::Identity identity;
        QVERIFY(!ProcessTable::readIdentity(0, &identity));
        QVERIFY(!ProcessTable::readIdentity(0x7ffffff0, &identity));
        QCOMPARE(ProcessTable::sendSignal(0x7ffffff0, ProcessTable::Signal::Kill), ESRCH);
        QCOMPARE(ProcessTable::noSuchProcessError(), ESRCH);
    }
};

KORVAN_TEST_MAIN(TestProcessTable)
#include "tst_processtable.moc"
