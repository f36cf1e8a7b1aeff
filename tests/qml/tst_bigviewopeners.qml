import QtQuick
import QtTest
import Korvan
import KorvanTest

// The card's way into its big views and back: the order of stream values and
// the big-view flag, one big-screen window reused with a fresh context, the
// embedded host, the full-screen loader and its tracker, and every failure
// path handing the phone back. Windows, grid and tracker are recording doubles.
Item {
    id: scene
    width: 700
    height: 800

    // The card under test, read by the full-screen double.
    property var card: null

    Component {
        id: cardComponent
        DeviceView { width: 300; height: 600 }
    }

    Component {
        id: paramsComponent
        ServerParams {}
    }

    Component {
        id: phoneComponent
        QtObject {
            property bool running: false
            property bool isBigView: false
            property var serverParamsSmallView: null
            property var serverParamsBigView: null
            property var calls: []
            property string adbConnectionSerial: "R58M30ABCDE"
            function setIsBigView(flag) {
                isBigView = flag
                calls = calls.concat(["setIsBigView:" + flag])
            }
            function startScrcpySession() {}
            function setShowSize(size) {}
            function setFrameSize(size) {}
        }
    }

    // A grid offering the embedded host, recording what it was handed.
    Component {
        id: hostGridComponent
        QtObject {
            property bool isLandscape: false
            property bool answer: true
            property var opened: []
            function openEmbeddedBigView(device, overrides) {
                opened = opened.concat([{ device: device, overrides: overrides, phoneInBigView: device.isBigView }])
                return answer
            }
        }
    }

    // The multi-group matrix's grid reference: only its orientation.
    Component {
        id: orientationGridComponent
        QtObject { property bool isLandscape: false }
    }

    Component {
        id: trackerComponent
        QtObject {
            property string shortcutToggleFullscreen: "Ctrl+Shift+F"
            property var updates: []
            function updateCurrentShortcutFullScreenWindow(window, visible) {
                updates = updates.concat([{ window: window, visible: visible }])
            }
        }
    }

    // A full-screen view: shows full screen, and leaves the way the window
    // does, through the card's small-view step and the phone's flag.
    Component {
        id: fullScreenDoubleComponent
        QtObject {
            property bool visible: false
            property bool fullScreen: false
            property var calls: []
            function showFullScreen() { calls = calls.concat(["showFullScreen"]); visible = true; fullScreen = true }
            function raise() { calls = calls.concat(["raise"]) }
            function requestActivate() { calls = calls.concat(["requestActivate"]) }
            function exitFullscreen() {
                if (!fullScreen)
                    return
                fullScreen = false
                visible = false
                scene.card.applySmallViewOverrides()
                scene.card.device.setIsBigView(false)
            }
        }
    }

    // Its creation fails: the required property is never given.
    Component {
        id: brokenViewComponent
        QtObject { required property var neverGiven }
    }

    TestCase {
        name: "BigViewOpeners"
        when: windowShown

        function cleanup() {
            AppConfig.setAppSetting("bigScreenUseWindowMode", "false")
            scene.card = null
        }

        function makePhone() {
            const phone = createTemporaryObject(phoneComponent, scene)
            phone.serverParamsSmallView = createTemporaryObject(paramsComponent, scene)
            phone.serverParamsBigView = createTemporaryObject(paramsComponent, scene)
            phone.serverParamsSmallView.maxSize = 280
            phone.serverParamsBigView.maxSize = 720
            return phone
        }

        // A card with its own settings: big 1024, small 480.
        function makeCard(properties) {
            const phone = makePhone()
            const card = createTemporaryObject(cardComponent, scene, Object.assign({
                device: phone, useIndependentLayoutConfig: true, bigMaxSizeOverride: 1024, smallMaxSizeOverride: 480,
                bigViewWidthOverride: 360, isFirstDevice: true
            }, properties || {}))
            verify(card)
            card.bigScreenWindowModule = "KorvanTest"
            card.bigScreenWindowTypeName = "BigScreenWindowDouble"
            scene.card = card
            return card
        }

        function loaderOf(card) {
            return findChild(card, "fullScreenViewLoader")
        }

        function test_window_mode_reuses_one_window_with_a_fresh_context() {
            AppConfig.setAppSetting("bigScreenUseWindowMode", "true")
            const card = makeCard()
            const phone = card.device
            card.openBigScreenView()
            const window = card.bigScreenWindowObject
            verify(window)
            compare(phone.calls, ["setIsBigView:true"])
            compare(window.shows.length, 1)
            const first = window.shows[0]
            // Overrides, then the flag, then the showing.
            compare(first.phoneBigMaxSize, 1024)
            compare(first.phoneInBigView, true)
            compare(first.device, phone)
            compare(first.sourceView, card)
            compare(first.hostWindow, card.Window.window)
            compare(first.bigViewWidth, 360)
            compare(first.bigMaxSize, 1024)
            compare(first.useIndependentLayoutConfig, true)
            compare(first.isFirstDevice, true)
            compare(first.handlerIsFunction, true)
            // The window hands the phone back through the card's small values.
            window.beforeExitBigViewHandler()
            compare(phone.serverParamsSmallView.maxSize, 480)

            card.bigViewWidthOverride = 420
            card.isLandscapeOverride = true
            card.openBigScreenView()
            compare(card.bigScreenWindowObject, window)
            compare(window.shows.length, 2)
            compare(window.shows[1].bigViewWidth, 420)
            compare(window.shows[1].isLandscape, true)
        }

        function test_window_mode_read_at_every_opening() {
            const grid = createTemporaryObject(hostGridComponent, scene)
            AppConfig.setAppSetting("bigScreenUseWindowMode", "true")
            const card = makeCard({ phoneScreenGrid: grid })
            card.openBigScreenView()
            const window = card.bigScreenWindowObject
            compare(window.shows.length, 1)
            AppConfig.setAppSetting("bigScreenUseWindowMode", "false")
            card.openBigScreenView()
            compare(window.shows.length, 1)
            compare(grid.opened.length, 1)
        }

        function test_window_that_cannot_be_created_hands_the_phone_back() {
            AppConfig.setAppSetting("bigScreenUseWindowMode", "true")
            const card = makeCard()
            card.bigScreenWindowTypeName = "NoSuchWindowType"
            ignoreWarning(/Big-screen window unavailable/)
            card.openBigScreenView()
            compare(card.device.calls, ["setIsBigView:true", "setIsBigView:false"])
            compare(card.device.serverParamsBigView.maxSize, 1024)
            compare(card.device.serverParamsSmallView.maxSize, 480)
            compare(card.bigScreenWindowObject, null)
            // Nothing is kept: the next opening tries again.
            card.bigScreenWindowTypeName = "BigScreenWindowDouble"
            card.openBigScreenView()
            verify(card.bigScreenWindowObject)
            compare(card.bigScreenWindowObject.shows.length, 1)
        }

        function test_embedded_host_data() {
            return [
                { tag: "no grid", grid: null, answer: true, calls: [], opened: 0, small: 280 },
                { tag: "grid without a host", grid: "orientation", answer: true, calls: [], opened: 0, small: 280 },
                { tag: "host opens", grid: "host", answer: true, calls: ["setIsBigView:true"], opened: 1, small: 280 },
                { tag: "host refuses", grid: "host", answer: false, calls: ["setIsBigView:true", "setIsBigView:false"],
                  opened: 1, small: 480 }
            ]
        }

        function test_embedded_host(data) {
            const grid = data.grid === "host" ? createTemporaryObject(hostGridComponent, scene, { answer: data.answer })
                       : data.grid === "orientation" ? createTemporaryObject(orientationGridComponent, scene) : null
            const card = makeCard({ phoneScreenGrid: grid })
            card.openBigScreenView()
            compare(card.device.calls, data.calls)
            compare(card.device.serverParamsSmallView.maxSize, data.small)
            compare(card.bigScreenWindowObject, null)
            if (data.opened === 0) {
                // The press changed nothing at all, the stream values included.
                compare(card.device.serverParamsBigView.maxSize, 720)
                return
            }
            compare(grid.opened.length, 1)
            const opened = grid.opened[0]
            compare(opened.device, card.device)
            compare(opened.phoneInBigView, true)
            compare(card.device.serverParamsBigView.maxSize, 1024)
            compare(opened.overrides.sourceView, card)
            compare(opened.overrides.useIndependentLayoutConfig, true)
            compare(opened.overrides.bigViewWidthOverride, 360)
            compare(opened.overrides.bigMaxSizeOverride, 1024)
            compare(opened.overrides.isFirstDevice, true)
        }

        function test_full_screen_opens_tracks_and_is_released() {
            const tracker = createTemporaryObject(trackerComponent, scene)
            const card = makeCard({ shortcutTargetTracker: tracker })
            card.fullScreenViewComponent = fullScreenDoubleComponent
            card.openFullScreenView()
            const loader = loaderOf(card)
            const view = loader.item
            verify(view)
            compare(card.device.calls, ["setIsBigView:true"])
            compare(card.device.serverParamsBigView.maxSize, 1024)
            compare(view.calls, ["showFullScreen", "raise", "requestActivate"])
            compare(tracker.updates.length, 1)
            compare(tracker.updates[0].window, view)
            compare(tracker.updates[0].visible, true)

            // The shortcut closes the showing view; it goes on a later turn.
            card.toggleFullScreenViewShortcut()
            compare(tracker.updates.length, 2)
            compare(tracker.updates[1].visible, false)
            compare(card.device.calls, ["setIsBigView:true", "setIsBigView:false"])
            compare(card.device.serverParamsSmallView.maxSize, 480)
            tryCompare(loader, "active", false)
            compare(loader.item, null)

            // Pressed again, a new view opens.
            card.toggleFullScreenViewShortcut()
            verify(loader.item)
            verify(loader.item !== view)
            compare(loader.item.visible, true)
        }

        function test_view_shown_again_before_its_release_stays() {
            const card = makeCard()
            card.fullScreenViewComponent = fullScreenDoubleComponent
            card.openFullScreenView()
            const view = loaderOf(card).item
            view.exitFullscreen()
            card.openFullScreenView()
            compare(loaderOf(card).item, view)
            // The release queued by the hiding finds the view showing again.
            let turned = false
            Qt.callLater(function() { turned = true })
            tryVerify(function() { return turned })
            compare(loaderOf(card).active, true)
            compare(view.visible, true)
        }

        function test_big_view_card_never_opens_full_screen() {
            const card = makeCard({ embeddedBigMode: true })
            card.fullScreenViewComponent = fullScreenDoubleComponent
            card.openFullScreenView()
            card.toggleFullScreenViewShortcut()
            compare(loaderOf(card).active, false)
            compare(card.device.calls, [])
        }

        function test_big_screen_over_full_screen_leaves_it_first() {
            AppConfig.setAppSetting("bigScreenUseWindowMode", "true")
            const card = makeCard()
            card.fullScreenViewComponent = fullScreenDoubleComponent
            card.openFullScreenView()
            card.openBigScreenView()
            compare(card.device.calls, ["setIsBigView:true", "setIsBigView:false", "setIsBigView:true"])
            compare(card.device.isBigView, true)
            compare(card.bigScreenWindowObject.shows.length, 1)
            tryCompare(loaderOf(card), "active", false)
        }

        function test_full_screen_that_cannot_be_created_hands_the_phone_back() {
            const card = makeCard()
            card.fullScreenViewComponent = brokenViewComponent
            ignoreWarning(/Required property neverGiven/)
            ignoreWarning(/Full-screen view could not be created/)
            card.openFullScreenView()
            compare(card.device.calls, ["setIsBigView:true", "setIsBigView:false"])
            compare(card.device.isBigView, false)
            compare(card.device.serverParamsSmallView.maxSize, 480)
            compare(loaderOf(card).active, false)
        }

        // The card's own declaration: the real window, bound live to the card.
        function test_real_full_screen_view_follows_the_card() {
            const tracker = createTemporaryObject(trackerComponent, scene)
            const card = makeCard({ shortcutTargetTracker: tracker, aspectRatio: 2 })
            card.openFullScreenView()
            const view = loaderOf(card).item
            verify(view)
            compare(view.device, card.device)
            compare(view.hostWindow, card.Window.window)
            compare(view.bigMaxSizeOverride, 1024)
            compare(view.bigViewWidthOverride, 360)
            compare(view.useIndependentLayoutConfig, true)
            compare(view.aspectRatio, 2)
            compare(view.fullscreenShortcutSequence, "Ctrl+Shift+F")
            card.bigViewWidthOverride = 400
            compare(view.bigViewWidthOverride, 400)
            tryCompare(view, "visible", true)
            view.close()
            tryCompare(loaderOf(card), "active", false)
            compare(card.device.isBigView, false)
            compare(card.device.serverParamsSmallView.maxSize, 480)
            compare(tracker.updates[tracker.updates.length - 1].visible, false)
        }
    }
}
