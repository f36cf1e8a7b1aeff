import QtQuick
import QtTest
import Korvan
import KorvanTest

// The control-button column beside a phone's video, with a recording phone:
// its spacing and scrolling, what each button calls, the buttons a shared
// phone lacks and the transfer shown before its files go out, the disabled
// column, the two tool-tip regimes and the file pickers' settings.
Item {
    id: scene
    width: 900
    height: 800

    CallLog { id: callLog }

    Component { id: phoneComponent; CardPhoneDouble { log: callLog } }
    Component { id: columnComponent; ControlButtons {} }
    Component { id: holderComponent; Item { width: 30 } }
    Component { id: sharedGroupComponent; QtObject { property var permission: null } }
    Component {
        id: transferHostComponent
        QtObject { function startTransfer(filePath) { callLog.add("startTransfer", arguments) } }
    }

    // The container a big view gives for tool tips.
    Item {
        id: toolTipLayer
        x: 0
        y: 0
        width: 400
        height: 700
    }

    SignalSpy { id: coordinateSpy; signalName: "toggleScreenCoordinateDisplayer" }
    SignalSpy { id: phraseSpy; signalName: "openPhraseSelectionDialog" }

    TestCase {
        name: "ControlButtons"
        when: windowShown

        function init() {
            callLog.clear()
            coordinateSpy.clear()
            phraseSpy.clear()
        }

        // A column 30 wide in a holder of the given height at (x, 20).
        function makeColumn(holderHeight, properties, x) {
            const holder = createTemporaryObject(holderComponent, scene, { x: x === undefined ? 200 : x, y: 20,
                                                                           height: holderHeight })
            const props = properties || {}
            const column = columnComponent.createObject(holder, props)
            column.width = Qt.binding(function() { return holder.width })
            column.height = Qt.binding(function() { return holder.height })
            // The buttons are laid out at the next polish.
            waitForItemPolished(findChild(column, "buttonColumn"))
            return column
        }

        function button(column, name) {
            const found = findChild(column, name)
            verify(found, name)
            return found
        }

        function clickButton(column, name) {
            const item = button(column, name)
            column.contentY = Math.max(0, Math.min(item.y, column.contentHeight - column.height))
            waitForRendering(column)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function test_spacingAndScrolling_data() {
            return [
                { tag: "all 24 buttons", holderHeight: 600, shared: false, spacing: 4, content: 668 },
                { tag: "shared phone, 21 buttons", holderHeight: 600, shared: true, spacing: 4, content: 584 },
                { tag: "low parent uses the floor of 100", holderHeight: 80, shared: false, spacing: 100 / 63,
                  content: 24 * 24 + 23 * 100 / 63 },
                { tag: "between 100 and 252", holderHeight: 189, shared: false, spacing: 3,
                  content: 24 * 24 + 23 * 3 }
            ]
        }

        function test_spacingAndScrolling(data) {
            const phone = phoneComponent.createObject(scene, {
                sharedGroup: data.shared ? sharedGroupComponent.createObject(scene) : null
            })
            const column = makeColumn(data.holderHeight, { device: phone })
            fuzzyCompare(column.buttonSpacing, data.spacing, 0.0005)
            fuzzyCompare(column.contentHeight, data.content, 0.01)
            compare(column.contentWidth, column.width)
            // The column scrolls by what does not fit, and never sideways.
            const room = Math.max(0, data.content - data.holderHeight)
            column.contentY = 10000
            column.returnToBounds()
            tryVerify(function() { return Math.abs(column.contentY - room) < 0.5 }, 5000)
            compare(column.flickableDirection, Flickable.VerticalFlick)
        }

        function test_featureTourAnchors() {
            const column = makeColumn(600, {})
            const rotate = button(column, "rotateButton")
            verify(FeatureTourTargets.targetsFor("device.controlButtons").indexOf(column) >= 0)
            verify(FeatureTourTargets.targetsFor("device.rotateScreen").indexOf(rotate) >= 0)
            column.parent.destroy()
            tryVerify(function() { return FeatureTourTargets.targetsFor("device.controlButtons").indexOf(column) < 0 })
        }

        function test_spacingWithoutParent() {
            const column = createTemporaryObject(columnComponent, null)
            verify(column)
            fuzzyCompare(column.buttonSpacing, 200 / 63, 0.0005)
            compare(column.buttonCount, 21)
        }

        // Every button's face, tool tip and call, top to bottom.
        function test_buttonsCallThePhone_data() {
            return [
                { tag: "home", name: "homeButton", icon: "home.svg", tip: "Home", call: "home" },
                { tag: "task list", name: "taskListButton", icon: "task.svg", tip: "Task List", call: "showTaskList" },
                { tag: "back", name: "backButton", icon: "back.svg", tip: "Back", call: "back" },
                { tag: "swipe up", name: "swipeUpButton", icon: "swipe-up.svg", tip: "Swipe Up", call: "swipeUp" },
                { tag: "swipe down", name: "swipeDownButton", icon: "swipe-down.svg", tip: "Swipe Down",
                  call: "swipeDown" },
                { tag: "swipe left", name: "swipeLeftButton", icon: "swipe-left.svg", tip: "Swipe Left",
                  call: "swipeLeft" },
                { tag: "swipe right", name: "swipeRightButton", icon: "swipe-right.svg", tip: "Swipe Right",
                  call: "swipeRight" },
                { tag: "rotate", name: "rotateButton", icon: "rotate.svg", tip: "Rotate Screen", call: "rotateScreen" },
                { tag: "screenshot", name: "screenshotButton", icon: "camera1.svg", tip: "Screenshot",
                  call: "takeScreenshot" },
                { tag: "record", name: "recordButton", icon: "video-recorder-on.svg", tip: "Record Video",
                  call: "startRecord" },
                { tag: "volume up", name: "volumeUpButton", icon: "volume-up.svg", tip: "Volume Up", call: "volumeUp" },
                { tag: "volume down", name: "volumeDownButton", icon: "volume-down.svg", tip: "Volume Down",
                  call: "volumeDown" },
                { tag: "sleep", name: "sleepButton", icon: "screen-off.svg", tip: "Sleep", call: "sleep" },
                { tag: "audio", name: "audioButton", icon: "audio_off.svg", tip: "Audio Disabled",
                  call: "setEnableAudio", args: [true] },
                { tag: "reboot", name: "rebootButton", icon: "restart.svg", tip: "Reboot", call: "reboot" },
                { tag: "dim", name: "dimButton", text: "DIM", tip: "Dim Screen", call: "dimScreen" },
                { tag: "off", name: "offButton", text: "OFF", tip: "Shutdown", call: "shutdown" }
            ]
        }

        function test_buttonsCallThePhone(data) {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(700, { device: phone })
            const item = button(column, data.name)
            if (data.icon)
                compare(item.iconSource, "qrc:/Korvan/src/icons/" + data.icon)
            else
                compare(item.text, data.text)
            compare(item.toolTipText, data.tip)
            clickButton(column, data.name)
            compare(callLog.names(), [data.call])
            compare(callLog.calls[0].args, data.args || [])
        }

        // The buttons that follow the phone's state change face and call.
        function test_buttonsFollowThePhoneState() {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(700, { device: phone })
            const screenshot = button(column, "screenshotButton")
            phone.isScreenShotting = true
            compare(screenshot.iconSource, "qrc:/Korvan/src/icons/processing.svg")
            compare(screenshot.iconColor, Theme.iconDanger)
            // A second request while one runs still reaches the phone, which ignores it.
            clickButton(column, "screenshotButton")
            compare(callLog.names(), ["takeScreenshot"])

            const record = button(column, "recordButton")
            phone.videoRecorder.isRecording = true
            compare(record.iconSource, "qrc:/Korvan/src/icons/recording.svg")
            compare(record.toolTipText, "Stop Recording")
            clickButton(column, "recordButton")
            compare(callLog.last("stopRecord").name, "stopRecord")

            const script = button(column, "autoJsButton")
            compare(script.toolTipText, "Run AutoJS")
            phone.autojs.isRunning = true
            compare(script.iconSource, "qrc:/Korvan/src/icons/recording.svg")
            compare(script.iconColor, Theme.iconDanger)
            compare(script.toolTipText, "Stop AutoJS")
            clickButton(column, "autoJsButton")
            compare(callLog.count("stopAutojs"), 1)
            verify(!column.autoJsPicker.platformDialog.visible)

            const audio = button(column, "audioButton")
            phone.isAudioEnabled = true
            compare(audio.iconSource, "qrc:/Korvan/src/icons/audio_on.svg")
            compare(audio.toolTipText, "Audio Enabled")
            compare(audio.iconColor, column.neutralIconColor)
            clickButton(column, "audioButton")
            compare(callLog.last("setEnableAudio").args, [false])
            compare(audio.toolTipText, "Audio Disabled")

            const dim = button(column, "dimButton")
            phone.isScreenDimmed = true
            compare(dim.toolTipText, "Restore Screen Brightness")
            clickButton(column, "dimButton")
            compare(callLog.count("restoreScreenBrightness"), 1)
            compare(callLog.count("dimScreen"), 0)
        }

        function test_signalsAndDialogs() {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(700, { device: phone })
            coordinateSpy.target = column
            phraseSpy.target = column
            clickButton(column, "mappingLayerButton")
            clickButton(column, "phraseButton")
            compare(coordinateSpy.count, 1)
            compare(phraseSpy.count, 1)

            // The dialogs get the phone at the click, not by binding.
            compare(column.adbCommandDialog.device, null)
            clickButton(column, "adbButton")
            tryVerify(function() { return column.adbCommandDialog.opened })
            compare(column.adbCommandDialog.device, phone)
            column.adbCommandDialog.close()
            tryVerify(function() { return !column.adbCommandDialog.visible })
            column.device = null
            compare(column.adbCommandDialog.device, phone)

            column.device = phone
            clickButton(column, "browseFilesButton")
            tryVerify(function() { return column.fileBrowserDialog.opened })
            compare(column.fileBrowserDialog.device, phone)
            column.fileBrowserDialog.close()
            tryVerify(function() { return !column.fileBrowserDialog.visible })

            const pickers = [["apkButton", column.apkPicker], ["uploadFileButton", column.filePicker],
                             ["autoJsButton", column.autoJsPicker]]
            for (let i = 0; i < pickers.length; ++i) {
                clickButton(column, pickers[i][0])
                tryVerify(function() { return pickers[i][1].platformDialog.visible }, 5000, pickers[i][0])
                pickers[i][1].close()
                tryVerify(function() { return !pickers[i][1].platformDialog.visible })
            }
        }

        function test_pickerSettings() {
            const column = makeColumn(700, {})
            compare(column.apkPicker.title, "Select APK/XAPK File")
            compare(column.apkPicker.nameFilters, ["Android packages (*.apk *.xapk)"])
            compare(column.autoJsPicker.title, "Select AutoJS Script")
            compare(column.autoJsPicker.nameFilters, ["autojs files (*.js)"])
            compare(column.autoJsPicker.initialFolderProvider(), AppConfig.getAutoJsSavePath())
            compare(column.filePicker.title, "Select File")
            compare(column.filePicker.nameFilters, ["所有文件 (*.*)", "文本文件 (*.txt)",
                                                    "图片文件 (*.jpg *.jpeg *.png *.gif *.bmp)"])
        }

        // Chosen files for a local phone and for a shared one.
        function test_chosenFiles_data() {
            return [
                { tag: "local apk", shared: false, picker: "apkPicker", calls: ["installAPK"] },
                { tag: "local upload", shared: false, picker: "filePicker", calls: ["uploadFile"] },
                { tag: "local script", shared: false, picker: "autoJsPicker", calls: ["runAutojs"] },
                { tag: "shared apk", shared: true, picker: "apkPicker", calls: ["startTransfer", "installAPK"] },
                { tag: "shared upload", shared: true, picker: "filePicker", calls: ["startTransfer", "uploadFile"] },
                { tag: "shared script", shared: true, picker: "autoJsPicker", calls: ["runAutojs"] }
            ]
        }

        function test_chosenFiles(data) {
            const phone = phoneComponent.createObject(scene, {
                sharedGroup: data.shared ? sharedGroupComponent.createObject(scene) : null
            })
            const column = makeColumn(700, { device: phone,
                                             transferDialogHost: transferHostComponent.createObject(scene) })
            column[data.picker].fileSelectedCallback("/tmp/chosen file.bin")
            compare(callLog.names(), data.calls)
            for (let i = 0; i < callLog.calls.length; ++i)
                compare(callLog.calls[i].args, ["/tmp/chosen file.bin"])
        }

        function test_withoutPhone() {
            const column = makeColumn(700, {})
            const names = ["homeButton", "screenshotButton", "recordButton", "volumeUpButton", "sleepButton",
                           "audioButton", "rebootButton", "dimButton", "offButton"]
            for (let i = 0; i < names.length; ++i)
                clickButton(column, names[i])
            compare(callLog.calls.length, 0)
            compare(button(column, "audioButton").iconSource, "qrc:/Korvan/src/icons/audio_off.svg")
            compare(button(column, "audioButton").toolTipText, "Audio Disabled")
            compare(button(column, "dimButton").toolTipText, "Dim Screen")
            // No phone, nothing to browse; a chosen file is dropped.
            clickButton(column, "browseFilesButton")
            verify(!column.fileBrowserDialog.visible)
            column.apkPicker.fileSelectedCallback("/tmp/a.apk")
            compare(callLog.calls.length, 0)
        }

        function test_sharedPhone() {
            const phone = phoneComponent.createObject(scene, {
                sharedGroup: sharedGroupComponent.createObject(scene),
                videoRecorder: null,
                autojs: null
            })
            const column = makeColumn(700, { device: phone })
            verify(!button(column, "sleepButton").visible)
            verify(!button(column, "audioButton").visible)
            verify(!button(column, "rebootButton").visible)
            verify(button(column, "homeButton").visible)
            // Without a recorder, Record Video stays idle; the script button always offers to run.
            clickButton(column, "recordButton")
            compare(callLog.calls.length, 0)
            compare(button(column, "autoJsButton").toolTipText, "Run AutoJS")
        }

        function test_disabledColumn() {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(300, { device: phone, controlEnabled: false })
            compare(column.opacity, 0.45)
            verify(!column.enabled)
            clickButton(column, "homeButton")
            const dim = button(column, "dimButton")
            mouseMove(dim, dim.width / 2, dim.height / 2)
            const home = button(column, "homeButton")
            column.contentY = 0
            mouseMove(home, home.width / 2, home.height / 2)
            wait(0)
            verify(!home.containsMouse)
            verify(!dim.hovered)
            compare(callLog.calls.length, 0)
            // No dragging either.
            const before = column.contentY
            mouseDrag(column, 15, 250, 0, -150)
            compare(column.contentY, before)
            column.controlEnabled = true
            compare(column.opacity, 1.0)
        }

        // In a big view the column draws one tool tip in the container: icons
        // after their hover delay, text buttons at once, beside the target
        // and inside the container.
        function test_bigWindowToolTips() {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(600, { device: phone, isBigWindow: true, toolTipContainer: toolTipLayer }, 40)
            const tip = findChild(toolTipLayer, "controlToolTip")
            verify(tip)
            verify(!tip.visible)

            const home = button(column, "homeButton")
            const entered = Date.now()
            mouseMove(home, home.width / 2, home.height / 2)
            verify(!tip.visible)
            tryVerify(function() { return tip.visible })
            verify(Date.now() - entered >= 450, "shown after the hover delay")
            compare(column.externalToolTipText, "Home")
            verify(!findChild(home, "popupToolTip").visible)
            const beside = home.mapToItem(toolTipLayer, home.width + 5, (home.height - tip.height) / 2)
            fuzzyCompare(tip.x, beside.x, 0.5)
            fuzzyCompare(tip.y, Math.max(4, beside.y), 0.5)

            // Moving to a text button replaces the tip at once.
            const apk = button(column, "apkButton")
            mouseMove(apk, apk.width / 2, apk.height / 2)
            verify(tip.visible)
            compare(column.externalToolTipTarget, apk)
            compare(column.externalToolTipText, "Install APK")
            verify(!findChild(apk, "textButtonToolTip").visible)
            // A late leave of the first button keeps the second's tip.
            column.hideExternalToolTip(home)
            compare(column.externalToolTipTarget, apk)
            verify(tip.visible)

            // The dim tip keeps the text taken on entering.
            const dim = button(column, "dimButton")
            column.contentY = column.contentHeight - column.height
            mouseMove(dim, dim.width / 2, dim.height / 2)
            compare(column.externalToolTipText, "Dim Screen")
            phone.isScreenDimmed = true
            compare(column.externalToolTipText, "Dim Screen")
            mouseMove(scene, 600, 700)
            verify(!tip.visible)
            compare(column.externalToolTipTarget, null)
        }

        // The column is at x 40 and 30 wide: a tip stands at 75 unless the
        // container's edge pushes it back, never closer than 4 to an edge.
        function test_bigWindowToolTipPlacement_data() {
            return [
                { tag: "beside the target", containerWidth: 400, text: "Short", place: "beside" },
                { tag: "clamped at the right edge", containerWidth: 100, text: "Tip", place: "clamped" },
                { tag: "wider than the container", containerWidth: 60, text: "A tip wider than its container",
                  place: "edge" },
                { tag: "long text wraps at 250", containerWidth: 800,
                  text: "A very long tool tip text that goes on and on well past the width a tip may take",
                  place: "beside", wraps: true }
            ]
        }

        function test_bigWindowToolTipPlacement(data) {
            toolTipLayer.width = data.containerWidth
            const column = makeColumn(600, { isBigWindow: true, toolTipContainer: toolTipLayer }, 40)
            const home = button(column, "homeButton")
            column.showExternalToolTip(home, data.text)
            const tip = findChild(toolTipLayer, "controlToolTip")
            verify(tip.visible)
            verify(tip.width <= 250)
            if (data.wraps) {
                compare(tip.width, 250)
                verify(findChild(tip, "controlToolTipText").lineCount > 1)
            }
            const expectedX = data.place === "beside" ? 75
                            : data.place === "clamped" ? data.containerWidth - tip.width - 4 : 4
            if (data.place === "clamped")
                verify(expectedX < 75 && expectedX > 4)
            fuzzyCompare(tip.x, expectedX, 0.5)
            verify(tip.y >= 4 && tip.y <= toolTipLayer.height - tip.height - 4)
            toolTipLayer.width = 400
        }

        function test_toolTipCallsOutsideBigWindow() {
            const column = makeColumn(600, {})
            const home = button(column, "homeButton")
            column.showExternalToolTip(home, "Home")
            compare(column.externalToolTipTarget, null)
            column.isBigWindow = true
            column.showExternalToolTip(null, "Home")
            column.showExternalToolTip(home, "")
            compare(column.externalToolTipTarget, null)
            column.showExternalToolTip(home, "Home")
            compare(column.externalToolTipTarget, home)
            column.hideExternalToolTip()
            compare(column.externalToolTipTarget, null)
            compare(column.externalToolTipText, "")
            // Big window without a container: nothing is drawn.
            column.showExternalToolTip(home, "Home")
            verify(!findChild(toolTipLayer, "controlToolTip") || !findChild(toolTipLayer, "controlToolTip").visible)
        }

        // In a card the buttons show their own tool tips.
        function test_cardToolTips() {
            const phone = phoneComponent.createObject(scene)
            const column = makeColumn(600, { device: phone })
            const home = button(column, "homeButton")
            compare(home.toolTipHost, null)
            compare(home.toolTipContainer, null)
            mouseMove(home, home.width / 2, home.height / 2)
            tryVerify(function() { return findChild(home, "popupToolTip").visible })
            const dim = button(column, "dimButton")
            column.contentY = column.contentHeight - column.height
            mouseMove(dim, dim.width / 2, dim.height / 2)
            const dimTip = findChild(dim, "textButtonToolTip")
            tryVerify(function() { return dimTip.visible })
            compare(dimTip.text, "Dim Screen")
            phone.isScreenDimmed = true
            compare(dimTip.text, "Restore Screen Brightness")
            compare(column.externalToolTipTarget, null)
            mouseMove(scene, 600, 700)
        }
    }
}
