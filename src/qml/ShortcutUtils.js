.pragma library

// Portable key-sequence texts of the application shortcuts: "Ctrl+", "Meta+",
// "Alt+", "Shift+" in that order, then the key's name. They are what the
// settings keep and what Qt's shortcut items take.

// Qt key codes and modifier bits (Qt::Key, Qt::KeyboardModifier).
const KeyShift = 0x01000020
const KeyControl = 0x01000021
const KeyMeta = 0x01000022
const KeyAlt = 0x01000023
const KeyF1 = 0x01000030
const ShiftModifier = 0x02000000
const ControlModifier = 0x04000000
const AltModifier = 0x08000000
const MetaModifier = 0x10000000

// Every application shortcut in the order it is listed and in which a later
// duplicate gives way to an earlier one, with its default sequence.
const shortcutKeys = [
    "shortcut_toggle_fullscreen",
    "shortcut_toggle_drawer",
    "shortcut_open_keymapping",
    "shortcut_open_macro_recorder",
    "shortcut_toggle_macro",
    "shortcut_toggle_korvan_zizo",
    "shortcut_take_screenshot",
    "shortcut_toggle_group_control",
    "shortcut_toggle_phone_cursor"
]

const defaults = {
    "shortcut_toggle_fullscreen": "Ctrl+F",
    "shortcut_toggle_drawer": "Ctrl+B",
    "shortcut_open_keymapping": "Ctrl+K",
    "shortcut_open_macro_recorder": "Ctrl+R",
    "shortcut_toggle_macro": "Ctrl+M",
    "shortcut_toggle_korvan_zizo": "Ctrl+J",
    "shortcut_take_screenshot": "Ctrl+Shift+S",
    "shortcut_toggle_group_control": "Ctrl+G",
    "shortcut_toggle_phone_cursor": "F8"
}

const namedKeys = {
    0x20: "Space",
    0x01000000: "Esc",
    0x01000001: "Tab",
    0x01000004: "Enter",
    0x01000005: "Enter",
    0x01000003: "Backspace",
    0x01000007: "Delete",
    0x01000006: "Insert",
    0x01000010: "Home",
    0x01000011: "End",
    0x01000016: "PageUp",
    0x01000017: "PageDown",
    0x01000012: "Left",
    0x01000014: "Right",
    0x01000013: "Up",
    0x01000015: "Down"
}

function defaultShortcutFor(key) {
    return defaults.hasOwnProperty(key) ? defaults[key] : ""
}

function isModifierKey(key) {
    return key === KeyShift || key === KeyControl || key === KeyMeta || key === KeyAlt
}

function keyName(key, text) {
    if (key >= 0x41 && key <= 0x5a)
        return String.fromCharCode(key)
    if (key >= 0x30 && key <= 0x39)
        return String.fromCharCode(key)
    if (key >= KeyF1 && key < KeyF1 + 12)
        return "F" + (key - KeyF1 + 1)
    if (namedKeys.hasOwnProperty(key))
        return namedKeys[key]
    const shown = text === undefined || text === null ? "" : String(text)
    return shown !== "" ? shown.toUpperCase() : "Key_" + key
}

// `event` carries `key` (Qt key code), `modifiers` (Qt modifier bits) and `text`.
function eventToPortableSequence(event) {
    if (!event || isModifierKey(event.key))
        return ""
    const modifiers = event.modifiers || 0
    let prefix = ""
    if (modifiers & ControlModifier)
        prefix += "Ctrl+"
    if (modifiers & MetaModifier)
        prefix += "Meta+"
    if (modifiers & AltModifier)
        prefix += "Alt+"
    if (modifiers & ShiftModifier)
        prefix += "Shift+"
    return prefix + keyName(event.key, event.text)
}

function isMacOs(platformOs) {
    const os = platformOs === undefined ? Qt.platform.os : platformOs
    return os === "osx" || os === "macos"
}

// On macOS the key maps write the Command key as "Cmd+" and the Control key
// as "Control+": Qt names them "Ctrl+" and "Meta+" there.
function normalizePortableSequence(sequenceText, platformOs) {
    const trimmed = sequenceText === undefined || sequenceText === null ? "" : String(sequenceText).trim()
    if (trimmed === "" || !isMacOs(platformOs))
        return trimmed
    return trimmed.replace(/Cmd\+/g, "Ctrl+").replace(/Control\+/g, "Meta+")
}
