import QtQuick
import Korvan
import "DeviceViewRules.js" as CardRules
import "DeviceInputRules.js" as InputRules
import "KeyMappingBindingKeys.js" as BindingKeys

// The input area over a mirrored phone's picture, shared by the device card
// and the full-screen window: buttons, motion, wheel, modifier pinch and keys
// go to macro recording, then a shared group's entry point, the phone's input
// adapter or its controller. Mouse Look, Release Mouse and the Phone Screen
// Pointer hold live here too.
//
// Where the two hosts differ, `fullScreenHost` selects:
//   - pointer restore after resume: the card needs `inputEnabled`; the
//     full-screen window needs its window active and `canControlDevice`;
//   - focus restore after a runtime refresh: the card needs `inputEnabled`;
//     the full-screen window its window active, a running phone and
//     `canControlDevice`;
//   - key presses: the card drops them while `keyInputEnabled` is false, the
//     full-screen window runs `keyHook` (its full-screen shortcut) first;
//   - the wheel: the full-screen window reports its show size to the phone
//     before every step.
MouseArea {
    id: mouseArea

    // ---- Set by the host
    property string recordSource: "deviceView"
    property bool fullScreenHost: false
    property var device: null
    property var controlGroup: null
    property bool groupControlActive: false
    // The card's `inputEnabled`; key presses are dropped while it is false.
    property bool inputEnabled: true
    property bool keyInputEnabled: inputEnabled
    property bool canControlDevice: true
    property bool screenCoordinateVisible: false
    // Offers activateInputFocusTarget() and activateEmbeddedDragTarget().
    property var hostView: null
    // function(event) → bool, run first on every key press; true takes it.
    property var keyHook: null
    property var shortcutTargetTracker: null
    // The shortcut text helpers; without them the toggle key is not looked for.
    property var shortcutUtils: null
    // Game-assistant settings; without them the phone pointer and the custom
    // pointer are off.
    property var gameAssistantSettings: null
    property var keyMappingHudOverlay: null
    property var gamepadStickFeedbackOverlay: null
    property var korvanCursorOverlay: null
    // Time source of intervals; null is the process's steady clock.
    property CardClock clock: null
    property string platformOs: Qt.platform.os
    property int applicationState: Qt.application.state
    property bool windowActive: Window.active === true

    // ---- Forwarding state
    property double lastMoveTime: 0
    property bool isDragging: false
    property bool pinchGestureActive: false
    property bool pinchPreviewActive: false
    property point pinchCenter: Qt.point(width / 2, height / 2)
    property point hoverPoint: Qt.point(width / 2, height / 2)
    property point pinchPrimaryPoint: Qt.point(width / 2, height / 2)
    // The pointer left during a drag; the exit runs when the button is let go.
    property bool exitDeferredWhileDragging: false

    // ---- Mouse Look state
    property bool mouseLookPrimed: false
    property point mouseLookLastPoint: Qt.point(width / 2, height / 2)
    property bool mouseLookCursorWarpPending: false
    property double mouseLookLastRecenterAtMs: 0
    property bool mouseLookHighSpeedMode: false
    property bool mouseLookSpeedTogglePressActive: false
    property int mouseLookLastSpeedToggleButton: 0
    property double mouseLookLastSpeedToggleAtMs: 0
    property bool mouseLookRelativeCaptureActive: false
    property bool resumeRecenterArmed: false
    property int resumeRecenterClaimId: 0
    property string mouseLookPendingFocusLossReason: ""

    // ---- Release Mouse state, shared with the phone's other views
    property bool mouseReleaseModeEnabled: false
    property bool mouseLookRuntimeEnabled: true
    property var releaseMouseMappingArmedKeys: ({})
    property string mouseLookPendingRenableKey: ""
    readonly property string legacyReleaseMouseBindingKey: "__legacy_release_mouse_binding__"

    // ---- Phone Screen Pointer
    property bool phoneCursorConfineArmed: false
    property int phoneCursorConfineHeldKey: 0

    // Bumped when the profile's mappings or layer change, so bindings on the
    // profile's answers follow.
    property int mappingRevision: 0

    readonly property var controller: device ? (device.controller || null) : null
    readonly property var inputAdapter: device ? (device.qtInputAdapter || null) : null
    readonly property var keyMappingProfile: device ? (device.currentKeyMappingProfile || null) : null
    readonly property bool deviceReady: device !== null && device.running === true && controller !== null
    readonly property bool mouseLookWanted: mappingRevision >= 0 && keyMappingProfile !== null
                                            && mouseLookRuntimeEnabled && !screenCoordinateVisible
                                            && isMouseLookMappingEnabled()
    readonly property bool phoneCursorEnabled: gameAssistantSettings !== null
                                               && gameAssistantSettings.phoneCursorEnabled === true
    readonly property bool customPointerEnabled: gameAssistantSettings !== null
                                                 && gameAssistantSettings.customPointerEnabled === true

    anchors.fill: parent
    acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton | Qt.BackButton | Qt.ForwardButton
    hoverEnabled: true
    propagateComposedEvents: false
    preventStealing: true
    focus: true
    cursorShape: mouseLookWanted || (customPointerEnabled && containsMouse) ? Qt.BlankCursor : Qt.ArrowCursor

    CardClock { id: steadyClock }

    function nowMs() {
        return (clock || steadyClock).nowMs()
    }

    function offers(object, member) {
        return CardRules.offers(object, member)
    }

    function callHost(member) {
        if (offers(hostView, member))
            hostView[member]()
    }

    // ==== Forwarding

    function qtMouseButtonToMappingButton(button) {
        return InputRules.mappingButton(button)
    }

    function recordRatioX(x) { return x / Math.max(1, width) }
    function recordRatioY(y) { return y / Math.max(1, height) }

    function handleMouseEvent(mouse, eventType) {
        if (!deviceReady)
            return
        const phone = device
        if (offers(phone, "recordLocalMouseEvent"))
            phone.recordLocalMouseEvent(eventType, recordRatioX(mouse.x), recordRatioY(mouse.y), mouse.button,
                                        mouse.buttons, mouse.modifiers, recordSource)
        if (groupControlActive && offers(controlGroup, "handleGroupMouseEventWithSize")) {
            controlGroup.handleGroupMouseEventWithSize(mouse.x, mouse.y, eventType, mouse.button, mouse.buttons,
                                                       width, height)
            return
        }
        if (shouldBypassMouseMappingForRelease(mouse)) {
            controller.handleMouseEventWithSize(eventType, mouse.x, mouse.y, mouse.button, mouse.buttons, width, height)
            return
        }
        if (offers(inputAdapter, "handleQtMouseEventWithSize")) {
            inputAdapter.handleQtMouseEventWithSize(eventType, mouse.x, mouse.y, mouse.button, mouse.buttons, width,
                                                    height)
            return
        }
        controller.handleMouseEventWithSize(eventType, mouse.x, mouse.y, mouse.button, mouse.buttons, width, height)
    }

    function handleWheelEvent(wheel) {
        if (!deviceReady)
            return
        if (groupControlActive) {
            wheel.accepted = false
            return
        }
        if (fullScreenHost && offers(device, "setShowSize"))
            device.setShowSize(Qt.size(width, height))
        if (offers(inputAdapter, "handleQtWheelEventWithSize"))
            wheel.accepted = inputAdapter.handleQtWheelEventWithSize(wheel.x, wheel.y, wheel.angleDelta.x,
                                                                     wheel.angleDelta.y, wheel.buttons, width, height)
    }

    function isKeyboardModifierMapped(modifier) {
        const profile = keyMappingProfile
        if (!offers(profile, "hasKeyboardMappingUsingModifier"))
            return false
        const mac = platformOs === "osx" || platformOs === "macos"
        if (mac && (modifier === Qt.ControlModifier || modifier === Qt.MetaModifier))
            return profile.hasKeyboardMappingUsingModifier(Qt.ControlModifier)
                   || profile.hasKeyboardMappingUsingModifier(Qt.MetaModifier)
        return profile.hasKeyboardMappingUsingModifier(modifier)
    }

    function isPinchModifierPressed(modifiers) {
        return ((modifiers & Qt.ControlModifier) && !isKeyboardModifierMapped(Qt.ControlModifier))
               || ((modifiers & Qt.MetaModifier) && !isKeyboardModifierMapped(Qt.MetaModifier))
               ? true : false
    }

    function clampPoint(point) {
        const p = InputRules.clampPoint(point, width, height)
        return Qt.point(p.x, p.y)
    }

    function mirroredPoint(point) {
        const p = InputRules.mirroredPoint(point, pinchCenter, width, height)
        return Qt.point(p.x, p.y)
    }

    function handlePinchMouseEvent(mouse, eventType) {
        if (!deviceReady)
            return
        pinchPrimaryPoint = clampPoint(Qt.point(mouse.x, mouse.y))
        const p = pinchPrimaryPoint
        const c = pinchCenter
        if (offers(device, "recordLocalPinchEvent"))
            device.recordLocalPinchEvent(eventType, recordRatioX(p.x), recordRatioY(p.y), recordRatioX(c.x),
                                         recordRatioY(c.y), mouse.button, mouse.buttons, mouse.modifiers,
                                         recordSource)
        if (groupControlActive && offers(controlGroup, "handleGroupPinchEventWithSize")) {
            controlGroup.handleGroupPinchEventWithSize(p.x, p.y, c.x, c.y, eventType, mouse.button, mouse.buttons,
                                                       width, height)
            return
        }
        if (offers(inputAdapter, "handleQtPinchAction")) {
            inputAdapter.handleQtPinchAction(eventType, p.x, p.y, c.x, c.y, mouse.button, mouse.buttons, width, height)
            return
        }
        if (eventType === 2)
            controller.beginPinchGestureWithSize(p.x, p.y, c.x, c.y, mouse.button, mouse.buttons, width, height)
        else if (eventType === 3)
            controller.endPinchGestureWithSize(p.x, p.y, c.x, c.y, mouse.button, mouse.buttons, width, height)
        else if (eventType === 5)
            controller.updatePinchGestureWithSize(p.x, p.y, c.x, c.y, mouse.button, mouse.buttons, width, height)
    }

    function refreshPinchPreview(modifiers) {
        pinchPreviewActive = isPinchModifierPressed(modifiers)
        if (pinchPreviewActive) {
            pinchCenter = Qt.point(width / 2, height / 2)
            pinchPrimaryPoint = clampPoint(hoverPoint)
        }
    }

    function handleKeyEvent(event, eventType) {
        if (!deviceReady)
            return
        armResumeRecenter()
        if (offers(device, "recordLocalKeyEvent"))
            device.recordLocalKeyEvent(eventType, event.key, event.modifiers, event.text, recordSource)
        if (groupControlActive && offers(controlGroup, "handleGroupKeyEvent")) {
            controlGroup.handleGroupKeyEvent(eventType, event.key, event.modifiers, event.text, event.isAutoRepeat)
            return
        }
        if (offers(inputAdapter, "handleQtKeyEvent")) {
            inputAdapter.handleQtKeyEvent(eventType, event.key, event.modifiers, event.text, event.isAutoRepeat)
            return
        }
        controller.handleKeyEvent(eventType, event.key, event.modifiers, event.text, event.isAutoRepeat)
    }

    function releaseHeldKeyMappings(preserveMouseLook) {
        if (!deviceReady)
            return
        if (groupControlActive && offers(controlGroup, "releaseGroupHeldMappings")) {
            controlGroup.releaseGroupHeldMappings()
            return
        }
        if (preserveMouseLook === true && offers(controller, "releaseAllHeldMappingsPreservingMouseLook")) {
            logMouseLookState("releaseHeldMappings", "preserveMouseLook=true")
            controller.releaseAllHeldMappingsPreservingMouseLook()
            return
        }
        if (offers(controller, "releaseAllHeldMappings"))
            controller.releaseAllHeldMappings()
    }

    function pointerRatios(x, y) {
        return { x: x / width, y: y / height }
    }

    // ==== Mouse Look

    function isMouseLookMappingEnabled() {
        return offers(keyMappingProfile, "hasActiveMouseLookMapping")
               && keyMappingProfile.hasActiveMouseLookMapping() === true
    }

    function mouseLookMappingData() {
        if (!offers(keyMappingProfile, "activeMouseLookMappingData"))
            return ({})
        return keyMappingProfile.activeMouseLookMappingData() || ({})
    }

    function mouseLookSensitivityValue() {
        return InputRules.sensitivity(mouseLookMappingData(), mouseLookHighSpeedMode)
    }

    function shouldKeepMouseLookCaptured() {
        return isMouseLookMappingEnabled() && mouseLookRuntimeEnabled && !screenCoordinateVisible
    }

    function startMouseLookRelativeCapture(reason) {
        if (!shouldKeepMouseLookCaptured() || !offers(inputAdapter, "startMouseLookRelativeCapture"))
            return false
        const data = mouseLookMappingData()
        const topLeft = mapToGlobal(0, 0)
        const wasActive = mouseLookRelativeCaptureActive
        const started = inputAdapter.startMouseLookRelativeCapture(width, height, InputRules.centerXOf(data),
                                                                   InputRules.centerYOf(data),
                                                                   mouseLookSensitivityValue(), topLeft.x, topLeft.y,
                                                                   width, height) === true
        if (started && !wasActive)
            logMouseLookState("relativeCaptureStart", reason)
        mouseLookRelativeCaptureActive = started
        if (started)
            claimPointerRestore()
        return started
    }

    function stopMouseLookRelativeCapture(releasePointer) {
        if (!mouseLookRelativeCaptureActive || !offers(inputAdapter, "stopMouseLookRelativeCapture")) {
            mouseLookRelativeCaptureActive = false
            return
        }
        logMouseLookState("relativeCaptureStop", "releasePointer=" + (releasePointer === true))
        inputAdapter.stopMouseLookRelativeCapture(releasePointer === true)
        mouseLookRelativeCaptureActive = false
    }

    function refreshMouseLookRelativeCaptureState() {
        if (inputAdapter && inputAdapter.mouseLookRelativeCaptureActive !== undefined)
            mouseLookRelativeCaptureActive = inputAdapter.mouseLookRelativeCaptureActive === true
    }

    function clearMouseLookMotion() {
        mouseLookPrimed = false
        mouseLookCursorWarpPending = false
        mouseLookLastRecenterAtMs = 0
    }

    function releaseMouseLook(reason) {
        refreshMouseLookRelativeCaptureState()
        logMouseLookState("release", reason)
        clearMouseLookMotion()
        if (mouseLookRelativeCaptureActive)
            stopMouseLookRelativeCapture(true)
        else if (offers(controller, "releaseMouseLookPointer"))
            controller.releaseMouseLookPointer()
    }

    function mouseLookCenterPoint() {
        return Qt.point(width / 2, height / 2)
    }

    function mouseLookShouldRecenter(point) {
        return InputRules.nearEdge(point, width, height)
    }

    function recenterMouseLookCursor(reason) {
        if (!offers(inputAdapter, "moveCursorToGlobal")) {
            logMouseLookState("recenterUnavailable", reason)
            return
        }
        const global = mapToGlobal(width / 2, height / 2)
        logMouseLookState("recenter", reason + " global=(" + global.x + "," + global.y + ")")
        mouseLookCursorWarpPending = true
        mouseLookLastRecenterAtMs = nowMs()
        inputAdapter.moveCursorToGlobal(global.x, global.y)
    }

    function shouldSuppressMouseLookWarpDelta(point, deltaX, deltaY) {
        return InputRules.isWarpEcho(point, mouseLookLastPoint, deltaX, deltaY, width, height,
                                     nowMs() - mouseLookLastRecenterAtMs, mouseLookLastRecenterAtMs > 0)
    }

    function dispatchMouseLookDelta(deltaX, deltaY) {
        const data = mouseLookMappingData()
        const cx = InputRules.centerXOf(data)
        const cy = InputRules.centerYOf(data)
        const sensitivity = mouseLookSensitivityValue()
        if (groupControlActive && offers(controlGroup, "handleGroupMouseLookDeltaWithSize")) {
            controlGroup.handleGroupMouseLookDeltaWithSize(deltaX, deltaY, width, height, cx, cy, sensitivity)
            return
        }
        controller.handleMouseLookDeltaWithSize(deltaX, deltaY, width, height, cx, cy, sensitivity)
    }

    function handleMouseLookMove(mouse) {
        if (!deviceReady || screenCoordinateVisible) {
            logMouseLookState("moveBlocked", "deviceReady=" + deviceReady + " mouse=(" + mouse.x + "," + mouse.y + ")")
            stopMouseLookRelativeCapture(false)
            return
        }
        if (!isMouseLookMappingEnabled()) {
            releaseMouseLook("moveNoActiveMapping")
            return
        }
        if (!mouseLookRuntimeEnabled) {
            if (mouseLookRelativeCaptureActive)
                releaseMouseLook("moveRuntimeDisabled")
            return
        }
        if (mouseLookRelativeCaptureActive || startMouseLookRelativeCapture("move"))
            return
        const point = Qt.point(mouse.x, mouse.y)
        const center = mouseLookCenterPoint()
        if (mouseLookCursorWarpPending) {
            logMouseLookState("moveSwallowWarp", "mouse=(" + point.x + "," + point.y + ") center=(" + center.x + ","
                              + center.y + ")")
            mouseLookLastPoint = center
            mouseLookCursorWarpPending = false
            return
        }
        if (!mouseLookPrimed) {
            mouseLookLastPoint = point
            mouseLookPrimed = true
            if (mouseLookShouldRecenter(point))
                recenterMouseLookCursor("primeNearEdge")
            return
        }
        const deltaX = point.x - mouseLookLastPoint.x
        const deltaY = point.y - mouseLookLastPoint.y
        if (Math.abs(deltaX) < 0.01 && Math.abs(deltaY) < 0.01)
            return
        if (shouldSuppressMouseLookWarpDelta(point, deltaX, deltaY)) {
            logMouseLookState("moveSuppressWarpDelta", "delta=(" + deltaX + "," + deltaY + ")")
            mouseLookLastPoint = point
            mouseLookCursorWarpPending = false
            return
        }
        mouseLookLastPoint = point
        dispatchMouseLookDelta(deltaX, deltaY)
        if (mouseLookShouldRecenter(point))
            recenterMouseLookCursor("moveNearEdge delta=(" + deltaX + "," + deltaY + ")")
    }

    function isMouseLookSpeedToggleMappingButton(button) {
        if (!isMouseLookMappingEnabled())
            return false
        const toggle = Number(mouseLookMappingData().speedToggleButton) || 0
        return toggle > 0 && toggle === button
    }

    function handleMouseLookSpeedToggleMappingButton(button, pressed) {
        if (!pressed || !isMouseLookSpeedToggleMappingButton(button))
            return false
        const now = nowMs()
        if (mouseLookLastSpeedToggleButton === button && mouseLookLastSpeedToggleAtMs > 0
                && now - mouseLookLastSpeedToggleAtMs < InputRules.speedToggleRepeatMs)
            return true
        mouseLookLastSpeedToggleButton = button
        mouseLookLastSpeedToggleAtMs = now
        mouseLookSpeedTogglePressActive = true
        toggleMouseLookSpeedMode()
        return true
    }

    function toggleMouseLookSpeedMode() {
        mouseLookHighSpeedMode = !mouseLookHighSpeedMode
        logMouseLookState("speedToggle", "high=" + mouseLookHighSpeedMode)
        if (offers(keyMappingHudOverlay, "updateMouseLookSpeedMode"))
            keyMappingHudOverlay.updateMouseLookSpeedMode(mouseLookHighSpeedMode)
        startMouseLookRelativeCapture("speedToggle")
    }

    function triggerMouseLookSpeedToggleFromKeyboard() {
        toggleMouseLookSpeedMode()
    }

    function handleMouseLookCapturedMouseButton(button, pressed) {
        if (!pressed)
            releasePendingMouseLookBinding(BindingKeys.mouse(button))
        if (pressed && handleMouseLookSpeedToggleMappingButton(button, true))
            return
        if (!pressed && mouseLookSpeedTogglePressActive) {
            mouseLookSpeedTogglePressActive = false
            return
        }
        if (!mouseLookRelativeCaptureActive || (activeFocus && containsMouse))
            return
        if (!deviceReady || !offers(controller, "handleMouseButtonMapping"))
            return
        controller.handleMouseButtonMapping(button, pressed)
    }

    function hasAnyInputMapping() {
        const profile = keyMappingProfile
        if (!profile)
            return false
        const count = function(value) { return Number(value) || 0 }
        return count(profile.mappingCount) > 0 || count(profile.mouseMappingCount) > 0
               || count(profile.gamepadMappingCount) > 0
    }

    function armResumeRecenter() {
        resumeRecenterArmed = hasAnyInputMapping()
    }

    function claimPointerRestore() {
        resumeRecenterClaimId = offers(inputAdapter, "claimPointerRestore")
                                ? (Number(inputAdapter.claimPointerRestore()) || 0) : 0
        return resumeRecenterClaimId > 0
    }

    function hasPointerRestoreClaim() {
        return resumeRecenterClaimId > 0 && offers(inputAdapter, "hasPointerRestoreClaim")
               && inputAdapter.hasPointerRestoreClaim(resumeRecenterClaimId) === true
    }

    function releasePointerRestoreClaim() {
        if (resumeRecenterClaimId > 0 && offers(inputAdapter, "releasePointerRestoreClaim"))
            inputAdapter.releasePointerRestoreClaim(resumeRecenterClaimId)
        resumeRecenterClaimId = 0
    }

    function applicationActive() {
        return applicationState === Qt.ApplicationActive
    }

    function takeInputFocus() {
        callHost("activateInputFocusTarget")
        forceActiveFocus()
    }

    function preparePointerRestoreForFocusLoss(reason) {
        if (mouseLookRelativeCaptureActive && shouldKeepMouseLookCaptured()) {
            armResumeRecenter()
            claimPointerRestore()
            mouseLookPendingFocusLossReason = reason
            mouseLookFocusLossReleaseTimer.restart()
            restoreMouseLookCaptureAfterTransientFocusLoss(reason)
            return
        }
        const ownsRestore = activeFocus || mouseLookRelativeCaptureActive || containsMouse
        stopMouseLookRelativeCapture(true)
        if (ownsRestore) {
            armResumeRecenter()
            claimPointerRestore()
        } else {
            resumeRecenterArmed = false
            releasePointerRestoreClaim()
        }
    }

    function restoreMouseLookCaptureAfterTransientFocusLoss(reason) {
        const stillWanted = function() {
            return applicationActive() && mouseLookRelativeCaptureActive && shouldKeepMouseLookCaptured()
        }
        if (!stillWanted())
            return
        Qt.callLater(function() {
            if (!stillWanted())
                return
            takeInputFocus()
            recenterMouseLookCursor((reason || "focusLoss") + "Preserve")
        })
    }

    function restoreGateOpen() {
        return fullScreenHost ? windowActive && canControlDevice : inputEnabled
    }

    function restorePointerAfterAppResume(reason, finalRestore) {
        if (!hasAnyInputMapping()) {
            resumeRecenterArmed = false
            releasePointerRestoreClaim()
            return
        }
        if (!resumeRecenterArmed || !restoreGateOpen())
            return
        if (!hasPointerRestoreClaim()) {
            resumeRecenterArmed = false
            return
        }
        if (!shouldKeepMouseLookCaptured()) {
            resumeRecenterArmed = false
            releasePointerRestoreClaim()
            return
        }
        takeInputFocus()
        mouseLookPrimed = false
        mouseLookCursorWarpPending = false
        recenterMouseLookCursor(reason)
        startMouseLookRelativeCapture(reason)
        if (finalRestore !== false) {
            resumeRecenterArmed = false
            releasePointerRestoreClaim()
        }
    }

    function schedulePointerRestoreAfterAppResume(reason) {
        if (!resumeRecenterArmed || !hasPointerRestoreClaim()) {
            resumeRecenterArmed = false
            return
        }
        restorePointerAfterAppResume(reason + ":now", false)
        resumeRecenterRetryTimer.restart()
        resumeRecenterFinalTimer.restart()
    }

    function logMouseLookState(stage, detail) {
        if (!offers(inputAdapter, "logMouseLookQmlState"))
            return
        inputAdapter.logMouseLookQmlState(stage || "", (detail || "")
                                          + " release=" + mouseReleaseModeEnabled
                                          + " runtime=" + mouseLookRuntimeEnabled
                                          + " qmlActive=" + mouseLookRelativeCaptureActive
                                          + " contains=" + containsMouse
                                          + " focus=" + activeFocus
                                          + " input=" + inputEnabled
                                          + " group=" + groupControlActive
                                          + " screenCoordinate=" + screenCoordinateVisible
                                          + " pending=" + mouseLookPendingRenableKey)
    }

    Timer {
        id: resumeRecenterRetryTimer
        interval: 80
        onTriggered: mouseArea.restorePointerAfterAppResume("appResumeRetry", false)
    }

    Timer {
        id: resumeRecenterFinalTimer
        interval: 220
        onTriggered: mouseArea.restorePointerAfterAppResume("appResumeFinal", true)
    }

    Timer {
        id: mouseLookFocusLossReleaseTimer
        interval: 320
        onTriggered: {
            const reason = mouseArea.mouseLookPendingFocusLossReason
            mouseArea.mouseLookPendingFocusLossReason = ""
            if (!mouseArea.mouseLookRelativeCaptureActive)
                return
            if (mouseArea.applicationActive() && mouseArea.shouldKeepMouseLookCaptured()) {
                mouseArea.restoreMouseLookCaptureAfterTransientFocusLoss(reason)
                return
            }
            mouseArea.stopMouseLookRelativeCapture(true)
        }
    }

    onWindowActiveChanged: {
        if (windowActive)
            Qt.callLater(function() { mouseArea.schedulePointerRestoreAfterAppResume("windowResume") })
        else
            preparePointerRestoreForFocusLoss("windowInactive")
    }

    onApplicationStateChanged: {
        if (applicationActive())
            Qt.callLater(function() { mouseArea.schedulePointerRestoreAfterAppResume("appResume") })
        else
            preparePointerRestoreForFocusLoss("appInactive")
    }

    Connections {
        target: mouseArea.inputAdapter
        ignoreUnknownSignals: true
        function onMouseLookCapturedMouseButton(button, pressed) {
            mouseArea.handleMouseLookCapturedMouseButton(button, pressed)
        }
        // Capture may end from outside, for example when another view takes it.
        function onMouseLookRelativeCaptureActiveChanged() {
            mouseArea.refreshMouseLookRelativeCaptureState()
        }
    }

    // ==== Release Mouse

    function shouldBypassMouseMappingForRelease(mouse) {
        return mouseReleaseModeEnabled && (mouse.button === Qt.LeftButton || (mouse.buttons & Qt.LeftButton) !== 0)
    }

    function setMouseReleaseMode(enabled, reason, pendingRenableKey) {
        mouseReleaseModeEnabled = enabled
        if (!enabled && pendingRenableKey)
            mouseLookPendingRenableKey = pendingRenableKey
        else
            mouseLookRuntimeEnabled = !enabled
        logMouseLookState(reason || "mouseRelease", "enabled=" + enabled)
        mouseLookPrimed = false
        mouseLookCursorWarpPending = false
        saveMouseLookReleaseState()
        if (mouseReleaseModeEnabled) {
            releaseMouseLook("mouseReleaseOn")
            releaseHeldKeyMappings(false)
        }
    }

    function toggleMouseReleaseMode() {
        setMouseReleaseMode(!mouseReleaseModeEnabled, "mouseRelease")
    }

    function triggerReleaseMouseBindingMode(bindingKey) {
        const key = bindingKey ? String(bindingKey) : legacyReleaseMouseBindingKey
        if (releaseMouseMappingArmedKeys[key] === true) {
            clearReleaseMouseBindingState()
            setMouseReleaseMode(false, "releaseMouseBindingOff", key)
            return
        }
        const armed = Object.assign({}, releaseMouseMappingArmedKeys)
        armed[key] = true
        releaseMouseMappingArmedKeys = armed
        if (mouseReleaseModeEnabled) {
            logMouseLookState("releaseMouseBindingArm", "key=" + key)
            return
        }
        setMouseReleaseMode(true, "releaseMouseBindingOn")
    }

    function clearReleaseMouseBindingState() {
        releaseMouseMappingArmedKeys = ({})
        saveMouseLookReleaseState()
    }

    function releasePendingMouseLookBinding(bindingKey) {
        if (!BindingKeys.samePhysicalInput(mouseLookPendingRenableKey, bindingKey))
            return
        mouseLookPendingRenableKey = ""
        mouseLookRuntimeEnabled = true
        saveMouseLookReleaseState()
        startMouseLookRelativeCapture("releaseMouseBindingReleased")
    }

    function saveMouseLookReleaseState() {
        if (!device)
            return
        if (offers(device, "setMouseLookReleaseState")) {
            device.setMouseLookReleaseState(mouseReleaseModeEnabled, mouseLookRuntimeEnabled,
                                            releaseMouseMappingArmedKeys, mouseLookPendingRenableKey)
            return
        }
        // Only members the object has: an object without them keeps no state.
        const values = { mouseLookReleaseModeEnabled: mouseReleaseModeEnabled,
                         mouseLookRuntimeEnabled: mouseLookRuntimeEnabled,
                         mouseLookReleaseArmedKeys: releaseMouseMappingArmedKeys,
                         mouseLookPendingRenableKey: mouseLookPendingRenableKey }
        for (const name in values) {
            if (CardRules.has(device, name))
                device[name] = values[name]
        }
    }

    // A phone without the saved values (a shared group's) reads Mouse Look as
    // on, so Mouse Look works there.
    function loadMouseLookReleaseState() {
        if (!device)
            return
        mouseReleaseModeEnabled = device.mouseLookReleaseModeEnabled === true
        mouseLookRuntimeEnabled = device.mouseLookRuntimeEnabled === undefined
                                  || device.mouseLookRuntimeEnabled === null
                                  || device.mouseLookRuntimeEnabled === true
        const armed = device.mouseLookReleaseArmedKeys
        releaseMouseMappingArmedKeys = armed ? Object.assign({}, armed) : ({})
        mouseLookPendingRenableKey = device.mouseLookPendingRenableKey ? String(device.mouseLookPendingRenableKey) : ""
    }

    function syncMouseLookReleaseState(reason) {
        const wasOn = mouseLookRuntimeEnabled
        loadMouseLookReleaseState()
        refreshMouseLookRelativeCaptureState()
        const nowOff = !mouseLookRuntimeEnabled || mouseReleaseModeEnabled
        if (nowOff && (mouseLookRelativeCaptureActive || wasOn))
            releaseMouseLook(reason || "mouseLookReleaseStateChanged")
    }

    function resetKeyMappingRuntimeState(reason) {
        logMouseLookState("resetRuntime", reason)
        stopMouseLookRelativeCapture(true)
        releaseHeldKeyMappings(false)
        isDragging = false
        pinchGestureActive = false
        pinchPreviewActive = false
        clearMouseLookMotion()
        mouseLookRuntimeEnabled = true
        mouseLookHighSpeedMode = false
        mouseLookSpeedTogglePressActive = false
        mouseLookLastSpeedToggleButton = 0
        mouseLookLastSpeedToggleAtMs = 0
        mouseReleaseModeEnabled = false
        clearReleaseMouseBindingState()
        mouseLookPendingRenableKey = ""
        resumeRecenterArmed = false
        saveMouseLookReleaseState()
        if (offers(keyMappingHudOverlay, "updateMouseLookSpeedMode"))
            keyMappingHudOverlay.updateMouseLookSpeedMode(false)
    }

    function refreshKeyMappingRuntimeState(reason) {
        const release = mouseReleaseModeEnabled
        const runtime = mouseLookRuntimeEnabled
        const armed = releaseMouseMappingArmedKeys
        const pending = mouseLookPendingRenableKey
        const restoreFocus = activeFocus && containsMouse && windowActive && runtime && !release
        resetKeyMappingRuntimeState(reason)
        mouseReleaseModeEnabled = release
        mouseLookRuntimeEnabled = runtime
        releaseMouseMappingArmedKeys = armed
        mouseLookPendingRenableKey = pending
        saveMouseLookReleaseState()
        const layers = [[gamepadStickFeedbackOverlay, "resetRuntimeState"],
                        [keyMappingHudOverlay, "resetRuntimeState"],
                        [keyMappingHudOverlay, "refreshLookSpeedBadgeFromProfile"],
                        [keyMappingHudOverlay, "refreshMouseLookAnchorFromProfile"],
                        [korvanCursorOverlay, "resetCursor"]]
        for (const [layer, member] of layers) {
            if (offers(layer, member))
                layer[member]()
        }
        if (restoreFocus)
            restoreInputFocusAfterRuntimeRefresh(reason || "profileChanged")
    }

    function focusRestoreGateOpen() {
        if (!containsMouse)
            return false
        return fullScreenHost ? windowActive && device !== null && device.running === true && canControlDevice
                              : inputEnabled
    }

    function restoreInputFocusAfterRuntimeRefresh(reason) {
        if (!focusRestoreGateOpen())
            return
        Qt.callLater(function() {
            if (!mouseArea.focusRestoreGateOpen())
                return
            mouseArea.takeInputFocus()
            mouseArea.startMouseLookRelativeCapture(reason)
        })
    }

    Connections {
        target: mouseArea.device
        ignoreUnknownSignals: true
        function onMouseLookReleaseStateChanged() {
            mouseArea.syncMouseLookReleaseState("deviceReleaseStateChanged")
        }
    }

    Connections {
        target: mouseArea.keyMappingProfile
        ignoreUnknownSignals: true
        function onMappingsChanged() {
            mouseArea.mappingRevision += 1
            mouseArea.refreshKeyMappingRuntimeState("profileMappingsChanged")
        }
        function onActiveLayerIndexChanged() {
            mouseArea.mappingRevision += 1
            mouseArea.refreshKeyMappingRuntimeState("profileActiveLayerChanged")
        }
    }

    // A view that goes while it holds the pointer gives it back: the adapter
    // outlives its views, and a capture nobody ends keeps the pointer hidden.
    Component.onDestruction: {
        if (mouseLookRelativeCaptureActive && offers(inputAdapter, "stopMouseLookRelativeCapture"))
            inputAdapter.stopMouseLookRelativeCapture(true)
        releasePointerRestoreClaim()
    }

    onKeyMappingProfileChanged: mappingRevision += 1
    onDeviceChanged: syncMouseLookReleaseState("deviceChanged")
    Component.onCompleted: syncMouseLookReleaseState("completedReleaseState")

    // ==== Phone Screen Pointer

    function phoneCursorConfineAllowed() {
        return phoneCursorEnabled && !mouseLookRelativeCaptureActive && !shouldKeepMouseLookCaptured()
               && windowActive && visible && enabled && device !== null && device.running === true
               && offers(inputAdapter, "confineCursorToGlobalRect")
    }

    function handlePhoneCursorConfineKey(event) {
        const tracker = shortcutTargetTracker
        const utils = shortcutUtils
        let sequence = ""
        if (tracker && typeof tracker.shortcutTogglePhoneCursor === "string")
            sequence = tracker.shortcutTogglePhoneCursor
        else if (offers(utils, "defaultShortcutFor"))
            sequence = utils.defaultShortcutFor("shortcut_toggle_phone_cursor")
        if (!sequence || !offers(utils, "eventToPortableSequence") || !offers(utils, "normalizePortableSequence"))
            return false
        if (utils.eventToPortableSequence(event) !== utils.normalizePortableSequence(sequence))
            return false
        if (offers(tracker, "isShortcutBlockedByActiveKeymap") && tracker.isShortcutBlockedByActiveKeymap(sequence))
            return false
        // Without the settings there is no mode to switch: the key is the phone's.
        if (!offers(gameAssistantSettings, "setPhoneCursorEnabled"))
            return false
        if (!event.isAutoRepeat) {
            gameAssistantSettings.setPhoneCursorEnabled(!phoneCursorEnabled)
            phoneCursorConfineArmed = phoneCursorConfineAllowed()
        }
        phoneCursorConfineHeldKey = event.key
        event.accepted = true
        return true
    }

    function confineTick() {
        if (!phoneCursorConfineAllowed()) {
            phoneCursorConfineArmed = false
            return
        }
        const topLeft = mapToGlobal(0, 0)
        const at = inputAdapter.confineCursorToGlobalRect(topLeft.x, topLeft.y, width, height)
        if (at && offers(controller, "showPhoneCursor") && width > 0 && height > 0)
            controller.showPhoneCursor((at.x - topLeft.x) / width, (at.y - topLeft.y) / height)
    }

    Timer {
        id: phoneCursorConfineTimer
        interval: 8
        repeat: true
        running: mouseArea.phoneCursorConfineArmed
        onTriggered: mouseArea.confineTick()
    }

    Connections {
        target: mouseArea.gameAssistantSettings
        ignoreUnknownSignals: true
        function onPhoneCursorEnabledChanged() {
            if (mouseArea.gameAssistantSettings.phoneCursorEnabled !== true
                    && mouseArea.offers(mouseArea.controller, "destroyPhoneCursor"))
                mouseArea.controller.destroyPhoneCursor()
        }
    }

    // ==== Handlers

    onPressed: function(mouse) {
        callHost("activateEmbeddedDragTarget")
        armResumeRecenter()
        takeInputFocus()
        if (handleMouseLookSpeedToggleMappingButton(qtMouseButtonToMappingButton(mouse.button), true)) {
            mouse.accepted = true
            return
        }
        isDragging = true
        mouseLookPrimed = false
        mouseLookCursorWarpPending = false
        mouseLookLastRecenterAtMs = 0
        pinchCenter = Qt.point(width / 2, height / 2)
        pinchGestureActive = isPinchModifierPressed(mouse.modifiers)
        pinchPrimaryPoint = clampPoint(Qt.point(mouse.x, mouse.y))
        if (pinchGestureActive)
            handlePinchMouseEvent(mouse, 2)
        else
            handleMouseEvent(mouse, 2)
    }

    onReleased: function(mouse) {
        forwardRelease(mouse)
        finishDeferredExit()
    }

    function forwardRelease(mouse) {
        releasePendingMouseLookBinding(BindingKeys.mouse(qtMouseButtonToMappingButton(mouse.button)))
        if (mouseLookSpeedTogglePressActive) {
            mouseLookSpeedTogglePressActive = false
            mouse.accepted = true
            return
        }
        if (pinchGestureActive) {
            handlePinchMouseEvent(mouse, 3)
            pinchGestureActive = false
            isDragging = false
            return
        }
        isDragging = false
        handleMouseEvent(mouse, 3)
    }

    onPositionChanged: function(mouse) {
        hoverPoint = Qt.point(mouse.x, mouse.y)
        if (pinchPreviewActive && !pinchGestureActive)
            pinchPrimaryPoint = clampPoint(hoverPoint)
        if (controller && width > 0 && height > 0) {
            controller.updateSystemCursorPos(mouse.x / width, mouse.y / height)
            if (phoneCursorEnabled && offers(controller, "showPhoneCursor"))
                controller.showPhoneCursor(mouse.x / width, mouse.y / height)
        }
        if (!isDragging) {
            handleMouseLookMove(mouse)
            return
        }
        if (!pinchGestureActive && isMouseLookMappingEnabled() && mouseLookRuntimeEnabled) {
            handleMouseLookMove(mouse)
            return
        }
        const now = nowMs()
        if (now - lastMoveTime <= InputRules.dragMoveIntervalMs)
            return
        lastMoveTime = now
        if (pinchGestureActive)
            handlePinchMouseEvent(mouse, 5)
        else
            handleMouseEvent(mouse, 5)
    }

    onWheel: function(wheel) { handleWheelEvent(wheel) }

    onCanceled: {
        pinchGestureActive = false
        isDragging = false
        mouseLookSpeedTogglePressActive = false
        if (mouseLookRelativeCaptureActive && shouldKeepMouseLookCaptured()) {
            mouseLookPrimed = false
            recenterMouseLookCursor("onCanceledKeepCaptured")
            return
        }
        releaseMouseLook("onCanceled")
        releaseHeldKeyMappings()
        finishDeferredExit()
    }

    onEntered: {
        exitDeferredWhileDragging = false
        phoneCursorConfineArmed = phoneCursorConfineAllowed()
        armResumeRecenter()
        takeInputFocus()
        mouseLookPrimed = false
        logMouseLookState("onEntered", "mouseArea entered")
        startMouseLookRelativeCapture("onEntered")
    }

    // A drag or pinch that leaves the video goes on until its button is let
    // go (the fingers stay clamped inside the picture); the pointer has only
    // left the card once that happens outside it.
    onExited: {
        logMouseLookState("onExited", "keep=" + shouldKeepMouseLookCaptured())
        if (isDragging) {
            exitDeferredWhileDragging = true
            return
        }
        handlePointerExit()
    }

    function finishDeferredExit() {
        if (!exitDeferredWhileDragging)
            return
        exitDeferredWhileDragging = false
        if (!containsMouse)
            handlePointerExit()
    }

    function handlePointerExit() {
        if (phoneCursorConfineArmed && phoneCursorConfineAllowed())
            return
        phoneCursorConfineArmed = false
        // A shared group's controller has no phone pointer; the release below must still run.
        if (offers(controller, "hidePhoneCursor"))
            controller.hidePhoneCursor()
        if (shouldKeepMouseLookCaptured()) {
            mouseLookPrimed = false
            if (!mouseLookRelativeCaptureActive)
                recenterMouseLookCursor("onExitedKeepCaptured")
            return
        }
        releaseMouseLook("onExited")
        if (!pinchGestureActive)
            pinchPreviewActive = false
        releaseHeldKeyMappings()
        focus = false
    }

    onActiveFocusChanged: {
        logMouseLookState("activeFocusChanged", "activeFocus=" + activeFocus)
        if (activeFocus) {
            armResumeRecenter()
            return
        }
        pinchPreviewActive = false
        pinchGestureActive = false
        releaseHeldKeyMappings(shouldKeepMouseLookCaptured())
    }

    Keys.onPressed: function(event) {
        if (typeof keyHook === "function" && keyHook(event) === true)
            return
        if (!keyInputEnabled)
            return
        if (handlePhoneCursorConfineKey(event))
            return
        armResumeRecenter()
        refreshPinchPreview(event.modifiers)
        handleKeyEvent(event, 6)
    }

    Keys.onReleased: function(event) {
        if (phoneCursorConfineHeldKey !== 0 && phoneCursorConfineHeldKey === event.key) {
            phoneCursorConfineHeldKey = 0
            event.accepted = true
            return
        }
        releasePendingMouseLookBinding(BindingKeys.keyboard(event.key, event.modifiers))
        if (!keyInputEnabled)
            return
        refreshPinchPreview(event.modifiers)
        handleKeyEvent(event, 7)
    }
}
