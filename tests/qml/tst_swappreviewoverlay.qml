import QtQuick
import QtTest
import Korvan
import KorvanTest

// The fly-over of two cards on a shown scene: refusals, the wait for both
// pictures, the flight with the pictures' own sizes, the end and the reset
// on the next turn, and the give-up when a picture never comes.
Item {
    id: scene
    width: 700
    height: 500

    Rectangle { id: first; x: 20; y: 30; width: 100; height: 150; color: "#c03030" }
    Rectangle { id: second; x: 400; y: 260; width: 160; height: 90; color: "#3040c0" }

    // An item whose picture is asked for but never delivered.
    Rectangle {
        id: silent
        x: 250; y: 40; width: 80; height: 80
        color: "#30a040"
        property var heldCallbacks: []
        function grabToImage(callback, size) {
            heldCallbacks.push(callback)
            return true
        }
    }

    Component {
        id: overlayComponent
        SwapPreviewOverlay {}
    }

    TestCase {
        id: testCase
        name: "SwapPreviewOverlay"
        when: windowShown

        property var overlay: null

        SignalSpy { id: finished; signalName: "animationFinished" }
        SignalSpy { id: timedOut; signalName: "picturesTimedOut" }

        function init() {
            overlay = createTemporaryObject(overlayComponent, scene)
            finished.target = overlay
            timedOut.target = overlay
            finished.clear()
            timedOut.clear()
            silent.heldCallbacks = []
        }

        function state() {
            return [overlay.running, overlay.fromIndex, overlay.toIndex, overlay.visible]
        }

        function preview(name) {
            const found = findChild(overlay, name)
            verify(found, name)
            return found
        }

        function test_refusedLeavesEverythingAsItWas_data() {
            return [
                { tag: "missing first item", from: null, to: "second" },
                { tag: "missing second item", from: "first", to: null }
            ]
        }

        function test_refusedLeavesEverythingAsItWas(data) {
            const items = { first: first, second: second }
            verify(!overlay.startSwap(data.from ? items[data.from] : null, data.to ? items[data.to] : null, 3, 5))
            compare(state(), [false, -1, -1, false])
            verify(!overlay.picturesPending)
        }

        function test_flight() {
            let atSignal = null
            overlay.animationFinished.connect(function() {
                atSignal = {
                    running: overlay.running,
                    from: Qt.point(preview("swapFromPreview").x, preview("swapFromPreview").y),
                    to: Qt.point(preview("swapToPreview").x, preview("swapToPreview").y)
                }
            })
            const started = Date.now()
            verify(overlay.startSwap(first, second, 1, 4))
            // Until both pictures are there nothing shows.
            compare(state(), [false, 1, 4, false])
            verify(overlay.picturesPending)
            // A second swap meanwhile would take over the first one's places.
            verify(!overlay.startSwap(second, first, 2, 3))
            compare([overlay.fromIndex, overlay.toIndex], [1, 4])

            tryCompare(overlay, "running", true, 5 * GridTest.timeFactorMs)
            verify(overlay.visible)
            verify(!overlay.startSwap(second, first, 2, 3), "refused while flying")
            compare([preview("swapFromPreview").width, preview("swapFromPreview").height], [100, 150])
            compare([preview("swapToPreview").width, preview("swapToPreview").height], [160, 90])
            verify(preview("swapFromPreview").visible && preview("swapToPreview").visible)

            finished.wait(5 * GridTest.timeFactorMs)
            verify(Date.now() - started >= 200, "the flight lasts its 220 ms")
            compare(Array.from(finished.signalArguments[0]), [1, 4])
            // Each picture lies on the other's top-left corner, its own size kept.
            compare(atSignal.running, true)
            compare(atSignal.from, Qt.point(400, 260))
            compare(atSignal.to, Qt.point(20, 30))
            compare([preview("swapFromPreview").width, preview("swapFromPreview").height], [100, 150])
            compare([preview("swapToPreview").width, preview("swapToPreview").height], [160, 90])

            tryCompare(overlay, "running", false)
            compare(state(), [false, -1, -1, false])
            verify(!preview("swapFromPreview").visible && !preview("swapToPreview").visible)
            // Ready for the next swap.
            verify(overlay.startSwap(second, first, 0, 1))
            finished.wait(5 * GridTest.timeFactorMs)
            compare(Array.from(finished.signalArguments[1]), [0, 1])
        }

        function test_aPictureThatNeverComes() {
            const started = Date.now()
            verify(overlay.startSwap(first, silent, 0, 2))
            compare(silent.heldCallbacks.length, 1)
            timedOut.wait(5 * GridTest.timeFactorMs)
            verify(Date.now() - started >= 900, "given up after a second, not before")
            compare(Array.from(timedOut.signalArguments[0]), [0, 2])
            compare(state(), [false, -1, -1, false])
            verify(!overlay.picturesPending)
            compare(finished.count, 0)

            // The late picture changes nothing, and the next swap is taken.
            silent.heldCallbacks[0]({ url: "" })
            compare(state(), [false, -1, -1, false])
            verify(overlay.startSwap(first, second, 5, 6))
            finished.wait(5 * GridTest.timeFactorMs)
            compare(Array.from(finished.signalArguments[0]), [5, 6])
        }
    }
}
