// Macro and AutoJS actions of the Zizo action executor, and the macro side
// of the navigator's stuck recovery: macros played by a mirrored stand-in
// phone, scripts sent to the phone's AutoJS host stand-in.

#include "LinkedPhone.h"
#include "app/AppConfig.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "support/AutoJsHostStandIn.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <atomic>

using namespace KorvanZizo;
using namespace DeviceTest;

namespace {

constexpr int kPress = 2;
constexpr int kRelease = 3;

QVariantMap touch(int type, int delayMs)
{
    return {{"kind", "mouse"}, {"eventType", type}, {"xRatio", 0.5}, {"yRatio", 0.5},
            {"button", 1}, {"buttons", type == kRelease ? 0 : 1}, {"delayMs", delayMs}};
}

MacroProfile *makeMacro(const QString &name, int holdMs, bool endless)
{
    MacroManager *macros = MacroManager::instance();
    if (!macros->hasProfile(name))
        macros->addProfile(name);
    MacroProfile *macro = macros->getProfile(name);
    macro->setEvents({touch(kPress, 0), touch(kRelease, holdMs)});
    macro->setRepeatEnabled(endless);
    macro->setRepeatCount(0);
    return macro;
}

KorvanZizoActionRequest playRequest(const QString &id, const QString &name, bool wait)
{
    KorvanZizoActionRequest request;
    request.kind = 16;
    request.profileId = id;
    request.profileName = name;
    request.waitUntilFinished = wait;
    return request;
}

const QJsonObject kLoopAction{{"type", "macro"}, {"macro", QJsonObject{{"profileName", "Loop"}}}};

} // namespace

class TestZizoMacroActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<PhoneSession> m_session;
    MacroProfile *m_short = nullptr;
    MacroProfile *m_loop = nullptr;

    Device &device() { return m_session->device; }
    bool playedOut() { return QTest::qWaitFor([this] { return !device().isMacroPlaying(); }, kWaitMs); }

private Q_SLOTS:
    void initTestCase()
    {
        AppConfig::instance()->setMacroCoordinateJitterEnabled(false);
        AppConfig::instance()->setMacroDelayJitterEnabled(false);
        m_short = makeMacro(QStringLiteral("Short"), 400, false);
        m_loop = makeMacro(QStringLiteral("Loop"), 50, true);
        m_session = std::make_unique<PhoneSession>();
        QVERIFY(m_session->mirror());
        device().setShowSize(device().frameSize());
    }
    void cleanup()
    {
        if (m_session) {
            device().stopCurrentMacro();
            QVERIFY(playedOut());
        }
        settleDeviceWork();
    }
    void cleanupTestCase()
    {
        m_session.reset();
        settleDeviceWork();
    }

    void playChecks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("neither id nor name") << " " << "\t" << "macro.play profileId is empty";
        QTest::newRow("unknown name") << "m-404" << "Ghost" << "macro.play failed: Ghost";
        QTest::newRow("blank name: the id") << "m-404" << "  " << "macro.play failed: m-404";
    }
    void playChecks()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, error);
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        const KorvanZizoActionResult result = executor.execute(playRequest(id, name, true));
        QVERIFY(!result.success);
        QCOMPARE(result.error, error);
        if (error.startsWith(QLatin1String("macro.play failed")))
            QCOMPARE(result.output, (QJsonObject{{"profileId", id}, {"profileName", name}}));
        QVERIFY(!device().isMacroPlaying());
    }

    // By id, or by name alone; without waiting the action returns while the
    // macro plays, with waiting once it has ended.
    void playAndWait_data()
    {
        QTest::addColumn<bool>("byId");
        QTest::addColumn<bool>("wait");
        QTest::newRow("id, no wait") << true << false;
        QTest::newRow("name, wait") << false << true;
    }
    void playAndWait()
    {
        QFETCH(bool, byId);
        QFETCH(bool, wait);
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        const QString id = byId ? m_short->id() : QString();
        const QString name = byId ? QString() : QStringLiteral("Short");
        const KorvanZizoActionResult result = onPool([&] { return executor.execute(playRequest(id, name, wait)); });
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"profileId", id}, {"profileName", name}}));
        QCOMPARE(device().currentMacroProfile(), m_short);
        if (wait) {
            QVERIFY2(result.elapsedMs >= 400, qPrintable(QString::number(result.elapsedMs)));
            QVERIFY(!device().isMacroPlaying());
        } else {
            QVERIFY(device().isMacroPlaying());
            QVERIFY(playedOut());
        }
    }

    // macro.stop ends the wait of another run's endless macro.
    void stopEndsTheWait()
    {
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        auto future = QtConcurrent::run([&] { return executor.execute(playRequest({}, "Loop", true)); });
        QTRY_VERIFY_WITH_TIMEOUT(device().isMacroPlaying(), kWaitMs);
        QTest::qWait(100);
        QVERIFY(!future.isFinished());
        KorvanZizoActionRequest stop;
        stop.kind = 17;
        const KorvanZizoActionResult stopped = executor.execute(stop);
        QVERIFY(stopped.success);
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs));
        QVERIFY(future.result().success);
        QVERIFY(!device().isMacroPlaying());
    }

    // A stop of the run ends the wait of an endless macro and the macro.
    void runStopEndsTheWaitAndTheMacro()
    {
        KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        std::atomic<bool> stopRequested{false};
        executor.setStopCheck([&] { return stopRequested.load(); });
        auto future = QtConcurrent::run([&] { return executor.execute(playRequest({}, "Loop", true)); });
        QTRY_VERIFY_WITH_TIMEOUT(device().isMacroPlaying(), kWaitMs);
        QElapsedTimer clock;
        clock.start();
        stopRequested = true;
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs));
        QVERIFY2(clock.elapsed() < KorvanTest::scaledMs(1000), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        QVERIFY(!device().isMacroPlaying());
    }

    void stopsWhenIdle_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::newRow("macro.stop") << 17u;
        QTest::newRow("autojs.stop") << 19u;
    }
    void stopsWhenIdle()
    {
        QFETCH(quint32, kind);
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = kind;
        const KorvanZizoActionResult result = onPool([&] { return executor.execute(request); });
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.output.isEmpty());
    }

    // The recovery's macro may not outlast the budget.
    void recoveryMacroPastItsBudget()
    {
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        QString reason;
        QElapsedTimer clock;
        clock.start();
        const bool done = onPool([&] {
            return executor.runNavigationRecoveryAction(kLoopAction, NavigationRecoveryActionContext{300, {}}, &reason);
        });
        QVERIFY(!done);
        QCOMPARE(reason, QStringLiteral("Navigation recovery action reached its deadline"));
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(!device().isMacroPlaying());
    }

    void recoveryMacroWithinItsBudget()
    {
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        QString reason;
        const bool done = onPool([&] {
            return executor.runNavigationRecoveryAction(
                QJsonObject{{"type", "macro"}, {"macro", QJsonObject{{"profileId", m_short->id()}}}},
                NavigationRecoveryActionContext{60000, [] { return false; }}, &reason);
        });
        QVERIFY2(done, qPrintable(reason));
        QVERIFY(!device().isMacroPlaying());
    }

    void recoveryMacroThatCannotStart()
    {
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        QString reason;
        QVERIFY(!onPool([&] {
            return executor.runNavigationRecoveryAction(
                QJsonObject{{"type", "macro"}, {"macro", QJsonObject{{"profileName", "Ghost"}}}},
                NavigationRecoveryActionContext{60000, {}}, &reason);
        }));
        QCOMPARE(reason, QStringLiteral("macro.play failed: Ghost"));
    }

    // A key recovery cut short also stops the phone's macro.
    void recoveryKeyCancelledStopsTheMacro()
    {
        QVERIFY(device().playMacroProfileByName(QStringLiteral("Loop")));
        const KorvanZizoActionExecutor executor(&device(), QString(), nullptr);
        // Not cancelled when the action starts, cancelled at the first
        // check during the hold, however late the pool thread runs.
        std::atomic<int> stopChecks{0};
        QString reason;
        const bool done = onPool([&] {
            return executor.runNavigationRecoveryAction(
                QJsonObject{{"type", "key"}, {"key", QJsonObject{{"keyCode", int(Qt::Key_Return)}, {"pressMs", 5000}}}},
                NavigationRecoveryActionContext{60000, [&] { return stopChecks.fetch_add(1) > 0; }}, &reason);
        });
        QVERIFY(!done);
        QCOMPARE(reason, QStringLiteral("Navigation recovery key action was cancelled"));
        QVERIFY(!device().isMacroPlaying());
    }

    // The phone goes while the action waits: the playback started, so the
    // action succeeded.
    void deletedDeviceEndsTheWait()
    {
        m_session.reset();
        settleDeviceWork();
        auto session = std::make_unique<PhoneSession>();
        QVERIFY(session->mirror());
        session->device.setShowSize(session->device.frameSize());
        const KorvanZizoActionExecutor executor(&session->device, QString(), nullptr);
        auto future = QtConcurrent::run([&] { return executor.execute(playRequest({}, "Loop", true)); });
        QTRY_VERIFY_WITH_TIMEOUT(session->device.isMacroPlaying(), kWaitMs);
        QTest::qWait(100);
        session.reset();
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs));
        QVERIFY2(future.result().success, qPrintable(future.result().error));
        // Later actions find no phone.
        QCOMPARE(executor.execute(playRequest({}, "Loop", false)).error, QStringLiteral("Device is null"));
    }

    // The name is trimmed and looked up in the local script library; the
    // phone's script host gets the script.
    void autojsRun()
    {
        QTemporaryDir dataRoot;
        AppConfig::instance()->setDataRootPath(dataRoot.path());
        QVERIFY(QDir(dataRoot.path()).mkpath("AutoJS"));
        QFile script(dataRoot.filePath("AutoJS/s1.js"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("toast('s1')");
        script.close();
        AutoJsHostStandIn host;
        LinkedPhone phone;
        phone.adb.setPhone({{"serial", kSerial}, {"autojsPort", host.port()}});
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 18;
        request.scriptName = QStringLiteral("  ");
        QCOMPARE(executor.execute(request).error, QStringLiteral("autojs.run scriptName is empty"));
        request.scriptName = QStringLiteral(" s2 ");
        QCOMPARE(executor.execute(request).error, QStringLiteral("AutoJS script not found: s2"));

        request.scriptName = QStringLiteral(" s1 ");
        const KorvanZizoActionResult result = onPool([&] { return executor.execute(request); });
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.output.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(host.frames().size(), 1, kWaitMs);
        const QJsonObject command = host.frames().first().json.value("data").toObject();
        QCOMPARE(command.value("command").toString(), QStringLiteral("run"));
        QCOMPARE(command.value("name").toString(), QStringLiteral("s1"));
        QCOMPARE(command.value("script").toString(), QStringLiteral("toast('s1')"));
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoMacroActions)
#include "tst_zizomacroactions.moc"
