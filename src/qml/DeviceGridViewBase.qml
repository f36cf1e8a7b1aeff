import QtQuick
import "FitLayout.js" as FitLayout
import "DeviceViewRules.js" as CardRules

// The grid of one group's phones: one card per row of `modelSource` (a list
// model with the role "device" offering rowCount, moveDevice and
// swapDevice), reordered by dragging a card's title strip and by the
// animated swap. Cards are made asynchronously and never reused, so a row
// that goes takes only its own card with it.
Item {
    id: root

    // ---- Set by the hosting grid
    property var modelSource: null
    property var deviceGroupManager: null
    property var phoneScreenGrid: null
    property var controlGroup: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property real aspectRatio: 16 / 9
    property bool isLandscape: false
    property int cellWidthSetting: 220
    property int devicesPerRow: 2
    property var layoutMode: 0
    property var autoColumnsMode: 1
    property bool showControlButtons: true
    property bool groupControlActive: false
    // The fly-over of an animated swap (startSwap, animationFinished); without
    // one a swap happens at once.
    property var swapPreviewOverlay: null

    // ---- Geometry
    // Room around each card inside its cell.
    readonly property int cellInset: 3
    readonly property bool autoColumns: layoutMode === autoColumnsMode
    readonly property int columnCount: Math.max(1, Math.floor(gridView.width / Math.max(1, gridView.cellWidth)))
    readonly property real cardWidth: Math.max(1, gridView.cellWidth - 2 * cellInset)
    readonly property real cardHeight: FitLayout.cardHeight(cardWidth, showControlButtons, controlButtonsWidth,
                                                            aspectRatio, isLandscape)
    readonly property int reorderStripHeight: 24

    // ---- Reorder and swap state
    property alias gridView: gridView
    property bool reorderDragActive: false
    property bool followingDrag: false
    readonly property bool swapAnimationRunning: pendingSwap !== null
    // The phones whose pictures fly, and the rows they stood at.
    property var pendingSwap: null

    function modelRowCount() {
        return CardRules.offers(modelSource, "rowCount") ? modelSource.rowCount() : 0
    }

    function cellAt(row) {
        return row >= 0 ? gridView.itemAtIndex(row) : null
    }

    function cardAt(row) {
        const cell = cellAt(row)
        return cell ? cell.card : null
    }

    // The row a phone stands at now, or -1 when it has left the model.
    function rowOfDevice(device) {
        if (!device)
            return -1
        const list = modelSource ? modelSource.devicesForRepeater : undefined
        if (list !== undefined && list !== null) {
            for (let row = 0; row < list.length; ++row) {
                if (list[row] === device)
                    return row
            }
            return -1
        }
        for (let row = 0; row < gridView.count; ++row) {
            const cell = gridView.itemAtIndex(row)
            if (cell && cell.device === device)
                return row
        }
        return -1
    }

    // Exchanges two phones, letting their pictures fly across first when the
    // overlay and both cards are at hand. True when the exchange is done or
    // under way.
    function swapDeviceWithAnimation(fromIndex, toIndex) {
        if (!CardRules.offers(modelSource, "swapDevice"))
            return false
        if (swapAnimationRunning || fromIndex === toIndex || fromIndex < 0 || toIndex < 0)
            return false
        const fromCard = cardAt(fromIndex)
        const toCard = cardAt(toIndex)
        if (!fromCard || !toCard || !CardRules.offers(swapPreviewOverlay, "startSwap"))
            return modelSource.swapDevice(fromIndex, toIndex)
        pendingSwap = {
            fromDevice: fromCard.device,
            toDevice: toCard.device,
            fromIndex: fromIndex,
            toIndex: toIndex
        }
        if (!swapPreviewOverlay.startSwap(fromCard, toCard, fromIndex, toIndex)) {
            pendingSwap = null
            return modelSource.swapDevice(fromIndex, toIndex)
        }
        return true
    }

    // The animation has ended: the two phones that flew change places where
    // they stand now. Rows stored at the start may hold other phones by now
    // (a removal, a drag or another swap meanwhile), so they are not used;
    // a phone that has left the group cancels the exchange.
    function finishSwapAnimation() {
        const swap = pendingSwap
        pendingSwap = null
        if (!swap || !CardRules.offers(modelSource, "swapDevice"))
            return false
        const fromRow = rowOfDevice(swap.fromDevice)
        const toRow = rowOfDevice(swap.toDevice)
        if (fromRow < 0 || toRow < 0 || fromRow === toRow)
            return false
        return modelSource.swapDevice(fromRow, toRow)
    }

    Connections {
        target: root.swapPreviewOverlay
        ignoreUnknownSignals: true
        function onAnimationFinished() { root.finishSwapAnimation() }
        // Pictures that never came: the phones change places unanimated.
        function onPicturesTimedOut() { root.finishSwapAnimation() }
    }

    GridView {
        id: gridView
        objectName: "gridView"
        anchors.fill: parent
        clip: true
        model: root.modelSource
        reuseItems: false
        cellWidth: root.autoColumns
                   ? Math.max(1, Math.floor(width / Math.max(1, root.devicesPerRow)))
                   : Math.max(1, root.cellWidthSetting)
        cellHeight: Math.ceil(root.cardHeight) + 2 * root.cellInset
        boundsBehavior: Flickable.StopAtBounds
        interactive: !root.reorderDragActive

        delegate: Item {
            id: cell

            required property int index
            required property var device
            readonly property Item card: cardLoader.item
            readonly property bool dragged: reorderStrip.pressed
            // Where the dragged card stands, in the grid's content.
            property point dragPosition: Qt.point(0, 0)

            width: gridView.cellWidth
            height: gridView.cellHeight
            z: dragged ? 100 : 0
            // The cards of the two phones in flight hide under their pictures.
            opacity: root.pendingSwap !== null
                     && (device === root.pendingSwap.fromDevice || device === root.pendingSwap.toDevice) ? 0 : 1

            Behavior on x {
                enabled: root.reorderDragActive && !cell.dragged
                DragReorderAnimation {}
            }
            Behavior on y {
                enabled: root.reorderDragActive && !cell.dragged
                DragReorderAnimation {}
            }

            Item {
                id: cardHolder
                objectName: "cardHolder"
                x: cell.dragged ? cell.dragPosition.x - cell.x : root.cellInset
                y: cell.dragged ? cell.dragPosition.y - cell.y : root.cellInset
                width: root.cardWidth
                height: gridView.cellHeight - 2 * root.cellInset

                Loader {
                    id: cardLoader
                    anchors.fill: parent
                    asynchronous: true
                    sourceComponent: DeviceView {
                        device: cell.device
                        deviceGroupManager: root.deviceGroupManager
                        phoneScreenGrid: root.phoneScreenGrid
                        controlGroup: root.controlGroup
                        transferDialogHost: root.transferDialogHost
                        shortcutTargetTracker: root.shortcutTargetTracker
                        openOverlayMappingEditor: root.openOverlayMappingEditor
                        showControlButtons: root.showControlButtons
                        controlButtonsWidth: root.controlButtonsWidth
                        aspectRatio: root.aspectRatio
                        reorderModel: root.modelSource
                        swapHandler: root.swapDeviceWithAnimation
                        groupDeviceCount: {
                            const rows = (gridView.count, root.modelRowCount())
                            return rows > 0 ? rows : gridView.count
                        }
                        groupColumnCount: root.columnCount
                        modelIndex: cell.index
                        isFirstDevice: cell.index === 0
                        groupControlActive: root.groupControlActive
                        useIndependentLayoutConfig: false
                    }
                }

                // The grip of the title bar: dragging it moves the phone.
                MouseArea {
                    id: reorderStrip
                    objectName: "reorderStrip"
                    x: (cardLoader.item ? cardLoader.item.headerIndexTapWidth : 28) + 4
                    y: 0
                    z: 2000
                    width: cardLoader.item ? cardLoader.item.headerDragWidth : 92
                    height: root.reorderStripHeight
                    acceptedButtons: Qt.LeftButton
                    preventStealing: true
                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    enabled: root.modelSource !== null && !root.swapAnimationRunning

                    property point pressOffset: Qt.point(0, 0)

                    onPressed: function(mouse) {
                        if (mouse.source !== Qt.MouseEventNotSynthesized) {
                            mouse.accepted = false
                            return
                        }
                        pressOffset = Qt.point(mouse.x + x, mouse.y + y)
                        const inContent = mapToItem(gridView.contentItem, mouse.x, mouse.y)
                        cell.dragPosition = Qt.point(inContent.x - pressOffset.x, inContent.y - pressOffset.y)
                        root.reorderDragActive = true
                    }
                    onPositionChanged: function(mouse) {
                        const inContent = mapToItem(gridView.contentItem, mouse.x, mouse.y)
                        cell.dragPosition = Qt.point(inContent.x - pressOffset.x, inContent.y - pressOffset.y)
                        root.followDraggedCard(cell)
                    }
                    onReleased: root.reorderDragActive = false
                    onCanceled: root.reorderDragActive = false
                }
            }
        }
    }

    // The row whose cell lies under a point of the grid's content, clamped
    // to the rows there are; laid out left to right, `columnCount` a row.
    function rowAtContentPoint(x, y) {
        const count = gridView.count
        if (count <= 0)
            return -1
        const column = Math.min(columnCount - 1, Math.max(0, Math.floor(x / gridView.cellWidth)))
        const line = Math.max(0, Math.floor(y / gridView.cellHeight))
        return Math.min(count - 1, line * columnCount + column)
    }

    // Moves the dragged phone one row at a time towards the cell under its
    // card's centre, so every position crossed is one move of the model.
    function followDraggedCard(cell) {
        // A move shifts the cells under the pointer, which reports the
        // pointer again from inside the move.
        if (followingDrag || !CardRules.offers(modelSource, "moveDevice"))
            return
        const target = rowAtContentPoint(cell.dragPosition.x + cardWidth / 2,
                                         cell.dragPosition.y + gridView.cellHeight / 2 - cellInset)
        followingDrag = true
        let from = cell.index
        while (target >= 0 && from !== target) {
            const to = from + (target > from ? 1 : -1)
            if (!modelSource.moveDevice(from, to))
                break
            from = to
        }
        followingDrag = false
    }
}
