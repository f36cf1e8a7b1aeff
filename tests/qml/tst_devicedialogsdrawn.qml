import QtQuick
import QtTest
import Korvan
import KorvanTest

// The dialogs drawn in a real window: the browser listing a folder with
// ticks, the command dialog with a group's output, and the restart dialog
// while restarting (its busy ring turns) and with its result. The pictures go
// to the build's test folder as devicedialogs-*.png.
Item {
    id: scene
    width: 1000
    height: 700

    Rectangle {
        anchors.fill: parent
        color: Theme.surfaceApp
    }

    Component {
        id: browserComponent
        DeviceFileBrowserDialog {}
    }
    Component {
        id: commandComponent
        ADBCommandDialog {}
    }
    Component {
        id: restartComponent
        ADBRestartDialog {}
    }
    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    TestCase {
        id: testCase
        name: "DeviceDialogsDrawn"
        when: windowShown

        property var dialog: null

        function cleanup() {
            if (dialog)
                dialog.close()
            DialogTest.reset()
        }

        function save(name) {
            // Let the opening fade end before the picture is taken.
            wait(300)
            grabImage(scene.Window.window.contentItem).save(DialogTest.outputDir + "/devicedialogs-" + name + ".png")
        }

        function test_browserListing() {
            DialogTest.on(["-s", "R58MDRAWN", "shell", "ls", "-la", "'/storage/emulated/0/DCIM'"],
                          "total 64\n"
                          + "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-05-02 09:13 Camera\n"
                          + "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-05-01 19:40 Screenshots\n"
                          + "-rw-rw----  1 u0_a12 sdcard_rw 48213 2024-05-01 10:00 holiday photo.jpg\n"
                          + "-rw-rw----  1 u0_a12 sdcard_rw 3145728 2024-06-12 21:04 birthday clip.mp4\n"
                          + "-rw-rw----  1 u0_a12 sdcard_rw 912 2024-06-13 08:15 notes.txt\n"
                          + "-rw-rw----  1 u0_a12 sdcard_rw 1073741824 2023-11-30 12:00 backup.zip\n")
            const phone = DialogTest.makePhone("R58MDRAWN", "Pixel 8")
            dialog = createTemporaryObject(browserComponent, scene,
                                           { device: phone, currentPath: "/storage/emulated/0/DCIM" })
            dialog.open()
            tryCompare(dialog.fileModel, "count", 6, 10 * DialogTest.timeFactorMs)
            dialog.toggleSelect({ name: "notes.txt" })
            dialog.toggleSelect({ name: "birthday clip.mp4" })
            compare(dialog.fileModel.count, 6)
            save("browser")
        }

        function test_commandDialogWithGroupOutput() {
            const serials = ["R58MA01", "R58MA02", "R58MA03"]
            const models = ["SM-A525F", "SM-A536B", "Pixel 7"]
            for (let i = 0; i < serials.length; ++i)
                DialogTest.on(["-s", serials[i], "shell", "getprop", "ro.product.model"], models[i] + "\n")
            const group = DialogTest.makeGroup("Farm A", serials)
            dialog = createTemporaryObject(commandComponent, scene, { deviceGroup: group })
            dialog.open()
            tryCompare(dialog, "visible", true)
            findChild(dialog.contentItem, "adbInput").text = "shell getprop ro.product.model"
            dialog.executeCommand()
            tryCompare(dialog, "running", false, 20 * DialogTest.timeFactorMs)
            verify(dialog.outputText.indexOf("Device 3:") >= 0)
            save("command")
        }

        function test_restartDrawsItsBusyRingThenTheResult() {
            DialogTest.on(["kill-server"], "")
            DialogTest.on(["start-server"], "")
            DialogTest.on(["devices", "-l"], "List of devices attached\n", 0, "", 3000)
            const manager = createTemporaryObject(managerComponent, scene)
            dialog = createTemporaryObject(restartComponent, scene, { deviceGroupManager: manager })
            dialog.open()
            tryCompare(dialog, "visible", true)
            wait(300)
            const window = scene.Window.window
            let frames = 0
            const countFrame = function() { ++frames }
            window.frameSwapped.connect(countFrame)
            dialog.mainAction()
            verify(dialog.isRestarting)
            const ring = findChild(dialog.contentItem, "adbRestartBusy")
            verify(ring.visible && ring.running)
            // The turning ring keeps the window drawing while adb restarts.
            tryVerify(function() { return frames >= 10 || !dialog.isRestarting }, 10 * DialogTest.timeFactorMs)
            const drawn = frames
            window.frameSwapped.disconnect(countFrame)
            verify(dialog.isRestarting && drawn >= 10, "frames drawn while restarting: " + drawn)
            save("restarting")
            tryCompare(dialog, "showResult", true, 20 * DialogTest.timeFactorMs)
            save("restart-result")
        }
    }
}
