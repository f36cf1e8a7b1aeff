import QtQuick
import QtQuick.Window
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/FullScreenViewRules.js" as ViewRules

// The full-screen device window with recording doubles for a phone of this
// computer and for a phone of a received shared group: its two layouts and
// their sizes on two screens, the self-hiding chrome, leaving full screen
// and closing, the big-view overrides, the derived values, the renderer
// choice and the input area as configured for this window.
Item {
    id: scene
    width: 400
    height: 300

    ManualCardClock { id: clock }
    PointerClaims { id: claims }

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component { id: remoteControllerComponent; RemoteControllerDouble {} }
    Component { id: adapterComponent; RecordingAdapter {} }
    Component { id: profileComponent; KeyMapProfileDouble {} }
    Component { id: remotePhoneComponent; RemoteDeviceDouble {} }
    Component { id: serverParamsComponent; ServerParams {} }
    Component {
        id: localPhoneComponent
        RecordingPhone {
            property string nickname: ""
            property int indexInGroup: 0
            property var deviceGroup: null
            property var serverParamsBigView: null
            function setIsBigView(isBig) {
                log.add("device.setIsBigView", arguments)
                isBigView = isBig
            }
            function setFrameSize(size) { log.add("device.setFrameSize", [size.width, size.height]) }
        }
    }
    Component {
        id: sharedGroupComponent
        SharedGroupDouble {
            property bool groupControlActive: false
            property var permission: null
            property int orientation: 0
            property int bigViewWidth: 300
            property real aspectRatio: 16 / 9
        }
    }
    Component { id: permissionComponent; QtObject { property string permission: "view" } }
    Component {
        id: localGroupComponent
        QtObject {
            property bool groupControlMode: false
            property int orientation: DeviceGroup.Portrait
            property int bigViewWidth: 300
            property real aspectRatio: 16 / 9
        }
    }
    Component {
        id: settingsComponent
        QtObject {
            property bool phoneCursorEnabled: false
            property bool customPointerEnabled: false
            property var stored: ({})
            function setPhoneCursorEnabled(enabled) {
                phoneCursorEnabled = enabled === true
                stored = { "game_assistant_phone_cursor_enabled": phoneCursorEnabled ? "true" : "false" }
            }
        }
    }
    Component {
        id: trackerComponent
        QtObject {
            property string shortcutToggleFullscreen: "Ctrl+F"
            property string shortcutTogglePhoneCursor: "F8"
            property bool blocked: false
            function isShortcutBlockedByActiveKeymap(sequence) { return blocked }
        }
    }
    Component {
        id: viewComponent
        FullScreenDeviceView {
            property CallLog testLog: null
            onVisibleChanged: {
                if (!visible && testLog)
                    testLog.add("window.hidden", [])
            }
        }
    }

    TestCase {
        name: "FullScreenDeviceView"
        when: windowShown

        readonly property var consumerCalls: ["group.handleGroupMouseEventWithSize",
                                              "controller.handleMouseEventWithSize",
                                              "adapter.handleQtMouseEventWithSize"]

        // A window over a phone double. Options: remote (a shared group's
        // phone), noPhone, noAdapter, phone / view / profile / group
        // properties, groupControl.
        function makeView(options) {
            options = options || {}
            // Outlives the window, which may still call the phone while it goes.
            const log = logComponent.createObject(scene)
            const controller = createTemporaryObject(options.remote ? remoteControllerComponent
                                                                    : controllerComponent, scene, { log: log })
            const profile = createTemporaryObject(profileComponent, scene, options.profile || {})
            let phone = null
            let adapter = null
            let group = null
            if (options.remote) {
                group = createTemporaryObject(sharedGroupComponent, scene,
                                              Object.assign({ log: log }, options.group || {}))
                phone = createTemporaryObject(remotePhoneComponent, scene, Object.assign({
                    log: log, controller: controller, sharedGroup: group, currentKeyMappingProfile: profile
                }, options.phone || {}))
            } else if (!options.noPhone) {
                adapter = options.noAdapter ? null
                        : createTemporaryObject(adapterComponent, scene, { log: log, claims: claims })
                group = createTemporaryObject(localGroupComponent, scene, options.group || {})
                phone = createTemporaryObject(localPhoneComponent, scene, Object.assign({
                    log: log, controller: controller, qtInputAdapter: adapter, currentKeyMappingProfile: profile,
                    deviceGroup: group,
                    serverParamsBigView: createTemporaryObject(serverParamsComponent, scene,
                                                               { maxSize: 1024, maxFps: 25, bitRate: 2000000 })
                }, options.phone || {}))
            }
            const view = createTemporaryObject(viewComponent, scene, Object.assign({
                device: phone, controlGroup: group, clock: clock, testLog: log,
                gameAssistantSettings: createTemporaryObject(settingsComponent, scene),
                beforeExitBigViewHandler: function() { log.add("handler", []) }
            }, options.view || {}))
            verify(view)
            return { log: log, controller: controller, adapter: adapter, profile: profile, phone: phone,
                     group: group, view: view, area: view.mouseArea }
        }

        // A window whose input area is 540 × 1200, shown windowed and active.
        function makeShownView(options) {
            options = options || {}
            if (!options.remote && options.group && options.group.groupControlActive === false)
                delete options.group
            options.view = Object.assign({
                useIndependentLayoutConfig: true, bigViewWidthOverride: 542, aspectRatio: 1202 / 542
            }, options.view || {})
            const t = makeView(options)
            t.view.show()
            t.view.requestActivate()
            tryVerify(function() { return t.view.active }, ViewTestSupport.scaledMs(5000))
            fuzzyCompare(t.area.width, 540, 0.001)
            fuzzyCompare(t.area.height, 1200, 0.001)
            return t
        }

        function showFullScreenOn(view, screenIndex) {
            const screen = Qt.application.screens[screenIndex]
            view.screen = screen
            view.x = screen.virtualX + 10
            view.y = screen.virtualY + 10
            view.showFullScreen()
            tryCompare(view, "visibility", Window.FullScreen)
            tryVerify(function() { return view.width === screen.width && view.height === screen.height },
                      ViewTestSupport.scaledMs(5000), "the screen gives the size: " + view.screen.name + " "
                      + view.width + "x" + view.height + " at " + view.x + "," + view.y)
            // Away from the chrome, which keeps itself while the pointer is on it.
            mouseMove(view.contentItem, view.width / 2, view.height / 2)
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

        // The calls that make up leaving the big view, in order.
        function leaving(log) {
            return log.names().filter(function(n) {
                return n === "window.hidden" || n === "handler" || n === "device.setIsBigView"
            })
        }

        function consumers(log) {
            return log.calls.filter(function(call) { return consumerCalls.indexOf(call.name) >= 0 })
        }

        function pictureRect(view) {
            const container = findChild(view.mainContainer, "videoContainer")
            const topLeft = container.mapToItem(null, 0, 0)
            return Qt.rect(topLeft.x, topLeft.y, container.width, container.height)
        }

        function init() {
            clock.setNowMs(100000)
            compare(Qt.application.screens.length, 2, "two offscreen screens are configured")
        }

        // ---- Layouts

        function test_windowedSize_data() {
            return [
                { tag: "portrait with the control column", landscape: false, buttons: true,
                  window: [359, 584.333], picture: [300, 533.333] },
                { tag: "portrait without the column", landscape: false, buttons: false,
                  window: [326, 584.333], picture: [300, 533.333] },
                { tag: "landscape", landscape: true, buttons: true, window: [359, 219.75], picture: [300, 168.75] }
            ]
        }

        function test_windowedSize(data) {
            const t = makeView({ group: { orientation: data.landscape ? DeviceGroup.Landscape : DeviceGroup.Portrait },
                                 view: { showControlButtons: data.buttons } })
            t.view.show()
            compare(t.view.controlButtonsWidth, 30)
            fuzzyCompare(t.view.calculatedWindowWidth, data.window[0], 0.001)
            fuzzyCompare(t.view.calculatedWindowHeight, data.window[1], 0.001)
            // The window system takes whole pixels.
            tryCompare(t.view, "width", Math.round(data.window[0]))
            compare(t.view.height, Math.round(data.window[1]))
            compare([t.view.minimumWidth, t.view.minimumHeight], [t.view.maximumWidth, t.view.maximumHeight],
                    "the windowed size is fixed")
            compare(t.view.minimumWidth, Math.round(data.window[0]))
            fuzzyCompare(t.view.currentVideoWidth, data.picture[0], 0.001)
            fuzzyCompare(t.view.currentVideoHeight, data.picture[1], 0.001)
            const picture = pictureRect(t.view)
            // Below the title bar, inside the frame; a window rounded to whole
            // pixels may centre the picture a pixel lower.
            compare(picture.x, 8 + 5)
            fuzzyCompare(picture.y, 8 + 5 + 20 + 5, 1)
            verify(findChild(t.view.mainContainer, "deviceInfoHeader").visible)
            compare(findChild(t.view.mainContainer, "controlColumn").visible, data.buttons)
            verify(!findChild(t.view.mainContainer, "immersiveControlPanel").visible)
            compare(t.view.color, Theme.surfacePanel)
        }

        function test_fullScreenPicture_data() {
            return [
                { tag: "1920 x 1080, portrait", screen: 0, landscape: false, picture: [656.25, 0, 607.5, 1080] },
                { tag: "1920 x 1080, landscape", screen: 0, landscape: true, picture: [0, 0, 1920, 1080] },
                { tag: "2560 x 1600, landscape", screen: 1, landscape: true, picture: [0, 80, 2560, 1440] }
            ]
        }

        function test_fullScreenPicture(data) {
            const t = makeView({ group: { orientation: data.landscape ? DeviceGroup.Landscape : DeviceGroup.Portrait } })
            showFullScreenOn(t.view, data.screen)
            verify(t.view.immersiveLayout)
            compare([t.view.minimumWidth, t.view.maximumWidth, t.view.minimumHeight, t.view.maximumHeight],
                    [0, 16777215, 0, 16777215])
            const picture = pictureRect(t.view)
            // Centring lands on whole pixels.
            fuzzyCompare(picture.x, data.picture[0], 0.5)
            fuzzyCompare(picture.y, data.picture[1], 0.5)
            fuzzyCompare(picture.width, data.picture[2], 0.01)
            fuzzyCompare(picture.height, data.picture[3], 0.01)
            verify(!findChild(t.view.mainContainer, "controlColumn").visible, "no column is reserved")
            compare(t.view.color, Theme.fullscreenBackdrop)
            compare(findChild(t.view.mainContainer, "deviceInfoHeader").height, 32)
        }

        function test_pictureNeverBelowOne() {
            const layout = { bigViewWidth: 300, aspectRatio: 16 / 9, isLandscape: false, reservesControlButtons: false,
                             controlButtonsWidth: 30, controlSectionSpacing: 0, cardPadding: 0, headerHeight: 20,
                             sectionSpacing: 5, reservedHeaderHeight: 0, reservedHeaderSpacing: 0,
                             outerFrameMargin: 0 }
            compare(ViewRules.videoWidth(layout, true, 0, 0), 1)
            compare(ViewRules.videoWidth(layout, true, -40, 3), 1)
            compare(ViewRules.videoWidth(layout, false, 0, 0), 300)
        }

        function test_independentLayoutOverridesTheGroup() {
            const t = makeView({ group: { orientation: DeviceGroup.Portrait, bigViewWidth: 260 },
                                 view: { useIndependentLayoutConfig: true, isLandscapeOverride: true,
                                         bigViewWidthOverride: 400 } })
            verify(t.view.isLandscape)
            compare(t.view.bigViewWidth, 400)
            t.view.useIndependentLayoutConfig = false
            verify(!t.view.isLandscape)
            compare(t.view.bigViewWidth, 260)
            const shared = makeView({ remote: true, group: { orientation: DeviceGroup.Landscape, bigViewWidth: 250,
                                                             aspectRatio: 2 } })
            verify(shared.view.isLandscape)
            compare(shared.view.bigViewWidth, 250)
            compare(shared.view.aspectRatio, 2)
            const none = makeView({ noPhone: true })
            verify(!none.view.isLandscape)
            compare(none.view.bigViewWidth, 300)
            fuzzyCompare(none.view.aspectRatio, 16 / 9, 1e-9)
        }

        // ---- Chrome

        function test_chromeHidesAfterTwoSeconds() {
            const t = makeView()
            const header = findChild(t.view.mainContainer, "deviceInfoHeader")
            const shownAt = Date.now()
            showFullScreenOn(t.view, 0)
            verify(t.view.immersiveChromeRevealed)
            verify(header.visible)
            tryVerify(function() { return !t.view.immersiveChromeRevealed }, ViewTestSupport.scaledMs(8000))
            verify(Date.now() - shownAt >= 1990, "hidden only after 2000 ms")
            verify(!header.visible)
            verify(!findChild(t.view.mainContainer, "immersiveControlPanel").visible)
        }

        function test_revealEdgesBringTheChromeBackAndPassPresses() {
            const t = makeView({ group: { orientation: DeviceGroup.Landscape }, view: { immersiveChromeAutoHideMs: 40 } })
            showFullScreenOn(t.view, 0)
            const content = t.view.contentItem
            mouseMove(content, 900, 500)
            tryVerify(function() { return !t.view.immersiveChromeRevealed }, ViewTestSupport.scaledMs(5000))
            const top = findChild(t.view.mainContainer, "topRevealEdge")
            const right = findChild(t.view.mainContainer, "rightRevealEdge")
            verify(top.visible && right.visible)
            compare([top.height, top.width, top.z], [6, 1920, 21])
            compare([right.width, right.height], [6, 1080])

            mouseMove(content, 900, 3)
            verify(t.view.immersiveChromeRevealed, "the top strip reveals")
            mouseMove(content, 900, 500)
            tryVerify(function() { return !t.view.immersiveChromeRevealed }, ViewTestSupport.scaledMs(5000))
            mouseMove(content, 1917, 500)
            verify(t.view.immersiveChromeRevealed, "the right strip reveals")
            mouseMove(content, 900, 500)
            tryVerify(function() { return !t.view.immersiveChromeRevealed }, ViewTestSupport.scaledMs(5000))

            // A press in a strip reaches the phone beneath.
            t.log.clear()
            mousePress(content, 950, 2, Qt.LeftButton)
            mouseRelease(content, 950, 2, Qt.LeftButton)
            compare(t.log.named("adapter.handleQtMouseEventWithSize").map(function(c) { return c.args[0] }), [2, 3])
        }

        function test_pointerOverTheChromeOrAnOpenMenuKeepsIt_data() {
            return [{ tag: "open title-bar menu", by: "menu" }, { tag: "pointer over the title bar", by: "pointer" }]
        }

        function test_pointerOverTheChromeOrAnOpenMenuKeepsIt(data) {
            const t = makeView({ view: { immersiveChromeAutoHideMs: 40 } })
            showFullScreenOn(t.view, 0)
            const content = t.view.contentItem
            if (data.by === "menu")
                t.view.fullscreenHeaderActionMenuGroup.currentMenuButton = t.view
            else
                mouseMove(content, 900, 10)
            // Several expiries pass without hiding.
            wait(400)
            verify(t.view.immersiveChromeRevealed)
            if (data.by === "menu")
                t.view.fullscreenHeaderActionMenuGroup.currentMenuButton = null
            mouseMove(content, 900, 500)
            tryVerify(function() { return !t.view.immersiveChromeRevealed }, ViewTestSupport.scaledMs(5000))
        }

        // ---- Leaving full screen and closing

        function test_fullScreenSequence_data() {
            return [
                { tag: "Ctrl+F in full screen", stored: "Ctrl+F", modifiers: Qt.ControlModifier, full: true,
                  taken: true },
                { tag: "Ctrl+Shift+F", stored: "Ctrl+F", modifiers: Qt.ControlModifier | Qt.ShiftModifier,
                  full: true, taken: false },
                { tag: "windowed", stored: "Ctrl+F", modifiers: Qt.ControlModifier, full: false, taken: false },
                { tag: "stored Cmd+F", stored: "Cmd+F", modifiers: Qt.ControlModifier, full: true, taken: false },
                { tag: "no sequence", stored: "", modifiers: Qt.ControlModifier, full: true, taken: false }
            ]
        }

        function test_fullScreenSequence(data) {
            const t = makeView({ view: { fullscreenShortcutSequence: data.stored } })
            if (data.full)
                showFullScreenOn(t.view, 0)
            else
                t.view.show()
            t.log.clear()
            const event = { key: Qt.Key_F, modifiers: data.modifiers, text: "f", accepted: false }
            compare(t.view.tryHandleFullscreenShortcut(event), data.taken)
            compare(event.accepted, data.taken)
            if (data.taken) {
                compare(leaving(t.log), ["window.hidden", "handler", "device.setIsBigView"])
                compare(t.log.last("device.setIsBigView").args, [false])
                verify(!t.view.visible)
            } else {
                compare(leaving(t.log), [])
                verify(t.view.visible)
            }
        }

        // The real key reaches the frame and the input area; both offer it to
        // the sequence before anything reaches the phone.
        function test_fullScreenKeyLeavesBeforeThePhoneSeesIt() {
            const t = makeView({ view: { fullscreenShortcutSequence: "Ctrl+F" },
                                 profile: { mappedModifiers: [Qt.ControlModifier] } })
            showFullScreenOn(t.view, 0)
            t.view.requestActivate()
            tryVerify(function() { return t.view.active }, ViewTestSupport.scaledMs(5000))
            t.area.forceActiveFocus()
            t.log.clear()
            keyPress(Qt.Key_F, Qt.ControlModifier)
            tryVerify(function() { return !t.view.visible })
            compare(leaving(t.log), ["window.hidden", "handler", "device.setIsBigView"])
            compare(t.log.named("adapter.handleQtKeyEvent").filter(function(c) { return c.args[1] === Qt.Key_F }), [],
                    "the phone never sees the F")
        }

        function test_exitFullscreenOnlyInFullScreen() {
            const t = makeView()
            t.view.show()
            t.log.clear()
            t.view.exitFullscreen()
            verify(t.view.visible)
            compare(leaving(t.log), [])
            const none = makeView({ noPhone: true })
            showFullScreenOn(none.view, 0)
            none.view.exitFullscreen()
            verify(!none.view.visible)
            compare(leaving(none.log), ["window.hidden"])
        }

        function test_closeInAnyVisibility_data() {
            return [{ tag: "windowed", full: false }, { tag: "full screen", full: true }]
        }

        function test_closeInAnyVisibility(data) {
            const t = makeView()
            if (data.full)
                showFullScreenOn(t.view, 0)
            else
                t.view.show()
            t.view.keyMappingOverlayVisible = true
            t.log.clear()
            t.view.close()
            verify(!t.view.keyMappingOverlayVisible)
            compare(leaving(t.log).filter(function(n) { return n !== "window.hidden" }), ["handler", "device.setIsBigView"])
            compare(t.log.last("device.setIsBigView").args, [false])
            verify(!t.view.visible)
        }

        function test_closeWithoutHandlerStillLeavesBigView() {
            const t = makeView({ view: { beforeExitBigViewHandler: null } })
            t.view.show()
            t.view.close()
            compare(t.log.count("device.setIsBigView"), 1)
        }

        function test_bigViewOverrides_data() {
            return [
                { tag: "independent layout", independent: true, expected: [720, 30, 4000000] },
                { tag: "group's layout", independent: false, expected: [1024, 25, 2000000] }
            ]
        }

        function test_bigViewOverrides(data) {
            const t = makeView({ view: { useIndependentLayoutConfig: data.independent, bigMaxSizeOverride: 720,
                                         bigMaxFpsOverride: 30, bigBitRateOverride: 4000000 } })
            t.view.applyBigViewOverrides()
            const params = t.phone.serverParamsBigView
            compare([params.maxSize, params.maxFps, params.bitRate], data.expected)
        }

        // ---- Derived values

        function test_canControlDevice_data() {
            return [
                { tag: "shared, view only", remote: true, permission: "view", expected: false },
                { tag: "shared, control", remote: true, permission: "control", expected: true },
                { tag: "shared, no permission object", remote: true, permission: null, expected: true },
                { tag: "local phone", remote: false, expected: true },
                { tag: "no phone", noPhone: true, expected: false }
            ]
        }

        function test_canControlDevice(data) {
            const t = makeView({ remote: data.remote === true, noPhone: data.noPhone === true })
            if (data.remote && data.permission !== null)
                t.group.permission = createTemporaryObject(permissionComponent, scene, { permission: data.permission })
            compare(t.view.canControlDevice, data.expected)
            compare(t.area.enabled, data.expected)
        }

        function test_title_data() {
            return [
                { tag: "blank nickname, padded serial", nickname: "  ", serial: " R58M ", title: "R58M" },
                { tag: "nickname", nickname: " Tablet A ", serial: "R58M", title: "Tablet A" },
                { tag: "neither", nickname: "", serial: "", title: "Full Screen" },
                { tag: "no phone", noPhone: true, title: "Full Screen" }
            ]
        }

        function test_title(data) {
            const t = makeView({ noPhone: data.noPhone === true,
                                 phone: data.noPhone ? {} : { nickname: data.nickname, adbConnectionSerial: data.serial } })
            compare(t.view.title, data.title)
        }

        function test_groupControlFollowsEitherKindOfGroup() {
            const local = makeView({ group: { groupControlMode: true } })
            verify(local.view.groupControlActive)
            const shared = makeView({ remote: true, group: { groupControlActive: true } })
            verify(shared.view.groupControlActive)
            shared.group.groupControlActive = false
            verify(!shared.view.groupControlActive)
            const none = makeView({ view: { controlGroup: null } })
            verify(!none.view.groupControlActive)
        }

        function test_windowAttributes() {
            const t = makeView()
            compare(t.view.flags, Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
                                  | Qt.WindowMinimizeButtonHint)
            compare(t.view.transientParent, null)
            const hosted = makeView({ view: { hostWindow: scene.Window.window } })
            compare(hosted.view.transientParent, scene.Window.window)
        }

        // ---- Picture

        function test_rendererFollowsTheSetting_data() {
            return [
                { tag: "OpenGL, padded", backend: " OpenGL ", type: "YuvFboItem" },
                { tag: "native", backend: "native", type: "YuvRhiItem" },
                { tag: "metal", backend: "metal", type: "YuvRhiItem" },
                { tag: "empty", backend: "", type: "YuvRhiItem" }
            ]
        }

        function test_rendererFollowsTheSetting(data) {
            const previous = AppConfig.videoRendererBackend
            AppConfig.videoRendererBackend = data.backend
            const t = makeView()
            const loader = findChild(t.view.mainContainer, "rendererLoader")
            tryVerify(function() { return loader.item !== null })
            verify(String(loader.item).indexOf(data.type) === 0, String(loader.item))
            const brightness = AppConfig.displayBrightness
            AppConfig.displayBrightness = 0.1
            fuzzyCompare(loader.item.brightness, 0.1, 1e-9)
            AppConfig.displayBrightness = brightness
            AppConfig.videoRendererBackend = previous
        }

        function test_showSizeFollowsThePicture() {
            const t = makeView()
            t.view.show()
            tryVerify(function() { return t.log.count("device.setShowSize") > 0 })
            const last = t.log.last("device.setShowSize").args
            fuzzyCompare(last[0], 298, 0.001)
            fuzzyCompare(last[1], 533.333 - 2, 0.001)
            t.phone.deviceGroup.bigViewWidth = 402
            fuzzyCompare(t.log.last("device.setShowSize").args[0], 400, 0.001)
            // Hidden on its way out, the window leaves the phone's size alone.
            t.view.hide()
            const reported = t.log.count("device.setShowSize")
            t.phone.deviceGroup.bigViewWidth = 502
            compare(t.log.count("device.setShowSize"), reported)
        }

        // ---- Input area as this window configures it

        function test_pressRouting_data() {
            return [
                { tag: "local phone", expected: "adapter.handleQtMouseEventWithSize",
                  args: [2, 100, 200, 1, 1, 540, 1200] },
                { tag: "release mode, left button", release: true, expected: "controller.handleMouseEventWithSize",
                  args: [2, 100, 200, 1, 1, 540, 1200] },
                { tag: "release mode, right button", release: true, button: Qt.RightButton,
                  expected: "adapter.handleQtMouseEventWithSize", args: [2, 100, 200, 2, 2, 540, 1200] },
                { tag: "shared group control", remote: true, groupControl: true,
                  expected: "group.handleGroupMouseEventWithSize", args: [100, 200, 2, 1, 1, 540, 1200] },
                { tag: "shared phone without group control", remote: true, groupControl: false,
                  expected: "controller.handleMouseEventWithSize", args: [2, 100, 200, 1, 1, 540, 1200] },
                { tag: "not running", notRunning: true, expected: "" },
                { tag: "no controller", noController: true, expected: "" }
            ]
        }

        function test_pressRouting(data) {
            const t = makeShownView({ remote: data.remote === true, group: { groupControlActive: data.groupControl === true } })
            if (data.release)
                t.phone.setMouseLookReleaseState(true, true, ({}), "")
            const button = data.button || Qt.LeftButton
            if (data.notRunning)
                t.phone.running = false
            if (data.noController)
                t.phone.controller = null
            mousePress(t.area, 100, 200, button)
            mouseRelease(t.area, 100, 200, button)
            const seen = consumers(t.log)
            if (data.expected === "") {
                compare(seen.length, 0, JSON.stringify(t.log.names()))
                compare(t.log.count("device.recordLocalMouseEvent"), 0)
                return
            }
            compare(seen.map(function(c) { return c.name }), [data.expected, data.expected])
            fuzzyArgs(seen[0].args, data.args, data.expected)
            const record = t.log.named("device.recordLocalMouseEvent")[0]
            fuzzyArgs(record.args, [2, 0.1852, 0.1667, button === Qt.LeftButton ? 1 : 2, button === Qt.LeftButton ? 1 : 2,
                                    0, "bigDeviceView"], "record")
            verify(t.log.names().indexOf("device.recordLocalMouseEvent") < t.log.names().indexOf(data.expected),
                   "recorded before it is forwarded")
        }

        function test_dragMovesAreThrottled() {
            const t = makeShownView()
            mousePress(t.area, 100, 200, Qt.LeftButton)
            let forwarded = []
            for (let i = 1; i <= 50; ++i) {
                clock.advance(10)
                const before = t.log.count("adapter.handleQtMouseEventWithSize")
                mouseMove(t.area, 100 + i, 200, -1, Qt.LeftButton)
                if (t.log.count("adapter.handleQtMouseEventWithSize") > before)
                    forwarded.push(clock.nowMs())
            }
            mouseRelease(t.area, 150, 200, Qt.LeftButton)
            verify(forwarded.length >= 9 && forwarded.length <= 11, "about ten of fifty: " + forwarded.length)
            for (let i = 1; i < forwarded.length; ++i)
                verify(forwarded[i] - forwarded[i - 1] > 48, "apart by " + (forwarded[i] - forwarded[i - 1]))

            const hoverBefore = t.log.count("controller.updateSystemCursorPos")
            for (let i = 1; i <= 20; ++i) {
                clock.advance(10)
                mouseMove(t.area, 300 + i, 400)
            }
            compare(t.log.count("controller.updateSystemCursorPos") - hoverBefore, 20, "hover is not throttled")
        }

        function test_pinch_data() {
            return [
                { tag: "Control, unmapped", mapped: [], pinch: true },
                { tag: "Control, mapped", mapped: [Qt.ControlModifier], pinch: false }
            ]
        }

        function test_pinch(data) {
            const t = makeShownView({ profile: { mappedModifiers: data.mapped } })
            mousePress(t.area, 100, 200, Qt.LeftButton, Qt.ControlModifier)
            for (let i = 1; i <= 10; ++i) {
                clock.advance(10)
                mouseMove(t.area, 100 + i, 200, -1, Qt.LeftButton, Qt.ControlModifier)
            }
            mouseRelease(t.area, 110, 200, Qt.LeftButton, Qt.ControlModifier)
            const pinches = t.log.named("adapter.handleQtPinchAction")
            if (!data.pinch) {
                compare(pinches.length, 0)
                compare(t.log.named("adapter.handleQtMouseEventWithSize")[0].args[0], 2)
                return
            }
            fuzzyArgs(pinches[0].args, [2, 100, 200, 270, 600, 1, 1, 540, 1200], "begin")
            const phases = pinches.map(function(c) { return c.args[0] })
            compare(phases[phases.length - 1], 3, "ends on release")
            const updates = phases.filter(function(p) { return p === 5 }).length
            verify(updates >= 1 && updates <= 3, "updates throttled: " + updates)
            fuzzyArgs(t.log.named("device.recordLocalPinchEvent")[0].args,
                      [2, 100 / 540, 200 / 1200, 0.5, 0.5, 1, 1, Qt.ControlModifier, "bigDeviceView"], "record")
        }

        function test_wheelUnderGroupControlIsNeitherForwardedNorAccepted_data() {
            return [
                { tag: "local group", remote: false, group: { groupControlMode: true } },
                { tag: "shared group", remote: true, group: { groupControlActive: true } }
            ]
        }

        function test_wheelUnderGroupControlIsNeitherForwardedNorAccepted(data) {
            const t = makeShownView({ remote: data.remote, group: data.group })
            verify(t.view.groupControlActive)
            const wheel = { x: 10, y: 20, angleDelta: Qt.point(0, 120), buttons: 0, accepted: true }
            t.area.handleWheelEvent(wheel)
            verify(!wheel.accepted)
            compare(t.log.count("adapter.handleQtWheelEventWithSize"), 0)
            compare(t.log.count("device.setShowSize") > 0, true)
        }

        function test_phonePointerToggleKey() {
            const tracker = createTemporaryObject(trackerComponent, scene)
            const t = makeShownView({ view: { shortcutTargetTracker: tracker } })
            const settings = t.view.gameAssistantSettings
            mouseMove(t.area, 200, 300)
            t.area.forceActiveFocus()
            keyPress(Qt.Key_F8)
            verify(settings.phoneCursorEnabled)
            compare(settings.stored["game_assistant_phone_cursor_enabled"], "true")
            const repeat = { key: Qt.Key_F8, modifiers: 0, text: "", isAutoRepeat: true, accepted: false }
            verify(t.area.handlePhoneCursorConfineKey(repeat))
            verify(settings.phoneCursorEnabled, "a repeat does not toggle")
            keyRelease(Qt.Key_F8)
            compare(t.log.count("adapter.handleQtKeyEvent"), 0, "press, repeats and release stay here")

            keyPress(Qt.Key_F8)
            keyRelease(Qt.Key_F8)
            verify(!settings.phoneCursorEnabled)
            compare(t.log.count("controller.destroyPhoneCursor"), 1, "switched off: the phone's pointer goes")

            tracker.blocked = true
            keyPress(Qt.Key_F8)
            keyRelease(Qt.Key_F8)
            verify(!settings.phoneCursorEnabled, "bound by the key map: no toggle")
            compare(t.log.named("adapter.handleQtKeyEvent").map(function(c) { return c.args[0] }), [6, 7])
            compare(t.log.last("device.recordLocalKeyEvent").args[4], "bigDeviceView")
        }

        function test_focusLossReleasesHeldMappings_data() {
            return [
                { tag: "mouse look wants the pointer", mouseLook: true,
                  expected: "controller.releaseAllHeldMappingsPreservingMouseLook" },
                { tag: "no mouse look", mouseLook: false, expected: "controller.releaseAllHeldMappings" }
            ]
        }

        function test_focusLossReleasesHeldMappings(data) {
            const t = makeShownView({ profile: { mouseLook: data.mouseLook } })
            t.area.forceActiveFocus()
            verify(t.area.activeFocus)
            t.log.clear()
            t.view.mainContainer.forceActiveFocus()
            verify(!t.area.activeFocus)
            compare(t.log.names().filter(function(n) { return n.indexOf("releaseAllHeldMappings") >= 0 }),
                    [data.expected])
        }

        function test_coordinateDisplayStopsPointerInput() {
            const t = makeShownView()
            t.view.keyMappingOverlayVisible = true
            verify(t.view.screenCoordinate.visible)
            verify(!t.area.enabled)
            mouseMove(t.view.screenCoordinate, 270, 600)
            mousePress(t.view.screenCoordinate, 270, 600, Qt.LeftButton)
            mouseRelease(t.view.screenCoordinate, 270, 600, Qt.LeftButton)
            compare(consumers(t.log).length, 0)
            compare(t.view.screenCoordinate.mouseX, 270)
        }

        // ---- Leaving while the opener destroys the window on a later turn

        Component {
            id: openerComponent
            Item {
                property var phone: null
                property var log: null
                property alias window: windowLoader.item
                Loader {
                    id: windowLoader
                    sourceComponent: FullScreenDeviceView {
                        device: windowLoader.parent.phone
                        beforeExitBigViewHandler: function() { windowLoader.parent.log.add("handler", []) }
                        onVisibleChanged: {
                            if (!visible)
                                Qt.callLater(function() { windowLoader.active = false })
                        }
                    }
                }
            }
        }

        function test_openerDestroysTheWindowAfterLeaving_data() {
            return [{ tag: "exit full screen", how: "exit" }, { tag: "close", how: "close" }]
        }

        function test_openerDestroysTheWindowAfterLeaving(data) {
            const log = logComponent.createObject(scene)
            const phone = createTemporaryObject(localPhoneComponent, scene, { log: log })
            const opener = createTemporaryObject(openerComponent, scene, { phone: phone, log: log })
            const window = opener.window
            verify(window)
            showFullScreenOn(window, 0)
            if (data.how === "exit")
                window.exitFullscreen()
            else
                window.close()
            compare(leaving(log), ["handler", "device.setIsBigView"])
            tryVerify(function() { return opener.window === null })
            wait(0)
            compare(log.count("device.setIsBigView"), 1)
        }
    }
}
