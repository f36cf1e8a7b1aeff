import QtQuick
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/FitLayout.js" as FitLayout

// The arithmetic of "Fit Width" and "Fit Height", and the two controllers
// that apply it.
TestCase {
    id: testCase
    name: "FitLayout"

    FitWidthController {
        id: fitWidth
    }

    SignalSpy {
        id: widthSpy
        target: fitWidth
        signalName: "widthComputed"
    }

    function widthParams(overrides) {
        const p = {
            viewportWidth: 0, currentCellWidth: 0, fixedPrefixWidth: 0, interItemSpacing: 0,
            currentCellWidthIncludesSpacing: true, expandColumnThresholdRatio: 0.3, minWidth: 180, maxWidth: 2560
        }
        for (const key in overrides)
            p[key] = overrides[key]
        return p
    }

    function test_fitWidth_data() {
        return [
            { tag: "four cells, 120 left over adds one", viewport: 1000, cell: 220, expected: 200 },
            { tag: "exactly 0.3 of a cell left adds nothing", viewport: 1075, cell: 250, expected: 268 },
            { tag: "just over 0.3 of a cell adds one", viewport: 1076, cell: 250, expected: 215 },
            { tag: "narrower than one cell clamps to the minimum", viewport: 100, cell: 240, expected: 180 },
            { tag: "a gap outside the cell width", viewport: 1000, cell: 240, gap: 12, excludesGap: true,
              expected: 241 },
            { tag: "wide viewport clamps to the maximum", viewport: 8000, cell: 2560, expected: 2560 }
        ]
    }

    function test_fitWidth(data) {
        fitWidth.reset()
        widthSpy.clear()
        fitWidth.viewportWidth = data.viewport
        fitWidth.currentCellWidth = data.cell
        fitWidth.fixedPrefixWidth = 0
        fitWidth.interItemSpacing = data.gap || 0
        fitWidth.currentCellWidthIncludesSpacing = !data.excludesGap
        fitWidth.minWidth = 180
        fitWidth.maxWidth = 2560
        fitWidth.toggleFitWidth()
        compare(widthSpy.count, 1)
        compare(widthSpy.signalArguments[0][0], data.expected)
        verify(fitWidth.fitWidthApplied)
        fitWidth.reset()
        verify(!fitWidth.fitWidthApplied)
    }

    function test_fitWidthWithoutRoom_data() {
        return [
            { tag: "viewport 0", viewport: 0, prefix: 0, cell: 220 },
            { tag: "prefix as wide as the viewport", viewport: 500, prefix: 500, cell: 220 },
            { tag: "prefix wider than the viewport", viewport: 500, prefix: 640, cell: 220 },
            { tag: "cell width 0", viewport: 500, prefix: 0, cell: 0 }
        ]
    }

    function test_fitWidthWithoutRoom(data) {
        fitWidth.reset()
        widthSpy.clear()
        fitWidth.viewportWidth = data.viewport
        fitWidth.fixedPrefixWidth = data.prefix
        fitWidth.currentCellWidth = data.cell
        fitWidth.interItemSpacing = 0
        fitWidth.currentCellWidthIncludesSpacing = true
        fitWidth.toggleFitWidth()
        compare(widthSpy.count, 0)
        verify(!fitWidth.fitWidthApplied)
        fitWidth.fixedPrefixWidth = 0
    }

    function test_fitWidthDefaults() {
        const fresh = createTemporaryObject(fitWidthComponent, testCase)
        compare(fresh.minWidth, 180)
        compare(fresh.maxWidth, 1920)
        compare(fresh.expandColumnThresholdRatio, 0.3)
        verify(fresh.currentCellWidthIncludesSpacing)
        verify(!fresh.fitWidthApplied)
    }

    Component {
        id: fitWidthComponent
        FitWidthController {}
    }

    // ---- Fit Height

    // A cell 240 wide holds a card 234 wide (inset 3); with the 52-pixel
    // control column (and its 3-pixel gap) its picture is 234 - 10 - 55 = 169
    // wide. Cells of height h in a viewport of height H show H / h rows.
    function test_targetRows_data() {
        return [
            { tag: "fraction 0.49 rounds down", usable: 349, cell: 100, rows: 3 },
            { tag: "fraction 0.50 changes nothing", usable: 350, cell: 100, rows: 0 },
            { tag: "fraction 0.51 rounds up", usable: 351, cell: 100, rows: 4 },
            { tag: "less than one row rounds up from 0.51", usable: 60, cell: 100, rows: 1 },
            { tag: "less than one row below 0.49 changes nothing", usable: 40, cell: 100, rows: 0 },
            { tag: "whole rows stay", usable: 300, cell: 100, rows: 3 },
            { tag: "no height", usable: 0, cell: 100, rows: 0 }
        ]
    }

    function test_targetRows(data) {
        compare(FitLayout.targetRowCount(data.usable, data.cell), data.rows)
    }

    function test_cardHeightRule() {
        // 35 pixels of chrome, the picture 169 wide at 2.0.
        compare(FitLayout.cardHeight(234, true, 52, 2.0, false), 35 + 338)
        // Landscape divides; no control column leaves the whole content width.
        compare(FitLayout.cardHeight(234, false, 52, 2.0, true), 35 + 112)
        compare(FitLayout.cardHeight(8, true, 52, 2.0, false), 35)
    }

    QtObject {
        id: fakeView
        property real height: 0
        property real cellWidth: 240
        property real cellHeight: 100
    }

    DeviceGroup {
        id: fitGroup
    }

    FitHeightController {
        id: fitHeight
        group: fitGroup
        gridView: fakeView
        cellInset: 3
        controlButtonsWidth: 52
        autoColumnsValue: DeviceGroup.AutoColumns
        landscapeValue: DeviceGroup.Landscape
    }

    SignalSpy {
        id: ratioSpy
        target: fitGroup
        signalName: "aspectRatioChanged"
    }

    function prepareFitHeight(viewHeight, cellHeight, ratio) {
        fitGroup.showControlButtons = true
        fitGroup.orientation = DeviceGroup.Portrait
        fitGroup.aspectRatio = ratio
        fakeView.height = viewHeight
        fakeView.cellHeight = cellHeight
        fitHeight.reset()
        ratioSpy.clear()
    }

    // Expected ratio: picture height (viewport / rows - 6 - 35) over the
    // picture width 169.
    function test_fitHeight_data() {
        return [
            { tag: "0.49 of a row: two rows", view: 1000, cell: 402, rows: 2 },
            { tag: "0.51 of a row: three rows", view: 1000, cell: 396, rows: 3 },
            { tag: "one row fills the view", view: 500, cell: 700, rows: 1 }
        ]
    }

    function test_fitHeight(data) {
        prepareFitHeight(data.view, data.cell, 1.5)
        fitHeight.toggleFitHeight()
        const expected = (data.view / data.rows - 6 - 35) / 169
        compare(ratioSpy.count, 1)
        fuzzyCompare(fitGroup.aspectRatio, expected, 0.0001)
        verify(fitHeight.fitHeightApplied)
    }

    function test_fitHeightHalfRowChangesNothing() {
        prepareFitHeight(1000, 400, 1.5)
        fitHeight.toggleFitHeight()
        compare(ratioSpy.count, 0)
        compare(fitGroup.aspectRatio, 1.5)
    }

    function test_fitHeightClamps_data() {
        return [
            // One row: a picture of 959 / 169 = 5.67.
            { tag: "above 3.0", view: 1000, cell: 1400, expected: 3.0 },
            // Ten rows of 100: a picture of 59 / 169 = 0.35.
            { tag: "below 1.0", view: 1000, cell: 100, expected: 1.0 }
        ]
    }

    function test_fitHeightClamps(data) {
        prepareFitHeight(data.view, data.cell, 2.0)
        fitHeight.toggleFitHeight()
        compare(fitGroup.aspectRatio, data.expected)
    }

    function test_fitHeightLandscapeInverts() {
        prepareFitHeight(1000, 120, 1.5)
        fitGroup.orientation = DeviceGroup.Landscape
        fitHeight.toggleFitHeight()
        // Eight rows of 125: a picture 84 high and 169 wide, as width over
        // height (portrait would be 84 / 169, clamped to 1.0).
        fuzzyCompare(fitGroup.aspectRatio, 169 / 84, 0.0001)
    }

    function test_fitHeightIgnoresTinyChange() {
        const ratio = (1000 / 2 - 6 - 35) / 169
        prepareFitHeight(1000, 402, ratio + 0.001)
        fitHeight.toggleFitHeight()
        compare(ratioSpy.count, 0)
        prepareFitHeight(1000, 402, ratio + 0.0012)
        fitHeight.toggleFitHeight()
        compare(ratioSpy.count, 1)
        fuzzyCompare(fitGroup.aspectRatio, ratio, 0.0001)
    }

    function test_fitHeightResetByGroupSignals_data() {
        return [
            { tag: "layoutMode", change: function() { fitGroup.layoutMode = fitGroup.layoutMode === 0 ? 1 : 0 } },
            { tag: "devicesPerRow", change: function() { fitGroup.devicesPerRow = fitGroup.devicesPerRow + 1 } },
            { tag: "cellWidth", change: function() { fitGroup.cellWidth = fitGroup.cellWidth + 10 } },
            { tag: "showControlButtons", change: function() { fitGroup.showControlButtons = !fitGroup.showControlButtons } },
            { tag: "orientation", change: function() {
                fitGroup.orientation = fitGroup.orientation === DeviceGroup.Landscape ? DeviceGroup.Portrait
                                                                                       : DeviceGroup.Landscape } }
        ]
    }

    function test_fitHeightResetByGroupSignals(data) {
        prepareFitHeight(1000, 402, 1.5)
        fitHeight.toggleFitHeight()
        verify(fitHeight.fitHeightApplied)
        data.change()
        verify(!fitHeight.fitHeightApplied)
    }

    function test_fitHeightWithoutGroupOrView() {
        const lone = createTemporaryObject(fitHeightComponent, testCase)
        lone.toggleFitHeight()
        verify(!lone.fitHeightApplied)
        lone.group = fitGroup
        lone.toggleFitHeight()
        verify(!lone.fitHeightApplied)
    }

    Component {
        id: fitHeightComponent
        FitHeightController {}
    }

    function test_reorderAnimation() {
        const animation = createTemporaryObject(animationComponent, testCase)
        compare(animation.duration, 180)
        compare(animation.easing.type, Easing.OutCubic)
    }

    Component {
        id: animationComponent
        DragReorderAnimation {}
    }
}
