import QtQuick
import QtQuick.Layouts
import QtTest
import Korvan

// The group toolbar and its three action menus: kinds and item rules, hover
// timing, deferred actions, menu groups, layout, callbacks and tour anchors.
Item {
    id: scene
    width: 1200
    height: 400

    Component {
        id: toolbarComponent
        GroupToolbar {
            y: 20
            expanded: true
            fillParentWidth: false
        }
    }

    Component {
        id: menuRowComponent
        RowLayout {
            y: 20
            spacing: 12
            property alias menu: rowMenu
            property alias after: afterItem
            QtObject { id: rowGroup; property var currentMenuButton: null }
            property alias group: rowGroup
            GroupToolbarActionMenu { id: rowMenu; menuGroup: rowGroup }
            Rectangle { id: afterItem; width: 10; height: 10 }
        }
    }

    Component {
        id: middleMark
        Rectangle { width: 14; height: 14; color: "green" }
    }

    TestCase {
        id: testCase
        name: "GroupToolbar"
        when: windowShown

        property var log: []

        // Every callback of the toolbar, recording its name.
        function recordingCallbacks() {
            const names = ["onStartAll", "onStopAll", "onClearAll", "onToggleOrientation", "onScreenshot",
                           "onInstallApk", "onUploadFile", "onRunAutoJs", "onStopAutoJs", "onAdbCommands",
                           "onKeyMappingProfile", "onAutomationProfile", "onRunAutomation", "onStopAutomation",
                           "onMacroProfile", "onRunMacro", "onStopMacro", "onToggleDimScreen", "onShareDevices",
                           "onSettings"]
            const callbacks = {}
            for (const name of names) {
                callbacks[name] = function() { testCase.log = testCase.log.concat([name]) }
            }
            return callbacks
        }

        function makeToolbar(props) {
            const toolbar = createTemporaryObject(toolbarComponent, scene, props || {})
            verify(toolbar)
            return toolbar
        }

        function fullToolbar(extra) {
            const props = {
                showClearAllButton: true, showShareDevicesAction: true, orientationButtonText: "Landscape",
                showAutomationProfileAction: true, showRunAutomationAction: true, showStopAutomationAction: true,
                showMacroProfileAction: true, showRunMacroAction: true, showStopMacroAction: true,
                titleText: "Farm", deviceCount: 3
            }
            for (const key in (extra || {}))
                props[key] = extra[key]
            const toolbar = makeToolbar(props)
            const callbacks = recordingCallbacks()
            for (const name in callbacks)
                toolbar[name] = callbacks[name]
            return toolbar
        }

        function popupOf(menu) {
            return findChild(menu, "menuPopup")
        }

        function rows(menu) {
            return findChild(popupOf(menu).contentItem, "menuEntries").children.filter(c => c.objectName === "menuEntry")
        }

        function shownLabels(menu) {
            return rows(menu).filter(r => r.visible).map(r => findChild(r, "entryLabel").text)
        }

        function openByHover(menu) {
            mouseMove(menu, menu.width / 2, menu.height / 2)
            tryCompare(menu, "popupVisible", true)
        }

        function leave() {
            mouseMove(scene, 1190, 390)
        }

        function init() {
            log = []
            leave()
        }

        // ---- Action menus

        function test_menuKinds_data() {
            return [
                { tag: "automation", kind: "automation", width: 24, icon: "qrc:/Korvan/src/icons/korvan-zizo.svg",
                  text: "Zizo", labels: ["Group Korvan Zizo Profile", "Current: Farm run", "Group Run Korvan Zizo",
                                         "Group Stop Korvan Zizo"] },
                { tag: "macro", kind: "macro", width: 24, icon: "qrc:/Korvan/src/icons/macro.svg", text: "Macro",
                  labels: ["Group Macro Profile", "Current: Farm run", "Group Play Macro", "Group Stop Macro"] },
                { tag: "bogus", kind: "bogus", width: 24, icon: "qrc:/Korvan/src/icons/macro.svg", text: "Macro",
                  labels: ["Group Macro Profile", "Current: Farm run", "Group Play Macro", "Group Stop Macro"] },
                { tag: "autojs", kind: "autojs", width: 54, icon: "", text: "AutoJS",
                  labels: ["Group Run AutoJS", "Group Stop AutoJS"] }
            ]
        }

        function test_menuKinds(data) {
            const row = createTemporaryObject(menuRowComponent, scene)
            const menu = row.menu
            menu.menuKind = data.kind
            menu.showSelectAction = true
            menu.showRunAction = true
            menu.showStopAction = true
            menu.currentProfileName = "Farm run"
            waitForRendering(row)
            compare(menu.width, data.width)
            compare(menu.height, 24)
            compare(menu.iconSource, data.icon)
            compare(menu.text, data.text)
            compare(findChild(menu, "menuButtonLabel").visible, data.icon === "")
            compare(menu.font.pixelSize, 10)
            verify(menu.font.bold)
            openByHover(menu)
            compare(shownLabels(menu), data.labels)
        }

        function test_detailLineNeedsProfileItemAndName_data() {
            return [
                { tag: "item and name", select: true, name: "Daily", shown: true },
                { tag: "no name", select: true, name: "", shown: false },
                { tag: "no profile item", select: false, name: "Daily", shown: false }
            ]
        }

        function test_detailLineNeedsProfileItemAndName(data) {
            const row = createTemporaryObject(menuRowComponent, scene)
            const menu = row.menu
            menu.menuKind = "automation"
            menu.showSelectAction = data.select
            menu.showRunAction = true
            menu.currentProfileName = data.name
            openByHover(menu)
            const detail = rows(menu)[1]
            compare(detail.visible, data.shown)
            compare(detail.height, 18)
            compare(shownLabels(menu).indexOf("Current: "), -1)
        }

        function test_hiddenMenuTakesNoRoom() {
            const row = createTemporaryObject(menuRowComponent, scene)
            waitForRendering(row)
            verify(!row.menu.visible)
            compare(row.after.x, 0)
            row.menu.showStopAction = true
            verify(row.menu.visible)
            tryCompare(row.after, "x", 24 + 12)
        }

        function test_zizoItemsFollowTheRunState_data() {
            return [
                { tag: "chosen, idle", selection: true, running: false, run: true, stop: false },
                { tag: "chosen, running", selection: true, running: true, run: false, stop: true },
                { tag: "nothing chosen", selection: false, running: false, run: false, stop: false },
                { tag: "controls off", selection: true, running: false, run: false, stop: false, disabled: true }
            ]
        }

        function test_zizoItemsFollowTheRunState(data) {
            const toolbar = fullToolbar({ hasAutomationProfileSelection: data.selection,
                                          automationRunning: data.running })
            const menu = findChild(toolbar, "automationMenu")
            const macro = findChild(toolbar, "macroMenu")
            if (data.disabled) {
                toolbar.controlsEnabled = false
                verify(!menu.enabled)
                menu.openPopup()
            } else {
                openByHover(menu)
            }
            const entries = rows(menu)
            compare(entries[0].chooseable, !data.disabled)
            compare(entries[2].chooseable, data.run)
            compare(entries[3].chooseable, data.stop)
            // The macro menu's play and stop follow the controls alone.
            menu.closePopup()
            macro.openPopup()
            compare(rows(macro)[2].chooseable, !data.disabled)
            compare(rows(macro)[3].chooseable, !data.disabled)
        }

        function test_hoverCloseTiming() {
            const toolbar = fullToolbar()
            const menu = findChild(toolbar, "macroMenu")
            const timer = findChild(menu, "hoverCloseTimer")
            compare(timer.interval, 100)
            openByHover(menu)
            // Into the list: the close timer started on leaving the button stops.
            const first = rows(menu)[0]
            mouseMove(first, 20, 10)
            tryVerify(function() { return menu.popupHovered })
            verify(!timer.running)
            verify(menu.popupVisible)
            // Off both: closed about 100 ms later.
            const started = Date.now()
            leave()
            tryCompare(menu, "popupVisible", false)
            verify(Date.now() - started >= 80, "closed after " + (Date.now() - started) + " ms")
        }

        function test_disabledItemDoesNothing() {
            const toolbar = fullToolbar({ hasAutomationProfileSelection: false })
            const menu = findChild(toolbar, "automationMenu")
            openByHover(menu)
            const run = rows(menu)[2]
            mouseMove(run, 20, 10)
            mouseClick(run, 20, 10)
            wait(0)
            compare(log, [])
            verify(menu.popupVisible)
        }

        function test_chosenItemRunsAfterTheListClosed() {
            const toolbar = fullToolbar({ hasAutomationProfileSelection: true })
            const menu = findChild(toolbar, "automationMenu")
            let openWhenCalled = null
            toolbar.onRunAutomation = function() { openWhenCalled = menu.popupVisible; testCase.log = ["run"] }
            openByHover(menu)
            const run = rows(menu)[2]
            mouseMove(run, 20, 10)
            mouseClick(run, 20, 10)
            tryCompare(testCase, "log", ["run"])
            compare(openWhenCalled, false)
            verify(!menu.popupVisible)
        }

        function test_oneOpenMenuPerToolbar() {
            const toolbar = fullToolbar()
            const zizo = findChild(toolbar, "automationMenu")
            const macro = findChild(toolbar, "macroMenu")
            openByHover(zizo)
            compare(toolbar.groupToolbarActionMenuGroup.currentMenuButton, zizo)
            openByHover(macro)
            verify(!zizo.popupVisible)
            compare(toolbar.groupToolbarActionMenuGroup.currentMenuButton, macro)

            const other = fullToolbar({ y: 120 })
            verify(other.groupToolbarActionMenuGroup !== toolbar.groupToolbarActionMenuGroup)
            findChild(other, "autoJsMenu").openPopup()
            verify(macro.popupVisible, "a menu of another toolbar stays open")
            verify(findChild(other, "autoJsMenu").popupVisible)
        }

        // ---- Toolbar

        function test_controlsInOrderWithTooltipsAndCallbacks() {
            const toolbar = fullToolbar()
            waitForRendering(toolbar)
            const expected = [
                ["startAllButton", "Start Group Screen Mirroring", "onStartAll"],
                ["stopAllButton", "Stop Group Screen Mirroring", "onStopAll"],
                ["clearAllButton", "Clear All Devices", "onClearAll"],
                ["orientationButton", "Landscape", "onToggleOrientation"],
                ["screenshotButton", "Group Screenshot", "onScreenshot"],
                ["uploadFileButton", "Group Upload File", "onUploadFile"],
                ["shareDevicesButton", "Share This Group", "onShareDevices"],
                ["automationMenu", "", ""],
                ["keyMappingButton", "Group KeyMapping Profile", "onKeyMappingProfile"],
                ["macroMenu", "", ""],
                ["autoJsMenu", "", ""],
                ["dimScreenButton", "Dim Group Screens", "onToggleDimScreen"],
                ["installApkButton", "Group Install APK", "onInstallApk"],
                ["adbCommandsButton", "Group ADB Commands", "onAdbCommands"],
                ["settingsButton", "Group Settings", "onSettings"]
            ]
            const controls = findChild(toolbar, "controlRow").children.filter(c => c.visible)
            compare(controls.map(c => c.objectName), expected.map(e => e[0]))
            let previousRight = -1
            for (let i = 0; i < expected.length; ++i) {
                const control = controls[i]
                verify(control.x > previousRight, expected[i][0] + " stands right of the one before")
                previousRight = control.x + control.width
                compare(control.height, 24)
                if (expected[i][2] === "")
                    continue
                compare(control.toolTipText, expected[i][1])
                log = []
                mouseClick(control)
                compare(log, [expected[i][2]], expected[i][0])
            }
            compare(findChild(toolbar, "dimScreenButton").width, 30)
            compare(findChild(toolbar, "installApkButton").width, 32)
            compare(findChild(toolbar, "adbCommandsButton").width, 34)
            // The DIM tip follows the dimmed state at once.
            toolbar.groupScreenDimmed = true
            compare(findChild(toolbar, "dimScreenButton").toolTipText, "Restore Group Screen Brightness")
        }

        function test_unsetCallbacksDoNothing() {
            failOnWarning(/.*/)
            const toolbar = makeToolbar({ showClearAllButton: true, orientationButtonText: "Portrait",
                                          showMacroProfileAction: true, showRunMacroAction: true })
            waitForRendering(toolbar)
            for (const name of ["startAllButton", "clearAllButton", "orientationButton", "dimScreenButton",
                                "installApkButton", "settingsButton"])
                mouseClick(findChild(toolbar, name))
            const macro = findChild(toolbar, "macroMenu")
            openByHover(macro)
            const play = rows(macro)[2]
            mouseMove(play, 20, 10)
            mouseClick(play, 20, 10)
            tryCompare(macro, "popupVisible", false)
            wait(0)
        }

        function test_iconButtonTooltipShowsOnHover() {
            const toolbar = fullToolbar()
            const start = findChild(toolbar, "startAllButton")
            mouseMove(start, 12, 12)
            tryCompare(start, "toolTipVisible", true)
            const dim = findChild(toolbar, "dimScreenButton")
            mouseMove(dim, 10, 10)
            tryCompare(findChild(dim, "textButtonToolTip"), "visible", true)
            toolbar.groupScreenDimmed = true
            compare(findChild(dim, "textButtonToolTip").text, "Restore Group Screen Brightness")
        }

        function test_controlsDisabled() {
            const toolbar = fullToolbar({ controlsEnabled: false })
            waitForRendering(toolbar)
            for (const name of ["startAllButton", "settingsButton", "dimScreenButton", "installApkButton"]) {
                const control = findChild(toolbar, name)
                mouseMove(control, 10, 10)
                mouseClick(control)
                verify(!control.enabled, name)
                verify(control.containsMouse !== true, name + " takes no hover")
            }
            compare(log, [])
            verify(!findChild(toolbar, "startAllButton").toolTipVisible)
            verify(!findChild(findChild(toolbar, "dimScreenButton"), "textButtonToolTip").visible)
            const zizo = findChild(toolbar, "automationMenu")
            mouseMove(zizo, 12, 12)
            mouseClick(zizo)
            verify(!zizo.popupVisible)
        }

        function test_collapsedThenExpanding() {
            const toolbar = fullToolbar({ expanded: false })
            compare(toolbar.height, 0)
            waitForRendering(scene)
            const strip = findChild(toolbar, "toolbarStrip")
            compare(strip.height, 34)
            compare(strip.y, -34)
            // Where the start button stands once expanded: nothing reacts.
            const spot = findChild(toolbar, "startAllButton").mapToItem(strip, 12, 12)
            mouseClick(scene, toolbar.x + spot.x, toolbar.y + spot.y)
            compare(log, [])

            const started = Date.now()
            toolbar.expanded = true
            tryVerify(function() { return toolbar.height > 0 && toolbar.height < 34 })
            compare(strip.y + strip.height, toolbar.height, "the strip's bottom stays on the toolbar's")
            tryCompare(toolbar, "height", 34)
            verify(Date.now() - started >= 250, "grew in " + (Date.now() - started) + " ms")
            compare(strip.y, 0)
        }

        function test_titleSectionAndCount_data() {
            return [
                { tag: "zero", count: 0, title: "Farm", countText: "(0)", titleShown: true },
                { tag: "negative", count: -1, title: "Farm", countText: "", titleShown: true },
                { tag: "no title", count: 5, title: "", countText: "(5)", titleShown: false }
            ]
        }

        function test_titleSectionAndCount(data) {
            const toolbar = makeToolbar({ deviceCount: data.count, titleText: data.title })
            const count = findChild(toolbar, "deviceCountLabel")
            compare(count.visible, data.countText !== "")
            if (count.visible)
                compare(count.text, data.countText)
            compare(findChild(toolbar, "titleLabel").visible, data.titleShown)
        }

        function test_withoutTitleSectionControlsStartAtTheMargin() {
            const toolbar = makeToolbar({ showTitleSection: false, titleText: "Farm" })
            waitForRendering(toolbar)
            verify(!findChild(toolbar, "titleSection").visible)
            verify(!findChild(toolbar, "titleFiller").visible)
            const start = findChild(toolbar, "startAllButton")
            compare(start.mapToItem(findChild(toolbar, "toolbarStrip"), 0, 0).x, 15)
        }

        function test_widthFromContent() {
            const toolbar = makeToolbar({ titleText: "Farm" })
            waitForRendering(toolbar)
            const row = findChild(toolbar, "toolbarRow")
            compare(toolbar.implicitWidth, row.implicitWidth + 30)
            compare(toolbar.width, toolbar.implicitWidth)
            compare(findChild(toolbar, "toolbarStrip").width, toolbar.width)
            const before = toolbar.width
            toolbar.showInstallApkButton = false
            tryCompare(toolbar, "width", before - 44)
        }

        function test_fillsParentLessTwenty() {
            const toolbar = makeToolbar({ fillParentWidth: true })
            compare(toolbar.width, scene.width - 20)
            compare(findChild(toolbar, "toolbarStrip").width, scene.width - 20)
            const filler = findChild(toolbar, "titleFiller")
            waitForRendering(toolbar)
            const settings = findChild(toolbar, "settingsButton")
            // The controls sit at the strip's right end.
            compare(settings.mapToItem(findChild(toolbar, "toolbarStrip"), 0, 0).x + settings.width,
                    toolbar.width - 15)
            verify(filler.width > 0)
        }

        function test_middleContentFollowsTheTitle() {
            const toolbar = makeToolbar({ titleText: "Farm" })
            verify(!findChild(toolbar, "middleContent").visible)
            toolbar.middleContentComponent = middleMark
            const middle = findChild(toolbar, "middleContent")
            tryCompare(middle, "visible", true)
            waitForRendering(toolbar)
            const section = findChild(toolbar, "titleSection")
            compare(middle.x, section.x + section.width + 12)
        }

        function test_tourAnchorsLiveWithTheToolbar() {
            const keys = [FeatureTourTargets.groupStartMirroring, FeatureTourTargets.groupStopMirroring,
                          FeatureTourTargets.groupOrientation, FeatureTourTargets.groupSettings]
            compare(keys, ["group.startMirroring", "group.stopMirroring", "group.orientation", "group.settings"])
            const before = keys.map(k => FeatureTourTargets.targetsFor(k).length)
            const toolbar = makeToolbar({ orientationButtonText: "", showSettingsAction: false, expanded: false })
            const buttons = ["startAllButton", "stopAllButton", "orientationButton", "settingsButton"]
            for (let i = 0; i < keys.length; ++i) {
                const listed = FeatureTourTargets.targetsFor(keys[i])
                compare(listed.length, before[i] + 1, keys[i])
                verify(listed.indexOf(findChild(toolbar, buttons[i])) >= 0, keys[i])
            }
            toolbar.destroy()
            tryVerify(function() {
                return keys.every((k, i) => FeatureTourTargets.targetsFor(k).length === before[i])
            })
        }
    }
}
