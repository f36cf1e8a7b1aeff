import QtQuick
import KorvanTest

// A phone's desktop input adapter: records every call, captures when told to,
// and shares one pointer-restore claim with the other adapters of the test.
QtObject {
    id: adapter

    required property CallLog log
    property PointerClaims claims: null
    property bool captureResult: true
    property bool wheelResult: true
    // Warps move the real pointer (under X11) instead of only being recorded.
    property bool realWarps: false
    property point confinePoint: Qt.point(0, 0)
    property bool mouseLookRelativeCaptureActive: false
    property var stages: []

    signal mouseLookCapturedMouseButton(int button, bool pressed)

    function handleQtMouseEventWithSize() { log.add("adapter.handleQtMouseEventWithSize", arguments) }
    function handleQtWheelEventWithSize() {
        log.add("adapter.handleQtWheelEventWithSize", arguments)
        return wheelResult
    }
    function handleQtPinchAction() { log.add("adapter.handleQtPinchAction", arguments) }
    function handleQtKeyEvent() { log.add("adapter.handleQtKeyEvent", arguments) }
    function startMouseLookRelativeCapture() {
        log.add("adapter.startMouseLookRelativeCapture", arguments)
        mouseLookRelativeCaptureActive = captureResult
        return captureResult
    }
    function stopMouseLookRelativeCapture() {
        log.add("adapter.stopMouseLookRelativeCapture", arguments)
        mouseLookRelativeCaptureActive = false
    }
    function moveCursorToGlobal(x, y) {
        log.add("adapter.moveCursorToGlobal", arguments)
        if (realWarps)
            InputTestSupport.warpPointer(x, y)
    }
    function confineCursorToGlobalRect() {
        log.add("adapter.confineCursorToGlobalRect", arguments)
        return confinePoint
    }
    function claimPointerRestore() {
        claims.counter += 1
        claims.owner = adapter
        claims.current = claims.counter
        log.add("adapter.claimPointerRestore", [claims.current])
        return claims.current
    }
    function hasPointerRestoreClaim(id) {
        return claims.owner === adapter && claims.current === id
    }
    function releasePointerRestoreClaim(id) {
        log.add("adapter.releasePointerRestoreClaim", arguments)
        if (claims.owner === adapter && claims.current === id) {
            claims.owner = null
            claims.current = 0
        }
    }
    function logMouseLookQmlState(stage, detail) { stages = stages.concat([stage + ":" + String(detail).split(" release=")[0]]) }
}
