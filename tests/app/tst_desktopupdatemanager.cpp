#include "app/DesktopUpdateManager.h"
#include "platform/KorvanStartupUpdateDriver.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

const QString kUnverified = QStringLiteral("The update information could not be verified.");
const QString kUnableToStart = QStringLiteral("Unable to start the update. Please try again.");

struct ScriptedEngine : SoftwareUpdateEngine
{
    bool inSession = false;
    int checks = 0;
    bool sessionInProgress() const override { return inSession; }
    bool start(QString *) override { return true; }
    void checkForUpdates() override
    {
        ++checks;
        inSession = true;
    }
};

QVariantMap validDescriptor()
{
    return {{"schema_version", 1},
            {"platform", DesktopUpdateManager::currentPlatform()},
            {"architecture", DesktopUpdateManager::currentArchitecture()},
            {"distribution", "standalone"},
            {"version", "5.0.0"},
            {"provider", "sparkle"},
            {"appcast_url", "https://updates.example.test/appcast.xml"}};
}

// A manager over the driver-backed bridge, with the framework played by the test.
struct Fixture
{
    KorvanStartupUpdateDriver *driver = nullptr;
    ScriptedEngine *engine = nullptr;
    std::unique_ptr<DesktopUpdateManager> manager;

    Fixture()
    {
        auto bridge = std::make_unique<KorvanStartupUpdateDriver>(QStringLiteral("sparkle"),
                                                                  [this](KorvanStartupUpdateDriver &) {
                                                                      auto made = std::make_unique<ScriptedEngine>();
                                                                      engine = made.get();
                                                                      return made;
                                                                  });
        driver = bridge.get();
        manager = std::make_unique<DesktopUpdateManager>(std::move(bridge));
    }
};

} // namespace

class DesktopUpdateManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void architectureNames_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("arm64") << "arm64" << "arm64";
        QTest::newRow("aarch64") << "aarch64" << "arm64";
        QTest::newRow("x86_64") << "x86_64" << "x86_64";
        QTest::newRow("AMD64") << "AMD64" << "x86_64";
        QTest::newRow("other lower-cased") << "RISCV64" << "riscv64";
    }
    void architectureNames()
    {
        QFETCH(QString, reported);
        QTEST(DesktopUpdateManager::normalizeArchitecture(reported), "normalized");
    }

    void descriptorChecks_data()
    {
        QTest::addColumn<QVariantMap>("descriptor");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("rejection");
        const QVariantMap valid = validDescriptor();
        auto with = [&](const char *key, const QVariant &value) {
            QVariantMap changed = valid;
            changed.insert(QLatin1String(key), value);
            return changed;
        };
        auto without = [&](const char *key) {
            QVariantMap changed = valid;
            changed.remove(QLatin1String(key));
            return changed;
        };
        const QString schema = QStringLiteral("unsupported update descriptor schema");
        const QString mismatch = QStringLiteral("update descriptor does not match this client");
        const QString version = QStringLiteral("update version is missing");
        const QString provider = QStringLiteral("update provider is not supported on this platform");
        const QString feed = QStringLiteral("update feed URL is invalid");
        QTest::newRow("valid") << valid << "sparkle" << "";
        QTest::newRow("schema as text 1") << with("schema_version", "1") << "sparkle" << "";
        QTest::newRow("schema 2") << with("schema_version", 2) << "sparkle" << schema;
        QTest::newRow("no schema") << without("schema_version") << "sparkle" << schema;
        QTest::newRow("other platform") << with("platform", "macos") << "sparkle" << mismatch;
        QTest::newRow("platform case") << with("platform", "Linux") << "sparkle" << mismatch;
        QTest::newRow("unnormalised arch")
            << with("architecture", DesktopUpdateManager::currentArchitecture() == QLatin1String("x86_64")
                                        ? QStringLiteral("amd64")
                                        : QStringLiteral("aarch64"))
            << "sparkle" << mismatch;
        QTest::newRow("store distribution") << with("distribution", "store") << "sparkle" << mismatch;
        QTest::newRow("blank version") << with("version", "   ") << "sparkle" << version;
        QTest::newRow("no version") << without("version") << "sparkle" << version;
        QTest::newRow("other provider") << with("provider", "squirrel") << "sparkle" << provider;
        QTest::newRow("platform installs nothing") << valid << "" << provider;
        QTest::newRow("http feed") << with("appcast_url", "http://updates.example.test/a.xml") << "sparkle" << feed;
        QTest::newRow("feed without host") << with("appcast_url", "https:///a.xml") << "sparkle" << feed;
        QTest::newRow("feed not a url") << with("appcast_url", "not a url") << "sparkle" << feed;
    }
    void descriptorChecks()
    {
        QFETCH(QVariantMap, descriptor);
        QFETCH(QString, provider);
        QTEST(DesktopUpdateManager::descriptorRejection(descriptor, provider), "rejection");
    }

    void configureStates()
    {
        Fixture f;
        QSignalSpy status(f.manager.get(), &DesktopUpdateManager::statusChanged);
        QCOMPARE(f.manager->state(), QStringLiteral("idle"));
        QVERIFY(f.manager->supported());
        QVERIFY(!f.manager->storeManaged());

        QVariantMap blanks = validDescriptor();
        blanks.insert(QStringLiteral("version"), QStringLiteral(" 5.0.0 "));
        f.manager->configure(blanks);
        QCOMPARE(f.manager->state(), QStringLiteral("ready"));
        QCOMPARE(f.manager->message(), QStringLiteral("Ready to download and install."));
        QVERIFY(f.manager->available());
        QCOMPARE(f.manager->targetVersion(), QStringLiteral(" 5.0.0 "));

        QVariantMap http = validDescriptor();
        http.insert(QStringLiteral("appcast_url"), QStringLiteral("http://updates.example.test/a.xml"));
        QTest::ignoreMessage(QtWarningMsg, "Rejected desktop update descriptor: \"update feed URL is invalid\"");
        f.manager->configure(http);
        QCOMPARE(f.manager->state(), QStringLiteral("error"));
        QCOMPARE(f.manager->message(), kUnverified);
        QVERIFY(!f.manager->available());
        QCOMPARE(f.manager->targetVersion(), QString());

        f.manager->configure({});
        QCOMPARE(f.manager->state(), QStringLiteral("idle"));
        QCOMPARE(f.manager->message(), QString());
        QCOMPARE(status.size(), 3);
    }

    void withoutDescriptorNothingStarts()
    {
        Fixture f;
        QSignalSpy status(f.manager.get(), &DesktopUpdateManager::statusChanged);
        f.manager->startUpdate();
        f.manager->startStartupUpdate();
        QCOMPARE(status.size(), 0);
        QVERIFY(f.engine == nullptr);
    }

    void startupPhasesBecomeStates_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("checking") << "check" << "checking" << QString::fromUtf8("Checking for updates\xE2\x80\xA6");
        QTest::newRow("downloading") << "download" << "downloading" << QString::fromUtf8("Downloading update\xE2\x80\xA6");
        QTest::newRow("extracting") << "extract" << "extracting" << QString::fromUtf8("Preparing update\xE2\x80\xA6");
        QTest::newRow("installing") << "install" << "installing"
                                    << QString::fromUtf8("Restarting Korvan to finish the update\xE2\x80\xA6");
        QTest::newRow("cycle ends") << "end" << "error" << "The update did not complete. Please try again.";
    }
    void startupPhasesBecomeStates()
    {
        QFETCH(QString, step);
        Fixture f;
        f.manager->configure(validDescriptor());
        f.manager->startStartupUpdate();
        QCOMPARE(f.manager->state(), QStringLiteral("checking"));
        QVERIFY(f.manager->busy());
        QCOMPARE(f.engine->checks, 1);
        if (step == QLatin1String("download") || step == QLatin1String("extract"))
            f.driver->showDownloadInitiated([] {});
        if (step == QLatin1String("check"))
            f.driver->showUserInitiatedUpdateCheck([] {});
        else if (step == QLatin1String("extract"))
            f.driver->showDownloadDidStartExtractingUpdate();
        else if (step == QLatin1String("install"))
            f.driver->showReadyToInstallAndRelaunch();
        else if (step == QLatin1String("end")) {
            f.engine->inSession = false;
            f.driver->didFinishUpdateCycle({});
        }
        QTEST(f.manager->state(), "state");
        QTEST(f.manager->message(), "message");
    }

    void progressFollowsTheDownload()
    {
        Fixture f;
        f.manager->configure(validDescriptor());
        f.manager->startStartupUpdate();
        QSignalSpy progress(f.manager.get(), &DesktopUpdateManager::progressChanged);
        f.driver->showDownloadInitiated([] {});
        f.driver->showDownloadDidReceiveExpectedContentLength(200);
        f.driver->showDownloadDidReceiveDataOfLength(50);
        QCOMPARE(f.manager->progress(), 0.25);
        QCOMPARE(progress.size(), 2);
        // A new descriptor does not reset the progress.
        f.engine->inSession = false;
        f.driver->didFinishUpdateCycle({});
        f.manager->configure(validDescriptor());
        QCOMPARE(f.manager->progress(), 0.25);
    }

    void configureIsIgnoredWhileBusy()
    {
        Fixture f;
        f.manager->configure(validDescriptor());
        f.manager->startStartupUpdate();
        f.driver->showDownloadInitiated([] {});
        QSignalSpy status(f.manager.get(), &DesktopUpdateManager::statusChanged);
        f.manager->configure({});
        f.manager->startStartupUpdate();
        f.manager->startUpdate();
        QCOMPARE(status.size(), 0);
        QVERIFY(f.manager->available());
        QCOMPARE(f.manager->state(), QStringLiteral("downloading"));
    }

    void cancelReachesTheCurrentStep()
    {
        Fixture f;
        f.manager->configure(validDescriptor());
        f.manager->startStartupUpdate();
        int cancelled = 0;
        f.driver->showUserInitiatedUpdateCheck([&] { ++cancelled; });
        f.manager->cancel();
        QCOMPARE(cancelled, 1);
        QCOMPARE(f.manager->state(), QStringLiteral("checking")); // the cycle's end reports the failure
    }

    void interactiveUpdate()
    {
        Fixture f;
        f.manager->configure(validDescriptor());
        f.manager->startUpdate();
        QCOMPARE(f.manager->state(), QStringLiteral("ready"));
        QCOMPARE(f.manager->message(), QStringLiteral("Follow the update window to restart Korvan."));
        QVERIFY(!f.driver->startupMode());
    }

    // On this platform nothing installs in place: every descriptor is refused,
    // so the start-up gate sees no installable update.
    void platformBridgeInstallsNothing()
    {
        DesktopUpdateManager manager(SoftwareUpdateBridge::createPlatformBridge());
        QTest::ignoreMessage(QtWarningMsg,
                             "Rejected desktop update descriptor: \"update provider is not supported on this platform\"");
        manager.configure(validDescriptor());
        QVERIFY(!manager.available());
        QCOMPARE(manager.message(), kUnverified);
    }
};

KORVAN_TEST_MAIN(DesktopUpdateManagerTest)
#include "tst_desktopupdatemanager.moc"
