.pragma library
.import "DeviceViewRules.js" as CardRules

// What the phone title bars of a card and of the full-screen window do with
// group control, macros and the input-mapping tool tip.

// The tool tip of the input-mapping button: the profile's name, with its base
// screen size when that is known.
function keyMapToolTip(profile) {
    if (!profile)
        return qsTr("Input Mapping")
    const size = profile.baseScreenSize
    if (size && size.width > 0 && size.height > 0)
        return qsTr("Input Mapping: %1 (%2 x %3)").arg(profile.name).arg(size.width).arg(size.height)
    return qsTr("Input Mapping: %1").arg(profile.name)
}

// Starts or stops group control on a local or shared group.
function toggleGroupControl(group, active) {
    if (!group)
        return
    if (active) {
        if (CardRules.offers(group, "stopGroupControl"))
            group.stopGroupControl()
    } else if (CardRules.offers(group, "startGroupControl")) {
        group.startGroupControl()
    }
}

// The profile and play state are read again at the moment of the request.
function runMacro(device) {
    if (device && device.currentMacroProfile && device.isMacroPlaying !== true)
        device.playCurrentMacro()
}

function stopMacro(device) {
    if (device && device.isMacroPlaying === true)
        device.stopCurrentMacro()
}
