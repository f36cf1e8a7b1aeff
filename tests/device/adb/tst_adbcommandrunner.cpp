#include "app/AppConfig.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbTestSupport.h"
#include "support/KorvanTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

using AdbTest::LimitsGuard;

class TestAdbCommandRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theShippedAdbIsTheFake()
    {
        QVERIFY(QFileInfo(AppConfig::adbPath()).isExecutable());
    }

    void timeLimitSelection_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("push default") << QStringList{"-s", "R58M", "push", "/tmp/a", "/sdcard/a"} << 0 << 300000;
        QTest::newRow("push given") << QStringList{"-s", "R58M", "push", "/tmp/a", "/sdcard/a"} << 10000 << 10000;
        QTest::newRow("pull") << QStringList{"-s", "R58M", "pull", "/sdcard/a", "/tmp/a"} << -1 << 300000;
        QTest::newRow("install") << QStringList{"-s", "R58M", "install", "-r", "a.apk"} << -1 << 300000;
        QTest::newRow("install-multiple") << QStringList{"-s", "R58M", "install-multiple", "-r", "a.apk"} << 0 << 300000;
        QTest::newRow("push inside a path") << QStringList{"-s", "R58M", "shell", "ls", "/sdcard/push"} << 0 << 30000;
        QTest::newRow("Push in capitals") << QStringList{"-s", "R58M", "Push"} << 0 << 30000;
        QTest::newRow("plain") << QStringList{"devices", "-l"} << -1 << 30000;
        QTest::newRow("given") << QStringList{"devices", "-l"} << 10000 << 10000;
    }
    void timeLimitSelection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, timeoutMs);
        QFETCH(int, expected);
        QCOMPARE(adbCommandTimeLimit(arguments, timeoutMs), expected);
    }

    void adbReplies_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("success trimmed") << "  1080x2400 \n" << "" << 0 << "1080x2400";
        QTest::newRow("stderr only on success") << "" << "* daemon started\n" << 0 << "";
        QTest::newRow("stderr only on failure") << "" << " error: device 'R58M' not found \n" << 1
                                                << "[error] adb command failed (exit code 1): error: device 'R58M' not found";
        QTest::newRow("both streams") << "partial\n" << "adb: error: failed\n" << 2
                                      << "[error] adb command failed (exit code 2): partial; adb: error: failed";
        QTest::newRow("nothing written") << "" << "" << 1 << "[error] adb command failed (exit code 1): unknown error";
        QTest::newRow("utf-8") << "Galaxy \u00e9t\u00e9" << "" << 0 << "Galaxy \u00e9t\u00e9";
    }
    void adbReplies()
    {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "wm", "size"}, out, exitCode, err);
        QCOMPARE(runAdbCommand({"-s", "R58M", "shell", "wm", "size"}), expected);
        QCOMPARE(adb.calls(), QList<QStringList>{QStringList({"-s", "R58M", "shell", "wm", "size"})});
    }

    void argumentsPassUnchanged()
    {
        FakeAdb adb;
        adb.fallback("ok");
        const QStringList arguments{"-s", "192.168.1.20:5555", "push", "/tmp/my file's $HOME \"x\".txt", "/sdcard/"};
        QCOMPARE(runAdbCommand(arguments), "ok");
        QCOMPARE(adb.calls().value(0), arguments);
    }

    void defaultLimitExpires()
    {
        LimitsGuard limits(AdbTimeLimits{.defaultMs = 1000, .transferMs = 4000});
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell"}, "late", 0, {}, 2500);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runAdbCommand({"-s", "R58M", "shell", "sleep"}), "[error] adb command timed out after 1 seconds");
        QVERIFY(timer.elapsed() < 2400);
    }

    void transferLimitApplies()
    {
        LimitsGuard limits(AdbTimeLimits{.defaultMs = 300, .transferMs = 5000});
        FakeAdb adb;
        adb.on({"-s", "R58M", "push"}, "/tmp/a: 1 file pushed", 0, {}, 600);
        QCOMPARE(runAdbCommand({"-s", "R58M", "push", "/tmp/a", "/sdcard/a"}), "/tmp/a: 1 file pushed");
        // An explicit limit wins over the transfer limit.
        QCOMPARE(runAdbCommand({"-s", "R58M", "push", "/tmp/a", "/sdcard/a"}, 200),
                 "[error] adb command timed out after 0 seconds");
    }

    void toolReplies()
    {
        FakeAdb adb;
        adb.on({"tool"}, "out\n", 0, "err\n");
        adb.on({"broken"}, "out ", 3, " err");
        adb.on({"quiet"}, "", 4);
        adb.on({"slow"}, "", 0, {}, 3000);
        const QString program = AppConfig::adbPath();
        QCOMPARE(runToolCommand(program, {"tool"}, 5000), "out\nerr");
        QCOMPARE(runToolCommand(program, {"broken"}, 5000),
                 QString("[error] %1 command failed (exit code 3): out  err").arg(program));
        QCOMPARE(runToolCommand(program, {"quiet"}, 5000), QString("[error] %1 command failed (exit code 4): ").arg(program));
        QCOMPARE(runToolCommand(program, {"slow"}, 1000), QString("[error] %1 command timed out after 1 seconds").arg(program));
    }

    void programsThatDoNotStart()
    {
        const QString reply = runToolCommand("korvan-no-such-program", {"-v"}, 5000);
        QVERIFY2(reply.startsWith("[error] failed to start korvan-no-such-program: "), qPrintable(reply));
        QVERIFY(reply.size() > QString("[error] failed to start korvan-no-such-program: ").size());
    }

    void failureTests_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("echoed");
        QTest::addColumn<bool>("looksFailed");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("success") << "Success" << QStringList{} << false << false;
        QTest::newRow("capital ERROR") << "ERROR: something" << QStringList{} << true << false;
        QTest::newRow("install failure") << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]" << QStringList{} << true << false;
        QTest::newRow("runner failure") << "[error] adb command timed out after 30 seconds" << QStringList{} << true << true;
        QTest::newRow("adb error") << "adb: error: failed to copy" << QStringList{} << true << true;
        QTest::newRow("echoed package") << "Events injected: 1\n// cmp=com.error.failure/.Main"
                                        << QStringList{"com.error.failure"} << false << false;
        QTest::newRow("echoed path") << "/tmp/error_report.txt: 1 file pushed, 0 skipped."
                                     << QStringList{"/tmp/error_report.txt", "/sdcard/"} << false << false;
        QTest::newRow("echo does not hide a failure") << "adb: error: failed to stat /tmp/error.txt"
                                                      << QStringList{"/tmp/error.txt"} << true << true;
    }
    void failureTests()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, echoed);
        QFETCH(bool, looksFailed);
        QFETCH(bool, hasError);
        QCOMPARE(adbOutputLooksFailed(reply, echoed), looksFailed);
        QCOMPARE(adbReplyHasError(reply, echoed), hasError);
    }

    void shellQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "com.example.app" << "'com.example.app'";
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("space") << "/sdcard/My Files" << "'/sdcard/My Files'";
        QTest::newRow("single quote") << "it's" << "'it'\\''s'";
        QTest::newRow("expansions") << "$(reboot); `id` \"$HOME\" *" << "'$(reboot); `id` \"$HOME\" *'";
    }
    void shellQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(adbShellQuote(value), quoted);
    }

    void shellCommandLine()
    {
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "mkdir -p '/sdcard/a b'"}, "");
        adb.on({"-s", "R58M", "shell", "rm -rf '/x'"}, "rm: /x: Permission denied", 1);
        QVERIFY(adbShell("R58M", "mkdir -p '/sdcard/a b'"));
        QVERIFY(!adbShell("R58M", "rm -rf '/x'"));
        QVERIFY(!adbShell("R58M", "unknown"));
        QCOMPARE(adb.calls().value(0), QStringList({"-s", "R58M", "shell", "mkdir -p '/sdcard/a b'"}));
    }
};

KORVAN_TEST_MAIN(TestAdbCommandRunner)
#include "tst_adbcommandrunner.moc"
