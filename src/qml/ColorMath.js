.pragma library

// A colour with the red, green and blue of `base` and the given alpha; the
// alpha that `base` carries is replaced, not multiplied.
function withAlpha(base, alpha) {
    return Qt.rgba(base.r, base.g, base.b, alpha)
}

// True when every channel, alpha included, differs by less than 0.001.
function sameColor(left, right) {
    if (left === undefined || left === null || right === undefined || right === null)
        return false
    return Math.abs(left.r - right.r) < 0.001
        && Math.abs(left.g - right.g) < 0.001
        && Math.abs(left.b - right.b) < 0.001
        && Math.abs(left.a - right.a) < 0.001
}
