import QtQuick
import QtTest
import Korvan
import KorvanTest

// The layers over a card's video in a real window: their z order, presses
// passing through the display-only layers, the controller's feedback signals
// reaching the layers, the pinch indicator's geometry, and the reset when the
// card is hidden. Ends with a screenshot of a card pinching.
Item {
    id: scene
    width: 900
    height: 820

    CallLog { id: layerLog }
    PointerClaims { id: claims }

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component { id: remoteControllerComponent; RemoteControllerDouble {} }
    Component { id: adapterComponent; RecordingAdapter {} }
    Component { id: profileComponent; KeyMapProfileDouble {} }
    Component { id: phoneComponent; RecordingPhone {} }
    Component { id: cardComponent; DeviceView {} }

    Component { id: feedbackLayer; RecordingLayer { log: layerLog; layerName: "feedback"; markerColor: "#e0a020" } }
    Component { id: hudLayer; RecordingLayer { log: layerLog; layerName: "hud" } }
    Component { id: mappingLayer; RecordingLayer { log: layerLog; layerName: "mapping" } }
    Component { id: stickLayer; RecordingLayer { log: layerLog; layerName: "stick" } }
    Component { id: cursorLayer; RecordingLayer { log: layerLog; layerName: "cursor" } }
    Component { id: assistantLayer; RecordingLayer { log: layerLog; layerName: "assistant" } }
    Component {
        id: trackerComponent
        QtObject {
            function clearCurrentShortcutDeviceViewIfMatches(view) { layerLog.add("tracker.clear", [view]) }
            function updateCurrentShortcutDeviceView(view, hovered) {}
        }
    }

    TestCase {
        name: "DeviceViewOverlays"
        when: windowShown

        function layerComponents() {
            return {
                KeyMappingFeedbackOverlay: feedbackLayer,
                KeyMappingHudOverlay: hudLayer,
                KeyMappingOverlay: mappingLayer,
                GamepadStickFeedbackOverlay: stickLayer,
                KorvanCursorOverlay: cursorLayer,
                GameAssistantOverlay: assistantLayer
            }
        }

        function makeCard(options) {
            options = options || {}
            const log = createTemporaryObject(logComponent, scene)
            const controller = createTemporaryObject(options.remote ? remoteControllerComponent : controllerComponent,
                                                     scene, { log: log })
            const phone = createTemporaryObject(phoneComponent, scene, {
                log: log, controller: controller,
                qtInputAdapter: options.remote ? null
                                               : createTemporaryObject(adapterComponent, scene, { log: log, claims: claims }),
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene)
            })
            const card = createTemporaryObject(cardComponent, scene, Object.assign({
                width: 420, height: 780, showControlButtons: false, device: phone,
                overlayLayerComponents: options.layers === false ? ({}) : layerComponents()
            }, options.card || {}))
            verify(card)
            tryVerify(function() { return card.mouseArea !== null && card.overlayStack !== null })
            return { log: log, controller: controller, phone: phone, card: card, area: card.mouseArea,
                     stack: card.overlayStack }
        }

        function init() {
            layerLog.clear()
            mouseMove(scene, scene.width - 2, scene.height - 2)
        }

        function test_layersStandAtTheirZ() {
            const t = makeCard({ layers: false })
            const cover = findChild(t.card, "pendingVideoSurface")
            compare(cover.z, 2)
            const expected = [["pinchIndicator", 20], ["ScreenCoordinateDisplayerSlot", 200],
                              ["GameAssistantOverlaySlot", 1150], ["NavigationMapRuntimeOverlaySlot", 1180],
                              ["AutomationVisionOverlaySlot", 1200], ["KorvanZizoRunLogOverlaySlot", 1210]]
            for (const [name, z] of expected) {
                const item = findChild(t.card, name)
                verify(item, name)
                compare(item.z, z, name)
                compare(item.parent, cover.parent, name + " is ordered among the video container's items")
                compare(Qt.rect(item.x, item.y, item.width, item.height),
                        Qt.rect(t.card.videoRenderer.x, t.card.videoRenderer.y, t.card.videoRenderer.width,
                                t.card.videoRenderer.height), name + " covers the video")
            }
            // Layers of later documents stay empty until they exist.
            compare(t.stack.keyMappingHudOverlay, null)
            compare(t.stack.automationVisionOverlay, null)
            compare(findChild(t.card, "KeyMappingHudOverlaySlot").z, 0)
        }

        function test_pressesPassThroughDisplayOnlyLayers() {
            const t = makeCard()
            verify(t.stack.keyMappingFeedbackOverlay !== null && t.stack.gameAssistantOverlay !== null)
            tryVerify(function() { return t.card.inputEnabled })
            verify(t.area.visible && t.area.enabled)
            const video = t.card.videoRenderer
            mouseMove(video, video.width / 2, video.height / 2)
            mousePress(video, video.width / 2, video.height / 2, Qt.LeftButton)
            mouseRelease(video, video.width / 2, video.height / 2, Qt.LeftButton)
            compare(t.log.named("adapter.handleQtMouseEventWithSize").map(function(c) { return c.args[0] }), [2, 3])
            verify(t.stack.gameAssistantOverlay.mouseInside)
            fuzzyCompare(t.stack.gameAssistantOverlay.mouseXRatio, 0.5, 0.01)
        }

        function test_layersFollowThePhone() {
            const t = makeCard()
            verify(t.stack.keyMappingFeedbackOverlay.active)
            verify(t.stack.keyMappingHudOverlay.active)
            verify(!t.stack.gamepadStickFeedbackOverlay.active, "no mapped-touch game controller")
            compare(t.stack.keyMappingOverlay.profile, t.phone.currentKeyMappingProfile)
            verify(!t.stack.keyMappingOverlay.active)
            t.card.mappingFeedbackVisible = true
            verify(t.stack.keyMappingFeedbackOverlay.feedbackEnabled)
            t.phone.running = false
            verify(!t.stack.keyMappingFeedbackOverlay.active)
            verify(!t.stack.korvanCursorOverlay.active)
            verify(!t.stack.gameAssistantOverlay.active)
        }

        function test_mappingEditorShownStopsPointerInput() {
            const t = makeCard()
            t.card.keyMappingOverlayVisible = true
            verify(t.stack.keyMappingOverlay.active)
            verify(!t.area.enabled)
            verify(!t.area.shouldKeepMouseLookCaptured())
            const opened = []
            t.card.openOverlayMappingEditor = function(profile, entry) { opened.push([profile, entry]) }
            t.stack.keyMappingOverlay.editRequested({ id: "m1" })
            compare(opened.length, 1)
            compare(opened[0][1].id, "m1")
        }

        function test_profileChangeRefreshesTheRuntime() {
            const t = makeCard()
            t.area.toggleMouseReleaseMode()
            t.area.mouseLookHighSpeedMode = true
            layerLog.clear()
            t.phone.currentKeyMappingProfile = createTemporaryObject(profileComponent, scene)
            verify(!t.area.mouseLookHighSpeedMode)
            verify(t.area.mouseReleaseModeEnabled, "Release Mouse is kept")
            compare(layerLog.names(), ["hud.updateMouseLookSpeedMode", "stick.resetRuntimeState",
                                       "hud.resetRuntimeState", "hud.refreshLookSpeedBadgeFromProfile",
                                       "hud.refreshMouseLookAnchorFromProfile", "cursor.resetCursor"])
        }

        function test_feedbackSignalsReachTheirCalls() {
            const t = makeCard()
            const c = t.controller
            c.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            c.zizoGestureFeedbackTriggered(2, 0.5, 0.6, 0.7, 0.8, 450)
            c.mouseLookFeedbackChanged(0.74, 0.5, 0.8, 0.55, true)
            c.gamepadStickFeedbackChanged(1, 0.2, 0.7, 0.25, 0.72, 0.1, true)
            c.keyboardStickFeedbackChanged("wasd", 0.3, 0.6, false)
            c.gamepadLookSpeedModeChanged(2, true)
            c.gamepadStickAnchorChanged(1, true, 0.4, 0.6)
            c.gridSelectCellChanged("grid-1", 2, 3)
            c.korvanCursorPositionChanged(0.25, 0.75, true)
            compare(layerLog.names(), [
                "feedback.showFeedback", "feedback.showZizoFeedback", "mapping.updateMouseLook",
                "feedback.showMouseLookPosition", "mapping.updateGamepadStick", "stick.updateStickFeedback",
                "mapping.updateKeyboardStick", "hud.updateLookSpeedMode", "hud.updateStickAnchor",
                "hud.updateGridSelectCell", "cursor.updateCursor"])
            const args = layerLog.calls.map(function(call) { return call.args })
            fuzzyCompare(args[0][4], 0.4, 1e-6)
            compare(args[0].length, 5)
            compare(args[1].length, 6)
            compare(args[1][5], 450)
            compare(args[2].length, 3)
            compare(args[2][2], true)
            compare(args[3].length, 5)
            compare(args[5].length, 7)
            compare(args[6][0], "wasd")
            compare(args[9], ["grid-1", 2, 3])

            c.mouseLookSpeedToggleTriggered()
            verify(t.area.mouseLookHighSpeedMode)
            compare(layerLog.last("hud.updateMouseLookSpeedMode").args, [true])
            c.mouseReleaseTriggered(false, "")
            verify(t.area.mouseReleaseModeEnabled)
            c.mouseReleaseTriggered(true, "keyboard:70:0")
            compare(t.area.releaseMouseMappingArmedKeys["keyboard:70:0"], true)
        }

        function test_noFeedbackWhileABigViewElsewhereShowsThePhone() {
            const t = makeCard()
            t.phone.isBigView = true
            verify(!t.area.visible)
            t.controller.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            t.controller.korvanCursorPositionChanged(0.25, 0.75, true)
            compare(layerLog.calls.length, 0)

            const big = makeCard({ card: { embeddedBigMode: true, x: 440 } })
            big.phone.isBigView = true
            big.controller.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            compare(layerLog.count("feedback.showFeedback"), 1)
        }

        function test_sharedPhoneFeedbackWarnsNothing() {
            failOnWarning(/.*/)
            const t = makeCard({ remote: true })
            t.controller.mappingFeedbackTriggered(1, 0.1, 0.2, 0.3, 0.4)
            t.controller.mouseLookFeedbackChanged(0.74, 0.5, 0.8, 0.55, true)
            t.controller.korvanCursorPositionChanged(0.25, 0.75, true)
            compare(layerLog.names(), ["feedback.showFeedback", "mapping.updateMouseLook",
                                       "feedback.showMouseLookPosition", "cursor.updateCursor"])
        }

        function test_pinchIndicatorSpokes_data() {
            return [
                { tag: "beside the centre", primary: Qt.point(100, 100), center: Qt.point(200, 100),
                  spoke: [117, 99, 56, 0] },
                { tag: "on the centre", primary: Qt.point(200, 100), center: Qt.point(200, 100),
                  spoke: [200, 99, 0, 0] }
            ]
        }

        function test_pinchIndicatorSpokes(data) {
            const t = makeCard({ layers: false })
            const indicator = t.stack.pinchIndicator
            verify(!indicator.visible)
            t.area.pinchCenter = data.center
            t.area.pinchPrimaryPoint = data.primary
            t.area.pinchGestureActive = true
            verify(indicator.visible)
            const spoke = findChild(indicator, "primarySpoke")
            fuzzyCompare(spoke.x, data.spoke[0], 1e-6)
            fuzzyCompare(spoke.y, data.spoke[1], 1e-6)
            fuzzyCompare(spoke.width, data.spoke[2], 1e-6)
            fuzzyCompare(spoke.rotation, data.spoke[3], 1e-6)
            const secondary = findChild(indicator, "secondarySpoke")
            for (const value of [secondary.x, secondary.y, secondary.width, secondary.rotation])
                verify(isFinite(value), "no NaN in the second spoke")
            const finger = findChild(indicator, "primaryFinger")
            compare(Qt.point(finger.x + 17, finger.y + 17), data.primary)
            t.area.pinchGestureActive = false
            verify(!indicator.visible)
        }

        function test_hidingResetsInOrder() {
            const t = makeCard({ card: { shortcutTargetTracker: createTemporaryObject(trackerComponent, scene) } })
            t.card.keyMappingOverlayVisible = true
            t.area.forceActiveFocus()
            t.area.resumeRecenterArmed = true
            layerLog.clear()
            t.card.visible = false
            verify(!t.area.focus)
            verify(!t.area.resumeRecenterArmed)
            verify(!t.card.keyMappingOverlayVisible)
            const names = layerLog.names()
            const order = ["feedback.clearFeedback", "stick.resetRuntimeState", "hud.resetRuntimeState",
                           "cursor.resetCursor"]
            compare(names.filter(function(n) { return order.indexOf(n) >= 0 }), order)
            compare(names[names.length - 1], "tracker.clear")
            verify(names.indexOf("cursor.resetCursor") < names.lastIndexOf("tracker.clear"))
            t.card.visible = true
            verify(!t.card.keyMappingOverlayVisible, "showing again restores nothing")
        }

        function test_screenshotOfACardPinching() {
            const t = makeCard({ card: { x: 20, y: 20 } })
            tryVerify(function() { return t.card.inputEnabled })
            const video = t.card.videoRenderer
            mouseMove(video, 150, 260)
            mousePress(video, 150, 260, Qt.LeftButton, Qt.ControlModifier)
            verify(t.area.pinchGestureActive)
            verify(t.stack.pinchIndicator.visible)
            waitForRendering(t.card)
            const image = grabImage(t.card)
            compare(image.width, Math.round(t.card.width))
            // Kept for the eye: the pinch indicator over the card's video.
            image.save(InputTestSupport.outputDir + "/card_pinch_indicator.png")
            mouseRelease(video, 150, 260, Qt.LeftButton, Qt.ControlModifier)
        }
    }
}
