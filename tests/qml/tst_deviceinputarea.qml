import QtQuick
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/DeviceInputRules.js" as InputRules
import "qrc:/Korvan/KeyMappingBindingKeys.js" as BindingKeys

// The phone input area with recording doubles in place of the phone, its
// controller, input adapter, group and profile, and a clock the test moves:
// forwarding order, the drag throttle, the wheel, pinch, Mouse Look capture
// and its in-window path, the speed toggle, focus loss and resume, and the
// Phone Screen Pointer.
Item {
    id: scene
    width: 1300
    height: 1250

    ManualCardClock { id: clock }
    PointerClaims { id: claims }

    // Wheel steps that the input area leaves unaccepted land here.
    MouseArea {
        id: wheelCatcher
        anchors.fill: parent
        z: -1
        property int wheels: 0
        onWheel: function(wheel) { wheels += 1 }
    }

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component { id: remoteControllerComponent; RemoteControllerDouble {} }
    Component { id: adapterComponent; RecordingAdapter {} }
    Component { id: profileComponent; KeyMapProfileDouble {} }
    Component { id: phoneComponent; RecordingPhone {} }
    Component { id: sharedGroupComponent; SharedGroupDouble {} }
    Component { id: localGroupComponent; QtObject { property bool groupControlMode: true } }
    Component {
        id: areaComponent
        DeviceInputArea { anchors.fill: undefined }
    }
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
        id: hudComponent
        QtObject {
            required property CallLog log
            function updateMouseLookSpeedMode() { log.add("hud.updateMouseLookSpeedMode", arguments) }
        }
    }
    Component {
        id: settingsComponent
        QtObject {
            property bool phoneCursorEnabled: false
            property bool customPointerEnabled: false
            property string stored: ""
            function setPhoneCursorEnabled(enabled) {
                phoneCursorEnabled = enabled
                stored = enabled ? "true" : "false"
            }
        }
    }
    Component {
        id: shortcutUtilsComponent
        QtObject {
            function defaultShortcutFor(key) { return key === "shortcut_toggle_phone_cursor" ? "F8" : "" }
            function eventToPortableSequence(event) {
                return event.key === Qt.Key_F8 && !event.modifiers ? "F8" : "Other"
            }
            function normalizePortableSequence(sequence) { return String(sequence).trim() }
        }
    }
    Component {
        id: trackerComponent
        QtObject {
            property string shortcutTogglePhoneCursor: "F8"
            property bool blocked: false
            function isShortcutBlockedByActiveKeymap(sequence) { return blocked }
        }
    }

    TestCase {
        name: "DeviceInputArea"
        when: windowShown

        readonly property var consumerCalls: ["group.handleGroupMouseEventWithSize",
                                              "controller.handleMouseEventWithSize",
                                              "adapter.handleQtMouseEventWithSize"]

        // A phone with a controller, an adapter (unless `noAdapter`) and a
        // profile, and an input area over it at (0, 0).
        function makeArea(options) {
            options = options || {}
            const log = createTemporaryObject(logComponent, scene)
            const controller = createTemporaryObject(options.remote ? remoteControllerComponent : controllerComponent,
                                                     scene, { log: log })
            const adapter = options.noAdapter ? null
                          : createTemporaryObject(adapterComponent, scene,
                                                  Object.assign({ log: log, claims: claims }, options.adapter || {}))
            const profile = createTemporaryObject(profileComponent, scene, options.profile || {})
            const phone = createTemporaryObject(phoneComponent, scene, {
                log: log, controller: controller, qtInputAdapter: adapter, currentKeyMappingProfile: profile
            })
            const hud = createTemporaryObject(hudComponent, scene, { log: log })
            const area = createTemporaryObject(areaComponent, scene, Object.assign({
                x: 0, y: 0, width: 540, height: 1170, device: phone, clock: clock, windowActive: true,
                applicationState: Qt.ApplicationActive, keyMappingHudOverlay: hud
            }, options.area || {}))
            verify(area)
            // Window and application activity set on creation schedule their
            // restore attempts for the next turn; let them run first.
            wait(0)
            return { log: log, controller: controller, adapter: adapter, profile: profile, phone: phone, area: area }
        }

        function fuzzyArgs(actual, expected, label) {
            compare(actual.length, expected.length, label + ": argument count")
            for (let i = 0; i < expected.length; ++i) {
                if (typeof expected[i] === "number")
                    fuzzyCompare(actual[i], expected[i], 0.0002, label + ": argument " + i)
                else
                    compare(actual[i], expected[i], label + ": argument " + i)
            }
        }

        function init() {
            mouseMove(scene, scene.width - 2, scene.height - 2)
            clock.setNowMs(100000)
            wheelCatcher.wheels = 0
        }

        // ---- Forwarding

        function test_pressGoesToExactlyOneConsumer_data() {
            return [
                { tag: "shared group under group control", group: "shared", control: true, release: false,
                  expected: "group.handleGroupMouseEventWithSize", args: [100, 200, 2, 1, 1, 540, 1170] },
                { tag: "Release Mouse with the left button", group: "", control: false, release: true,
                  expected: "controller.handleMouseEventWithSize", args: [2, 100, 200, 1, 1, 540, 1170] },
                { tag: "input adapter", group: "", control: false, release: false,
                  expected: "adapter.handleQtMouseEventWithSize", args: [2, 100, 200, 1, 1, 540, 1170] },
                { tag: "no input adapter", group: "", control: false, release: false, noAdapter: true,
                  expected: "controller.handleMouseEventWithSize", args: [2, 100, 200, 1, 1, 540, 1170] },
                { tag: "local group under group control", group: "local", control: true, release: false,
                  expected: "adapter.handleQtMouseEventWithSize", args: [2, 100, 200, 1, 1, 540, 1170] }
            ]
        }

        function test_pressGoesToExactlyOneConsumer(data) {
            const t = makeArea({ noAdapter: data.noAdapter === true })
            if (data.group === "shared")
                t.area.controlGroup = createTemporaryObject(sharedGroupComponent, scene, { log: t.log })
            else if (data.group === "local")
                t.area.controlGroup = createTemporaryObject(localGroupComponent, scene)
            t.area.groupControlActive = data.control
            t.area.mouseReleaseModeEnabled = data.release
            mousePress(t.area, 100, 200, Qt.LeftButton)

            const record = t.log.last("device.recordLocalMouseEvent")
            verify(record, "the press was recorded")
            fuzzyArgs(record.args, [2, 100 / 540, 200 / 1170, 1, 1, 0, "deviceView"], "record")
            fuzzyCompare(record.args[1], 0.1852, 0.0001)
            fuzzyCompare(record.args[2], 0.1709, 0.0001)

            const consumers = t.log.calls.filter(function(call) { return consumerCalls.indexOf(call.name) >= 0 })
            compare(consumers.length, 1, JSON.stringify(t.log.names()))
            compare(consumers[0].name, data.expected)
            fuzzyArgs(consumers[0].args, data.args, data.expected)
            verify(t.log.names().indexOf("device.recordLocalMouseEvent")
                   < t.log.names().indexOf(data.expected), "recorded before it is forwarded")
            mouseRelease(t.area, 100, 200, Qt.LeftButton)
        }

        function test_recordSourceComesFromTheHost() {
            const t = makeArea({ area: { recordSource: "bigDeviceView" } })
            mousePress(t.area, 10, 10, Qt.LeftButton)
            mouseRelease(t.area, 10, 10, Qt.LeftButton)
            compare(t.log.last("device.recordLocalMouseEvent").args[6], "bigDeviceView")
        }

        function test_dragMovesAreThrottledOnTheCardClock() {
            const t = makeArea()
            mousePress(t.area, 50, 50, Qt.LeftButton)
            const sent = function() {
                return t.log.named("adapter.handleQtMouseEventWithSize").filter(function(c) { return c.args[0] === 5 })
            }
            const start = clock.nowMs()
            const steps = [[0, 60], [30, 70], [48, 80], [50, 90]]
            for (const [offset, x] of steps) {
                clock.setNowMs(start + offset)
                mouseMove(t.area, x, 50, -1, Qt.LeftButton)
            }
            compare(sent().map(function(c) { return c.args[1] }), [60, 90])
            mouseRelease(t.area, 90, 50, Qt.LeftButton)
        }

        function test_wheel_data() {
            return [
                { tag: "adapter takes it", control: false, fullScreen: false, adapterCalls: 1, caught: 0 },
                { tag: "adapter refuses it", control: false, fullScreen: false, adapterCalls: 1, caught: 1,
                  wheelResult: false },
                { tag: "group control", control: true, fullScreen: false, adapterCalls: 0, caught: 1 },
                { tag: "full-screen host", control: false, fullScreen: true, adapterCalls: 1, caught: 0 }
            ]
        }

        function test_wheel(data) {
            const t = makeArea({ adapter: { wheelResult: data.wheelResult !== false },
                                 area: { fullScreenHost: data.fullScreen } })
            t.area.groupControlActive = data.control
            mouseWheel(t.area, 30, 40, 0, 120)
            compare(t.log.count("adapter.handleQtWheelEventWithSize"), data.adapterCalls)
            compare(wheelCatcher.wheels, data.caught, "unaccepted steps go on below the card")
            if (data.adapterCalls > 0)
                fuzzyArgs(t.log.last("adapter.handleQtWheelEventWithSize").args, [30, 40, 0, 120, 0, 540, 1170],
                          "wheel")
            // Wheel mappings convert with the stored view size, so the full-screen
            // window reports it before every step.
            const names = t.log.names()
            if (data.fullScreen)
                verify(names.indexOf("device.setShowSize") >= 0
                       && names.indexOf("device.setShowSize") < names.indexOf("adapter.handleQtWheelEventWithSize"))
            else
                compare(t.log.count("device.setShowSize"), 0)
        }

        // ---- Pinch

        function test_pinchWithControl() {
            const t = makeArea({ area: { x: 100, y: 100, width: 400, height: 300 } })
            mousePress(t.area, 50, 60, Qt.LeftButton, Qt.ControlModifier)
            verify(t.area.pinchGestureActive)
            fuzzyArgs(t.log.last("adapter.handleQtPinchAction").args, [2, 50, 60, 200, 150, 1, 1, 400, 300], "begin")
            fuzzyArgs(t.log.last("device.recordLocalPinchEvent").args,
                      [2, 0.125, 0.2, 0.5, 0.5, 1, 1, Qt.ControlModifier, "deviceView"], "record")

            clock.advance(100)
            mouseMove(t.area, -50, 400, -1, Qt.LeftButton, Qt.ControlModifier)
            compare(t.area.pinchPrimaryPoint, Qt.point(0, 300))
            compare(t.area.mirroredPoint(t.area.pinchPrimaryPoint), Qt.point(400, 0))
            fuzzyArgs(t.log.last("adapter.handleQtPinchAction").args, [5, 0, 300, 200, 150, 0, 1, 400, 300], "move")
            compare(t.log.count("controller.releaseAllHeldMappings"), 0, "leaving mid-pinch lifts nothing")

            mouseRelease(t.area, -50, 400, Qt.LeftButton, Qt.ControlModifier)
            compare(t.log.last("adapter.handleQtPinchAction").args[0], 3)
            verify(t.log.count("controller.releaseAllHeldMappings") >= 1, "let go outside: the card is left")
            verify(!t.area.focus)
            verify(!t.area.pinchGestureActive)
            compare(t.log.count("adapter.handleQtMouseEventWithSize"), 0)
        }

        function test_pinchWithoutAdapterUsesTheController() {
            const t = makeArea({ noAdapter: true, area: { width: 400, height: 300 } })
            mousePress(t.area, 50, 60, Qt.LeftButton, Qt.ControlModifier)
            clock.advance(100)
            mouseMove(t.area, 60, 60, -1, Qt.LeftButton, Qt.ControlModifier)
            mouseRelease(t.area, 60, 60, Qt.LeftButton, Qt.ControlModifier)
            compare(t.log.names().filter(function(n) { return n.indexOf("PinchGesture") >= 0 }),
                    ["controller.beginPinchGestureWithSize", "controller.updatePinchGestureWithSize",
                     "controller.endPinchGestureWithSize"])
        }

        function test_pinchModifier_data() {
            const ctrl = Qt.ControlModifier
            const meta = Qt.MetaModifier
            return [
                { tag: "Control, nothing mapped", os: "linux", mapped: [], press: ctrl, pinch: true },
                { tag: "Control mapped", os: "linux", mapped: [ctrl], press: ctrl, pinch: false },
                { tag: "Meta, Control mapped", os: "linux", mapped: [ctrl], press: meta, pinch: true },
                { tag: "macOS Meta, nothing mapped", os: "osx", mapped: [], press: meta, pinch: true },
                { tag: "macOS Control, Meta mapped", os: "osx", mapped: [meta], press: ctrl, pinch: false },
                { tag: "macOS Meta, Control mapped", os: "macos", mapped: [ctrl], press: meta, pinch: false }
            ]
        }

        function test_pinchModifier(data) {
            const t = makeArea({ profile: { mappedModifiers: data.mapped },
                                 area: { width: 400, height: 300, platformOs: data.os } })
            mousePress(t.area, 50, 60, Qt.LeftButton, data.press)
            compare(t.area.pinchGestureActive, data.pinch)
            compare(t.log.count("adapter.handleQtPinchAction"), data.pinch ? 1 : 0)
            compare(t.log.count("adapter.handleQtMouseEventWithSize"), data.pinch ? 0 : 1)
            mouseRelease(t.area, 50, 60, Qt.LeftButton, data.press)
        }

        // The preview follows the modifiers of the last key event on the area.
        function test_pinchPreviewFollowsTheModifierKeys() {
            const t = makeArea({ area: { width: 400, height: 300 } })
            mouseMove(t.area, 100, 120)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_A, Qt.ControlModifier)
            verify(t.area.pinchPreviewActive)
            compare(t.area.pinchPrimaryPoint, Qt.point(100, 120))
            mouseMove(t.area, 130, 90)
            compare(t.area.pinchPrimaryPoint, Qt.point(130, 90))
            keyRelease(Qt.Key_A, Qt.NoModifier)
            verify(!t.area.pinchPreviewActive)
        }

        // ---- Keys

        function test_keysGoToTheAdapterAfterRecording() {
            const t = makeArea()
            mouseMove(t.area, 100, 100)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_W)
            keyRelease(Qt.Key_W)
            const keys = t.log.named("adapter.handleQtKeyEvent")
            compare(keys.length, 2)
            compare(keys[0].args.slice(0, 3), [6, Qt.Key_W, 0])
            compare(keys[1].args.slice(0, 3), [7, Qt.Key_W, 0])
            compare(t.log.count("device.recordLocalKeyEvent"), 2)
            t.area.inputEnabled = false
            keyPress(Qt.Key_W)
            compare(t.log.count("adapter.handleQtKeyEvent"), 2, "a card without input drops key presses")
        }

        function test_keyHookRunsFirst() {
            const t = makeArea()
            const seen = []
            t.area.keyHook = function(event) {
                seen.push(event.key)
                return event.key === Qt.Key_F11
            }
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F11)
            keyPress(Qt.Key_A)
            compare(seen, [Qt.Key_F11, Qt.Key_A])
            compare(t.log.named("adapter.handleQtKeyEvent").map(function(c) { return c.args[1] }), [Qt.Key_A])
        }

        // A shared group's controller has no phone pointer: leaving the card
        // must still lift every held touch and give up the keyboard.
        function test_exitWithoutPhonePointerStillReleases() {
            const t = makeArea({ remote: true, noAdapter: true, area: { width: 400, height: 300 } })
            mouseMove(t.area, 100, 100)
            tryVerify(function() { return t.area.activeFocus })
            mouseMove(scene, 1000, 1000)
            verify(t.log.count("controller.releaseAllHeldMappings") >= 1)
            verify(!t.area.focus)
        }

        // ---- Mouse Look through the adapter's capture

        function test_mouseLookCaptureStartsOnEntering() {
            const t = makeArea({ profile: { mouseLook: true, mouseLookData: {} }, area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            const start = t.log.last("adapter.startMouseLookRelativeCapture")
            verify(start, "capture asked for")
            const origin = t.area.mapToGlobal(0, 0)
            fuzzyArgs(start.args, [400, 300, 0.74, 0.5, 1.15, origin.x, origin.y, 400, 300], "start")
            verify(t.area.mouseLookRelativeCaptureActive)
            compare(t.area.cursorShape, Qt.BlankCursor)
            verify(t.adapter.hasPointerRestoreClaim(t.area.resumeRecenterClaimId))

            t.area.toggleMouseLookSpeedMode()
            fuzzyCompare(t.log.last("adapter.startMouseLookRelativeCapture").args[4], 2.0909, 0.0001)
            compare(t.log.last("hud.updateMouseLookSpeedMode").args, [true])
        }

        function test_aViewThatGoesGivesThePointerBack() {
            const t = makeArea({ profile: { mouseLook: true }, area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            verify(t.area.mouseLookRelativeCaptureActive)
            t.area.destroy()
            tryVerify(function() { return !t.adapter.mouseLookRelativeCaptureActive })
            compare(t.log.last("adapter.stopMouseLookRelativeCapture").args, [true])
            compare(claims.owner, null)
        }

        function test_noMouseLookMappingCapturesNothing() {
            const t = makeArea({ area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            mouseMove(t.area, 220, 150)
            compare(t.log.count("adapter.startMouseLookRelativeCapture"), 0)
            compare(t.log.count("controller.handleMouseLookDeltaWithSize"), 0)
            compare(t.area.cursorShape, Qt.ArrowCursor)
        }

        function test_sensitivityAndCentreFromTheMappingData_data() {
            return [
                { tag: "defaults", data: {}, low: 1.15, high: 1.15 / 0.55 },
                { tag: "own low", data: { sensitivity: 2 }, low: 2, high: 2 / 0.55 },
                { tag: "own high", data: { sensitivity: 1, highSensitivity: 3 }, low: 1, high: 3 },
                { tag: "high below low", data: { sensitivity: 2, highSensitivity: 1 }, low: 2, high: 2 }
            ]
        }

        function test_sensitivityAndCentreFromTheMappingData(data) {
            fuzzyCompare(InputRules.sensitivity(data.data, false), data.low, 1e-9)
            fuzzyCompare(InputRules.sensitivity(data.data, true), data.high, 1e-9)
            compare(InputRules.centerXOf(data.data), 0.74)
            compare(InputRules.centerYOf({ centerY: 0.3 }), 0.3)
        }

        // ---- Mouse Look without capture: the in-window path

        function test_inWindowPathPrimesWarpsAndSuppressesEchoes() {
            const t = makeArea({ profile: { mouseLook: true }, adapter: { captureResult: false },
                                 area: { width: 400, height: 300 } })
            const deltas = function() { return t.log.named("controller.handleMouseLookDeltaWithSize") }
            mouseMove(t.area, 200, 150)
            compare(deltas().length, 0, "the first motion only primes")
            verify(t.area.mouseLookPrimed)
            mouseMove(t.area, 210, 152)
            compare(deltas().length, 1)
            fuzzyArgs(deltas()[0].args, [10, 2, 400, 300, 0.74, 0.5, 1.15], "delta")

            // Into the 24-px band: the delta goes out, then the pointer is warped.
            mouseMove(t.area, 377, 152)
            compare(deltas().length, 2)
            const centre = t.area.mapToGlobal(200, 150)
            fuzzyArgs(t.log.last("adapter.moveCursorToGlobal").args, [centre.x, centre.y], "warp")
            verify(t.area.mouseLookCursorWarpPending)
            mouseMove(t.area, 200, 150)
            compare(deltas().length, 2, "the warp's own motion is swallowed")
            verify(!t.area.mouseLookCursorWarpPending)

            clock.advance(100)
            mouseMove(t.area, 297, 150)
            compare(deltas().length, 2, "a 97-px jump by the centre within 250 ms is the warp's echo")
            mouseMove(t.area, 201, 150)
            compare(deltas().length, 3, "96 px is the user's")
            fuzzyCompare(deltas()[2].args[0], -96, 1e-9)

            clock.advance(300)
            mouseMove(t.area, 300, 150)
            compare(deltas().length, 4, "after 250 ms a large jump is motion again")
        }

        // Without a window system to capture through, the real adapter refuses
        // and the in-window path turns the camera on its own.
        function test_realAdapterRefusesAndTheInWindowPathCarriesMouseLook() {
            const phone = InputTestSupport.linkedPhone("offscreen-look", 1080, 2400)
            verify(phone)
            const proxy = createTemporaryObject(proxyPhoneComponent, scene, {
                controller: phone.controller, qtInputAdapter: phone.qtInputAdapter,
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { mouseLook: true })
            })
            const area = createTemporaryObject(areaComponent, scene, {
                width: 400, height: 300, device: proxy, clock: clock, windowActive: true
            })
            mouseMove(area, 200, 150)
            mouseMove(area, 240, 150)
            verify(!area.mouseLookRelativeCaptureActive)
            verify(!phone.qtInputAdapter.mouseLookRelativeCaptureActive)
            tryVerify(function() { return InputTestSupport.touches(phone).length >= 2 },
                      InputTestSupport.scaledMs(5000))
            const touches = InputTestSupport.touches(phone)
            compare(touches[0].action, 0)
            compare(touches[1].action, 2)
            verify(touches[1].x > touches[0].x, "the camera turned right")
            area.releaseMouseLook("test")
            tryVerify(function() {
                const all = InputTestSupport.touches(phone)
                return all[all.length - 1].action === 1
            }, InputTestSupport.scaledMs(5000))
        }

        function test_bandsScaleWithTheView() {
            fuzzyCompare(InputRules.edgeMargin(1080, 1920), 86.4, 1e-9)
            fuzzyCompare(InputRules.edgeMargin(400, 300), 24, 1e-9)
            verify(InputRules.nearEdge({ x: 86.3, y: 960 }, 1080, 1920))
            verify(!InputRules.nearEdge({ x: 86.5, y: 960 }, 1080, 1920))
            const centre = { x: 540, y: 960 }
            verify(!InputRules.isWarpEcho({ x: 842.4, y: 960 }, centre, 302.4, 0, 1080, 1920, 10, true))
            verify(InputRules.isWarpEcho({ x: 842.5, y: 960 }, centre, 302.5, 0, 1080, 1920, 10, true))
            const onRim = { x: 540, y: 960 + 172.8 }
            const beyond = { x: 540, y: 960 + 172.9 }
            verify(InputRules.isWarpEcho(onRim, { x: 540, y: 960 + 172.8 + 400 }, 0, -400, 1080, 1920, 10, true))
            verify(!InputRules.isWarpEcho(beyond, { x: 540, y: 960 + 172.9 + 400 }, 0, -400, 1080, 1920, 10, true))
            verify(InputRules.isWarpEcho(onRim, centre, 400, 0, 1080, 1920, 250, true), "250 ms itself counts")
            verify(!InputRules.isWarpEcho(onRim, centre, 400, 0, 1080, 1920, 251, true))
            verify(!InputRules.isWarpEcho(onRim, centre, 400, 0, 1080, 1920, 10, false))
        }

        function test_groupControlSendsCameraDeltasToTheSharedGroup() {
            const t = makeArea({ profile: { mouseLook: true }, adapter: { captureResult: false },
                                 area: { width: 400, height: 300 } })
            t.area.controlGroup = createTemporaryObject(sharedGroupComponent, scene, { log: t.log })
            t.area.groupControlActive = true
            mouseMove(t.area, 200, 150)
            mouseMove(t.area, 205, 150)
            compare(t.log.count("group.handleGroupMouseLookDeltaWithSize"), 1)
            compare(t.log.count("controller.handleMouseLookDeltaWithSize"), 0)
        }

        // ---- Speed toggle

        function test_speedToggleButtonTogglesOnceAndItsReleaseReachesNoPhone() {
            const t = makeArea({ profile: { mouseLook: true, mouseLookData: { speedToggleButton: 2 } },
                                 area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            verify(t.area.mouseLookRelativeCaptureActive)
            mousePress(t.area, 200, 150, Qt.RightButton)
            clock.advance(10)
            t.adapter.mouseLookCapturedMouseButton(2, true)
            verify(t.area.mouseLookHighSpeedMode)
            compare(t.log.count("hud.updateMouseLookSpeedMode"), 1, "seen twice within 80 ms, toggled once")

            mouseRelease(t.area, 200, 150, Qt.RightButton)
            t.adapter.mouseLookCapturedMouseButton(2, false)
            compare(t.log.count("adapter.handleQtMouseEventWithSize"), 0)
            compare(t.log.count("controller.handleMouseEventWithSize"), 0)
            compare(t.log.count("controller.handleMouseButtonMapping"), 0)

            clock.advance(100)
            mousePress(t.area, 200, 150, Qt.RightButton)
            mouseRelease(t.area, 200, 150, Qt.RightButton)
            verify(!t.area.mouseLookHighSpeedMode)
            compare(t.log.count("hud.updateMouseLookSpeedMode"), 2)
        }

        function test_capturedButtonsGoToKeyMappingOnly() {
            const t = makeArea({ profile: { mouseLook: true }, area: { width: 400, height: 300 } })
            t.area.startMouseLookRelativeCapture("test")
            verify(t.area.mouseLookRelativeCaptureActive)
            verify(!t.area.containsMouse)
            t.adapter.mouseLookCapturedMouseButton(1, true)
            t.adapter.mouseLookCapturedMouseButton(1, false)
            compare(t.log.named("controller.handleMouseButtonMapping").map(function(c) { return c.args }),
                    [[1, true], [1, false]])
            compare(t.log.count("controller.handleMouseEventWithSize"), 0)
        }

        // ---- Focus loss and resume

        function test_appInactiveKeepsCaptureFor320Ms() {
            const t = makeArea({ profile: { mouseLook: true }, area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            verify(t.area.mouseLookRelativeCaptureActive)
            const lostAt = Date.now()
            t.area.applicationState = Qt.ApplicationInactive
            verify(t.area.mouseLookRelativeCaptureActive, "kept for now")
            compare(t.log.count("adapter.stopMouseLookRelativeCapture"), 0)
            tryVerify(function() { return t.log.count("adapter.stopMouseLookRelativeCapture") === 1 },
                      InputTestSupport.scaledMs(3000))
            compare(t.log.last("adapter.stopMouseLookRelativeCapture").args, [true])
            verify(Date.now() - lostAt >= 300, "not before the 320 ms timer")
            verify(!t.area.mouseLookRelativeCaptureActive)
        }

        function test_shortFocusLossKeepsCaptureAndRecentres() {
            const t = makeArea({ profile: { mouseLook: true }, area: { width: 400, height: 300 } })
            mouseMove(t.area, 200, 150)
            t.area.windowActive = false
            tryVerify(function() { return t.log.count("adapter.moveCursorToGlobal") >= 1 })
            t.area.windowActive = true
            wait(0)
            verify(t.area.mouseLookRelativeCaptureActive)
            compare(t.log.count("adapter.stopMouseLookRelativeCapture"), 0)
        }

        function test_onlyTheLastClaimantRestoresThePointer() {
            const a = makeArea({ profile: { mouseLook: true }, area: { width: 400, height: 300 } })
            const b = makeArea({ profile: { mouseLook: true }, area: { x: 420, width: 400, height: 300 } })
            verify(a.area.startMouseLookRelativeCapture("test"))
            verify(b.area.startMouseLookRelativeCapture("test"))
            a.area.applicationState = Qt.ApplicationInactive
            b.area.applicationState = Qt.ApplicationInactive
            tryVerify(function() {
                return !a.area.mouseLookRelativeCaptureActive && !b.area.mouseLookRelativeCaptureActive
            }, InputTestSupport.scaledMs(3000))
            verify(a.area.resumeRecenterArmed && b.area.resumeRecenterArmed)
            verify(b.area.hasPointerRestoreClaim() && !a.area.hasPointerRestoreClaim())

            a.log.clear()
            b.log.clear()
            const resumedAt = Date.now()
            a.area.applicationState = Qt.ApplicationActive
            b.area.applicationState = Qt.ApplicationActive
            tryVerify(function() { return !b.area.resumeRecenterArmed }, InputTestSupport.scaledMs(3000))
            const warps = b.log.named("adapter.moveCursorToGlobal")
            compare(warps.length, 3, "at once, at 80 ms and at 220 ms")
            verify(warps[1].at - resumedAt >= 75 && warps[2].at - resumedAt >= 215,
                   (warps[1].at - resumedAt) + ", " + (warps[2].at - resumedAt))
            verify(b.area.mouseLookRelativeCaptureActive)
            compare(b.area.resumeRecenterClaimId, 0)
            compare(claims.owner, null, "the claim is given up")
            compare(a.log.count("adapter.moveCursorToGlobal"), 0)
            verify(!a.area.resumeRecenterArmed)
            verify(!a.area.mouseLookRelativeCaptureActive)
        }

        // The card restores while its input is enabled; the full-screen window
        // while it is active and may control the phone.
        function test_hostGatesOfTheRestores_data() {
            return [
                { tag: "card, input on", fullScreen: false, input: true, active: true, control: true, open: true },
                { tag: "card, input off", fullScreen: false, input: false, active: true, control: true, open: false },
                { tag: "card, window inactive", fullScreen: false, input: true, active: false, control: true,
                  open: true },
                { tag: "full screen, active", fullScreen: true, input: false, active: true, control: true,
                  open: true },
                { tag: "full screen, inactive", fullScreen: true, input: true, active: false, control: true,
                  open: false },
                { tag: "full screen, view only", fullScreen: true, input: true, active: true, control: false,
                  open: false }
            ]
        }

        function test_hostGatesOfTheRestores(data) {
            const t = makeArea({ profile: { mouseLook: true },
                                 area: { width: 400, height: 300, fullScreenHost: data.fullScreen } })
            mouseMove(t.area, 200, 150)
            t.area.inputEnabled = data.input
            t.area.canControlDevice = data.control
            t.area.windowActive = data.active
            wait(0)
            t.area.stopMouseLookRelativeCapture(true)
            t.log.clear()
            t.area.armResumeRecenter()
            verify(t.area.claimPointerRestore())
            t.area.restorePointerAfterAppResume("gate", false)
            compare(t.log.count("adapter.moveCursorToGlobal"), data.open ? 1 : 0, "pointer restore")
            compare(t.area.focusRestoreGateOpen(), data.open, "focus restore after a refresh")
        }

        function test_noMappingsNeverArmTheRestore() {
            const t = makeArea({ profile: { mappingCount: 0 } })
            mousePress(t.area, 10, 10, Qt.LeftButton)
            mouseRelease(t.area, 10, 10, Qt.LeftButton)
            verify(!t.area.resumeRecenterArmed)
        }

        // ---- Phone Screen Pointer

        function pointerArea(options) {
            options = options || {}
            const t = makeArea({ profile: options.profile || {},
                                 area: { width: 400, height: 300 } })
            t.settings = createTemporaryObject(settingsComponent, scene, options.settings || {})
            t.tracker = options.tracker ? createTemporaryObject(trackerComponent, scene, options.tracker) : null
            t.area.gameAssistantSettings = t.settings
            t.area.shortcutUtils = createTemporaryObject(shortcutUtilsComponent, scene)
            t.area.shortcutTargetTracker = t.tracker
            return t
        }

        function test_toggleKeyFlipsAndStoresTheMode() {
            const t = pointerArea()
            mouseMove(t.area, 200, 150)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F8)
            verify(t.settings.phoneCursorEnabled)
            compare(t.settings.stored, "true")
            verify(t.area.phoneCursorConfineArmed, "switched on over the video, the hold starts at once")
            const repeat = { key: Qt.Key_F8, modifiers: 0, isAutoRepeat: true, accepted: false }
            verify(t.area.handlePhoneCursorConfineKey(repeat))
            verify(repeat.accepted)
            verify(t.settings.phoneCursorEnabled, "a repeat does not flip")
            keyRelease(Qt.Key_F8)
            compare(t.area.phoneCursorConfineHeldKey, 0)
            compare(t.log.count("adapter.handleQtKeyEvent"), 0, "neither the press nor the release reach the phone")
        }

        function test_toggleKeyBlockedByTheKeyMapGoesToThePhone() {
            const t = pointerArea({ tracker: { blocked: true } })
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F8)
            keyRelease(Qt.Key_F8)
            verify(!t.settings.phoneCursorEnabled)
            compare(t.log.named("adapter.handleQtKeyEvent").map(function(c) { return c.args[0] }), [6, 7])
        }

        function test_toggleKeyWithoutSettingsIsThePhones() {
            const t = makeArea()
            t.area.shortcutUtils = createTemporaryObject(shortcutUtilsComponent, scene)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F8)
            compare(t.log.count("adapter.handleQtKeyEvent"), 1)
        }

        function test_holdConfinesEvery8MsAndShowsThePhonePointer() {
            const t = pointerArea({ settings: { phoneCursorEnabled: true } })
            const origin = t.area.mapToGlobal(0, 0)
            t.adapter.confinePoint = Qt.point(origin.x + 399, origin.y + 150)
            mouseMove(t.area, 200, 150)
            verify(t.area.phoneCursorConfineArmed)
            tryVerify(function() { return t.log.count("adapter.confineCursorToGlobalRect") >= 3 })
            fuzzyArgs(t.log.last("adapter.confineCursorToGlobalRect").args, [origin.x, origin.y, 400, 300], "rect")
            const shown = t.log.last("controller.showPhoneCursor")
            fuzzyArgs(shown.args, [399 / 400, 0.5], "phone pointer")

            // Held: leaving is not leaving.
            mouseMove(scene, 1000, 1000)
            verify(t.area.phoneCursorConfineArmed)
            compare(t.log.count("controller.hidePhoneCursor"), 0)

            t.settings.setPhoneCursorEnabled(false)
            compare(t.log.count("controller.destroyPhoneCursor"), 1)
            tryVerify(function() { return !t.area.phoneCursorConfineArmed })
            compare(t.log.count("controller.destroyPhoneCursor"), 1)
        }

        function test_holdNeverArmsWithAMouseLookMapping() {
            const t = pointerArea({ settings: { phoneCursorEnabled: true }, profile: { mouseLook: true } })
            mouseMove(t.area, 200, 150)
            verify(!t.area.phoneCursorConfineArmed)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F8)
            keyPress(Qt.Key_F8)
            verify(!t.area.phoneCursorConfineArmed)
        }

        // Layers and services of later documents are found by name, and only
        // plain type names are looked up.
        function test_seamsFindOnlyWhatExists() {
            compare(InterfaceSeams.documentUrl("DeviceInputArea").toString(), "qrc:/Korvan/DeviceInputArea.qml")
            compare(InterfaceSeams.documentUrl("NoSuchLayerDocument").toString(), "")
            compare(InterfaceSeams.documentUrl("../Korvan/DeviceView").toString(), "")
            compare(InterfaceSeams.documentUrl("deviceView").toString(), "")
            verify(InterfaceSeams.singleton("AppConfig") !== null)
            compare(InterfaceSeams.singleton("NoSuchSettings"), null)
            compare(InterfaceSeams.singleton("DeviceView"), null, "a document that is no singleton")
        }

        function test_bindingKeys() {
            compare(BindingKeys.keyboard(70, 0), "keyboard:70:0")
            compare(BindingKeys.keyboard(70, Qt.ShiftModifier), "keyboard:70:33554432")
            compare(BindingKeys.mouse(3), "mouse:3")
            verify(BindingKeys.samePhysicalInput("keyboard:70:33554432", "keyboard:70:0"))
            verify(!BindingKeys.samePhysicalInput("keyboard:70:0", "keyboard:71:0"))
            verify(!BindingKeys.samePhysicalInput("mouse:1", "mouse:2"))
            verify(!BindingKeys.samePhysicalInput("", ""))
        }
    }
}
