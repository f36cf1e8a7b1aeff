.pragma library

// Rules of the group manager dialog that need no item: name checks, where a
// dragged row lands, the automatic scroll step and the moves that hand a row
// order to the manager.

// "" when `name` (already trimmed) may name a group, "empty" or "duplicate"
// otherwise. Names compare exactly, letter case included; `editedGroup` is
// left out so that a group may keep its own name.
function groupNameProblem(name, groups, editedGroup) {
    if (name === "")
        return "empty"
    const count = groups ? groups.length : 0
    for (let i = 0; i < count; ++i) {
        const group = groups[i]
        if (group && group !== editedGroup && group.name === name)
            return "duplicate"
    }
    return ""
}

// The place a dragged row moves to from `index` when its card's centre lies
// at `centre` (list content coordinates). A row trades places with a
// neighbour once the centre passes the neighbour's slot centre; for the
// first and the last slot the line lies `allowance` nearer the dragged row.
function reorderTarget(index, centre, count, rowHeight, slot, allowance) {
    let place = index
    while (place > 0 && centre < (place - 1) * slot + rowHeight / 2 + (place === 1 ? allowance : 0))
        --place
    while (place < count - 1
           && centre > (place + 1) * slot + rowHeight / 2 - (place === count - 2 ? allowance : 0))
        ++place
    return place
}

// Pixels scrolled on one tick: 10 at the inner edge of the band, 32 at the
// list's edge.
function autoScrollStep(direction, pointerY, listHeight, band) {
    const distance = direction < 0 ? Math.max(0, pointerY) : Math.max(0, listHeight - pointerY)
    const intensity = 1 - Math.min(1, distance / band)
    return 10 + 22 * intensity
}

// Hands the order of `shown` (groups, first to last) to the manager through
// `moveGroup(from, to)`, one call for each row that stands elsewhere in the
// manager's order `current`. A refused move is skipped; the indexes passed
// always follow the manager's own order as the accepted moves left it.
function commitOrder(shown, current, moveGroup) {
    const order = []
    for (let i = 0; i < current.length; ++i)
        order.push(current[i])
    for (let place = 0; place < shown.length; ++place) {
        const group = shown[place]
        const found = group ? order.indexOf(group, place) : -1
        if (found < 0 || found === place)
            continue
        if (!moveGroup(found, place))
            continue
        order.splice(found, 1)
        order.splice(place, 0, group)
    }
}
