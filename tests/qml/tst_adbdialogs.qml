import QtQuick
import QtTest
import Korvan
import KorvanTest

// The ADB command dialog on real phones and groups whose adb is the fake one
// and on shared-group doubles, and the ADB restart dialog on a real group
// manager.
Item {
    id: scene
    width: 1000
    height: 700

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

    // A group shared by another account: commands go away and their output
    // comes back later.
    Component {
        id: sharedGroupComponent
        QtObject {
            property string name: "Shared Farm"
            property var permission: null
            property var sent: []
            signal adbCommandOutput(string output)
            function executeADBCommand(input) {
                sent = sent.concat([input])
                return ""
            }
        }
    }
    // A phone of a shared group that grants only viewing.
    Component {
        id: viewOnlyPhoneComponent
        QtObject {
            property string nickname: "Watched"
            property string adbConnectionSerial: "remote-2"
            signal adbCommandOutput(string output)
            function executeADBCommand(input) { return "View-only permission" }
        }
    }

    // Turns of the event loop while a command runs.
    Timer {
        id: ticker
        interval: 20
        repeat: true
        property int ticks: 0
        onTriggered: ++ticks
    }

    TestCase {
        id: testCase
        name: "AdbDialogs"
        when: windowShown

        property var dialog: null
        readonly property string hyphens: "--------------------------------"

        function cleanup() {
            if (dialog)
                dialog.close()
            ticker.stop()
            DialogTest.setEnvironment("ANDROID_ADB_SERVER_PORT", null)
            DialogTest.reset()
        }

        function openCommandDialog(properties) {
            dialog = createTemporaryObject(commandComponent, scene, properties)
            dialog.open()
            tryCompare(dialog, "visible", true)
            return dialog
        }

        function button(name) {
            return findChild(dialog.contentItem, name)
        }

        function execute(input) {
            findChild(dialog.contentItem, "adbInput").text = input
            mouseClick(button("adbExecuteButton"))
        }

        function waitIdle() {
            tryCompare(dialog, "running", false, 20 * DialogTest.timeFactorMs)
        }

        function test_outputAppending() {
            openCommandDialog({})
            compare(dialog.outputText, "Command output will be displayed here...")
            verify(!button("adbCopyButton").enabled)
            dialog.appendOutput("")
            compare(dialog.outputText, "Command output will be displayed here...")
            dialog.appendOutput("first")
            compare(dialog.outputText, "first")
            verify(button("adbCopyButton").enabled)
            dialog.appendOutput("second\n")
            compare(dialog.outputText, "first\nsecond\n")
            dialog.appendOutput("third")
            compare(dialog.outputText, "first\nsecond\nthird")
        }

        function test_headerNames_data() {
            return [
                { tag: "nickname", serial: "R58MHEAD1", nickname: "Pixel", group: false, title: "Pixel - ADB" },
                { tag: "serial", serial: "R58MHEAD2", nickname: "", group: false, title: "R58MHEAD2 - ADB" },
                { tag: "group", serial: "R58MHEAD3", nickname: "Pixel", group: true, title: "Farm - ADB" }
            ]
        }

        function test_headerNames(data) {
            const phone = DialogTest.makePhone(data.serial, data.nickname)
            const group = data.group ? DialogTest.makeGroup("Farm", ["R58MG1"]) : null
            openCommandDialog({ device: phone, deviceGroup: group })
            compare(findChild(button("adbHeader"), "headerTitle").text, data.title)
        }

        function test_headerWithoutTarget() {
            openCommandDialog({})
            compare(findChild(button("adbHeader"), "headerTitle").text, "Unknown - ADB")
        }

        function test_blankInputRunsNothing() {
            const phone = DialogTest.makePhone("R58MBLANK")
            openCommandDialog({ device: phone })
            DialogTest.clearCalls()
            execute("   \n\t ")
            compare(dialog.running, false)
            wait(0)
            compare(dialog.outputText, "Command output will be displayed here...")
            // The new phone lists its packages in the background; that call
            // may land after the clear on a busy machine.
            compare(DialogTest.calls().filter(function(call) {
                return call[1] === "R58MBLANK" && call.indexOf("packages") < 0
            }).map(function(call) { return call.join(" ") }).join("; "), "")
        }

        // Three blocks in the group's order, the same text as the blocking call.
        function test_localGroupOfThree() {
            const serials = ["R58M1", "R58M2", "R58M3"]
            for (let i = 0; i < serials.length; ++i)
                DialogTest.on(["-s", serials[i], "shell", "echo", "hi"], "hi\n")
            const group = DialogTest.makeGroup("Farm", serials)
            openCommandDialog({ deviceGroup: group })
            execute("  shell echo hi  ")
            waitIdle()
            let expected = ""
            for (let n = 1; n <= 3; ++n)
                expected += "Device " + n + ":\n" + hyphens + "\nhi\n\n\n"
            compare(dialog.outputText, expected)
            const echoes = DialogTest.calls().filter(function(call) { return call[2] === "shell" && call[3] === "echo" })
            compare(echoes.map(function(call) { return call[1] }), serials)
            compare(group.executeADBCommand("shell echo hi"), expected)
        }

        // Lines run one by one; failures and time-outs show the runner's text.
        function test_phoneFailureAndTimeOut() {
            const phone = DialogTest.makePhone("R58MFAIL")
            DialogTest.on(["-s", "R58MFAIL", "shell", "false"], "", 1, "boom")
            DialogTest.on(["-s", "R58MFAIL", "shell", "sleep"], "", 0, "", 10 * DialogTest.timeFactorMs)
            DialogTest.on(["-s", "R58MFAIL", "get-state"], "device\n")
            openCommandDialog({ device: phone })
            execute("get-state\n\n shell false \n")
            waitIdle()
            compare(dialog.outputText, "device\n[error] adb command failed (exit code 1): boom\n")

            DialogTest.setDefaultAdbLimit(1000)
            execute("shell sleep")
            waitIdle()
            verify(dialog.outputText.endsWith("\n[error] adb command timed out after 1 seconds\n"), dialog.outputText)
        }

        // The command leaves the interface thread: the loop turns, the window
        // draws, and Execute waits for the end.
        function test_windowKeepsRunningDuringACommand() {
            const phone = DialogTest.makePhone("R58MSLOW")
            DialogTest.on(["-s", "R58MSLOW", "shell", "slow"], "done\n", 0, "", 2000)
            openCommandDialog({ device: phone })
            const window = scene.Window.window
            let frames = 0
            const countFrame = function() { ++frames }
            window.frameSwapped.connect(countFrame)
            ticker.ticks = 0
            ticker.start()
            execute("shell slow")
            verify(dialog.running)
            verify(!button("adbExecuteButton").enabled)
            tryVerify(function() { return ticker.ticks >= 5 }, 10 * DialogTest.timeFactorMs)
            const framesBefore = frames
            button("adbCopyButton").opacity = 0.5
            tryVerify(function() { return frames > framesBefore }, 10 * DialogTest.timeFactorMs)
            verify(dialog.running, "the command ended before the loop was seen turning")
            // A second Execute while it runs starts nothing.
            execute("shell slow")
            waitIdle()
            window.frameSwapped.disconnect(countFrame)
            verify(button("adbExecuteButton").enabled)
            compare(dialog.outputText, "done\n")
            compare(DialogTest.calls().filter(function(call) { return call[3] === "slow" }).length, 1)
        }

        function test_outputOfAClosedDialogArrives() {
            const phone = DialogTest.makePhone("R58MCLOSE")
            DialogTest.on(["-s", "R58MCLOSE", "shell", "slow"], "late\n", 0, "", 1000)
            openCommandDialog({ device: phone })
            execute("shell slow")
            dialog.close()
            tryCompare(dialog, "visible", false)
            waitIdle()
            dialog.open()
            compare(dialog.outputText, "late\n")
            compare(dialog.inputText, "shell slow")
        }

        function test_clearAndCopy() {
            openCommandDialog({})
            dialog.appendOutput("line one")
            mouseClick(button("adbCopyButton"))
            compare(DialogTest.clipboardText(), "line one")
            findChild(dialog.contentItem, "adbInput").text = "shell ls"
            mouseClick(button("adbClearButton"))
            compare(dialog.outputText, "")
            compare(dialog.inputText, "")
            verify(!button("adbCopyButton").enabled)
            // The placeholder does not come back; the next output starts at the top.
            dialog.appendOutput("again")
            compare(dialog.outputText, "again")
        }

        function test_sharedGroupAnswersLater() {
            const group = createTemporaryObject(sharedGroupComponent, scene)
            openCommandDialog({ deviceGroup: group })
            execute("shell id")
            compare(group.sent, ["shell id"])
            compare(dialog.outputText, "Command output will be displayed here...")
            group.adbCommandOutput("Device remote-1:\nuid=2000(shell)")
            compare(dialog.outputText, "Device remote-1:\nuid=2000(shell)")
            group.adbCommandOutput("Device remote-2:\nuid=2000(shell)")
            compare(dialog.outputText, "Device remote-1:\nuid=2000(shell)\nDevice remote-2:\nuid=2000(shell)")
        }

        function test_viewOnlySharedGroupSendsNothing() {
            const group = createTemporaryObject(sharedGroupComponent, scene, { permission: { permission: "view" } })
            openCommandDialog({ deviceGroup: group })
            execute("shell reboot")
            compare(group.sent, [])
            compare(dialog.outputText, "View-only permission")
        }

        function test_viewOnlySharedPhone() {
            const phone = createTemporaryObject(viewOnlyPhoneComponent, scene)
            openCommandDialog({ device: phone })
            execute("shell reboot")
            compare(dialog.outputText, "View-only permission")
        }

        // ---- Restart

        function openRestartDialog() {
            const manager = createTemporaryObject(managerComponent, scene)
            dialog = createTemporaryObject(restartComponent, scene, { deviceGroupManager: manager })
            dialog.open()
            tryCompare(dialog, "visible", true)
            return dialog
        }

        function test_restartSucceeds() {
            DialogTest.on(["kill-server"], "")
            DialogTest.on(["start-server"], "")
            DialogTest.on(["devices", "-l"], "List of devices attached\n", 0, "", 1500)
            openRestartDialog()
            verify(findChild(dialog.contentItem, "adbRestartWarning").visible)
            const busy = findChild(dialog.contentItem, "adbRestartBusy")
            verify(!busy.visible)
            mouseClick(button("adbRestartMain"))
            compare(dialog.isRestarting, true)
            verify(busy.visible && busy.running)
            verify(!button("adbRestartCancel").visible)
            verify(!button("adbRestartMain").enabled)
            tryCompare(dialog, "showResult", true, 20 * DialogTest.timeFactorMs)
            compare(dialog.isRestarting, false)
            compare(dialog.resultMessage, "ADB server restarted successfully")
            const icon = findChild(dialog.contentItem, "adbRestartResultIcon")
            compare(icon.source, "qrc:/Korvan/src/icons/check-circle.svg")
            compare(icon.color, Theme.statusSuccess)
            verify(!button("adbRestartCancel").visible)
            compare(button("adbRestartMain").text, "Close")
            const calls = DialogTest.calls().map(function(call) { return call.join(" ") })
            verify(calls.indexOf("kill-server") >= 0 && calls.indexOf("start-server") > calls.indexOf("kill-server"))

            mouseClick(button("adbRestartMain"))
            tryCompare(dialog, "visible", false)
            // A new opening asks again.
            dialog.open()
            tryCompare(dialog, "showResult", false)
            verify(findChild(dialog.contentItem, "adbRestartWarning").visible)
            verify(button("adbRestartCancel").visible)
            compare(button("adbRestartMain").text, "Restart ADB")
        }

        // The stop fails and the server may not be cleared (a server of the
        // user's own is configured): the restart fails and nothing starts.
        function test_restartFails() {
            DialogTest.on(["kill-server"], "", 1, "error: cannot connect to daemon")
            DialogTest.setEnvironment("ANDROID_ADB_SERVER_PORT", "5037")
            openRestartDialog()
            mouseClick(button("adbRestartMain"))
            tryCompare(dialog, "showResult", true, 20 * DialogTest.timeFactorMs)
            compare(dialog.resultMessage, "Failed to restart ADB server")
            const icon = findChild(dialog.contentItem, "adbRestartResultIcon")
            compare(icon.source, "qrc:/Korvan/src/icons/x-circle.svg")
            compare(icon.color, Theme.statusDanger)
            compare(findChild(dialog.contentItem, "adbRestartResultText").color, Theme.statusDanger)
            verify(DialogTest.calls().every(function(call) { return call[0] !== "start-server" }))
        }
    }
}
