.pragma library

// The kinds of a card's phone message and the phone's name in the ADB-root
// warning.

// "error" and "success" stand for themselves; any other kind shows as info.
function kindOf(type) {
    return type === "error" || type === "success" ? type : "info"
}

function iconFor(type) {
    const kind = kindOf(type)
    if (kind === "error")
        return "qrc:/Korvan/src/icons/x-circle.svg"
    if (kind === "success")
        return "qrc:/Korvan/src/icons/check-circle.svg"
    return "qrc:/Korvan/src/icons/info-circle.svg"
}

function trimmedText(value) {
    return value === undefined || value === null ? "" : String(value).trim()
}

// Nickname and hardware name joined by " · ", else whichever is known,
// else the serial.
function displayName(device, serial) {
    if (!device)
        return ""
    const nickname = trimmedText(device.nickname)
    const info = device.deviceInfo
    const manufacturer = info ? trimmedText(info.manufacturer) : ""
    const model = info ? trimmedText(info.model) : ""
    const hardwareName = [manufacturer, model].filter(function(part) { return part !== "" }).join(" ")
    if (nickname !== "" && hardwareName !== "")
        return nickname + " \u00b7 " + hardwareName
    if (nickname !== "")
        return nickname
    if (hardwareName !== "")
        return hardwareName
    return trimmedText(serial)
}
