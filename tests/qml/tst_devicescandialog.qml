import QtQuick
import QtTest
import Korvan
import KorvanTest

// The scan dialog on a real group manager: the delayed scan, the rows adb's
// list gives, ticking, the target group, adding, failures and closing.
Item {
    id: scene
    width: 1000
    height: 760

    readonly property string fourPhones: "R58M device usb:1-1 product:a52q transport_id:3\n"
                                         + "192.168.1.20:5555 device product:terror model:error\n"
                                         + "ABC unauthorized usb:1-2\n"
                                         + "DEF offline\n"

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: dialogComponent
        DeviceScanDialog {}
    }

    TestCase {
        id: testCase
        name: "DeviceScanDialog"
        when: windowShown

        property var manager: null
        property var dialog: null

        function init() {
            ScanTest.answerDevices(scene.fourPhones)
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[manager.deviceGroups.length - 1])
            manager.deviceGroups[0].clearDevices()
            manager.setCurrentSelectedGroup(manager.deviceGroups[0])
            ScanTest.settle()
            dialog = createTemporaryObject(dialogComponent, scene, { deviceGroupManager: manager })
            verify(dialog)
            ScanTest.clearCalls()
        }

        function cleanup() {
            if (dialog && dialog.visible)
                dialog.close()
            dialog = null
            manager = null
            ScanTest.settle()
        }

        function limit(ms) {
            return ms * ScanTest.timeFactorMs / 1000
        }

        function openAndScan() {
            dialog.open()
            tryCompare(dialog, "opened", true)
            tryVerify(function() { return ScanTest.deviceQueries() === 1 }, limit(10000))
            tryCompare(manager, "isScanning", false, limit(15000))
            waitForRendering(dialog.contentItem)
        }

        function rowsNamed(name) {
            const view = findChild(dialog.contentItem, "deviceListView")
            return view.contentItem.children.filter(l => l.item && l.item.objectName === name)
                .sort((a, b) => a.y - b.y).map(l => l.item)
        }

        function deviceRows() {
            const view = findChild(dialog.contentItem, "deviceListView")
            return view.contentItem.children.filter(l => l.item && l.item.objectName === "deviceRow")
                .sort((a, b) => a.y - b.y).map(l => l.item)
        }

        function cellText(row, name) {
            return findChild(row, name).text
        }

        function serialsOf(list) {
            return list.map(r => r.adb_serial)
        }

        function test_scanOnceAfterTheDelay() {
            const started = Date.now()
            dialog.open()
            compare(ScanTest.deviceQueries(), 0)
            tryVerify(function() { return ScanTest.deviceQueries() === 1 }, limit(10000))
            verify(Date.now() - started >= 280, "asked after " + (Date.now() - started) + " ms")
            tryCompare(manager, "isScanning", false, limit(15000))
            compare(ScanTest.deviceQueries(), 1)
        }

        function test_closedWithinTheDelayStartsNoScan() {
            dialog.open()
            tryCompare(dialog, "opened", true)
            dialog.close()
            verify(!findChild(dialog, "scanDelayTimer").running)
            wait(600)
            compare(ScanTest.deviceQueries(), 0)
            verify(!manager.isScanning)
        }

        function test_rowsOfReadyAndUnusablePhones() {
            openAndScan()
            const rows = deviceRows()
            compare(rows.length, 2)
            compare(cellText(rows[0], "typeCell"), "USB")
            compare(cellText(rows[0], "nicknameCell"), "-")
            compare(cellText(rows[0], "serialCell"), "R58M")
            compare(cellText(rows[0], "productCell"), "a52q")
            // A model and product that read like failures still list the phone.
            compare(cellText(rows[1], "typeCell"), "WiFi")
            compare(cellText(rows[1], "serialCell"), "192.168.1.20:5555")
            compare(cellText(rows[1], "productCell"), "terror")
            compare(rows[0].height, 42)
            compare(findChild(dialog.contentItem, "selectAllLabel").text, "Select All (2)")
            verify(findChild(dialog.contentItem, "selectAllRow").visible)

            const unauthorized = rowsNamed("unauthorizedDeviceRow")
            compare(unauthorized.length, 1)
            compare(unauthorized[0].device.adb_serial, "ABC")
            compare(findChild(unauthorized[0], "issueStatus").text, "USB debugging not allowed")
            compare(findChild(unauthorized[0], "issueDetail").text, "Unlock the phone and tap Allow in the prompt.")
            verify(unauthorized[0].height >= 42)
            const offline = rowsNamed("offlineDeviceRow")
            compare(offline.length, 1)
            compare(offline[0].device.adb_serial, "DEF")
            compare(findChild(offline[0], "issueStatus").text, "Not responding")
            compare(findChild(offline[0], "issueDetail").text, "Reconnect the USB cable.")
            // Loaders place the rows: ready, unauthorised, then offline.
            verify(offline[0].parent.y > unauthorized[0].parent.y && unauthorized[0].parent.y > rows[1].parent.y)
            verify(!findChild(dialog.contentItem, "noDevicesText").visible)
        }

        function test_oneOrNoReadyPhone_data() {
            return [
                { tag: "one ready", lines: "R58M device usb:1-1 product:a52q\n", selectAll: false, noDevices: false },
                { tag: "only unusable", lines: "ABC unauthorized usb:1-2\nDEF offline\n", selectAll: false,
                  noDevices: false },
                { tag: "none", lines: "", selectAll: false, noDevices: true }
            ]
        }

        function test_oneOrNoReadyPhone(data) {
            ScanTest.answerDevices(data.lines)
            openAndScan()
            compare(findChild(dialog.contentItem, "selectAllRow").visible, data.selectAll)
            compare(findChild(dialog.contentItem, "noDevicesText").visible, data.noDevices)
            verify(!dialog.addReady)
        }

        function test_tickingRowsAndSelectAll() {
            openAndScan()
            const rows = deviceRows()
            const box = findChild(dialog.contentItem, "selectAllCheckBox")
            // Both ticked one by one: the box stays off.
            mouseClick(rows[1])
            mouseClick(findChild(rows[0], "deviceCheckBox"))
            compare(serialsOf(dialog.selectedDevices), ["192.168.1.20:5555", "R58M"])
            verify(!box.checked)
            verify(findChild(rows[0], "deviceCheckBox").checked)
            // The box: all in list order, then none.
            mouseClick(box)
            verify(box.checked)
            compare(serialsOf(dialog.selectedDevices), ["R58M", "192.168.1.20:5555"])
            mouseClick(findChild(dialog.contentItem, "selectAllLabel"))
            compare(dialog.selectedDevices.length, 0)
            // All, then one unticked: the box goes off, the other stays.
            mouseClick(box)
            mouseClick(rows[0])
            verify(!box.checked)
            compare(serialsOf(dialog.selectedDevices), ["192.168.1.20:5555"])
            verify(!findChild(rows[0], "deviceCheckBox").checked)
            verify(findChild(rows[1], "deviceCheckBox").checked)
        }

        function test_addReadyNeedsTicksAndAListedGroup() {
            openAndScan()
            compare(dialog.selectedGroup, manager.deviceGroups[0])
            const button = findChild(dialog.contentItem, "addToGroupButton")
            verify(!button.ready)
            mouseClick(button)
            verify(dialog.visible, "a click while not ready does nothing")
            mouseClick(deviceRows()[0])
            verify(button.ready)
            // The target removed meanwhile: no target, not ready, no error.
            failOnWarning(/TypeError|ReferenceError/)
            manager.createDeviceGroup("Second")
            const second = manager.deviceGroups[1]
            dialog.selectedGroup = second
            compare(findChild(dialog.contentItem, "groupCombo").currentIndex, 1)
            manager.removeDeviceGroup(second)
            compare(dialog.selectedGroup, null)
            verify(!button.ready)
            mouseClick(button)
            verify(dialog.visible)
            compare(ScanTest.serials(manager.deviceGroups[0]).length, 0)
        }

        function test_addTheTickedPhonesInTickOrder() {
            openAndScan()
            const group = manager.deviceGroups[0]
            const rows = deviceRows()
            mouseClick(rows[1])
            mouseClick(rows[0])
            const batch = signalSpy.createObject(testCase, { target: group, signalName: "batchAddingDevicesChanged" })
            mouseClick(findChild(dialog.contentItem, "addToGroupButton"))
            tryCompare(dialog, "visible", false)
            tryCompare(group, "deviceCount", 2, limit(10000))
            tryCompare(group, "batchAddingDevices", false, limit(10000))
            compare(batch.count, 2, "one batch")
            compare(ScanTest.serials(group), ["192.168.1.20:5555", "R58M"])
            tryVerify(function() {
                const text = ScanTest.groupsFile()
                return text.indexOf("192.168.1.20:5555") >= 0 && text.indexOf("R58M") >= 0
            }, limit(10000))
        }

        function test_aTickedPhoneThatLeftTheListIsNotAdded() {
            openAndScan()
            const rows = deviceRows()
            mouseClick(rows[0])
            mouseClick(rows[1])
            ScanTest.answerDevices("192.168.1.20:5555 device product:terror model:error\n")
            mouseClick(findChild(dialog.contentItem, "refreshButton"))
            tryVerify(function() { return ScanTest.deviceQueries() >= 1 }, limit(10000))
            tryCompare(manager, "isScanning", false, limit(15000))
            compare(serialsOf(dialog.selectedDevices), ["192.168.1.20:5555"])
            compare(Object.keys(dialog.selectedDevicesMap), ["192.168.1.20:5555"])
            const group = manager.deviceGroups[0]
            mouseClick(findChild(dialog.contentItem, "addToGroupButton"))
            tryCompare(group, "deviceCount", 1, limit(10000))
            tryCompare(group, "batchAddingDevices", false, limit(10000))
            compare(ScanTest.serials(group), ["192.168.1.20:5555"])
        }

        function test_failedScanShowsTheErrorAndKeepsRowsAndTicks() {
            openAndScan()
            mouseClick(deviceRows()[1])
            ScanTest.hangAdb()
            mouseClick(findChild(dialog.contentItem, "refreshButton"))
            const error = findChild(dialog, "scanErrorDialog")
            tryCompare(error, "opened", true, limit(30000))
            compare(error.title, "Error")
            const text = findChild(error.contentItem, "scanErrorText").text
            verify(text.startsWith("ADB did not respond to the device query, and its automatic restart failed. "
                                   + "Close other Android tools and try again. Details: "), text)
            compare(deviceRows().length, 2)
            compare(serialsOf(dialog.selectedDevices), ["192.168.1.20:5555"])
            mouseClick(findChild(error.contentItem, "scanErrorOkButton"))
            tryCompare(error, "visible", false)
            verify(dialog.visible)
        }

        function test_closingClearsListsAndTicksButKeepsTheTarget() {
            manager.createDeviceGroup("Second")
            const first = manager.deviceGroups[0]
            const second = manager.deviceGroups[1]
            openAndScan()
            const combo = findChild(dialog.contentItem, "groupCombo")
            compare(combo.currentIndex, 0)
            mouseClick(deviceRows()[0])
            dialog.selectedGroup = second
            compare(combo.currentIndex, 1)
            mouseClick(findChild(dialog.contentItem, "closeButton"))
            tryCompare(dialog, "visible", false)
            compare(manager.availableDeviceInfos.length, 0)
            compare(manager.unauthorizedDeviceInfos.length, 0)
            compare(manager.offlineDeviceInfos.length, 0)
            compare(dialog.selectedDevices.length, 0)
            verify(!dialog.selectAll)
            compare(dialog.selectedGroup, second)
            // Reopened after the main window's group changed: that group.
            manager.setCurrentSelectedGroup(first)
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.selectedGroup, first)
            compare(combo.currentIndex, 0)
        }

        function test_spinnerWhileScanningOnly() {
            ScanTest.answerDevices(scene.fourPhones, 800)
            dialog.open()
            const spinner = findChild(dialog.contentItem, "scanBusyIndicator")
            tryCompare(manager, "isScanning", true, limit(10000))
            verify(spinner.visible)
            tryCompare(manager, "isScanning", false, limit(15000))
            verify(!spinner.visible)
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }
    }
}
