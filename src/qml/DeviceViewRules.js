.pragma library

// Rules of the device card that need no item: which phones may be operated,
// calls into neighbours that may lack a member, and the stream values a big
// view opened from a card uses.

// True when `object` is set and offers `member` as a function.
function offers(object, member) {
    return object !== null && object !== undefined && typeof object[member] === "function"
}

// True when `object` is set and has `member` (any value but undefined).
function has(object, member) {
    return object !== null && object !== undefined && object[member] !== undefined
}

// Every phone of this computer may be operated; a phone shared with this user
// only when its grant is anything but "view". The sharing side checks the
// grant again for every command it receives.
function permitsControl(device) {
    if (!device)
        return false
    const sharedGroup = device.sharedGroup
    if (sharedGroup === undefined || sharedGroup === null)
        return true
    const record = sharedGroup.permission
    if (record === undefined || record === null)
        return true
    return record.permission !== "view"
}

// Drops the card as target of the device shortcuts when it is the target.
function clearShortcutTarget(tracker, card) {
    if (offers(tracker, "clearCurrentShortcutDeviceViewIfMatches"))
        tracker.clearCurrentShortcutDeviceViewIfMatches(card)
}

// Writes the three stream values into a phone's parameter set, in this order.
function writeStreamValues(params, maxSize, maxFps, bitRate) {
    if (params === null || params === undefined)
        return
    params.maxSize = maxSize
    params.maxFps = maxFps
    params.bitRate = bitRate
}

// The card's own value while it has its own settings, else the phone's
// big-view set, else the group's big-view value, else the card's value.
function effectiveBigValue(card, override, paramKey, groupKey) {
    if (card.useIndependentLayoutConfig)
        return override
    const device = card.device
    const params = device ? device.serverParamsBigView : undefined
    if (params !== undefined && params !== null && params[paramKey] !== undefined)
        return params[paramKey]
    if (has(card.controlGroup, groupKey))
        return card.controlGroup[groupKey]
    return override
}

// The frame-rate badge's text: one decimal, then " FPS".
function fpsText(rate) {
    return Number(rate).toFixed(1) + " FPS"
}
