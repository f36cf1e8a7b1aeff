import QtQuick
import QtTest
import Korvan
import "TestColors.js" as TC

// The swap dialog of a real card in a real window: when it opens, its tiles
// and their sizes, the choice, and who exchanges the phones.
Item {
    id: scene
    width: 800
    height: 800

    Component {
        id: cardComponent
        DeviceView { width: 240; height: 500 }
    }

    Component {
        id: phoneComponent
        QtObject {
            property bool running: false
            property bool isBigView: false
            property int indexInGroup: 0
            function setShowSize(size) {}
            function setFrameSize(size) {}
        }
    }

    // The group's rows: refuses equal, negative and out-of-range ones.
    Component {
        id: modelComponent
        QtObject {
            property int rows: 5
            property var swaps: []
            function swapDevice(first, second) {
                swaps = swaps.concat([[first, second]])
                return first !== second && first >= 0 && second >= 0 && first < rows && second < rows
            }
        }
    }

    Component {
        id: plainModelComponent
        QtObject { property int rows: 5 }
    }

    TestCase {
        name: "SwapPositionDialog"
        when: windowShown

        property var handlerCalls: []

        function init() {
            handlerCalls = []
        }

        function makeCard(count, row, properties) {
            const model = createTemporaryObject(modelComponent, scene, { rows: count })
            const card = createTemporaryObject(cardComponent, scene, Object.assign({
                device: createTemporaryObject(phoneComponent, scene), reorderModel: model,
                groupDeviceCount: count, modelIndex: row
            }, properties || {}))
            verify(card)
            return card
        }

        function dialogOf(card) {
            return card.data.find(o => o.objectName === "swapPositionDialog")
        }

        function tilesOf(dialog) {
            const found = []
            const walk = function(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "targetTile")
                        found.push(child)
                    walk(child)
                }
            }
            walk(dialog.contentItem)
            return found.sort((a, b) => a.modelData.targetIndex - b.modelData.targetIndex)
        }

        function openDialog(card) {
            const dialog = dialogOf(card)
            verify(dialog)
            card.openSwapPositionDialog()
            tryCompare(dialog, "opened", true)
            // Tiles counted and laid out in lines.
            tryVerify(function() {
                const tiles = tilesOf(dialog)
                return tiles.length === card.groupDeviceCount && tiles.every(t => t.width > 0)
                        && findChild(dialog.contentItem, "targetOptionScroll").height > 8
            })
            return dialog
        }

        function test_row_two_of_five() {
            const card = makeCard(5, 2)
            const dialog = openDialog(card)
            compare(findChild(dialog.contentItem, "currentPositionText").text, "Current position: 3")
            const tiles = tilesOf(dialog)
            compare(tiles.map(t => t.modelData.label), ["1", "2", "3", "4", "5"])
            compare(tiles[2].opacity, 0.5)
            compare(tiles[0].opacity, 1.0)
            const swap = findChild(dialog.contentItem, "swapButton")
            compare(swap.enabled, false)
            // The own position cannot be chosen.
            mouseClick(tiles[2])
            compare(dialog.targetIndex, -1)
            compare(swap.enabled, false)
            mouseClick(tiles[4])
            compare(dialog.targetIndex, 4)
            mouseClick(tiles[0])
            compare(dialog.targetIndex, 0)
            compare(swap.enabled, true)
            verify(TC.near(tiles[0].color, Theme.accentPrimary))
            verify(TC.near(tiles[4].color, Theme.surfacePanel))
            mouseClick(swap)
            tryCompare(dialog, "visible", false)
            compare(card.reorderModel.swaps, [[2, 0]])
        }

        function test_tile_sizes_data() {
            return [
                { tag: "two phones", count: 2, width: 96, lines: 1 },
                { tag: "three phones", count: 3, width: 96, lines: 1 },
                { tag: "four phones", count: 4, width: 77, lines: 1 },
                { tag: "seven phones", count: 7, width: 77, lines: 2 }
            ]
        }

        function test_tile_sizes(data) {
            const card = makeCard(data.count, 0)
            const dialog = openDialog(card)
            const tiles = tilesOf(dialog)
            for (let i = 0; i < tiles.length; ++i)
                compare(tiles[i].width, data.width, "tile " + (i + 1))
            const lineTops = tiles.map(t => t.y).filter((y, i, all) => all.indexOf(y) === i)
            compare(lineTops.length, data.lines)
            compare(findChild(dialog.contentItem, "targetOptionScroll").height, data.lines * 38 + (data.lines - 1) * 8 + 8)
            dialog.close()
        }

        function test_twenty_phones_scroll() {
            const card = makeCard(20, 7)
            const dialog = openDialog(card)
            const scroll = findChild(dialog.contentItem, "targetOptionScroll")
            compare(scroll.height, 190)
            verify(scroll.contentHeight > 190)
            verify(dialog.height <= 420)
            compare(dialog.height, Math.min(420, 170 + 190 + findChild(dialog.contentItem, "actionRow").height))
            dialog.close()
        }

        function test_who_swaps_data() {
            return [
                { tag: "handler takes it", handler: true, swaps: [] },
                { tag: "handler declines", handler: false, swaps: [[1, 3]] },
                { tag: "no handler", handler: null, swaps: [[1, 3]] }
            ]
        }

        function test_who_swaps(data) {
            const test = this
            const handler = data.handler === null ? null : function(source, target) {
                test.handlerCalls = test.handlerCalls.concat([[source, target]])
                return data.handler
            }
            const card = makeCard(4, 1, { swapHandler: handler })
            const dialog = openDialog(card)
            mouseClick(tilesOf(dialog)[3])
            mouseClick(findChild(dialog.contentItem, "swapButton"))
            tryCompare(dialog, "visible", false)
            compare(handlerCalls, data.handler === null ? [] : [[1, 3]])
            compare(card.reorderModel.swaps, data.swaps)
        }

        function test_cancel_changes_nothing() {
            const card = makeCard(3, 0)
            const dialog = openDialog(card)
            mouseClick(tilesOf(dialog)[1])
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(card.reorderModel.swaps, [])
            // Reopened, the choice starts empty again.
            openDialog(card)
            compare(dialog.targetIndex, -1)
            dialog.close()
        }

        function test_no_dialog_data() {
            return [
                { tag: "one phone", count: 1, row: 0, props: {} },
                { tag: "standing alone", count: 5, row: -1, props: {} },
                { tag: "no reorder model", count: 5, row: 1, props: { reorderModel: null } },
                { tag: "model without swap", count: 5, row: 1, props: { reorderModel: "plain" } },
                { tag: "no phone", count: 5, row: 1, props: { device: null } }
            ]
        }

        function test_no_dialog(data) {
            const props = Object.assign({}, data.props)
            if (props.reorderModel === "plain")
                props.reorderModel = createTemporaryObject(plainModelComponent, scene)
            const card = makeCard(data.count, data.row, props)
            card.openSwapPositionDialog()
            compare(dialogOf(card).visible, false)
        }
    }
}
