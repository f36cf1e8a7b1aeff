import QtQuick

// The controller of a phone of a received shared group: the core members and
// seven of the feedback signals, nothing of Mouse Look release or the phone
// pointer.
QtObject {
    required property CallLog log

    signal mappingFeedbackTriggered(int feedbackKind, real xRatio, real yRatio, real endXRatio, real endYRatio)
    signal mouseLookFeedbackChanged(real centerXRatio, real centerYRatio, real currentXRatio, real currentYRatio,
                                    bool active)
    signal gamepadStickFeedbackChanged(int stickSource, real centerXRatio, real centerYRatio, real currentXRatio,
                                       real currentYRatio, real radiusRatio, bool active)
    signal gamepadLookSpeedModeChanged(int stickSource, bool highSpeedMode)
    signal korvanCursorPositionChanged(real xRatio, real yRatio, bool visible)
    signal gamepadStickAnchorChanged(int stickSource, bool active, real xRatio, real yRatio)
    signal gridSelectCellChanged(string mappingId, int row, int column)

    function handleMouseEventWithSize() { log.add("controller.handleMouseEventWithSize", arguments) }
    function beginPinchGestureWithSize() { log.add("controller.beginPinchGestureWithSize", arguments) }
    function updatePinchGestureWithSize() { log.add("controller.updatePinchGestureWithSize", arguments) }
    function endPinchGestureWithSize() { log.add("controller.endPinchGestureWithSize", arguments) }
    function handleKeyEvent() { log.add("controller.handleKeyEvent", arguments) }
    function updateSystemCursorPos() { log.add("controller.updateSystemCursorPos", arguments) }
    function releaseAllHeldMappings() { log.add("controller.releaseAllHeldMappings", arguments) }
    function handleMouseLookDeltaWithSize() { log.add("controller.handleMouseLookDeltaWithSize", arguments) }
}
