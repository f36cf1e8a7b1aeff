#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbTestSupport.h"
#include "support/KorvanTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <stdexcept>

namespace {

ADBDeviceInfo device(const QString &serial, const QString &model, const QString &product, bool usb, int transportId)
{
    ADBDeviceInfo info;
    info.adb_serial = serial;
    info.model = model;
    info.product = product;
    info.is_usb_connection = usb;
    info.transport_id = transportId;
    return info;
}

using Devices = QList<ADBDeviceInfo>;

char *describe(const ADBDeviceInfo &info)
{
    return qstrdup(QString("%1 model=%2 product=%3 usb=%4 transport=%5")
                       .arg(info.adb_serial, info.model, info.product)
                       .arg(info.is_usb_connection)
                       .arg(info.transport_id)
                       .toUtf8()
                       .constData());
}

} // namespace

namespace QTest {
template<>
char *toString(const ADBDeviceInfo &info)
{
    return describe(info);
}
} // namespace QTest

class TestAdbDeviceList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseList_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Devices>("available");
        QTest::addColumn<Devices>("unauthorized");
        QTest::addColumn<Devices>("offline");

        QTest::newRow("header only") << "List of devices attached\n\n" << Devices{} << Devices{} << Devices{};
        QTest::newRow("usb phone")
            << "List of devices attached\nR58M123ABC             device usb:1-1 product:a51 model:SM_A515F device:a51 transport_id:3\n"
            << Devices{device("R58M123ABC", "SM_A515F", "a51", true, 3)} << Devices{} << Devices{};
        QTest::newRow("wifi phone")
            << "List of devices attached\r\n192.168.1.20:5555      device product:sunfish model:Pixel_4a device:sunfish transport_id:12\r\n"
            << Devices{device("192.168.1.20:5555", "Pixel_4a", "sunfish", false, 12)} << Devices{} << Devices{};
        QTest::newRow("mdns wifi phone")
            << "adb-1A2B3C4D-xyz12._adb-tls-connect._tcp device product:oriole model:Pixel_6 device:oriole transport_id:7"
            << Devices{device("adb-1A2B3C4D-xyz12._adb-tls-connect._tcp", "Pixel_6", "oriole", false, 7)} << Devices{}
            << Devices{};
        QTest::newRow("colon without full stop stays usb")
            << "host:1234 device transport_id:2" << Devices{device("host:1234", "", "", true, 2)} << Devices{}
            << Devices{};
        QTest::newRow("usb port path on a network serial")
            << "10.0.0.5:5555 device 1-2.3 model:X transport_id:4" << Devices{device("10.0.0.5:5555", "X", "", true, 4)}
            << Devices{} << Devices{};
        QTest::newRow("unauthorized bare") << "List of devices attached\nR58M unauthorized\n" << Devices{}
                                           << Devices{device("R58M", "", "", true, -1)} << Devices{};
        QTest::newRow("authorizing and offline")
            << "AAA authorizing usb:1-4 transport_id:9\nBBB offline usb:1-5 transport_id:10\n" << Devices{}
            << Devices{device("AAA", "", "", true, 9)} << Devices{device("BBB", "", "", true, 10)};
        QTest::newRow("recovery, sideload, no permissions dropped")
            << "List of devices attached\nAAA recovery usb:1-1 transport_id:1\nBBB sideload\n"
               "CCC no permissions (user in plugdev group; are your udev rules wrong?); see [http://developer.android.com/tools/device.html]\n"
            << Devices{} << Devices{} << Devices{};
        QTest::newRow("transport id with letters") << "AAA device transport_id:12ab" << Devices{device("AAA", "", "", true, -1)}
                                                   << Devices{} << Devices{};
        QTest::newRow("error and failure in names")
            << "List of devices attached\nERR0R device usb:1-1 product:error_failure model:Error_Phone transport_id:5\n"
            << Devices{device("ERR0R", "Error_Phone", "error_failure", true, 5)} << Devices{} << Devices{};
        QTest::newRow("order kept")
            << "BBB device transport_id:2\nAAA device transport_id:1\n"
            << Devices{device("BBB", "", "", true, 2), device("AAA", "", "", true, 1)} << Devices{} << Devices{};
    }
    void parseList()
    {
        QFETCH(QString, reply);
        QFETCH(Devices, available);
        QFETCH(Devices, unauthorized);
        QFETCH(Devices, offline);
        const ADBDeviceLists lists = parseAdbDeviceList(reply);
        QCOMPARE(lists.available, available);
        QCOMPARE(lists.unauthorized, unauthorized);
        QCOMPARE(lists.offline, offline);
    }

    void queryDevices()
    {
        FakeAdb adb;
        adb.on({"devices", "-l"},
               "List of devices attached\nR58M device usb:1-1 product:error model:failure_edition transport_id:3\n"
               "XYZ unauthorized usb:1-2 transport_id:4\n");
        const QList<ADBDeviceInfo> online = adbOnlineDevices();
        QCOMPARE(online, Devices{device("R58M", "failure_edition", "error", true, 3)});
        QCOMPARE(adb.calls(), QList<QStringList>{QStringList({"devices", "-l"})});
    }

    void queryDevicesThrows_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("runner failure") << "" << 1;
        QTest::newRow("adb message") << "* daemon not running\nerror: could not install *smartsocket* listener" << 0;
    }
    void queryDevicesThrows()
    {
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        FakeAdb adb;
        adb.on({"devices", "-l"}, out, exitCode);
        try {
            adbQueryDevices();
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains("error"));
        }
    }

    void deviceListLimit()
    {
        AdbTest::LimitsGuard limits(AdbTimeLimits{.deviceListMs = 500});
        FakeAdb adb;
        adb.on({"devices", "-l"}, "List of devices attached\n", 0, {}, 3000);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, adbQueryDevices());
    }

    void deviceInformation()
    {
        FakeAdb adb;
        const QStringList getprop{"-s", "R58M", "shell", "getprop"};
        adb.on(getprop + QStringList{"ro.product.manufacturer"}, "samsung\n");
        adb.on(getprop + QStringList{"ro.product.model"}, "SM-A515F");
        adb.on(getprop + QStringList{"ro.build.version.release"}, "13");
        adb.on(getprop + QStringList{"ro.serialno"}, "R58M");
        adb.on(getprop + QStringList{"ro.build.fingerprint"}, "samsung/a51/a51:13/TP1A/A515F:user/release-keys");
        adb.on(getprop + QStringList{"ro.csc.country_code"}, "");
        adb.on(getprop + QStringList{"ro.csc.sales_code"}, "XEF");
        adb.on(getprop + QStringList{"gsm.operator.alpha"}, "Orange F");
        adb.on(getprop + QStringList{"service.adb.tcp.port"}, "", 1);
        adb.on(getprop + QStringList{"sys.usb.config"}, "mtp,adb");
        adb.on(getprop + QStringList{"ro.boot.ddr_size"}, "4GB");
        adb.on({"-s", "R58M", "shell", "wm", "size"}, "Physical size: 1080x2400\n");
        const DeviceInfo info = adbQueryDeviceInfo("R58M");
        QCOMPARE(info.manufacturer, "samsung");
        QCOMPARE(info.model, "SM-A515F");
        QCOMPARE(info.build_version, "13");
        QCOMPARE(info.hardward_serial, "R58M");
        QCOMPARE(info.build_fingerprint, "samsung/a51/a51:13/TP1A/A515F:user/release-keys");
        QCOMPARE(info.country_code, "");
        QCOMPARE(info.sales_code, "XEF");
        QCOMPARE(info.gsm_operator_alpha, "Orange F");
        QCOMPARE(info.adb_tcp_port, "[error] adb command failed (exit code 1): unknown error");
        QCOMPARE(info.usb_config, "mtp,adb");
        QCOMPARE(info.ddr_size, "4GB");
        QCOMPARE(info.screen_size, QSize(1080, 2400));
        const QList<QStringList> calls = adb.calls();
        QCOMPARE(calls.size(), 12);
        QCOMPARE(calls.first(), getprop + QStringList{"ro.product.manufacturer"});
        QCOMPARE(calls.at(10), getprop + QStringList{"ro.boot.ddr_size"});
        QCOMPARE(calls.last(), QStringList({"-s", "R58M", "shell", "wm", "size"}));
    }

    void screenSize_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QSize>("size");
        QTest::newRow("physical") << "Physical size: 1080x2400" << QSize(1080, 2400);
        QTest::newRow("override line kept out") << "Physical size: 720x1280\nOverride size: 1x1" << QSize(720, 1280);
        QTest::newRow("not numbers") << "AxB" << QSize(0, 0);
        QTest::newRow("failure text") << "[error] adb command timed out after 30 seconds" << QSize(0, -1);
    }
    void screenSize()
    {
        QFETCH(QString, reply);
        QFETCH(QSize, size);
        QCOMPARE(parseScreenSize(reply), size);
    }

    void shellIdentity_data()
    {
        QTest::addColumn<QString>("idU");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pmList");
        QTest::addColumn<QString>("dumpsys");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("callerUid");
        QTest::addColumn<int>("packageUid");
        QTest::addColumn<QString>("error");
        QTest::newRow("direct") << "2000" << "" << "package:com.android.shell uid:2000" << "" << true << 2000 << 2000 << "";
        QTest::newRow("id fallback") << "id: unknown option -u" << "uid=2000(shell) gid=2000(shell)"
                                     << "package:com.android.shell uid:2000" << "" << true << 2000 << 2000 << "";
        QTest::newRow("dumpsys fallback") << "2000" << "" << "" << "    userId=2000\n" << true << 2000 << 2000 << "";
        QTest::newRow("no uid") << "x" << "nothing" << "" << "" << false << -1 << -1
                                << "Unable to read the ADB shell UID: nothing";
        QTest::newRow("no package uid") << "2000" << "" << "" << "Unable to find package" << false << 2000 << -1
                                        << "Unable to read the com.android.shell UID: Unable to find package";
    }
    void shellIdentity()
    {
        QFETCH(QString, idU);
        QFETCH(QString, id);
        QFETCH(QString, pmList);
        QFETCH(QString, dumpsys);
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "id", "-u"}, idU);
        adb.on({"-s", "R58M", "shell", "id"}, id);
        adb.on({"-s", "R58M", "shell", "pm", "list", "packages", "-U", "com.android.shell"}, pmList);
        adb.on({"-s", "R58M", "shell", "dumpsys", "package", "com.android.shell"}, dumpsys);
        const ADBShellIdentity identity = adbShellIdentity("R58M");
        QTEST(identity.probeSucceeded, "succeeded");
        QTEST(identity.callerUid, "callerUid");
        QTEST(identity.shellPackageUid, "packageUid");
        QTEST(identity.error, "error");
    }

    void shellIdentityBlankSerial()
    {
        FakeAdb adb;
        const ADBShellIdentity identity = adbShellIdentity("  ");
        QVERIFY(!identity.probeSucceeded);
        QCOMPARE(identity.error, "Device serial is empty");
        QVERIFY(adb.calls().isEmpty());
    }

    void buildFingerprint()
    {
        FakeAdb adb;
        adb.on({"-s", "R58M", "shell", "getprop", "ro.build.fingerprint"}, "  google/oriole/oriole:14/UQ1A:user/release-keys \n");
        adb.on({"-s", "GONE"}, "", 1, "error: device 'GONE' not found");
        QCOMPARE(adbBuildFingerprint("R58M"), "google/oriole/oriole:14/UQ1A:user/release-keys");
        QCOMPARE(adbBuildFingerprint("GONE"), "");
        QCOMPARE(adbBuildFingerprint(" "), "");
        QCOMPARE(adb.calls().size(), 2);
    }
};

KORVAN_TEST_MAIN(TestAdbDeviceList)
#include "tst_adbdevicelist.moc"
