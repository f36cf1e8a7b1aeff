#include "platform/KorvanStartupUpdateDriver.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <thread>

using Phase = SoftwareUpdateBridge::StartupPhase;
using Driver = KorvanStartupUpdateDriver;

namespace {

// Plays the update framework: the test calls the driver's steps in the order
// the framework would.
struct ScriptedEngine : SoftwareUpdateEngine
{
    bool inSession = false;
    bool failStart = false;
    int starts = 0;
    int checks = 0;

    bool sessionInProgress() const override { return inSession; }
    bool start(QString *error) override
    {
        ++starts;
        if (failStart) {
            *error = QStringLiteral("framework unavailable");
            return false;
        }
        return true;
    }
    void checkForUpdates() override
    {
        ++checks;
        inSession = true;
    }
};

struct Fixture
{
    ScriptedEngine *engine = nullptr;
    std::unique_ptr<Driver> driver;
    QList<Phase> phases;
    QList<double> progress;

    explicit Fixture(int watchdogMs = Driver::kFeedWatchdogMs)
    {
        driver = std::make_unique<Driver>(
            QStringLiteral("sparkle"),
            [this](Driver &) {
                auto made = std::make_unique<ScriptedEngine>();
                engine = made.get();
                return made;
            },
            watchdogMs);
    }
    SoftwareUpdateBridge::StartupCallbacks callbacks()
    {
        return {[this](Phase phase) { phases << phase; }, [this](double value) { progress << value; }};
    }
    bool startStartup(const QString &target = QStringLiteral("5.0.0"), QString *error = nullptr)
    {
        return driver->startStartupUpdate(QStringLiteral("https://updates.example.test/appcast.xml"), target,
                                          callbacks(), error);
    }
    // The framework ends its cycle.
    void endCycle(const QString &error = {})
    {
        engine->inSession = false;
        driver->didFinishUpdateCycle(error);
    }
};

} // namespace

class StartupUpdateDriverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesFeedsThatAreNotHttps_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::newRow("http") << "http://updates.example.test/appcast.xml";
        QTest::newRow("ftp") << "ftp://updates.example.test/appcast.xml";
        QTest::newRow("empty") << "";
    }
    void refusesFeedsThatAreNotHttps()
    {
        QFETCH(QString, feed);
        Fixture f;
        QString error;
        QVERIFY(!f.driver->startStartupUpdate(feed, QStringLiteral("5.0.0"), f.callbacks(), &error));
        QCOMPARE(error, QStringLiteral("Startup appcast URL is invalid"));
        QVERIFY(!f.driver->startUpdate(feed, &error));
        QCOMPARE(error, QStringLiteral("Sparkle feed URL is invalid"));
        QVERIFY(!f.driver->startupMode());
    }

    void refusesOtherThreads()
    {
        Fixture f;
        bool accepted = true;
        QString error;
        std::thread worker([&] { accepted = f.startStartup(QStringLiteral("5.0.0"), &error); });
        worker.join();
        QVERIFY(!accepted);
        QCOMPARE(error, QStringLiteral("Startup updater is busy or not on the main thread"));
    }

    void walksThroughAStartupUpdate()
    {
        Fixture f;
        QVERIFY(f.startStartup());
        QVERIFY(f.driver->startupMode());
        QCOMPARE(f.engine->starts, 1);
        QCOMPARE(f.engine->checks, 1);
        QCOMPARE(f.driver->feedUrl(), QStringLiteral("https://updates.example.test/appcast.xml"));

        f.driver->showUserInitiatedUpdateCheck([] {});
        QCOMPARE(f.driver->showUpdateFound({QStringLiteral("5.0.0"), false, false}), Driver::Choice::Install);
        f.driver->showDownloadInitiated([] {});
        f.driver->showDownloadDidReceiveDataOfLength(100); // length unknown yet
        f.driver->showDownloadDidReceiveExpectedContentLength(1000);
        f.driver->showDownloadDidReceiveDataOfLength(400);
        f.driver->showDownloadDidReceiveDataOfLength(900); // more than announced
        f.driver->showDownloadDidStartExtractingUpdate();
        f.driver->showExtractionReceivedProgress(0.5);
        QCOMPARE(f.driver->showReadyToInstallAndRelaunch(), Driver::Choice::Install);

        QCOMPARE(f.phases, (QList<Phase>{Phase::Checking, Phase::Downloading, Phase::Extracting, Phase::Installing}));
        QCOMPARE(f.progress, (QList<double>{0.0, 0.0, 0.5, 1.0, 0.5}));
    }

    void dismissesAnythingButTheApprovedTarget_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("informationOnly");
        QTest::addColumn<bool>("majorUpgrade");
        QTest::addColumn<bool>("install");
        QTest::newRow("target") << "5.0.0" << false << false << true;
        QTest::newRow("other version") << "5.0.1" << false << false << false;
        QTest::newRow("information only") << "5.0.0" << true << false << false;
        QTest::newRow("major upgrade") << "5.0.0" << false << true << false;
        QTest::newRow("same numbers, other text") << "5.0" << false << false << false;
    }
    void dismissesAnythingButTheApprovedTarget()
    {
        QFETCH(QString, version);
        QFETCH(bool, informationOnly);
        QFETCH(bool, majorUpgrade);
        QFETCH(bool, install);
        Fixture f;
        QVERIFY(f.startStartup());
        f.driver->showUserInitiatedUpdateCheck([] {});
        if (!install)
            QTest::ignoreMessage(QtWarningMsg, "Startup Sparkle item is not the approved installable target");
        QCOMPARE(f.driver->showUpdateFound({version, informationOnly, majorUpgrade}),
                 install ? Driver::Choice::Install : Driver::Choice::Dismiss);
        if (!install) {
            f.endCycle();
            QCOMPARE(f.phases.last(), Phase::Failed);
            QVERIFY(!f.driver->startupMode());
        }
    }

    void cycleEndReportsFailedOnce()
    {
        Fixture f;
        QVERIFY(f.startStartup());
        f.driver->showUserInitiatedUpdateCheck([] {});
        QTest::ignoreMessage(QtWarningMsg, "Startup Sparkle cycle failed: \"no network\"");
        f.endCycle(QStringLiteral("no network"));
        QCOMPARE(f.phases, (QList<Phase>{Phase::Checking, Phase::Failed}));
        // Further ends and checks belong to no start-up update.
        f.driver->didFinishUpdateCycle({});
        QCOMPARE(f.phases.size(), 2);
        QVERIFY(f.driver->mayPerformUpdateCheck(nullptr));
    }

    void busyWhileASessionRuns()
    {
        Fixture f;
        QVERIFY(f.startStartup());
        QString error;
        QVERIFY(!f.startStartup(QStringLiteral("5.0.0"), &error));
        QCOMPARE(error, QStringLiteral("Startup updater is busy or not on the main thread"));
        QVERIFY(!f.driver->startUpdate(QStringLiteral("https://updates.example.test/a.xml"), &error));
        QCOMPARE(error, QStringLiteral("Startup update is still in progress"));
        f.endCycle();
        QVERIFY(f.driver->startUpdate(QStringLiteral("https://updates.example.test/a.xml"), &error));
        QVERIFY(!f.driver->startupMode());
        QCOMPARE(f.engine->starts, 1); // started once per process
    }

    void engineThatCannotStart()
    {
        Fixture g;
        g.driver = std::make_unique<Driver>(QStringLiteral("sparkle"), [](Driver &) {
            auto engine = std::make_unique<ScriptedEngine>();
            engine->failStart = true;
            return engine;
        });
        QString error;
        QVERIFY(!g.startStartup(QStringLiteral("5.0.0"), &error));
        QCOMPARE(error, QStringLiteral("framework unavailable"));
        QVERIFY(!g.driver->startupMode());
        QVERIFY(g.phases.isEmpty());
    }

    void watchdogCancelsAHangingFeedCheck()
    {
        Fixture f(50);
        QVERIFY(f.startStartup());
        int cancelled = 0;
        f.driver->showUserInitiatedUpdateCheck([&] { ++cancelled; });
        QTRY_COMPARE_WITH_TIMEOUT(cancelled, 1, 2000);
        // The handler is used once; a later cancel has nothing to call.
        f.driver->cancelStartupUpdate();
        QCOMPARE(cancelled, 1);
    }

    void staleWatchdogDoesNothingAfterARetry()
    {
        Fixture f(100);
        QVERIFY(f.startStartup());
        f.endCycle(); // the first cycle ends at once
        QTest::qWait(30);
        QVERIFY(f.startStartup()); // retry: new generation, watchdog of 100 ms from now
        int cancelled = 0;
        f.driver->showUserInitiatedUpdateCheck([&] { ++cancelled; });
        QTest::qWait(85); // the first watchdog has fired, the second not yet
        QCOMPARE(cancelled, 0);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled, 1, 2000);
    }

    void watchdogLeavesTheDownloadAlone()
    {
        Fixture f(50);
        QVERIFY(f.startStartup());
        int cancelled = 0;
        f.driver->showUserInitiatedUpdateCheck([&] { ++cancelled; });
        QCOMPARE(f.driver->showUpdateFound({QStringLiteral("5.0.0"), false, false}), Driver::Choice::Install);
        f.driver->showDownloadInitiated([&] { ++cancelled; });
        QTest::qWait(150);
        QCOMPARE(cancelled, 0);
        f.driver->cancelStartupUpdate(); // the user's cancel reaches the download
        QCOMPARE(cancelled, 1);
    }

    void linuxBridgeIsHonestlyUnsupported()
    {
        const auto bridge = SoftwareUpdateBridge::createPlatformBridge();
        QVERIFY(bridge->provider().isEmpty());
        QString error;
        QVERIFY(!bridge->startStartupUpdate(QStringLiteral("https://x.test/a.xml"), QStringLiteral("5.0.0"), {},
                                            &error));
        QCOMPARE(error, QStringLiteral("In-place updates are not supported on this platform"));
        QVERIFY(!bridge->startUpdate(QStringLiteral("https://x.test/a.xml"), &error));
    }
};

KORVAN_TEST_MAIN(StartupUpdateDriverTest)
#include "tst_startupupdatedriver.moc"
