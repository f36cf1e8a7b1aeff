.pragma library

// Width the popup may take: the window less 32, or the button's width plus 80
// outside a window; never below 180.
function availableWidth(windowWidth, buttonWidth) {
    return windowWidth > 0 ? Math.max(180, windowWidth - 32) : Math.max(180, buttonWidth + 80)
}

// Content width: what the entries need, within the available width less the
// 6-pixel padding on each side.
function contentWidth(neededWidth, available) {
    return Math.min(neededWidth, available - 12)
}

// Left edge of the popup relative to the button: aligned with the button's
// left edge, or with its right edge when the popup would pass the window's.
function popupX(buttonWindowX, popupWidth, buttonWidth, windowWidth) {
    if (windowWidth > 0 && buttonWindowX + popupWidth > windowWidth)
        return buttonWidth - popupWidth
    return 0
}

// Width an entry list needs, given a function measuring a label's advance.
function entriesWidth(entries, baseWidth, padding, measure) {
    let result = baseWidth
    if (!entries)
        return result
    for (let i = 0; i < entries.length; ++i) {
        const entry = entries[i]
        if (entry === null || entry === undefined || entry.type === "separator" || entry.visible === false)
            continue
        if (entry.label === undefined || entry.label === null || String(entry.label) === "")
            continue
        result = Math.max(result, Math.ceil(measure(String(entry.label))) + padding)
    }
    return result
}
