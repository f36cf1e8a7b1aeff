.pragma library

// One physical input named as text, in the form the key-mapping runtime uses
// when it reports a Release Mouse binding: "keyboard:<Qt key>:<Qt modifier
// bits>" or "mouse:<mapping button 1..5>", all decimal.

function keyboard(key, modifiers) {
    return "keyboard:" + Math.trunc(Number(key) || 0) + ":" + Math.trunc(Number(modifiers) || 0)
}

function mouse(button) {
    return "mouse:" + Math.trunc(Number(button) || 0)
}

// The same physical input whatever the modifier bits: a binding waiting to be
// let go must also match when a modifier was let go before its key, or when
// the binding is itself a modifier key (whose own bit changes on release).
function samePhysicalInput(first, second) {
    if (typeof first !== "string" || typeof second !== "string" || first.length === 0)
        return false
    if (first === second)
        return true
    const a = first.split(":")
    const b = second.split(":")
    return a.length === 3 && b.length === 3 && a[0] === "keyboard" && b[0] === "keyboard" && a[1] === b[1]
}
