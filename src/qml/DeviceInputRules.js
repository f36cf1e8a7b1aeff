.pragma library

// Geometry of the phone input area that needs no item: pinch points, the
// Mouse Look edge band and warp-echo test, its sensitivity, and the pinch
// indicator's spoke ends. Points are plain {x, y} in area pixels.

const mouseLookDefaults = {
    centerX: 0.74,
    centerY: 0.50,
    sensitivity: 1.15,
    highSensitivityFactor: 0.55
}

// Drag moves are forwarded only when strictly more than this has passed.
const dragMoveIntervalMs = 48
// A warp to the centre is answered by at most this late an echo.
const warpEchoWindowMs = 250
// The same speed-toggle press may arrive twice: from the area and the capture.
const speedToggleRepeatMs = 80

function clampPoint(point, width, height) {
    return {
        x: Math.max(0, Math.min(width, point.x)),
        y: Math.max(0, Math.min(height, point.y))
    }
}

// The second pinch finger: the point reflected through the centre, clamped.
function mirroredPoint(point, center, width, height) {
    return clampPoint({ x: 2 * center.x - point.x, y: 2 * center.y - point.y }, width, height)
}

// Qt's left, right, middle, back and forward buttons as mapping codes 1 to 5.
function mappingButton(qtButton) {
    switch (qtButton) {
    case 1: return 1
    case 2: return 2
    case 4: return 3
    case 8: return 4
    case 16: return 5
    default: return 0
    }
}

function numberOr(value, fallback) {
    const n = Number(value)
    return value === undefined || value === null || value === "" || !isFinite(n) ? fallback : n
}

function centerXOf(data) {
    return numberOr(data ? data.centerX : undefined, mouseLookDefaults.centerX)
}

function centerYOf(data) {
    return numberOr(data ? data.centerY : undefined, mouseLookDefaults.centerY)
}

function sensitivity(data, highSpeed) {
    const low = numberOr(data ? data.sensitivity : undefined, mouseLookDefaults.sensitivity)
    const high = numberOr(data ? data.highSensitivity : undefined, low / mouseLookDefaults.highSensitivityFactor)
    return highSpeed ? Math.max(low, high) : low
}

function edgeMargin(width, height) {
    return Math.max(24, 0.08 * Math.min(width, height))
}

function nearEdge(point, width, height) {
    const margin = edgeMargin(width, height)
    return point.x < margin || point.y < margin || point.x > width - margin || point.y > height - margin
}

// A large jump right after a warp that starts or ends at the centre or at an
// edge is the warp's own echo, not the user's motion.
function isWarpEcho(point, lastPoint, deltaX, deltaY, width, height, msSinceWarp, hadWarp) {
    if (!hadWarp || msSinceWarp > warpEchoWindowMs)
        return false
    const side = Math.min(width, height)
    if (Math.max(Math.abs(deltaX), Math.abs(deltaY)) <= Math.max(96, 0.28 * side))
        return false
    const radius = Math.max(32, 0.16 * side)
    const center = { x: width / 2, y: height / 2 }
    const nearCenter = function(p) { return Math.hypot(p.x - center.x, p.y - center.y) <= radius }
    return nearCenter(point) || nearCenter(lastPoint) || nearEdge(point, width, height)
           || nearEdge(lastPoint, width, height)
}

// The point at `radius` from `from` towards `to`; `from` itself when the two
// coincide, so a pointer on the centre draws no spoke and no NaN.
function edgePoint(from, to, radius) {
    const dx = to.x - from.x
    const dy = to.y - from.y
    const length = Math.sqrt(dx * dx + dy * dy)
    if (length <= 0.0001)
        return { x: from.x, y: from.y }
    return { x: from.x + dx * radius / length, y: from.y + dy * radius / length }
}

// A 2-pixel bar from `start` to `end`: its place, length and turn in degrees.
function spokeGeometry(start, end) {
    const dx = end.x - start.x
    const dy = end.y - start.y
    return {
        x: start.x,
        y: start.y - 1,
        width: Math.sqrt(dx * dx + dy * dy),
        rotation: Math.atan2(dy, dx) * 180 / Math.PI
    }
}
