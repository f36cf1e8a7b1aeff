.pragma library

// Values of the device information dialog, read from a phone's `deviceInfo`
// record. "" stands for a value the phone has not told (yet); the dialog
// shows its "Unknown" text for it.

function fieldText(info, name) {
    if (!info)
        return ""
    const value = info[name]
    return value === undefined || value === null ? "" : String(value)
}

// The memory property holds gigabytes as a bare number: "8" reads "8GB".
function memoryText(info) {
    const size = fieldText(info, "ddr_size")
    return size === "" ? "" : size + "GB"
}

// The size stays -1 by -1 until the phone's window manager has answered.
function screenSizeText(info) {
    const size = info ? info.screen_size : undefined
    if (!size || !(size.width >= 0) || !(size.height >= 0))
        return ""
    return size.width + "x" + size.height + "px"
}
