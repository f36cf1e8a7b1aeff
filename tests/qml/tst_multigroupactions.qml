import QtQuick
import QtTest
import Korvan
import KorvanTest

// The multi-group view's group actions: which target every toolbar action
// reaches (all pinned groups from the top strip, one group from its popup),
// the file pickers' targets, Zizo runs, the popup's place and its
// outside-press catcher, and the settings dialog's save. The manager and
// the groups are recording stand-ins (groups are empty list models), so
// each call and its arguments can be read back.
Item {
    id: scene
    width: 1200
    height: 800

    CallLog { id: calls }

    component RecordingGroup: ListModel {
        id: group
        property string name: ""
        property int deviceCount: devicesForRepeater.length
        property var devicesForRepeater: []
        property bool isScreenDimmed: false
        property bool groupControlMode: false
        property real aspectRatio: 19.5 / 9
        function note(member, args) { calls.add(name + "." + member, args) }
        function startAllDevices() { note("startAllDevices", arguments) }
        function stopAllDevices() { note("stopAllDevices", arguments) }
        function clearDevices() { note("clearDevices", arguments) }
        function screenshotAllDevices() { note("screenshotAllDevices", arguments) }
        function uploadFile(path) { note("uploadFile", arguments) }
        function installApk(path) { note("installApk", arguments) }
        function runAutojs(path) { note("runAutojs", arguments) }
        function stopAllAutojs() { note("stopAllAutojs", arguments) }
        function stopAllAutomations(source) { note("stopAllAutomations", arguments) }
        function runAllMacros() { note("runAllMacros", arguments) }
        function stopAllMacros() { note("stopAllMacros", arguments) }
        function dimAllScreens() { note("dimAllScreens", arguments) }
        function restoreAllScreenBrightness() { note("restoreAllScreenBrightness", arguments) }
        function moveDevice(from, to) { return false }
        function swapDevice(first, second) { return false }
    }

    component RecordingPhone: QtObject {
        property string serial: ""
        property bool automationRunning: false
        property string currentAutomationProfilePath: ""
        property string currentAutomationProfileName: ""
        property var currentMacroProfile: null
        function runCurrentAutomationProfile() { calls.add(serial + ".runCurrentAutomationProfile", arguments) }
    }

    RecordingPhone { id: p1; serial: "P1"; currentAutomationProfilePath: "/z/one.json"; currentAutomationProfileName: "One" }
    RecordingPhone { id: p2; serial: "P2"; currentMacroProfile: QtObject { property string name: "Farm" } }
    RecordingPhone { id: p3; serial: "P3"; automationRunning: true; currentAutomationProfilePath: "/z/three.json" }
    RecordingPhone { id: p4; serial: "P4"; currentAutomationProfilePath: "/z/four.json"; currentAutomationProfileName: "Four" }

    RecordingGroup { id: groupA; name: "A"; devicesForRepeater: [p1, p2] }
    RecordingGroup { id: groupB; name: "B"; devicesForRepeater: [p3, p1, p4] }

    QtObject {
        id: manager
        property var pinnedGroups: [groupA, groupB]
        property var currentSelectedGroup: null
        property bool hasPinnedGroups: pinnedGroups.length > 0
        property int totalPinnedDeviceCount: 5
        property bool anyPinnedGroupScreenDimmed: false
        function note(member, args) { calls.add("manager." + member, args) }
        function setCurrentSelectedGroup(group) { currentSelectedGroup = group; note("setCurrentSelectedGroup", [group.name]) }
        function startAllPinnedGroupsDevices() { note("startAllPinnedGroupsDevices", arguments) }
        function stopAllPinnedGroupsDevices() { note("stopAllPinnedGroupsDevices", arguments) }
        function screenshotAllPinnedGroupsDevices() { note("screenshotAllPinnedGroupsDevices", arguments) }
        function uploadFileToPinnedGroups(path) { note("uploadFileToPinnedGroups", arguments) }
        function installApkToPinnedGroups(path) { note("installApkToPinnedGroups", arguments) }
        function runAutojsForPinnedGroups(path) { note("runAutojsForPinnedGroups", arguments) }
        function stopAutojsForPinnedGroups() { note("stopAutojsForPinnedGroups", arguments) }
        function stopAutomationsForPinnedGroups(source) { note("stopAutomationsForPinnedGroups", arguments) }
        function runMacrosForPinnedGroups() { note("runMacrosForPinnedGroups", arguments) }
        function stopMacrosForPinnedGroups() { note("stopMacrosForPinnedGroups", arguments) }
        function setPinnedGroupsScreenDimmed(dimmed) { note("setPinnedGroupsScreenDimmed", arguments) }
        function applyScrcpySettingsToPinnedGroups(a, b, c, d, e, f) { note("applyScrcpySettingsToPinnedGroups", arguments) }
        function restartRunningDevicesForPinnedGroups() { note("restartRunningDevicesForPinnedGroups", arguments) }
    }

    QtObject {
        id: scanDialog
        function open() { calls.add("scan.open", arguments) }
    }

    QtObject {
        id: zizoTracker
        function requestRunKorvanZizo(devices) {
            calls.add("tracker.requestRunKorvanZizo", [devices.map(function(d) { return d.serial })])
            return true
        }
    }

    Component {
        id: settingsComponent
        MultiGroupViewSettings {}
    }

    Component {
        id: viewComponent
        MultiGroupView {
            x: 40
            y: 30
            width: 1100
            height: 700
            groupToolbarExpanded: true
            sectionSpacing: 0
            rowSpacing: 0
            unifiedCardWidth: 500
            deviceGroupManager: manager
            deviceScanDialog: scanDialog
        }
    }

    TestCase {
        id: testCase
        name: "MultiGroupActions"
        when: windowShown

        property var view: null
        property var settings: null

        function init() {
            GridTest.forgetAppSettings(["multiGroupRotationMode", "multiGroupSmallMaxFps", "multiGroupCardWidth",
                                        "multiGroupLayoutMode"])
            settings = createTemporaryObject(settingsComponent, testCase)
            view = createTemporaryObject(viewComponent, scene, { multiGroupViewSettings: settings })
            verify(view)
            waitForRendering(view)
            calls.clear()
            manager.currentSelectedGroup = null
            groupB.isScreenDimmed = false
        }

        function cleanup() {
            if (view && view.groupToolbarPopup.opened)
                view.groupToolbarPopup.close()
            view = null
        }

        function pinnedToolbar() { return view.pinnedToolbar }
        function popupToolbar() { return findChild(view.groupToolbarPopup.contentItem, "groupPopupToolbar") || view.groupToolbarPopup.contentItem }

        function headerOf(group, name) {
            const headers = []
            const walk = function(item) {
                for (const child of item.children) {
                    if (child.objectName === name && child.groupObject === group)
                        headers.push(child)
                    walk(child)
                }
            }
            walk(view)
            verify(headers.length === 1, name + " of " + group.name)
            return headers[0]
        }

        function moreButtonOf(group) {
            return findChild(headerOf(group, "verticalGroupHeader"), "groupMoreButton")
        }

        function openPopupFor(group) {
            view.toggleGroupToolbar(group, moreButtonOf(group))
            tryCompare(view.groupToolbarPopup, "opened", true)
            compare(view.groupToolbarPopup.targetGroup, group)
        }

        // The dialog takes only files that exist.
        function choose(picker, name) {
            const path = GridTest.makeFile(name)
            tryCompare(picker.platformDialog, "visible", true)
            picker.platformDialog.selectedFile = picker.localPathToFileUrl(path)
            picker.platformDialog.accepted()
            picker.platformDialog.close()
            return path
        }

        function test_toolbarActions_data() {
            return [
                { tag: "pinned start", from: "pinned", action: "onStartAll", expected: [["manager.startAllPinnedGroupsDevices", []]] },
                { tag: "pinned stop", from: "pinned", action: "onStopAll", expected: [["manager.stopAllPinnedGroupsDevices", []]] },
                { tag: "pinned screenshot", from: "pinned", action: "onScreenshot", expected: [["manager.screenshotAllPinnedGroupsDevices", []]] },
                { tag: "pinned stop AutoJS", from: "pinned", action: "onStopAutoJs", expected: [["manager.stopAutojsForPinnedGroups", []]] },
                { tag: "pinned stop Zizo", from: "pinned", action: "onStopAutomation",
                  expected: [["manager.stopAutomationsForPinnedGroups", ["multiGroupPinnedToolbarStopButton"]]] },
                { tag: "pinned play macro", from: "pinned", action: "onRunMacro", expected: [["manager.runMacrosForPinnedGroups", []]] },
                { tag: "pinned stop macro", from: "pinned", action: "onStopMacro", expected: [["manager.stopMacrosForPinnedGroups", []]] },
                { tag: "pinned dim", from: "pinned", action: "onToggleDimScreen", expected: [["manager.setPinnedGroupsScreenDimmed", [true]]] },
                { tag: "pinned run Zizo", from: "pinned", action: "onRunAutomation",
                  expected: [["tracker.requestRunKorvanZizo", [["P1", "P2", "P3", "P4"]]]] },
                { tag: "popup start", from: "popup", action: "onStartAll", expected: [["B.startAllDevices", []]] },
                { tag: "popup stop", from: "popup", action: "onStopAll", expected: [["B.stopAllDevices", []]] },
                { tag: "popup clear", from: "popup", action: "onClearAll", expected: [["B.clearDevices", []]] },
                { tag: "popup screenshot", from: "popup", action: "onScreenshot", expected: [["B.screenshotAllDevices", []]] },
                { tag: "popup stop AutoJS", from: "popup", action: "onStopAutoJs", expected: [["B.stopAllAutojs", []]] },
                { tag: "popup stop Zizo", from: "popup", action: "onStopAutomation",
                  expected: [["B.stopAllAutomations", ["multiGroupPopupToolbarStopButton"]]] },
                { tag: "popup play macro", from: "popup", action: "onRunMacro", expected: [["B.runAllMacros", []]] },
                { tag: "popup stop macro", from: "popup", action: "onStopMacro", expected: [["B.stopAllMacros", []]] },
                { tag: "popup dim", from: "popup", action: "onToggleDimScreen", expected: [["B.dimAllScreens", []]] },
                { tag: "popup restore", from: "popup", action: "onToggleDimScreen", dimmed: true,
                  expected: [["B.restoreAllScreenBrightness", []]] },
                { tag: "popup run Zizo", from: "popup", action: "onRunAutomation",
                  expected: [["tracker.requestRunKorvanZizo", [["P3", "P1", "P4"]]]] }
            ]
        }

        function test_toolbarActions(data) {
            view.shortcutTargetTracker = zizoTracker
            groupB.isScreenDimmed = data.dimmed === true
            let toolbar = pinnedToolbar()
            if (data.from === "popup") {
                openPopupFor(groupB)
                toolbar = popupToolbar()
            }
            verify(typeof toolbar[data.action] === "function", data.action)
            calls.clear()
            toolbar[data.action]()
            compare(calls.calls.map(function(call) { return [call.name, call.args] }), data.expected)
            if (data.from === "popup")
                tryCompare(view.groupToolbarPopup, "visible", false)
        }

        function test_whatTheToolbarsShow() {
            compare(pinnedToolbar().titleText, "Pinned Groups")
            compare(pinnedToolbar().deviceCount, 5)
            verify(pinnedToolbar().controlsEnabled)
            verify(!pinnedToolbar().showClearAllButton)
            verify(pinnedToolbar().showSettingsAction)
            compare(pinnedToolbar().orientationButtonText, "Landscape")
            // The first phone, in pin then phone order, with a choice.
            compare(pinnedToolbar().macroProfileName, "Farm")
            compare(pinnedToolbar().automationProfileName, "One")
            verify(pinnedToolbar().hasAutomationProfileSelection)
            verify(pinnedToolbar().automationRunning)
            pinnedToolbar().onToggleOrientation()
            compare(settings.rotationMode, "landscape")
            compare(pinnedToolbar().orientationButtonText, "Portrait")
            pinnedToolbar().onToggleOrientation()
            compare(settings.rotationMode, "portrait")

            openPopupFor(groupB)
            const popup = popupToolbar()
            verify(!popup.showTitleSection)
            verify(popup.showClearAllButton)
            verify(!popup.showSettingsAction)
            compare(popup.orientationButtonText, "")
            compare(popup.deviceCount, 3)
            // B's first phone has a Zizo path but no name: the name is the second's.
            compare(popup.automationProfileName, "One")
            compare(view.automationProfilePathForGroup(groupB), "/z/three.json")
            compare(popup.macroProfileName, "")
            verify(popup.controlsEnabled)
            view.groupToolbarPopup.close()
            compare(view.groupToolbarPopup.targetGroup, null)
        }

        function test_zizoRunsWithoutATrackerSkipRunningAndUnselectedPhones() {
            view.requestRunAutomationGroups([groupA, groupB])
            // P1 stands in both groups and runs once; P2 has no profile, P3 runs already.
            compare(calls.names(), ["P1.runCurrentAutomationProfile", "P4.runCurrentAutomationProfile"])
        }

        function test_filePickerTargets() {
            // From B's popup: B alone.
            openPopupFor(groupB)
            popupToolbar().onInstallApk()
            tryCompare(view.groupToolbarPopup, "visible", false)
            compare(view.toolbarActionGroup, groupB)
            let path = choose(view.apkFilePicker, "one.apk")
            compare(calls.calls.map(function(c) { return [c.name, c.args] }), [["B.installApk", [path]]])

            // Then from the pinned toolbar: every pinned group.
            calls.clear()
            pinnedToolbar().onInstallApk()
            compare(view.toolbarActionGroup, null)
            path = choose(view.apkFilePicker, "two.apk")
            compare(calls.calls.map(function(c) { return [c.name, c.args] }),
                    [["manager.installApkToPinnedGroups", [path]]])

            // A cancelled dialog keeps the target it was opened for.
            calls.clear()
            openPopupFor(groupA)
            popupToolbar().onRunAutoJs()
            tryCompare(view.autojsFilePicker.platformDialog, "visible", true)
            view.autojsFilePicker.platformDialog.reject()
            compare(view.toolbarActionGroup, groupA)
            compare(calls.calls.length, 0)
            view.autojsFilePicker.open()
            path = choose(view.autojsFilePicker, "run.js")
            compare(calls.calls.map(function(c) { return [c.name, c.args] }), [["A.runAutojs", [path]]])
            compare(view.autojsFilePicker.title, "Select autojs Script")
            compare(view.apkFilePicker.title, "Select APK/XAPK File")

            calls.clear()
            pinnedToolbar().onUploadFile()
            path = choose(view.generalFilePicker, "notes.txt")
            compare(calls.calls.map(function(c) { return [c.name, c.args] }),
                    [["manager.uploadFileToPinnedGroups", [path]]])
        }

        function test_scanForOneGroup() {
            const button = findChild(moreButtonOf(groupB).parent, "groupScanButton")
            mouseClick(button)
            compare(calls.names(), ["manager.setCurrentSelectedGroup", "scan.open"])
            compare(manager.currentSelectedGroup, groupB)
        }

        function test_popupPlacementInTheVerticalLayout() {
            const popup = view.groupToolbarPopup
            const layer = popup.parent
            const viewTopLeft = view.mapToItem(layer, 0, 0)
            // B's button: the popup's right edge on the button's, 4 px below it.
            const buttonB = moreButtonOf(groupB)
            openPopupFor(groupB)
            const b = buttonB.mapToItem(layer, 0, 0)
            verify(b.x + buttonB.width - popup.width >= viewTopLeft.x + 8, "room enough to align")
            compare(popup.x, b.x + buttonB.width - popup.width)
            compare(popup.y, b.y + buttonB.height + 4)
            popup.close()
            // Near the view's edges the popup stays 8 px inside it.
            view.width = 620
            const buttonA = moreButtonOf(groupA)
            openPopupFor(groupA)
            const a = buttonA.mapToItem(layer, 0, 0)
            const natural = a.x + buttonA.width - popup.width
            const rightLimit = viewTopLeft.x + view.width - popup.width - 8
            compare(popup.x, Math.max(viewTopLeft.x + 8, Math.min(natural, rightLimit)))
            verify(popup.x >= viewTopLeft.x + 8)
            verify(popup.x + popup.width <= viewTopLeft.x + view.width - 8 || popup.x === viewTopLeft.x + 8)
            compare(popup.y, a.y + buttonA.height + 4)
            verify(popup.width <= view.width - 24)
            popup.close()
            // A button at the bottom edge keeps the popup 8 px above it.
            view.height = 60
            openPopupFor(groupA)
            compare(popup.y, Math.max(viewTopLeft.y + 8, viewTopLeft.y + view.height - popup.height - 8))
        }

        function test_popupPlacementInTheHorizontalLayout() {
            settings.setLayoutMode("horizontal")
            const popup = view.groupToolbarPopup
            const layer = popup.parent
            const button = findChild(headerOf(groupA, "horizontalGroupHeader"), "groupMoreButton")
            view.toggleGroupToolbar(groupA, button)
            tryCompare(popup, "opened", true)
            const point = button.mapToItem(layer, button.width + 6, 0)
            compare([popup.x, popup.y], [point.x, Math.max(view.mapToItem(layer, 0, 0).y + 8, point.y)])
        }

        function test_outsidePressOnlyClosesThePopup() {
            openPopupFor(groupA)
            // A press on B's more button lands on the catcher.
            mouseClick(moreButtonOf(groupB))
            tryCompare(view.groupToolbarPopup, "visible", false)
            compare(view.groupToolbarPopup.targetGroup, null)
            // A press on a header's name under the catcher selects nothing.
            openPopupFor(groupA)
            mouseClick(findChild(headerOf(groupA, "verticalGroupHeader"), "sectionHeader"), 30, 17)
            tryCompare(view.groupToolbarPopup, "visible", false)
            compare(manager.currentSelectedGroup, null)
            // The next press reaches B's button and opens B's popup.
            mouseClick(moreButtonOf(groupB))
            tryCompare(view.groupToolbarPopup, "opened", true)
            compare(view.groupToolbarPopup.targetGroup, groupB)
            // The same group's button again closes it.
            view.toggleGroupToolbar(groupB, moreButtonOf(groupB))
            tryCompare(view.groupToolbarPopup, "visible", false)
        }

        function test_settingsDialogSave_data() {
            return [
                { tag: "a stream value changed", change: true,
                  expected: [["manager.applyScrcpySettingsToPinnedGroups", [1280, 30, 8000000, 1280, 60, 8000000]],
                             ["manager.restartRunningDevicesForPinnedGroups", []]] },
                { tag: "no stream value changed", change: false, expected: [] }
            ]
        }

        function test_settingsDialogSave(data) {
            pinnedToolbar().onSettings()
            const dialog = view.multiGroupSettingsDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.cardWidth, settings.cardWidth)
            compare(dialog.layoutMode, view.layoutMode)
            // A width reported by the dialog reaches the settings object at once.
            dialog.cardWidthChangedByUser(333)
            compare(settings.cardWidth, 333)
            if (data.change)
                dialog.smallMaxFpsChangedByUser(30)
            compare(dialog.smallMaxFps, data.change ? 30 : 60)
            calls.clear()
            mouseClick(findChild(dialog.contentItem, "saveButton"))
            tryCompare(dialog, "visible", false)
            compare(calls.calls.map(function(c) { return [c.name, c.args] }), data.expected)
        }
    }
}
