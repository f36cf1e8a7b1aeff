.pragma library

// Sizes of the full-screen device window that need no item. `layout` holds
// the window's switches and constants: bigViewWidth, aspectRatio,
// isLandscape, reservesControlButtons, controlButtonsWidth,
// controlSectionSpacing, cardPadding, headerHeight, sectionSpacing,
// reservedHeaderHeight, reservedHeaderSpacing, outerFrameMargin.

// Picture height over width: the phone's long side over its short side in
// portrait, the inverse in landscape.
function videoRatio(aspectRatio, isLandscape) {
    return isLandscape ? 1 / aspectRatio : aspectRatio
}

function columnReserve(layout) {
    return layout.reservesControlButtons ? layout.controlButtonsWidth + layout.controlSectionSpacing : 0
}

// The fixed size of the windowed layout. The height always counts the title
// bar and its gap; the width counts the control column only when reserved.
function windowWidth(layout) {
    return layout.bigViewWidth + columnReserve(layout) + 2 * layout.cardPadding + 2 * layout.outerFrameMargin
}

function windowHeight(layout) {
    return layout.bigViewWidth * videoRatio(layout.aspectRatio, layout.isLandscape) + 2 * layout.cardPadding
           + layout.headerHeight + layout.sectionSpacing + 2 * layout.outerFrameMargin
}

// Picture width: the big-view width in the windowed layout; in full screen
// the widest picture of the phone's ratio that fits the frame, never below 1.
function videoWidth(layout, fullScreen, frameWidth, frameHeight) {
    if (!fullScreen)
        return layout.bigViewWidth
    const ratio = videoRatio(layout.aspectRatio, layout.isLandscape)
    const contentWidth = Math.max(1, frameWidth - 2 * layout.cardPadding - columnReserve(layout))
    const contentHeight = Math.max(1, frameHeight - 2 * layout.cardPadding - layout.reservedHeaderHeight
                                      - layout.reservedHeaderSpacing)
    return Math.max(1, Math.min(contentWidth, contentHeight / ratio))
}

// The window's title: the trimmed nickname, else the trimmed serial, else
// the generic title.
function deviceTitle(device) {
    if (!device)
        return ""
    const nickname = device.nickname === undefined || device.nickname === null ? "" : String(device.nickname).trim()
    if (nickname !== "")
        return nickname
    const serial = device.adbConnectionSerial
    return serial === undefined || serial === null ? "" : String(serial).trim()
}

// The way back to the small view: the opener's small-view step, then the
// phone's big-view flag cleared. Runs on values taken before the window hid,
// so it still runs when the window is gone by then.
function leaveBigView(phone, handler) {
    if (!phone)
        return
    if (typeof handler === "function")
        handler()
    if (typeof phone.setIsBigView === "function")
        phone.setIsBigView(false)
}
