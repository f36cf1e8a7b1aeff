import QtQuick
import QtTest
import Korvan
import KorvanTest

// Release Mouse on the phone input area: toggles and bindings, the state
// shared with the phone's other views through the phone object, the binding
// let-go that brings Mouse Look back, and the runtime refresh on profile and
// layer changes.
Item {
    id: scene
    width: 1000
    height: 700

    ManualCardClock { id: clock }
    PointerClaims { id: claims }

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component { id: adapterComponent; RecordingAdapter {} }
    Component { id: profileComponent; KeyMapProfileDouble {} }
    Component { id: phoneComponent; RecordingPhone {} }
    Component {
        id: areaComponent
        DeviceInputArea { anchors.fill: undefined }
    }
    // A phone of a received shared group: no Release Mouse values at all.
    Component {
        id: sharedPhoneComponent
        QtObject {
            property bool running: true
            property var controller: null
            property var currentKeyMappingProfile: null
        }
    }
    Component {
        id: layerComponent
        QtObject {
            required property CallLog log
            function resetRuntimeState() { log.add("layer.resetRuntimeState", arguments) }
            function refreshLookSpeedBadgeFromProfile() { log.add("hud.refreshLookSpeedBadgeFromProfile", arguments) }
            function refreshMouseLookAnchorFromProfile() { log.add("hud.refreshMouseLookAnchorFromProfile", arguments) }
            function updateMouseLookSpeedMode() { log.add("hud.updateMouseLookSpeedMode", arguments) }
            function resetCursor() { log.add("cursor.resetCursor", arguments) }
        }
    }

    TestCase {
        name: "DeviceReleaseMouse"
        when: windowShown

        function makeArea(options) {
            options = options || {}
            const log = options.log || createTemporaryObject(logComponent, scene)
            const phone = options.phone || createTemporaryObject(phoneComponent, scene, {
                log: log,
                controller: createTemporaryObject(controllerComponent, scene, { log: log }),
                qtInputAdapter: createTemporaryObject(adapterComponent, scene, { log: log, claims: claims }),
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { mouseLook: true })
            })
            const layer = createTemporaryObject(layerComponent, scene, { log: log })
            const area = createTemporaryObject(areaComponent, scene, Object.assign({
                x: 0, y: 0, width: 400, height: 300, device: phone, clock: clock, windowActive: true,
                applicationState: Qt.ApplicationActive, keyMappingHudOverlay: layer,
                gamepadStickFeedbackOverlay: layer, korvanCursorOverlay: layer
            }, options.area || {}))
            verify(area)
            return { log: log, phone: phone, area: area, adapter: phone.qtInputAdapter, profile: phone.currentKeyMappingProfile }
        }

        function phoneState(phone) {
            return [phone.mouseLookReleaseModeEnabled, phone.mouseLookRuntimeEnabled,
                    Object.keys(phone.mouseLookReleaseArmedKeys || {}).sort(), phone.mouseLookPendingRenableKey]
        }

        function init() {
            mouseMove(scene, scene.width - 2, scene.height - 2)
        }

        function test_bindingReleasesAndItsLetGoRestoresMouseLook_data() {
            return [
                { tag: "plain key", binding: "keyboard:70:0", key: Qt.Key_F, modifiers: Qt.NoModifier },
                { tag: "Shift let go before the key", binding: "keyboard:70:33554432", key: Qt.Key_F,
                  modifiers: Qt.NoModifier },
                { tag: "binding on the Shift key", binding: "keyboard:16777248:33554432", key: Qt.Key_Shift,
                  modifiers: Qt.NoModifier }
            ]
        }

        function test_bindingReleasesAndItsLetGoRestoresMouseLook(data) {
            const t = makeArea()
            mouseMove(t.area, 200, 150)
            verify(t.area.mouseLookRelativeCaptureActive)
            const k = data.binding

            t.area.triggerReleaseMouseBindingMode(k)
            compare(phoneState(t.phone), [true, false, [k], ""])
            verify(!t.area.mouseLookRelativeCaptureActive)
            compare(t.log.last("adapter.stopMouseLookRelativeCapture").args, [true])
            compare(t.log.count("controller.releaseAllHeldMappings"), 1, "every held touch is lifted")

            // Released: a left click is a direct touch even with mouse mappings.
            mousePress(t.area, 100, 100, Qt.LeftButton)
            mouseRelease(t.area, 100, 100, Qt.LeftButton)
            compare(t.log.count("controller.handleMouseEventWithSize"), 2)
            compare(t.log.count("adapter.handleQtMouseEventWithSize"), 0)

            t.area.triggerReleaseMouseBindingMode(k)
            compare(phoneState(t.phone), [false, false, [], k])
            const startsBefore = t.log.count("adapter.startMouseLookRelativeCapture")
            mouseMove(t.area, 220, 150)
            compare(t.log.count("adapter.startMouseLookRelativeCapture"), startsBefore,
                    "no capture while the binding is held")

            t.area.forceActiveFocus()
            keyRelease(data.key, data.modifiers)
            compare(phoneState(t.phone), [false, true, [], ""])
            verify(t.log.count("adapter.startMouseLookRelativeCapture") > startsBefore, "capture restarts")
            verify(t.area.mouseLookRelativeCaptureActive)
        }

        function test_otherReleasesKeepMouseLookOff() {
            const t = makeArea()
            t.area.triggerReleaseMouseBindingMode("keyboard:70:0")
            t.area.triggerReleaseMouseBindingMode("keyboard:70:0")
            t.area.forceActiveFocus()
            keyRelease(Qt.Key_G)
            mouseClick(t.area, 50, 50, Qt.RightButton)
            compare(phoneState(t.phone), [false, false, [], "keyboard:70:0"])
        }

        function test_capturedButtonLetGoRestoresMouseLook() {
            const t = makeArea()
            t.area.triggerReleaseMouseBindingMode("mouse:4")
            t.area.triggerReleaseMouseBindingMode("mouse:4")
            t.adapter.mouseLookCapturedMouseButton(4, false)
            compare(phoneState(t.phone), [false, true, [], ""])
        }

        function test_emptyBindingIsTheLegacyKey() {
            const t = makeArea()
            t.area.triggerReleaseMouseBindingMode("")
            compare(phoneState(t.phone), [true, false, ["__legacy_release_mouse_binding__"], ""])
            t.area.triggerReleaseMouseBindingMode("mouse:5")
            compare(t.area.releaseMouseMappingArmedKeys["mouse:5"], true, "a second binding is only armed")
            t.area.triggerReleaseMouseBindingMode(undefined)
            compare(phoneState(t.phone), [false, false, [], "__legacy_release_mouse_binding__"])
        }

        function test_toggleSwitchesBackAtOnce() {
            const t = makeArea()
            mouseMove(t.area, 200, 150)
            t.area.toggleMouseReleaseMode()
            compare(phoneState(t.phone), [true, false, [], ""])
            t.area.toggleMouseReleaseMode()
            compare(phoneState(t.phone), [false, true, [], ""])
        }

        function test_fullScreenToggleReleasesTheCardAtOnce() {
            const card = makeArea()
            mouseMove(card.area, 200, 150)
            verify(card.area.mouseLookRelativeCaptureActive)
            const full = makeArea({ log: card.log, phone: card.phone,
                                    area: { x: 450, fullScreenHost: true, recordSource: "bigDeviceView" } })
            verify(!full.area.mouseReleaseModeEnabled)
            full.area.toggleMouseReleaseMode()
            verify(card.area.mouseReleaseModeEnabled)
            verify(!card.area.mouseLookRuntimeEnabled)
            verify(!card.area.mouseLookRelativeCaptureActive)

            // A view made later starts from the phone's state.
            const later = makeArea({ log: card.log, phone: card.phone, area: { y: 320 } })
            verify(later.area.mouseReleaseModeEnabled)
        }

        function test_layerChangeKeepsReleaseMouse() {
            const t = makeArea()
            t.area.triggerReleaseMouseBindingMode("keyboard:70:0")
            t.profile.activeLayerIndex = 1
            compare(phoneState(t.phone), [true, false, ["keyboard:70:0"], ""])
            verify(t.area.mouseReleaseModeEnabled)
            compare(t.log.count("cursor.resetCursor"), 1)
            compare(t.log.count("hud.refreshLookSpeedBadgeFromProfile"), 1)
        }

        function test_layerChangeResetsSpeedAndRecapturesNextTurn() {
            const t = makeArea()
            mouseMove(t.area, 200, 150)
            tryVerify(function() { return t.area.activeFocus })
            t.area.toggleMouseLookSpeedMode()
            verify(t.area.mouseLookHighSpeedMode)
            t.log.clear()
            t.profile.activeLayerIndex = 2
            verify(!t.area.mouseLookHighSpeedMode)
            compare(t.log.named("adapter.stopMouseLookRelativeCapture").map(function(c) { return c.args }), [[true]])
            compare(t.log.count("adapter.startMouseLookRelativeCapture"), 0, "not in the same turn")
            compare(t.log.last("hud.updateMouseLookSpeedMode").args, [false])
            tryVerify(function() { return t.area.mouseLookRelativeCaptureActive })
            fuzzyCompare(t.log.last("adapter.startMouseLookRelativeCapture").args[4], 1.15, 1e-9)
        }

        function test_mappingsChangedMidPinchLiftsEveryTouch() {
            const t = makeArea()
            t.profile.mouseLook = false
            mousePress(t.area, 100, 100, Qt.LeftButton, Qt.ControlModifier)
            verify(t.area.pinchGestureActive)
            t.profile.mappingsChanged()
            verify(!t.area.pinchGestureActive)
            verify(!t.area.isDragging)
            compare(t.log.count("controller.releaseAllHeldMappings"), 1)
            mouseRelease(t.area, 100, 100, Qt.LeftButton, Qt.ControlModifier)
        }

        function test_profileWithoutValuesReadsMouseLookOn() {
            const log = createTemporaryObject(logComponent, scene)
            const phone = createTemporaryObject(sharedPhoneComponent, scene, {
                controller: createTemporaryObject(controllerComponent, scene, { log: log }),
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { mouseLook: true })
            })
            const t = makeArea({ log: log, phone: phone })
            verify(t.area.mouseLookRuntimeEnabled)
            verify(!t.area.mouseReleaseModeEnabled)
            verify(t.area.shouldKeepMouseLookCaptured())
            mouseMove(t.area, 200, 150)
            mouseMove(t.area, 210, 150)
            compare(log.count("controller.handleMouseLookDeltaWithSize"), 1, "Mouse Look works on a shared phone")
            t.area.toggleMouseReleaseMode()
            verify(t.area.mouseReleaseModeEnabled, "the view keeps its own state")
            compare(phone.mouseLookReleaseModeEnabled, undefined)
        }
    }
}
