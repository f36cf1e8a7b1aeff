import QtQuick
import QtTest
import Korvan
import KorvanTest

// The phone input area on a real X server: a press reaching a real Controller
// through the real input adapter, Mouse Look captured through X11, the
// in-window path with real pointer warps under XTest motion, and the Phone
// Screen Pointer hold stopping the real pointer at the video's edge.
Item {
    id: scene
    width: 1000
    height: 900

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
    // A running phone whose controller and adapter are given.
    Component {
        id: proxyPhoneComponent
        QtObject {
            property bool running: true
            property var controller: null
            property var qtInputAdapter: null
            property var currentKeyMappingProfile: null
        }
    }
    Component {
        id: settingsComponent
        QtObject {
            property bool phoneCursorEnabled: true
            property bool customPointerEnabled: false
            function setPhoneCursorEnabled(enabled) { phoneCursorEnabled = enabled }
        }
    }

    TestCase {
        name: "DeviceInputX11"
        when: windowShown

        function initTestCase() {
            verify(InputTestSupport.onX11, "runs on the xcb platform")
        }

        function init() {
            const corner = scene.mapToGlobal(scene.width - 5, scene.height - 5)
            InputTestSupport.moveMouseTo(corner.x, corner.y)
            tryVerify(function() {
                const p = InputTestSupport.pointerPosition()
                return p.x === Math.round(corner.x) && p.y === Math.round(corner.y)
            }, 5000, "pointer " + InputTestSupport.pointerPosition() + " corner " + corner)
        }

        function pointerInto(area, x, y) {
            const global = area.mapToGlobal(x, y)
            InputTestSupport.moveMouseTo(global.x, global.y)
            tryVerify(function() { return area.containsMouse }, InputTestSupport.scaledMs(5000))
        }

        function test_pressReachesARealControllerScaledToTheFrame() {
            const phone = InputTestSupport.linkedPhone("x11-press", 1080, 2340)
            verify(phone)
            const proxy = createTemporaryObject(proxyPhoneComponent, scene, {
                controller: phone.controller, qtInputAdapter: phone.qtInputAdapter
            })
            const area = createTemporaryObject(areaComponent, scene, { width: 540, height: 1170, device: proxy })
            mousePress(area, 100, 200, Qt.LeftButton)
            tryVerify(function() { return InputTestSupport.touches(phone).length >= 1 }, InputTestSupport.scaledMs(5000))
            const touch = InputTestSupport.touches(phone)[0]
            compare([touch.action, touch.x, touch.y, touch.width, touch.height], [0, 200, 400, 1080, 2340])
            mouseRelease(area, 100, 200, Qt.LeftButton)
            tryVerify(function() {
                const all = InputTestSupport.touches(phone)
                return all.length >= 2 && all[all.length - 1].action === 1
            }, InputTestSupport.scaledMs(5000))
        }

        function test_mouseLookCapturesThroughX11() {
            const phone = InputTestSupport.linkedPhone("x11-look", 1080, 2400)
            verify(phone)
            const proxy = createTemporaryObject(proxyPhoneComponent, scene, {
                controller: phone.controller, qtInputAdapter: phone.qtInputAdapter,
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { mouseLook: true })
            })
            const area = createTemporaryObject(areaComponent, scene, { width: 400, height: 300, device: proxy })
            pointerInto(area, 200, 150)
            tryVerify(function() { return area.mouseLookRelativeCaptureActive }, InputTestSupport.scaledMs(5000))
            verify(phone.qtInputAdapter.mouseLookRelativeCaptureActive)

            const deadline = Date.now() + InputTestSupport.scaledMs(5000)
            while (InputTestSupport.touches(phone).length < 2 && Date.now() < deadline) {
                InputTestSupport.moveMouseBy(4, 0)
                wait(10)
            }
            const touches = InputTestSupport.touches(phone)
            verify(touches.length >= 2, "the look finger went down and moved")
            compare(touches[0].action, 0)
            verify(Math.abs(touches[0].x - 0.74 * 1080) < 60, "down at the mapping's centre: " + touches[0].x)
            compare(touches[1].action, 2)
            verify(touches[1].x > touches[0].x, "moved right")

            area.releaseMouseLook("test")
            verify(!area.mouseLookRelativeCaptureActive)
            verify(!phone.qtInputAdapter.mouseLookRelativeCaptureActive)
            // The pointer still over the card may start it again; the card's end gives it back.
            area.destroy()
            tryVerify(function() { return !phone.qtInputAdapter.mouseLookRelativeCaptureActive })
        }

        function test_inWindowSweepRightGivesOnlyPositiveDeltas() {
            const log = createTemporaryObject(logComponent, scene)
            const phone = createTemporaryObject(phoneComponent, scene, {
                log: log,
                controller: createTemporaryObject(controllerComponent, scene, { log: log }),
                qtInputAdapter: createTemporaryObject(adapterComponent, scene,
                                                      { log: log, claims: claims, captureResult: false,
                                                        realWarps: true }),
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { mouseLook: true })
            })
            const area = createTemporaryObject(areaComponent, scene, { width: 400, height: 300, device: phone })
            pointerInto(area, 200, 150)
            tryVerify(function() { return area.mouseLookPrimed })

            const end = Date.now() + 2000
            while (Date.now() < end) {
                InputTestSupport.moveMouseBy(6, 0)
                wait(8)
            }
            const deltas = log.named("controller.handleMouseLookDeltaWithSize").map(function(c) { return c.args[0] })
            verify(deltas.length >= 20, "deltas sent: " + deltas.length)
            verify(log.count("adapter.moveCursorToGlobal") >= 2, "the pointer was warped back")
            const wrong = deltas.filter(function(dx) { return !(dx > 0) })
            compare(wrong, [], "every camera delta points right")
        }

        function test_phonePointerHoldStopsAtTheVideosEdge() {
            const phone = InputTestSupport.linkedPhone("x11-pointer", 1080, 2400)
            verify(phone)
            const log = createTemporaryObject(logComponent, scene)
            const proxy = createTemporaryObject(proxyPhoneComponent, scene, {
                controller: createTemporaryObject(controllerComponent, scene, { log: log }),
                qtInputAdapter: phone.qtInputAdapter
            })
            const area = createTemporaryObject(areaComponent, scene, {
                width: 400, height: 300, device: proxy, windowActive: true,
                gameAssistantSettings: createTemporaryObject(settingsComponent, scene)
            })
            pointerInto(area, 200, 150)
            verify(area.phoneCursorConfineArmed)
            const left = Math.round(area.mapToGlobal(0, 0).x)
            for (let i = 0; i < 30; ++i) {
                InputTestSupport.moveMouseBy(25, 0)
                wait(10)
            }
            tryVerify(function() { return InputTestSupport.pointerPosition().x === left + 400 - 1 },
                      InputTestSupport.scaledMs(5000), "the pointer stops at the last column inside")
            verify(area.phoneCursorConfineArmed)
            const shown = log.last("controller.showPhoneCursor")
            verify(shown.args[0] < 1 && shown.args[0] > 0.99, "the phone's pointer at the right edge: " + shown.args[0])

            area.gameAssistantSettings.setPhoneCursorEnabled(false)
            tryVerify(function() { return !area.phoneCursorConfineArmed })
            compare(log.count("controller.destroyPhoneCursor"), 1)
        }
    }
}
