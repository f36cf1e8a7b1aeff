#include "device/adb/AdbPhoneOperations.h"
#include "support/KorvanTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QTemporaryDir>

namespace {

using Calls = QList<QStringList>;

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content = "data")
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

class TestAdbPhoneOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchApp_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("result");
        QTest::newRow("launched") << "com.example.game" << "Events injected: 1\n## Network stats: elapsed time=5ms"
                                  << "Events injected: 1\n## Network stats: elapsed time=5ms";
        QTest::newRow("package named with error words")
            << "com.error.failure" << "  bash arg: -p\n  bash arg: com.error.failure\nEvents injected: 1"
            << "bash arg: -p\n  bash arg: com.error.failure\nEvents injected: 1";
        QTest::newRow("no launcher activity")
            << "com.example.service" << "** No activities found to run, monkey aborted."
            << "[error] failed to open app com.example.service: ** No activities found to run, monkey aborted.";
        QTest::newRow("quote in name") << "it's" << "Events injected: 1" << "Events injected: 1";
    }
    void launchApp()
    {
        QFETCH(QString, package);
        QFETCH(QString, reply);
        QFETCH(QString, result);
        FakeAdb adb;
        adb.fallback(reply);
        QCOMPARE(adbLaunchApp(" R58M ", " " + package + " "), result);
        QCOMPARE(adb.calls(), Calls{QStringList({"-s", "R58M", "shell", "monkey", "-p", "'" + QString(package).replace("'", "'\\''") + "'",
                                                 "-c", "android.intent.category.LAUNCHER", "1"})});
    }

    void appOperationsCheckTheirArguments()
    {
        FakeAdb adb;
        QCOMPARE(adbLaunchApp("  ", "  "), "[error] adb serial is empty");
        QCOMPARE(adbLaunchApp("R58M", ""), "[error] app package name is empty");
        QCOMPARE(adbForceStopApp("", "com.a"), "[error] adb serial is empty");
        QCOMPARE(adbForceStopApp("R58M", " "), "[error] app package name is empty");
        QCOMPARE(adbUnroot(" "), "[error] Device serial is empty");
        QVERIFY(adbListPackages(" ").isEmpty());
        QVERIFY(adb.calls().isEmpty());
    }

    void forceStop()
    {
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "am", "force-stop", "'com.ok'"}, "");
        adb.on({"-s", "R58M", "shell", "am", "force-stop", "'com.gone'"}, "", 255, "error: device offline");
        QCOMPARE(adbForceStopApp("R58M", "com.ok"), "");
        QCOMPARE(adbForceStopApp("R58M", "com.gone"),
                 "[error] failed to force stop app com.gone: [error] adb command failed (exit code 255): error: device offline");
    }

    void listPackages_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("packages");
        QTest::newRow("sorted without duplicates")
            << "package:com.zeta\r\npackage:com.alpha\npackage:com.zeta\n\nnot a package\npackage:\n" << 0
            << QStringList{"com.alpha", "com.zeta"};
        QTest::newRow("case kept") << "package:b\npackage:B\npackage:a" << 0 << QStringList{"B", "a", "b"};
        QTest::newRow("runner failure") << "" << 1 << QStringList{};
    }
    void listPackages()
    {
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(QStringList, packages);
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "pm", "list", "packages"}, reply, exitCode);
        QCOMPARE(adbListPackages("R58M"), packages);
        QCOMPARE(adb.calls().size(), 1);
    }

    void pushAscii()
    {
        QTemporaryDir dir;
        const QString local = writeFile(dir, "error_report.txt");
        FakeAdb adb;
        adb.on({"-s", "R58M", "push", local, "/sdcard/"}, local + ": 1 file pushed, 0 skipped. 0.1 MB/s (4 bytes in 0.001s)");
        QVERIFY(adbPushFile("R58M", local, "/sdcard/"));
        QCOMPARE(adb.calls(), Calls{QStringList({"-s", "R58M", "push", local, "/sdcard/"})});
    }

    void pushFailsWithoutRetryForAsciiPaths()
    {
        QTemporaryDir dir;
        const QString local = writeFile(dir, "a.txt");
        FakeAdb adb;
        adb.on({"-s", "R58M", "push"}, "adb: error: failed to copy 'a.txt' to '/sdcard/x': remote Read-only file system");
        QVERIFY(!adbPushFile("R58M", local, "/sdcard/x"));
        QCOMPARE(adb.calls().size(), 1);
    }

    void pushMissingLocalFile()
    {
        FakeAdb adb;
        QVERIFY(!adbPushFile("R58M", "/no/such/file", "/sdcard/"));
        QVERIFY(adb.calls().isEmpty());
    }

    void pushRetriesThroughAnAsciiCopy_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("phonePath");
        QTest::addColumn<QString>("copyName");
        QTest::addColumn<QString>("target");
        QTest::newRow("folder target") << "r\u00e9sum\u00e9.pdf" << "/sdcard/Download/" << "korvan_adb_push.pdf"
                                       << "/sdcard/Download/r\u00e9sum\u00e9.pdf";
        QTest::newRow("file target, no suffix") << "\u6587\u4ef6" << "/sdcard/x.bin" << "korvan_adb_push"
                                                << "/sdcard/x.bin";
    }
    void pushRetriesThroughAnAsciiCopy()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, phonePath);
        QFETCH(QString, copyName);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString local = writeFile(dir, fileName, "payload");
        FakeAdb adb;
        adb.on({"-s", "R58M", "push", local}, "adb: error: cannot stat '" + local + "': No such file or directory");
        adb.on({"-s", "R58M", "push"}, "1 file pushed");
        QVERIFY(adbPushFile("R58M", local, phonePath));
        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).size(), 5);
        QCOMPARE(QFileInfo(calls.at(1).at(3)).fileName(), copyName);
        QCOMPARE(calls.at(1).at(4), target);
        // The staged copy is gone once the push is over.
        QVERIFY(!QFileInfo::exists(calls.at(1).at(3)));
    }

    void stagedPushFailure()
    {
        QTemporaryDir dir;
        const QString local = writeFile(dir, "\u00fc.txt");
        FakeAdb adb;
        adb.fallback("adb: error: failed to copy");
        QVERIFY(!adbPushFile("R58M", local, "/sdcard/"));
        QCOMPARE(adb.calls().size(), 2);
    }

    void pull_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ok");
        QTest::newRow("pulled") << "/sdcard/a: 1 file pulled" << 0 << true;
        QTest::newRow("adb wording with exit 0 counts as success") << "adb: error: remote object does not exist" << 0 << true;
        QTest::newRow("runner failure") << "" << 1 << false;
    }
    void pull()
    {
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(bool, ok);
        FakeAdb adb;
        adb.fallback(reply, exitCode);
        QCOMPARE(adbPullFile("R58M", "/sdcard/My File.txt", "/tmp/out.txt"), ok);
        QCOMPARE(adb.calls(), Calls{QStringList({"-s", "R58M", "pull", "/sdcard/My File.txt", "/tmp/out.txt"})});
    }

    void listFiles()
    {
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "ls", "-la", "'/sdcard/My Music'"},
               "total 24\n"
               "drwxrwx--x  4 root sdcard_rw 4096 2024-05-01 10:20 .\n"
               "drwxrwx--x 10 root sdcard_rw 4096 2024-05-01 10:20 ..\n"
               "drwxrwx--x  2 root sdcard_rw 4096 2024-05-02 11:00 Albums\n"
               "-rw-rw----  1 root sdcard_rw 1234567 2024-05-03 12:30 my  song.mp3\n"
               "lrwxrwxrwx  1 root root        21 2024-05-03 12:30 link -> /sdcard\n"
               "-rw-rw----  1 root sdcard_rw ?  2024-05-03 12:31 odd.bin\n"
               "crw-rw-rw-  1 root root    1, 3 2024-05-03 12:31 null\n");
        const QList<RemoteFileInfo> files = adbListFiles("R58M", "/sdcard/My Music");
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0).name, "Albums");
        QVERIFY(files.at(0).isDir);
        QCOMPARE(files.at(0).size, -1);
        QCOMPARE(files.at(0).modified, "2024-05-02 11:00");
        QCOMPARE(files.at(1).name, "my  song.mp3");
        QVERIFY(!files.at(1).isDir);
        QCOMPARE(files.at(1).size, 1234567);
        QCOMPARE(files.at(2).name, "odd.bin");
        QCOMPARE(files.at(2).size, -1);
    }

    void listFilesFailure()
    {
        FakeAdb adb;
        adb.fallback("", 1);
        QVERIFY(adbListFiles("R58M", "/x").isEmpty());
    }

    void simpleCommands_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("reboot") << 0 << QStringList{"-s", "R58M", "reboot"};
        QTest::newRow("reverse") << 1 << QStringList{"-s", "R58M", "reverse", "localabstract:scrcpy_1a2b3c4d", "tcp:27183"};
        QTest::newRow("remove reverse") << 2 << QStringList{"-s", "R58M", "reverse", "--remove", "localabstract:scrcpy_1a2b3c4d"};
        QTest::newRow("forward") << 3 << QStringList{"-s", "R58M", "forward", "tcp:9317", "tcp:9318"};
        QTest::newRow("remove forward") << 4 << QStringList{"-s", "R58M", "forward", "--remove", "tcp:9317"};
    }
    void simpleCommands()
    {
        QFETCH(int, operation);
        QFETCH(QStringList, arguments);
        const auto run = [operation] {
            switch (operation) {
            case 0: return adbReboot("R58M");
            case 1: return adbReverse("R58M", "scrcpy_1a2b3c4d", 27183);
            case 2: return adbRemoveReverse("R58M", "scrcpy_1a2b3c4d");
            case 3: return adbForward("R58M", 9317, 9318);
            default: return adbRemoveForward("R58M", 9317);
            }
        };
        {
            FakeAdb adb;
            adb.on(arguments, "27183", 0, {}, 0);
            QVERIFY(run());
            QCOMPARE(adb.calls(), Calls{arguments});
        }
        {
            FakeAdb adb;
            adb.on(arguments, "", 1, "adb: error: more than one device/emulator");
            QVERIFY(!run());
        }
        {
            FakeAdb adb;
            adb.on(arguments, "error: closed");
            QVERIFY(!run());
        }
    }

    void powerOff_data()
    {
        QTest::addColumn<QString>("qemu");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("ok");
        QTest::newRow("phone") << "" << "" << 0 << QStringList{"-s", "R58M", "shell", "reboot", "-p"} << true;
        QTest::newRow("emulator") << "1" << "OK" << 0 << QStringList{"-s", "R58M", "emu", "kill"} << true;
        QTest::newRow("phone fails") << "0" << "" << 1 << QStringList{"-s", "R58M", "shell", "reboot", "-p"} << false;
    }
    void powerOff()
    {
        QFETCH(QString, qemu);
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(QStringList, second);
        QFETCH(bool, ok);
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "getprop", "ro.kernel.qemu"}, qemu);
        adb.on(second, reply, exitCode);
        QCOMPARE(adbPowerOff("R58M"), ok);
        QCOMPARE(adb.calls(), Calls({QStringList{"-s", "R58M", "shell", "getprop", "ro.kernel.qemu"}, second}));
    }

    void unroot()
    {
        FakeAdb adb;
        adb.fallback("adbd not running as root");
        QCOMPARE(adbUnroot(" R58M "), "adbd not running as root");
        QCOMPARE(adb.calls(), Calls{QStringList({"-s", "R58M", "unroot"})});
    }

    void wallpaper()
    {
        QTemporaryDir dir;
        const QString image = writeFile(dir, "sunset.png");
        const QStringList push{"-s", "R58M", "push", image, "/data/local/tmp/wallpaper_quillstead.png"};
        const QStringList chooser{"-s", "R58M", "shell", "am", "start", "-a", "android.intent.action.ATTACH_DATA",
                                  "-c", "android.intent.category.DEFAULT", "-d",
                                  "file:///data/local/tmp/wallpaper_quillstead.png", "-t", "image/*",
                                  "--grant-read-uri-permission"};
        {
            FakeAdb adb;
            adb.on(push, "1 file pushed");
            adb.on(chooser, "Error: Activity not started", 1);
            QVERIFY(adbSetWallpaper("R58M", image));
            QCOMPARE(adb.calls(), Calls({push, chooser}));
        }
        {
            FakeAdb adb;
            adb.on(push, "", 1, "adb: error: no space");
            QVERIFY(!adbSetWallpaper("R58M", image));
            QCOMPARE(adb.calls(), Calls{push});
        }
    }
};

KORVAN_TEST_MAIN(TestAdbPhoneOperations)
#include "tst_adbphoneoperations.moc"
