.pragma library

// Menu entries as the top bar's menus keep them: {label, action, visible}
// for the lists, {group, column, key, label, action, visible} for the tools.

function shownEntries(entries) {
    return (entries || []).filter(function(entry) { return entry && entry.visible !== false })
}

function hasShownEntries(entries) {
    return shownEntries(entries).length > 0
}

// The shown tool entries by group, groups in order of first appearance, for
// one column (0 or 1) of the tools menu.
function groupsOfColumn(entries, column) {
    const groups = []
    const byName = {}
    for (const entry of shownEntries(entries)) {
        if ((entry.column || 0) !== column)
            continue
        if (!byName.hasOwnProperty(entry.group)) {
            byName[entry.group] = { title: entry.group, entries: [] }
            groups.push(byName[entry.group])
        }
        byName[entry.group].entries.push(entry)
    }
    return groups
}
