import QtQuick
import QtTest
import Korvan

TestCase {
    name: "DeviceGroupManagerQml"

    DeviceGroupManager {
        id: manager
    }

    SignalSpy {
        id: scanning
        target: manager
        signalName: "isScanningChanged"
    }

    function test_groupsAndAScan() {
        compare(manager.deviceGroups.length, 1)
        compare(manager.deviceGroups[0].name, "Default Group")
        compare(manager.currentSelectedGroup, manager.deviceGroups[0])

        manager.scanDevices()
        tryCompare(manager, "isScanning", false, 10000)
        compare(scanning.count, 2)
        compare(manager.availableDeviceInfos.length, 2)
        compare(manager.availableDeviceInfos[0].adb_serial, "S2")
        compare(manager.availableDeviceInfos[0].model, "Model_2")
        compare(manager.availableDeviceInfos[0].is_usb_connection, true)
        compare(manager.availableDeviceInfos[1].transport_id, 1)
        compare(manager.unauthorizedDeviceInfos[0].adb_serial, "U1")

        manager.clearAvailableDevices()
        compare(manager.availableDeviceInfos.length, 0)
    }
}
