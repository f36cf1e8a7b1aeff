import QtQuick

// A phone's controller as the input area and the overlay stack use it: every
// call recorded, the eleven feedback signals declared.
QtObject {
    required property CallLog log

    signal mouseReleaseTriggered(bool fromReleaseMouseBinding, string bindingKey)
    signal mouseLookSpeedToggleTriggered()
    signal mappingFeedbackTriggered(int feedbackKind, real xRatio, real yRatio, real endXRatio, real endYRatio)
    signal zizoGestureFeedbackTriggered(int feedbackKind, real xRatio, real yRatio, real endXRatio, real endYRatio,
                                        double durationMs)
    signal mouseLookFeedbackChanged(real centerXRatio, real centerYRatio, real currentXRatio, real currentYRatio,
                                    bool active)
    signal gamepadStickFeedbackChanged(int stickSource, real centerXRatio, real centerYRatio, real currentXRatio,
                                       real currentYRatio, real radiusRatio, bool active)
    signal keyboardStickFeedbackChanged(string groupKey, real centerXRatio, real centerYRatio, bool active)
    signal gamepadLookSpeedModeChanged(int stickSource, bool highSpeedMode)
    signal gamepadStickAnchorChanged(int stickSource, bool active, real xRatio, real yRatio)
    signal gridSelectCellChanged(string mappingId, int row, int column)
    signal korvanCursorPositionChanged(real xRatio, real yRatio, bool visible)

    function handleMouseEventWithSize() { log.add("controller.handleMouseEventWithSize", arguments) }
    function beginPinchGestureWithSize() { log.add("controller.beginPinchGestureWithSize", arguments) }
    function updatePinchGestureWithSize() { log.add("controller.updatePinchGestureWithSize", arguments) }
    function endPinchGestureWithSize() { log.add("controller.endPinchGestureWithSize", arguments) }
    function handleKeyEvent() { log.add("controller.handleKeyEvent", arguments) }
    function updateSystemCursorPos() { log.add("controller.updateSystemCursorPos", arguments) }
    function releaseAllHeldMappings() { log.add("controller.releaseAllHeldMappings", arguments) }
    function releaseAllHeldMappingsPreservingMouseLook() {
        log.add("controller.releaseAllHeldMappingsPreservingMouseLook", arguments)
    }
    function hidePhoneCursor() { log.add("controller.hidePhoneCursor", arguments) }
    function showPhoneCursor() { log.add("controller.showPhoneCursor", arguments) }
    function destroyPhoneCursor() { log.add("controller.destroyPhoneCursor", arguments) }
    function handleMouseLookDeltaWithSize() { log.add("controller.handleMouseLookDeltaWithSize", arguments) }
    function releaseMouseLookPointer() { log.add("controller.releaseMouseLookPointer", arguments) }
    function handleMouseButtonMapping() { log.add("controller.handleMouseButtonMapping", arguments) }
    function actionInputText() { log.add("controller.actionInputText", arguments) }
}
