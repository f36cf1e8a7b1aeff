// A phone's apps, scripts and files against the fake adb: installs and
// uploads without a control connection, folder listings and downloads with
// their answers, and AutoJS scripts on the phone's AutoJS host stand-in.

#include "DeviceControlLink.h"

#include "app/AppConfig.h"
#include "macro/Autojs.h"
#include "support/AutoJsHostStandIn.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kSerial[] = "R58M30FILES";
const int kWaitMs = KorvanTest::scaledMs(10000);

// A real "ls -la" of a phone folder: the total line, "." and "..", a
// symbolic link, a name with spaces and a folder.
constexpr char kListing[] = "total 24\n"
                            "drwxrwx--x  4 root sdcard_rw 3488 2024-05-02 09:13 .\n"
                            "drwxrwx--x 41 root sdcard_rw 3488 2024-04-30 18:02 ..\n"
                            "lrwxrwxrwx  1 root root        21 2024-05-01 10:00 latest -> holiday photo.jpg\n"
                            "-rw-rw----  1 u0_a12 sdcard_rw 48213 2024-05-01 10:00 holiday photo.jpg\n"
                            "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-05-02 09:13 Camera\n";

QStringList listCall(const QString &folder)
{
    return {"-s", kSerial, "shell", "ls", "-la", "'" + folder + "'"};
}

QList<QVariant> message(const QString &text, const QString &type, int timeout)
{
    return {text, type, timeout};
}

struct Phone
{
    FakeAdb adb;
    Device device{nullptr, nullptr, kSerial};
    DeviceControlLink link{device};
};

} // namespace

class TestDeviceFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without a control connection every operation answers at once and
    // starts nothing on the phone.
    void withoutAControlConnection()
    {
        Phone phone;
        phone.adb.fallback(QString());
        QSignalSpy messages(&phone.device, &Device::deviceMessage);
        QSignalSpy status(&phone.device, &Device::apkInstallStatus);
        QSignalSpy result(&phone.device, &Device::apkInstallResult);
        QSignalSpy lists(&phone.device, &Device::fileListReady);
        QSignalSpy pulls(&phone.device, &Device::pullFileFinished);
        // The package list every new phone reads.
        QTRY_COMPARE_WITH_TIMEOUT(phone.adb.calls().size(), 1, kWaitMs);
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        phone.adb.clearCalls();

        phone.device.installAPK(QStringLiteral("/tmp/app.apk"));
        QCOMPARE(messages.takeFirst(), message("Not Connected", "error", 2000));
        phone.device.uploadFile(QStringLiteral("/tmp/notes.txt"));
        QCOMPARE(messages.takeFirst(), message("Not Connected", "error", 5000));
        phone.device.listFiles(QStringLiteral("/sdcard/Docs"));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first(), (QList<QVariant>{QVariantList(), QStringLiteral("/sdcard/Docs")}));
        phone.device.pullFile(QStringLiteral("/sdcard/a.txt"), QStringLiteral("/tmp/a.txt"));
        QCOMPARE(messages.takeFirst(), message("Not Connected", "error", 5000));
        QCOMPARE(pulls.size(), 1);
        QCOMPARE(pulls.first(), (QList<QVariant>{false, QStringLiteral("/sdcard/a.txt")}));
        phone.device.runAutojs(QStringLiteral("/tmp/script.js"));
        phone.device.stopAutojs();

        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QVERIFY(messages.isEmpty());
        QVERIFY(status.isEmpty());
        QVERIFY(result.isEmpty());
        QCOMPARE(phone.adb.calls(), QList<QStringList>());
    }

    // A listing keeps files and folders in order; links, "." and ".." go.
    void aListingGivesFilesAndFolders()
    {
        Phone phone;
        phone.adb.on(listCall("/sdcard/DCIM"), kListing);
        phone.adb.on(listCall("/sdcard/Empty"), "total 0\n");
        phone.adb.fallback(QString());
        QVERIFY(phone.link.open());
        QSignalSpy lists(&phone.device, &Device::fileListReady);

        phone.device.listFiles(QStringLiteral("/sdcard/DCIM"));
        phone.device.listFiles(QStringLiteral("/sdcard/Empty"));
        QVERIFY(lists.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 2, kWaitMs);

        QMap<QString, QVariantList> byPath;
        for (const QList<QVariant> &answer : lists)
            byPath.insert(answer.at(1).toString(), answer.at(0).toList());
        QCOMPARE(byPath.value("/sdcard/Empty"), QVariantList());
        const QVariantList files = byPath.value("/sdcard/DCIM");
        QCOMPARE(files.size(), 2);
        const QVariantMap photo = files.at(0).toMap();
        QCOMPARE(photo.value("name").toString(), QStringLiteral("holiday photo.jpg"));
        QCOMPARE(photo.value("isDir").toBool(), false);
        QCOMPARE(photo.value("size").toLongLong(), 48213);
        QCOMPARE(photo.value("modified").toString(), QStringLiteral("2024-05-01 10:00"));
        const QVariantMap camera = files.at(1).toMap();
        QCOMPARE(camera.value("name").toString(), QStringLiteral("Camera"));
        QCOMPARE(camera.value("isDir").toBool(), true);
        QCOMPARE(camera.value("size").toLongLong(), -1);
    }

    // A folder adb cannot list answers like an empty one.
    void anUnlistableFolderIsEmpty()
    {
        Phone phone;
        phone.adb.on(listCall("/data"), QString(), 1, "ls: /data: Permission denied\n");
        phone.adb.fallback(QString());
        QVERIFY(phone.link.open());
        QSignalSpy lists(&phone.device, &Device::fileListReady);
        phone.device.listFiles(QStringLiteral("/data"));
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, kWaitMs);
        QCOMPARE(lists.first(), (QList<QVariant>{QVariantList(), QStringLiteral("/data")}));
    }

    // A download lands in the local file; one that cannot be written fails.
    void downloads()
    {
        Phone phone;
        phone.adb.setPhone({{"serial", kSerial}});
        QVERIFY(phone.link.open());
        const QString storage = phone.adb.folder() + "/phones/" + kSerial + "/storage";
        QVERIFY(QDir().mkpath(storage));
        QFile stored(storage + "/report.txt");
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write("quarterly\n");
        stored.close();
        QTemporaryDir local;
        QSignalSpy messages(&phone.device, &Device::deviceMessage);
        QSignalSpy pulls(&phone.device, &Device::pullFileFinished);

        phone.device.pullFile(QStringLiteral("/sdcard/report.txt"), local.filePath("report.txt"));
        QCOMPARE(messages.takeFirst(), message("Downloading File", "info", 100000));
        QTRY_COMPARE_WITH_TIMEOUT(pulls.size(), 1, kWaitMs);
        QCOMPARE(pulls.takeFirst(), (QList<QVariant>{true, QStringLiteral("/sdcard/report.txt")}));
        QCOMPARE(messages.takeFirst(), message("File downloaded", "success", 8000));
        QFile copy(local.filePath("report.txt"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("quarterly\n"));

        phone.device.pullFile(QStringLiteral("/sdcard/report.txt"), local.filePath("no/such/folder/report.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(pulls.size(), 1, kWaitMs);
        QCOMPARE(pulls.takeFirst(), (QList<QVariant>{false, QStringLiteral("/sdcard/report.txt")}));
        QCOMPARE(messages.takeLast(), message("File download failed", "error", 5000));
    }

    // A script runs on the phone's AutoJS host; a stop without a running
    // script sends nothing.
    void autojsScripts()
    {
        QTemporaryDir dataRoot;
        AppConfig::instance()->setDataRootPath(dataRoot.path());
        AutoJsHostStandIn host;
        Phone phone;
        phone.adb.setPhone({{"serial", kSerial}, {"autojsPort", host.port()}});
        QVERIFY(phone.link.open());
        QTemporaryDir scripts;
        QFile script(scripts.filePath("hello.js"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("toast('hi')");
        script.close();

        phone.device.stopAutojs();
        QCoreApplication::processEvents();
        QCOMPARE(host.connectionCount(), 0);

        phone.device.runAutojs(script.fileName());
        // Posted: nothing has run when the call returns.
        QVERIFY(host.frames().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(host.frames().size(), 1, kWaitMs);
        QCOMPARE(host.frames().first().json.value("data").toObject().value("command").toString(),
                 QStringLiteral("run"));
        QTRY_VERIFY_WITH_TIMEOUT(phone.device.autojs()->isRunning(), kWaitMs);

        phone.device.stopAutojs();
        QTRY_COMPARE_WITH_TIMEOUT(host.frames().size(), 2, kWaitMs);
        QCOMPARE(host.frames().at(1).json.value("data").toObject().value("command").toString(),
                 QStringLiteral("stopAll"));
        QVERIFY(!phone.device.autojs()->isRunning());
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceFiles)
#include "tst_devicefiles.moc"
