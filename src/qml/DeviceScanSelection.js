.pragma library

// The scan dialog's ticks: the ticked records in the order they were ticked
// and the same set keyed by adb serial. Every change returns new objects, so
// each row re-reads its state in one pass.

function empty() {
    return { list: [], map: ({}) }
}

function tick(selection, record) {
    if (!record || selection.map[record.adb_serial] === true)
        return selection
    const map = Object.assign({}, selection.map)
    map[record.adb_serial] = true
    return { list: selection.list.concat([record]), map: map }
}

function untick(selection, serial) {
    if (selection.map[serial] !== true)
        return selection
    const map = Object.assign({}, selection.map)
    delete map[serial]
    return { list: selection.list.filter(function(record) { return record.adb_serial !== serial }), map: map }
}

function all(records) {
    let selection = empty()
    for (let i = 0; i < (records ? records.length : 0); ++i)
        selection = tick(selection, records[i])
    return selection
}

// Keeps, in tick order, only the phones still listed, each as the list now
// reports it; a phone that left the list (unplugged, or taken into a group
// meanwhile) can no longer be added.
function prune(selection, records) {
    const listed = {}
    for (let i = 0; i < (records ? records.length : 0); ++i)
        listed[records[i].adb_serial] = records[i]
    const kept = { list: [], map: ({}) }
    for (const record of selection.list) {
        const current = listed[record.adb_serial]
        if (current === undefined)
            continue
        kept.list.push(current)
        kept.map[record.adb_serial] = true
    }
    return kept
}
