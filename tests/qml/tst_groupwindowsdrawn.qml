import QtQuick
import QtTest
import Korvan
import KorvanTest

// The group manager dialog and the big-screen window drawn in real windows:
// the dialog during a row drag and with its error popup over the name popup,
// and one stand-in phone mirrored in the big-screen window, handed back to
// the grid view when the window closes. The pictures are saved beside the
// test for the eye (groupmanager-drag.png, groupmanager-popup.png,
// bigscreen.png).
Rectangle {
    id: scene
    width: 900
    height: 640
    color: Theme.surfaceApp

    DeviceGroupManager {
        id: manager
    }

    DeviceGroupManagerDialog {
        id: dialog
        deviceGroupManager: manager
    }

    Component {
        id: windowComponent
        BigScreenWindow {}
    }

    TestCase {
        id: testCase
        name: "GroupWindowsDrawn"
        when: windowShown

        function collect(item, name, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                collect(child, name, found)
            }
            return found
        }

        function named(item, name) { return collect(item, name, [])[0] }

        // Once the list has taken the row moves in and the rows have slid
        // into their slots.
        function rowsSettle(list, names) {
            waitForItemPolished(list)
            tryVerify(function() {
                for (let i = 0; i < names.length; ++i) {
                    const row = list.itemAtIndex(i)
                    if (!row || row.groupName !== names[i] || row.y !== i * 52)
                        return false
                }
                return true
            }, 5 * GridTest.timeFactorMs, "rows in their slots")
        }

        function test_groupManagerDrawn() {
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            manager.deviceGroups[0].renameTo("Default Group")
            for (const name of ["Bench A", "Bench B", "Night Shift", "Spare Phones"])
                manager.createDeviceGroup(name)
            dialog.open()
            tryCompare(dialog, "opened", true)
            const list = dialog.groupListView
            waitForRendering(list)

            // The second row held half way between the third and the fourth.
            const grip = named(list.itemAtIndex(1), "dragZone")
            const start = grip.mapToItem(list, grip.width / 2, grip.height / 2)
            mousePress(list, start.x, start.y)
            mouseMove(list, start.x, start.y + 80, -1, Qt.LeftButton)
            verify(dialog.groupReordering)
            compare(dialog.findVisualIndex(manager.deviceGroups[1]), 2)
            rowsSettle(list, ["Default Group", "Bench B", "Bench A", "Night Shift", "Spare Phones"])
            grabImage(scene).save(GridTest.outputDir + "/groupmanager-drag.png")
            mouseRelease(list, start.x, start.y + 80)
            compare(GridTest.savedGroupNames(),
                    ["Default Group", "Bench B", "Bench A", "Night Shift", "Spare Phones"])
            rowsSettle(list, ["Default Group", "Bench B", "Bench A", "Night Shift", "Spare Phones"])

            // A name that is taken: the error above the name popup.
            dialog.openNewGroupDialog()
            dialog.newGroupNameField.text = "Night Shift "
            dialog.createGroupFromField()
            tryCompare(dialog.errorDialog, "opened", true)
            waitForRendering(scene)
            grabImage(scene).save(GridTest.outputDir + "/groupmanager-popup.png")
            dialog.errorDialog.close()
            dialog.newGroupDialog.close()
            dialog.close()
            tryCompare(dialog, "visible", false)
        }

        function test_bigScreenWithStandInPhone() {
            const group = manager.deviceGroups[0]
            group.aspectRatio = 2.0
            group.showControlButtons = true
            group.bigViewWidth = 300
            const phone = GridTest.addPhone(group, GridTest.solidSerial(0))
            phone.setNickName("Bench Phone")
            const window = createTemporaryObject(windowComponent, scene, {
                device: phone, deviceGroupManager: manager, controlGroup: group, isFirstDevice: true
            })
            // What the opening card does: the big-view flag, then the window.
            phone.setIsBigView(true)
            window.showForBigScreen()
            tryCompare(window, "visible", true)
            compare(window.title, "Bench Phone")
            tryCompare(window, "width", 357)
            tryCompare(window, "height", 649)
            const view = window.hostedDeviceView
            tryVerify(function() { return phone.running && view.hasVideoFrame }, 20 * GridTest.timeFactorMs,
                      "the phone mirrors in the window")
            const renderer = findChild(view, "videoRenderer")
            const centre = renderer.mapToItem(window.contentItem, renderer.width / 2, renderer.height / 2)
            tryVerify(function() {
                const image = grabImage(window.contentItem)
                return GridTest.colourDistance(image.pixel(centre.x, centre.y), GridTest.solidColour(0)) <= 10
            }, 5 * GridTest.timeFactorMs, "the stand-in's colour drawn")
            grabImage(window.contentItem).save(GridTest.outputDir + "/bigscreen.png")

            // Closing hands the phone back: the session restarts for the grid.
            window.close()
            tryCompare(window, "visible", false)
            verify(!phone.isBigView)
            tryVerify(function() { return !phone.running }, 5 * GridTest.timeFactorMs)
            tryVerify(function() { return phone.running }, 20 * GridTest.timeFactorMs, "mirroring again")
            phone.stopScrcpySession()
            tryVerify(function() { return !phone.running }, 10 * GridTest.timeFactorMs)
            GridTest.removePhone(group, phone)
            GridTest.settle()
        }
    }
}
