import QtQuick
import QtQuick.Window
import QtTest
import Korvan
import KorvanTest

// What the full-screen window offers around the picture, with recording
// doubles for the phone, its group, the choosers and the shortcut manager:
// the title bar's controls and menus, the control columns, the message toast,
// the start placeholder, the choosers and the phone's run requests.
Item {
    id: scene
    width: 400
    height: 300

    CallLog { id: callLog }

    Component { id: controllerComponent; RecordingController { log: callLog } }
    Component { id: phoneComponent; FullScreenPhoneDouble { log: callLog } }
    Component { id: viewComponent; FullScreenDeviceView {} }
    Component { id: serverParamsComponent; ServerParams {} }
    Component {
        id: profileComponent
        KeyMapProfileDouble {
            property string name: ""
            property size baseScreenSize: Qt.size(0, 0)
        }
    }
    Component { id: macroComponent; QtObject { property string name: "" } }
    Component { id: permissionComponent; QtObject { property string permission: "view" } }
    // A local group (groupControlMode) or a shared one (groupControlActive, permission).
    Component {
        id: groupComponent
        QtObject {
            property bool groupControlMode: false
            property int orientation: DeviceGroup.Portrait
            property int bigViewWidth: 300
            property real aspectRatio: 16 / 9
            function startGroupControl() { callLog.add("group.startGroupControl", arguments); groupControlMode = true }
            function stopGroupControl() { callLog.add("group.stopGroupControl", arguments); groupControlMode = false }
        }
    }
    Component {
        id: sharedGroupComponent
        QtObject {
            property bool groupControlActive: false
            property var permission: null
            property int orientation: DeviceGroup.Portrait
            property int bigViewWidth: 300
            property real aspectRatio: 16 / 9
            function startGroupControl() { callLog.add("group.startGroupControl", arguments); groupControlActive = true }
            function stopGroupControl() { callLog.add("group.stopGroupControl", arguments); groupControlActive = false }
        }
    }
    Component {
        id: trackerComponent
        QtObject {
            function requestRunKorvanZizo() { callLog.add("tracker.requestRunKorvanZizo", arguments) }
        }
    }
    // A chooser as the window uses it: the members it sets, open calls and the
    // reports a choice makes.
    Component {
        id: chooserComponent
        QtObject {
            property string chooserName: ""
            property var device: null
            property bool mappingFeedbackVisible: false
            property var phraseManager: null
            property var automationController: null
            property string selectedProfilePath: ""
            signal phraseSelected(string phraseText)
            signal mappingFeedbackVisibleChangedByUser(bool visible)
            function open() { callLog.add(chooserName + ".open", arguments) }
            function openPicker() { callLog.add(chooserName + ".openPicker", arguments) }
        }
    }

    TestCase {
        name: "FullScreenActions"
        when: windowShown

        function init() {
            callLog.clear()
        }

        // A windowed window over a phone double. Options: phone (its
        // properties, or null for none), view (window properties), group
        // ("local", "shared" or "none"), viewOnly, choosers (false: none).
        function makeView(options) {
            options = options || {}
            let group = null
            if (options.group === "shared" || options.viewOnly) {
                group = createTemporaryObject(sharedGroupComponent, scene)
                if (options.viewOnly)
                    group.permission = createTemporaryObject(permissionComponent, scene)
            } else if (options.group !== "none") {
                group = createTemporaryObject(groupComponent, scene)
            }
            let phone = null
            if (options.phone !== null) {
                phone = createTemporaryObject(phoneComponent, scene, Object.assign({
                    controller: createTemporaryObject(controllerComponent, scene),
                    sharedGroup: group && group.permission !== undefined ? group : null,
                    deviceGroup: group && group.permission === undefined ? group : null,
                    serverParamsBigView: createTemporaryObject(serverParamsComponent, scene,
                                                               { maxSize: 1024, maxFps: 25, bitRate: 2000000 })
                }, options.phone || {}))
            }
            const view = createTemporaryObject(viewComponent, scene, Object.assign({
                device: phone, controlGroup: group,
                chooserComponents: options.choosers === false ? ({})
                                   : { PhraseSelectionDialog: chooserComponent, KeyMapProfilePicker: chooserComponent,
                                       MacroProfilePicker: chooserComponent, KorvanZizoProfilePicker: chooserComponent }
            }, options.view || {}))
            verify(view)
            if (options.choosers !== false) {
                view.phraseSelectionDialog.chooserName = "phrase"
                view.keyMappingProfilePicker.chooserName = "keyMap"
                view.macroProfilePicker.chooserName = "macro"
                view.automationProfilePicker.chooserName = "zizo"
            }
            view.show()
            tryVerify(function() { return view.visible && view.width > 0 })
            const header = findChild(view.mainContainer, "headerContentSlot").item
            verify(header)
            return { view: view, phone: phone, group: group, header: header }
        }

        function showFullScreen(view) {
            view.showFullScreen()
            tryCompare(view, "visibility", Window.FullScreen)
        }

        // Picks a menu entry by its text; the action runs once the list is closed.
        function choose(menu, label) {
            const entry = menu.menuItems.filter(function(item) { return item.label === label })[0]
            verify(entry, label)
            verify(entry.enabled, label + " is enabled")
            menu.triggerMenuAction(entry.action)
        }

        function entryEnabled(menu, label) {
            return menu.menuItems.filter(function(item) { return item.label === label })[0].enabled
        }

        function groupCalls() {
            return callLog.names().filter(function(n) { return n.indexOf("group.") === 0 })
        }

        function deviceCalls() {
            return callLog.names().filter(function(n) { return n.indexOf("device.") === 0 && n !== "device.setShowSize" })
        }

        // ---- Title row

        function test_title_data() {
            return [
                { tag: "nickname", phone: { indexInGroup: 2, nickname: "Tablet A" }, text: "3 - Tablet A",
                  window: "Tablet A" },
                { tag: "serial", phone: { indexInGroup: 0, adbConnectionSerial: " R58M " }, text: "1 - R58M",
                  window: "R58M" },
                { tag: "neither", phone: { indexInGroup: 2, adbConnectionSerial: "" }, text: "3", window: "Full Screen" },
                { tag: "outside any group", phone: { indexInGroup: -1, nickname: "Tablet A" }, text: "Tablet A",
                  window: "Tablet A" },
                { tag: "no phone", phone: null, text: "", window: "Full Screen" }
            ]
        }

        function test_title(data) {
            const t = makeView({ phone: data.phone })
            const title = findChild(t.header, "fullscreenTitle")
            compare(title.text, data.text)
            compare(title.font.pixelSize, 14)
            verify(title.font.bold)
            compare(t.view.title, data.window)
        }

        function test_controlsInOrder() {
            const t = makeView({ view: { isFirstDevice: true } })
            const row = findChild(t.header, "fullscreenTitleActions")
            compare(row.children.filter(function(c) { return c.visible }).map(function(c) { return c.objectName }),
                    ["groupControlButton", "mirroringButton", "exitFullscreenButton", "automationMenu", "keyMapButton",
                     "macroMenu"])
            const sizes = row.children.map(function(c) { return [c.width, c.height] })
            compare(sizes, [[18, 18], [18, 18], [18, 18], [18, 18], [24, 18], [18, 18]])
            compare(findChild(t.header, "exitFullscreenButton").toolTipText, "Exit Full Screen")
        }

        function test_keyMapButton_data() {
            return [
                { tag: "with base size", profile: { name: "Shooter", baseScreenSize: Qt.size(1080, 2400) },
                  tip: "Input Mapping: Shooter (1080 x 2400)", warning: true },
                { tag: "base size 0 x 0", profile: { name: "Shooter", baseScreenSize: Qt.size(0, 0) },
                  tip: "Input Mapping: Shooter", warning: true },
                { tag: "no profile", profile: null, tip: "Input Mapping", warning: false }
            ]
        }

        function test_keyMapButton(data) {
            const profile = data.profile ? createTemporaryObject(profileComponent, scene, data.profile) : null
            const t = makeView({ phone: { currentKeyMappingProfile: profile } })
            const button = findChild(t.header, "keyMapButton")
            compare(button.toolTipText, data.tip)
            compare(button.iconColor, data.warning ? Theme.statusWarning : Theme.textPrimary)
            mouseClick(button)
            compare(callLog.names().filter(function(n) { return n.indexOf(".open") > 0 }), ["keyMap.open"])
        }

        function test_groupControlButton_data() {
            return [
                { tag: "first phone of a local group", first: true, group: "local", shown: true },
                { tag: "first phone of a shared group", first: true, group: "shared", shown: true },
                { tag: "another phone", first: false, group: "local", shown: false },
                { tag: "no group", first: true, group: "none", shown: false }
            ]
        }

        function test_groupControlButton(data) {
            const t = makeView({ group: data.group, view: { isFirstDevice: data.first } })
            const button = findChild(t.header, "groupControlButton")
            compare(button.visible, data.shown)
            if (!data.shown)
                return
            compare(button.toolTipText, "Start Group Control")
            compare(button.iconColor, Theme.iconPrimary)
            mouseClick(button)
            verify(t.view.groupControlActive)
            compare(button.toolTipText, "Stop Group Control")
            compare(button.iconColor, Theme.iconDanger)
            mouseClick(button)
            compare(groupCalls(), ["group.startGroupControl", "group.stopGroupControl"])
        }

        // A shared phone whose grant is "view": only leaving and group control work.
        function test_viewOnlyPhone() {
            const t = makeView({ viewOnly: true, view: { isFirstDevice: true } })
            verify(!t.view.canControlDevice)
            for (const name of ["mirroringButton", "automationMenu", "keyMapButton", "macroMenu"])
                verify(!findChild(t.header, name).enabled, name + " is disabled")
            verify(findChild(t.header, "exitFullscreenButton").enabled)
            const column = findChild(t.view.mainContainer, "controlButtons")
            verify(column)
            verify(!column.controlEnabled)
            const groupButton = findChild(t.header, "groupControlButton")
            verify(groupButton.visible && groupButton.enabled)
            mouseClick(groupButton)
            compare(groupCalls(), ["group.startGroupControl"])
        }

        function test_mirroringButton_data() {
            return [
                { tag: "idle, group settings", running: false, independent: false,
                  calls: [["device.startScrcpySession", [1024]]] },
                { tag: "idle, independent layout", running: false, independent: true,
                  calls: [["device.startScrcpySession", [1600]]] },
                { tag: "running", running: true, independent: true, calls: [["device.stopScrcpySession", []]] }
            ]
        }

        function test_mirroringButton(data) {
            const t = makeView({ phone: { running: data.running },
                                 view: { useIndependentLayoutConfig: data.independent, bigMaxSizeOverride: 1600 } })
            const button = findChild(t.header, "mirroringButton")
            compare(button.iconSource, data.running ? "qrc:/Korvan/src/icons/stop.svg"
                                                    : "qrc:/Korvan/src/icons/play-big.svg")
            compare(button.iconColor, data.running ? Theme.iconDanger : Theme.iconPrimary)
            compare(button.toolTipText, "")
            mouseClick(button)
            const calls = callLog.calls.filter(function(c) { return c.name.indexOf("Scrcpy") > 0 })
            compare(calls.map(function(c) { return [c.name, c.args] }), data.calls)
        }

        function test_exitButtonLeavesFullScreenOnly() {
            const t = makeView()
            const button = findChild(t.header, "exitFullscreenButton")
            mouseClick(button)
            verify(t.view.visible, "windowed: nothing")
            compare(callLog.count("device.setIsBigView"), 0)
            showFullScreen(t.view)
            t.view.revealImmersiveChrome()
            mouseClick(button)
            tryVerify(function() { return !t.view.visible })
            compare(callLog.last("device.setIsBigView").args, [false])
        }

        // ---- Menus

        function test_zizoRun_data() {
            return [
                { tag: "through the shortcut manager", tracker: true, path: "/z/a.json",
                  calls: ["tracker.requestRunKorvanZizo"] },
                { tag: "on the phone", tracker: false, path: "/z/a.json", calls: ["device.runCurrentAutomationProfile"] },
                { tag: "no profile", tracker: true, path: "", calls: [] },
                { tag: "already running", tracker: true, path: "/z/a.json", running: true, calls: [] }
            ]
        }

        function test_zizoRun(data) {
            const tracker = data.tracker ? createTemporaryObject(trackerComponent, scene) : null
            const t = makeView({ phone: { currentAutomationProfilePath: data.path, currentAutomationProfileName: "A",
                                          automationRunning: data.running === true },
                                 view: { shortcutTargetTracker: tracker } })
            const menu = findChild(t.header, "automationMenu")
            compare(entryEnabled(menu, "Run Korvan Zizo"), data.calls.length > 0)
            t.view.runSelectedAutomationProfile()
            const names = callLog.names().filter(function(n) { return n.indexOf("Zizo") > 0 || n.indexOf("Automation") > 0 })
            compare(names, data.calls)
            if (data.tracker && data.calls.length > 0) {
                const list = callLog.last("tracker.requestRunKorvanZizo").args[0]
                compare(list.length, 1)
                verify(list[0] === t.phone)
            }
        }

        function test_zizoMenuEntries() {
            const t = makeView({ phone: { currentAutomationProfilePath: "/z/a.json", currentAutomationProfileName: "Farm" } })
            const menu = findChild(t.header, "automationMenu")
            verify(menu.menuItems.some(function(i) { return i.label === "Current: Farm" && i.visible }))
            choose(menu, "Select Korvan Zizo Profile")
            tryVerify(function() { return callLog.count("zizo.openPicker") === 1 })
            choose(menu, "Run Korvan Zizo")
            tryVerify(function() { return callLog.count("device.runCurrentAutomationProfile") === 1 })
            t.phone.automationRunning = true
            verify(!entryEnabled(menu, "Run Korvan Zizo"))
            choose(menu, "Stop Korvan Zizo")
            tryVerify(function() { return callLog.count("device.stopCurrentAutomationProfile") === 1 })
            compare(callLog.last("device.stopCurrentAutomationProfile").args, ["fullscreenHeaderStopButton"])
        }

        function test_zizoStopSource_data() {
            return [
                { tag: "empty", source: "", expected: ["fullscreenHeaderStopButton"] },
                { tag: "missing", source: undefined, expected: ["fullscreenHeaderStopButton"] },
                { tag: "given", source: "shortcut", expected: ["shortcut"] },
                { tag: "nothing running", source: "shortcut", idle: true, expected: null }
            ]
        }

        function test_zizoStopSource(data) {
            const t = makeView({ phone: { currentAutomationProfilePath: "/z/a.json", automationRunning: !data.idle } })
            t.view.stopSelectedAutomationProfile(data.source)
            const stop = callLog.last("device.stopCurrentAutomationProfile")
            compare(stop ? stop.args : null, data.expected)
        }

        function test_macroMenuEntries() {
            const t = makeView()
            const menu = findChild(t.header, "macroMenu")
            verify(!entryEnabled(menu, "Run Macro"), "no macro chosen")
            choose(menu, "Select Macro Profile")
            tryVerify(function() { return callLog.count("macro.open") === 1 })
            t.phone.currentMacroProfile = createTemporaryObject(macroComponent, scene, { name: "Daily" })
            verify(menu.menuItems.some(function(i) { return i.label === "Current: Daily" && i.visible }))
            choose(menu, "Run Macro")
            tryVerify(function() { return callLog.count("device.playCurrentMacro") === 1 })
            t.phone.isMacroPlaying = true
            compare(menu.textColor, Theme.statusDanger)
            choose(menu, "Stop Macro")
            tryVerify(function() { return callLog.count("device.stopCurrentMacro") === 1 })
        }

        function test_openingOneMenuClosesTheOther() {
            const t = makeView()
            const zizo = findChild(t.header, "automationMenu")
            const macro = findChild(t.header, "macroMenu")
            zizo.openPopup()
            tryCompare(zizo, "popupVisible", true)
            compare(t.view.fullscreenHeaderActionMenuGroup.currentMenuButton, zizo)
            macro.openPopup()
            tryCompare(macro, "popupVisible", true)
            compare(zizo.popupVisible, false)
            compare(t.view.fullscreenHeaderActionMenuGroup.currentMenuButton, macro)
            macro.closePopup()
            compare(t.view.fullscreenHeaderActionMenuGroup.currentMenuButton, null)
        }

        // ---- Control columns

        function test_columnsAnswerTheSameWay_data() {
            return [{ tag: "windowed column", fullScreen: false, name: "controlButtons" },
                    { tag: "immersive panel", fullScreen: true, name: "panelControlButtons" }]
        }

        function test_columnsAnswerTheSameWay(data) {
            const t = makeView()
            if (data.fullScreen) {
                showFullScreen(t.view)
                t.view.revealImmersiveChrome()
                verify(findChild(t.view.mainContainer, "immersiveControlPanel").visible)
            }
            const column = findChild(t.view.mainContainer, data.name)
            verify(column, data.name)
            verify(column.visible)
            verify(column.isBigWindow)
            verify(column.device === t.phone)
            verify(column.controlEnabled)
            verify(column.toolTipContainer === t.view.contentItem)
            compare([column.showSize.width, column.showSize.height],
                    [t.view.videoRenderer.width, t.view.videoRenderer.height])
            column.toggleScreenCoordinateDisplayer()
            verify(t.view.keyMappingOverlayVisible)
            column.toggleScreenCoordinateDisplayer()
            verify(!t.view.keyMappingOverlayVisible)
            column.openPhraseSelectionDialog()
            column.openKeyMappingProfilePicker()
            column.openMacroProfilePicker()
            compare(callLog.names().filter(function(n) { return n.indexOf(".open") > 0 }),
                    ["phrase.open", "keyMap.open", "macro.open"])
        }

        // A file chooser or dialog opened from the side panel outlives the
        // panel hiding itself.
        function test_panelButtonsOutliveTheHiddenChrome() {
            const t = makeView()
            showFullScreen(t.view)
            t.view.revealImmersiveChrome()
            const column = findChild(t.view.mainContainer, "panelControlButtons")
            verify(column)
            const picker = column.filePicker
            verify(picker)
            t.view.immersiveChromeRevealed = false
            verify(!findChild(t.view.mainContainer, "immersiveControlPanel").visible)
            verify(column.filePicker === picker, "the panel's buttons and their choosers are kept")
            t.view.revealImmersiveChrome()
            compare(findChild(t.view.mainContainer, "panelControlButtons"), column)
        }

        function test_windowedColumnBesideThePicture() {
            const t = makeView()
            const column = findChild(t.view.mainContainer, "controlButtons")
            const picture = findChild(t.view.mainContainer, "videoContainer")
            compare(column.width, t.view.controlButtonsWidth)
            compare(column.height, picture.height)
            compare(column.mapToItem(picture, 0, 0).x, picture.width + 3)
            t.view.showControlButtons = false
            verify(!findChild(t.view.mainContainer, "controlColumn").visible)
        }

        // ---- Choosers

        function test_choosersAreBoundToTheWindow() {
            const t = makeView({ phone: { currentAutomationProfilePath: "/z/a.json" } })
            verify(t.view.keyMappingProfilePicker.device === t.phone)
            verify(t.view.macroProfilePicker.device === t.phone)
            verify(t.view.phraseSelectionDialog.phraseManager === CommonPhraseManager)
            verify(t.view.automationProfilePicker.automationController === t.view.deviceAutomationController)
            verify(t.view.deviceAutomationController !== null)
            compare(t.view.automationProfilePicker.selectedProfilePath, "/z/a.json")
            t.phone.currentAutomationProfilePath = "/z/b.json"
            compare(t.view.automationProfilePicker.selectedProfilePath, "/z/b.json")
            t.view.mappingFeedbackVisible = true
            verify(t.view.keyMappingProfilePicker.mappingFeedbackVisible)
            t.view.keyMappingProfilePicker.mappingFeedbackVisibleChangedByUser(false)
            verify(!t.view.mappingFeedbackVisible)
        }

        function test_choosersAbsent() {
            failOnWarning(/^(?!No QRhi found)/)
            const t = makeView({ choosers: false })
            compare(t.view.keyMappingProfilePicker, null)
            mouseClick(findChild(t.header, "keyMapButton"))
            findChild(t.view.mainContainer, "controlButtons").openPhraseSelectionDialog()
            choose(findChild(t.header, "macroMenu"), "Select Macro Profile")
            wait(0)
            compare(deviceCalls(), [])
        }

        function test_phraseIsTyped_data() {
            return [
                { tag: "controllable", viewOnly: false, controller: true, typed: true },
                { tag: "view only", viewOnly: true, controller: true, typed: false },
                { tag: "no controller", viewOnly: false, controller: false, typed: false }
            ]
        }

        function test_phraseIsTyped(data) {
            const t = makeView({ viewOnly: data.viewOnly })
            if (!data.controller)
                t.phone.controller = null
            t.view.phraseSelectionDialog.phraseSelected("hello there")
            const typed = callLog.named("controller.actionInputText").map(function(c) { return c.args })
            compare(typed, data.typed ? [["hello there"]] : [])
        }

        // ---- Message toast

        function test_toastKinds_data() {
            return [
                { tag: "error", type: "error", title: "Error", icon: "x-circle.svg", colour: "statusDanger" },
                { tag: "success", type: "success", title: "Success", icon: "check-circle.svg", colour: "statusSuccess" },
                { tag: "info", type: "info", title: "Info", icon: "info-circle.svg", colour: "statusWarning" },
                { tag: "other", type: "warn", title: "Info", icon: "info-circle.svg", colour: "statusWarning" }
            ]
        }

        function test_toastKinds(data) {
            const t = makeView()
            const toast = t.view.messageDisplayer
            t.phone.deviceMessage("Hello", data.type, 5000)
            verify(toast.visible)
            compare(toast.statusTitle(), data.title)
            compare(findChild(toast, "statusTitle").text, data.title)
            compare(toast.statusIcon(), "qrc:/Korvan/src/icons/" + data.icon)
            compare(toast.statusColor(), Theme[data.colour])
            verify(!findChild(toast, "messageActionButton").visible)
        }

        function test_secondMessageReplacesTheFirst() {
            const t = makeView()
            const toast = t.view.messageDisplayer
            t.view.showMessage("A", "error", 5000)
            const timer = toast.hideTimer
            compare(timer.interval, 5000)
            t.phone.deviceMessage("B", "success", 8000)
            compare(findChild(toast, "messageText").text, "B")
            compare(toast.statusTitle(), "Success")
            verify(timer.running)
            compare(timer.interval, 8000, "restarted with the second message's time-out")
            timer.triggered()
            verify(!toast.visible)
            compare(toast.currentMessage, "")
            compare(toast.currentMessageType, "success", "the type keeps its last value")
        }

        function test_toastHidesWhenItsTimeIsUp() {
            const t = makeView()
            const toast = t.view.messageDisplayer
            const started = Date.now()
            t.view.showMessage("Short", "info", 150)
            verify(toast.visible)
            tryVerify(function() { return !toast.visible }, ViewTestSupport.scaledMs(3000))
            verify(Date.now() - started >= 140, "hidden after " + (Date.now() - started) + " ms")
        }

        function test_toastButtons_data() {
            return [
                { tag: "action", text: "Open Folder", path: "/home/u/Pictures/Korvan", button: "messageActionButton",
                  opened: [["/home/u/Pictures/Korvan"]] },
                { tag: "OK", text: "Open Folder", path: "/home/u/Pictures/Korvan", button: "confirmMessageButton",
                  opened: [] },
                { tag: "empty path", text: "Open Folder", path: "", button: "confirmMessageButton", opened: [],
                  noAction: true },
                { tag: "empty text", text: "", path: "/home/u", button: "confirmMessageButton", opened: [],
                  noAction: true }
            ]
        }

        function test_toastButtons(data) {
            const t = makeView()
            const toast = t.view.messageDisplayer
            t.phone.deviceActionMessage("Screenshot Saved", "success", 8000, data.text, data.path)
            const action = findChild(toast, "messageActionButton")
            compare(action.visible, data.noAction !== true)
            if (!data.noAction)
                compare(action.text, data.text)
            compare(findChild(toast, "confirmMessageButton").text, "OK")
            waitForItemPolished(action.parent)
            mouseClick(findChild(toast, data.button))
            verify(!toast.visible)
            verify(!toast.hideTimer.running, "no later fire on an old message")
            compare(callLog.named("device.openLocalFolder").map(function(c) { return c.args }), data.opened)
        }

        function test_toastLayout() {
            const t = makeView({ view: { useIndependentLayoutConfig: true, bigViewWidthOverride: 300 } })
            const toast = t.view.messageDisplayer
            const container = findChild(t.view.mainContainer, "videoContainer")
            t.view.showMessage("One line", "info", 5000)
            compare(toast.width, 280, "20 narrower than a container below 340")
            verify(toast.height >= 90)
            // Centring lands on whole pixels.
            fuzzyCompare(toast.x + toast.width / 2, container.width / 2, 0.5)
            fuzzyCompare(toast.y + toast.height / 2, container.height / 2, 0.5)
            t.view.showMessage("one\ntwo\nthree\nfour\nfive", "info", 5000)
            const text = findChild(toast, "messageText")
            compare(text.lineCount, 4)
            verify(text.truncated)
            const fourLines = toast.height
            verify(fourLines > 90)
            t.view.showMessage("one\ntwo\nthree\nfour\nfive\nsix\nseven", "info", 5000)
            compare(toast.height, fourLines, "never beyond four lines")
            t.view.bigViewWidthOverride = 602
            compare(toast.width, 320)
        }

        // The window shows the phone's notices only: no ADB-root warning.
        function test_noRootWarning() {
            const t = makeView({ phone: { adbRootWarningPending: true } })
            verify(!t.view.messageDisplayer.visible)
            t.phone.deviceMessage("Not Connected", "error", 3000)
            compare(t.view.messageDisplayer.statusTitle(), "Error")
        }

        // ---- Start placeholder

        function test_startPlaceholder_data() {
            return [
                { tag: "idle", running: false, shown: true, calls: [["device.startScrcpySession", [1024]]] },
                { tag: "idle, independent layout", running: false, independent: true, shown: true,
                  calls: [["device.startScrcpySession", [1600]]] },
                { tag: "idle, view only", running: false, viewOnly: true, shown: true,
                  calls: [["device.startScrcpySession", [1024]]] },
                { tag: "running", running: true, shown: false, calls: [] }
            ]
        }

        function test_startPlaceholder(data) {
            const t = makeView({ viewOnly: data.viewOnly === true, phone: { running: data.running },
                                 view: { useIndependentLayoutConfig: data.independent === true,
                                         bigMaxSizeOverride: 1600, bigViewWidthOverride: 200 } })
            const placeholder = findChild(t.view.mainContainer, "startPlaceholder")
            compare(placeholder.visible, data.shown)
            if (!data.shown)
                return
            compare(placeholder.children[0].text, "Click To Start")
            compare(placeholder.height, 60)
            compare(placeholder.width, data.independent ? 180 : 200)
            mouseClick(placeholder)
            const calls = callLog.calls.filter(function(c) { return c.name.indexOf("Scrcpy") > 0 })
            compare(calls.map(function(c) { return [c.name, c.args] }), data.calls)
        }

        function test_placeholderWithoutPhone() {
            const t = makeView({ phone: null })
            const placeholder = findChild(t.view.mainContainer, "startPlaceholder")
            verify(placeholder.visible)
            mouseClick(placeholder)
            compare(callLog.calls.length, 0)
        }

        // ---- Run requests of the phone

        function test_runRequest() {
            const t = makeView({ phone: { currentAutomationProfilePath: "/z/a.json" } })
            t.phone.automationProfileRunRequested()
            compare(callLog.count("device.runCurrentAutomationProfile"), 1)
            t.view.hide()
            t.phone.automationProfileRunRequested()
            compare(callLog.count("device.runCurrentAutomationProfile"), 1, "a hidden window runs nothing")
        }
    }
}
