import QtQuick

// A layer of the card's overlay stack that only records what the card sets
// and calls on it, drawing a small marker so a screenshot shows where it is.
Item {
    id: layer

    property var log: null
    property string layerName: "layer"
    property color markerColor: "transparent"

    property bool active: false
    property var profile: null
    property int layerIndex: 0
    property bool feedbackEnabled: false
    property size frameSize: Qt.size(0, 0)
    property string deviceSerial: ""
    property bool mouseInside: false
    property bool mouseLookCaptured: false
    property real mouseXRatio: 0.5
    property real mouseYRatio: 0.5
    property var overlayState: null

    signal editRequested(var entry)

    property QtObject runtimePositions: QtObject {
        function updateMouseLook() { layer.record("updateMouseLook", arguments) }
        function updateGamepadStick() { layer.record("updateGamepadStick", arguments) }
        function updateKeyboardStick() { layer.record("updateKeyboardStick", arguments) }
    }

    function record(name, args) {
        if (log)
            log.add(layerName + "." + name, args)
    }

    function showFeedback() { record("showFeedback", arguments) }
    function showZizoFeedback() { record("showZizoFeedback", arguments) }
    function showMouseLookPosition() { record("showMouseLookPosition", arguments) }
    function clearFeedback() { record("clearFeedback", arguments) }
    function updateStickFeedback() { record("updateStickFeedback", arguments) }
    function resetRuntimeState() { record("resetRuntimeState", arguments) }
    function updateLookSpeedMode() { record("updateLookSpeedMode", arguments) }
    function updateStickAnchor() { record("updateStickAnchor", arguments) }
    function updateGridSelectCell() { record("updateGridSelectCell", arguments) }
    function updateMouseLookSpeedMode() { record("updateMouseLookSpeedMode", arguments) }
    function refreshLookSpeedBadgeFromProfile() { record("refreshLookSpeedBadgeFromProfile", arguments) }
    function refreshMouseLookAnchorFromProfile() { record("refreshMouseLookAnchorFromProfile", arguments) }
    function updateCursor() { record("updateCursor", arguments) }
    function resetCursor() { record("resetCursor", arguments) }

    Rectangle {
        width: 14
        height: 14
        radius: 7
        x: layer.mouseXRatio * layer.width - 7
        y: 8
        color: layer.markerColor
    }
}
