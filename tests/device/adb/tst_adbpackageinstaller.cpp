#include "device/adb/AdbPackageInstaller.h"
#include "support/KorvanTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

namespace {

using Calls = QList<QStringList>;

struct Entry
{
    QString name;
    QByteArray content;
    bool link = false; // content is the link target
};

// Writes a zip archive with Python's zipfile, which can store names such as
// "../x" and Unix symbolic links that archiving tools refuse to make.
bool makeArchive(const QString &path, const QList<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &entry : entries)
        list.append(QJsonObject{{"name", entry.name}, {"content", QString::fromUtf8(entry.content)}, {"link", entry.link}});
    const QByteArray script = R"(
import json, stat, sys, zipfile
request = json.load(sys.stdin)
with zipfile.ZipFile(request["path"], "w") as archive:
    for entry in request["entries"]:
        info = zipfile.ZipInfo(entry["name"])
        info.create_system = 3
        mode = (stat.S_IFLNK | 0o777) if entry["link"] else (stat.S_IFREG | 0o644)
        info.external_attr = mode << 16
        archive.writestr(info, entry["content"])
)";
    QProcess python;
    python.start("python3", {"-c", QString::fromUtf8(script)});
    python.write(QJsonDocument(QJsonObject{{"path", path}, {"entries", list}}).toJson());
    python.closeWriteChannel();
    return python.waitForFinished(10000) && python.exitCode() == 0;
}

const QString kSerial = "R58M";

} // namespace

class TestAdbPackageInstaller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureMessages_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("not enough space wins")
            << "Failure [INSTALL_FAILED_INVALID_APK: Not enough space on the device]" << "INSTALL_FAILED_INSUFFICIENT_STORAGE";
        QTest::newRow("code with reason") << "Performing Streamed Install\nFailure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]"
                                          << "INSTALL_FAILED_VERSION_DOWNGRADE";
        QTest::newRow("bracketed reason") << "Failure [ -99 reason unknown ]" << "-99 reason unknown";
        QTest::newRow("error line") << "Performing Streamed Install\nadb: failed to install x.apk: Error: java.lang.Oops\n"
                                    << "adb: failed to install x.apk: Error: java.lang.Oops";
        QTest::newRow("runner failure line") << "\n[error] unzip command failed (exit code 9): cannot find zipfile"
                                             << "[error] unzip command failed (exit code 9): cannot find zipfile";
        QTest::newRow("whole reply") << "  something odd  " << "something odd";
    }
    void failureMessages()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QCOMPARE(installFailureMessage(reply), message);
    }

    void chosenMessages_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::newRow("first code wins") << "Failure [INSTALL_FAILED_A]" << "Failure [INSTALL_FAILED_B]" << "INSTALL_FAILED_A";
        QTest::newRow("second code") << "Error: weird" << "Failure [INSTALL_FAILED_B]" << "INSTALL_FAILED_B";
        QTest::newRow("first without code") << "Error: weird" << "Error: other" << "Error: weird";
        QTest::newRow("empty first") << "" << "Error: other" << "Error: other";
    }
    void chosenMessages()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QCOMPARE(chooseInstallFailureMessage(first, second), message);
    }

    void splitOrder()
    {
        QStringList names{"split_config.en.apk", "Base.apk", "config.xxhdpi.apk", "split_config.arm64_v8a.apk", "base_extra.apk"};
        std::sort(names.begin(), names.end(), apkInstallOrderLess);
        QCOMPARE(names, QStringList({"Base.apk", "base_extra.apk", "config.xxhdpi.apk", "split_config.arm64_v8a.apk",
                                     "split_config.en.apk"}));
    }

    void unsafeEntries()
    {
        QCOMPARE(unsafeArchiveEntries({"base.apk", "../evil.apk", "a/../../x", "/etc/passwd", "..\\win.apk", "a..b.apk",
                                       "Android/obb/com.x/main.obb"}),
                 QStringList({"../evil.apk", "a/../../x", "/etc/passwd", "..\\win.apk"}));
    }

    void plainApk_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");
        QTest::newRow("installed") << "Performing Streamed Install\nSuccess" << 0 << "";
        QTest::newRow("downgrade") << "Performing Streamed Install\nadb: failed to install /x: Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade]"
                                   << 1 << "INSTALL_FAILED_VERSION_DOWNGRADE";
        QTest::newRow("no space") << "Failure [not enough space]" << 0 << "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    }
    void plainApk()
    {
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(QString, result);
        QTemporaryDir dir;
        const QString apk = dir.filePath("error-reporter.apk");
        FakeAdb adb;
        adb.on({"-s", kSerial, "install"}, reply, exitCode);
        QCOMPARE(adbInstallApk(kSerial, apk), result);
        QCOMPARE(adb.calls(), Calls{QStringList({"-s", kSerial, "install", "-r", apk})});
    }

    void splitApksWithObbData()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("Game.Setup.XAPK");
        QVERIFY(makeArchive(archive, {{"split_config.en.apk", "en"},
                                      {"manifest.json", "{}"},
                                      {"base.apk", "base"},
                                      {"split_config.arm64_v8a.apk", "arm"},
                                      {"Android/obb/com.game/main.7.com.game.obb", "obb data"},
                                      {"Android/obb/com.game/.hidden", "x"}}));
        FakeAdb adb;
        adb.on({"-s", kSerial, "install-multiple"}, "Success");
        adb.on({"-s", kSerial, "shell"}, "");
        adb.on({"-s", kSerial, "push"}, "1 file pushed");
        QCOMPARE(adbInstallApk(kSerial, archive), "");

        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 3);
        const QStringList multiple = calls.at(0);
        QCOMPARE(multiple.mid(0, 4), QStringList({"-s", kSerial, "install-multiple", "-r"}));
        QCOMPARE(multiple.size(), 7);
        QCOMPARE(QFileInfo(multiple.at(4)).fileName(), "base.apk");
        QCOMPARE(QFileInfo(multiple.at(5)).fileName(), "split_config.arm64_v8a.apk");
        QCOMPARE(QFileInfo(multiple.at(6)).fileName(), "split_config.en.apk");
        QCOMPARE(calls.at(1), QStringList({"-s", kSerial, "shell", "mkdir -p '/sdcard/Android/obb/com.game'"}));
        QCOMPARE(calls.at(2).mid(0, 3), QStringList({"-s", kSerial, "push"}));
        QVERIFY(calls.at(2).at(3).endsWith("/Android/obb/com.game/main.7.com.game.obb"));
        QCOMPARE(calls.at(2).at(4), "/sdcard/Android/obb/com.game/main.7.com.game.obb");
        // The unpacked files are gone.
        QVERIFY(!QFileInfo::exists(multiple.at(4)));
    }

    void singleApkArchiveCopiesNoObb()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("tool.xapk");
        QVERIFY(makeArchive(archive, {{"com.tool.apk", "apk"}, {"Android/obb/com.tool/main.1.com.tool.obb", "obb"}}));
        FakeAdb adb;
        adb.on({"-s", kSerial, "install"}, "Success");
        QCOMPARE(adbInstallXapk(kSerial, archive), "");
        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).mid(0, 4), QStringList({"-s", kSerial, "install", "-r"}));
        QCOMPARE(QFileInfo(calls.at(0).at(4)).fileName(), "com.tool.apk");
    }

    // Entry names are the archive's own words: one that holds "error" is no failure.
    void entryNamesAreNotReplies()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("terror.xapk");
        QVERIFY(makeArchive(archive, {{"com.terrorgame.apk", "apk"}, {"Error_notes.txt", "x"}}));
        FakeAdb adb;
        adb.on({"-s", kSerial, "install"}, "Success");
        QCOMPARE(adbInstallXapk(kSerial, archive), "");
        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(QFileInfo(calls.at(0).at(4)).fileName(), "com.terrorgame.apk");
    }

    void archivesWithoutApks()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("empty.xapk");
        QVERIFY(makeArchive(archive, {{"manifest.json", "{}"}, {".hidden.apk", "x"}}));
        const QString broken = dir.filePath("broken.xapk");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a zip archive");
        file.close();
        FakeAdb adb;
        QCOMPARE(adbInstallXapk(kSerial, archive), "No APK files found");
        const QString message = adbInstallXapk(kSerial, broken);
        QVERIFY2(message.startsWith("[error] unzip command failed"), qPrintable(message));
        QVERIFY(adb.calls().isEmpty());
    }

    void sessionFallback()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("my game.v2.xapk");
        QVERIFY(makeArchive(archive, {{"base.apk", "0123456789"}, {"split_config.en.apk", "abc"}}));
        const QString staging = "/data/local/tmp/kv_xapk_my game";
        FakeAdb adb;
        adb.on({"-s", kSerial, "install-multiple"}, "adb: failed to create session\nError: unknown command", 1);
        adb.on({"-s", kSerial, "push"}, "1 file pushed");
        adb.on({"-s", kSerial, "shell", "pm", "install-create"}, "Success: created install session [1234]");
        adb.on({"-s", kSerial, "shell", "pm", "install-commit"}, "Success");
        adb.on({"-s", kSerial, "shell"}, "Success: streamed 10 bytes");
        QCOMPARE(adbInstallXapk(kSerial, archive), "");

        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 9);
        QCOMPARE(calls.at(1), QStringList({"-s", kSerial, "shell", "rm -rf '" + staging + "' && mkdir -p '" + staging + "'"}));
        QCOMPARE(calls.at(2).at(4), staging + "/base.apk");
        QCOMPARE(calls.at(3).at(4), staging + "/split_config.en.apk");
        QCOMPARE(calls.at(4), QStringList({"-s", kSerial, "shell", "pm", "install-create", "-r", "-S", "13"}));
        QCOMPARE(calls.at(5), QStringList({"-s", kSerial, "shell",
                                           "pm install-write -S 10 1234 'base.apk' '" + staging + "/base.apk'"}));
        QCOMPARE(calls.at(6), QStringList({"-s", kSerial, "shell",
                                           "pm install-write -S 3 1234 'split_config.en.apk' '" + staging + "/split_config.en.apk'"}));
        QCOMPARE(calls.at(7), QStringList({"-s", kSerial, "shell", "pm", "install-commit", "1234"}));
        QCOMPARE(calls.at(8), QStringList({"-s", kSerial, "shell", "rm -rf '" + staging + "'"}));
    }

    void sessionFallbackFailures_data()
    {
        QTest::addColumn<QString>("multiReply");
        QTest::addColumn<QString>("createReply");
        QTest::addColumn<int>("writeExit");
        QTest::addColumn<QString>("commitReply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("cleanup");
        const QString remove = "rm -rf '/data/local/tmp/kv_xapk_app'";
        QTest::newRow("no session id") << "Error: nope" << "Success: created install session" << 0 << "" << "Failed to parse install session id"
                                       << QStringList{remove};
        QTest::newRow("create fails") << "Error: nope" << "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]" << 0 << ""
                                      << "INSTALL_FAILED_INSUFFICIENT_STORAGE" << QStringList{remove};
        QTest::newRow("write fails") << "Error: nope" << "Success: created install session [77]" << 1 << ""
                                     << "Error: nope" << QStringList{"pm install-abandon 77", remove};
        QTest::newRow("commit fails, first code kept")
            << "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: signatures differ]" << "Success: created install session [77]" << 0
            << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]" << "INSTALL_FAILED_UPDATE_INCOMPATIBLE"
            << QStringList{"pm install-abandon 77", remove};
    }
    void sessionFallbackFailures()
    {
        QFETCH(QString, multiReply);
        QFETCH(QString, createReply);
        QFETCH(int, writeExit);
        QFETCH(QString, commitReply);
        QFETCH(QString, message);
        QFETCH(QStringList, cleanup);
        QTemporaryDir dir;
        const QString archive = dir.filePath("app.xapk");
        QVERIFY(makeArchive(archive, {{"base.apk", "b"}, {"split.apk", "s"}}));
        FakeAdb adb;
        adb.on({"-s", kSerial, "install-multiple"}, multiReply);
        adb.on({"-s", kSerial, "push"}, "1 file pushed");
        adb.on({"-s", kSerial, "shell", "pm", "install-create"}, createReply);
        adb.on({"-s", kSerial, "shell", "pm", "install-commit"}, commitReply);
        adb.on({"-s", kSerial, "shell", "pm install-write*"}, "", writeExit);
        adb.on({"-s", kSerial, "shell"}, "");
        QCOMPARE(adbInstallXapk(kSerial, archive), message);
        QStringList tail;
        const Calls calls = adb.calls();
        for (qsizetype i = calls.size() - cleanup.size(); i < calls.size(); ++i)
            tail << calls.at(i).value(3);
        QCOMPARE(tail, cleanup);
    }

    void unsafeEntriesStayInside()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString secret = outside.filePath("secret.apk");
        QFile secretFile(secret);
        QVERIFY(secretFile.open(QIODevice::WriteOnly));
        secretFile.write("private");
        secretFile.close();
        const QString escapeName = "korvan-escape-" + QUuid::createUuid().toString(QUuid::Id128) + ".apk";
        const QString archive = dir.filePath("app.xapk");
        QVERIFY(makeArchive(archive, {{"base.apk", "b"},
                                      {"split_config.en.apk", "s"},
                                      {"../" + escapeName, "escaped"},
                                      {"../../" + escapeName, "escaped"},
                                      {"linked.apk", secret.toUtf8(), true},
                                      {"Android/obb/com.app", outside.path().toUtf8(), true}}));
        FakeAdb adb;
        adb.on({"-s", kSerial, "install-multiple"}, "Success");
        QCOMPARE(adbInstallXapk(kSerial, archive), "");
        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).size(), 6);
        QCOMPARE(QFileInfo(calls.at(0).at(4)).fileName(), "base.apk");
        QCOMPARE(QFileInfo(calls.at(0).at(5)).fileName(), "split_config.en.apk");
        // Nothing landed next to the unpack folder or above it.
        const QString unpackParent = QFileInfo(QFileInfo(calls.at(0).at(4)).absolutePath()).absolutePath();
        QVERIFY(!QFileInfo::exists(unpackParent + "/" + escapeName));
        QVERIFY(!QFileInfo::exists(QFileInfo(unpackParent).absolutePath() + "/" + escapeName));
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"secret.apk"});
    }

    void writingThroughALinkIsRefused()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString archive = dir.filePath("app.xapk");
        QVERIFY(makeArchive(archive, {{"lib", outside.path().toUtf8(), true}, {"lib/base.apk", "b"}, {"lib/split.apk", "s"}}));
        FakeAdb adb;
        const QString message = adbInstallXapk(kSerial, archive);
        QVERIFY2(message.startsWith("[error] unzip command failed"), qPrintable(message));
        QVERIFY(QDir(outside.path()).isEmpty());
        QVERIFY(adb.calls().isEmpty());
    }
};

KORVAN_TEST_MAIN(TestAdbPackageInstaller)
#include "tst_adbpackageinstaller.moc"
