import QtQuick
import "ShortcutUtils.js" as ShortcutUtils
import "DeviceViewRules.js" as CardRules

// The application's shortcut dispatcher: keeps each shortcut's sequence from
// the settings, tracks which card (or detached full-screen window) the device
// shortcuts address, and holds the application-wide shortcuts. Handed to the
// cards and windows as `shortcutTargetTracker`.
Item {
    id: manager

    width: 0
    height: 0
    visible: false

    // The sequences of the settings; a later shortcut on the sequence of an
    // earlier one reads "" (disabled), so that two never share one key.
    property string shortcutToggleFullscreen: ""
    property string shortcutToggleDrawer: ""
    property string shortcutOpenKeymapping: ""
    property string shortcutOpenMacroRecorder: ""
    property string shortcutToggleMacro: ""
    property string shortcutToggleKorvanZizo: ""
    property string shortcutTakeScreenshot: ""
    property string shortcutToggleGroupControl: ""
    property string shortcutTogglePhoneCursor: ""

    // While the shortcut window is open, it records keys: no shortcut fires.
    property bool shortcutSettingsOpen: false
    property var automationRunCoordinator: null
    property var currentShortcutDeviceView: null
    property var currentShortcutFullScreenWindow: null
    // Settings source; tests hand in their own.
    property var settings: AppConfig

    signal toggleDrawerRequested()
    signal openKeyMappingRequested()
    signal openMacroRecorderRequested()

    readonly property var propertyForKey: ({
        "shortcut_toggle_fullscreen": "shortcutToggleFullscreen",
        "shortcut_toggle_drawer": "shortcutToggleDrawer",
        "shortcut_open_keymapping": "shortcutOpenKeymapping",
        "shortcut_open_macro_recorder": "shortcutOpenMacroRecorder",
        "shortcut_toggle_macro": "shortcutToggleMacro",
        "shortcut_toggle_korvan_zizo": "shortcutToggleKorvanZizo",
        "shortcut_take_screenshot": "shortcutTakeScreenshot",
        "shortcut_toggle_group_control": "shortcutToggleGroupControl",
        "shortcut_toggle_phone_cursor": "shortcutTogglePhoneCursor"
    })

    property bool _requestInProgress: false

    function storedSequence(key) {
        const fallback = ShortcutUtils.defaultShortcutFor(key)
        if (!settings || typeof settings.getAppSetting !== "function")
            return fallback
        return ShortcutUtils.normalizePortableSequence(settings.getAppSetting(key, fallback))
    }

    function reloadShortcuts() {
        const owners = {}
        for (const key of ShortcutUtils.shortcutKeys) {
            let sequence = storedSequence(key)
            if (sequence !== "" && owners.hasOwnProperty(sequence)) {
                console.warn("Shortcut", key, "uses", sequence, "which", owners[sequence],
                             "already uses: it stays off until it is changed")
                sequence = ""
            } else if (sequence !== "") {
                owners[sequence] = key
            }
            manager[propertyForKey[key]] = sequence
        }
    }

    function isUsableCard(card) {
        return card !== null && card !== undefined && card.inputEnabled === true
               && card.device !== null && card.device !== undefined
    }

    function isShowing(window) {
        return window !== null && window !== undefined && window.visible === true
    }

    // The registered detached window while it shows and is active, else the
    // hovered card that accepts input.
    function shortcutTarget() {
        const window = currentShortcutFullScreenWindow
        if (isShowing(window) && window.active === true)
            return window
        return isUsableCard(currentShortcutDeviceView) ? currentShortcutDeviceView : null
    }

    function targetDevice() {
        const target = shortcutTarget()
        return target && target.device ? target.device : null
    }

    function updateCurrentShortcutDeviceView(deviceView, hovered) {
        if (hovered)
            currentShortcutDeviceView = deviceView
        else if (currentShortcutDeviceView === deviceView)
            currentShortcutDeviceView = null
    }

    function clearCurrentShortcutDeviceViewIfMatches(deviceView) {
        if (currentShortcutDeviceView === deviceView)
            currentShortcutDeviceView = null
    }

    function updateCurrentShortcutFullScreenWindow(window, visible) {
        if (visible)
            currentShortcutFullScreenWindow = window
        else if (currentShortcutFullScreenWindow === window)
            currentShortcutFullScreenWindow = null
    }

    function mappingMatches(mapping, wanted) {
        if (!mapping)
            return false
        if (ShortcutUtils.normalizePortableSequence(mapping.keyDisplay) === wanted)
            return true
        // Key maps name the keys in their own words; the key itself decides.
        if (mapping.keyCode === undefined || mapping.keyCode === null || mapping.keyCode === 0)
            return false
        return ShortcutUtils.eventToPortableSequence({ key: mapping.keyCode, modifiers: mapping.modifiers || 0,
                                                       text: "" }) === wanted
    }

    function isShortcutBlockedByActiveKeymap(sequenceText) {
        const wanted = ShortcutUtils.normalizePortableSequence(sequenceText)
        if (wanted === "")
            return false
        const device = targetDevice()
        const profile = device ? device.currentKeyMappingProfile : null
        if (!profile)
            return false
        const mappings = profile.mappings || []
        for (let i = 0; i < mappings.length; ++i) {
            if (mappingMatches(mappings[i], wanted))
                return true
        }
        return false
    }

    function requestRunKorvanZizo(devices) {
        const list = devices ? Array.from(devices) : []
        if (CardRules.offers(automationRunCoordinator, "requestRunDevices"))
            return automationRunCoordinator.requestRunDevices(list)
        for (const device of list) {
            if (CardRules.offers(device, "runCurrentAutomationProfile"))
                device.runCurrentAutomationProfile()
        }
        return list.length > 0
    }

    function shortcutEnabled(sequence) {
        return sequence !== "" && !shortcutSettingsOpen && !isShortcutBlockedByActiveKeymap(sequence)
    }

    function toggleFullscreen() {
        const window = currentShortcutFullScreenWindow
        if (isShowing(window) && CardRules.offers(window, "exitFullscreen")) {
            window.exitFullscreen()
            return
        }
        const card = currentShortcutDeviceView
        if (isUsableCard(card) && CardRules.offers(card, "toggleFullScreenViewShortcut"))
            card.toggleFullScreenViewShortcut()
    }

    function takeScreenshot() {
        const target = shortcutTarget()
        if (CardRules.offers(target, "takeScreenshotShortcut"))
            target.takeScreenshotShortcut()
        else if (CardRules.offers(targetDevice(), "takeScreenshot"))
            targetDevice().takeScreenshot()
    }

    function toggleGroupControl() {
        const target = shortcutTarget()
        if (CardRules.offers(target, "toggleGroupControlShortcut")) {
            target.toggleGroupControlShortcut()
            return
        }
        const group = target ? target.controlGroup : null
        if (!group)
            return
        if (group.groupControlMode && CardRules.offers(group, "stopGroupControl"))
            group.stopGroupControl()
        else if (!group.groupControlMode && CardRules.offers(group, "startGroupControl"))
            group.startGroupControl()
    }

    function toggleMacro() {
        const target = shortcutTarget()
        if (CardRules.offers(target, "toggleMacroShortcut")) {
            target.toggleMacroShortcut()
            return
        }
        const device = targetDevice()
        if (!device)
            return
        if (device.isMacroPlaying && CardRules.offers(device, "stopCurrentMacro"))
            device.stopCurrentMacro()
        else if (!device.isMacroPlaying && CardRules.offers(device, "playCurrentMacro"))
            device.playCurrentMacro()
    }

    function toggleKorvanZizo() {
        const target = shortcutTarget()
        if (CardRules.offers(target, "toggleKorvanZizoShortcut")) {
            target.toggleKorvanZizoShortcut()
            return
        }
        const device = targetDevice()
        if (!device)
            return
        if (device.automationRunning && CardRules.offers(target, "stopSelectedAutomationProfile"))
            target.stopSelectedAutomationProfile("shortcut")
        else if (!device.automationRunning)
            requestRunKorvanZizo([device])
    }

    Component.onCompleted: reloadShortcuts()

    Connections {
        target: manager.settings
        ignoreUnknownSignals: true
        function onAppSettingChanged(key, value) {
            if (manager.propertyForKey.hasOwnProperty(key))
                manager.reloadShortcuts()
        }
    }

    Shortcut {
        objectName: "fullscreenShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutToggleFullscreen
        enabled: manager.shortcutEnabled(manager.shortcutToggleFullscreen)
        onActivated: manager.toggleFullscreen()
    }
    Shortcut {
        objectName: "drawerShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutToggleDrawer
        enabled: manager.shortcutEnabled(manager.shortcutToggleDrawer)
        onActivated: manager.toggleDrawerRequested()
    }
    Shortcut {
        objectName: "keyMappingShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutOpenKeymapping
        enabled: manager.shortcutEnabled(manager.shortcutOpenKeymapping)
        onActivated: manager.openKeyMappingRequested()
    }
    Shortcut {
        objectName: "macroRecorderShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutOpenMacroRecorder
        enabled: manager.shortcutEnabled(manager.shortcutOpenMacroRecorder)
        onActivated: manager.openMacroRecorderRequested()
    }
    Shortcut {
        objectName: "macroShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutToggleMacro
        enabled: manager.shortcutEnabled(manager.shortcutToggleMacro)
        onActivated: manager.toggleMacro()
    }
    Shortcut {
        objectName: "korvanZizoShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutToggleKorvanZizo
        enabled: manager.shortcutEnabled(manager.shortcutToggleKorvanZizo)
        onActivated: manager.toggleKorvanZizo()
    }
    Shortcut {
        objectName: "screenshotShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutTakeScreenshot
        enabled: manager.shortcutEnabled(manager.shortcutTakeScreenshot)
        onActivated: manager.takeScreenshot()
    }
    Shortcut {
        objectName: "groupControlShortcut"
        context: Qt.ApplicationShortcut
        sequence: manager.shortcutToggleGroupControl
        enabled: manager.shortcutEnabled(manager.shortcutToggleGroupControl)
        onActivated: manager.toggleGroupControl()
    }
}
