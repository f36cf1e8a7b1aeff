import QtQuick
import Korvan
import "DeviceViewRules.js" as CardRules

// The layers over a card's video, in their fixed order, fed by the input area
// and by the run-time feedback signals of the phone's controller. Layers that
// later documents bring stand in named slots at their places and stay empty
// until their document exists; `layerComponents` (name → Component) puts
// another component in a slot.
//
// The z-0 layers stay inside the stack, which sits among the video
// container's z-0 items; the raised layers join the video container itself so
// that their z values order them against its other items.
//
// The host (`card`) is a device card or the full-screen window; either offers
// `device`, `keyMappingOverlayVisible`, `mappingFeedbackVisible`,
// `currentFrameSize`, `openOverlayMappingEditor`, `shortcutTargetTracker` and
// `visible`.
Item {
    id: stack

    required property QtObject card
    property Item inputArea: null
    // The video item whose frame every layer covers, and its parent.
    property Item frame: null
    property var layerComponents: ({})
    // The Zizo vision and run-log layers; a card's own.
    property bool zizoRunLayers: true
    // How the pinch indicator draws its markers (see PinchIndicator).
    property string pinchDrawingStyle: "card"

    readonly property var device: card.device
    readonly property var controller: device ? (device.controller || null) : null
    readonly property var profile: device ? (device.currentKeyMappingProfile || null) : null
    readonly property bool deviceRunning: device !== null && device.running === true
    // Whether the controller's run-time signals reach the layers; a host with
    // its own rule sets its own binding.
    property bool feedbackConnectionEnabled: device !== null && controller !== null && inputArea !== null
                                             && inputArea.visible
                                             && (device.isBigView !== true || card.embeddedBigMode)

    readonly property Item pinchIndicator: pinchIndicatorItem
    readonly property var screenCoordinate: screenCoordinateSlot.item
    readonly property var keyMappingOverlay: keyMappingOverlaySlot.item
    readonly property var keyMappingFeedbackOverlay: keyMappingFeedbackOverlaySlot.item
    readonly property var keyMappingHudOverlay: keyMappingHudOverlaySlot.item
    readonly property var automationVisionOverlay: automationVisionOverlaySlot.item
    readonly property var automationRunLogOverlay: automationRunLogOverlaySlot.item
    readonly property var gamepadStickFeedbackOverlay: gamepadStickFeedbackOverlaySlot.item
    readonly property var korvanCursorOverlay: korvanCursorOverlaySlot.item
    readonly property var gameAssistantOverlay: gameAssistantOverlaySlot.item
    readonly property var navigationOverlay: navigationOverlaySlot.item

    function offers(object, member) {
        return CardRules.offers(object, member)
    }

    function call(object, member, args) {
        if (offers(object, member))
            object[member].apply(object, args || [])
    }

    // A layer's document, or the component given for it; nothing while absent.
    component LayerSlot: Loader {
        required property Item stackItem
        required property string layerName
        readonly property Item frameItem: stackItem.frame
        readonly property bool raised: z !== 0
        parent: raised && frameItem && frameItem.parent ? frameItem.parent : stackItem
        x: raised && frameItem ? frameItem.x : 0
        y: raised && frameItem ? frameItem.y : 0
        width: frameItem ? frameItem.width : stackItem.width
        height: frameItem ? frameItem.height : stackItem.height
        objectName: layerName + "Slot"
        Component.onCompleted: {
            const given = stackItem.layerComponents[layerName]
            if (given) {
                sourceComponent = given
                return
            }
            const url = InterfaceSeams.documentUrl(layerName)
            if (url.toString() !== "")
                source = url
        }
    }

    PinchIndicator {
        id: pinchIndicatorItem
        objectName: "pinchIndicator"
        inputArea: stack.inputArea
        parent: stack.frame && stack.frame.parent ? stack.frame.parent : stack
        x: stack.frame ? stack.frame.x : 0
        y: stack.frame ? stack.frame.y : 0
        width: stack.frame ? stack.frame.width : stack.width
        height: stack.frame ? stack.frame.height : stack.height
        z: 20
        enabled: false
        drawingStyle: stack.pinchDrawingStyle
    }

    LayerSlot {
        id: screenCoordinateSlot
        stackItem: stack
        layerName: "ScreenCoordinateDisplayer"
        z: 200
    }
    Binding {
        when: screenCoordinateSlot.item !== null
        target: screenCoordinateSlot.item
        property: "visible"
        value: stack.card.keyMappingOverlayVisible
    }
    Binding {
        when: screenCoordinateSlot.item !== null
        target: screenCoordinateSlot.item
        property: "frameSize"
        value: stack.card.currentFrameSize
    }

    LayerSlot {
        id: keyMappingOverlaySlot
        stackItem: stack
        layerName: "KeyMappingOverlay"
    }
    Binding {
        when: keyMappingOverlaySlot.item !== null
        target: keyMappingOverlaySlot.item
        property: "active"
        value: stack.card.keyMappingOverlayVisible
    }
    Binding {
        when: keyMappingOverlaySlot.item !== null
        target: keyMappingOverlaySlot.item
        property: "profile"
        value: stack.profile
    }
    Binding {
        when: keyMappingOverlaySlot.item !== null
        target: keyMappingOverlaySlot.item
        property: "layerIndex"
        value: stack.profile ? (stack.profile.activeLayerIndex || 0) : 0
    }
    Connections {
        target: keyMappingOverlaySlot.item
        ignoreUnknownSignals: true
        function onEditRequested(entry) {
            const open = stack.card.openOverlayMappingEditor
            if (typeof open === "function")
                open(keyMappingOverlaySlot.item.profile, entry)
        }
    }

    LayerSlot {
        id: keyMappingFeedbackOverlaySlot
        stackItem: stack
        layerName: "KeyMappingFeedbackOverlay"
    }
    Binding {
        when: keyMappingFeedbackOverlaySlot.item !== null
        target: keyMappingFeedbackOverlaySlot.item
        property: "active"
        value: stack.controller !== null && stack.deviceRunning
    }
    Binding {
        when: keyMappingFeedbackOverlaySlot.item !== null
        target: keyMappingFeedbackOverlaySlot.item
        property: "profile"
        value: stack.profile
    }
    Binding {
        when: keyMappingFeedbackOverlaySlot.item !== null
        target: keyMappingFeedbackOverlaySlot.item
        property: "feedbackEnabled"
        value: stack.card.mappingFeedbackVisible
    }

    LayerSlot {
        id: keyMappingHudOverlaySlot
        stackItem: stack
        layerName: "KeyMappingHudOverlay"
    }
    Binding {
        when: keyMappingHudOverlaySlot.item !== null
        target: keyMappingHudOverlaySlot.item
        property: "active"
        value: stack.controller !== null && stack.profile !== null && stack.deviceRunning
    }
    Binding {
        when: keyMappingHudOverlaySlot.item !== null
        target: keyMappingHudOverlaySlot.item
        property: "profile"
        value: stack.profile
    }

    LayerSlot {
        id: automationVisionOverlaySlot
        stackItem: stack
        layerName: "AutomationVisionOverlay"
        z: 1200
        active: stack.zizoRunLayers
    }
    Binding {
        when: automationVisionOverlaySlot.item !== null
        target: automationVisionOverlaySlot.item
        property: "deviceSerial"
        value: stack.device ? (stack.device.adbConnectionSerial || "") : ""
    }

    LayerSlot {
        id: automationRunLogOverlaySlot
        stackItem: stack
        layerName: "KorvanZizoRunLogOverlay"
        z: 1210
        active: stack.zizoRunLayers
    }
    Binding {
        when: automationRunLogOverlaySlot.item !== null
        target: automationRunLogOverlaySlot.item
        property: "deviceSerial"
        value: stack.device ? (stack.device.adbConnectionSerial || "") : ""
    }

    LayerSlot {
        id: gamepadStickFeedbackOverlaySlot
        stackItem: stack
        layerName: "GamepadStickFeedbackOverlay"
    }
    Binding {
        when: gamepadStickFeedbackOverlaySlot.item !== null
        target: gamepadStickFeedbackOverlaySlot.item
        property: "active"
        value: stack.controller !== null && stack.profile !== null && stack.deviceRunning
               && stack.device.selectedGamepadMode !== undefined
               && stack.device.selectedGamepadMode === Device.MappedTouchMode
    }
    Binding {
        when: gamepadStickFeedbackOverlaySlot.item !== null
        target: gamepadStickFeedbackOverlaySlot.item
        property: "feedbackEnabled"
        value: stack.card.mappingFeedbackVisible
    }

    LayerSlot {
        id: korvanCursorOverlaySlot
        stackItem: stack
        layerName: "KorvanCursorOverlay"
    }
    Binding {
        when: korvanCursorOverlaySlot.item !== null
        target: korvanCursorOverlaySlot.item
        property: "active"
        value: stack.controller !== null && stack.deviceRunning
    }

    LayerSlot {
        id: gameAssistantOverlaySlot
        stackItem: stack
        layerName: "GameAssistantOverlay"
        z: 1150
    }
    Binding {
        when: gameAssistantOverlaySlot.item !== null
        target: gameAssistantOverlaySlot.item
        property: "active"
        value: stack.deviceRunning
    }
    Binding {
        when: gameAssistantOverlaySlot.item !== null && stack.inputArea !== null
        target: gameAssistantOverlaySlot.item
        property: "mouseInside"
        value: stack.inputArea ? stack.inputArea.containsMouse : false
    }
    Binding {
        when: gameAssistantOverlaySlot.item !== null && stack.inputArea !== null
        target: gameAssistantOverlaySlot.item
        property: "mouseLookCaptured"
        value: stack.inputArea ? stack.inputArea.mouseLookWanted : false
    }
    Binding {
        when: gameAssistantOverlaySlot.item !== null && stack.inputArea !== null
        target: gameAssistantOverlaySlot.item
        property: "mouseXRatio"
        value: stack.inputArea && stack.inputArea.width > 0 ? stack.inputArea.mouseX / stack.inputArea.width : 0.5
    }
    Binding {
        when: gameAssistantOverlaySlot.item !== null && stack.inputArea !== null
        target: gameAssistantOverlaySlot.item
        property: "mouseYRatio"
        value: stack.inputArea && stack.inputArea.height > 0 ? stack.inputArea.mouseY / stack.inputArea.height : 0.5
    }

    LayerSlot {
        id: navigationOverlaySlot
        stackItem: stack
        layerName: "NavigationMapRuntimeOverlay"
        z: 1180
    }
    Binding {
        when: navigationOverlaySlot.item !== null
        target: navigationOverlaySlot.item
        property: "overlayState"
        value: stack.device && stack.device.navigationMapOverlayState !== undefined
               ? stack.device.navigationMapOverlayState : null
    }

    // Run-time feedback of the phone's controller. A big view showing the
    // phone elsewhere takes it instead of this card.
    Connections {
        target: stack.controller
        enabled: stack.feedbackConnectionEnabled
        ignoreUnknownSignals: true

        function onMouseReleaseTriggered(fromReleaseMouseBinding, bindingKey) {
            if (fromReleaseMouseBinding)
                stack.inputArea.triggerReleaseMouseBindingMode(bindingKey)
            else
                stack.inputArea.toggleMouseReleaseMode()
        }
        function onMouseLookSpeedToggleTriggered() {
            stack.inputArea.triggerMouseLookSpeedToggleFromKeyboard()
        }
        function onMappingFeedbackTriggered(feedbackKind, xRatio, yRatio, endXRatio, endYRatio) {
            stack.call(stack.keyMappingFeedbackOverlay, "showFeedback",
                       [feedbackKind, xRatio, yRatio, endXRatio, endYRatio])
        }
        function onZizoGestureFeedbackTriggered(feedbackKind, xRatio, yRatio, endXRatio, endYRatio, durationMs) {
            stack.call(stack.keyMappingFeedbackOverlay, "showZizoFeedback",
                       [feedbackKind, xRatio, yRatio, endXRatio, endYRatio, durationMs])
        }
        function onMouseLookFeedbackChanged(centerXRatio, centerYRatio, currentXRatio, currentYRatio, active) {
            stack.call(stack.runtimePositions(), "updateMouseLook", [centerXRatio, centerYRatio, active])
            stack.call(stack.keyMappingFeedbackOverlay, "showMouseLookPosition",
                       [centerXRatio, centerYRatio, currentXRatio, currentYRatio, active])
        }
        function onGamepadStickFeedbackChanged(stickSource, centerXRatio, centerYRatio, currentXRatio, currentYRatio,
                                               radiusRatio, active) {
            stack.call(stack.runtimePositions(), "updateGamepadStick", [stickSource, centerXRatio, centerYRatio, active])
            stack.call(stack.gamepadStickFeedbackOverlay, "updateStickFeedback",
                       [stickSource, centerXRatio, centerYRatio, currentXRatio, currentYRatio, radiusRatio, active])
        }
        function onKeyboardStickFeedbackChanged(groupKey, centerXRatio, centerYRatio, active) {
            stack.call(stack.runtimePositions(), "updateKeyboardStick", [groupKey, centerXRatio, centerYRatio, active])
        }
        function onGamepadLookSpeedModeChanged(stickSource, highSpeedMode) {
            stack.call(stack.keyMappingHudOverlay, "updateLookSpeedMode", [stickSource, highSpeedMode])
        }
        function onGamepadStickAnchorChanged(stickSource, active, xRatio, yRatio) {
            stack.call(stack.keyMappingHudOverlay, "updateStickAnchor", [stickSource, active, xRatio, yRatio])
        }
        function onGridSelectCellChanged(mappingId, row, column) {
            stack.call(stack.keyMappingHudOverlay, "updateGridSelectCell", [mappingId, row, column])
        }
        function onKorvanCursorPositionChanged(xRatio, yRatio, visible) {
            stack.call(stack.korvanCursorOverlay, "updateCursor", [xRatio, yRatio, visible])
        }
    }

    function runtimePositions() {
        const overlay = keyMappingOverlay
        return overlay && overlay.runtimePositions !== undefined ? overlay.runtimePositions : null
    }

    // The card went out of sight: no keyboard, no pending pointer restore, the
    // mapping layer off and the feedback layers cleared.
    function resetForHiddenCard() {
        if (inputArea) {
            inputArea.focus = false
            inputArea.resumeRecenterArmed = false
        }
        card.keyMappingOverlayVisible = false
        call(keyMappingFeedbackOverlay, "clearFeedback")
        call(gamepadStickFeedbackOverlay, "resetRuntimeState")
        call(keyMappingHudOverlay, "resetRuntimeState")
        call(korvanCursorOverlay, "resetCursor")
        CardRules.clearShortcutTarget(card.shortcutTargetTracker, card)
    }

    Connections {
        target: stack.card
        function onVisibleChanged() {
            if (!stack.card.visible)
                stack.resetForHiddenCard()
        }
    }
}
