import QtQuick
import QtQuick.Window
import QtTest
import Korvan
import KorvanTest

// The layers over the full-screen window's picture with recording layers in
// their slots: the stacking order read back from the items, presses through
// the coordinate veil, the controller's run-time signals reaching the layers
// only while the window is the active one, the pinch guide's geometry and the
// frame-rate badge.
Item {
    id: scene
    width: 400
    height: 300

    CallLog { id: layerLog }
    PointerClaims { id: claims }

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component { id: remoteControllerComponent; RemoteControllerDouble {} }
    Component { id: adapterComponent; RecordingAdapter {} }
    Component { id: profileComponent; KeyMapProfileDouble {} }
    Component { id: phoneComponent; FullScreenPhoneDouble {} }
    Component { id: viewComponent; FullScreenDeviceView {} }
    Component {
        id: otherWindowComponent
        Window {
            width: 120
            height: 80
        }
    }

    Component { id: feedbackLayer; RecordingLayer { log: layerLog; layerName: "feedback" } }
    Component { id: hudLayer; RecordingLayer { log: layerLog; layerName: "hud" } }
    Component { id: stickLayer; RecordingLayer { log: layerLog; layerName: "stick" } }
    Component { id: cursorLayer; RecordingLayer { log: layerLog; layerName: "cursor" } }
    Component { id: assistantLayer; RecordingLayer { log: layerLog; layerName: "assistant" } }
    Component { id: navigationLayer; RecordingLayer { log: layerLog; layerName: "navigation" } }
    // The editing layer takes presses while it is active, as the real one does.
    Component {
        id: mappingLayer
        RecordingLayer {
            id: layer
            log: layerLog
            layerName: "mapping"
            MouseArea {
                anchors.fill: parent
                enabled: layer.active
                onPressed: function(mouse) { layer.record("pressed", [mouse.x, mouse.y]) }
            }
        }
    }

    TestCase {
        name: "FullScreenLayers"
        when: windowShown

        readonly property var phoneCalls: ["adapter.handleQtMouseEventWithSize", "controller.handleMouseEventWithSize",
                                           "device.recordLocalMouseEvent"]

        function layerComponents() {
            return {
                KeyMappingOverlay: mappingLayer,
                KeyMappingFeedbackOverlay: feedbackLayer,
                KeyMappingHudOverlay: hudLayer,
                GamepadStickFeedbackOverlay: stickLayer,
                KorvanCursorOverlay: cursorLayer,
                GameAssistantOverlay: assistantLayer,
                NavigationMapRuntimeOverlay: navigationLayer
            }
        }

        // A window whose picture is 540 × 1200, shown windowed and active.
        function makeShownView(options) {
            options = options || {}
            const log = createTemporaryObject(logComponent, scene)
            const controller = createTemporaryObject(options.remote ? remoteControllerComponent : controllerComponent,
                                                     scene, { log: log })
            const phone = createTemporaryObject(phoneComponent, scene, Object.assign({
                log: log, controller: controller,
                qtInputAdapter: createTemporaryObject(adapterComponent, scene, { log: log, claims: claims }),
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene)
            }, options.phone || {}))
            const view = createTemporaryObject(viewComponent, scene, Object.assign({
                device: phone, useIndependentLayoutConfig: true, bigViewWidthOverride: 542,
                aspectRatio: 1202 / 542, showControlButtons: false,
                overlayLayerComponents: options.layers === false ? ({}) : layerComponents()
            }, options.view || {}))
            verify(view)
            view.show()
            view.requestActivate()
            tryVerify(function() { return view.active }, ViewTestSupport.scaledMs(5000))
            fuzzyCompare(view.mouseArea.width, 540, 0.001)
            return { log: log, controller: controller, phone: phone, view: view, area: view.mouseArea,
                     stack: view.overlayStack }
        }

        // Another window takes the activation from the full-screen window.
        function activateAnotherWindow(view) {
            const other = createTemporaryObject(otherWindowComponent, scene)
            other.show()
            other.requestActivate()
            tryVerify(function() { return other.active && !view.active }, ViewTestSupport.scaledMs(5000))
            verify(view.visible)
        }

        function init() {
            layerLog.clear()
        }

        // ---- Stacking

        // Where an item is drawn among the video container's descendants: per
        // level from the container down, its stacking value, then its place
        // among its siblings. A later key is drawn above and takes presses first.
        function paintKey(item, container) {
            const path = []
            let current = item
            while (current && current !== container) {
                const siblings = current.parent.children
                let index = -1
                for (let i = 0; i < siblings.length; ++i) {
                    if (siblings[i] === current)
                        index = i
                }
                path.unshift([current.z, index])
                current = current.parent
            }
            verify(current === container, item.objectName + " lies in the video container")
            return path
        }

        function compareKeys(a, b) {
            for (let i = 0; i < Math.min(a.length, b.length); ++i) {
                if (a[i][0] !== b[i][0])
                    return a[i][0] - b[i][0]
                if (a[i][1] !== b[i][1])
                    return a[i][1] - b[i][1]
            }
            return a.length - b.length
        }

        function test_stackOrder() {
            const t = makeShownView()
            const container = findChild(t.view.mainContainer, "videoContainer")
            // Bottom to top, with the stacking value each stands at in the container.
            const table = [["videoRenderer", 0], ["KeyMappingOverlaySlot", 0], ["KeyMappingFeedbackOverlaySlot", 0],
                           ["KeyMappingHudOverlaySlot", 0], ["GamepadStickFeedbackOverlaySlot", 0],
                           ["KorvanCursorOverlaySlot", 0], ["startPlaceholder", 0], ["messageDisplayer", 0],
                           ["fpsBadge", 0], ["pinchIndicator", 20], ["ScreenCoordinateDisplayerSlot", 200],
                           ["GameAssistantOverlaySlot", 1150], ["NavigationMapRuntimeOverlaySlot", 1180]]
            const items = table.map(function(row) {
                const item = findChild(container, row[0])
                verify(item, row[0])
                compare(paintKey(item, container)[0][0], row[1], row[0] + " stacking value")
                return { name: row[0], key: paintKey(item, container) }
            })
            const drawn = items.slice().sort(function(a, b) { return compareKeys(a.key, b.key) })
            compare(drawn.map(function(i) { return i.name }), table.map(function(row) { return row[0] }))

            // The layers share the picture's coordinate space.
            const picture = t.view.videoRenderer
            for (const name of ["KeyMappingOverlaySlot", "KeyMappingFeedbackOverlaySlot", "pinchIndicator",
                                "ScreenCoordinateDisplayerSlot", "GameAssistantOverlaySlot",
                                "NavigationMapRuntimeOverlaySlot"]) {
                const item = findChild(container, name)
                const topLeft = item.mapToItem(picture, 0, 0)
                compare(Qt.rect(topLeft.x, topLeft.y, item.width, item.height),
                        Qt.rect(0, 0, picture.width, picture.height), name + " covers the picture")
            }
            // No Zizo vision or run-log layer over this window.
            const vision = findChild(container, "AutomationVisionOverlaySlot")
            verify(!vision || vision.item === null)
        }

        function test_layersAbsentStayEmptyAndQuiet() {
            failOnWarning(/^(?!No QRhi found)/)
            const t = makeShownView({ layers: false })
            compare(t.view.keyMappingFeedbackOverlay, null)
            compare(t.view.keyMappingHudOverlay, null)
            verify(t.view.screenCoordinate !== null, "the coordinate display is a document of the module")
            t.controller.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            t.controller.gamepadStickFeedbackChanged(1, 0.2, 0.7, 0.25, 0.72, 0.1, true)
            t.controller.korvanCursorPositionChanged(0.25, 0.75, true)
        }

        function test_veilPassesPressesToTheEditingLayer() {
            const t = makeShownView()
            t.view.keyMappingOverlayVisible = true
            verify(t.view.screenCoordinate.visible)
            verify(t.view.keyMappingOverlay.active)
            t.log.clear()
            mouseMove(t.view.screenCoordinate, 270, 600)
            mousePress(t.view.screenCoordinate, 270, 600, Qt.LeftButton)
            mouseRelease(t.view.screenCoordinate, 270, 600, Qt.LeftButton)
            compare(layerLog.named("mapping.pressed").map(function(c) { return c.args }), [[270, 600]])
            compare(t.log.calls.filter(function(c) { return phoneCalls.indexOf(c.name) >= 0 }).length, 0,
                    "nothing reaches the phone: " + JSON.stringify(t.log.names()))
            compare(t.view.screenCoordinate.mouseX, 270)

            t.view.keyMappingOverlayVisible = false
            verify(!t.view.screenCoordinate.visible)
            mousePress(t.view.videoRenderer, 100, 200, Qt.LeftButton)
            mouseRelease(t.view.videoRenderer, 100, 200, Qt.LeftButton)
            compare(layerLog.count("mapping.pressed"), 1, "an inactive editing layer takes no press")
            compare(t.log.count("adapter.handleQtMouseEventWithSize"), 2)
        }

        function test_layerInputsFollowThePhone() {
            const t = makeShownView()
            const stack = t.stack
            compare(stack.keyMappingOverlay.profile, t.phone.currentKeyMappingProfile)
            verify(!stack.keyMappingOverlay.active)
            verify(stack.keyMappingFeedbackOverlay.active)
            verify(stack.keyMappingHudOverlay.active)
            verify(!stack.gamepadStickFeedbackOverlay.active, "native game controller")
            t.phone.selectedGamepadMode = Device.MappedTouchMode
            verify(stack.gamepadStickFeedbackOverlay.active)
            verify(!stack.keyMappingFeedbackOverlay.feedbackEnabled)
            t.view.mappingFeedbackVisible = true
            verify(stack.keyMappingFeedbackOverlay.feedbackEnabled)
            verify(stack.gamepadStickFeedbackOverlay.feedbackEnabled)
            t.phone.currentKeyMappingProfile = null
            verify(!stack.keyMappingHudOverlay.active)
            verify(!stack.gamepadStickFeedbackOverlay.active)
            verify(stack.korvanCursorOverlay.active, "the app cursor needs no profile")
            t.phone.running = false
            verify(!stack.keyMappingFeedbackOverlay.active)
            verify(!stack.korvanCursorOverlay.active)
            verify(!stack.gameAssistantOverlay.active)
        }

        // ---- Run-time feedback

        function test_routing_data() {
            return [
                { tag: "mapping feedback", signal: "mappingFeedbackTriggered", args: [1, 0.1, 0.2, 0.3, 0.4],
                  calls: [["feedback.showFeedback", [1, 0.1, 0.2, 0.3, 0.4]]] },
                { tag: "Zizo gesture", signal: "zizoGestureFeedbackTriggered", args: [2, 0.5, 0.6, 0.7, 0.8, 450],
                  calls: [["feedback.showZizoFeedback", [2, 0.5, 0.6, 0.7, 0.8, 450]]] },
                { tag: "mouse look", signal: "mouseLookFeedbackChanged", args: [0.74, 0.5, 0.8, 0.55, true],
                  calls: [["mapping.updateMouseLook", [0.74, 0.5, true]],
                          ["feedback.showMouseLookPosition", [0.74, 0.5, 0.8, 0.55, true]]] },
                { tag: "game controller stick", signal: "gamepadStickFeedbackChanged",
                  args: [1, 0.2, 0.7, 0.25, 0.72, 0.1, true],
                  calls: [["mapping.updateGamepadStick", [1, 0.2, 0.7, true]],
                          ["stick.updateStickFeedback", [1, 0.2, 0.7, 0.25, 0.72, 0.1, true]]] },
                { tag: "keyboard stick", signal: "keyboardStickFeedbackChanged", args: ["wasd", 0.3, 0.6, false],
                  calls: [["mapping.updateKeyboardStick", ["wasd", 0.3, 0.6, false]]] },
                { tag: "look speed", signal: "gamepadLookSpeedModeChanged", args: [2, true],
                  calls: [["hud.updateLookSpeedMode", [2, true]]] },
                { tag: "stick anchor", signal: "gamepadStickAnchorChanged", args: [1, true, 0.4, 0.6],
                  calls: [["hud.updateStickAnchor", [1, true, 0.4, 0.6]]] },
                { tag: "grid cell", signal: "gridSelectCellChanged", args: ["grid-1", 2, 3],
                  calls: [["hud.updateGridSelectCell", ["grid-1", 2, 3]]] },
                { tag: "app cursor", signal: "korvanCursorPositionChanged", args: [0.25, 0.75, true],
                  calls: [["cursor.updateCursor", [0.25, 0.75, true]]] }
            ]
        }

        function test_routing(data) {
            const t = makeShownView()
            activateAnotherWindow(t.view)
            layerLog.clear()
            t.controller[data.signal].apply(t.controller, data.args)
            compare(layerLog.calls.length, 0, "inactive window: " + JSON.stringify(layerLog.names()))

            t.view.requestActivate()
            tryVerify(function() { return t.view.active }, ViewTestSupport.scaledMs(5000))
            t.controller[data.signal].apply(t.controller, data.args)
            compare(layerLog.names(), data.calls.map(function(c) { return c[0] }))
            for (let i = 0; i < data.calls.length; ++i) {
                const expected = data.calls[i][1]
                const actual = layerLog.calls[i].args
                compare(actual.length, expected.length, data.calls[i][0] + ": argument count")
                for (let j = 0; j < expected.length; ++j) {
                    if (typeof expected[j] === "number")
                        fuzzyCompare(actual[j], expected[j], 1e-6, data.calls[i][0] + ": argument " + j)
                    else
                        compare(actual[j], expected[j], data.calls[i][0] + ": argument " + j)
                }
            }
        }

        function test_pointerSignalsOnlyWhileActive() {
            const t = makeShownView()
            activateAnotherWindow(t.view)
            t.controller.mouseReleaseTriggered(false, "")
            t.controller.mouseLookSpeedToggleTriggered()
            verify(!t.area.mouseReleaseModeEnabled)
            verify(!t.area.mouseLookHighSpeedMode)
            // The phone's messages still show.
            t.phone.deviceMessage("Macro Disabled", "info", 2000)
            verify(t.view.messageDisplayer.visible)
            compare(t.view.messageDisplayer.currentMessage, "Macro Disabled")

            t.view.requestActivate()
            tryVerify(function() { return t.view.active }, ViewTestSupport.scaledMs(5000))
            t.controller.mouseReleaseTriggered(false, "")
            verify(t.area.mouseReleaseModeEnabled)
            t.controller.mouseReleaseTriggered(true, "keyboard:70:0")
            compare(t.area.releaseMouseMappingArmedKeys["keyboard:70:0"], true)
            t.controller.mouseLookSpeedToggleTriggered()
            verify(t.area.mouseLookHighSpeedMode)
            compare(layerLog.last("hud.updateMouseLookSpeedMode").args, [true])
        }

        function test_connectionFollowsTheController() {
            const t = makeShownView()
            const first = t.controller
            const second = createTemporaryObject(controllerComponent, scene, { log: t.log })
            t.phone.controller = second
            first.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            compare(layerLog.calls.length, 0, "the old controller is no longer heard")
            second.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            compare(layerLog.names(), ["feedback.showFeedback"])
            t.phone.controller = null
            verify(!t.stack.feedbackConnectionEnabled)
        }

        function test_sharedPhoneControllerWarnsNothing() {
            failOnWarning(/^(?!No QRhi found)/)
            const t = makeShownView({ remote: true })
            verify(t.controller.keyboardStickFeedbackChanged === undefined, "the double lacks the signal")
            t.controller.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            t.controller.gridSelectCellChanged("grid-1", 2, 3)
            compare(layerLog.names(), ["feedback.showFeedback", "hud.updateGridSelectCell"])
        }

        // ---- Pinch guide

        function test_pinchGuide_data() {
            return [
                { tag: "beside the centre", primary: Qt.point(370, 600), center: Qt.point(270, 600),
                  first: [353, 600, 297, 600], length: 56, angle: 180, second: Qt.point(170, 600) },
                { tag: "on the centre", primary: Qt.point(270, 600), center: Qt.point(270, 600),
                  first: [270, 600, 270, 600], length: 0, angle: 0, second: Qt.point(270, 600) },
                { tag: "closer than the two radii", primary: Qt.point(300, 600), center: Qt.point(270, 600),
                  first: [283, 600, 297, 600], length: 14, angle: 0, second: Qt.point(240, 600) },
                { tag: "second finger clamped at the left edge", primary: Qt.point(100, 600),
                  center: Qt.point(20, 600), first: [83, 600, 47, 600], length: 36, angle: 180,
                  second: Qt.point(0, 600) }
            ]
        }

        function test_pinchGuide(data) {
            const t = makeShownView({ layers: false })
            const guide = t.stack.pinchIndicator
            verify(!guide.visible)
            t.area.pinchCenter = data.center
            t.area.pinchPrimaryPoint = data.primary
            t.area.pinchGestureActive = true
            verify(guide.visible)
            const first = findChild(guide, "primarySpoke")
            compare([first.startPoint.x, first.startPoint.y, first.endPoint.x, first.endPoint.y], data.first)
            fuzzyCompare(first.width, data.length, 1e-6)
            fuzzyCompare(first.rotation, data.angle, 1e-6)
            compare(guide.secondaryPoint, data.second)
            const secondFinger = findChild(guide, "secondaryFinger")
            compare(Qt.point(secondFinger.x + 17, secondFinger.y + 17), data.second)
            const second = findChild(guide, "secondarySpoke")
            fuzzyCompare(second.endPoint.x, data.second.x + (data.center.x === data.second.x ? 0
                         : 17 * Math.sign(data.center.x - data.second.x)), 1e-6)
            // The fingers are drawn over the centre ring and dot.
            verify(findChild(guide, "primaryFinger").z > findChild(guide, "centerDot").z)
            verify(findChild(guide, "centerDot").z > findChild(guide, "centerRing").z)
            t.area.pinchGestureActive = false
            verify(!guide.visible)
        }

        function test_pinchPreviewNeedsThePointerInside() {
            const t = makeShownView({ layers: false })
            const guide = t.stack.pinchIndicator
            mouseMove(t.view.mainContainer, 2, 2)
            verify(!t.area.containsMouse)
            t.area.pinchPreviewActive = true
            verify(!guide.visible, "the modifier held with the pointer outside the picture")
            mouseMove(t.area, 200, 300)
            tryVerify(function() { return t.area.containsMouse })
            verify(guide.visible)
            // During a pinch the guide stays when the pointer leaves.
            mousePress(t.area, 200, 300, Qt.LeftButton, Qt.ControlModifier)
            verify(t.area.pinchGestureActive)
            mouseMove(t.area, 548, 300, -1, Qt.LeftButton, Qt.ControlModifier)
            tryVerify(function() { return !t.area.containsMouse })
            verify(guide.visible)
            mouseRelease(t.area, 548, 300, Qt.LeftButton, Qt.ControlModifier)
            verify(!guide.visible)
        }

        // ---- Frame-rate badge

        function test_frameRateBadge_data() {
            return [
                { tag: "59.75", rate: 59.75, text: "59.8 FPS", shown: true },
                { tag: "30", rate: 30, text: "30.0 FPS", shown: true },
                { tag: "0", rate: 0, shown: false },
                { tag: "stopped phone", rate: 30, stopped: true, shown: false }
            ]
        }

        function test_frameRateBadge(data) {
            const t = makeShownView({ layers: false })
            const badge = findChild(t.view.mainContainer, "fpsBadge")
            compare(badge.rate, t.view.videoRenderer.displayedFps, "follows the picture")
            badge.rate = data.rate
            if (data.stopped)
                t.phone.running = false
            compare(badge.visible, data.shown)
            if (data.shown)
                compare(findChild(badge, "fpsText").text, data.text)
            const container = findChild(t.view.mainContainer, "videoContainer")
            compare([badge.x + badge.width, badge.y], [container.width - 5, 5])
        }
    }
}
