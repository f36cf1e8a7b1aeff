import QtQuick
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/DeviceViewRules.js" as CardRules

// The device card's contract without a window system: sizes, the rules that
// enable control and input, the stream overrides, the small services and the
// placeholders, with recording doubles in place of phones and neighbours.
Item {
    id: scene
    width: 800
    height: 900

    Component {
        id: cardComponent
        DeviceView {}
    }

    Component {
        id: gridComponent
        QtObject { property bool isLandscape: false }
    }

    Component {
        id: paramsComponent
        ServerParams {}
    }

    // A phone of this computer as the card sees it: no shared group.
    Component {
        id: localPhoneComponent
        QtObject {
            property bool running: false
            property bool isBigView: false
            property var serverParamsSmallView: null
            property var serverParamsBigView: null
            property var startCalls: 0
            property var showSizes: []
            property string currentAutomationProfilePath: ""
            property string currentAutomationProfileName: ""
            property bool automationRunning: false
            function startScrcpySession() { startCalls += 1 }
            function setShowSize(size) { showSizes = showSizes.concat([Qt.size(size.width, size.height)]) }
            function setFrameSize(size) {}
        }
    }

    // A phone of a group shared with this user: no parameter sets.
    Component {
        id: sharedPhoneComponent
        QtObject {
            property bool running: false
            property bool isBigView: false
            property var sharedGroup: null
            property var startCalls: 0
            function startScrcpySession() { startCalls += 1 }
            function setShowSize(size) {}
            function setFrameSize(size) {}
            property var screenshotReports: []
            function notifyScreenshotSaved(success, filePath) {
                screenshotReports = screenshotReports.concat([{ success: success, filePath: filePath }])
            }
        }
    }

    Component {
        id: imageComponent
        Image { asynchronous: false; cache: false }
    }

    Component {
        id: sharedGroupComponent
        QtObject {
            property var permission: null
            property int maxSizeBigView: 960
            property int maxFPSBigView: 45
            property int bitRateBigView: 3000000
        }
    }

    Component {
        id: permissionComponent
        QtObject { property string permission: "" }
    }

    Component {
        id: groupComponent
        QtObject {
            property int maxSizeBigView: 1024
            property int maxFPSBigView: 50
            property int bitRateBigView: 4000000
        }
    }

    Component {
        id: trackerComponent
        QtObject {
            property var calls: []
            function updateCurrentShortcutDeviceView(view, hovered) {
                calls = calls.concat([{ what: "update", view: view, hovered: hovered }])
            }
            function clearCurrentShortcutDeviceViewIfMatches(view) {
                calls = calls.concat([{ what: "clear", view: view }])
            }
        }
    }

    // The title bar as the card reads it.
    Component {
        id: headerComponent
        Item {
            property real indexTapWidth: 30
            property real dragAreaWidth: 70
        }
    }

    Component {
        id: dragTargetComponent
        QtObject {
            property int activations: 0
            signal activateRequested()
            onActivateRequested: activations += 1
        }
    }

    TestCase {
        name: "DeviceView"
        when: windowShown

        function makeCard(properties) {
            const card = createTemporaryObject(cardComponent, scene, properties || {})
            verify(card !== null)
            return card
        }

        function test_sizes_data() {
            return [
                { tag: "portrait with column", width: 240, show: true, landscape: false, grid: true,
                  videoWidth: 197, videoHeight: 350.222, preferred: 385.222 },
                { tag: "landscape with column", width: 240, show: true, landscape: true, grid: true,
                  videoWidth: 197, videoHeight: 110.8125, preferred: 145.8125 },
                { tag: "portrait without column", width: 240, show: false, landscape: false, grid: true,
                  videoWidth: 230, videoHeight: 408.889, preferred: 443.889 },
                { tag: "too narrow", width: 43, show: true, landscape: false, grid: true,
                  videoWidth: 0, videoHeight: 0, preferred: 35 },
                { tag: "narrower than the padding", width: 6, show: true, landscape: true, grid: true,
                  videoWidth: 0, videoHeight: 0, preferred: 35 },
                { tag: "no grid lies portrait", width: 240, show: true, landscape: true, grid: false,
                  videoWidth: 197, videoHeight: 350.222, preferred: 385.222 }
            ]
        }

        function test_sizes(data) {
            const grid = data.grid ? createTemporaryObject(gridComponent, scene, { isLandscape: data.landscape })
                                   : null
            const card = makeCard({ width: data.width, height: 500, controlButtonsWidth: 30,
                                    showControlButtons: data.show, phoneScreenGrid: grid })
            compare(card.contentWidth, Math.max(0, data.width - 10))
            fuzzyCompare(card.contentVideoWidth, data.videoWidth, 0.001)
            fuzzyCompare(card.contentVideoHeight, data.videoHeight, 0.001)
            fuzzyCompare(card.preferredCardHeight, data.preferred, 0.001)
            const row = findChild(card, "controlColumn").parent
            fuzzyCompare(row.height, data.videoHeight, 0.001)
        }

        function test_sizeFollowsOverridesAndGrid() {
            const grid = createTemporaryObject(gridComponent, scene, { isLandscape: false })
            const card = makeCard({ width: 240, controlButtonsWidth: 30, phoneScreenGrid: grid })
            verify(!card.effectiveLandscape)
            grid.isLandscape = true
            verify(card.effectiveLandscape)
            fuzzyCompare(card.preferredCardHeight, 145.8125, 0.001)
            // The host's own orientation wins while it supplies one.
            card.useIndependentLayoutConfig = true
            verify(!card.effectiveLandscape)
            card.isLandscapeOverride = true
            verify(card.effectiveLandscape)
            compare(card.videoInset, 1)
            card.embeddedBigMode = true
            compare(card.videoInset, 0)
            const header = findChild(card, "headerSection")
            // The card's own title bar, then the empty slot's fallbacks, then a stand-in bar.
            verify(header.item)
            compare(card.headerIndexTapWidth, header.item.indexTapWidth)
            compare(card.headerDragWidth, header.item.dragAreaWidth)
            header.sourceComponent = null
            compare(card.headerIndexTapWidth, 28)
            compare(card.headerDragWidth, 92)
            header.sourceComponent = headerComponent
            compare(card.headerIndexTapWidth, 30)
            compare(card.headerDragWidth, 70)
            compare(header.height, card.headerHeight)
        }

        function test_control_data() {
            return [
                { tag: "local phone", shared: false, record: undefined, controllable: true },
                { tag: "shared, control", shared: true, record: "control", controllable: true },
                { tag: "shared, empty grant", shared: true, record: "", controllable: true },
                { tag: "shared, no record", shared: true, record: null, controllable: true },
                { tag: "shared, view only", shared: true, record: "view", controllable: false }
            ]
        }

        function test_control(data) {
            let phone
            if (data.shared) {
                const group = createTemporaryObject(sharedGroupComponent, scene)
                if (data.record !== null)
                    group.permission = createTemporaryObject(permissionComponent, scene, { permission: data.record })
                phone = createTemporaryObject(sharedPhoneComponent, scene, { sharedGroup: group })
            } else {
                phone = createTemporaryObject(localPhoneComponent, scene)
            }
            const card = makeCard({ width: 240, height: 400, device: phone })
            compare(card.canControlDevice, data.controllable)
            phone.running = true
            compare(card.inputEnabled, data.controllable && scene.Window.active)
        }

        function test_inputEnabled() {
            const phone = createTemporaryObject(localPhoneComponent, scene, { running: true })
            const card = makeCard({ width: 240, height: 400 })
            verify(!card.canControlDevice)
            verify(!card.inputEnabled)
            card.device = phone
            verify(card.canControlDevice)
            tryCompare(card, "inputEnabled", scene.Window.active)
            verify(scene.Window.active, "the test window is the active one")
            phone.running = false
            verify(!card.inputEnabled)
            phone.running = true
            verify(card.inputEnabled)
            phone.isBigView = true
            verify(!card.inputEnabled)
            card.embeddedBigMode = true
            verify(card.inputEnabled)
            card.visible = false
            verify(!card.inputEnabled)
        }

        function recordWrites(params) {
            const writes = []
            params.maxSizeChanged.connect(function() { writes.push("maxSize=" + params.maxSize) })
            params.maxFpsChanged.connect(function() { writes.push("maxFps=" + params.maxFps) })
            params.bitRateChanged.connect(function() { writes.push("bitRate=" + params.bitRate) })
            return writes
        }

        function makeParams() {
            return createTemporaryObject(paramsComponent, scene, { maxSize: 720, maxFps: 30, bitRate: 2000000 })
        }

        function test_overrides() {
            const small = makeParams()
            const big = makeParams()
            const phone = createTemporaryObject(localPhoneComponent, scene,
                                                { serverParamsSmallView: small, serverParamsBigView: big })
            const smallWrites = recordWrites(small)
            const bigWrites = recordWrites(big)
            const card = makeCard({ width: 240, device: phone })

            card.applySmallViewOverrides()
            card.applyBigViewOverrides()
            compare(smallWrites, [])
            compare(bigWrites, [])

            card.useIndependentLayoutConfig = true
            card.applySmallViewOverrides()
            compare(smallWrites, ["maxSize=1280", "maxFps=60", "bitRate=8000000"])
            card.bigMaxSizeOverride = 1920
            card.applyBigViewOverrides()
            compare(bigWrites, ["maxSize=1920", "maxFps=60", "bitRate=8000000"])

            // A big view's card keeps the values the opening card wrote.
            big.maxSize = 720
            bigWrites.length = 0
            card.embeddedBigMode = true
            card.applyBigViewOverrides()
            compare(bigWrites, [])
        }

        function test_effectiveBigValues() {
            const big = makeParams()
            big.maxSize = 800
            big.maxFps = 30
            big.bitRate = 1000000
            const local = createTemporaryObject(localPhoneComponent, scene, { serverParamsBigView: big })
            const group = createTemporaryObject(groupComponent, scene)
            const card = makeCard({ width: 240, device: local, controlGroup: group })

            // The local phone's own big set, not the group's.
            compare(card.effectiveBigMaxSizeOverride(), 800)
            compare(card.effectiveBigMaxFpsOverride(), 30)
            compare(card.effectiveBigBitRateOverride(), 1000000)

            card.useIndependentLayoutConfig = true
            card.bigMaxFpsOverride = 24
            compare(card.effectiveBigMaxFpsOverride(), 24)
            card.useIndependentLayoutConfig = false
            card.bigMaxFpsOverride = 60

            const sharedGroup = createTemporaryObject(sharedGroupComponent, scene)
            card.device = createTemporaryObject(sharedPhoneComponent, scene, { sharedGroup: sharedGroup })
            card.controlGroup = sharedGroup
            compare(card.effectiveBigMaxSizeOverride(), 960)
            compare(card.effectiveBigMaxFpsOverride(), 45)
            compare(card.effectiveBigBitRateOverride(), 3000000)

            card.controlGroup = null
            compare(card.effectiveBigMaxSizeOverride(), 1280)
            compare(card.effectiveBigMaxFpsOverride(), 60)
            compare(card.effectiveBigBitRateOverride(), 8000000)
        }

        function test_hoverAndShortcutTarget() {
            const tracker = createTemporaryObject(trackerComponent, scene)
            const phone = createTemporaryObject(localPhoneComponent, scene, { running: true })
            const card = makeCard({ width: 240, height: 400, device: phone, shortcutTargetTracker: tracker })
            const other = makeCard({ width: 240, height: 400, device: phone, shortcutTargetTracker: tracker })
            tryCompare(card, "inputEnabled", true)

            card.setDeviceHoverState(true)
            verify(card.hovered)
            verify(card.hoverVisualActive)
            compare(card.border.color, card.hoverBorderColor)
            compare(tracker.calls.length, 1)
            compare(tracker.calls[0].what, "update")
            verify(tracker.calls[0].view === card)
            verify(tracker.calls[0].hovered)

            card.setDeviceHoverState(false)
            compare(tracker.calls.length, 2)
            verify(tracker.calls[1].view === card && !tracker.calls[1].hovered)

            // A card that takes no input only clears itself.
            phone.isBigView = true
            tracker.calls = []
            other.setDeviceHoverState(true)
            verify(!other.hoverVisualActive)
            compare(tracker.calls.length, 1)
            compare(tracker.calls[0].what, "clear")
            verify(tracker.calls[0].view === other)

            // Losing the phone clears only this card.
            tracker.calls = []
            card.device = null
            compare(tracker.calls.length, 1)
            verify(tracker.calls[0].what === "clear" && tracker.calls[0].view === card)
        }

        function test_smallServices() {
            const target = createTemporaryObject(dragTargetComponent, scene)
            const card = makeCard({ width: 240, height: 400 })
            card.activateEmbeddedDragTarget()
            card.embeddedDragTarget = target
            card.activateEmbeddedDragTarget()
            compare(target.activations, 1)

            verify(!card.shouldDisplayLocalMessage())
            const phone = createTemporaryObject(localPhoneComponent, scene)
            card.device = phone
            verify(card.shouldDisplayLocalMessage())
            phone.isBigView = true
            verify(!card.shouldDisplayLocalMessage())
            card.embeddedBigMode = true
            verify(card.shouldDisplayLocalMessage())
            card.messageRedirectedToEmbeddedBigView = true
            verify(!card.shouldDisplayLocalMessage())
        }

        function test_placeholders() {
            const small = makeParams()
            const big = makeParams()
            const phone = createTemporaryObject(localPhoneComponent, scene,
                                                { serverParamsSmallView: small, serverParamsBigView: big })
            const target = createTemporaryObject(dragTargetComponent, scene)
            const card = makeCard({ width: 240, height: 400, embeddedDragTarget: target,
                                    useIndependentLayoutConfig: true, smallMaxSizeOverride: 1600 })
            const start = findChild(card, "startMirroringOverlay")
            const bigScreen = findChild(card, "bigScreenPlaceholder")
            verify(start.visible)
            verify(!bigScreen.visible)

            // Without a phone a click only raises the embedded panel.
            mouseClick(start)
            compare(target.activations, 1)

            card.device = phone
            mouseClick(start)
            compare(target.activations, 2)
            compare(phone.startCalls, 1)
            compare(small.maxSize, 1600)
            compare(big.maxSize, 720)

            phone.running = true
            verify(!start.visible)
            verify(findChild(card, "videoRenderer").visible)
            verify(findChild(card, "pendingVideoSurface").visible)

            phone.isBigView = true
            verify(bigScreen.visible)
            verify(!findChild(card, "videoRenderer").visible)
            phone.running = false
            verify(start.visible && bigScreen.visible)
            // The notice is drawn over the start placeholder and lets clicks through.
            verify(bigScreen.z >= start.z)
            mouseClick(start)
            compare(phone.startCalls, 2)
        }

        function test_showSizeReports() {
            const phone = createTemporaryObject(localPhoneComponent, scene, { running: true })
            const card = makeCard({ width: 240, height: 400, device: phone, controlButtonsWidth: 30 })
            const renderer = findChild(card, "videoRenderer")
            verify(phone.showSizes.length >= 1)
            const last = phone.showSizes[phone.showSizes.length - 1]
            compare(last.width, renderer.width)
            compare(last.height, renderer.height)

            const before = phone.showSizes.length
            card.width = 300
            // Both sides change: one report per side.
            compare(phone.showSizes.length, before + 2)

            phone.isBigView = true
            card.width = 260
            compare(phone.showSizes.length, before + 2)
        }

        function test_captureScreenshot() {
            const phone = createTemporaryObject(sharedPhoneComponent, scene)
            const card = makeCard({ width: 240, height: 400, device: phone })
            const folder = AppConfig.getScreenshotSavePath()
            const inside = folder + "/shared_card_test.jpg"

            // Hidden surface: failed at once.
            card.captureScreenshot(inside)
            compare(phone.screenshotReports.length, 1)
            verify(!phone.screenshotReports[0].success)

            phone.running = true
            const renderer = findChild(card, "videoRenderer")
            verify(renderer.visible)
            card.captureScreenshot(inside)
            tryVerify(function() { return phone.screenshotReports.length === 2 }, 5000)
            verify(phone.screenshotReports[1].success, JSON.stringify(phone.screenshotReports[1]) + " " + inside)
            compare(phone.screenshotReports[1].filePath, inside)
            verify(TestSupport.fileExists(inside))
            const image = createTemporaryObject(imageComponent, scene, { source: "file://" + inside })
            compare(image.status, Image.Ready)
            compare(image.sourceSize.width, Math.round(renderer.width))
            compare(image.sourceSize.height, Math.round(renderer.height))

            // A path from the peer that leaves the folder is refused and not written.
            const outside = [TestSupport.outputDir + "/card_outside.jpg", folder + "/../card_escape.jpg",
                             folder + "_sibling/card.jpg", "relative.jpg", ""]
            for (let i = 0; i < outside.length; ++i) {
                card.captureScreenshot(outside[i])
                compare(phone.screenshotReports.length, 3 + i)
                verify(!phone.screenshotReports[2 + i].success, outside[i])
                verify(outside[i] === "" || !TestSupport.fileExists(outside[i]), outside[i])
            }
        }

        function test_fpsText_data() {
            return [
                { tag: "item rate", rate: 59.94, text: "59.9 FPS" },
                { tag: "card's own count", rate: 60.039, text: "60.0 FPS" },
                { tag: "rounds up", rate: 29.96, text: "30.0 FPS" }
            ]
        }

        function test_fpsText(data) {
            compare(CardRules.fpsText(data.rate), data.text)
        }
    }
}
