#include "app/StartupUpdateController.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

using Gate = StartupUpdateController;
using Decision = StartupUpdateController::Decision;

Q_DECLARE_METATYPE(Decision)

namespace {

const QString kChecking = QString::fromUtf8("Checking for updates\xE2\x80\xA6");
const QString kNoConnection = QStringLiteral("Could not check for updates. Please check your connection.");
const QString kUnverified = QStringLiteral("The update information could not be verified.");
const QString kNotInstallable =
    QStringLiteral("This update cannot be installed automatically. Please download the latest version.");

struct Spies
{
    explicit Spies(Gate &gate)
        : changed(&gate, &Gate::changed)
        , check(&gate, &Gate::checkRequested)
        , install(&gate, &Gate::installRequested)
        , ready(&gate, &Gate::readyToLaunch)
    {
    }
    QSignalSpy changed;
    QSignalSpy check;
    QSignalSpy install;
    QSignalSpy ready;
};

} // namespace

class StartupUpdateControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("installable");
        QTest::addColumn<QString>("target");
        QTest::addColumn<Decision>("decision");
        QTest::newRow("same version") << "4.12.0" << "4.12.0" << false << "" << Decision::Launch;
        QTest::newRow("older version") << "4.12.0" << "4.11.9" << false << "" << Decision::Launch;
        QTest::newRow("fewer segments is older") << "4.12.0" << "4.12" << false << "" << Decision::Launch;
        QTest::newRow("current's suffix ignored") << "4.12.0-beta" << "4.12.0" << false << "" << Decision::Launch;
        QTest::newRow("newer, installable, target matches") << "4.12.0" << "4.13.0" << true << "4.13.0"
                                                            << Decision::Install;
        QTest::newRow("more segments is newer") << "4.12.0" << "4.12.0.1" << true << "4.12.0.1" << Decision::Install;
        QTest::newRow("numeric, not textual") << "4.12.0" << "4.100.0" << true << "4.100.0" << Decision::Install;
        QTest::newRow("newer, updater holds another version")
            << "4.12.0" << "4.13.0" << true << "4.13.1" << Decision::NotInstallable;
        QTest::newRow("newer, target with blanks is not the same")
            << "4.12.0" << "4.13.0" << true << " 4.13.0" << Decision::NotInstallable;
        QTest::newRow("newer, nothing installable") << "4.12.0" << "4.13.0" << false << "4.13.0"
                                                    << Decision::NotInstallable;
        QTest::newRow("suffix") << "4.12.0" << "4.13.0-beta" << true << "4.13.0-beta" << Decision::Unverified;
        QTest::newRow("same numbers with suffix") << "4.12.0" << "4.12.0b" << false << "" << Decision::Unverified;
        QTest::newRow("empty") << "4.12.0" << "" << false << "" << Decision::Unverified;
        QTest::newRow("no number") << "4.12.0" << "latest" << false << "" << Decision::Unverified;
    }
    void decisions()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(bool, installable);
        QFETCH(QString, target);
        QTEST(Gate::decide(current, offered, installable, target), "decision");
    }

    // One answer after begin(true): the state, message and signals it leads to.
    void answers_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("installable");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("canContinue");
        const int failed = int(Gate::State::Failed);
        QTest::newRow("same version launches") << "4.12.0" << false << false << "" << int(Gate::State::Ready)
                                               << kChecking << false;
        // The running build already is the version offered: never a lock-out.
        QTest::newRow("same version, mandatory, launches") << "4.12.0" << true << false << ""
                                                           << int(Gate::State::Ready) << kChecking << false;
        QTest::newRow("older version, mandatory, launches") << "4.0.0" << true << false << ""
                                                            << int(Gate::State::Ready) << kChecking << false;
        QTest::newRow("newer installable") << "4.13.0" << false << true << "4.13.0" << int(Gate::State::Installing)
                                           << QString::fromUtf8("Downloading update\xE2\x80\xA6") << false;
        QTest::newRow("newer, not installable") << "4.13.0" << false << false << "" << failed << kNotInstallable
                                                << true;
        QTest::newRow("newer mandatory, not installable") << "4.13.0" << true << false << "" << failed
                                                          << kNotInstallable << false;
        QTest::newRow("suffix") << "4.13.0rc1" << false << false << "" << failed << kUnverified << true;
        QTest::newRow("empty, not mandatory") << "" << false << false << "" << failed << kUnverified << true;
        QTest::newRow("empty, mandatory") << "" << true << false << "" << failed << kUnverified << false;
    }
    void answers()
    {
        QFETCH(QString, offered);
        QFETCH(bool, mandatory);
        QFETCH(bool, installable);
        QFETCH(QString, target);
        Gate gate(nullptr, 10000);
        Spies spies(gate);
        gate.begin(true);
        QCOMPARE(spies.check.size(), 1);
        QCOMPARE(gate.message(), kChecking);
        gate.handleAppInfo(QStringLiteral("4.12.0"), offered, mandatory, installable, target);
        QTEST(int(gate.state()), "state");
        QTEST(gate.message(), "message");
        QTEST(gate.canContinue(), "canContinue");
        QCOMPARE(spies.ready.size(), gate.state() == Gate::State::Ready ? 1 : 0);
        QCOMPARE(spies.install.size(), gate.state() == Gate::State::Installing ? 1 : 0);
        QCOMPARE(gate.failed(), gate.state() == Gate::State::Failed);
    }

    void beginWithoutCheckLaunchesAtOnce()
    {
        Gate gate(nullptr, 10000);
        Spies spies(gate);
        gate.begin(false);
        QCOMPARE(gate.state(), Gate::State::Ready);
        QCOMPARE(spies.ready.size(), 1);
        QCOMPARE(spies.check.size(), 0);
        gate.begin(true); // only from Idle
        QCOMPARE(spies.check.size(), 0);
    }

    void timeLimitFailsAndALateAnswerChangesNothing()
    {
        Gate gate(nullptr, 50);
        Spies spies(gate);
        gate.begin(true);
        QTRY_COMPARE_WITH_TIMEOUT(gate.failed(), true, 2000);
        QCOMPARE(gate.message(), kNoConnection);
        QVERIFY(gate.canContinue());
        const int changes = spies.changed.size();
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.12.0"), false, false, QString());
        gate.failCheck();
        QCOMPARE(spies.changed.size(), changes);
        QCOMPARE(spies.ready.size(), 0);
    }

    void answerStopsTheTimeLimit()
    {
        Gate gate(nullptr, 50);
        gate.begin(true);
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.13.0"), false, true, QStringLiteral("4.13.0"));
        QCOMPARE(gate.state(), Gate::State::Installing);
        QTest::qWait(120);
        QCOMPARE(gate.state(), Gate::State::Installing);
    }

    void failedRequestThenRetryThenContinue()
    {
        Gate gate(nullptr, 10000);
        Spies spies(gate);
        gate.retry(); // not in Failed: nothing
        gate.continueWithoutUpdate();
        QCOMPARE(spies.changed.size(), 0);
        gate.begin(true);
        gate.failCheck();
        QCOMPARE(gate.message(), kNoConnection);
        gate.retry();
        QCOMPARE(gate.state(), Gate::State::Checking);
        QCOMPARE(spies.check.size(), 2);
        gate.failCheck();
        gate.continueWithoutUpdate();
        QCOMPARE(gate.state(), Gate::State::Ready);
        QCOMPARE(spies.ready.size(), 1);
    }

    void mandatoryStaysThroughRetries()
    {
        Gate gate(nullptr, 10000);
        Spies spies(gate);
        gate.begin(true);
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.13.0"), true, false, QString());
        QVERIFY(!gate.canContinue());
        gate.continueWithoutUpdate();
        QCOMPARE(gate.state(), Gate::State::Failed);
        gate.retry();
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.13.0"), false, false, QString());
        QVERIFY(gate.mandatory());
        QVERIFY(!gate.canContinue());
        gate.retry();
        gate.failCheck(); // even a connection failure cannot be skipped now
        QVERIFY(!gate.canContinue());
        // An answer that no longer offers anything newer still lets the program start.
        gate.retry();
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.12.0"), false, false, QString());
        QCOMPARE(gate.state(), Gate::State::Ready);
        QCOMPARE(spies.ready.size(), 1);
    }

    void updaterStatusWhileInstalling_data()
    {
        QTest::addColumn<QString>("updaterState");
        QTest::addColumn<int>("state");
        QTest::newRow("downloading") << "downloading" << int(Gate::State::Installing);
        QTest::newRow("installing") << "installing" << int(Gate::State::Installing);
        QTest::newRow("error") << "error" << int(Gate::State::Failed);
        QTest::newRow("ready") << "ready" << int(Gate::State::Failed);
    }
    void updaterStatusWhileInstalling()
    {
        QFETCH(QString, updaterState);
        Gate gate(nullptr, 10000);
        gate.handleUpdaterStatus(QStringLiteral("error"), QStringLiteral("ignored outside Installing"));
        QCOMPARE(gate.message(), QString());
        gate.begin(true);
        gate.handleAppInfo(QStringLiteral("4.12.0"), QStringLiteral("4.13.0"), false, true, QStringLiteral("4.13.0"));
        gate.handleUpdaterStatus(updaterState, QStringLiteral("updater says"));
        QTEST(int(gate.state()), "state");
        QCOMPARE(gate.message(), QStringLiteral("updater says"));
    }
};

KORVAN_TEST_MAIN(StartupUpdateControllerTest)
#include "tst_startupupdatecontroller.moc"
