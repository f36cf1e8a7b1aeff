// Key actions of the Zizo action executor, read on the phone's end of the
// control socket: desktop keys by phase, Android key events, the system key
// words, holds that leave the interface thread free, and the key action of
// the navigator's stuck recovery.

#include "LinkedPhone.h"
#include "ScriptedNavigator.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "support/KorvanGuiTestMain.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

using namespace KorvanZizo;
using namespace DeviceTest;

namespace {

constexpr int kKeycodeEnter = 66;
constexpr int kKeycodeBack = 4;
constexpr int kKeycodeHome = 3;
constexpr int kKeycodeVolumeUp = 24;
constexpr int kKeycodeSleep = 223;
constexpr int kKeycodeAppSwitch = 187;
constexpr int kKeycodeVolumeDown = 25;

KorvanZizoActionRequest keyRequest(quint32 kind, int keyCode, const QString &phase = {}, qint64 pressMs = 0)
{
    KorvanZizoActionRequest request;
    request.kind = kind;
    request.keyCode = keyCode;
    request.phase = phase;
    request.pressMs = pressMs;
    return request;
}

// Waits until the phone has read count key messages.
QList<PhoneKey> waitForKeys(const ControlSocketPeer &peer, qsizetype count)
{
    [[maybe_unused]] const bool arrived = QTest::qWaitFor([&] { return phoneKeys(peer).size() >= count; }, kWaitMs);
    return phoneKeys(peer);
}

double msBetween(const PhoneKey &first, const PhoneKey &second)
{
    return double(second.arrivalNs - first.arrivalNs) / 1e6;
}

} // namespace

class TestZizoKeyActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { settleDeviceWork(); }

    void keyChecks_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("input.key without key") << 6u << 0 << "input.key keyCode must be greater than 0";
        QTest::newRow("android.keyevent negative") << 12u << -3 << "android.keyevent keyCode must be greater than 0";
    }
    void keyChecks()
    {
        QFETCH(quint32, kind);
        QFETCH(int, keyCode);
        QFETCH(QString, error);
        LinkedPhone phone;
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QCOMPARE(executor.execute(keyRequest(kind, 4)).error, QStringLiteral("Device controller is null"));
        QVERIFY(phone.open());
        const KorvanZizoActionResult result = executor.execute(keyRequest(kind, keyCode));
        QCOMPARE(result.error, error);
        QVERIFY(!result.success);
    }

    void inputKeyPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QList<PhoneKey>>("keys");
        QTest::newRow("up with spaces releases only") << " up " << QList<PhoneKey>{keyUp(kKeycodeEnter)};
        QTest::newRow("down presses only") << "down" << QList<PhoneKey>{keyDown(kKeycodeEnter)};
        QTest::newRow("Up is no phase: press and release")
            << "Up" << QList<PhoneKey>{keyDown(kKeycodeEnter), keyUp(kKeycodeEnter)};
        QTest::newRow("empty: press and release")
            << "" << QList<PhoneKey>{keyDown(kKeycodeEnter), keyUp(kKeycodeEnter)};
    }
    void inputKeyPhases()
    {
        QFETCH(QString, phase);
        QFETCH(QList<PhoneKey>, keys);
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        const KorvanZizoActionResult result =
            onPool([&] { return executor.execute(keyRequest(6, Qt::Key_Return, phase)); });
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.output.isEmpty());
        // A marker key shows that nothing else came before it.
        KorvanZizoActionRequest marker = keyRequest(12, kKeycodeBack);
        QVERIFY(executor.execute(marker).success);
        QList<PhoneKey> received = waitForKeys(phone.peer, keys.size() + 2);
        QCOMPARE(received.mid(keys.size()), (QList<PhoneKey>{keyDown(kKeycodeBack), keyUp(kKeycodeBack)}));
        QCOMPARE(received.first(keys.size()), keys);
    }

    void androidKeyEvent()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        KorvanZizoActionRequest request = keyRequest(12, kKeycodeBack);
        // Neither phase nor modifiers belong to this kind.
        request.phase = QStringLiteral("down");
        request.modifiers = int(Qt::ShiftModifier);
        KorvanZizoActionResult result = onPool([&] { return executor.execute(request); });
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"keyCode", 4}}));
        QCOMPARE(waitForKeys(phone.peer, 2), (QList<PhoneKey>{keyDown(kKeycodeBack), keyUp(kKeycodeBack)}));

        request.keyName = QStringLiteral("KEYCODE_BACK");
        result = executor.execute(request);
        QCOMPARE(result.output, (QJsonObject{{"keyCode", 4}, {"keyName", "KEYCODE_BACK"}}));
    }

    // A long press from a run's thread holds that thread, not the interface
    // thread that owns the phone's Controller.
    void holdsLeaveTheInterfaceThreadFree_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("phoneKeycode");
        QTest::newRow("input.key") << 6u << int(Qt::Key_Return) << kKeycodeEnter;
        QTest::newRow("android.keyevent") << 12u << kKeycodeBack << kKeycodeBack;
    }
    void holdsLeaveTheInterfaceThreadFree()
    {
        QFETCH(quint32, kind);
        QFETCH(int, keyCode);
        QFETCH(int, phoneKeycode);
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QElapsedTimer clock;
        qint64 firedAtMs = -1;
        clock.start();
        QTimer::singleShot(100, this, [&] { firedAtMs = clock.elapsed(); });
        const KorvanZizoActionResult result = onPool([&] { return executor.execute(keyRequest(kind, keyCode, {}, 500)); });
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY2(result.elapsedMs >= 500, qPrintable(QString::number(result.elapsedMs)));
        QVERIFY(firedAtMs >= 100);
        QVERIFY2(firedAtMs < KorvanTest::scaledMs(400), qPrintable(QString::number(firedAtMs)));
        const QList<PhoneKey> keys = waitForKeys(phone.peer, 2);
        QCOMPARE(keys, (QList<PhoneKey>{keyDown(phoneKeycode), keyUp(phoneKeycode)}));
        // The executor holds 500 ms between handing the two keys over (its
        // elapsed time above). Their arrival at the stand-in also carries the
        // sender thread's scheduling, a few ms on a busy machine.
        QVERIFY2(msBetween(keys.at(0), keys.at(1)) >= 480, qPrintable(QString::number(msBetween(keys[0], keys[1]))));
    }

    // On the interface thread itself the hold is a local event loop.
    void holdOnTheInterfaceThread()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        bool fired = false;
        QTimer::singleShot(50, this, [&] { fired = true; });
        const KorvanZizoActionResult result = executor.execute(keyRequest(12, kKeycodeBack, {}, 200));
        QVERIFY(result.success);
        QVERIFY(fired);
        QVERIFY(result.elapsedMs >= 200);
    }

    void systemKeyWords_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("keycode");
        QTest::newRow("home") << "home" << kKeycodeHome;
        QTest::newRow("back with spaces") << "  back " << kKeycodeBack;
        QTest::newRow("task") << "task" << kKeycodeAppSwitch;
        QTest::newRow("volumeUp") << "volumeUp" << kKeycodeVolumeUp;
        QTest::newRow("volumeDown") << "volumeDown" << kKeycodeVolumeDown;
        QTest::newRow("sleep") << "sleep" << kKeycodeSleep;
    }
    void systemKeyWords()
    {
        QFETCH(QString, command);
        QFETCH(int, keycode);
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 11;
        request.command = command;
        const KorvanZizoActionResult result = onPool([&] { return executor.execute(request); });
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"command", command.trimmed()}}));
        QCOMPARE(waitForKeys(phone.peer, 2), (QList<PhoneKey>{keyDown(keycode), keyUp(keycode)}));
    }

    void otherWords_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("capital S is no media word")
            << true << "ScreenshotToPhone" << "Unsupported controller command: ScreenshotToPhone";
        QTest::newRow("untrimmed in the message") << true << " swipe " << "Unsupported controller command:  swipe ";
        QTest::newRow("without controller") << false << "ScreenshotToPhone" << "Device controller is null";
        QTest::newRow("key word without controller") << false << "home" << "Device controller is null";
    }
    void otherWords()
    {
        QFETCH(bool, linked);
        QFETCH(QString, command);
        QFETCH(QString, error);
        LinkedPhone phone;
        if (linked)
            QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        KorvanZizoActionRequest request;
        request.kind = 11;
        request.command = command;
        const KorvanZizoActionResult result = executor.execute(request);
        QCOMPARE(result.error, error);
        QVERIFY(result.output.isEmpty());
        QCOMPARE(result.elapsedMs, 0);
    }

    // The navigator's recovery presses a key from its worker thread. A hold
    // that would outlast the budget is cut at the budget, which counts as
    // interrupted.
    void recoveryKeyHoldsItsPress_data()
    {
        QTest::addColumn<QJsonObject>("key");
        QTest::addColumn<qint64>("budgetMs");
        QTest::addColumn<double>("heldMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("default 60 ms") << QJsonObject{{"keyCode", int(Qt::Key_Return)}} << qint64(60000) << 60.0
                                       << "";
        QTest::newRow("never beyond the budget")
            << QJsonObject{{"keyCode", int(Qt::Key_Return)}, {"pressMs", 5000}} << qint64(150) << 150.0
            << "Navigation recovery key action was cancelled";
    }
    void recoveryKeyHoldsItsPress()
    {
        QFETCH(QJsonObject, key);
        QFETCH(qint64, budgetMs);
        QFETCH(double, heldMs);
        QFETCH(QString, error);
        LinkedPhone phone;
        QVERIFY(phone.open());
        auto navigator = std::make_unique<ScriptedNavigator>();
        ScriptedNavigator *script = navigator.get();
        const KorvanZizoActionExecutor executor(&phone.device, std::move(navigator));
        QVERIFY(script->recoveryAction);
        QString reason;
        const bool done = onPool([&] {
            return script->recoveryAction(QJsonObject{{"type", "key"}, {"key", key}},
                                          NavigationRecoveryActionContext{budgetMs, [] { return false; }}, &reason);
        });
        QCOMPARE(done, error.isEmpty());
        QCOMPARE(reason, error);
        const QList<PhoneKey> keys = waitForKeys(phone.peer, 2);
        QCOMPARE(keys, (QList<PhoneKey>{keyDown(kKeycodeEnter), keyUp(kKeycodeEnter)}));
        const double held = msBetween(keys.at(0), keys.at(1));
        // The budget also pays for the press, so the held time may fall short
        // of it, never of the default 60 ms.
        QVERIFY2(held >= std::min(heldMs - 5, 55.0) && held < heldMs + KorvanTest::scaledMs(400),
                 qPrintable(QString::number(held)));
    }

    void recoveryActionsThatFail_data()
    {
        QTest::addColumn<QJsonObject>("action");
        QTest::addColumn<qint64>("budgetMs");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("keysSent");
        const QJsonObject key{{"type", "key"}, {"key", QJsonObject{{"keyCode", int(Qt::Key_Return)}}}};
        QTest::newRow("no budget") << key << qint64(0) << "Navigation recovery action was cancelled" << 0;
        QTest::newRow("swipe") << QJsonObject{{"type", "swipe"}} << qint64(60000)
                               << "Unsupported navigation recovery action" << 0;
        QTest::newRow("key without code")
            << QJsonObject{{"type", "key"}, {"key", QJsonObject{}}} << qint64(60000)
            << "Navigation recovery key action was cancelled" << 0;
    }
    void recoveryActionsThatFail()
    {
        QFETCH(QJsonObject, action);
        QFETCH(qint64, budgetMs);
        QFETCH(QString, error);
        QFETCH(int, keysSent);
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        QString reason;
        QVERIFY(!onPool([&] {
            return executor.runNavigationRecoveryAction(action, NavigationRecoveryActionContext{budgetMs, {}}, &reason);
        }));
        QCOMPARE(reason, error);
        // A marker shows what reached the phone before it.
        QVERIFY(executor.execute(keyRequest(12, kKeycodeHome)).success);
        QCOMPARE(waitForKeys(phone.peer, keysSent + 2).size(), keysSent + 2);
    }

    // Cancelled during the hold: the key is still released.
    void recoveryKeyCancelledMidHold()
    {
        LinkedPhone phone;
        QVERIFY(phone.open());
        const KorvanZizoActionExecutor executor(&phone.device, QString(), nullptr);
        // Not cancelled when the action starts, cancelled at the first
        // check during the hold, however late the pool thread runs.
        std::atomic<int> stopChecks{0};
        QString reason;
        QElapsedTimer clock;
        clock.start();
        const bool done = onPool([&] {
            return executor.runNavigationRecoveryAction(
                QJsonObject{{"type", "key"}, {"key", QJsonObject{{"keyCode", int(Qt::Key_Return)}, {"pressMs", 10000}}}},
                NavigationRecoveryActionContext{60000, [&] { return stopChecks.fetch_add(1) > 0; }}, &reason);
        });
        QVERIFY(!done);
        QCOMPARE(reason, QStringLiteral("Navigation recovery key action was cancelled"));
        QVERIFY2(clock.elapsed() < KorvanTest::scaledMs(3000), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(waitForKeys(phone.peer, 2), (QList<PhoneKey>{keyDown(kKeycodeEnter), keyUp(kKeycodeEnter)}));
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoKeyActions)
#include "tst_zizokeyactions.moc"
