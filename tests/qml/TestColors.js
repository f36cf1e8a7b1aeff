.pragma library

function withAlpha(c, a) {
    return Qt.rgba(c.r, c.g, c.b, a)
}

// Colours are kept with 16 bits a channel; compare within rounding.
function near(actual, expected) {
    actual = Qt.color(actual)
    expected = Qt.color(expected)
    return Math.abs(actual.r - expected.r) < 0.002 && Math.abs(actual.g - expected.g) < 0.002
        && Math.abs(actual.b - expected.b) < 0.002 && Math.abs(actual.a - expected.a) < 0.002
}

function describe(c) {
    c = Qt.color(c)
    return "rgba(" + c.r.toFixed(3) + ", " + c.g.toFixed(3) + ", " + c.b.toFixed(3) + ", " + c.a.toFixed(3) + ")"
}
