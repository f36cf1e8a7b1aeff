#include "app/AppConfig.h"
#include "device/input/AndroidGamepadBridge.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_gamepad_bridge/BridgeBuilds.h"
#include "support/fake_gamepad_bridge/FakeGamepadBridge.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

namespace {

constexpr int kWaitMs = 10000;
constexpr char kSerial[] = "PAD-1";
constexpr char kPhonePath[] = "/data/local/tmp/korvan_gamepad_bridge";

const QStringList kAbiQuery{"-s", kSerial, "shell", "getprop", "ro.product.cpu.abilist"};

using FakeBridgeTree::bridgeRoot;
using FakeBridgeTree::layOutBuilds;
using FakeBridgeTree::linkAdb;

QStringList pushCall(const QString &abi)
{
    return {"-s", kSerial, "push", AppConfig::gamepadBridgePath(abi), kPhonePath};
}

QStringList runCall()
{
    return {"-s", kSerial, "shell", QString("chmod 755 %1 && exec %1").arg(kPhonePath)};
}

using Rumble = QPair<quint16, quint16>;

QList<Rumble> rumbles(const QSignalSpy &spy)
{
    QList<Rumble> result;
    for (const QList<QVariant> &args : spy)
        result << Rumble(args.at(0).value<quint16>(), args.at(1).value<quint16>());
    return result;
}

} // namespace

class TestAndroidGamepadBridge : public QObject
{
    Q_OBJECT

private:
    // A bridge whose phone program runs and has not yet said READY.
    struct Running
    {
        FakeAdb adb;
        std::unique_ptr<AndroidGamepadBridge> bridge;
        std::unique_ptr<FakeGamepadBridge> phone;
        std::unique_ptr<QSignalSpy> rumble;
        std::unique_ptr<QSignalSpy> failed;
    };

    std::unique_ptr<Running> startRunning()
    {
        auto running = std::make_unique<Running>();
        running->adb.setPhone({{"serial", kSerial}});
        running->adb.on(kAbiQuery, "arm64-v8a,armeabi-v7a\n");
        running->bridge = std::make_unique<AndroidGamepadBridge>(kSerial);
        running->phone = std::make_unique<FakeGamepadBridge>(running->adb, kSerial);
        running->rumble = std::make_unique<QSignalSpy>(running->bridge.get(), &AndroidGamepadBridge::rumbleChanged);
        running->failed = std::make_unique<QSignalSpy>(running->bridge.get(), &AndroidGamepadBridge::failed);
        running->bridge->start();
        if (!QTest::qWaitFor([&] { return running->phone->isRunning(); }, kWaitMs))
            return nullptr;
        return running;
    }

private Q_SLOTS:
    void init()
    {
        linkAdb(KORVAN_FAKE_ADB);
        layOutBuilds({"arm64-v8a", "armeabi-v7a", "x86"});
    }
    void cleanupTestCase() { QDir(bridgeRoot()).removeRecursively(); }

    void startsTheProgramWithThreeAdbSteps()
    {
        auto running = startRunning();
        QVERIFY(running);
        QCOMPARE(running->bridge->step(), AndroidGamepadBridge::Step::Running);
        QCOMPARE(running->adb.calls(), (QList<QStringList>{kAbiQuery, pushCall("arm64-v8a"), runCall()}));

        // A second start changes nothing.
        running->bridge->start();
        QCOMPARE(running->adb.calls().size(), 3);
        QCOMPARE(running->failed->size(), 0);
    }

    void choosesTheProcessorType_data()
    {
        QTest::addColumn<QString>("abiList");
        QTest::addColumn<QStringList>("builds");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("phone's order") << "armeabi-v7a,arm64-v8a\n" << QStringList{"arm64-v8a", "armeabi-v7a"}
                                       << "armeabi-v7a";
        QTest::newRow("blanks around the pieces") << " x86 , x86_64\n" << QStringList{"x86", "x86_64"} << "x86";
        QTest::newRow("empty pieces") << ",,x86_64,\n" << QStringList{"x86_64"} << "x86_64";
        QTest::newRow("unsupported") << "armeabi\n" << QStringList{"arm64-v8a"} << "";
        QTest::newRow("case matters") << "ARM64-V8A\n" << QStringList{"arm64-v8a"} << "";
        QTest::newRow("empty list") << "\n" << QStringList{"arm64-v8a"} << "";
        // The chosen type's build is missing: no other type is tried.
        QTest::newRow("missing build") << "x86_64,arm64-v8a\n" << QStringList{"arm64-v8a"} << "";
    }
    void choosesTheProcessorType()
    {
        QFETCH(QString, abiList);
        QFETCH(QStringList, builds);
        QFETCH(QString, chosen);
        layOutBuilds(builds);
        FakeAdb adb;
        adb.setPhone({{"serial", kSerial}});
        adb.on(kAbiQuery, abiList);
        AndroidGamepadBridge bridge(kSerial);
        QSignalSpy failed(&bridge, &AndroidGamepadBridge::failed);
        bridge.start();
        if (chosen.isEmpty()) {
            QVERIFY(failed.wait(kWaitMs));
            QCOMPARE(failed.at(0).at(0).toString(), "no bridge binary for device abi: " + abiList.trimmed());
            QCOMPARE(adb.calls(), QList<QStringList>{kAbiQuery});
            QCOMPARE(bridge.step(), AndroidGamepadBridge::Step::Idle);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(adb.calls().size(), 3, kWaitMs);
            QCOMPARE(adb.calls().at(1), pushCall(chosen));
            QCOMPARE(failed.size(), 0);
        }
    }

    void failsEachStartStep_data()
    {
        QTest::addColumn<QJsonArray>("rules");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("calls");
        QTest::newRow("getprop fails")
            << QJsonArray{QJsonObject{{"args", QJsonArray::fromStringList(kAbiQuery)},
                                      {"stdout", "arm64-v8a\n"},
                                      {"exitCode", 1}}}
            << "no bridge binary for device abi: arm64-v8a" << 1;
        QTest::newRow("push fails")
            << QJsonArray{QJsonObject{{"args", QJsonArray::fromStringList(kAbiQuery)}, {"stdout", "arm64-v8a\n"}},
                          QJsonObject{{"args", QJsonArray{"-s", kSerial, "push"}},
                                      {"stderr", "  adb: error: failed to copy: Read-only file system\n"},
                                      {"exitCode", 1}}}
            << "push failed: adb: error: failed to copy: Read-only file system" << 2;
    }
    void failsEachStartStep()
    {
        QFETCH(QJsonArray, rules);
        QFETCH(QString, reason);
        QFETCH(int, calls);
        FakeAdb adb;
        adb.setPhone({{"serial", kSerial}});
        for (const QJsonValue &rule : rules)
            adb.addRule(rule.toObject());
        AndroidGamepadBridge bridge(kSerial);
        QSignalSpy failed(&bridge, &AndroidGamepadBridge::failed);
        bridge.start();
        QVERIFY(failed.wait(kWaitMs));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), reason);
        QCOMPARE(adb.calls().size(), calls);
        QCOMPARE(bridge.step(), AndroidGamepadBridge::Step::Idle);
    }

    void missingAdbFailsToStart()
    {
        linkAdb(QDir::temp().filePath("korvan-no-such-adb/adb"));
        FakeAdb adb;
        AndroidGamepadBridge bridge(kSerial);
        QSignalSpy failed(&bridge, &AndroidGamepadBridge::failed);
        bridge.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
        QCOMPARE(failed.at(0).at(0).toString(), "adb failed to start");
        QCOMPARE(bridge.step(), AndroidGamepadBridge::Step::Idle);
        QVERIFY(adb.calls().isEmpty());
    }

    // State before READY stays on the desktop; READY brings it whole, and
    // later updates bring only what changed.
    void sendsChangedStateOnceReady()
    {
        auto running = startRunning();
        QVERIFY(running);
        GamepadBridgeState state;
        state.buttons = 0x1;
        state.hatX = -1;
        running->bridge->updateState(state);
        QVERIFY(!running->bridge->isReady());

        QVERIFY(running->phone->command("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(running->phone->received(), QByteArray("K 304 1\nA 16 -1\nY\n"), kWaitMs);
        QVERIFY(running->bridge->isReady());
        QCOMPARE(running->phone->state(), QByteArray("keys 304\naxes 16=-1\nsyncs 1\n"));

        // Unchanged: nothing at all, not even "Y"; the next change shows it.
        running->bridge->updateState(state);
        state.buttons = 0;
        running->bridge->updateState(state);
        QTRY_COMPARE_WITH_TIMEOUT(running->phone->received(), QByteArray("K 304 1\nA 16 -1\nY\nK 304 0\nY\n"),
                                  kWaitMs);

        // Every field, keys first then the axes in their fixed order.
        state = {};
        state.buttons = 0x7ff | 0x800; // bit 11 is not a button
        state.leftStickX = -32767;
        state.leftStickY = 32767;
        state.rightStickX = 1;
        state.rightStickY = -1;
        state.leftTrigger = 1023;
        state.rightTrigger = 511;
        state.hatX = 1;
        state.hatY = -1;
        QFile::remove(running->phone->stateDir() + "/bridge-input.log");
        running->bridge->updateState(state);
        QTRY_COMPARE_WITH_TIMEOUT(running->phone->received(),
                                  QByteArray("K 304 1\nK 305 1\nK 307 1\nK 308 1\nK 310 1\nK 311 1\nK 314 1\n"
                                             "K 315 1\nK 316 1\nK 317 1\nK 318 1\n"
                                             "A 0 -32767\nA 1 32767\nA 3 1\nA 4 -1\nA 2 1023\nA 5 511\n"
                                             "A 16 1\nA 17 -1\nY\n"),
                                  kWaitMs);
        QCOMPARE(running->failed->size(), 0);
    }

    void readyAcrossTwoReads()
    {
        auto running = startRunning();
        QVERIFY(running);
        GamepadBridgeState state;
        state.leftTrigger = 7;
        running->bridge->updateState(state);
        QVERIFY(running->phone->command("say REA"));
        // Give the first half time to arrive alone; either way it must count once.
        QTest::qWait(50);
        QVERIFY(!running->bridge->isReady());
        QVERIFY(running->phone->command("say DY \\n"));
        QTRY_VERIFY_WITH_TIMEOUT(running->bridge->isReady(), kWaitMs);
        QVERIFY(running->phone->command("ready"));
        running->phone->command("rumble 1 0");
        QVERIFY(running->rumble->wait(kWaitMs));
        QCOMPARE(running->phone->received(), QByteArray("A 2 7\nY\n"));
    }

    void rumbleLines()
    {
        auto running = startRunning();
        QVERIFY(running);
        for (const char *line : {"R 300 0", "R 70000 0", "R 1 2 3", "R -1 0", "R  1 2", "R +1 2", "R 1", "r 1 2",
                                 "R 65535 65535", "  R 5 6  ", "R 0 0"})
            QVERIFY(running->phone->command(QByteArray("say ") + line + "\\n"));
        QTRY_COMPARE_WITH_TIMEOUT(running->rumble->size(), 4, kWaitMs);
        QCOMPARE(rumbles(*running->rumble),
                 (QList<Rumble>{{300, 0}, {65535, 65535}, {5, 6}, {0, 0}}));
        QVERIFY(!running->bridge->isRumbleActive());

        running->phone->command("rumble 300 0");
        QTRY_COMPARE_WITH_TIMEOUT(running->rumble->size(), 5, kWaitMs);
        QVERIFY(running->bridge->isRumbleActive());

        // Stopping while it rumbles reports the motors off, once.
        running->rumble->clear();
        running->bridge->stop();
        QCOMPARE(rumbles(*running->rumble), (QList<Rumble>{{0, 0}}));
        QCOMPARE(running->bridge->step(), AndroidGamepadBridge::Step::Idle);
        running->bridge->stop();
        QCOMPARE(running->rumble->size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!running->phone->isRunning(), kWaitMs);
        QCOMPARE(running->failed->size(), 0);
    }

    void stopWithoutRumbleIsSilent()
    {
        auto running = startRunning();
        QVERIFY(running);
        running->bridge->stop();
        QCOMPARE(running->rumble->size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!running->phone->isRunning(), kWaitMs);
        QCOMPARE(running->failed->size(), 0);
        // A stopped bridge starts over from the beginning.
        running->adb.clearCalls();
        running->bridge->start();
        QTRY_VERIFY_WITH_TIMEOUT(running->phone->isRunning(), kWaitMs);
        QCOMPARE(running->adb.calls().size(), 3);
    }

    void phoneErrorThenExit()
    {
        auto running = startRunning();
        QVERIFY(running);
        KorvanTest::LogCapture log;
        QVERIFY(running->phone->command("fail"));
        QVERIFY(running->failed->wait(kWaitMs));
        QCOMPARE(running->failed->at(0).at(0).toString(), QString("bridge exited:  "));
        QCOMPARE(running->bridge->step(), AndroidGamepadBridge::Step::Idle);
        QTest::qWait(20);
        QCOMPARE(running->failed->size(), 1);

        const QStringList lines = log.lines();
        const qsizetype error =
            lines.indexOf("AndroidGamepadBridge device error \"PAD-1\" \"ERROR open /dev/uinput: Permission denied\"");
        const qsizetype failure = lines.indexOf("AndroidGamepadBridge failed \"PAD-1\" \"bridge exited:  \"");
        QVERIFY2(error >= 0 && failure > error, qPrintable(lines.join('\n')));
    }

    void exitKeepsUnreadOutputInTheReason()
    {
        auto running = startRunning();
        QVERIFY(running);
        QVERIFY(running->phone->command("say half a line"));
        QTest::qWait(50);
        QVERIFY(running->phone->command("say \\nmore"));
        QVERIFY(running->phone->command("exit 0"));
        QVERIFY(running->failed->wait(kWaitMs));
        QCOMPARE(running->failed->at(0).at(0).toString(), QString("bridge exited: more "));
    }

    // A reply that never ends its line is dropped once it fills the buffer,
    // and the lines after it still count.
    void overlongReplyIsDropped()
    {
        auto running = startRunning();
        QVERIFY(running);
        KorvanTest::LogCapture log;
        QVERIFY(running->phone->command("say " + QByteArray(5000, 'x')));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().join('\n').contains("AndroidGamepadBridge dropped an over-long line"),
                                 kWaitMs);
        QVERIFY(running->phone->command("say \\nR 1 2\\n"));
        QVERIFY(running->rumble->wait(kWaitMs));
        QCOMPARE(rumbles(*running->rumble), (QList<Rumble>{{1, 2}}));
    }

    void destroyingStopsTheProgram()
    {
        auto running = startRunning();
        QVERIFY(running);
        running->phone->command("rumble 9 9");
        QVERIFY(running->rumble->wait(kWaitMs));
        running->bridge.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!running->phone->isRunning(), kWaitMs);
    }
};

KORVAN_TEST_MAIN(TestAndroidGamepadBridge)

#include "tst_androidgamepadbridge.moc"
