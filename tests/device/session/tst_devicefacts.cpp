// A phone's facts and small adb jobs against the fake adb: the build and
// hardware properties, the Wi-Fi address, both refreshes called from a pool
// thread, typed command lines, the move between USB and Wi-Fi and the
// package list on demand. The fake adb's call log is the oracle of what ran.

#include "support/DeviceTestSupport.h"
#include "device/adb/AdbCommandLines.h"
#include "device/session/Device.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

using namespace DeviceTest;

QStringList phoneArgs(const QStringList &rest)
{
    return QStringList{"-s", kSerial} + rest;
}

// The properties in the order the phone is asked for them, with the answers
// of a real phone.
const QList<QPair<QString, QString>> kProperties{
    {"ro.product.manufacturer", "samsung"},
    {"ro.product.model", "SM-S918B"},
    {"ro.build.version.release", "14"},
    {"ro.serialno", "R58M30ABCDE"},
    {"ro.build.fingerprint", "samsung/dm3qxeea/dm3q:14/UP1A.231005.007/S918BXXS3BWK5:user/release-keys"},
    {"ro.csc.country_code", "Germany"},
    {"ro.csc.sales_code", "DBT"},
    {"gsm.operator.alpha", "Telekom.de"},
    {"service.adb.tcp.port", ""},
    {"sys.usb.config", "mtp,adb"},
    {"ro.boot.ddr_size", "8"},
};

// Stands in for the desktop's file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestDeviceFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { settleDeviceWork(); }

    // Eleven getprop calls in order, then wm size; a failing property keeps
    // its error text; called from a pool thread, the value is stored and
    // signalled on the main thread.
    void deviceInfoFromAPoolThread()
    {
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm"}), "");
        for (const auto &[property, value] : kProperties) {
            if (property == "ro.csc.country_code")
                adb.on(phoneArgs({"shell", "getprop", property}), "", 1, "error: closed\n");
            else
                adb.on(phoneArgs({"shell", "getprop", property}), value + "\n");
        }
        adb.on(phoneArgs({"shell", "wm", "size"}), fixture("wm_size.txt"));
        Device device(nullptr, nullptr, kSerial);
        QCOMPARE(device.deviceInfo().screen_size, QSize(-1, -1));
        // The package list read at construction is not part of what follows.
        QTRY_VERIFY_WITH_TIMEOUT(device.installedPackagesLoaded(), kWaitMs);
        adb.clearCalls();

        QThread *signalThread = nullptr;
        connect(&device, &Device::deviceInfoChanged, this,
                [&signalThread] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
        QThreadPool::globalInstance()->start([&device] { device.refreshDeviceInfo(); });
        QTRY_VERIFY_WITH_TIMEOUT(signalThread, kWaitMs);
        QCOMPARE(signalThread, QThread::currentThread());

        QList<QStringList> expected;
        for (const auto &property : kProperties)
            expected << phoneArgs({"shell", "getprop", property.first});
        expected << phoneArgs({"shell", "wm", "size"});
        QCOMPARE(adb.calls(), expected);

        const DeviceInfo info = device.deviceInfo();
        QCOMPARE(info.manufacturer, "samsung");
        QCOMPARE(info.model, "SM-S918B");
        QCOMPARE(info.ddr_size, "8");
        QCOMPARE(info.build_version, "14");
        QCOMPARE(info.hardward_serial, kSerial);
        QCOMPARE(info.build_fingerprint, kProperties.at(4).second);
        QVERIFY2(info.country_code.startsWith("[error]"), qPrintable(info.country_code));
        QCOMPARE(info.sales_code, "DBT");
        QCOMPARE(info.gsm_operator_alpha, "Telekom.de");
        QCOMPARE(info.adb_tcp_port, "");
        QCOMPARE(info.usb_config, "mtp,adb");
        QCOMPARE(info.screen_size, QSize(1080, 2400));

        // From the main thread the value is there when the call returns; the
        // whole record is replaced and signalled again even when unchanged.
        QSignalSpy changed(&device, &Device::deviceInfoChanged);
        device.refreshDeviceInfo();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(device.deviceInfo().screen_size, QSize(1080, 2400));
    }

    // The Wi-Fi address from the first source that names one, signalled on
    // the main thread even when it is empty.
    void ipAddress_data()
    {
        QTest::addColumn<QString>("wlan0");
        QTest::addColumn<QString>("ifconfig");
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("calls");
        QTest::newRow("ip addr") << fixture("ip_addr_show_wlan0.txt") << "" << "" << "192.168.1.23" << 1;
        QTest::newRow("ifconfig") << fixture("ip_addr_show_wlan0_down.txt")
                                  << "wlan0     Link encap:Ethernet  HWaddr 6a:3f:1c:92:0e:b4\n"
                                     "          inet addr:10.0.0.7  Bcast:10.0.0.255  Mask:255.255.255.0\n"
                                  << "" << "10.0.0.7" << 2;
        QTest::newRow("dhcp property") << fixture("ip_addr_show_wlan0_down.txt") << "" << "172.16.4.9\n"
                                       << "172.16.4.9" << 3;
        QTest::newRow("none") << fixture("ip_addr_show_wlan0_down.txt") << "" << "" << "" << 4;
    }
    void ipAddress()
    {
        QFETCH(QString, wlan0);
        QFETCH(QString, ifconfig);
        QFETCH(QString, dhcp);
        QFETCH(QString, address);
        QFETCH(int, calls);
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm"}), "");
        adb.on(phoneArgs({"shell", "ip addr show wlan0"}), wlan0);
        adb.on(phoneArgs({"shell", "ifconfig wlan0"}), ifconfig);
        adb.on(phoneArgs({"shell", "getprop", "dhcp.wlan0.ipaddress"}), dhcp);
        adb.on(phoneArgs({"shell", "ip addr show eth0"}), fixture("ip_addr_show_wlan0_down.txt"));
        Device device(nullptr, nullptr, kSerial);
        // The package list read at construction is not part of what follows.
        QTRY_VERIFY_WITH_TIMEOUT(device.installedPackagesLoaded(), kWaitMs);
        adb.clearCalls();

        QThread *signalThread = nullptr;
        connect(&device, &Device::ipAddressChanged, this,
                [&signalThread] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
        QThreadPool::globalInstance()->start([&device] { device.refreshIpAddress(); });
        QTRY_VERIFY_WITH_TIMEOUT(signalThread, kWaitMs);
        QCOMPARE(signalThread, QThread::currentThread());
        QCOMPARE(device.ipAddress(), address);
        QCOMPARE(adb.calls().size(), calls);
    }

    void connectionTypeAlwaysSignals()
    {
        FakeAdb adb;
        adb.fallback("");
        Device device(nullptr, nullptr, kSerial);
        QCOMPARE(device.connectionType(), Device::USB);
        QSignalSpy changed(&device, &Device::connectionTypeChanged);
        device.setConnectionType(Device::WiFi);
        device.setConnectionType(Device::WiFi);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(device.connectionType(), Device::WiFi);
        QCOMPARE(int(Device::WiFi), 0);
        QCOMPARE(int(Device::USB), 1);
    }

    // One adb call per non-blank line, split at blanks, each reply a block
    // ending in a line feed; a failing line leaves its error text and the
    // next line still runs.
    void commandLines()
    {
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm"}), "");
        adb.on(phoneArgs({"shell", "getprop", "ro.x"}), "value of x\n");
        adb.on(phoneArgs({"devices"}), fixture("devices_l.txt"));
        adb.on(phoneArgs({"shell", "ls", "/nowhere"}), "", 1, "ls: /nowhere: No such file or directory\n");
        Device device(nullptr, nullptr, kSerial);
        // The package list read at construction is not part of what follows.
        QTRY_VERIFY_WITH_TIMEOUT(device.installedPackagesLoaded(), kWaitMs);
        adb.clearCalls();

        const QString output = device.executeADBCommand("shell getprop ro.x\n\n  devices  ");
        QCOMPARE(adb.calls(), (QList<QStringList>{phoneArgs({"shell", "getprop", "ro.x"}), phoneArgs({"devices"})}));
        QCOMPARE(output, "value of x\n" + fixture("devices_l.txt").trimmed() + "\n");

        adb.clearCalls();
        QCOMPARE(device.executeADBCommand(""), "");
        QCOMPARE(device.executeADBCommand(" \n\t\n"), "");
        QVERIFY(adb.calls().isEmpty());

        // Quotes are not understood: a quoted word with a blank becomes two.
        const QString failed = adbRunCommandLines(kSerial, "shell ls /nowhere\r\nshell  getprop   ro.x");
        const QStringList blocks = failed.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(blocks.size(), 2);
        QVERIFY2(blocks.at(0).startsWith("[error]"), qPrintable(blocks.at(0)));
        QCOMPARE(blocks.at(1), "value of x");
        QCOMPARE(adb.calls().last(), phoneArgs({"shell", "getprop", "ro.x"}));
        adbRunCommandLines(kSerial, "shell echo \"a b\"");
        QCOMPARE(adb.calls().last(), phoneArgs({"shell", "echo", "\"a", "b\""}));
    }

    // The move to Wi-Fi: "tcpip 5555", then a second later "connect" to the
    // address read earlier; the switch flag is set for the whole time.
    void wifiSwitch_data()
    {
        QTest::addColumn<QString>("tcpipReply");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("timeout");
        QTest::newRow("connected") << "restarting in TCP mode port: 5555\n" << true << "WiFi connection enabled"
                                   << "success" << 8000;
        QTest::newRow("no address") << "restarting in TCP mode port: 5555\n" << false
                                    << "Failed to enable \r WiFi connection" << "error" << 3000;
        QTest::newRow("tcpip refused") << "error: no devices/emulators found\n" << true << "Failed to tcpip"
                                       << "error" << 3000;
    }
    void wifiSwitch()
    {
        QFETCH(QString, tcpipReply);
        QFETCH(bool, withAddress);
        QFETCH(QString, message);
        QFETCH(QString, type);
        QFETCH(int, timeout);
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm"}), "");
        adb.on(phoneArgs({"shell", "ip addr show wlan0"}),
               withAddress ? fixture("ip_addr_show_wlan0.txt") : fixture("ip_addr_show_wlan0_down.txt"));
        adb.on(phoneArgs({"shell"}), "");
        adb.on(phoneArgs({"tcpip", "5555"}), tcpipReply);
        adb.on(phoneArgs({"connect", "192.168.1.23:5555"}), "connected to 192.168.1.23:5555\n");
        adb.on(phoneArgs({"connect", ":5555"}), "failed to connect to ':5555': Connection refused\n");
        Device device(nullptr, nullptr, kSerial);
        device.refreshIpAddress();
        // The package list read at construction is not part of what follows.
        QTRY_VERIFY_WITH_TIMEOUT(device.installedPackagesLoaded(), kWaitMs);
        adb.clearCalls();

        QSignalSpy messages(&device, &Device::deviceMessage);
        QElapsedTimer clock;
        clock.start();
        device.setWiFiConnection();
        const bool tcpipFails = message == "Failed to tcpip";
        QCOMPARE(device.wifiSwitchInProgress(), !tcpipFails);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWaitMs);
        QVERIFY(!device.wifiSwitchInProgress());
        QCOMPARE(messages.first().at(0).toString(), message);
        QCOMPARE(messages.first().at(1).toString(), type);
        QCOMPARE(messages.first().at(2).toInt(), timeout);
        if (tcpipFails) {
            QCOMPARE(adb.calls(), (QList<QStringList>{phoneArgs({"tcpip", "5555"})}));
            return;
        }
        QVERIFY(clock.elapsed() >= 950);
        QCOMPARE(adb.calls(), (QList<QStringList>{phoneArgs({"tcpip", "5555"}),
                                                  phoneArgs({"connect", withAddress ? "192.168.1.23:5555" : ":5555"})}));
        // The USB phone stays what it is.
        QCOMPARE(device.connectionType(), Device::USB);
    }

    // Back to USB and leaving Wi-Fi report adb's answer; neither says more.
    void usbAndDisconnect_data()
    {
        QTest::addColumn<QString>("usbReply");
        QTest::addColumn<QString>("disconnectReply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ok");
        QTest::newRow("done") << "restarting in USB mode\n" << "disconnected 192.168.1.23:5555\n" << 0 << true;
        QTest::newRow("adb error") << "error: no devices/emulators found\n"
                                   << "error: no such device '192.168.1.23:5555'\n" << 1 << false;
    }
    void usbAndDisconnect()
    {
        QFETCH(QString, usbReply);
        QFETCH(QString, disconnectReply);
        QFETCH(int, exitCode);
        QFETCH(bool, ok);
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm"}), "");
        adb.on(phoneArgs({"usb"}), usbReply, exitCode);
        adb.on({"disconnect", kSerial}, disconnectReply, exitCode);
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy messages(&device, &Device::deviceMessage);
        QCOMPARE(device.setUSBConnection(), ok);
        QCOMPARE(device.disconnectWiFi(), ok);
        QCOMPARE(messages.size(), 0);
        const QList<QStringList> calls = adb.calls();
        QCOMPARE(calls.mid(calls.size() - 2), (QList<QStringList>{phoneArgs({"usb"}), QStringList{"disconnect", kSerial}}));
    }

    // The package list on demand: read once when nothing was read yet, the
    // cache afterwards; a blank serial reads nothing.
    void packagesOnDemand()
    {
        FakeAdb adb;
        adb.on(phoneArgs({"shell", "pm", "list", "packages"}), "package:com.b.app\npackage:com.a.app\n");
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy changed(&device, &Device::installedPackagesChanged);
        // Before the background read of the construction starts.
        QCOMPARE(device.ensureInstalledPackagesLoaded(), (QStringList{"com.a.app", "com.b.app"}));
        QCOMPARE(changed.size(), 1);
        QVERIFY(device.installedPackagesLoaded());
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QTRY_COMPARE(adb.calls().size(), 2);
        QCOMPARE(changed.size(), 1);
        adb.clearCalls();
        QCOMPARE(device.ensureInstalledPackagesLoaded(), (QStringList{"com.a.app", "com.b.app"}));
        QVERIFY(adb.calls().isEmpty());

        Device blank(nullptr, nullptr, " ");
        QVERIFY(blank.ensureInstalledPackagesLoaded().isEmpty());
        QVERIFY(!blank.installedPackagesLoaded());
        QVERIFY(adb.calls().isEmpty());
    }

    // A folder named in a message opens through the desktop's handler of
    // file addresses; an empty path opens nothing.
    void openLocalFolder()
    {
        FakeAdb adb;
        adb.fallback("");
        Device device(nullptr, nullptr, kSerial);
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        device.openLocalFolder("");
        device.openLocalFolder("/home/ada/Pictures/Korvan Screenshots");
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl("file:///home/ada/Pictures/Korvan%20Screenshots")});
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceFacts)
#include "tst_devicefacts.moc"
