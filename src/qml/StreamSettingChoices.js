.pragma library

// Choice lists of the stream and layout settings windows: a fixed list of
// values with the value in force added in its sorted place, so a window
// always shows what is stored rather than the first entry.

// The fixed values plus `current` when it is above 0 and not among them,
// ascending. `current` is taken as it is: callers round where the setting is
// a whole number.
function valuesWith(fixedValues, current) {
    const values = fixedValues.slice()
    const value = Number(current)
    if (value > 0 && values.indexOf(value) < 0)
        values.push(value)
    values.sort(function(a, b) { return a - b })
    return values
}

// Place of `value` in `values`, the first entry when it is not there.
function indexOrFirst(values, value) {
    const index = values.indexOf(Number(value))
    return index >= 0 ? index : 0
}

function labels(values, suffix) {
    return values.map(function(value) { return String(value) + suffix })
}

// A bit rate in bits per second as whole megabits, halves upward.
function megabits(bitRate) {
    return Math.floor(Number(bitRate) / 1000000 + 0.5)
}

// The rounded frame rate, the list of frame rates and of megabit rates for
// one stored value each.
function frameRateValues(fixedValues, current) {
    return valuesWith(fixedValues, Math.round(Number(current)))
}

function bitRateValues(fixedMegabits, currentBitRate) {
    return valuesWith(fixedMegabits, megabits(currentBitRate))
}

// Index of the first option whose value lies within 0.001 of `ratio`, -1
// when none does.
function matchingRatioIndex(options, ratio) {
    const value = Number(ratio)
    for (let i = 0; i < options.length; ++i) {
        if (Math.abs(options[i].value - value) < 0.001)
            return i
    }
    return -1
}

// One press of a step button: `value` (`from` when not a number) moved by
// `direction` steps and kept within from..to; no snapping to the step grid.
function stepped(value, from, to, stepSize, direction) {
    let base = Number(value)
    if (isNaN(base))
        base = from
    return Math.min(to, Math.max(from, base + direction * stepSize))
}

// A slider's value text: one decimal place, none for a whole number.
function sliderText(value, suffix) {
    const rounded = Math.round(Number(value) * 10) / 10
    return String(rounded) + (suffix || "")
}

// The named values of `source` as a plain record; an empty one without a
// source.
function snapshot(source, keys) {
    const record = {}
    if (!source)
        return record
    for (const key of keys)
        record[key] = source[key]
    return record
}

// True when any named value of `source` differs from the record; an empty
// record differs in every value, no source changes nothing.
function differs(source, record, keys) {
    if (!source)
        return false
    for (const key of keys) {
        if (!record || record[key] === undefined || Number(record[key]) !== Number(source[key]))
            return true
    }
    return false
}
