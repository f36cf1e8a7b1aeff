import QtQuick
import QtTest
import Korvan
import "qrc:/Korvan/ScreenCoordinateRules.js" as CoordinateRules

// The coordinate display over a phone picture: the fractions it shows,
// snapped to frame pixels, where its label stands, and that presses reach
// the layer beneath it.
Item {
    id: scene
    width: 700
    height: 1300

    // The layer beneath, as the key-mapping editor would be.
    MouseArea {
        id: beneath
        x: 10
        y: 10
        width: 540
        height: 1200
        property var presses: []
        onPressed: function(mouse) { presses = presses.concat([[mouse.x, mouse.y]]) }
    }

    Component {
        id: displayComponent
        ScreenCoordinateDisplayer { x: 10; y: 10; width: 540; height: 1200; visible: true }
    }

    TestCase {
        name: "ScreenCoordinateDisplayer"
        when: windowShown

        function makeDisplay(properties) {
            const display = createTemporaryObject(displayComponent, scene, properties || {})
            verify(display)
            return display
        }

        function labelText(display) {
            return findChild(display, "coordinateText").text
        }

        function init() {
            mouseMove(scene, scene.width - 2, scene.height - 2)
            beneath.presses = []
        }

        function test_beforeAnyMoveTheLabelReadsZeroAtItsOffset() {
            const display = makeDisplay({ frameSize: Qt.size(1080, 2400) })
            compare(labelText(display), "X: 0.0000  Y: 0.0000")
            compare([display.label.x, display.label.y], [15, 15])
            compare(display.z, 200)
            fuzzyCompare(display.color.a, 0.2, 0.01)
        }

        function test_pointerReadsSnappedFractions_data() {
            return [
                { tag: "middle of a 1080 x 2400 frame", frame: Qt.size(1080, 2400), at: [270.3, 600.2],
                  text: "X: 0.5009  Y: 0.5000", label: [285, 615], mouse: [270, 600] },
                { tag: "no frame yet: raw fractions", frame: Qt.size(0, 0), at: [100.7, 300.3],
                  text: "X: " + (100.7 / 540).toFixed(4) + "  Y: " + (300.3 / 1200).toFixed(4) },
                { tag: "width missing: only y snaps", frame: { height: 7 }, at: [100.7, 300.3],
                  text: "X: " + (100.7 / 540).toFixed(4) + "  Y: " + (2 / 7).toFixed(4) },
                { tag: "last half pixel and first half pixel", frame: Qt.size(1080, 2400), at: [539.9, 0.2],
                  text: "X: 1.0000  Y: 0.0000" },
                { tag: "bottom-right corner", frame: Qt.size(1080, 2400), at: [539, 1199],
                  text: "X: 0.9981  Y: 0.9992", labelFromCorner: true }
            ]
        }

        function test_pointerReadsSnappedFractions(data) {
            const display = makeDisplay({ frameSize: data.frame })
            // Pointer events carry whole pixels here; the tracking step takes
            // the unrounded position the toolkit reports.
            display.trackPointer(data.at[0], data.at[1])
            compare(labelText(display), data.text)
            if (data.mouse)
                compare([display.mouseX, display.mouseY], data.mouse)
            if (data.label)
                compare([display.label.x, display.label.y], data.label)
            if (data.labelFromCorner) {
                compare(display.label.x + display.label.width, display.width - 5)
                compare(display.label.y + display.label.height, display.height - 5)
            }
        }

        function test_pressesReachTheLayerBeneath() {
            const display = makeDisplay({ frameSize: Qt.size(1080, 2400) })
            mouseMove(display, 200, 300)
            mousePress(display, 200, 300, Qt.LeftButton)
            mouseRelease(display, 200, 300, Qt.LeftButton)
            compare(beneath.presses, [[200, 300]])
            compare(labelText(display), "X: 0.3704  Y: 0.2500")
        }

        function test_hidingKeepsTheLastLabel() {
            const display = makeDisplay({ frameSize: Qt.size(1080, 2400) })
            display.trackPointer(270.3, 600.2)
            display.visible = false
            mouseMove(display, 10, 10)
            display.visible = true
            compare(labelText(display), "X: 0.5009  Y: 0.5000")
            compare([display.label.x, display.label.y], [285, 615])
        }

        function test_snapRatioToFrame_data() {
            return [
                { tag: "snaps to a whole pixel", raw: 0.500556, pixels: 1080, expected: 541 / 1080 },
                { tag: "clamps above one", raw: 1.3, pixels: 100, expected: 1 },
                { tag: "clamps below zero", raw: -0.2, pixels: 100, expected: 0 },
                { tag: "half pixel rounds up", raw: 0.005, pixels: 100, expected: 0.01 },
                { tag: "no frame leaves it unclamped", raw: 1.3, pixels: 0, expected: 1.3 },
                { tag: "negative frame leaves it", raw: 0.123, pixels: -5, expected: 0.123 }
            ]
        }

        function test_snapRatioToFrame(data) {
            fuzzyCompare(CoordinateRules.snapRatioToFrame(data.raw, data.pixels), data.expected, 1e-12)
        }

        function test_notANumberStaysUnsnapped() {
            verify(isNaN(CoordinateRules.snapRatioToFrame(NaN, 100)))
        }

        function test_framePixels_data() {
            return [
                { tag: "size", size: Qt.size(1080, 2400), width: 1080, height: 2400 },
                { tag: "missing", size: undefined, width: 0, height: 0 },
                { tag: "not numbers", size: { width: "wide", height: null }, width: 0, height: 0 },
                { tag: "zero", size: Qt.size(0, 0), width: 0, height: 0 }
            ]
        }

        function test_framePixels(data) {
            compare(CoordinateRules.framePixels(data.size, "width"), data.width)
            compare(CoordinateRules.framePixels(data.size, "height"), data.height)
        }

        function test_labelCoordinate_data() {
            return [
                { tag: "beside the pointer", pointer: 100, label: 150, layer: 540, expected: 115 },
                { tag: "near the far edge", pointer: 500, label: 150, layer: 540, expected: 385 },
                { tag: "near the near edge", pointer: -20, label: 150, layer: 540, expected: 5 },
                { tag: "layer too small: far edge wins", pointer: 0, label: 150, layer: 100, expected: -55 }
            ]
        }

        function test_labelCoordinate(data) {
            compare(CoordinateRules.labelCoordinate(data.pointer, data.label, data.layer), data.expected)
        }
    }
}
