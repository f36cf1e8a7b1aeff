import QtQuick
import QtTest
import Korvan
import KorvanTest

// The multi-group view on a real group manager whose phones answer through
// the fake adb: the two models following the pinned groups in place, the
// debounced position count, the shared cell height, Fit Height and Fit
// Width writing the real settings object, the matrix with its headers and
// placeholders, dragging a card by its title bar, and the animated swap.
Item {
    id: scene
    width: 1200
    height: 1100

    readonly property var settingKeys: [
        "multiGroupCardWidth", "multiGroupLayoutMode", "multiGroupAspectMode", "multiGroupCustomAspectRatio",
        "multiGroupRotationMode", "multiGroupShowControlButtons", "multiGroupSmallMaxSize", "multiGroupSmallMaxFps",
        "multiGroupSmallBitRate", "multiGroupBigViewWidth", "multiGroupBigMaxSize", "multiGroupBigMaxFps",
        "multiGroupBigBitRate"
    ]

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: settingsComponent
        MultiGroupViewSettings {}
    }

    // Bound to its settings as the main window binds it.
    Component {
        id: viewComponent
        MultiGroupView {
            width: 1000
            height: 1000
            sectionSpacing: 0
            rowSpacing: 0
            unifiedCardWidth: multiGroupViewSettings ? multiGroupViewSettings.cardWidth : 240
            aspectMode: multiGroupViewSettings ? multiGroupViewSettings.aspectMode : "follow_current"
            customAspectRatio: multiGroupViewSettings ? multiGroupViewSettings.customAspectRatio : 19.5 / 9
            unifiedShowControlButtons: multiGroupViewSettings ? multiGroupViewSettings.showControlButtons : true
        }
    }

    TestCase {
        id: testCase
        name: "MultiGroupView"
        when: windowShown

        property var manager: null
        property var settings: null
        property var view: null
        // Group name → group, and group name → its phones in joining order.
        property var groups: ({})
        property var phones: ({})

        SignalSpy { id: modelSpy; signalName: "rowsRemoved" }
        SignalSpy { id: insertSpy; signalName: "rowsInserted" }
        SignalSpy { id: moveSpy; signalName: "rowsMoved" }
        SignalSpy { id: appSettingSpy; target: AppConfig; signalName: "appSettingChanged" }

        function init() {
            GridTest.forgetAppSettings(scene.settingKeys)
        }

        function cleanup() {
            view = null
            settings = null
            manager = null
            groups = {}
            phones = {}
            GridTest.settle()
        }

        // Groups in pin order, each [name, serials]; every group pinned.
        function makeGroups(layout, unpinned) {
            manager = createTemporaryObject(managerComponent, testCase)
            for (const old of manager.deviceGroups.slice())
                manager.removeDeviceGroup(old)
            const byName = {}
            const phonesByName = {}
            for (const entry of layout) {
                manager.createDeviceGroup(entry[0])
                const group = manager.deviceGroups[manager.deviceGroups.length - 1]
                byName[entry[0]] = group
                phonesByName[entry[0]] = entry[1].map(function(serial) { return GridTest.addPhone(group, serial) })
                if (!unpinned || unpinned.indexOf(entry[0]) < 0)
                    manager.pinGroup(group)
            }
            manager.setCurrentSelectedGroup(null)
            groups = byName
            phones = phonesByName
        }

        function makeView(properties, longest) {
            settings = createTemporaryObject(settingsComponent, testCase)
            const given = { deviceGroupManager: manager, multiGroupViewSettings: settings }
            for (const key in (properties || {}))
                given[key] = properties[key]
            view = createTemporaryObject(viewComponent, scene, given)
            verify(view)
            if (longest !== undefined)
                tryCompare(view, "maxDeviceCount", longest, 5 * GridTest.timeFactorMs)
            return view
        }

        function collect(item, name, found) {
            for (const child of item.children) {
                if (child.objectName === name)
                    found.push(child)
                collect(child, name, found)
            }
            return found
        }

        function holderOf(group) {
            const name = view.layoutMode === "horizontal" ? "horizontalGroupContent" : "groupColumn"
            return collect(view, name, []).find(function(holder) { return holder.groupObject === group })
        }

        function cellAt(group, position) {
            const holder = holderOf(group)
            return holder ? holder.deviceDelegateMap[position] : undefined
        }

        function cardAt(group, position) {
            const cell = cellAt(group, position)
            return cell ? cell.deviceCardRef : null
        }

        function waitForCards(group, count) {
            tryVerify(function() {
                for (let position = 0; position < count; ++position) {
                    if (!cardAt(group, position))
                        return false
                }
                return true
            }, 10 * GridTest.timeFactorMs, "cards of " + group.name)
        }

        function visiblePlaceholderRows(group) {
            return collect(holderOf(group), "placeholder", [])
                .filter(function(placeholder) { return placeholder.visible })
                .map(function(placeholder) { return placeholder.rowIndex })
                .sort()
        }

        // A ratio that makes cells of `height` at the current width.
        function ratioForCellHeight(height) {
            const videoWidth = view.unifiedCardWidth - 2 * view.cellInset - 2 * view.deviceCardPadding
                               - view.controlButtonsWidth - 3
            return (height - 41) / videoWidth
        }

        // ---- Models

        function test_pinnedGroupModelChangesInPlace() {
            makeGroups([["A", ["PA1", "PA2"]], ["B", ["PB1"]], ["C", ["PC1"]]])
            makeView({}, 2)
            const names = function() {
                const list = []
                for (let row = 0; row < view.pinnedGroupModel.count; ++row)
                    list.push(view.pinnedGroupModel.get(row).groupObject.name)
                return list
            }
            compare(names(), ["A", "B", "C"])
            waitForCards(groups.A, 2)
            waitForCards(groups.C, 1)
            const cardsBefore = [cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.C, 0)]
            modelSpy.target = view.pinnedGroupModel
            insertSpy.target = view.pinnedGroupModel
            moveSpy.target = view.pinnedGroupModel
            modelSpy.clear(); insertSpy.clear(); moveSpy.clear()

            manager.unpinGroup(groups.B)
            compare(names(), ["A", "C"])
            compare([modelSpy.count, insertSpy.count, moveSpy.count], [1, 0, 0])
            compare([cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.C, 0)], cardsBefore)

            manager.pinGroup(groups.B)
            compare(names(), ["A", "C", "B"])
            compare([modelSpy.count, insertSpy.count, moveSpy.count], [1, 1, 0])

            // The manager's own order, C first: rows move, none is removed.
            modelSpy.clear(); insertSpy.clear()
            verify(manager.moveGroup(2, 0))
            compare(names(), ["C", "A", "B"])
            compare([modelSpy.count, insertSpy.count], [0, 0])
            verify(moveSpy.count >= 1)
            compare([cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.C, 0)], cardsBefore)
        }

        function test_positionCountIsDebounced() {
            makeGroups([["A", ["DA1", "DA2"]], ["B", ["DB1", "DB2", "DB3", "DB4", "DB5"]], ["C", ["DC1", "DC2", "DC3"]]])
            const started = Date.now()
            makeView({})
            compare(view.maxDeviceCount, 0)
            tryCompare(view, "maxDeviceCount", 5, 5 * GridTest.timeFactorMs)
            verify(Date.now() - started >= 70, "not before the 80 ms debounce")
            compare(view.rowIndexModel.count, 5)
            compare(view.rowIndexModel.get(4).rowIndex, 4)

            // A burst of changes gives one update.
            const updates = []
            view.maxDeviceCountChanged.connect(function() { updates.push(view.maxDeviceCount) })
            GridTest.addPhone(groups.B, "DB6")
            GridTest.addPhone(groups.B, "DB7")
            GridTest.removePhone(groups.B, phones.B[0])
            compare(view._maxDeviceCountLive, 6)
            compare(view.maxDeviceCount, 5)
            tryCompare(view, "maxDeviceCount", 6, 5 * GridTest.timeFactorMs)
            compare(updates, [6])
            compare(view.rowIndexModel.count, 6)

            // Rows go from the end only.
            const kept = view.rowIndexModel.get(0)
            GridTest.removePhone(groups.B, phones.B[1])
            GridTest.removePhone(groups.B, phones.B[2])
            tryCompare(view.rowIndexModel, "count", 4, 5 * GridTest.timeFactorMs)
            compare(view.rowIndexModel.get(3).rowIndex, 3)
        }

        // ---- Sizing

        function test_cellHeight_data() {
            return [
                { tag: "portrait", rotation: "portrait", expected: 454.8333333 },
                { tag: "landscape", rotation: "landscape", expected: 129.1538462 }
            ]
        }

        function test_cellHeight(data) {
            makeGroups([["A", ["HA1"]]])
            makeView({}, 1)
            settings.setRotationMode(data.rotation)
            verify(Math.abs(view.rowCellHeight() - data.expected) < 1e-4, view.rowCellHeight())
            verify(Math.abs(view.deviceCellHeight(groups.A, 240) - data.expected) < 1e-4)
            compare(view.deviceCellHeight(null, 240), 0)
            compare(view.deviceCellHeight(groups.A, 0), 0)
        }

        function test_screenRatioFollowsAGroupForUnknownModes() {
            makeGroups([["A", ["RA1"]], ["B", ["RB1"]]])
            groups.A.setAspectRatio(1.5)
            groups.B.setAspectRatio(2.0)
            makeView({}, 1)
            settings.setAspectMode("follow_current")
            verify(Math.abs(view.unifiedAspectRatio - 1.5) < 1e-9, "the first pinned group without a selection")
            manager.setCurrentSelectedGroup(groups.B)
            verify(Math.abs(view.unifiedAspectRatio - 2.0) < 1e-9, "the selected group")
            settings.setAspectMode("custom")
            settings.setCustomAspectRatio(1.25)
            verify(Math.abs(view.unifiedAspectRatio - 1.25) < 1e-9)
            settings.setAspectMode("4_3")
            verify(Math.abs(view.unifiedAspectRatio - 4 / 3) < 1e-9)
        }

        function test_fitHeight_data() {
            // Cells of 454.83 px at a width of 240 with three positions; the
            // visible rows are (height - 8) / 454.83.
            return [
                { tag: "2.18 rows fit 2", height: 1000, ratio: 457 / 195 },
                { tag: "2.6 rows fit 3", height: 8 + 2.6 * 454.8333333, ratio: (2.6 * 454.8333333 / 3 - 39) / 195 },
                { tag: "0.6 rows fit 1", height: 8 + 0.6 * 454.8333333, ratio: (0.6 * 454.8333333 - 39) / 195 },
                { tag: "2.5 rows change nothing", height: 8 + 2.5 * 454.8333333, ratio: null },
                { tag: "0.3 rows change nothing", height: 8 + 0.3 * 454.8333333, ratio: null }
            ]
        }

        function test_fitHeight(data) {
            makeGroups([["A", ["FA1", "FA2", "FA3"]]])
            makeView({ height: data.height }, 3)
            appSettingSpy.clear()
            view.adjustAspectRatioToViewport()
            if (data.ratio === null) {
                compare(appSettingSpy.count, 0)
                compare(settings.aspectMode, "phone_tall")
                return
            }
            compare(appSettingSpy.signalArguments.map(function(args) { return args[0] }),
                    ["multiGroupCustomAspectRatio", "multiGroupAspectMode"])
            verify(Math.abs(settings.customAspectRatio - data.ratio) < 1e-6, settings.customAspectRatio)
            compare(settings.aspectMode, "custom")
            verify(Math.abs(view.unifiedAspectRatio - data.ratio) < 1e-6)
        }

        function test_fitHeightCountsGroupsInTheHorizontalLayout() {
            makeGroups([["A", ["GA1"]], ["B", ["GB1"]]])
            makeView({ groupToolbarExpanded: true }, 1)
            settings.setLayoutMode("horizontal")
            compare(view.layoutMode, "horizontal")
            // Scroll area 1000 - 36; usable 956 for two rows of 454.83: 2.1 rows, two fit.
            view.adjustAspectRatioToViewport()
            verify(Math.abs(settings.customAspectRatio - ((956 / 2 - 9 - 30) / 195)) < 1e-6, settings.customAspectRatio)
        }

        function test_fitWidth_data() {
            return [
                { tag: "vertical at 1000", width: 1000, layout: "vertical", expanded: false, expected: 248 },
                { tag: "vertical at 1100", width: 1100, layout: "vertical", expanded: false, expected: 218 },
                { tag: "horizontal with the toolbar at 1100", width: 1100, layout: "horizontal", expanded: true, expected: 212 }
            ]
        }

        function test_fitWidth(data) {
            makeGroups([["A", ["WA1"]]])
            makeView({ width: data.width, groupToolbarExpanded: data.expanded }, 1)
            settings.setLayoutMode(data.layout)
            view.adjustCardWidthToViewport()
            compare(settings.cardWidth, data.expected)
            compare(AppConfig.getAppSetting("multiGroupCardWidth", ""), String(data.expected))
            compare(view.unifiedCardWidth, data.expected)
        }

        function test_reorderTargets() {
            makeGroups([["A", ["TA1", "TA2", "TA3", "TA4"]]])
            makeView({}, 4)
            // Slot centre of position 1 with cells of 400: 400 + 3 + 200.
            const centre = 603
            compare(view.verticalReorderIndexAt(groups.A, 1, centre + 0.6 * 400, 400), 2)
            compare(view.verticalReorderIndexAt(groups.A, 1, centre + 0.4 * 400, 400), 1)
            compare(view.verticalReorderIndexAt(groups.A, 1, centre - 0.6 * 400, 400), 0)
            // Beyond the last position it is taken as the last one.
            compare(view.verticalReorderIndexAt(groups.A, 9, 0, 400), 2)
            compare(view.verticalReorderIndexAt(groups.A, 9, 5000, 400), 3)
            compare(view.verticalReorderIndexAt(null, 1, 0, 400), -1)
            compare(view.verticalReorderIndexAt(groups.A, 1, 0, 0), -1)
            // Along a row the stride is the card width (240).
            compare(view.horizontalReorderIndexAt(groups.A, 0, 3 + 120 + 121), 1)
            compare(view.horizontalReorderIndexAt(groups.A, 0, 3 + 120 + 119), 0)
        }

        function test_verticalHeaderText() {
            makeGroups([["ABC", []], ["a\u{1F600}b", []]])
            makeView({})
            compare(view.verticalHeaderText(groups.ABC), "A\nB\nC")
            compare(view.verticalHeaderText(groups["a\u{1F600}b"]), "a\n\u{1F600}\nb")
            compare(view.verticalHeaderText(null), "")
        }

        // ---- Matrix

        function test_placeholdersKeepTheRowsAligned_data() {
            return [ { tag: "vertical", layout: "vertical" }, { tag: "horizontal", layout: "horizontal" } ]
        }

        function test_placeholdersKeepTheRowsAligned(data) {
            makeGroups([["A", ["MA1", "MA2", "MA3"]], ["B", ["MB1"]]])
            makeView({ groupToolbarExpanded: true }, 3)
            settings.setLayoutMode(data.layout)
            waitForCards(groups.A, 3)
            waitForCards(groups.B, 1)
            compare(visiblePlaceholderRows(groups.A), [])
            compare(visiblePlaceholderRows(groups.B), [1, 2])
            // The card at position 0 of each group stands in the same matrix row or column.
            const a = cardAt(groups.A, 0).mapToItem(view, 0, 0)
            const b = cardAt(groups.B, 0).mapToItem(view, 0, 0)
            if (data.layout === "vertical")
                compare(a.y, b.y)
            else
                compare(a.x, b.x)
            const placeholder = collect(holderOf(groups.B), "placeholder", []).find(function(p) { return p.rowIndex === 2 })
            const third = cardAt(groups.A, 2).mapToItem(view, 0, 0)
            const slot = placeholder.mapToItem(view, 0, 0)
            if (data.layout === "vertical")
                compare(slot.y, third.y)
            else
                compare(slot.x, third.x)
        }

        function test_cardsCarryTheViewsValues() {
            makeGroups([["A", ["VA1", "VA2"]]])
            makeView({ smallMaxFps: 24, bigViewWidth: 640 }, 2)
            settings.setRotationMode("landscape")
            waitForCards(groups.A, 2)
            const card = cardAt(groups.A, 1)
            compare(card.device, phones.A[1])
            compare(card.modelIndex, 1)
            verify(!card.isFirstDevice)
            compare(card.groupDeviceCount, 2)
            compare(card.groupColumnCount, 1)
            verify(card.useIndependentLayoutConfig)
            verify(card.isLandscapeOverride)
            verify(card.phoneScreenGrid.isLandscape)
            compare(card.smallMaxFpsOverride, 24)
            compare(card.bigViewWidthOverride, 640)
            compare(card.reorderModel, groups.A)
            compare(card.controlGroup, groups.A)
        }

        function test_headerSelectsItsGroup() {
            makeGroups([["A", ["SA1"]], ["B", ["SB1"]]])
            makeView({ groupToolbarExpanded: true }, 1)
            const headers = collect(view, "verticalGroupHeader", [])
            const headerB = headers.find(function(h) { return h.groupObject === groups.B })
            const rectB = findChild(headerB, "sectionHeader")
            // Within the right 88 pixels, away from the buttons: nothing.
            mouseClick(rectB, rectB.width - 80, rectB.height / 2)
            compare(manager.currentSelectedGroup, null)
            mouseClick(rectB, 30, rectB.height / 2)
            compare(manager.currentSelectedGroup, groups.B)
            compare(rectB.color, Theme.surfaceInteractive)
            const rectA = findChild(headers.find(function(h) { return h.groupObject === groups.A }), "sectionHeader")
            compare(rectA.color, view.sectionHeaderColor(groups.A))
        }

        function test_dragReordersOnePositionAtATime() {
            makeGroups([["A", ["RA1", "RA2", "RA3"]], ["B", ["RB1", "RB2", "RB3"]]])
            makeView({}, 3)
            settings.setAspectMode("custom")
            settings.setCustomAspectRatio(ratioForCellHeight(400))
            verify(Math.abs(view.rowCellHeight() - 400) < 1e-6, view.rowCellHeight())
            waitForCards(groups.A, 3)
            const saves = []
            groups.A.settingsChanged.connect(function() { saves.push(GridTest.serials(groups.A).join()) })
            const cell = cellAt(groups.A, 0)
            const strip = findChild(cell, "reorderStrip")
            verify(strip.width > 0, "the grip lies over the title bar")
            const press = strip.mapToItem(scene, strip.width / 2, strip.height / 2)
            const card = cell.deviceCardRef
            const cardTop = card.mapToItem(scene, 0, 0).y

            mousePress(scene, press.x, press.y)
            for (const step of [12, 60, 120, 200]) {
                mouseMove(scene, press.x, press.y + step, -1, Qt.LeftButton)
            }
            compare(GridTest.serials(groups.A), ["RA1", "RA2", "RA3"], "not past 203 pixels yet")
            mouseMove(scene, press.x, press.y + 206, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["RA2", "RA1", "RA3"])
            // The card stays under the pointer while its cell jumps.
            tryVerify(function() { return Math.abs(card.mapToItem(scene, 0, 0).y - (cardTop + 206)) < 1 })
            mouseMove(scene, press.x, press.y + 205, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["RA2", "RA1", "RA3"], "197 pixels up from the new slot is not enough")
            mouseMove(scene, press.x, press.y + 200, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["RA1", "RA2", "RA3"])
            // Far down: one position a step, never past the last.
            for (const step of [400, 700, 1000, 1300, 1600])
                mouseMove(scene, press.x, press.y + step, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["RA2", "RA3", "RA1"])
            const savesBeforeRelease = saves.length
            mouseRelease(scene, press.x, press.y + 1600)
            compare(GridTest.serials(groups.A), ["RA2", "RA3", "RA1"])
            compare(saves.length, savesBeforeRelease, "nothing happens at the release")
            // The card lands in its slot at once; the other group is untouched.
            compare(cell.dragOffsetY, 0)
            compare(findChild(cell, "verticalDeviceLoader").y, 0)
            compare(cell.index, 2)
            // Each position names the cell standing at it after the moves.
            compare(cellAt(groups.A, 2), cell)
            for (let position = 0; position < 3; ++position) {
                compare(cellAt(groups.A, position).index, position)
                compare(cellAt(groups.A, position).device, groups.A.devicesForRepeater[position])
            }
            compare(GridTest.serials(groups.B), ["RB1", "RB2", "RB3"])
            compare(cell.deviceCardRef, card, "no card made again")
        }

        function test_pressWithoutMovingChangesNothing() {
            makeGroups([["A", ["QA1", "QA2"]]])
            makeView({}, 2)
            waitForCards(groups.A, 2)
            const strip = findChild(cellAt(groups.A, 0), "reorderStrip")
            const press = strip.mapToItem(scene, strip.width / 2, strip.height / 2)
            mousePress(scene, press.x, press.y)
            mouseMove(scene, press.x, press.y + 2, -1, Qt.LeftButton)
            mouseRelease(scene, press.x, press.y + 2)
            compare(GridTest.serials(groups.A), ["QA1", "QA2"])
        }

        function test_dragAlongARow() {
            makeGroups([["A", ["XA1", "XA2", "XA3"]]])
            makeView({}, 3)
            settings.setLayoutMode("horizontal")
            waitForCards(groups.A, 3)
            const strip = findChild(cellAt(groups.A, 0), "reorderStrip")
            const press = strip.mapToItem(scene, strip.width / 2, strip.height / 2)
            mousePress(scene, press.x, press.y)
            for (const step of [12, 60, 100, 118])
                mouseMove(scene, press.x + step, press.y, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["XA1", "XA2", "XA3"])
            mouseMove(scene, press.x + 125, press.y, -1, Qt.LeftButton)
            compare(GridTest.serials(groups.A), ["XA2", "XA1", "XA3"])
            mouseRelease(scene, press.x + 125, press.y)
        }

        // ---- Swap

        function test_animatedSwapHidesOnlyTheTwoCards() {
            makeGroups([["A", ["WA1", "WA2", "WA3"]], ["B", ["WB1", "WB2", "WB3"]]])
            makeView({}, 3)
            waitForCards(groups.A, 3)
            waitForCards(groups.B, 3)
            const cards = [cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.A, 2)]
            const loader = function(group, position) {
                return findChild(cellAt(group, position), "verticalDeviceLoader")
            }
            verify(!cards[0].swapHandler(1, 1))
            verify(!cards[0].swapHandler(-1, 1))
            verify(cards[0].swapHandler(0, 2))
            compare(view.swapHiddenGroup, groups.A)
            compare([view.swapHiddenFromIndex, view.swapHiddenToIndex], [0, 2])
            verify(!cards[1].swapHandler(1, 2), "one swap at a time, also while its pictures are taken")
            tryCompare(view.swapPreviewOverlay, "running", true, 5 * GridTest.timeFactorMs)
            compare([loader(groups.A, 0).opacity, loader(groups.A, 1).opacity, loader(groups.A, 2).opacity], [0, 1, 0])
            compare([loader(groups.B, 0).opacity, loader(groups.B, 2).opacity], [1, 1])
            verify(!cards[1].swapHandler(0, 1), "refused while flying")
            compare(GridTest.serials(groups.A), ["WA1", "WA2", "WA3"])

            tryCompare(view.swapPreviewOverlay, "running", false, 5 * GridTest.timeFactorMs)
            compare(GridTest.serials(groups.A), ["WA3", "WA2", "WA1"])
            compare([view.swapHiddenGroup, view.pendingSwapGroup], [null, null])
            compare([view.swapHiddenFromIndex, view.swapHiddenToIndex], [-1, -1])
            compare([loader(groups.A, 0).opacity, loader(groups.A, 2).opacity], [1, 1])
            // The cells stay; each position maps to the cell standing there.
            for (let position = 0; position < 3; ++position) {
                compare(cellAt(groups.A, position).index, position)
                compare(cardAt(groups.A, position), cards[position])
            }
            compare(cardAt(groups.A, 0).device, phones.A[2])
            compare(cardAt(groups.A, 2).device, phones.A[0])
        }

        function test_swapFollowsThePhonesThatFlew_data() {
            return [
                { tag: "a drag moved a phone meanwhile", meanwhile: function(t) { t.groups.A.moveDevice(0, 3) },
                  expected: ["YA2", "YA1", "YA4", "YA3"] },
                { tag: "a flown phone left the group", meanwhile: function(t) { GridTest.removePhone(t.groups.A, t.phones.A[2]) },
                  expected: ["YA1", "YA2", "YA4"] }
            ]
        }

        function test_swapFollowsThePhonesThatFlew(data) {
            makeGroups([["A", ["YA1", "YA2", "YA3", "YA4"]]])
            makeView({}, 4)
            waitForCards(groups.A, 4)
            verify(cardAt(groups.A, 0).swapHandler(0, 2))
            data.meanwhile(testCase)
            tryCompare(view, "pendingSwapGroup", null, 5 * GridTest.timeFactorMs)
            compare(GridTest.serials(groups.A), data.expected)
        }

        function test_picturesThatNeverComeSwapUnanimated() {
            makeGroups([["A", ["ZA1", "ZA2", "ZA3"]]])
            makeView({}, 3)
            waitForCards(groups.A, 3)
            verify(cardAt(groups.A, 0).swapHandler(0, 1))
            // What the overlay does when its second of waiting has passed.
            view.swapPreviewOverlay.reset()
            view.swapPreviewOverlay.picturesTimedOut(0, 1)
            compare(GridTest.serials(groups.A), ["ZA2", "ZA1", "ZA3"])
            compare([view.swapHiddenGroup, view.swapHiddenFromIndex, view.swapHiddenToIndex], [null, -1, -1])
            verify(cardAt(groups.A, 1).swapHandler(1, 2), "the next swap is taken")
            tryCompare(view, "pendingSwapGroup", null, 5 * GridTest.timeFactorMs)
            compare(GridTest.serials(groups.A), ["ZA2", "ZA3", "ZA1"])
        }

        function test_swapWithoutLoadedCardsHappensAtOnce() {
            makeGroups([["A", ["NA1", "NA2"]]])
            makeView({}, 2)
            compare(view.swapGroupDeviceWithAnimation(groups.A, null, 0, 1), true)
            compare(GridTest.serials(groups.A), ["NA2", "NA1"])
            compare(view.swapGroupDeviceWithAnimation(groups.A, { deviceDelegateMap: {} }, 0, 1), true)
            compare(GridTest.serials(groups.A), ["NA1", "NA2"])
            verify(!view.swapPreviewOverlay.running)
            compare(view.swapGroupDeviceWithAnimation(null, null, 0, 1), false)
        }

        // ---- Pictures of the matrix

        function test_pictures_data() {
            return [ { tag: "vertical", layout: "vertical" }, { tag: "horizontal", layout: "horizontal" } ]
        }

        // The matrix with its headers and the placeholders of the shorter
        // group, saved for a look by eye.
        function test_pictures(data) {
            makeGroups([["Farm A", ["IA1", "IA2", "IA3"]], ["Farm B", ["IB1"]], ["Farm C", ["IC1", "IC2"]]])
            makeView({ groupToolbarExpanded: true, width: 1180, height: 1080 }, 3)
            settings.setLayoutMode(data.layout)
            settings.setCardWidth(data.layout === "vertical" ? 260 : 200)
            for (const name of ["Farm A", "Farm B", "Farm C"])
                waitForCards(groups[name], phones[name].length)
            compare(visiblePlaceholderRows(groups["Farm B"]), [1, 2])
            waitForRendering(view)
            let saved = false
            verify(view.grabToImage(function(result) {
                saved = result.saveToFile(GridTest.outputDir + "/multigroup_" + data.layout + ".png")
            }))
            tryVerify(function() { return saved }, 5 * GridTest.timeFactorMs)
        }

        // ---- Layout switch

        function test_layoutSwitchMakesNewCardsAndKeepsTheSessions() {
            makeGroups([["A", [GridTest.solidSerial(0), "LA2"]], ["B", ["LB1"]]])
            makeView({ groupToolbarExpanded: true }, 2)
            waitForCards(groups.A, 2)
            waitForCards(groups.B, 1)
            const mirrored = phones.A[0]
            mirrored.startScrcpySession()
            tryVerify(function() { return cardAt(groups.A, 0).hasVideoFrame }, 20 * GridTest.timeFactorMs, "mirroring")
            const before = [cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.B, 0)]
            GridTest.settle()
            GridTest.clearAdbCalls()

            settings.setLayoutMode("horizontal")
            compare(view.layoutMode, "horizontal")
            waitForCards(groups.A, 2)
            waitForCards(groups.B, 1)
            const after = [cardAt(groups.A, 0), cardAt(groups.A, 1), cardAt(groups.B, 0)]
            for (let i = 0; i < 3; ++i)
                verify(after[i] !== before[i], "card " + i + " made anew")
            compare(after.map(function(card) { return card.device }), [phones.A[0], phones.A[1], phones.B[0]])
            compare(GridTest.serials(groups.A), [GridTest.solidSerial(0), "LA2"])
            // The running session goes on into the new card.
            tryVerify(function() { return after[0].hasVideoFrame }, 20 * GridTest.timeFactorMs, "frames in the new card")
            verify(mirrored.running)
            GridTest.settle()
            const sessionCalls = GridTest.adbCalls().filter(function(call) {
                return call.indexOf("app_process") >= 0 || call.indexOf("forward") >= 0
                       || call.indexOf("reverse") >= 0 || call.indexOf("push") >= 0
            })
            compare(sessionCalls, [], "no session stopped or started")
            // The vertical cells' loaders are idle.
            const verticalLoaders = collect(view, "verticalDeviceLoader", [])
            verify(verticalLoaders.length > 0)
            verify(verticalLoaders.every(function(l) { return !l.active && l.item === null }))

            mirrored.stopScrcpySession()
            tryVerify(function() { return !mirrored.running }, 10 * GridTest.timeFactorMs)
        }
    }
}
