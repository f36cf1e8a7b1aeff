import QtQuick
import QtTest
import Korvan
import KorvanTest

// The drawer's "Local" page on a real group manager: groups and phones as
// listed, a group selected by a click, phones selected within one group, and
// the phone menu and its dialogs as the drawer holds them.
Item {
    id: scene
    width: 400
    height: 700

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: listComponent
        DeviceList {
            anchors.fill: parent
        }
    }

    TestCase {
        id: testCase
        name: "DeviceList"
        when: windowShown

        property var manager: null
        property var list: null
        property var first: null
        property var second: null
        property var phones: ({})

        function init() {
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            manager.setCurrentSelectedGroup(manager.deviceGroups[0])
            manager.createDeviceGroup("Second")
            first = manager.deviceGroups[0]
            second = manager.deviceGroups[1]
            phones = {}
            for (const serial of ["L1", "L2", "L3"])
                phones[serial] = GridTest.addPhone(first, serial)
            phones["192.168.1.20:5555"] = GridTest.addPhone(second, "192.168.1.20:5555")
            list = createTemporaryObject(listComponent, scene, { deviceGroupManager: manager })
            waitForRendering(list)
        }

        function cleanup() {
            list = null
            first = null
            second = null
            manager = null
            phones = {}
            GridTest.settle()
        }

        function collect(item, name, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                collect(child, name, found)
            }
            return found
        }

        function rowOf(serial) {
            const rows = collect(list, "deviceRow", [])
            for (const row of rows) {
                if (row.device && row.device.adbConnectionSerial === serial)
                    return row
            }
            return null
        }

        function headerOf(group) {
            const headers = collect(list, "groupHeader", [])
            for (const header of headers) {
                if (header.parent.group === group)
                    return header
            }
            return null
        }

        function click(serial, modifiers, button) {
            const row = rowOf(serial)
            verify(row, serial)
            mouseClick(row, row.width / 2, row.height / 2, button || Qt.LeftButton, modifiers || Qt.NoModifier)
        }

        function test_groupsAndPhonesListed() {
            compare(collect(list, "groupHeader", []).length, 2)
            compare(collect(list, "deviceRow", []).length, 4)
            const row = rowOf("L2")
            compare(findChild(row, "positionText").text, "2")
            compare(findChild(row, "nameText").text, "L2")
            compare(findChild(row, "connectionText").text, "USB")
            compare(findChild(rowOf("192.168.1.20:5555"), "connectionText").text, "Wi-Fi")
            verify(!findChild(row, "mirroringDot").mirroring)
            phones["L2"].setNickName("Left bench")
            compare(findChild(row, "nameText").text, "Left bench")
            // The order of the group is the order of the list.
            first.moveDevice(1, 0)
            tryCompare(findChild(rowOf("L2"), "positionText"), "text", "1")
        }

        function test_clickOnAGroupSelectsIt() {
            compare(manager.currentSelectedGroup, first)
            const header = headerOf(second)
            verify(header)
            mouseClick(header, 20, header.height / 2)
            compare(manager.currentSelectedGroup, second)
        }

        function test_phoneSelection() {
            click("L1")
            compare(list.selectedDevices, ["L1"])
            compare(list.currentSourceGroup, first)
            verify(rowOf("L1").selected)
            click("L3")
            compare(list.selectedDevices, ["L3"])
            click("L1", Qt.ControlModifier)
            compare(list.selectedDevices, ["L3", "L1"])
            click("L3", Qt.ControlModifier)
            compare(list.selectedDevices, ["L1"])
            // A phone of another group starts over, with or without Ctrl.
            click("L2", Qt.ControlModifier)
            click("192.168.1.20:5555", Qt.ControlModifier)
            compare(list.selectedDevices, ["192.168.1.20:5555"])
            compare(list.currentSourceGroup, second)
            verify(!rowOf("L1").selected)
            click("L2")
            compare(list.selectedDevices, ["L2"])
            compare(list.currentSourceGroup, first)
            // Ctrl-click on the last selected phone leaves nothing selected.
            click("L2", Qt.ControlModifier)
            compare(list.selectedDevices, [])
            compare(list.currentSourceGroup, null)
            // Selecting phones leaves the grid's group alone.
            compare(manager.currentSelectedGroup, first)
        }

        function test_phoneMenu() {
            const menu = list.deviceMenu
            compare(menu.renameDialog, list.renameDialog)
            compare(menu.deviceInfoDialog, list.deviceInfoDialog)
            click("L1")
            click("L2", Qt.ControlModifier)
            // A right click on a selected phone keeps the selection.
            click("L2", Qt.NoModifier, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menu.device, phones["L2"])
            compare(menu.selectedDevices, ["L1", "L2"])
            compare(menu.currentSourceGroup, first)
            compare(menu.deviceGroupManager, manager)
            verify(menu.y >= 0 && menu.y <= list.height - 280, "menu at " + menu.y)
            menu.close()
            tryCompare(menu, "visible", false)
            compare(list.selectedDevices, [])
            compare(list.currentSourceGroup, null)
            compare(menu.selectedDevices, [])
            // On a phone not selected, it selects that phone alone.
            click("L1")
            click("192.168.1.20:5555", Qt.NoModifier, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menu.device, phones["192.168.1.20:5555"])
            compare(menu.selectedDevices, ["192.168.1.20:5555"])
            compare(menu.currentSourceGroup, second)
            menu.close()
            tryCompare(menu, "visible", false)
            // The rename dialog's answer reaches the phone.
            list.renameDialog.deviceRenamed(phones["192.168.1.20:5555"], "Wireless")
            compare(phones["192.168.1.20:5555"].nickname, "Wireless")
        }

        function test_removedGroupLeavesTheSelection() {
            click("192.168.1.20:5555")
            compare(list.currentSourceGroup, second)
            manager.removeDeviceGroup(second)
            compare(list.currentSourceGroup, null)
            compare(list.selectedDevices, [])
        }
    }
}
