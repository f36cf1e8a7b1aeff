import QtQuick
import QtTest
import Korvan
import "qrc:/Korvan/ShortcutUtils.js" as ShortcutUtils

// The portable shortcut texts and the application's shortcut dispatcher:
// which shortcut fires on which card, when a shortcut stays off, and the
// single entry of Zizo runs.
TestCase {
    id: testCase
    name: "Shortcuts"
    width: 400
    height: 300
    visible: true
    when: windowShown

    // ShortcutUtils

    function test_event_to_sequence_data() {
        return [
            { tag: "all modifiers in order", key: Qt.Key_X,
              modifiers: Qt.ShiftModifier | Qt.AltModifier | Qt.MetaModifier | Qt.ControlModifier, text: "x",
              expected: "Ctrl+Meta+Alt+Shift+X" },
            { tag: "bare control", key: Qt.Key_Control, modifiers: Qt.ControlModifier, text: "", expected: "" },
            { tag: "bare shift", key: Qt.Key_Shift, modifiers: Qt.ShiftModifier, text: "", expected: "" },
            { tag: "bare alt", key: Qt.Key_Alt, modifiers: Qt.AltModifier, text: "", expected: "" },
            { tag: "bare meta", key: Qt.Key_Meta, modifiers: Qt.MetaModifier, text: "", expected: "" },
            { tag: "return", key: Qt.Key_Return, modifiers: Qt.NoModifier, text: "\r", expected: "Enter" },
            { tag: "keypad enter", key: Qt.Key_Enter, modifiers: Qt.NoModifier, text: "\r", expected: "Enter" },
            { tag: "letter", key: Qt.Key_F, modifiers: Qt.ControlModifier, text: "\u0006", expected: "Ctrl+F" },
            { tag: "digit", key: Qt.Key_7, modifiers: Qt.AltModifier, text: "7", expected: "Alt+7" },
            { tag: "f12", key: Qt.Key_F12, modifiers: Qt.NoModifier, text: "", expected: "F12" },
            { tag: "f13 has no name", key: Qt.Key_F13, modifiers: Qt.NoModifier, text: "",
              expected: "Key_" + Qt.Key_F13 },
            { tag: "escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier, text: "\u001b", expected: "Esc" },
            { tag: "page down", key: Qt.Key_PageDown, modifiers: Qt.ShiftModifier, text: "", expected: "Shift+PageDown" },
            { tag: "space", key: Qt.Key_Space, modifiers: Qt.NoModifier, text: " ", expected: "Space" },
            { tag: "accented text upper-cased", key: 0xc9, modifiers: Qt.NoModifier, text: "é", expected: "É" },
            { tag: "no text", key: 0x01100000, modifiers: Qt.NoModifier, text: "", expected: "Key_" + 0x01100000 }
        ]
    }

    function test_event_to_sequence(data) {
        compare(ShortcutUtils.eventToPortableSequence({ key: data.key, modifiers: data.modifiers, text: data.text }),
                data.expected)
    }

    function test_normalize_data() {
        return [
            { tag: "trimmed", text: "  Ctrl+F ", os: "linux", expected: "Ctrl+F" },
            { tag: "cmd kept off macOS", text: "  Cmd+F ", os: "linux", expected: "Cmd+F" },
            { tag: "cmd on macOS", text: "  Cmd+F ", os: "osx", expected: "Ctrl+F" },
            { tag: "control on macOS", text: "Control+Cmd+K", os: "osx", expected: "Meta+Ctrl+K" },
            { tag: "control kept off macOS", text: "Control+K", os: "windows", expected: "Control+K" },
            { tag: "empty", text: "   ", os: "osx", expected: "" },
            { tag: "missing", text: undefined, os: "linux", expected: "" }
        ]
    }

    function test_normalize(data) {
        compare(ShortcutUtils.normalizePortableSequence(data.text, data.os), data.expected)
    }

    function test_defaults_data() {
        return [
            { tag: "fullscreen", key: "shortcut_toggle_fullscreen", expected: "Ctrl+F" },
            { tag: "drawer", key: "shortcut_toggle_drawer", expected: "Ctrl+B" },
            { tag: "keymapping", key: "shortcut_open_keymapping", expected: "Ctrl+K" },
            { tag: "recorder", key: "shortcut_open_macro_recorder", expected: "Ctrl+R" },
            { tag: "macro", key: "shortcut_toggle_macro", expected: "Ctrl+M" },
            { tag: "zizo", key: "shortcut_toggle_korvan_zizo", expected: "Ctrl+J" },
            { tag: "screenshot", key: "shortcut_take_screenshot", expected: "Ctrl+Shift+S" },
            { tag: "group control", key: "shortcut_toggle_group_control", expected: "Ctrl+G" },
            { tag: "phone pointer", key: "shortcut_toggle_phone_cursor", expected: "F8" },
            { tag: "unknown", key: "shortcut_make_coffee", expected: "" }
        ]
    }

    function test_defaults(data) {
        compare(ShortcutUtils.defaultShortcutFor(data.key), data.expected)
    }

    // AppShortcutManager

    // The settings as AppConfig offers them, in memory.
    component FakeSettings: QtObject {
        property var values: ({})
        signal appSettingChanged(string key, string value)
        function getAppSetting(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
        function setAppSetting(key, value) { values[key] = value; appSettingChanged(key, value) }
    }

    // A phone as the cards hold it.
    component FakeDevice: QtObject {
        property var currentKeyMappingProfile: null
        property int runs: 0
        function runCurrentAutomationProfile() { ++runs }
    }

    component FakeCard: Item {
        property bool inputEnabled: true
        property var device: null
        property int fullScreenToggles: 0
        function toggleFullScreenViewShortcut() { ++fullScreenToggles }
    }

    component FakeFullScreenWindow: QtObject {
        property bool visible: true
        property bool active: false
        property int exits: 0
        function exitFullscreen() { ++exits; visible = false }
    }

    Component { id: settingsComponent; FakeSettings { } }
    Component { id: deviceComponent; FakeDevice { } }
    Component { id: cardComponent; FakeCard { } }
    Component { id: windowComponent; FakeFullScreenWindow { } }
    Component { id: managerComponent; AppShortcutManager { } }
    Component { id: profileComponent; KeyMappingProfile { } }
    Component {
        id: coordinatorComponent
        QtObject {
            property var received: null
            function requestRunDevices(devices) { received = devices; return false }
        }
    }

    property var settings: null
    property var manager: null

    function init() {
        settings = createTemporaryObject(settingsComponent, testCase)
        manager = createTemporaryObject(managerComponent, testCase, { settings: settings })
        verify(manager)
        testCase.forceActiveFocus()
    }

    function makeCard() {
        const device = createTemporaryObject(deviceComponent, testCase)
        return createTemporaryObject(cardComponent, testCase, { device: device })
    }

    function test_properties_follow_settings() {
        compare(manager.shortcutToggleFullscreen, "Ctrl+F")
        compare(manager.shortcutTogglePhoneCursor, "F8")
        settings.setAppSetting("shortcut_toggle_fullscreen", " Ctrl+Shift+F ")
        compare(manager.shortcutToggleFullscreen, "Ctrl+Shift+F")
        settings.setAppSetting("shortcut_toggle_phone_cursor", "F9")
        compare(manager.shortcutTogglePhoneCursor, "F9")
    }

    function test_stored_duplicate_disables_the_later_one() {
        ignoreWarning(new RegExp("shortcut_toggle_drawer uses Ctrl\\+F"))
        settings.setAppSetting("shortcut_toggle_drawer", "Ctrl+F")
        compare(manager.shortcutToggleFullscreen, "Ctrl+F")
        compare(manager.shortcutToggleDrawer, "")
        let toggles = 0
        manager.toggleDrawerRequested.connect(function() { ++toggles })
        const card = makeCard()
        manager.updateCurrentShortcutDeviceView(card, true)
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 1)
        compare(toggles, 0)
    }

    function test_fullscreen_exits_the_remembered_window_once() {
        const card = makeCard()
        const window = createTemporaryObject(windowComponent, testCase)
        manager.updateCurrentShortcutDeviceView(card, true)
        manager.updateCurrentShortcutFullScreenWindow(window, true)
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(window.exits, 1)
        compare(card.fullScreenToggles, 0)
        // The window has gone; the next press opens the hovered card's view.
        manager.updateCurrentShortcutFullScreenWindow(window, false)
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(window.exits, 1)
        compare(card.fullScreenToggles, 1)
    }

    function test_fullscreen_target_rules() {
        const card = makeCard()
        manager.updateCurrentShortcutDeviceView(card, true)
        card.inputEnabled = false
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 0, "input off")
        card.inputEnabled = true
        manager.updateCurrentShortcutDeviceView(card, false)
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 0, "no longer hovered")
        manager.updateCurrentShortcutDeviceView(card, true)
        manager.clearCurrentShortcutDeviceViewIfMatches(makeCard())
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 1, "another card's clearing leaves the target")
        manager.clearCurrentShortcutDeviceViewIfMatches(card)
        compare(manager.currentShortcutDeviceView, null)
    }

    function test_off_while_the_shortcut_window_is_open() {
        const card = makeCard()
        manager.updateCurrentShortcutDeviceView(card, true)
        manager.shortcutSettingsOpen = true
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 0)
        manager.shortcutSettingsOpen = false
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 1)
    }

    function test_off_while_the_active_key_map_uses_the_key() {
        const card = makeCard()
        const profile = createTemporaryObject(profileComponent, testCase)
        verify(profile.addMapping(Qt.Key_F, Qt.ControlModifier, "Cmd+F", 0.5, 0.5))
        manager.updateCurrentShortcutDeviceView(card, true)
        verify(!manager.isShortcutBlockedByActiveKeymap("Ctrl+F"), "no profile yet")
        card.device.currentKeyMappingProfile = profile
        verify(manager.isShortcutBlockedByActiveKeymap("Ctrl+F"))
        verify(manager.isShortcutBlockedByActiveKeymap(" Ctrl+F "))
        verify(!manager.isShortcutBlockedByActiveKeymap("Ctrl+G"))
        verify(!manager.isShortcutBlockedByActiveKeymap(""))
        keyClick(Qt.Key_F, Qt.ControlModifier)
        compare(card.fullScreenToggles, 0)
        // Another key for the shortcut frees it again.
        settings.setAppSetting("shortcut_toggle_fullscreen", "Ctrl+Shift+F")
        keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
        compare(card.fullScreenToggles, 1)
    }

    function test_drawer_and_keymapping_shortcuts_signal() {
        let drawer = 0
        let keymapping = 0
        manager.toggleDrawerRequested.connect(function() { ++drawer })
        manager.openKeyMappingRequested.connect(function() { ++keymapping })
        keyClick(Qt.Key_B, Qt.ControlModifier)
        keyClick(Qt.Key_K, Qt.ControlModifier)
        compare(drawer, 1)
        compare(keymapping, 1)
    }

    function test_run_zizo_without_coordinator() {
        const first = createTemporaryObject(deviceComponent, testCase)
        const second = createTemporaryObject(deviceComponent, testCase)
        verify(manager.requestRunKorvanZizo([first, second]))
        compare(first.runs, 1)
        compare(second.runs, 1)
        verify(!manager.requestRunKorvanZizo([]))
        verify(!manager.requestRunKorvanZizo(null))
    }

    function test_run_zizo_through_the_coordinator() {
        const coordinator = createTemporaryObject(coordinatorComponent, testCase)
        const device = createTemporaryObject(deviceComponent, testCase)
        manager.automationRunCoordinator = coordinator
        verify(!manager.requestRunKorvanZizo([device]), "the coordinator's answer")
        compare(coordinator.received.length, 1)
        compare(device.runs, 0)
    }
}
