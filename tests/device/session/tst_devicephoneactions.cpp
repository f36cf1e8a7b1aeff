// A phone's one-shot actions through its Controller against the fake adb:
// system keys on the control socket, APK installs and uploads with their
// messages, the nickname wallpaper, a reboot that leaves the main thread
// free, and opening a local folder.

#include "DeviceControlLink.h"

#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kSerial[] = "R58M30ACTION";
const int kWaitMs = KorvanTest::scaledMs(10000);

// A phone behind the fake adb whose Controller writes to a socket the test
// reads.
struct ControlledDevice
{
    FakeAdb adb;
    Device device{nullptr, nullptr, kSerial};
    DeviceControlLink link{device};
    ControlSocketPeer &peer = link.peer;

    bool connect()
    {
        adb.fallback(QString());
        return link.open();
    }
    Controller &controller() { return *device.controller(); }
};

QList<QVariant> message(const QString &text, const QString &type, int timeout)
{
    return {text, type, timeout};
}

// Receives the file URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestDevicePhoneActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each system key is one down and one up, repeat and metastate 0.
    void systemKeys_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("keycode");
        QTest::newRow("home") << QByteArray("actionHome") << 3;
        QTest::newRow("back") << QByteArray("actionBack") << 4;
        QTest::newRow("task list") << QByteArray("actionShowTaskList") << 187;
        QTest::newRow("sleep") << QByteArray("actionSleep") << 223;
        QTest::newRow("wake up") << QByteArray("actionWakeUp") << 224;
        QTest::newRow("volume up") << QByteArray("actionVolumeUp") << 24;
        QTest::newRow("volume down") << QByteArray("actionVolumeDown") << 25;
    }
    void systemKeys()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, keycode);
        ControlledDevice phone;
        QVERIFY(phone.connect());
        QVERIFY(QMetaObject::invokeMethod(&phone.controller(), method.constData()));
        QVERIFY(phone.peer.waitForMessages(2));
        const QList<ControlSocketPeer::Message> sent = phone.peer.messages();
        QCOMPARE(sent.size(), 2);
        const QByteArray code = QByteArray::number(keycode, 16).rightJustified(2, '0');
        QCOMPARE(sent.at(0).bytes.toHex(), "0000000000" + code + "0000000000000000");
        QCOMPARE(sent.at(1).bytes.toHex(), "0001000000" + code + "0000000000000000");
    }

    // Two installs started back to back each end with their own message and
    // result: a reply of white space only is a success, a failure shows its
    // install code for 100 s.
    void installs()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        const QString good = QStringLiteral("/apks/good.apk");
        const QString bad = QStringLiteral("/apks/old.apk");
        phone.adb.on({"-s", kSerial, "install", "-r", good}, QStringLiteral("  \n\t"), 0, QString(), 200);
        phone.adb.on({"-s", kSerial, "install", "-r", bad},
                     QStringLiteral("Performing Streamed Install\n"),
                     1, QStringLiteral("adb: failed to install /apks/old.apk: Failure "
                                       "[INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]"));
        QSignalSpy messages(&phone.device, &Device::deviceMessage);
        QSignalSpy status(&phone.device, &Device::apkInstallStatus);
        QSignalSpy results(&phone.device, &Device::apkInstallResult);
        phone.controller().installApk(good);
        phone.controller().installApk(bad);
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(0), (QList<QVariant>{good, QStringLiteral("installing")}));
        QCOMPARE(status.at(1), (QList<QVariant>{bad, QStringLiteral("installing")}));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, kWaitMs);
        QCOMPARE(messages.count(), 4);
        QCOMPARE(messages.at(0), message("Installing APK", "info", 100000));
        QCOMPARE(messages.at(1), message("Installing APK", "info", 100000));
        // The failing one answers first (the other takes 200 ms).
        QCOMPARE(messages.at(2), message("INSTALL_FAILED_VERSION_DOWNGRADE", "error", 100000));
        QCOMPARE(results.at(0), (QList<QVariant>{bad, false}));
        QCOMPARE(messages.at(3), message("APK installed", "success", 8000));
        QCOMPARE(results.at(1), (QList<QVariant>{good, true}));
    }

    // A result whose Controller has gone is dropped.
    void installResultWithoutController()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        phone.adb.on({"-s", kSerial, "install"}, QStringLiteral("Success"), 0, QString(), 200);
        QSignalSpy results(&phone.device, &Device::apkInstallResult);
        phone.controller().installApk(QStringLiteral("/apks/a.apk"));
        phone.device.setController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        // The finished result is delivered by a posted event.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(results.count(), 0);
    }

    // The file keeps its name in the phone's Download folder.
    void uploads()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("x/clip.mp4"));
        QVERIFY(QDir().mkpath(dir.filePath("x")));
        QFile file(clip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("video");
        file.close();
        phone.adb.on({"-s", kSerial, "push"}, QStringLiteral("1 file pushed, 0 skipped."));
        QSignalSpy messages(&phone.device, &Device::deviceMessage);
        phone.controller().uploadFile(clip);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, kWaitMs);
        QCOMPARE(messages.at(0),
                 message("Uploaded. On the phone, open Files and check Downloads (/sdcard/Download).", "success",
                         8000));
        QVERIFY(phone.adb.calls().contains(QStringList{"-s", kSerial, "push", clip, "/sdcard/Download/clip.mp4"}));

        // A file that is not there fails.
        phone.controller().uploadFile(dir.filePath(QStringLiteral("missing.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, kWaitMs);
        QCOMPARE(messages.at(1), message("File upload failed", "error", 5000));
    }

    // The nickname, in yellow on black from y 150, centred; the file in the
    // desktop folder, pushed to the phone and offered as a picture.
    void wallpaper()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        phone.adb.on({"-s", kSerial, "push"}, QStringLiteral("1 file pushed"));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        phone.controller().setWallpaper(QStringLiteral("Phone 7"), 1080, 2400);
        const QString path = desktop + QStringLiteral("/wallpaper_Phone 7.png");
        QVERIFY(QFile::exists(path));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(1080, 2400));
        int left = image.width();
        int right = -1;
        int top = image.height();
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x] & 0xffffff;
                if (px == 0)
                    continue;
                // Yellow, or black blended towards it at the glyphs' edges.
                QVERIFY2(qBlue(px) == 0 && qAbs(qRed(px) - qGreen(px)) <= 1,
                         qPrintable(QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(px, 6, 16)));
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
            }
        }
        QVERIFY(right > left);
        QVERIFY2(top >= 150 && top < 400, qPrintable(QString::number(top)));
        QVERIFY2(qAbs((left + right + 1) / 2.0 - 540) <= 2, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));

        QTRY_VERIFY_WITH_TIMEOUT(phone.adb.calls().size() >= 2 && QThreadPool::globalInstance()->activeThreadCount() == 0,
                                 kWaitMs);
        const QList<QStringList> calls = phone.adb.calls();
        QVERIFY(calls.contains(QStringList{"-s", kSerial, "push", path, "/data/local/tmp/wallpaper_quillstead.png"}));
        bool offered = false;
        for (const QStringList &call : calls)
            offered = offered || (call.mid(0, 5) == QStringList{"-s", kSerial, "shell", "am", "start"}
                                  && call.contains("android.intent.action.ATTACH_DATA"));
        QVERIFY(offered);
    }

    // A nickname with separators stays one file in the desktop folder.
    void wallpaperNameStaysInTheDesktopFolder()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QDir root = QFileInfo(desktop).dir();
        phone.controller().setWallpaper(QStringLiteral("../../x"), 64, 64);
        phone.controller().setWallpaper(QStringLiteral("a/b\\c"), 64, 64);
        QVERIFY(QFile::exists(desktop + QStringLiteral("/wallpaper__._.._x.png")));
        QVERIFY(QFile::exists(desktop + QStringLiteral("/wallpaper_a_b_c.png")));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("x.png"))));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("../x.png"))));
        QVERIFY(!QDir(desktop + QStringLiteral("/wallpaper_a")).exists());
    }

    // The reboot's adb runs off the main thread: a main-thread timer keeps
    // firing while a slow adb answers.
    void rebootLeavesTheMainThreadFree()
    {
        ControlledDevice phone;
        QVERIFY(phone.connect());
        phone.adb.on({"-s", kSerial, "reboot"}, QString(), 0, QString(), 2000);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        QElapsedTimer call;
        call.start();
        phone.device.reboot();
        QVERIFY2(call.elapsed() < 1000, qPrintable(QString::number(call.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(phone.adb.calls().contains(QStringList{"-s", kSerial, "reboot"}), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, kWaitMs);
        QVERIFY2(call.elapsed() >= 2000, qPrintable(QString::number(call.elapsed())));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    // A Controller without a phone does nothing for the adb actions.
    void actionsWithoutAPhone()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Controller controller(nullptr, nullptr);
        controller.actionReboot();
        controller.actionShutdown();
        controller.installApk(QStringLiteral("/a.apk"));
        controller.uploadFile(QStringLiteral("/a.mp4"));
        controller.setWallpaper(QStringLiteral("n"), 10, 10);
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QVERIFY(adb.calls().isEmpty());
    }

    void openLocalFolder()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        device.openLocalFolder(QString());
        device.openLocalFolder(QStringLiteral("/home/u/Pictures/Korvan Shots"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/Korvan Shots"))}));
    }
};

KORVAN_GUI_TEST_MAIN(TestDevicePhoneActions)
#include "tst_devicephoneactions.moc"
