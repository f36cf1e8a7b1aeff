import QtQuick
import QtTest
import Korvan
import KorvanTest

// The rename and information dialogs on real phones: names confirmed,
// refused and reset at each opening; the phone's properties shown as they
// arrive; and, through the drawer, the nickname stored per serial.
Item {
    id: scene
    width: 900
    height: 800

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }
    Component {
        id: renameComponent
        DeviceRenameDialog {}
    }
    Component {
        id: infoComponent
        DeviceInfoDialog {}
    }
    Component {
        id: listComponent
        DeviceList {
            width: 360
            height: scene.height
        }
    }

    SignalSpy {
        id: renamedSpy
        signalName: "deviceRenamed"
    }

    TestCase {
        id: testCase
        name: "DeviceRenameInfo"
        when: windowShown

        property var manager: null
        property var group: null

        function init() {
            MenuTest.clearAnswers()
            MenuTest.clearNicknames()
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            group = manager.deviceGroups[0]
            manager.setCurrentSelectedGroup(group)
            renamedSpy.clear()
        }

        function cleanup() {
            MenuTest.clearAnswers()
            group = null
            manager = null
            MenuTest.settle()
        }

        function phone(serial) {
            return MenuTest.addPhone(group, serial)
        }

        function openRename(target) {
            const dialog = createTemporaryObject(renameComponent, scene)
            renamedSpy.target = dialog
            dialog.targetDevice = target
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function rowValue(dialog, name) {
            const row = findChild(dialog.contentItem, name)
            verify(row, name)
            return row.value
        }

        // Typed names, confirmed by OK, by Return, or not at all.
        function test_confirming_data() {
            return [
                { tag: "blanks by OK", typed: "   ", confirm: "ok", announced: "" },
                { tag: "blanks by Return", typed: " \t ", confirm: "return", announced: "" },
                { tag: "padded by OK", typed: "  Alice ", confirm: "ok", announced: "Alice" },
                { tag: "padded by Return", typed: "  Alice ", confirm: "return", announced: "Alice" },
                { tag: "keypad Enter", typed: "Alice", confirm: "enter", announced: "" },
                { tag: "same as before", typed: "Bench", confirm: "ok", announced: "Bench" },
            ]
        }
        function test_confirming(data) {
            const target = phone("R58RENAME")
            target.setNickName("Bench")
            const dialog = openRename(target)
            const field = findChild(dialog.contentItem, "nicknameInput")
            const ok = findChild(dialog.contentItem, "okButton")
            field.text = data.typed
            compare(ok.enabled, data.typed.trim() !== "")
            if (data.confirm === "ok")
                mouseClick(ok)
            else
                keyClick(data.confirm === "return" ? Qt.Key_Return : Qt.Key_Enter)
            if (data.announced === "") {
                compare(renamedSpy.count, 0)
                verify(dialog.opened)
                return
            }
            compare(renamedSpy.count, 1)
            compare(renamedSpy.signalArguments[0][0], target)
            compare(renamedSpy.signalArguments[0][1], data.announced)
            tryCompare(dialog, "visible", false)
            // The dialog announces only; the phone keeps its name.
            compare(target.nickname, "Bench")
        }

        function test_cancelEmitsNothing() {
            const dialog = openRename(phone("R58CANCEL"))
            findChild(dialog.contentItem, "nicknameInput").text = "Carol"
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(renamedSpy.count, 0)
        }

        // Each opening with a target shows that phone: its serial, its name
        // as the current one, and the field filled and selected for typing.
        function test_reopeningRefreshes() {
            const named = phone("R58NAMED")
            named.setNickName("Bench 4")
            const plain = phone("R58PLAIN")
            const dialog = openRename(named)
            const field = findChild(dialog.contentItem, "nicknameInput")
            compare(rowValue(dialog, "serialRow"), "R58NAMED")
            compare(rowValue(dialog, "currentNameRow"), "Bench 4")
            compare(field.text, "Bench 4")
            compare(field.selectedText, "Bench 4")
            tryCompare(field, "activeFocus", true)
            waitForRendering(dialog.contentItem)
            grabImage(scene.Window.contentItem).save(MenuTest.outputDir + "/devicerename-dialog.png")
            keyClick(Qt.Key_Z)
            compare(field.text, "z")
            dialog.close()
            tryCompare(dialog, "visible", false)

            dialog.targetDevice = plain
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(rowValue(dialog, "serialRow"), "R58PLAIN")
            compare(rowValue(dialog, "currentNameRow"), "No Custom Name")
            compare(field.text, "")
            verify(!findChild(dialog.contentItem, "okButton").enabled)
        }

        // Without a target nothing is reset and nothing can be confirmed.
        function test_withoutTarget() {
            const dialog = openRename(phone("R58FIRST"))
            const field = findChild(dialog.contentItem, "nicknameInput")
            field.text = "Kept"
            dialog.close()
            tryCompare(dialog, "visible", false)
            dialog.targetDevice = null
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(rowValue(dialog, "serialRow"), "")
            compare(rowValue(dialog, "currentNameRow"), "No Custom Name")
            compare(field.text, "Kept")
            mouseClick(findChild(dialog.contentItem, "okButton"))
            keyClick(Qt.Key_Return)
            compare(renamedSpy.count, 0)
            verify(dialog.opened)
        }

        // Through the drawer: the name reaches the phone and the nickname file
        // under the phone's serial; a save cut off midway keeps the file that
        // was there.
        function test_renameThroughTheDrawer() {
            const target = phone("R58DRAWER")
            const other = phone("192.168.1.23:5555")
            const list = createTemporaryObject(listComponent, scene, { deviceGroupManager: manager })
            waitForRendering(list)
            const rename = function(row, name) {
                mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
                tryCompare(list.deviceMenu, "opened", true)
                mouseClick(findChild(list.deviceMenu.contentItem, "renameItem"))
                tryCompare(list.renameDialog, "opened", true)
                compare(list.renameDialog.targetDevice, row.device)
                keyClick(Qt.Key_A, Qt.ControlModifier)
                for (const letter of name)
                    keyClick(letter)
                keyClick(Qt.Key_Return)
                tryCompare(list.renameDialog, "visible", false)
            }
            const rowOf = function(device) {
                const rows = []
                const walk = function(item) {
                    for (let i = 0; i < item.children.length; ++i) {
                        const child = item.children[i]
                        if (child.objectName === "deviceRow" && child.device === device)
                            rows.push(child)
                        walk(child)
                    }
                }
                walk(list)
                return rows[0]
            }

            rename(rowOf(target), "Lab")
            compare(target.nickname, "Lab")
            compare(MenuTest.savedNickname("R58DRAWER"), "Lab")
            // The same phone over Wi-Fi is another serial with its own name.
            compare(MenuTest.savedNickname("192.168.1.23:5555"), "")
            compare(findChild(rowOf(target), "nameText").text, "Lab")

            const before = MenuTest.nicknameFileText()
            verify(MenuTest.interruptWrites(true))
            rename(rowOf(other), "Air")
            verify(MenuTest.interruptWrites(false))
            compare(MenuTest.nicknameFileText(), before)
            compare(MenuTest.savedNickname("R58DRAWER"), "Lab")
            compare(MenuTest.savedNickname("192.168.1.23:5555"), "")
        }

        // "Unknown" in every row but the serial until the phone has answered;
        // the rows fill in while the dialog stays open.
        function test_informationArrivesWhileOpen() {
            const serial = "R58INFO"
            const props = [
                ["ro.product.manufacturer", "samsung"],
                ["ro.product.model", "SM-A525F"],
                ["ro.build.version.release", "14"],
                ["ro.csc.country_code", "KOR"],
                ["gsm.operator.alpha", "KT"],
                ["service.adb.tcp.port", "5555"],
                ["sys.usb.config", "mtp,adb"],
                ["ro.boot.ddr_size", "8"],
            ]
            // The first property is held back, and every later read with it.
            MenuTest.holdAnswer(["-s", serial, "shell", "getprop", props[0][0]], props[0][1])
            for (let i = 1; i < props.length; ++i)
                MenuTest.answer(["-s", serial, "shell", "getprop", props[i][0]], props[i][1])
            MenuTest.answer(["-s", serial, "shell", "wm", "size"], "Physical size: 1080x2400\n")
            const target = phone(serial)
            const dialog = createTemporaryObject(infoComponent, scene, { device: target })
            dialog.open()
            tryCompare(dialog, "opened", true)

            const expected = {
                serialRow: serial, manufacturerRow: "samsung", modelRow: "SM-A525F", androidVersionRow: "14",
                memoryRow: "8GB", screenSizeRow: "1080x2400px", countryRow: "KOR", operatorRow: "KT",
                tcpPortRow: "5555", usbConfigRow: "mtp,adb",
            }
            for (const name in expected)
                compare(rowValue(dialog, name), name === "serialRow" ? serial : "Unknown", name)
            MenuTest.release()
            for (const name in expected)
                tryCompare(findChild(dialog.contentItem, name), "value", expected[name], 10 * MenuTest.timeFactorMs, name)
            waitForRendering(dialog.contentItem)
            grabImage(scene.Window.contentItem).save(MenuTest.outputDir + "/deviceinfo-dialog.png")
        }

        function test_informationWithoutPhone() {
            const dialog = createTemporaryObject(infoComponent, scene)
            dialog.open()
            tryCompare(dialog, "opened", true)
            for (const name of ["manufacturerRow", "modelRow", "androidVersionRow", "memoryRow", "screenSizeRow",
                                "countryRow", "operatorRow", "tcpPortRow", "usbConfigRow"])
                compare(rowValue(dialog, name), "Unknown", name)
            compare(rowValue(dialog, "serialRow"), "")
            mouseClick(findChild(dialog.contentItem, "closeButton"))
            tryCompare(dialog, "visible", false)
        }
    }
}
