import QtQml
import "FitLayout.js" as FitLayout

// "Fit Width": the card width that fills the viewport with whole cells, one
// more cell when more than `expandColumnThresholdRatio` of a cell is left.
QtObject {
    id: controller

    property real viewportWidth: 0
    property real currentCellWidth: 0
    property int fixedPrefixWidth: 0
    property real interItemSpacing: 0
    property bool currentCellWidthIncludesSpacing: true
    property real expandColumnThresholdRatio: 0.3
    property int minWidth: 180
    property int maxWidth: 1920
    property bool fitWidthApplied: false

    signal widthComputed(int value)

    function toggleFitWidth() {
        const width = FitLayout.fittedWidth({
            viewportWidth: viewportWidth,
            currentCellWidth: currentCellWidth,
            fixedPrefixWidth: fixedPrefixWidth,
            interItemSpacing: interItemSpacing,
            currentCellWidthIncludesSpacing: currentCellWidthIncludesSpacing,
            expandColumnThresholdRatio: expandColumnThresholdRatio,
            minWidth: minWidth,
            maxWidth: maxWidth
        })
        if (width <= 0)
            return
        fitWidthApplied = true
        widthComputed(width)
    }

    function reset() {
        fitWidthApplied = false
    }
}
