import QtQuick
import QtTest
import Korvan
import KorvanTest

// The grid base on a real group: one card per phone with the grid's
// bindings, cards kept across moves and removals, the reorder strip and
// dragging, and the animated swap.
Item {
    id: scene
    width: 1000
    height: 900

    Component {
        id: groupComponent
        DeviceGroup {}
    }

    Component {
        id: gridComponent
        DeviceGridViewBase {
            width: 960
            height: 860
            cellWidthSetting: 240
            aspectRatio: 1.0
            controlButtonsWidth: 52
        }
    }

    // What the fly-over of a swap does for the grid: it takes both cards,
    // may refuse, and announces the end.
    Component {
        id: overlayComponent
        QtObject {
            property bool accept: true
            property var started: []
            signal animationFinished(int fromIndex, int toIndex)
            function startSwap(fromCard, toCard, fromIndex, toIndex) {
                started = started.concat([[fromCard, toCard, fromIndex, toIndex]])
                return accept
            }
        }
    }

    QtObject { id: managerStandIn; objectName: "manager" }
    QtObject { id: transferHost; objectName: "transfer" }
    QtObject { id: tracker; objectName: "tracker" }
    QtObject { id: gridOwner; objectName: "grid"; property bool isLandscape: false }

    TestCase {
        id: testCase
        name: "DeviceGridViewBase"
        when: windowShown

        property var group: null
        property var grid: null
        property var phones: []

        SignalSpy {
            id: movedSpy
            signalName: "rowsMoved"
        }

        property var openOverlay: function() {}

        function makeGrid(serials, extra) {
            group = createTemporaryObject(groupComponent, testCase)
            phones = []
            for (const serial of serials)
                phones.push(GridTest.addPhone(group, serial))
            const properties = {
                modelSource: group,
                deviceGroupManager: managerStandIn,
                phoneScreenGrid: gridOwner,
                controlGroup: group,
                transferDialogHost: transferHost,
                shortcutTargetTracker: tracker,
                openOverlayMappingEditor: openOverlay
            }
            for (const key in extra)
                properties[key] = extra[key]
            grid = createTemporaryObject(gridComponent, scene, properties)
            verify(grid)
            waitForCards(serials.length)
            movedSpy.target = group
            movedSpy.clear()
        }

        function cardAt(row) {
            const cell = grid.gridView.itemAtIndex(row)
            return cell ? cell.card : null
        }

        function waitForCards(count) {
            tryVerify(function() {
                if (grid.gridView.count !== count)
                    return false
                for (let row = 0; row < count; ++row) {
                    if (!cardAt(row))
                        return false
                }
                return true
            }, 5 * GridTest.timeFactorMs)
        }

        function cleanup() {
            grid = null
            group = null
            phones = []
            GridTest.settle()
        }

        function test_bindingsPerCard() {
            makeGrid(["B1", "B2", "B3"], { groupControlActive: true, showControlButtons: false })
            for (let row = 0; row < 3; ++row) {
                const card = cardAt(row)
                compare(card.device, phones[row])
                compare(card.modelIndex, row)
                compare(card.isFirstDevice, row === 0)
                compare(card.groupDeviceCount, 3)
                compare(card.groupColumnCount, 4)
                compare(card.reorderModel, group)
                compare(card.controlGroup, group)
                compare(card.deviceGroupManager, managerStandIn)
                compare(card.phoneScreenGrid, gridOwner)
                compare(card.transferDialogHost, transferHost)
                compare(card.shortcutTargetTracker, tracker)
                compare(card.openOverlayMappingEditor, openOverlay)
                compare(card.showControlButtons, false)
                compare(card.controlButtonsWidth, 52)
                compare(card.aspectRatio, 1.0)
                compare(card.groupControlActive, true)
                compare(card.useIndependentLayoutConfig, false)
                compare(typeof card.swapHandler, "function")
                // The cell is the card plus its inset on every side, as high as the card needs.
                compare(card.width, 240 - 6)
                compare(grid.gridView.cellHeight, Math.ceil(card.preferredCardHeight) + 6)
            }
            // The swap handler is the grid's own.
            verify(cardAt(0).swapHandler(0, 1))
            compare(GridTest.serials(group), ["B2", "B1", "B3"])

            grid.aspectRatio = 2.0
            compare(grid.gridView.cellHeight, Math.ceil(cardAt(0).preferredCardHeight) + 6)
            grid.groupControlActive = false
            compare(cardAt(2).groupControlActive, false)
        }

        function test_cellWidthModes() {
            makeGrid(["W1", "W2"], {})
            compare(grid.gridView.cellWidth, 240)
            grid.layoutMode = grid.autoColumnsMode
            grid.devicesPerRow = 3
            compare(grid.gridView.cellWidth, 320)
            compare(grid.columnCount, 3)
            compare(cardAt(1).groupColumnCount, 3)
            grid.layoutMode = 0
            compare(grid.gridView.cellWidth, 240)
        }

        // Object properties let go of an item when it is destroyed.
        property Item firstCard: null
        property Item removedCard: null
        property Item lastCard: null

        function test_removingARowDestroysOnlyItsCard() {
            makeGrid(["R1", "R2", "R3"], {})
            firstCard = cardAt(0)
            removedCard = cardAt(1)
            lastCard = cardAt(2)
            GridTest.removePhone(group, phones[1])
            tryCompare(grid.gridView, "count", 2)
            tryCompare(testCase, "removedCard", null, 2 * GridTest.timeFactorMs)
            verify(firstCard !== null && lastCard !== null)
            verify(cardAt(0) === firstCard)
            verify(cardAt(1) === lastCard)
            compare(cardAt(1).modelIndex, 1)
            compare(cardAt(1).groupDeviceCount, 2)
            firstCard = null
            lastCard = null
        }

        function test_reorderStripGeometry() {
            makeGrid(["S1", "S2"], {})
            for (let row = 0; row < 2; ++row) {
                const cell = grid.gridView.itemAtIndex(row)
                const card = cell.card
                const strip = findChild(cell, "reorderStrip")
                verify(strip)
                const at = strip.mapToItem(card, 0, 0)
                compare(at.x, card.headerIndexTapWidth + 4)
                compare(at.y, 0)
                compare(strip.width, card.headerDragWidth)
                compare(strip.height, 24)
                compare(strip.z, 2000)
                compare(strip.cursorShape, Qt.OpenHandCursor)
            }
        }

        function stripCentre(row) {
            const strip = findChild(grid.gridView.itemAtIndex(row), "reorderStrip")
            return strip.mapToItem(scene, strip.width / 2, strip.height / 2)
        }

        function test_dragMovesOnePositionPerCellCrossed() {
            makeGrid(["D1", "D2", "D3", "D4"], {})
            const start = stripCentre(0)
            const dragged = cardAt(0)
            mousePress(scene, start.x, start.y)
            const strip = findChild(grid.gridView.itemAtIndex(0), "reorderStrip")
            compare(strip.cursorShape, Qt.ClosedHandCursor)
            // Two cells to the right in small steps: the card's centre
            // crosses into row 1, then into row 2.
            for (let dx = 10; dx <= 480; dx += 10)
                mouseMove(scene, start.x + dx, start.y, -1, Qt.LeftButton)
            compare(movedSpy.count, 2)
            compare(GridTest.serials(group), ["D2", "D3", "D1", "D4"])
            // The dragged card keeps following the pointer and stays the same card.
            tryVerify(function() { return cardAt(2) === dragged }, GridTest.timeFactorMs, "the dragged card")
            mouseRelease(scene, start.x + 480, start.y)
            compare(movedSpy.count, 2)
            verify(!grid.reorderDragActive)
            // Back over both cells in one jump: one move per position crossed.
            const again = stripCentre(2)
            mousePress(scene, again.x, again.y)
            mouseMove(scene, again.x - 10, again.y, -1, Qt.LeftButton)
            mouseMove(scene, again.x - 480, again.y, -1, Qt.LeftButton)
            compare(movedSpy.count, 4)
            compare(GridTest.serials(group), ["D1", "D2", "D3", "D4"])
            mouseRelease(scene, again.x - 480, again.y)
            compare(movedSpy.count, 4)
        }

        function test_dragOnlyByTheLeftMouseButton() {
            makeGrid(["M1", "M2"], {})
            const start = stripCentre(0)
            mousePress(scene, start.x, start.y, Qt.RightButton)
            mouseMove(scene, start.x + 250, start.y, -1, Qt.RightButton)
            mouseRelease(scene, start.x + 250, start.y, Qt.RightButton)
            compare(movedSpy.count, 0)
        }

        ListModel {
            id: plainModel
        }

        function test_swapRefusals() {
            makeGrid(["X1", "X2", "X3"], {})
            const overlay = createTemporaryObject(overlayComponent, testCase)
            grid.swapPreviewOverlay = overlay
            verify(!grid.swapDeviceWithAnimation(1, 1))
            verify(!grid.swapDeviceWithAnimation(-1, 1))
            verify(!grid.swapDeviceWithAnimation(1, -1))
            compare(overlay.started.length, 0)
            // While a fly-over runs, a second swap is refused.
            verify(grid.swapDeviceWithAnimation(0, 2))
            verify(grid.swapAnimationRunning)
            verify(!grid.swapDeviceWithAnimation(0, 1))
            compare(overlay.started.length, 1)
            overlay.animationFinished(0, 2)
            verify(!grid.swapAnimationRunning)
            compare(GridTest.serials(group), ["X3", "X2", "X1"])

            // A model without swapDevice.
            const plainGrid = createTemporaryObject(gridComponent, scene, { modelSource: plainModel })
            verify(!plainGrid.swapDeviceWithAnimation(0, 1))
        }

        function test_swapWithoutOverlayHappensAtOnce() {
            makeGrid(["U1", "U2", "U3"], {})
            verify(grid.swapDeviceWithAnimation(0, 2))
            verify(!grid.swapAnimationRunning)
            compare(GridTest.serials(group), ["U3", "U2", "U1"])
            // The model's own refusal is passed on.
            verify(!grid.swapDeviceWithAnimation(0, 7))
            compare(GridTest.serials(group), ["U3", "U2", "U1"])
        }

        function test_swapAnimated() {
            makeGrid(["A1", "A2", "A3"], {})
            const overlay = createTemporaryObject(overlayComponent, testCase)
            grid.swapPreviewOverlay = overlay
            verify(grid.swapDeviceWithAnimation(0, 2))
            verify(overlay.started[0][0] === cardAt(0))
            verify(overlay.started[0][1] === cardAt(2))
            compare(overlay.started[0][2], 0)
            compare(overlay.started[0][3], 2)
            // The two cards hide under the flying pictures; nothing is exchanged yet.
            compare(grid.gridView.itemAtIndex(0).opacity, 0)
            compare(grid.gridView.itemAtIndex(2).opacity, 0)
            compare(grid.gridView.itemAtIndex(1).opacity, 1)
            compare(GridTest.serials(group), ["A1", "A2", "A3"])
            overlay.animationFinished(0, 2)
            compare(GridTest.serials(group), ["A3", "A2", "A1"])
            compare(grid.gridView.itemAtIndex(0).opacity, 1)
            compare(grid.gridView.itemAtIndex(2).opacity, 1)
        }

        function test_swapOverlayRefusesSoItHappensAtOnce() {
            makeGrid(["F1", "F2"], {})
            const overlay = createTemporaryObject(overlayComponent, testCase, { accept: false })
            grid.swapPreviewOverlay = overlay
            verify(grid.swapDeviceWithAnimation(1, 0))
            verify(!grid.swapAnimationRunning)
            compare(GridTest.serials(group), ["F2", "F1"])
            compare(grid.gridView.itemAtIndex(0).opacity, 1)
        }

        // The exchange at the end concerns the two phones that flew, where
        // they stand by then; the rows stored at the start would swap others.
        function test_swapCommitFollowsThePhones_data() {
            return [
                { tag: "a drag moved a phone meanwhile", meanwhile: function(t) { t.group.moveDevice(0, 3) },
                  expected: ["C2", "C1", "C4", "C3"] },
                { tag: "an immediate swap meanwhile", meanwhile: function(t) { t.group.swapDevice(0, 1) },
                  expected: ["C2", "C3", "C1", "C4"] },
                { tag: "a flown phone left the group", meanwhile: function(t) { GridTest.removePhone(t.group, t.phones[2]) },
                  expected: ["C1", "C2", "C4"] },
                { tag: "a phone in between left", meanwhile: function(t) { GridTest.removePhone(t.group, t.phones[1]) },
                  expected: ["C3", "C1", "C4"] }
            ]
        }

        function test_swapCommitFollowsThePhones(data) {
            makeGrid(["C1", "C2", "C3", "C4"], {})
            const overlay = createTemporaryObject(overlayComponent, testCase)
            grid.swapPreviewOverlay = overlay
            verify(grid.swapDeviceWithAnimation(0, 2))
            data.meanwhile(testCase)
            // The hidden cards are those of the two phones in flight, wherever they stand.
            tryVerify(function() {
                for (let row = 0; row < grid.gridView.count; ++row) {
                    const cell = grid.gridView.itemAtIndex(row)
                    if (!cell)
                        return false
                    const flying = cell.device === phones[0] || cell.device === phones[2]
                    if (cell.opacity !== (flying ? 0 : 1))
                        return false
                }
                return true
            }, GridTest.timeFactorMs, "only the flying phones' cards hidden")
            overlay.animationFinished(0, 2)
            compare(GridTest.serials(group), data.expected)
            verify(!grid.swapAnimationRunning)
        }
    }
}
