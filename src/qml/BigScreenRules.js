.pragma library
.import "DeviceViewRules.js" as CardRules

// Rules of the big-screen window that need no item: where its live values
// come from and what its title shows.

// A layout or stream value: from the opening view while it keeps its own
// settings, else from the group; the window's fallback when that source is
// missing or lacks the member. `fromGroup` turns the group's value into the
// window's (the orientation into a landscape flag); identity when absent.
function liveValue(useIndependentLayout, sourceView, viewMember, group, groupMember, fallback, fromGroup) {
    if (useIndependentLayout)
        return CardRules.has(sourceView, viewMember) ? sourceView[viewMember] : fallback
    if (!CardRules.has(group, groupMember))
        return fallback
    const value = group[groupMember]
    return fromGroup ? fromGroup(value) : value
}

// A local group tells group control by `groupControlMode`, a shared one by
// `groupControlActive`.
function groupControlState(group, fallback) {
    if (CardRules.has(group, "groupControlMode"))
        return Boolean(group.groupControlMode)
    if (CardRules.has(group, "groupControlActive"))
        return Boolean(group.groupControlActive)
    return fallback
}

function trimmedText(value) {
    return value === undefined || value === null ? "" : String(value).trim()
}

// The phone's nickname, else its connection serial, else (a shared phone)
// its serial; empty without a phone.
function deviceTitle(device) {
    if (!device)
        return ""
    const nickname = trimmedText(device.nickname)
    if (nickname !== "")
        return nickname
    const connection = trimmedText(device.adbConnectionSerial)
    return connection !== "" ? connection : trimmedText(device.deviceSerial)
}
