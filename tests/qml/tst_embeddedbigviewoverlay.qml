import QtQuick
import QtTest
import Korvan
import KorvanTest
import "TestColors.js" as TC

// The embedded big view in a real window: its size from the big-view width
// and the inner card, what reaches its inner card, presses that raise it and
// go no further, its title-bar drag and its close request.
Item {
    id: scene
    width: 900
    height: 700

    property int pressesBelow: 0

    // Whatever lies under the overlay: it must never see the overlay's presses.
    MouseArea {
        anchors.fill: parent
        onPressed: scene.pressesBelow += 1
    }

    Item {
        id: layer
        width: 800
        height: 600

        Rectangle {
            anchors.fill: parent
            z: -1
            color: Theme.surfaceApp
        }
    }

    Component {
        id: overlayComponent
        EmbeddedBigViewOverlay {}
    }

    Component {
        id: phoneComponent
        QtObject {
            property string nickname: "Tablet"
            property string adbConnectionSerial: "R58M30ABCDE"
            property int indexInGroup: 2
            property bool running: false
            property bool isBigView: true
            function setShowSize(size) {}
            function setFrameSize(size) {}
            function startScrcpySession() {}
        }
    }

    Component {
        id: gridCardComponent
        DeviceView { width: 230; height: 460 }
    }

    Component {
        id: groupComponent
        QtObject {
            function startGroupControl() {}
            function stopGroupControl() {}
        }
    }

    TestCase {
        name: "EmbeddedBigViewOverlay"
        when: windowShown

        property int activations: 0
        property int closes: 0

        function init() {
            scene.pressesBelow = 0
            activations = 0
            closes = 0
        }

        function makeOverlay(properties) {
            const overlay = createTemporaryObject(overlayComponent, layer, Object.assign({
                device: createTemporaryObject(phoneComponent, scene)
            }, properties || {}))
            verify(overlay)
            overlay.activateRequested.connect(function() { activations += 1 })
            overlay.closeRequested.connect(function() { closes += 1 })
            return overlay
        }

        function test_size_data() {
            return [
                { tag: "column shown", width: 300, column: true, overlayWidth: 343, videoWidth: 288 },
                { tag: "column hidden", width: 300, column: false, overlayWidth: 320, videoWidth: 298 },
                { tag: "wide, no column", width: 500, column: false, overlayWidth: 510, videoWidth: 488 },
                { tag: "very narrow", width: 100, column: true, overlayWidth: 320, videoWidth: 265 }
            ]
        }

        function test_size(data) {
            const overlay = makeOverlay({ bigViewWidth: data.width, showControlButtons: data.column,
                                          controlButtonsWidth: 30 })
            compare(overlay.controlsWidth, data.column ? 33 : 0)
            compare(overlay.width, data.overlayWidth)
            const inner = overlay.innerDeviceView
            compare(inner.width, data.overlayWidth - 12)
            compare(inner.contentVideoWidth, data.videoWidth)
            compare(overlay.height, Math.max(260, Math.floor(inner.preferredCardHeight + 12)))
        }

        function test_short_card_keeps_the_minimum_height() {
            const overlay = makeOverlay({ bigViewWidth: 300, isLandscape: true, aspectRatio: 2 })
            verify(overlay.innerDeviceView.preferredCardHeight + 12 < 260)
            compare(overlay.height, 260)
        }

        function test_inner_card_bindings() {
            const overlay = makeOverlay({ bigViewWidth: 320, bigMaxSize: 1024, bigMaxFps: 45, bigBitRate: 3000000,
                                          isLandscape: true, isFirstDevice: true, groupControlActive: true,
                                          toolTipContainer: layer })
            const inner = overlay.innerDeviceView
            compare(inner.device, overlay.device)
            compare(inner.embeddedBigMode, true)
            compare(inner.useIndependentLayoutConfig, true)
            compare(inner.embeddedDragTarget, overlay)
            compare(inner.phoneScreenGrid, null)
            compare(inner.bigViewWidthOverride, 320)
            compare(inner.bigMaxSizeOverride, 1024)
            compare(inner.bigMaxFpsOverride, 45)
            compare(inner.bigBitRateOverride, 3000000)
            compare(inner.isLandscapeOverride, true)
            compare(inner.isFirstDevice, true)
            compare(inner.groupControlActive, true)
            compare(inner.embeddedToolTipContainer, layer)
            compare(overlay.dragLimitWidth, 800)
            compare(overlay.dragLimitHeight, 600)
            // The same phone reads its place in the group, not a grid row.
            compare(findChild(inner, "indexText").text, "3")
        }

        function test_presses_raise_and_go_no_further_data() {
            return [
                { tag: "frame", where: "frame" },
                { tag: "title text", where: "title" }
            ]
        }

        function test_presses_raise_and_go_no_further(data) {
            const overlay = makeOverlay({ x: 100, y: 50 })
            if (data.where === "frame") {
                mouseClick(overlay, 3, 3)
            } else {
                const title = findChild(overlay.innerDeviceView, "headerTitle")
                compare(title.text, "Tablet")
                mouseClick(title, 4, title.height / 2)
            }
            compare(activations, 1)
            compare(scene.pressesBelow, 0)
            // Outside the overlay the press reaches what lies below.
            mouseClick(scene, 890, 690)
            compare(scene.pressesBelow, 1)
        }

        function test_drag_by_the_title_bar_data() {
            return [
                { tag: "beyond the right edge", start: [100, 100], move: [900, 0], width: 300 },
                { tag: "above the top", start: [200, 200], move: [0, -400], width: 300 },
                { tag: "larger than the layer", start: [0, 0], move: [150, 120], width: 900 }
            ]
        }

        function test_drag_by_the_title_bar(data) {
            const overlay = makeOverlay({ x: data.start[0], y: data.start[1], bigViewWidth: data.width })
            const title = findChild(overlay.innerDeviceView, "headerTitle")
            const fromX = 4
            const fromY = title.height / 2
            mousePress(title, fromX, fromY)
            const steps = 12
            for (let i = 1; i <= steps; ++i)
                mouseMove(title, fromX + data.move[0] * i / steps, fromY + data.move[1] * i / steps, -1, Qt.LeftButton)
            mouseRelease(title, fromX + data.move[0], fromY + data.move[1])
            const limitX = Math.max(0, layer.width - overlay.width)
            const limitY = Math.max(0, layer.height - overlay.height)
            compare(overlay.x, Math.max(0, Math.min(data.start[0] + data.move[0], limitX)))
            compare(overlay.y, Math.max(0, Math.min(data.start[1] + data.move[1], limitY)))
            // Raised by the press, and again as the drag took it over.
            verify(activations >= 1)
            compare(scene.pressesBelow, 0)
        }

        function test_exit_big_screen_asks_to_close() {
            const overlay = makeOverlay()
            const exit = findChild(overlay.innerDeviceView, "exitBigScreenButton")
            verify(exit.visible)
            compare(findChild(overlay.innerDeviceView, "bigScreenButton").visible, false)
            compare(findChild(overlay.innerDeviceView, "fullScreenButton").visible, false)
            mouseClick(exit)
            compare(closes, 1)
        }

        function test_cleared_phone_hides_without_a_close() {
            const overlay = makeOverlay()
            verify(overlay.visible)
            overlay.device = null
            compare(overlay.visible, false)
            compare(closes, 0)
        }

        function test_frame_colours() {
            const overlay = makeOverlay()
            const panel = findChild(overlay, "overlayPanel")
            verify(TC.near(panel.color, Theme.surfaceSubtle))
            compare(panel.radius, 6)
            const shadow = findChild(overlay, "overlayShadow")
            compare(shadow.x, -2)
            compare(shadow.width, overlay.width + 4)
            compare(shadow.opacity, 0.32)
        }

        // Three grid cards, the middle one's phone in an embedded big view
        // floating over them; the picture is saved for a look.
        function test_drawn_over_a_grid() {
            const names = ["Pixel 7", "Tablet", "Galaxy S23"]
            const phones = []
            for (let i = 0; i < 3; ++i) {
                const phone = createTemporaryObject(phoneComponent, scene, { nickname: names[i], indexInGroup: i,
                                                                            isBigView: i === 1 })
                phones.push(phone)
                createTemporaryObject(gridCardComponent, layer, {
                    x: 10 + i * 240, y: 10, device: phone, modelIndex: i, isFirstDevice: i === 0,
                    controlGroup: createTemporaryObject(groupComponent, scene), groupDeviceCount: 3 })
            }
            const overlay = makeOverlay({ device: phones[1], x: 380, y: 120, bigViewWidth: 300 })
            waitForRendering(layer)
            let saved = false
            layer.grabToImage(function(result) {
                saved = result.saveToFile(TestSupport.outputDir + "/embedded-big-view.png")
            })
            tryVerify(function() { return saved })
            verify(overlay.visible)
        }
    }
}
