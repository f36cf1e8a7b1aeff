.pragma library

// The quality presets of the stream settings (longest video side, frame-rate
// cap, bit rate) and writing one into a group's small-view or big-view
// triple. A shared group's presets are lower: its "High" and "Ultra HD" rows
// equal the local "Medium" and "High".

function preset(key, label, resolution, frameRate, bitRate) {
    return { key: key, label: label, resolution: resolution, frameRate: frameRate, bitRate: bitRate }
}

// Fresh records on every call: the tables are fixed and no caller may change
// another's copy.
function localQualityPresetOptions() {
    return [
        preset("low", qsTr("Low"), 540, 30, 2000000),
        preset("medium", qsTr("Medium"), 1080, 30, 8000000),
        preset("high", qsTr("High"), 1600, 60, 12000000),
        preset("ultra", qsTr("Ultra HD"), 2560, 60, 16000000)
    ]
}

function remoteQualityPresetOptions() {
    return [
        preset("low", qsTr("Low"), 480, 30, 1500000),
        preset("medium", qsTr("Medium"), 720, 30, 4000000),
        preset("high", qsTr("High"), 1080, 30, 8000000),
        preset("ultra", qsTr("Ultra HD"), 1600, 60, 12000000)
    ]
}

// Index of the first preset whose three values equal the given ones exactly,
// -1 when none does.
function matchingPresetIndex(presets, resolution, frameRate, bitRate) {
    const list = presets || []
    for (let i = 0; i < list.length; ++i) {
        const p = list[i]
        if (p && p.resolution === resolution && p.frameRate === frameRate && p.bitRate === bitRate)
            return i
    }
    return -1
}

// Each differing value is its own write, so the group stores, pushes and
// saves only what changes; a preset already in force writes nothing.
function applyTriple(group, preset, sizeKey, fpsKey, bitRateKey) {
    if (!group || !preset)
        return
    if (group[sizeKey] !== preset.resolution)
        group[sizeKey] = preset.resolution
    if (group[fpsKey] !== preset.frameRate)
        group[fpsKey] = preset.frameRate
    if (group[bitRateKey] !== preset.bitRate)
        group[bitRateKey] = preset.bitRate
}

function applyToSmallView(group, preset) {
    applyTriple(group, preset, "maxSize", "maxFPS", "bitRate")
}

function applyToBigView(group, preset) {
    applyTriple(group, preset, "maxSizeBigView", "maxFPSBigView", "bitRateBigView")
}
