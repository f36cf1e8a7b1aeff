import QtQuick
import QtTest
import Korvan
import KorvanTest

// The big-screen window as its opening card drives it: size from the
// big-view width and the phone's ratio, live values from a real group, from
// a shared group or from the opening card, the title, what the hosted card
// is given, and closing by both ways.
Item {
    id: scene
    width: 200
    height: 200

    Component {
        id: groupComponent
        DeviceGroup {}
    }

    Component {
        id: windowComponent
        BigScreenWindow {}
    }

    // A phone as the window sees it; its big-view flag calls are recorded.
    Component {
        id: phoneComponent
        QtObject {
            property string nickname: ""
            property string adbConnectionSerial: ""
            property bool running: false
            property bool isBigView: true
            property var log: []
            function setIsBigView(flag) {
                isBigView = flag
                log.push("setIsBigView:" + flag)
            }
        }
    }

    // A shared phone names itself by `deviceSerial` only.
    Component {
        id: sharedPhoneComponent
        QtObject {
            property string nickname: ""
            property string adbConnectionSerial: ""
            property string deviceSerial: ""
            property bool isBigView: true
        }
    }

    // A group shared with this user: its layout and stream settings and its
    // group-control state, by the names a shared group has.
    Component {
        id: sharedGroupComponent
        QtObject {
            property int orientation: 0
            property bool showControlButtons: true
            property real aspectRatio: 16 / 9
            property int bigViewWidth: 300
            property int maxSizeBigView: 720
            property int maxFPSBigView: 30
            property int bitRateBigView: 4000000
            property bool groupControlActive: false
        }
    }

    // A card of the multi-group view: its own settings.
    Component {
        id: sourceViewComponent
        QtObject {
            property bool showControlButtons: false
            property bool isLandscapeOverride: false
            property real aspectRatio: 2.0
            property int bigViewWidth: 999
            property int bigViewWidthOverride: 360
            property int bigMaxSizeOverride: 1920
            property int bigMaxFpsOverride: 90
            property int bigBitRateOverride: 16000000
        }
    }

    TestCase {
        id: testCase
        name: "BigScreenWindow"
        when: windowShown

        function makeWindow(properties) {
            const window = createTemporaryObject(windowComponent, scene, properties || {})
            verify(window)
            return window
        }

        function makeGroup(settings) {
            const group = createTemporaryObject(groupComponent, testCase)
            group.renameTo("Bench")
            for (const key in settings)
                group[key] = settings[key]
            return group
        }

        function cleanup() { GridTest.settle() }

        function test_size_data() {
            return [
                { tag: "buttons, portrait 16/9", buttons: true, width: 300, ratio: 16 / 9, landscape: false,
                  windowWidth: 357, windowHeight: 582 },
                { tag: "buttons, portrait 20/9", buttons: true, width: 300, ratio: 20 / 9, landscape: false,
                  windowWidth: 357, windowHeight: 715 },
                { tag: "buttons, landscape 16/9 is held at the minimum", buttons: true, width: 300, ratio: 16 / 9,
                  landscape: true, windowWidth: 357, windowHeight: 260 },
                { tag: "no buttons, portrait 16/9", buttons: false, width: 300, ratio: 16 / 9, landscape: false,
                  windowWidth: 324, windowHeight: 582 },
                { tag: "a narrow picture widens to the minimum", buttons: false, width: 200, ratio: 2.0,
                  landscape: false, windowWidth: 320, windowHeight: 641 }
            ]
        }

        function test_size(data) {
            const group = makeGroup({ showControlButtons: data.buttons, bigViewWidth: data.width,
                                      aspectRatio: data.ratio,
                                      orientation: data.landscape ? DeviceGroup.Landscape : DeviceGroup.Portrait })
            const window = makeWindow({ controlGroup: group })
            window.showForBigScreen()
            tryCompare(window, "visible", true)
            tryCompare(window, "width", data.windowWidth)
            tryCompare(window, "height", data.windowHeight)
            compare(window.minimumWidth, 320)
            compare(window.minimumHeight, 260)
            // The picture inside chrome and card has the big-view width unless
            // the minimum widened the window.
            const view = window.hostedDeviceView
            tryCompare(view, "width", data.windowWidth - 14)
            if (data.windowWidth > 320)
                compare(view.contentVideoWidth, data.width)
            window.close()
        }

        function test_groupChangesResizeAtOnce() {
            const group = makeGroup({ showControlButtons: true, bigViewWidth: 300, aspectRatio: 16 / 9,
                                      orientation: DeviceGroup.Portrait })
            const window = makeWindow({ controlGroup: group, showControlButtons: true, bigViewWidth: 500 })
            window.showForBigScreen()
            tryCompare(window, "width", 357)
            group.showControlButtons = false
            compare(window.liveShowControlButtons, false)
            tryCompare(window, "width", 324)
            verify(!window.hostedDeviceView.showControlButtons)
            group.showControlButtons = true
            group.bigViewWidth = 400
            tryCompare(window, "width", 457)
            compare(window.hostedDeviceView.bigViewWidthOverride, 400)
            // Landscape has a big-view width of its own.
            group.orientation = DeviceGroup.Landscape
            verify(window.hostedDeviceView.isLandscapeOverride)
            tryCompare(window, "width", 357)
            tryCompare(window, "height", 260)
            group.bigViewWidth = 400
            tryCompare(window, "width", 457)
            // 400 / (16/9) = 225; 225 + 35 + 14 = 274.
            tryCompare(window, "height", 274)
            window.close()
        }

        function test_windowDraggedNarrowerKeepsTheRatio() {
            const group = makeGroup({ showControlButtons: true, bigViewWidth: 300, aspectRatio: 2.0,
                                      orientation: DeviceGroup.Portrait })
            const window = makeWindow({ controlGroup: group })
            window.showForBigScreen()
            tryCompare(window, "width", 357)
            tryCompare(window, "height", 649)
            // What a drag of the window edge does: the size changes, the
            // width binding stays.
            window.setWidth(457)
            tryCompare(window, "height", 849)
            group.bigViewWidth = 301
            tryCompare(window, "width", 358)
            tryCompare(window, "height", 651)
            window.close()
        }

        function test_liveValuesFromTheSource_data() {
            return [
                { tag: "local group", independent: false, shared: false },
                { tag: "shared group", independent: false, shared: true },
                { tag: "multi-group card", independent: true, shared: false }
            ]
        }

        function test_liveValuesFromTheSource(data) {
            const group = data.shared ? createTemporaryObject(sharedGroupComponent, testCase)
                                      : makeGroup({ bigViewWidth: 320, maxSizeBigView: 1080, maxFPSBigView: 45,
                                                    bitRateBigView: 6000000, aspectRatio: 20 / 9 })
            const source = createTemporaryObject(sourceViewComponent, testCase)
            const window = makeWindow({ controlGroup: group, sourceView: source,
                                        useIndependentLayoutConfig: data.independent,
                                        bigViewWidth: 111, bigMaxSize: 222, bigMaxFps: 33, bigBitRate: 444 })
            const view = window.hostedDeviceView
            const expected = data.independent ? [false, 2.0, 360, 1920, 90, 16000000]
                                              : data.shared ? [true, 16 / 9, 300, 720, 30, 4000000]
                                                            : [true, 20 / 9, 320, 1080, 45, 6000000]
            compare([view.showControlButtons, view.aspectRatio, view.bigViewWidthOverride, view.bigMaxSizeOverride,
                     view.bigMaxFpsOverride, view.bigBitRateOverride], expected)
            verify(view.useIndependentLayoutConfig)
            verify(view.embeddedBigMode)
            compare(view.phoneScreenGrid, null)
            compare(view.embeddedDragTarget, null)
            compare(view.embeddedToolTipContainer, window.toolTipContainer)
            compare(window.toolTipContainer.objectName, "bigScreenContent")

            // A settings change of the group reaches the window only when the
            // window follows the group.
            group.orientation = 1
            group.bigViewWidth = 420
            compare(view.bigViewWidthOverride, data.independent ? 360 : 420)
            compare(view.isLandscapeOverride, !data.independent)
            source.bigViewWidthOverride = 380
            source.isLandscapeOverride = true
            compare(view.bigViewWidthOverride, data.independent ? 380 : 420)
            verify(view.isLandscapeOverride)
        }

        function test_fallbacksWithoutAUsableSource() {
            const group = makeGroup({ bigViewWidth: 420, showControlButtons: true })
            // Own settings but no card: the group is not consulted.
            const window = makeWindow({ controlGroup: group, useIndependentLayoutConfig: true,
                                        showControlButtons: false, isLandscape: true, aspectRatio: 2.5,
                                        bigViewWidth: 310, bigMaxSize: 640, bigMaxFps: 24, bigBitRate: 2000000 })
            compare([window.liveShowControlButtons, window.liveIsLandscape, window.liveAspectRatio,
                     window.liveBigViewWidth, window.liveBigMaxSize, window.liveBigMaxFps, window.liveBigBitRate],
                    [false, true, 2.5, 310, 640, 24, 2000000])
            // No group either way: the fallbacks.
            window.useIndependentLayoutConfig = false
            window.controlGroup = null
            compare(window.liveBigViewWidth, 310)
            compare(window.liveIsLandscape, true)
            // A card without the looked-up member is skipped the same way.
            window.useIndependentLayoutConfig = true
            window.sourceView = createTemporaryObject(groupComponent, testCase)
            compare(window.liveBigViewWidth, 310)
        }

        function test_groupControlState() {
            const shared = createTemporaryObject(sharedGroupComponent, testCase)
            const window = makeWindow({ controlGroup: shared, groupControlActive: true })
            verify(!window.liveGroupControlActive)
            shared.groupControlActive = true
            verify(window.liveGroupControlActive)
            verify(window.hostedDeviceView.groupControlActive)
            // A local group says it by its group-control mode, whatever the
            // opener's flag says and whether the card keeps its own settings.
            const group = makeGroup({})
            window.useIndependentLayoutConfig = true
            window.controlGroup = group
            verify(!window.liveGroupControlActive)
            GridTest.addPhone(group, "GC-1")
            group.startGroupControl()
            verify(group.groupControlMode)
            verify(window.liveGroupControlActive)
            verify(window.hostedDeviceView.groupControlActive)
            group.stopGroupControl()
            verify(!window.liveGroupControlActive)
            window.controlGroup = null
            verify(window.liveGroupControlActive)
        }

        function test_title_data() {
            return [
                { tag: "nickname", shared: false, nickname: " Pixel 8 ", serial: "R58", deviceSerial: "",
                  title: "Pixel 8" },
                { tag: "blank nickname gives the serial", shared: false, nickname: "   ", serial: " R58M001 ",
                  deviceSerial: "", title: "R58M001" },
                { tag: "shared phone gives its serial", shared: true, nickname: "", serial: "",
                  deviceSerial: "shared-7", title: "shared-7" },
                { tag: "no names", shared: true, nickname: "", serial: "", deviceSerial: "", title: "Big Screen" }
            ]
        }

        function test_title(data) {
            const phone = createTemporaryObject(data.shared ? sharedPhoneComponent : phoneComponent, testCase,
                                                { nickname: data.nickname, adbConnectionSerial: data.serial })
            if (data.shared)
                phone.deviceSerial = data.deviceSerial
            const window = makeWindow({ device: phone })
            compare(window.title, data.title)
            phone.nickname = "Renamed"
            compare(window.title, "Renamed")
            window.device = null
            compare(window.deviceTitle, "")
            compare(window.title, "Big Screen")
        }

        function test_closing_data() {
            return [
                { tag: "title-bar close" },
                { tag: "Exit Big Screen" }
            ]
        }

        function test_closing(data) {
            const phone = createTemporaryObject(phoneComponent, testCase, { adbConnectionSerial: "R58" })
            const window = makeWindow({ device: phone })
            const calls = []
            window.beforeExitBigViewHandler = function() { calls.push("handler:" + phone.isBigView) }
            const close = function() {
                if (data.tag === "title-bar close")
                    window.close()
                else
                    window.hostedDeviceView.embeddedCloseRequested()
            }
            for (let round = 1; round <= 2; ++round) {
                // The opener fills in the same window again before each showing.
                phone.isBigView = true
                window.showForBigScreen()
                tryCompare(window, "visible", true)
                close()
                tryCompare(window, "visible", false)
                compare(calls.length, round, "the handler once per close")
                compare(calls[round - 1], "handler:true", "the handler runs before the flag is cleared")
                compare(phone.log.length, round)
                compare(phone.log[round - 1], "setIsBigView:false")
                verify(!phone.isBigView)
            }
        }

        function test_closingWithoutAPhoneCallsOnlyTheHandler() {
            const window = makeWindow({})
            let handled = 0
            window.beforeExitBigViewHandler = function() { ++handled }
            window.showForBigScreen()
            tryCompare(window, "visible", true)
            compare(window.title, "Big Screen")
            window.close()
            tryCompare(window, "visible", false)
            compare(handled, 1)
        }
    }
}
