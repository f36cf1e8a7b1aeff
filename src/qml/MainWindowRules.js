.pragma library

// Rules of the main window that need no item: version comparison and the
// choice of release notes.

// -1, 0 or 1 as dotted version `a` is older than, equal to or newer than `b`;
// each part compares as a number, a missing part counts as 0.
function compareVersions(a, b) {
    const left = String(a || "").trim().split(".")
    const right = String(b || "").trim().split(".")
    const count = Math.max(left.length, right.length)
    for (let i = 0; i < count; ++i) {
        const x = parseInt(left[i] || "0", 10) || 0
        const y = parseInt(right[i] || "0", 10) || 0
        if (x !== y)
            return x < y ? -1 : 1
    }
    return 0
}

// An empty offered version means the service said nothing about it.
function isNewerVersion(offered, current) {
    return String(offered || "").trim() !== "" && compareVersions(offered, current) > 0
}

// The language code in a localized page address "<base>/<code>/<route>/".
function languageCodeOfUrl(url, route) {
    const text = String(url || "")
    const end = text.lastIndexOf("/" + route + "/")
    if (end <= 0)
        return "en"
    const start = text.lastIndexOf("/", end - 1)
    return text.substring(start + 1, end)
}

function notesText(value) {
    if (value === undefined || value === null)
        return ""
    if (Array.isArray(value))
        return value.map(function(line) { return String(line) }).join("\n")
    return String(value)
}

// The notes of `code`, else the English ones, else any; "" when there are none.
function releaseNotesFor(notes, code) {
    if (!notes || typeof notes !== "object")
        return ""
    const wanted = [code, "en"]
    for (const key of wanted) {
        const text = notesText(notes[key]).trim()
        if (text !== "")
            return text
    }
    for (const key of Object.keys(notes)) {
        const text = notesText(notes[key]).trim()
        if (text !== "")
            return text
    }
    return ""
}
