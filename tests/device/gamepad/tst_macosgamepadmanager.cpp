#include "VirtualGamepads.h"

#include "device/gamepad/GamepadAliasStore.h"
#include "device/gamepad/MacosGamepadInputAdapter.h"
#include "device/gamepad/MacosGamepadManager.h"
#include "platform/GameControllerFramework.h"
#include "platform/MacosSdlThread.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtCore/QVariantMap>
#include <QtTest/QSignalSpy>

namespace {

constexpr int kWaitMs = 10000;

QVariantMap entry(const MacosGamepadManager &manager, int index)
{
    return manager.gamepadList().value(index).toMap();
}

QString storedNickname(const QString &bindingKey)
{
    QSettings settings;
    return settings.value(QStringLiteral("gamepad_aliases/") + GamepadAliasStore::settingsKey(bindingKey)).toString();
}

// Refreshes and waits for the rebuilt list.
bool refreshed(MacosGamepadManager &manager)
{
    QSignalSpy changed(&manager, &MacosGamepadManager::gamepadStateChanged);
    manager.refreshConnectedGamepads();
    return !changed.isEmpty() || changed.wait(kWaitMs);
}

} // namespace

// The controller list against real SDL3 virtual gamepads, with the
// nicknames in the test's own settings store.
class TestMacosGamepadManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QSettings().remove(QStringLiteral("gamepad_aliases"));
    }

    void noControllerRebuildsAtOnce()
    {
        MacosGamepadManager manager;
        QSignalSpy changed(&manager, &MacosGamepadManager::gamepadStateChanged);
        manager.refreshConnectedGamepads();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager.gamepadCount(), 0);
        QVERIFY(!manager.hasGamepad());
        QVERIFY(manager.gamepadList().isEmpty());
    }

    void padsOfOneNameGetSdlKeysInOrder()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 first = pads.attach({});
        const qint64 second = pads.attach({});
        MacosGamepadManager manager;
        QVERIFY(refreshed(manager));
        QCOMPARE(manager.gamepadCount(), 2);
        QVERIFY(manager.hasGamepad());
        const QRegularExpression sdlKey(QStringLiteral("^sdl:[0-9a-f]{32}:1209:4b56:Korvan Test Pad$"));
        for (int index = 0; index < 2; ++index) {
            const QVariantMap pad = entry(manager, index);
            QCOMPARE(pad.value(QStringLiteral("index")).toInt(), index);
            QCOMPARE(pad.value(QStringLiteral("id")).toLongLong(), index == 0 ? first : second);
            QCOMPARE(pad.value(QStringLiteral("name")).toString(), QStringLiteral("Korvan Test Pad"));
            QVERIFY2(sdlKey.match(pad.value(QStringLiteral("bindingKey")).toString()).hasMatch(),
                     qPrintable(pad.value(QStringLiteral("bindingKey")).toString()));
            QCOMPARE(pad.value(QStringLiteral("nickname")).toString(), QString());
        }
    }

    void renameStoresTrimmedNicknameAndBlankRemovesIt()
    {
        KorvanTest::VirtualGamepads pads;
        const qint64 id = pads.attach({});
        MacosGamepadManager manager;
        QVERIFY(refreshed(manager));
        const QString key = entry(manager, 0).value(QStringLiteral("bindingKey")).toString();
        QSignalSpy changed(&manager, &MacosGamepadManager::gamepadStateChanged);

        manager.renameGamepad(id, QStringLiteral("  Pad "));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(entry(manager, 0).value(QStringLiteral("nickname")).toString(), QStringLiteral("Pad"));
        QCOMPARE(storedNickname(key), QStringLiteral("Pad"));

        manager.renameGamepad(id, QStringLiteral("   "));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(entry(manager, 0).value(QStringLiteral("nickname")).toString(), QString());
        QVERIFY(QSettings().childGroups().contains(QStringLiteral("gamepad_aliases")) == false);

        KorvanTest::LogCapture log;
        manager.renameGamepad(id + 1000, QStringLiteral("Ghost"));
        QCOMPARE(changed.size(), 2);
        QVERIFY(!log.lines().filter(QStringLiteral("MacosGamepadManager::renameGamepad - gamepad not found")).isEmpty());
        QVERIFY(QSettings().childGroups().contains(QStringLiteral("gamepad_aliases")) == false);
    }

    void nicknameSurvivesRestart_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain name") << QByteArray("Korvan Test Pad");
        QTest::newRow("name with a slash") << QByteArray("Korvan Pad A/B");
        QTest::newRow("name with a backslash and percent") << QByteArray("Korvan Pad\\100%");
    }
    void nicknameSurvivesRestart()
    {
        QFETCH(QByteArray, name);
        KorvanTest::VirtualGamepads pads;
        KorvanTest::VirtualGamepads::PadOptions padOptions;
        padOptions.name = name;
        const qint64 id = pads.attach(padOptions);
        {
            MacosGamepadManager manager;
            QVERIFY(refreshed(manager));
            manager.renameGamepad(id, QStringLiteral("Left hand"));
        }
        MacosGamepadManager restarted;
        QVERIFY(refreshed(restarted));
        QCOMPARE(entry(restarted, 0).value(QStringLiteral("name")).toString(), QString::fromUtf8(name));
        QCOMPARE(entry(restarted, 0).value(QStringLiteral("nickname")).toString(), QStringLiteral("Left hand"));
    }

    void onlyTheLatestRefreshIsApplied()
    {
        KorvanTest::VirtualGamepads pads;
        pads.attach({});
        MacosGamepadManager manager;
        QSignalSpy changed(&manager, &MacosGamepadManager::gamepadStateChanged);

        // Hold the SDL thread so that both enumerations queue up behind it.
        QSemaphore held;
        QSemaphore release;
        QObject blocker;
        blocker.moveToThread(pads.thread());
        QMetaObject::invokeMethod(&blocker, [&] {
            held.release();
            release.acquire();
        });
        QVERIFY(held.tryAcquire(1, kWaitMs));
        manager.refreshConnectedGamepads();
        manager.refreshConnectedGamepads();
        QCOMPARE(changed.size(), 0);
        release.release();

        QVERIFY(changed.wait(kWaitMs));
        // Both enumerations have finished and their answers are delivered.
        pads.run([] {});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager.gamepadCount(), 1);
        pads.run([&blocker] { blocker.moveToThread(nullptr); });
    }

    void sessionFollowsConnections()
    {
        KorvanTest::VirtualGamepads pads;
        MacosGamepadManager manager;
        QVERIFY(manager.beginSession());
        QVERIFY(manager.beginSession());
        manager.refreshConnectedGamepads();
        QCOMPARE(manager.gamepadCount(), 0);

        const qint64 id = pads.attach({});
        QTRY_COMPARE_WITH_TIMEOUT(manager.gamepadCount(), 1, kWaitMs);
        QCOMPARE(entry(manager, 0).value(QStringLiteral("id")).toLongLong(), id);
        pads.detach(id);
        QTRY_COMPARE_WITH_TIMEOUT(manager.gamepadCount(), 0, kWaitMs);
    }

    void connectAfterEndSessionRefreshesNothing()
    {
        KorvanTest::VirtualGamepads pads;
        MacosGamepadManager manager;
        manager.beginSession();
        const std::shared_ptr<GameControllerFramework> framework = GameControllerFramework::acquire();
        // Runs after the manager has queued its refresh for the connection.
        connect(framework.get(), &GameControllerFramework::controllerConnected, &manager, [&manager] {
            manager.endSession();
        });
        QSignalSpy connected(framework.get(), &GameControllerFramework::controllerConnected);
        QSignalSpy changed(&manager, &MacosGamepadManager::gamepadStateChanged);
        pads.attach({});
        QVERIFY(connected.wait(kWaitMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(manager.gamepadCount(), 0);
    }

    void managerAndAdapterShareOneSdlThread()
    {
        auto manager = std::make_unique<MacosGamepadManager>();
        auto adapter = std::make_unique<MacosGamepadInputAdapter>();
        std::shared_ptr<QThread> shared = acquireMacosSdlThread();
        const QPointer<QThread> thread(shared.get());
        QCOMPARE(thread->objectName(), QStringLiteral("MacosSdl"));
        QVERIFY(thread->isRunning());
        shared.reset();

        manager.reset();
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        adapter.reset();
        QVERIFY(!thread);
    }
};

KORVAN_TEST_MAIN(TestMacosGamepadManager)

#include "tst_macosgamepadmanager.moc"
