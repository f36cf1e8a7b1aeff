import QtQml
import "FitLayout.js" as FitLayout

// "Fit Height": the group's screen ratio (1.0 to 3.0) that makes whole rows
// of cards fill the grid's height. Only the ratio changes, never the width.
QtObject {
    id: controller

    property var group: null
    // The grid's view: its height, cellWidth and cellHeight are read.
    property var gridView: null
    // Room around each card inside its cell.
    property int cellInset: 0
    property int controlButtonsWidth: 0
    property var autoColumnsValue: 1
    property var landscapeValue: 1
    property bool fitHeightApplied: false

    function toggleFitHeight() {
        if (!group || !gridView)
            return
        const ratio = FitLayout.fittedAspectRatio({
            viewportHeight: gridView.height,
            cellWidth: gridView.cellWidth,
            cellHeight: gridView.cellHeight,
            cellInset: cellInset,
            showControlButtons: group.showControlButtons !== false,
            controlButtonsWidth: controlButtonsWidth,
            landscape: group.orientation === landscapeValue
        })
        if (ratio <= 0)
            return
        fitHeightApplied = true
        const current = Number(group.aspectRatio)
        // Changes up to 0.001 are noise of the arithmetic, not a new fit.
        if (Math.abs(ratio - current) <= 0.001 + 1e-9)
            return
        group.aspectRatio = ratio
    }

    function reset() {
        fitHeightApplied = false
    }

    // Any change of how cells are sized makes an earlier fit stale.
    readonly property Connections groupSignals: Connections {
        target: controller.group
        ignoreUnknownSignals: true
        function onLayoutModeChanged() { controller.reset() }
        function onDevicesPerRowChanged() { controller.reset() }
        function onCellWidthChanged() { controller.reset() }
        function onShowControlButtonsChanged() { controller.reset() }
        function onOrientationChanged() { controller.reset() }
    }
}
