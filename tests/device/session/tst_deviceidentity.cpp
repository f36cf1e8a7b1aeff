// ADB identity against the fake adb and the phone stand-in: the check of the
// adb shell's user at each video connection and what it allows (clipboard
// messages reach the phone only when the shell is the shell package's user),
// the root warning and the user's answer to it, turning adb root off, the
// messages for refused text input, and the agent tunnel restore.

#include "support/PhoneSession.h"
#include "app/KorvanLogging.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/control/ControlMsg.h"
#include "device/control/Controller.h"
#include "device/session/AndroidAgentLocalBackend.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

namespace {

using namespace DeviceTest;

const QStringList kIdArgs{"-s", kSerial, "shell", "id", "-u"};
const QStringList kShellPackageArgs{"-s", kSerial, "shell", "pm", "list", "packages", "-U", "com.android.shell"};

ADBShellIdentity identity(int callerUid, int shellPackageUid, bool succeeded = true)
{
    ADBShellIdentity id;
    id.probeSucceeded = succeeded;
    id.callerUid = callerUid;
    id.shellPackageUid = shellPackageUid;
    return id;
}

struct IdentityFlags
{
    bool root;
    bool clipboard;
    bool warning;
};

IdentityFlags flags(const Device &device)
{
    return {device.adbRootDetected(), device.clipboardControlAvailable(), device.adbRootWarningPending()};
}

bool operator==(const IdentityFlags &a, const IdentityFlags &b)
{
    return a.root == b.root && a.clipboard == b.clipboard && a.warning == b.warning;
}

char *toString(const IdentityFlags &f)
{
    return qstrdup(qPrintable(QStringLiteral("root=%1 clipboard=%2 warning=%3").arg(f.root).arg(f.clipboard).arg(f.warning)));
}

int setClipboardMessages(const FakeScrcpyPhone &phone)
{
    int count = 0;
    for (const QJsonObject &message : phone.controlMessages())
        count += message.value("type").toInt() == int(ControlMsgType::SetClipboard) ? 1 : 0;
    return count;
}

// Restores "no agent" after a test that installed a scripted one.
struct PreparerGuard
{
    explicit PreparerGuard(KorvanZizo::AndroidAgentLocalBackendPreparer preparer)
    {
        KorvanZizo::setAndroidAgentLocalBackendPreparer(std::move(preparer));
    }
    ~PreparerGuard() { KorvanZizo::setAndroidAgentLocalBackendPreparer({}); }
};

} // namespace

Q_DECLARE_METATYPE(IdentityFlags)

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void cleanup() { settleDeviceWork(); }

    // The check at the video connection of a real session: what the phone's
    // answers allow, told to the Controller, so a clipboard message reaches
    // the phone only when the shell runs as the shell package's user.
    void probeAtVideoConnection_data()
    {
        QTest::addColumn<QString>("idReply");
        QTest::addColumn<QString>("packageReply");
        QTest::addColumn<IdentityFlags>("expected");
        QTest::newRow("shell user") << "2000\n" << "package:com.android.shell uid:2000\n"
                                    << IdentityFlags{false, true, false};
        QTest::newRow("root") << "0\n" << "package:com.android.shell uid:2000\n" << IdentityFlags{true, false, true};
        QTest::newRow("another user") << "2000\n" << "package:com.android.shell uid:10034\n"
                                      << IdentityFlags{false, false, false};
        QTest::newRow("unreadable") << "/system/bin/sh: id: inaccessible or not found\n" << ""
                                    << IdentityFlags{false, false, false};
    }
    void probeAtVideoConnection()
    {
        QFETCH(QString, idReply);
        QFETCH(QString, packageReply);
        QFETCH(IdentityFlags, expected);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        adb.on(kIdArgs, idReply);
        adb.on(kShellPackageArgs, packageReply);
        KorvanTest::LogCapture log;
        QVERIFY(session.mirror());
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "probeSucceeded="), 1, kWaitMs);
        QCOMPARE(flags(device), expected);
        QCOMPARE(device.controller()->clipboardAllowed(), expected.clipboard);
        QCOMPARE(adb.calls().count(kIdArgs), 1);

        ControlMsg message(ControlMsgType::SetClipboard);
        message.setClipboard("from the desktop", false, 0);
        QCOMPARE(device.controller()->sendControlMessage(message, false, false), expected.clipboard);
        device.controller()->resetVideo();
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("videoReset").isEmpty(), kWaitMs);
        QCOMPARE(setClipboardMessages(phone), expected.clipboard ? 1 : 0);

        // A new start withdraws the clipboard until that session's check.
        QSignalSpy compatibility(&device, &Device::adbCompatibilityChanged);
        device.stopScrcpySession();
        device.startScrcpySession();
        QVERIFY(!device.clipboardControlAvailable());
        QCOMPARE(compatibility.size(), expected.clipboard ? 1 : 0);
        device.stopScrcpySession();
    }

    // The root warning and the user's answer: once the user chose to go on
    // with root, no later check raises it again.
    void rootWarningAnswered()
    {
        FakeAdb adb;
        addPackageList(adb);
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy changed(&device, &Device::adbCompatibilityChanged);
        device.applyAdbShellIdentity(identity(0, 2000));
        QCOMPARE(flags(device), (IdentityFlags{true, false, true}));
        QCOMPARE(changed.size(), 1);
        device.applyAdbShellIdentity(identity(0, 2000));
        QCOMPARE(changed.size(), 1);

        device.continueWithAdbRoot();
        QCOMPARE(flags(device), (IdentityFlags{true, false, false}));
        QCOMPARE(changed.size(), 2);
        device.continueWithAdbRoot();
        QCOMPARE(changed.size(), 2);
        device.applyAdbShellIdentity(identity(0, 2000));
        QCOMPARE(flags(device), (IdentityFlags{true, false, false}));
        QCOMPARE(changed.size(), 2);

        // A failed check clears everything it had found.
        device.applyAdbShellIdentity(identity(-1, -1, false));
        QCOMPARE(flags(device), (IdentityFlags{false, false, false}));
        QCOMPARE(changed.size(), 3);
    }

    // A video connection while a slow check runs starts no second one; the
    // answer of a check whose session has gone is dropped.
    void slowProbeRunsOnce()
    {
        FakeAdb adb;
        addPackageList(adb);
        adb.on(kIdArgs, "0\n", 0, {}, 800);
        adb.on(kShellPackageArgs, "package:com.android.shell uid:2000\n");
        Device device(nullptr, nullptr, kSerial);
        KorvanTest::LogCapture log;
        device.handleVideoSocketConnected();
        device.handleVideoSocketConnected();
        QCOMPARE(logLinesWith(log, "ADB shell compatibility probe already running"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "ADB shell compatibility probe result ignored"), 1, kWaitMs);
        QCOMPARE(adb.calls().count(kIdArgs), 1);
        QVERIFY(!device.adbRootDetected());

        // Once it has ended, the next video connection checks again.
        device.handleVideoSocketConnected();
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "ADB shell compatibility probe result ignored"), 2, kWaitMs);
        QCOMPARE(adb.calls().count(kIdArgs), 2);
    }

    // Turning adb root off: "unroot", then waiting for the phone unless adbd
    // refused; either way the session starts again. Success clears the
    // identity; failure marks root as answered so no warning comes back.
    void turnRootOff_data()
    {
        QTest::addColumn<QString>("unrootReply");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<QVariantList>("message");
        QTest::addColumn<IdentityFlags>("after");
        const QVariantList failure{"This device could not turn off ADB Root automatically. Disable ADB Root in "
                                   "Developer options, then reconnect the device.",
                                   "error", 8000};
        QTest::newRow("turned off") << "restarting adbd as non root\n" << true
                                    << QVariantList{"ADB Root was turned off. Reconnecting the device.", "success", 4000}
                                    << IdentityFlags{false, false, false};
        QTest::newRow("production build") << "adbd CANNOT run as NON root in production builds\n" << false << failure
                                          << IdentityFlags{true, false, false};
    }
    void turnRootOff()
    {
        QFETCH(QString, unrootReply);
        QFETCH(bool, waits);
        QFETCH(QVariantList, message);
        QFETCH(IdentityFlags, after);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        adb.on({"-s", kSerial, "unroot"}, unrootReply, 0, {}, 500);
        adb.on({"-s", kSerial, "wait-for-device"}, "");
        adb.on(kIdArgs, "0\n");
        adb.on(kShellPackageArgs, "package:com.android.shell uid:2000\n");
        KorvanTest::LogCapture log;
        QVERIFY(session.mirror());
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "probeSucceeded="), 1, kWaitMs);
        QVERIFY(device.adbRootWarningPending());
        QSignalSpy recovering(&device, &Device::adbRootRecoveryRunningChanged);
        QSignalSpy messages(&device, &Device::deviceMessage);

        device.disableAdbRootAndReconnect();
        QVERIFY(device.adbRootRecoveryRunning());
        QVERIFY(!device.running());
        device.disableAdbRootAndReconnect();
        // A server end while the phone's adbd restarts is no disappearance.
        device.handleServerStopped(0, QProcess::NormalExit);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWaitMs);
        QCOMPARE(messages.first(), message);
        QVERIFY(!device.adbRootRecoveryRunning());
        QCOMPARE(recovering.size(), 2);
        QCOMPARE(flags(device), after);
        QCOMPARE(adb.calls().count(QStringList{"-s", kSerial, "unroot"}), 1);
        QCOMPARE(adb.calls().count(QStringList{"-s", kSerial, "wait-for-device"}), waits ? 1 : 0);
        QCOMPARE(adb.calls().count(QStringList{"devices", "-l"}), 0);

        // The new session checks the phone again; this phone still runs adb
        // as root, and the answer after a failure still holds.
        QVERIFY(device.running());
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "probeSucceeded="), 2, kWaitMs);
        QCOMPARE(phone.events("started").size(), 2);
        QCOMPARE(device.adbRootWarningPending(), waits);
        device.stopScrcpySession();
    }

    // Refused text input becomes a message naming the reason; the
    // Controller's refusal reaches it through the connection made when the
    // control connection came.
    void textInputRejections_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("clipboard") << "device.clipboard_unavailable"
                                   << "ADB is running as root. Clipboard control is unavailable until ADB Root is "
                                      "turned off.";
        QTest::newRow("unicode") << "device.text_input_unicode_unsupported"
                                 << "ADB is running as root. Unicode text input is unavailable until ADB Root is "
                                    "turned off.";
        QTest::newRow("other") << "device.control_channel_disconnected"
                               << "The device control connection was interrupted. Please reconnect the device and "
                                  "try again.";
    }
    void textInputRejections()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QVERIFY(session.mirror());
        QSignalSpy messages(&device, &Device::deviceMessage);
        Q_EMIT device.controller()->textInputRejected(code);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first(), (QVariantList{text, "error", 5000}));
        device.stopScrcpySession();
    }

    // The agent's tunnel: restored on the pool at each video connection, one
    // at a time, a failure only logged; without an agent nothing runs.
    void agentTunnelRestore()
    {
        FakeAdb adb;
        addPackageList(adb);
        Device device(nullptr, nullptr, kSerial);
        KorvanTest::LogCapture log;
        device.handleVideoSocketConnected();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::processEvents();

        QMutex lock;
        QStringList serials;
        bool offMainThread = true;
        QSemaphore release;
        auto status = KorvanZizo::AndroidAgentLocalBackendResult::Failed;
        PreparerGuard guard([&](const QString &serial) {
            {
                QMutexLocker locker(&lock);
                serials << serial;
                offMainThread = offMainThread && QThread::currentThread() != qApp->thread();
            }
            release.acquire();
            const bool failed = status == KorvanZizo::AndroidAgentLocalBackendResult::Failed;
            return KorvanZizo::AndroidAgentLocalBackendResult{status, failed ? "adb reverse refused" : ""};
        });
        device.handleVideoSocketConnected();
        device.handleVideoSocketConnected();
        release.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "Android Agent local backend bridge restore failed"), 1, kWaitMs);
        QVERIFY(log.lines().filter("restore failed").first().contains("adb reverse refused"));
        QCOMPARE(serials, QStringList{kSerial});
        QVERIFY(offMainThread);

        status = KorvanZizo::AndroidAgentLocalBackendResult::Ready;
        device.handleVideoSocketConnected();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QTRY_COMPARE(serials.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(logLinesWith(log, "Android Agent local backend bridge restore failed"), 1);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
