import QtQuick
import QtTest
import Korvan
import KorvanTest

// The drawer's phone menu on real groups: which items a USB phone, a Wi-Fi
// phone and no phone get, the network items through their manager, moving
// the drawer's selection to another group through the hover list and its
// close timer, and Wi-Fi debugging on and off over the fake adb.
Item {
    id: scene
    width: 1000
    height: 760

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }
    Component {
        id: listComponent
        DeviceList {
            width: 360
            height: scene.height
        }
    }
    Component {
        id: gridComponent
        DeviceGridViewBase {
            x: 380
            width: 600
            height: 700
        }
    }

    // The device-network manager and dialog as the menu uses them.
    Component {
        id: networkComponent
        QtObject {
            property var calls: []
            function openManager(serial) { calls = calls.concat(["openManager " + serial]) }
            function connectDevices(serials) { calls = calls.concat(["connectDevices " + JSON.stringify(serials)]) }
            function disconnectDevices(serials) { calls = calls.concat(["disconnectDevices " + JSON.stringify(serials)]) }
        }
    }
    Component {
        id: networkDialogComponent
        QtObject {
            property string deviceSerial: ""
            property int openings: 0
            function open() { openings += 1 }
        }
    }

    SignalSpy {
        id: messageSpy
        signalName: "deviceMessage"
    }

    TestCase {
        id: testCase
        name: "DeviceMenu"
        when: windowShown

        readonly property var itemNames: ["networkDialogItem", "networkManagerItem", "connectRouteItem",
            "disconnectNetworkItem", "renameItem", "enableWiFiItem", "disconnectWiFiItem", "infoItem",
            "menuSeparator", "moveToGroupItem"]

        property var manager: null
        property var first: null
        property var second: null
        property var list: null
        property var menu: null

        function init() {
            MenuTest.clearAnswers()
            MenuTest.clearCalls()
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            first = manager.deviceGroups[0]
            manager.setCurrentSelectedGroup(first)
            manager.createDeviceGroup("Bench B")
            second = manager.deviceGroups[1]
            messageSpy.clear()
        }

        function cleanup() {
            MenuTest.clearAnswers()
            list = null
            menu = null
            first = null
            second = null
            manager = null
            MenuTest.settle()
        }

        function makeList() {
            list = createTemporaryObject(listComponent, scene, { deviceGroupManager: manager })
            menu = list.deviceMenu
            waitForRendering(list)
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

        function rowOf(device) {
            return collect(list, "deviceRow", []).find(row => row.device === device)
        }

        function menuItem(name) {
            const item = findChild(menu.contentItem, name)
            verify(item, name)
            return item
        }

        function popupOn(device) {
            const row = rowOf(device)
            verify(row)
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
            tryCompare(menu, "opened", true)
        }

        function click(device, modifiers) {
            const row = rowOf(device)
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, modifiers || Qt.NoModifier)
        }

        function groupList() {
            return findChild(menuItem("moveToGroupItem"), "groupListPopup")
        }

        function groupRow(group) {
            return collect(groupList().contentItem, "groupRow", []).find(row => row.group === group)
        }

        // Which items are enabled, by position (the separator, 9, never is).
        function test_enabling_data() {
            return [
                { tag: "USB phone", serial: "R58USB", enabled: [1, 2, 3, 4, 5, 6, 8, 10] },
                { tag: "Wi-Fi phone", serial: "192.168.1.40:5555", enabled: [2, 5, 7, 8, 10] },
                { tag: "no phone", serial: "", enabled: [2] },
            ]
        }
        function test_enabling(data) {
            makeList()
            const network = createTemporaryObject(networkComponent, testCase)
            const dialog = createTemporaryObject(networkDialogComponent, testCase)
            menu.deviceNetwork = network
            menu.networkDialog = dialog
            const device = data.serial !== "" ? MenuTest.addPhone(first, data.serial) : null
            const open = function() {
                if (device) {
                    popupOn(device)
                } else {
                    menu.device = null
                    menu.popup(list, 20, 20)
                    tryCompare(menu, "opened", true)
                }
            }
            open()
            for (let i = 0; i < itemNames.length; ++i) {
                if (itemNames[i] !== "menuSeparator")
                    compare(menuItem(itemNames[i]).enabled, data.enabled.indexOf(i + 1) >= 0, itemNames[i])
            }

            // The network items reach the manager and the dialog with the serial.
            const triggered = [["networkManagerItem", "openManager " + data.serial]]
            if (data.serial === "R58USB") {
                triggered.push(["connectRouteItem", 'connectDevices ["R58USB"]'])
                triggered.push(["disconnectNetworkItem", 'disconnectDevices ["R58USB"]'])
                triggered.push(["networkDialogItem", ""])
            }
            for (const [name, call] of triggered) {
                if (!menu.opened)
                    open()
                mouseClick(menuItem(name))
                tryCompare(menu, "opened", false)
                if (call !== "")
                    compare(network.calls[network.calls.length - 1], call)
            }
            compare(network.calls.length, data.serial === "R58USB" ? 3 : 1)
            compare(dialog.openings, data.serial === "R58USB" ? 1 : 0)
            compare(dialog.deviceSerial, data.serial === "R58USB" ? "R58USB" : "")
        }

        // Three of A's phones go to B, which holds two: B then holds five, the
        // moved ones appended from the highest position down.
        function test_moveToGroup() {
            for (const serial of ["A1", "A2", "A3", "A4"])
                MenuTest.addPhone(first, serial)
            for (const serial of ["B1", "B2"])
                MenuTest.addPhone(second, serial)
            makeList()
            const phones = first.devicesForRepeater
            click(phones[3])
            click(phones[0], Qt.ControlModifier)
            click(phones[2], Qt.ControlModifier)
            compare(list.selectedDevices, ["A4", "A1", "A3"])
            popupOn(phones[2])
            compare(menu.selectedDevices, ["A4", "A1", "A3"])
            compare(menu.currentSourceGroup, first)

            const moveItem = menuItem("moveToGroupItem")
            verify(moveItem.enabled)
            mouseMove(moveItem, moveItem.width / 2, moveItem.height / 2)
            tryCompare(groupList(), "opened", true)
            compare(collect(groupList().contentItem, "groupRow", []).length, 2)

            // The source group's row is muted and takes neither hover nor clicks.
            const source = groupRow(first)
            const sourceText = findChild(source, "groupRowText")
            compare(sourceText.text, first.name + " (4)")
            mouseMove(source, source.width / 2, source.height / 2)
            verify(!source.hovered)
            tryVerify(() => Qt.colorEqual(sourceText.color, Theme.textMuted))
            verify(Qt.colorEqual(source.color, Theme.surfaceInteractive))
            mouseClick(source)
            verify(groupList().opened)
            verify(menu.opened)
            compare(MenuTest.serials(first), ["A1", "A2", "A3", "A4"])

            const target = groupRow(second)
            compare(findChild(target, "groupRowText").text, "Bench B (2)")
            mouseMove(target, target.width / 2, target.height / 2)
            tryCompare(target, "hovered", true)
            verify(Qt.colorEqual(target.color, Theme.accentPrimary))
            tryVerify(() => Qt.colorEqual(findChild(target, "groupRowText").color, Theme.textOnAccent))
            const shot = grabImage(scene.Window.contentItem)
            shot.save(MenuTest.outputDir + "/devicemenu-group-list.png")

            mouseClick(target)
            compare(MenuTest.serials(second), ["B1", "B2", "A4", "A3", "A1"])
            compare(MenuTest.serials(first), ["A2"])
            tryCompare(groupList(), "opened", false)
            tryCompare(menu, "opened", false)
            tryCompare(menu, "visible", false)
            compare(list.selectedDevices, [])
            compare(list.currentSourceGroup, null)
        }

        // Leaving "Move to Group" closes the list 200 ms later in any direction
        // but into the list; the list keeps itself open while pointed at.
        function test_groupListCloses_data() {
            return [
                { tag: "up to Device Information", to: "info", closes: true },
                { tag: "out of the menu to the left", to: "left", closes: true },
                { tag: "below the menu", to: "below", closes: true },
                { tag: "into the list", to: "list", closes: false },
            ]
        }
        function test_groupListCloses(data) {
            const phone = MenuTest.addPhone(first, "R58HOVER")
            makeList()
            popupOn(phone)
            const moveItem = menuItem("moveToGroupItem")
            const timer = findChild(moveItem, "closeTimer")
            mouseMove(moveItem, moveItem.width / 2, moveItem.height / 2)
            tryCompare(groupList(), "opened", true)
            // Resting on the item keeps the list open.
            tryCompare(timer, "running", false, 5 * MenuTest.timeFactorMs)
            verify(moveItem.hovered)
            verify(groupList().opened)

            const leftAt = Date.now()
            if (data.to === "info") {
                const info = menuItem("infoItem")
                mouseMove(info, info.width / 2, info.height / 2)
            } else if (data.to === "left") {
                mouseMove(moveItem, -30, moveItem.height / 2)
            } else if (data.to === "below") {
                mouseMove(moveItem, moveItem.width / 2, moveItem.height + 30)
            } else {
                const row = groupRow(second)
                mouseMove(row, row.width / 2, row.height / 2)
            }
            verify(!moveItem.hovered)
            if (data.closes) {
                tryCompare(groupList(), "opened", false, 5 * MenuTest.timeFactorMs)
                verify(Date.now() - leftAt >= 190, "closed after " + (Date.now() - leftAt) + " ms")
                verify(menu.opened)
                return
            }
            tryCompare(timer, "running", false, 5 * MenuTest.timeFactorMs)
            verify(groupList().opened)
            // Back onto the item and away again closes it after all.
            mouseMove(moveItem, moveItem.width / 2, moveItem.height / 2)
            tryCompare(moveItem, "hovered", true)
            mouseMove(moveItem, -30, moveItem.height / 2)
            tryCompare(groupList(), "opened", false, 5 * MenuTest.timeFactorMs)
        }

        // Without a selection or a source group a row moves nothing, and the
        // list and the menu still close.
        function test_moveWithoutSelection() {
            const phone = MenuTest.addPhone(first, "R58LONE")
            makeList()
            menu.device = phone
            menu.selectedDevices = ["R58LONE"]
            menu.currentSourceGroup = null
            menu.moveSelectionTo(second)
            compare(MenuTest.serials(first), ["R58LONE"])
            compare(MenuTest.serials(second), [])
            tryCompare(menu, "visible", false)
        }

        // "Enable WiFi Connection" on a USB phone: "tcpip 5555", then a second
        // later "connect" to the address read when the phone joined.
        function test_enableWiFi_data() {
            const refused = "failed to connect to '192.168.1.23:5555': Connection refused\n"
            const failed = { text: "Failed to enable \r WiFi connection", kind: "error", duration: 3000 }
            const enabled = { text: "WiFi connection enabled", kind: "success", duration: 8000 }
            const restarting = "restarting in TCP mode port: 5555\n"
            return [
                { tag: "refused", serial: "R58WIFI", tcpip: restarting, connect: refused, message: failed },
                { tag: "connected", serial: "R58WIFI", tcpip: restarting, connect: "connected to 192.168.1.23:5555\n",
                  message: enabled },
                { tag: "already connected", serial: "R58WIFI", tcpip: restarting,
                  connect: "already connected to 192.168.1.23:5555\n", message: enabled },
                { tag: "no route", serial: "R58WIFI", tcpip: restarting,
                  connect: "cannot connect to 192.168.1.23:5555: No route to host (113)\n", message: failed },
                { tag: "unable", serial: "R58WIFI", tcpip: restarting,
                  connect: "unable to connect to 192.168.1.23:5555\n", message: failed },
                { tag: "serial naming an error", serial: "error-bench-01", tcpip: restarting,
                  connect: "connected to 192.168.1.23:5555\n", message: enabled },
                { tag: "tcpip refused", serial: "R58WIFI", tcpip: "error: no devices/emulators found\n",
                  tcpipExit: 1, connect: "connected to 192.168.1.23:5555\n",
                  message: { text: "Failed to tcpip", kind: "error", duration: 3000 } },
            ]
        }
        function test_enableWiFi(data) {
            const serial = data.serial
            MenuTest.answer(["-s", serial, "shell", "ip addr show wlan0"],
                            "30: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500\n"
                            + "    inet 192.168.1.23/24 brd 192.168.1.255 scope global wlan0\n")
            MenuTest.answer(["-s", serial, "tcpip", "5555"], data.tcpip, data.tcpipExit || 0)
            MenuTest.answer(["-s", serial, "connect", "192.168.1.23:5555"], data.connect)
            const phone = MenuTest.addPhone(first, serial)
            tryCompare(phone, "ipAddress", "192.168.1.23", 10 * MenuTest.timeFactorMs)
            makeList()
            messageSpy.target = phone
            MenuTest.clearCalls()
            popupOn(phone)
            mouseClick(menuItem("enableWiFiItem"))
            tryCompare(messageSpy, "count", 1, 10 * MenuTest.timeFactorMs)
            compare(messageSpy.signalArguments[0][0], data.message.text)
            compare(messageSpy.signalArguments[0][1], data.message.kind)
            compare(messageSpy.signalArguments[0][2], data.message.duration)
            const calls = MenuTest.calls().filter(call => call.indexOf(" tcpip ") >= 0 || call.indexOf(" connect ") >= 0)
            const expected = ["-s " + serial + " tcpip 5555"]
            if (data.message.text !== "Failed to tcpip")
                expected.push("-s " + serial + " connect 192.168.1.23:5555")
            compare(calls, expected)
            // The USB phone stays in its group either way.
            compare(MenuTest.serials(first), [serial])
        }

        // "Disconnect WiFi": adb's "disconnected" takes the phone out of its
        // group and its card away; adb's error leaves both.
        function test_disconnectWiFi_data() {
            return [
                { tag: "disconnected", reply: "disconnected 192.168.1.23:5555\n", exit: 0, removed: true },
                { tag: "no such device", reply: "error: no such device '192.168.1.23:5555'\n", exit: 1, removed: false },
            ]
        }
        function test_disconnectWiFi(data) {
            const serial = "192.168.1.23:5555"
            MenuTest.answer(["disconnect", serial], data.reply, data.exit)
            const stays = MenuTest.addPhone(first, "R58STAYS")
            const phone = MenuTest.addPhone(first, serial)
            makeList()
            const grid = createTemporaryObject(gridComponent, scene, { modelSource: first })
            tryVerify(() => grid.cardAt(1) !== null && grid.cardAt(1).device === phone, 10 * MenuTest.timeFactorMs)
            MenuTest.clearCalls()
            popupOn(phone)
            verify(!menuItem("enableWiFiItem").enabled)
            mouseClick(menuItem("disconnectWiFiItem"))
            tryCompare(menu, "opened", false)
            verify(MenuTest.calls().indexOf("disconnect " + serial) >= 0)
            if (data.removed) {
                compare(MenuTest.serials(first), ["R58STAYS"])
                tryCompare(grid.gridView, "count", 1)
                tryVerify(() => grid.cardAt(0) !== null && grid.cardAt(0).device === stays, 10 * MenuTest.timeFactorMs)
                tryVerify(() => collect(list, "deviceRow", []).length === 1)
            } else {
                compare(MenuTest.serials(first), ["R58STAYS", serial])
                compare(grid.gridView.count, 2)
                compare(rowOf(phone).device, phone)
            }
        }
    }
}
