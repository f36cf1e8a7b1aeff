import QtQuick
import QtTest
import Korvan
import KorvanTest
import "TestColors.js" as TC

// The device card's title bar and its macro and Zizo menus, drawn in a real
// window: which buttons show, what each calls on the card and the phone, the
// menus' items, colours and hover behaviour, and the embedded drag.
Item {
    id: scene
    width: 900
    height: 600

    property var log: []

    function record(entry) { log = log.concat([entry]) }

    Component {
        id: menuComponent
        DeviceToolbarActionMenu { x: 100; y: 40 }
    }

    Component {
        id: menuGroupComponent
        QtObject { property var currentMenuButton: null }
    }

    // The card as the title bar reads it, recording what the bar calls.
    Component {
        id: cardComponent
        QtObject {
            property var device: null
            property int modelIndex: 0
            property int headerHeight: 20
            property bool hoverVisualActive: false
            property color hoverHeaderColor: "#335577"
            property color hoverBorderColor: "#ff8800"
            property bool useHeaderBaseColor: false
            property color headerBaseColor: "#224466"
            property bool isFirstDevice: false
            property var controlGroup: null
            property bool groupControlActive: false
            property bool canControlDevice: device !== null
            property bool embeddedBigMode: false
            property var embeddedDragTarget: null
            property string automationProfilePath: ""
            property string automationProfileName: ""
            property bool automationRunning: false
            signal embeddedCloseRequested()
            onEmbeddedCloseRequested: scene.record("embeddedCloseRequested")
            function openSwapPositionDialog() { scene.record("openSwapPositionDialog") }
            function activateEmbeddedDragTarget() { scene.record("activateEmbeddedDragTarget") }
            function applyBigViewOverrides() { scene.record("applyBigViewOverrides") }
            function applySmallViewOverrides() { scene.record("applySmallViewOverrides") }
            function openBigScreenView() { scene.record("openBigScreenView") }
            function openFullScreenView() { scene.record("openFullScreenView") }
            function openProfilePicker(kind) { scene.record("openProfilePicker:" + kind) }
            function runSelectedAutomationProfile() { scene.record("runSelectedAutomationProfile") }
            function stopSelectedAutomationProfile(source) { scene.record("stopSelectedAutomationProfile:" + source) }
        }
    }

    Component {
        id: phoneComponent
        QtObject {
            property string nickname: ""
            property string adbConnectionSerial: "R58M30ABCDE"
            property int indexInGroup: 0
            property bool running: false
            property bool isBigView: false
            property var currentKeyMappingProfile: null
            property var currentMacroProfile: null
            property bool isMacroPlaying: false
            function startScrcpySession() { scene.record("startScrcpySession") }
            function stopScrcpySession() { scene.record("stopScrcpySession") }
            function removeFromDeviceGroup() { scene.record("removeFromDeviceGroup") }
            function playCurrentMacro() { scene.record("playCurrentMacro") }
            function stopCurrentMacro() { scene.record("stopCurrentMacro") }
        }
    }

    Component {
        id: sharedPhoneComponent
        QtObject {
            property string nickname: "Shared"
            property string adbConnectionSerial: "remote-1"
            property int indexInGroup: 0
            property bool running: false
            property bool isBigView: false
            property var sharedGroup: ({ name: "theirs" })
            function startScrcpySession() {}
            function stopScrcpySession() {}
        }
    }

    Component {
        id: groupComponent
        QtObject {
            function startGroupControl() { scene.record("startGroupControl") }
            function stopGroupControl() { scene.record("stopGroupControl") }
        }
    }

    Component {
        id: profileComponent
        QtObject {
            property string name: "P"
            property size baseScreenSize: Qt.size(0, 0)
        }
    }

    Component {
        id: dragTargetComponent
        Rectangle {
            property real dragLimitWidth: 600
            property real dragLimitHeight: 400
            signal activateRequested()
            color: "transparent"
        }
    }

    Component {
        id: headerComponent
        DeviceHeaderSection { x: 20; y: 300; width: 420 }
    }

    Component {
        id: realCardComponent
        DeviceView { x: 480; y: 10; width: 300; height: 560 }
    }

    TestCase {
        name: "DeviceTitleBar"
        when: windowShown

        function init() {
            scene.log = []
            mouseMove(scene, scene.width - 2, scene.height - 2)
        }

        function compareColor(actual, expected, what) {
            verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
        }

        function makeMenu(properties) {
            const menu = createTemporaryObject(menuComponent, scene, properties || {})
            verify(menu)
            return menu
        }

        function popupOf(menu) {
            return findChild(menu, "menuPopup")
        }

        function entriesOf(menu) {
            const popup = popupOf(menu)
            return findChild(popup.contentItem, "menuEntries").children.filter(c => c.objectName === "menuEntry")
        }

        // ---- The menu

        function test_menu_items_follow_state_data() {
            return [
                { tag: "nothing selected", kind: "macro", control: true, selection: false, running: false, name: "",
                  labels: ["Select Macro Profile", "Current: ", "Run Macro", "Stop Macro"],
                  enabled: [true, false, false, false], detail: false, colour: "textMuted" },
                { tag: "selected", kind: "macro", control: true, selection: true, running: false, name: "Farm",
                  labels: ["Select Macro Profile", "Current: Farm", "Run Macro", "Stop Macro"],
                  enabled: [true, false, true, false], detail: true, colour: "statusWarning" },
                { tag: "running", kind: "macro", control: true, selection: true, running: true, name: "Farm",
                  labels: ["Select Macro Profile", "Current: Farm", "Run Macro", "Stop Macro"],
                  enabled: [true, false, false, true], detail: true, colour: "statusDanger" },
                { tag: "name without selection", kind: "automation", control: true, selection: false, running: false,
                  name: "Daily", labels: ["Select Korvan Zizo Profile", "Current: Daily", "Run Korvan Zizo",
                                          "Stop Korvan Zizo"],
                  enabled: [true, false, false, false], detail: true, colour: "textMuted" },
                { tag: "Zizo running", kind: "automation", control: true, selection: true, running: true, name: "Daily",
                  labels: ["Select Korvan Zizo Profile", "Current: Daily", "Run Korvan Zizo", "Stop Korvan Zizo"],
                  enabled: [true, false, false, true], detail: true, colour: "statusDanger" },
                { tag: "control refused", kind: "automation", control: false, selection: true, running: true,
                  name: "Daily", labels: ["Select Korvan Zizo Profile", "Current: Daily", "Run Korvan Zizo",
                                          "Stop Korvan Zizo"],
                  enabled: [false, false, false, false], detail: true, colour: "statusDanger" },
                { tag: "capital A is a macro menu", kind: "Automation", control: true, selection: false, running: false,
                  name: "", labels: ["Select Macro Profile", "Current: ", "Run Macro", "Stop Macro"],
                  enabled: [true, false, false, false], detail: false, colour: "textMuted" }
            ]
        }

        function test_menu_items_follow_state(data) {
            const menu = makeMenu({ menuKind: data.kind, controlEnabled: data.control, hasSelection: data.selection,
                                    running: data.running, currentProfileName: data.name })
            const items = menu.menuItems
            compare(items.map(i => i.label), data.labels)
            compare(items.map(i => i.enabled !== false), data.enabled)
            compare(items[1].type, "detail")
            compare(items[1].visible, data.detail)
            compareColor(menu.textColor, Theme[data.colour], "state colour")
            compareColor(menu.iconColor, Theme[data.colour], "icon colour")
            const automation = data.kind === "automation"
            compare(menu.buttonLabel, automation ? "Auto" : "Macro")
            compare(menu.width, automation ? 34 : 46)
            compare(menu.defaultMenuContentWidth, automation ? 220 : 190)
            compare(menu.height, 18)
            menu.iconSource = "qrc:/Korvan/src/icons/macro.svg"
            menu.buttonHeight = 17
            compare(menu.width, 17)
            compare(menu.iconSize, 12)
        }

        function test_menu_detail_line_takes_no_room_without_a_name() {
            const menu = makeMenu({ hasSelection: true })
            mouseClick(menu)
            tryCompare(popupOf(menu), "opened", true)
            const rows = entriesOf(menu)
            compare(rows[1].visible, false)
            const heightWithout = popupOf(menu).height
            menu.currentProfileName = "Farm"
            // The items are rebuilt, the open menu shows the new line.
            tryVerify(function() { return entriesOf(menu).length === 4 && entriesOf(menu)[1].visible })
            const detail = entriesOf(menu)[1]
            compare(findChild(detail, "entryLabel").text, "Current: Farm")
            tryCompare(popupOf(menu), "height", heightWithout + 18 + 2)
            // The detail line is muted, never highlighted and does nothing.
            mouseMove(detail, 20, 8)
            compare(findChild(detail, "entryHighlight").visible, false)
            mouseClick(detail, 20, 8)
            compare(menu.popupVisible, true)
        }

        function test_menu_refuses_to_open_without_control() {
            const menu = makeMenu({ controlEnabled: false, hasSelection: true })
            mouseMove(menu, menu.width / 2, menu.height / 2)
            mouseClick(menu)
            // Both paths open at once when enabled.
            compare(menu.popupVisible, false)
            menu.controlEnabled = true
            mouseMove(scene, scene.width - 2, scene.height - 2)
            mouseMove(menu, 2, 2)
            tryCompare(menu, "popupVisible", true)
        }

        function test_menu_signals_run_after_the_close_data() {
            return [
                { tag: "select", row: 0, signal: "selectProfileRequested" },
                { tag: "run", row: 2, signal: "runRequested" },
                { tag: "stop", row: 3, signal: "stopRequested" }
            ]
        }

        function test_menu_signals_run_after_the_close(data) {
            const menu = makeMenu({ hasSelection: true, running: data.signal === "stopRequested" })
            menu[data.signal].connect(function() { scene.record(data.signal + ":" + menu.popupVisible) })
            mouseClick(menu)
            tryCompare(popupOf(menu), "opened", true)
            const row = entriesOf(menu)[data.row]
            mouseMove(row, 20, 10)
            mouseClick(row, 20, 10)
            tryCompare(scene, "log", [data.signal + ":false"])
        }

        function test_menu_hover_opens_and_leaving_closes_after_100_ms() {
            const menu = makeMenu({ hasSelection: true })
            compare(findChild(menu, "hoverCloseTimer").interval, 100)
            mouseMove(menu, menu.width / 2, menu.height / 2)
            tryCompare(menu, "popupVisible", true)
            // Into the menu within the delay: stays open.
            const row = entriesOf(menu)[0]
            mouseMove(row, 20, 10)
            tryCompare(menu, "popupHovered", true)
            compare(menu.popupVisible, true)
            const left = Date.now()
            mouseMove(scene, scene.width - 5, scene.height - 5)
            tryCompare(menu, "popupVisible", false)
            verify(Date.now() - left >= 90, "closed " + (Date.now() - left) + " ms after leaving")
        }

        function test_menus_of_one_group_never_open_together() {
            const group = createTemporaryObject(menuGroupComponent, scene)
            const zizo = makeMenu({ menuKind: "automation", menuGroup: group, x: 100 })
            const macro = makeMenu({ menuGroup: group, x: 400 })
            mouseMove(zizo, 5, 5)
            tryCompare(zizo, "popupVisible", true)
            compare(group.currentMenuButton, zizo)
            mouseMove(macro, 5, 5)
            tryCompare(macro, "popupVisible", true)
            compare(zizo.popupVisible, false)
            compare(group.currentMenuButton, macro)
        }

        // ---- The title bar

        function makeBar(cardProperties, phoneProperties, phoneKind) {
            const phone = phoneProperties === null ? null
                        : createTemporaryObject(phoneKind || phoneComponent, scene, phoneProperties || {})
            const props = Object.assign({ device: phone }, cardProperties || {})
            const card = createTemporaryObject(cardComponent, scene, props)
            const bar = createTemporaryObject(headerComponent, scene, { card: card })
            verify(bar)
            return { bar: bar, card: card, phone: phone }
        }

        function shownButtons(bar) {
            return findChild(bar, "headerActionsRow").children.filter(c => c.visible).map(c => c.objectName)
        }

        function button(bar, name) {
            const found = findChild(bar, name)
            verify(found, name)
            return found
        }

        function test_buttons_in_order_data() {
            const grid = ["mirroringButton", "removeButton", "bigScreenButton", "fullScreenButton", "automationMenu",
                          "keyMapButton", "macroMenu"]
            const embedded = ["mirroringButton", "exitBigScreenButton", "automationMenu", "keyMapButton", "macroMenu"]
            return [
                { tag: "grid card", card: {}, group: false, shared: false, phone: {}, shown: grid },
                { tag: "first card of a group", card: { isFirstDevice: true }, group: true, shared: false, phone: {},
                  shown: ["groupControlButton"].concat(grid) },
                { tag: "first card without a group", card: { isFirstDevice: true }, group: false, shared: false,
                  phone: {}, shown: grid },
                { tag: "embedded", card: { embeddedBigMode: true }, group: false, shared: false, phone: {},
                  shown: embedded },
                { tag: "embedded first card", card: { embeddedBigMode: true, isFirstDevice: true }, group: true,
                  shared: false, phone: {}, shown: ["groupControlButton"].concat(embedded) },
                { tag: "shared phone", card: {}, group: false, shared: true, phone: {},
                  shown: ["mirroringButton", "bigScreenButton", "fullScreenButton", "automationMenu", "keyMapButton",
                          "macroMenu"] },
                { tag: "phone in big view", card: {}, group: false, shared: false, phone: { isBigView: true },
                  shown: ["mirroringButton", "removeButton", "automationMenu", "keyMapButton", "macroMenu"] },
                { tag: "no phone", card: {}, group: false, shared: false, phone: null,
                  shown: ["mirroringButton", "automationMenu", "keyMapButton", "macroMenu"] }
            ]
        }

        function test_buttons_in_order(data) {
            const cardProps = Object.assign({}, data.card)
            if (data.group)
                cardProps.controlGroup = createTemporaryObject(groupComponent, scene)
            const made = makeBar(cardProps, data.phone, data.shared ? sharedPhoneComponent : null)
            compare(shownButtons(made.bar), data.shown)
            const controllable = made.phone !== null
            compare(button(made.bar, "mirroringButton").enabled, controllable)
            compare(button(made.bar, "keyMapButton").enabled, controllable)
            compare(button(made.bar, "automationMenu").enabled, controllable)
            compare(button(made.bar, "macroMenu").enabled, controllable)
            compare(button(made.bar, "keyMapButton").width, 20)
            compare(button(made.bar, "mirroringButton").width, 17)
            compare(button(made.bar, "macroMenu").width, 17)
            compare(made.bar.height, 20)
        }

        function test_title_and_position_data() {
            return [
                { tag: "nickname trimmed", phone: { nickname: "  Pixel 7  " }, card: { modelIndex: 0 },
                  title: "Pixel 7", label: "1" },
                { tag: "spaces only", phone: { nickname: "   " }, card: { modelIndex: 3 },
                  title: "R58M30ABCDE", label: "4" },
                { tag: "standing alone", phone: { indexInGroup: 4 }, card: { modelIndex: -1 },
                  title: "R58M30ABCDE", label: "5" },
                { tag: "no phone", phone: null, card: { modelIndex: 2 }, title: "", label: "" }
            ]
        }

        function test_title_and_position(data) {
            const made = makeBar(data.card, data.phone)
            compare(made.bar.deviceTitle, data.title)
            compare(button(made.bar, "headerTitle").visible, data.title !== "")
            compare(made.bar.indexLabel, data.label)
            compare(findChild(made.bar, "indexText").text, data.label)
            compare(made.bar.indexTapWidth, 24)
        }

        function test_badge_widens_for_three_digits() {
            const made = makeBar({ modelIndex: 0 }, {})
            const zone = findChild(made.bar, "headerLeftZone")
            compare(made.bar.indexTapWidth, 24)
            compare(made.bar.dragAreaWidth, zone.width - 24 - 4)
            const narrowStrip = made.bar.dragAreaWidth
            made.card.modelIndex = 99
            const text = findChild(made.bar, "indexText")
            compare(text.text, "100")
            verify(text.paintedWidth + 12 > 24)
            compare(made.bar.indexTapWidth, text.paintedWidth + 12)
            compare(findChild(made.bar, "indexBadge").width, made.bar.indexTapWidth)
            fuzzyCompare(made.bar.dragAreaWidth, narrowStrip - (made.bar.indexTapWidth - 24), 0.001)
        }

        function test_fill_colour_data() {
            return [
                { tag: "hovered wins", card: { hoverVisualActive: true, useHeaderBaseColor: true }, running: true,
                  colour: "#335577" },
                { tag: "band colour", card: { useHeaderBaseColor: true }, running: true, colour: "#224466" },
                { tag: "running", card: {}, running: true, colour: "surfaceSubtle" },
                { tag: "idle", card: {}, running: false, colour: "surfacePanel" }
            ]
        }

        function test_fill_colour(data) {
            const made = makeBar(data.card, { running: data.running })
            compareColor(made.bar.color, data.colour.startsWith("#") ? data.colour : Theme[data.colour], "fill")
        }

        function test_mirroring_button_data() {
            return [
                { tag: "running stops", running: true, embedded: false, calls: ["stopScrcpySession"] },
                { tag: "grid start", running: false, embedded: false,
                  calls: ["applySmallViewOverrides", "startScrcpySession"] },
                { tag: "big view start", running: false, embedded: true,
                  calls: ["applyBigViewOverrides", "startScrcpySession"] }
            ]
        }

        function test_mirroring_button(data) {
            const made = makeBar({ embeddedBigMode: data.embedded }, { running: data.running })
            const mirroring = button(made.bar, "mirroringButton")
            compare(mirroring.toolTipText, data.running ? "Stop Screen Mirroring" : "Start Screen Mirroring")
            compare(mirroring.iconSource, data.running ? "qrc:/Korvan/src/icons/stop.svg"
                                                       : "qrc:/Korvan/src/icons/play-big.svg")
            compareColor(mirroring.iconColor, data.running ? Theme.iconDanger : Theme.iconSecondary, "icon")
            mouseClick(mirroring)
            compare(scene.log, data.calls)
        }

        function test_buttons_call_the_card_and_phone_data() {
            return [
                { tag: "remove", button: "removeButton", card: {}, calls: ["removeFromDeviceGroup"] },
                { tag: "big screen", button: "bigScreenButton", card: {}, calls: ["openBigScreenView"] },
                { tag: "full screen", button: "fullScreenButton", card: {}, calls: ["openFullScreenView"] },
                { tag: "exit big screen", button: "exitBigScreenButton", card: { embeddedBigMode: true },
                  calls: ["embeddedCloseRequested"] },
                { tag: "key map", button: "keyMapButton", card: {}, calls: ["openProfilePicker:keyMapping"] },
                { tag: "badge", button: "indexBadge", card: {}, calls: ["openSwapPositionDialog"] },
                { tag: "start group control", button: "groupControlButton",
                  card: { isFirstDevice: true, groupControlActive: false }, calls: ["startGroupControl"] },
                { tag: "stop group control", button: "groupControlButton",
                  card: { isFirstDevice: true, groupControlActive: true }, calls: ["stopGroupControl"] }
            ]
        }

        function test_buttons_call_the_card_and_phone(data) {
            const cardProps = Object.assign({ controlGroup: createTemporaryObject(groupComponent, scene) }, data.card)
            const made = makeBar(cardProps, {})
            const target = button(made.bar, data.button)
            if (data.button === "groupControlButton") {
                compare(target.toolTipText, data.card.groupControlActive ? "Stop Group Control" : "Start Group Control")
                compareColor(target.iconColor, data.card.groupControlActive ? Theme.iconDanger : Theme.iconSecondary,
                             "flag")
            }
            mouseClick(target)
            compare(scene.log, data.calls)
        }

        function test_key_map_tool_tip_data() {
            return [
                { tag: "no profile", profile: null, text: "Input Mapping", colour: "textMuted" },
                { tag: "with base size", profile: { name: "P", baseScreenSize: Qt.size(1080, 2400) },
                  text: "Input Mapping: P (1080 x 2400)", colour: "statusWarning" },
                { tag: "zero base size", profile: { name: "P", baseScreenSize: Qt.size(0, 0) },
                  text: "Input Mapping: P", colour: "statusWarning" },
                { tag: "half a base size", profile: { name: "P", baseScreenSize: Qt.size(1080, 0) },
                  text: "Input Mapping: P", colour: "statusWarning" }
            ]
        }

        function test_key_map_tool_tip(data) {
            const profile = data.profile ? createTemporaryObject(profileComponent, scene, data.profile) : null
            const made = makeBar({}, { currentKeyMappingProfile: profile })
            const keyMap = button(made.bar, "keyMapButton")
            compare(keyMap.toolTipText, data.text)
            compareColor(keyMap.iconColor, Theme[data.colour], "key-map icon")
        }

        // The menus' requests: Zizo ones go to the card, macro ones to the
        // phone after it re-checks its profile and play state.
        function test_menu_requests_data() {
            return [
                { tag: "Zizo select", menu: "automationMenu", signal: "selectProfileRequested", phone: {},
                  calls: ["openProfilePicker:automation"] },
                { tag: "Zizo run", menu: "automationMenu", signal: "runRequested", phone: {},
                  calls: ["runSelectedAutomationProfile"] },
                { tag: "Zizo stop", menu: "automationMenu", signal: "stopRequested", phone: {},
                  calls: ["stopSelectedAutomationProfile:deviceHeaderStopButton"] },
                { tag: "macro select", menu: "macroMenu", signal: "selectProfileRequested", phone: {},
                  calls: ["openProfilePicker:macro"] },
                { tag: "macro run", menu: "macroMenu", signal: "runRequested", phone: { macro: true },
                  calls: ["playCurrentMacro"] },
                { tag: "macro run without profile", menu: "macroMenu", signal: "runRequested", phone: {}, calls: [] },
                { tag: "macro run while playing", menu: "macroMenu", signal: "runRequested",
                  phone: { macro: true, isMacroPlaying: true }, calls: [] },
                { tag: "macro stop while playing", menu: "macroMenu", signal: "stopRequested",
                  phone: { macro: true, isMacroPlaying: true }, calls: ["stopCurrentMacro"] },
                { tag: "macro stop when idle", menu: "macroMenu", signal: "stopRequested", phone: { macro: true },
                  calls: [] }
            ]
        }

        function test_menu_requests(data) {
            const phoneProps = { isMacroPlaying: data.phone.isMacroPlaying === true }
            if (data.phone.macro)
                phoneProps.currentMacroProfile = createTemporaryObject(profileComponent, scene, { name: "Farm" })
            const made = makeBar({ automationProfilePath: "/p/daily.json", automationProfileName: "Daily" }, phoneProps)
            const menu = button(made.bar, data.menu)
            compare(menu.hasSelection, data.menu === "automationMenu" || data.phone.macro === true)
            compare(menu.currentProfileName, data.menu === "automationMenu" ? "Daily" : (data.phone.macro ? "Farm" : ""))
            compare(menu.running, data.menu === "macroMenu" && data.phone.isMacroPlaying === true)
            menu[data.signal]()
            compare(scene.log, data.calls)
        }

        function test_title_bar_menus_share_one_group() {
            const made = makeBar({}, {})
            const zizo = button(made.bar, "automationMenu")
            const macro = button(made.bar, "macroMenu")
            mouseMove(zizo, 5, 5)
            tryCompare(zizo, "popupVisible", true)
            mouseMove(macro, 5, 5)
            tryCompare(macro, "popupVisible", true)
            compare(zizo.popupVisible, false)
        }

        function test_embedded_drag_clamps_data() {
            return [
                { tag: "right edge", start: [100, 100], size: [200, 150], move: [600, 0], end: [400, 100] },
                { tag: "above the top", start: [100, 100], size: [200, 150], move: [30, -300], end: [130, 0] },
                { tag: "wider than the area", start: [0, 50], size: [700, 150], move: [120, 40], end: [0, 90] }
            ]
        }

        function test_embedded_drag_clamps(data) {
            const target = createTemporaryObject(dragTargetComponent, scene, {
                x: data.start[0], y: data.start[1], width: data.size[0], height: data.size[1] })
            const made = makeBar({ embeddedBigMode: true, embeddedDragTarget: target }, {})
            const title = findChild(made.bar, "headerLeftZone")
            const fromX = made.bar.indexTapWidth + 20
            mousePress(title, fromX, 10)
            const steps = 10
            for (let i = 1; i <= steps; ++i)
                mouseMove(title, fromX + data.move[0] * i / steps, 10 + data.move[1] * i / steps, -1, Qt.LeftButton)
            mouseRelease(title, fromX + data.move[0], 10 + data.move[1])
            compare(scene.log, ["activateEmbeddedDragTarget"])
            compare(target.x, data.end[0])
            compare(target.y, data.end[1])
        }

        function test_drag_moves_nothing_outside_big_views() {
            const target = createTemporaryObject(dragTargetComponent, scene, { x: 50, y: 50, width: 100, height: 100 })
            const made = makeBar({ embeddedBigMode: false, embeddedDragTarget: target }, {})
            const title = findChild(made.bar, "headerLeftZone")
            mousePress(title, 60, 10)
            for (let i = 1; i <= 5; ++i)
                mouseMove(title, 60 + 20 * i, 10 + 10 * i, -1, Qt.LeftButton)
            mouseRelease(title, 160, 60)
            compare(scene.log, [])
            compare(target.x, 50)
            compare(target.y, 50)
        }

        // The bar of a real grid card, first of its group, with key-map and
        // macro profiles chosen; the picture is saved for a look.
        function test_drawn_on_a_grid_card() {
            const phone = createTemporaryObject(phoneComponent, scene, {
                nickname: "Pixel 7",
                currentKeyMappingProfile: createTemporaryObject(profileComponent, scene, { name: "Racing" }),
                currentMacroProfile: createTemporaryObject(profileComponent, scene, { name: "Farm" })
            })
            const card = createTemporaryObject(realCardComponent, scene, {
                device: phone, modelIndex: 0, isFirstDevice: true, groupDeviceCount: 4,
                controlGroup: createTemporaryObject(groupComponent, scene)
            })
            const bar = findChild(card, "headerSection").item
            verify(bar)
            compare(bar.card, card)
            compare(shownButtons(bar), ["groupControlButton", "mirroringButton", "removeButton", "bigScreenButton",
                                        "fullScreenButton", "automationMenu", "keyMapButton", "macroMenu"])
            compare(card.headerIndexTapWidth, bar.indexTapWidth)
            compare(card.headerDragWidth, bar.dragAreaWidth)
            waitForRendering(card)
            let saved = false
            card.grabToImage(function(result) {
                saved = result.saveToFile(TestSupport.outputDir + "/device-title-bar.png")
            }, Qt.size(card.width * 2, card.height * 2))
            tryVerify(function() { return saved })
        }
    }
}
