import QtQuick
import QtQuick.Window
import Korvan
import "DeviceViewRules.js" as CardRules
import "FullScreenViewRules.js" as ViewRules
import "ShortcutUtils.js" as ShortcutUtils

// One phone in a window of its own: full screen with the title bar and the
// control column floating over the picture and hiding themselves, or
// windowed at a fixed size computed from the big-view width. Its opener
// switches the phone to the big-view stream before showing it and destroys
// it once it turns invisible; the window hands the phone back to its small
// view when it leaves full screen or closes.
Window {
    id: root

    // ---- Context set by the opener
    property var device: null
    property var controlGroup: null
    property var deviceGroupManager: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    property var hostWindow: null
    property var transferDialogHost: null
    property bool isFirstDevice: false
    property real aspectRatio: CardRules.has(sharedGroup, "aspectRatio") ? sharedGroup.aspectRatio
                               : CardRules.has(deviceGroup, "aspectRatio") ? deviceGroup.aspectRatio
                               : 16 / 9
    property bool showControlButtons: true
    property bool useIndependentLayoutConfig: false
    property bool isLandscapeOverride: false
    property int bigViewWidthOverride: 300
    property int bigMaxSizeOverride: 1280
    property int bigMaxFpsOverride: 60
    property int bigBitRateOverride: 8000000
    property var beforeExitBigViewHandler: null
    property string fullscreenShortcutSequence: ""
    // Game-assistant settings (phone screen pointer, custom pointer); absent
    // until their singleton exists.
    property var gameAssistantSettings: InterfaceSeams.singleton("GameAssistantSettings")
    // Time source of the frame rate and the drag throttle; null is the
    // process's steady clock.
    property CardClock clock: null
    // Contents of the title bar, the immersive side panel and the windowed
    // control column.
    property Component headerComponent: defaultHeaderComponent
    property Component controlPanelComponent: defaultControlPanelComponent
    property Component controlColumnComponent: defaultControlColumnComponent
    // Components put in the layer slots over the picture and in place of the
    // choosers' documents, by name.
    property var overlayLayerComponents: ({})
    property var chooserComponents: ({})

    // ---- Derived from the phone and its group
    readonly property var sharedGroup: device && CardRules.has(device, "sharedGroup") ? device.sharedGroup : null
    readonly property var deviceGroup: device && CardRules.has(device, "deviceGroup") ? device.deviceGroup : null
    // A shared group's orientation uses the same numbering as a local group's.
    property bool isLandscape: useIndependentLayoutConfig ? isLandscapeOverride
                               : sharedGroup ? sharedGroup.orientation === DeviceGroup.Landscape
                               : deviceGroup ? deviceGroup.orientation === DeviceGroup.Landscape
                               : false
    property int bigViewWidth: useIndependentLayoutConfig ? bigViewWidthOverride
                               : sharedGroup ? sharedGroup.bigViewWidth
                               : CardRules.has(deviceGroup, "bigViewWidth") ? deviceGroup.bigViewWidth
                               : 300
    readonly property bool groupControlActive: !controlGroup ? false
                                               : CardRules.has(controlGroup, "groupControlMode")
                                                 ? controlGroup.groupControlMode === true
                                                 : controlGroup.groupControlActive === true
    readonly property bool canControlDevice: CardRules.permitsControl(device)
    readonly property string automationProfilePath: device ? (device.currentAutomationProfilePath || "") : ""
    readonly property string automationProfileName: device ? (device.currentAutomationProfileName || "") : ""
    readonly property bool automationRunning: device !== null && device.automationRunning === true
    readonly property string deviceTitle: ViewRules.deviceTitle(device)

    // ---- State
    property bool keyMappingOverlayVisible: false
    property bool mappingFeedbackVisible: false
    readonly property size currentFrameSize: framePresenter.currentFrameSize
    readonly property int fpsCounter: framePresenter.fpsCounter
    readonly property real currentFps: framePresenter.currentFps
    readonly property real lastFpsTime: framePresenter.lastFpsTime
    property bool immersiveChromeRevealed: true

    // ---- Layout
    readonly property bool isFullscreen: visibility === Window.FullScreen
    readonly property bool immersiveLayout: isFullscreen
    readonly property bool useAvailableContentSize: isFullscreen
    property int immersiveChromeAutoHideMs: 2000
    readonly property int cardPadding: immersiveLayout ? 0 : 5
    readonly property int headerHeight: 20
    readonly property int sectionSpacing: 5
    readonly property int reservedHeaderHeight: immersiveLayout ? 0 : headerHeight
    readonly property int reservedHeaderSpacing: immersiveLayout ? 0 : sectionSpacing
    readonly property bool reservesControlButtons: showControlButtons && !immersiveLayout
    readonly property int controlSectionSpacing: reservesControlButtons ? 3 : 0
    readonly property int outerFrameMargin: immersiveLayout ? 0 : 8
    readonly property int videoInset: 1
    readonly property int controlButtonsWidth: Theme.controlButtonsWidth
    readonly property var layoutValues: ({
        bigViewWidth: bigViewWidth, aspectRatio: aspectRatio, isLandscape: isLandscape,
        reservesControlButtons: reservesControlButtons, controlButtonsWidth: controlButtonsWidth,
        controlSectionSpacing: controlSectionSpacing, cardPadding: cardPadding, headerHeight: headerHeight,
        sectionSpacing: sectionSpacing, reservedHeaderHeight: reservedHeaderHeight,
        reservedHeaderSpacing: reservedHeaderSpacing, outerFrameMargin: outerFrameMargin
    })
    readonly property real calculatedWindowWidth: ViewRules.windowWidth(layoutValues)
    readonly property real calculatedWindowHeight: ViewRules.windowHeight(layoutValues)
    readonly property real currentVideoRatio: ViewRules.videoRatio(aspectRatio, isLandscape)
    readonly property real fullscreenFrameWidth: Math.max(0, width - 2 * outerFrameMargin)
    readonly property real fullscreenFrameHeight: Math.max(0, height - 2 * outerFrameMargin)
    readonly property real currentVideoWidth: ViewRules.videoWidth(layoutValues, isFullscreen, fullscreenFrameWidth,
                                                                   fullscreenFrameHeight)
    readonly property real currentVideoHeight: currentVideoWidth * currentVideoRatio

    // ---- Parts read by tests and by the later layers
    readonly property Item mainContainer: frame
    readonly property Item videoRenderer: videoRendererItem
    readonly property Item mouseArea: inputArea
    readonly property Item overlayStack: overlaySlot.item
    readonly property var screenCoordinate: overlayStack ? overlayStack.screenCoordinate : null
    readonly property var keyMappingOverlay: overlayStack ? overlayStack.keyMappingOverlay : null
    readonly property var keyMappingFeedbackOverlay: overlayStack ? overlayStack.keyMappingFeedbackOverlay : null
    readonly property var keyMappingHudOverlay: overlayStack ? overlayStack.keyMappingHudOverlay : null
    readonly property var gamepadStickFeedbackOverlay: overlayStack ? overlayStack.gamepadStickFeedbackOverlay : null
    readonly property var korvanCursorOverlay: overlayStack ? overlayStack.korvanCursorOverlay : null
    readonly property Item messageDisplayer: messageDisplayerItem
    readonly property QtObject fullscreenHeaderActionMenuGroup: headerMenuGroup
    readonly property var phraseSelectionDialog: windowChoosers.phraseSelectionDialog
    readonly property var keyMappingProfilePicker: windowChoosers.keyMappingProfilePicker
    readonly property var macroProfilePicker: windowChoosers.macroProfilePicker
    readonly property var automationProfilePicker: windowChoosers.automationProfilePicker
    readonly property var deviceAutomationController: windowChoosers.deviceAutomationController

    title: deviceTitle !== "" ? deviceTitle : qsTr("Full Screen")
    transientParent: hostWindow
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint
    color: immersiveLayout ? Theme.fullscreenBackdrop : Theme.surfacePanel
    minimumWidth: isFullscreen ? 0 : calculatedWindowWidth
    maximumWidth: isFullscreen ? 16777215 : calculatedWindowWidth
    minimumHeight: isFullscreen ? 0 : calculatedWindowHeight
    maximumHeight: isFullscreen ? 16777215 : calculatedWindowHeight

    // In full screen the screen gives the size; a size written then would
    // shrink the full-screen window.
    Binding on width {
        when: !root.isFullscreen
        value: root.calculatedWindowWidth
        restoreMode: Binding.RestoreNone
    }
    Binding on height {
        when: !root.isFullscreen
        value: root.calculatedWindowHeight
        restoreMode: Binding.RestoreNone
    }

    // Hover-only strips along the top and the right edge that bring the chrome
    // back; presses pass through to the picture.
    component ImmersiveRevealEdge: Item {
        id: edge
        property bool shown: false
        signal revealRequested()
        z: 21
        visible: shown
        HoverHandler {
            onHoveredChanged: {
                if (hovered)
                    edge.revealRequested()
            }
        }
    }

    QtObject {
        id: headerMenuGroup
        property var currentMenuButton: null
    }

    // ---- Functions

    // Everything the steps after hiding need is taken first: the opener may
    // destroy the window once it is hidden.
    function exitFullscreen() {
        if (!isFullscreen)
            return
        const phone = device
        const handler = beforeExitBigViewHandler
        hide()
        ViewRules.leaveBigView(phone, handler)
    }

    function tryHandleFullscreenShortcut(event) {
        if (!isFullscreen || fullscreenShortcutSequence === "")
            return false
        const sequence = ShortcutUtils.eventToPortableSequence(event)
        if (sequence === "" || sequence !== fullscreenShortcutSequence)
            return false
        exitFullscreen()
        event.accepted = true
        return true
    }

    function activateInputFocusTarget() {
        requestActivate()
    }

    function applyBigViewOverrides() {
        if (!useIndependentLayoutConfig || !device)
            return
        CardRules.writeStreamValues(device.serverParamsBigView, bigMaxSizeOverride, bigMaxFpsOverride,
                                    bigBitRateOverride)
    }

    function revealImmersiveChrome() {
        immersiveChromeRevealed = true
        immersiveChromeHideTimer.restart()
    }

    function runSelectedAutomationProfile() {
        windowChoosers.runSelectedAutomationProfile()
    }

    function stopSelectedAutomationProfile(source) {
        windowChoosers.stopSelectedAutomationProfile(source)
    }

    function showMessage(message, type, timeout, actionText, actionPath) {
        messageDisplayerItem.showMessage(message, type, timeout, actionText, actionPath)
    }

    function clearMessage() {
        messageDisplayerItem.clearMessage()
    }

    // Nothing while the chooser's document is absent.
    function openChooser(chooser, opener) {
        if (CardRules.offers(chooser, opener))
            chooser[opener]()
    }

    // Starts a phone that is not mirroring from the placeholder over the
    // picture; unlike the title bar's button it does not ask for control.
    function startMirroringFromPlaceholder() {
        if (!device || device.running === true)
            return
        applyBigViewOverrides()
        if (CardRules.offers(device, "startScrcpySession"))
            device.startScrcpySession()
    }

    // Only a shown picture is the phone's view: a window hidden on its way
    // out must not leave its size with the phone.
    function reportShowSize() {
        if (visible && CardRules.offers(device, "setShowSize"))
            device.setShowSize(Qt.size(videoRendererItem.width, videoRendererItem.height))
    }

    onClosing: function(close) {
        keyMappingOverlayVisible = false
        ViewRules.leaveBigView(device, beforeExitBigViewHandler)
    }

    onVisibilityChanged: function(visibility) {
        if (visibility !== Window.FullScreen)
            return
        frame.forceActiveFocus()
        revealImmersiveChrome()
    }

    onDeviceChanged: reportShowSize()
    onVisibleChanged: reportShowSize()
    Component.onCompleted: overlaySlot.active = true

    // The phone's messages show while a phone is set, whether or not the
    // window is active; its run requests only while the window shows.
    Connections {
        target: root.device
        enabled: root.device !== null
        ignoreUnknownSignals: true
        function onDeviceMessage(message, type, timeout) {
            messageDisplayerItem.showMessage(message, type, timeout, "", "")
        }
        function onDeviceActionMessage(message, type, timeout, actionText, folderPath) {
            messageDisplayerItem.showMessage(message, type, timeout, actionText, folderPath)
        }
        function onAutomationProfileRunRequested() {
            if (root.visible)
                root.runSelectedAutomationProfile()
        }
    }

    DeviceViewChoosers {
        id: windowChoosers
        card: root
        chooserParent: root.contentItem
        chooserComponents: root.chooserComponents
        defaultStopSource: "fullscreenHeaderStopButton"
        followsRuns: false
    }

    Component {
        id: defaultHeaderComponent
        FullScreenTitleRow {
            view: root
        }
    }

    // The phone's control buttons, beside the picture or in the side panel,
    // with the same inputs and answers.
    component WindowControlButtons: ControlButtons {
        isBigWindow: true
        device: root.device
        frameSize: root.currentFrameSize
        showSize: Qt.size(videoRendererItem.width, videoRendererItem.height)
        transferDialogHost: root.transferDialogHost
        controlEnabled: root.canControlDevice
        toolTipContainer: root.contentItem
        onToggleScreenCoordinateDisplayer: root.keyMappingOverlayVisible = !root.keyMappingOverlayVisible
        onOpenKeyMappingProfilePicker: root.openChooser(root.keyMappingProfilePicker, "open")
        onOpenMacroProfilePicker: root.openChooser(root.macroProfilePicker, "open")
        onOpenPhraseSelectionDialog: root.openChooser(root.phraseSelectionDialog, "open")
    }

    Component {
        id: defaultControlColumnComponent
        WindowControlButtons {
            objectName: "controlButtons"
        }
    }

    Component {
        id: defaultControlPanelComponent
        Item {
            WindowControlButtons {
                objectName: "panelControlButtons"
                anchors.fill: parent
                anchors.margins: 3
            }
        }
    }

    Timer {
        id: immersiveChromeHideTimer
        objectName: "immersiveChromeHideTimer"
        interval: root.immersiveChromeAutoHideMs
        onTriggered: {
            if (headerHover.hovered || panelHover.hovered || headerMenuGroup.currentMenuButton) {
                restart()
                return
            }
            root.immersiveChromeRevealed = false
        }
    }

    // The frame: holds keyboard focus and offers every key press to the
    // full-screen key sequence.
    Rectangle {
        id: frame
        objectName: "mainContainer"
        anchors.fill: parent
        anchors.margins: root.outerFrameMargin
        color: root.immersiveLayout ? Theme.fullscreenBackdrop : Theme.surfacePanel
        radius: root.immersiveLayout ? 0 : 8
        border.width: root.immersiveLayout ? 0 : 2
        border.color: Theme.borderDefault
        focus: true

        Keys.onPressed: function(event) {
            event.accepted = root.tryHandleFullscreenShortcut(event)
        }

        Column {
            id: pictureColumn
            anchors.fill: parent
            anchors.margins: root.cardPadding
            spacing: root.sectionSpacing

            Item {
                objectName: "headerSpacer"
                width: pictureColumn.width
                height: root.reservedHeaderHeight
                visible: root.reservedHeaderHeight > 0
            }

            Item {
                id: body
                objectName: "pictureBody"
                width: pictureColumn.width
                height: Math.max(0, frame.height - 2 * root.cardPadding - root.reservedHeaderHeight
                                    - root.reservedHeaderSpacing)

                Row {
                    anchors.centerIn: parent
                    spacing: root.controlSectionSpacing

                    Rectangle {
                        id: videoContainer
                        objectName: "videoContainer"
                        width: root.currentVideoWidth
                        height: root.currentVideoHeight
                        color: Theme.videoClear

                        Item {
                            id: videoRendererItem
                            objectName: "videoRenderer"
                            anchors.fill: parent
                            anchors.margins: root.videoInset
                            visible: root.device !== null && root.device.running === true

                            readonly property real displayedFps: rendererLoader.status === Loader.Ready
                                                                 && rendererLoader.item
                                                                 && rendererLoader.item.renderedFps !== undefined
                                                                 ? rendererLoader.item.renderedFps
                                                                 : root.currentFps

                            function present(width, height, yData, yStride, uData, uStride, vData, vStride) {
                                const item = rendererLoader.item
                                if (item && typeof item.present === "function")
                                    item.present(width, height, yData, yStride, uData, uStride, vData, vStride)
                            }

                            function clearFrame() {
                                const item = rendererLoader.item
                                if (item && typeof item.clearFrame === "function")
                                    item.clearFrame()
                            }

                            onWidthChanged: root.reportShowSize()
                            onHeightChanged: root.reportShowSize()

                            // The card's frame path: frames reach the video item
                            // inside the phone's emission. A big view shows the
                            // phone while its big-view flag is set.
                            VideoFramePresenter {
                                id: framePresenter
                                device: root.device
                                surface: videoRendererItem
                                renderer: rendererLoader.item
                                embeddedBigMode: true
                                clock: root.clock
                            }

                            Loader {
                                id: rendererLoader
                                objectName: "rendererLoader"
                                anchors.fill: parent
                                sourceComponent: AppConfig.effectiveVideoRendererBackend === "native"
                                                 ? nativeRendererComponent : openGlRendererComponent
                            }

                            Component {
                                id: nativeRendererComponent
                                YuvRhiItem {
                                    brightness: AppConfig.displayBrightness
                                    saturation: AppConfig.displaySaturation
                                }
                            }

                            Component {
                                id: openGlRendererComponent
                                YuvFboItem {
                                    brightness: AppConfig.displayBrightness
                                    saturation: AppConfig.displaySaturation
                                }
                            }

                            DeviceInputArea {
                                id: inputArea
                                objectName: "mouseArea"
                                recordSource: "bigDeviceView"
                                fullScreenHost: true
                                device: root.device
                                controlGroup: root.controlGroup
                                groupControlActive: root.groupControlActive
                                inputEnabled: root.canControlDevice
                                canControlDevice: root.canControlDevice
                                screenCoordinateVisible: root.keyMappingOverlayVisible
                                hostView: root
                                keyHook: function(event) { return root.tryHandleFullscreenShortcut(event) }
                                shortcutTargetTracker: root.shortcutTargetTracker
                                shortcutUtils: ShortcutUtils
                                gameAssistantSettings: root.gameAssistantSettings
                                keyMappingHudOverlay: root.keyMappingHudOverlay
                                gamepadStickFeedbackOverlay: root.gamepadStickFeedbackOverlay
                                korvanCursorOverlay: root.korvanCursorOverlay
                                clock: root.clock
                                enabled: root.canControlDevice && !root.keyMappingOverlayVisible

                                Connections {
                                    target: root.device
                                    ignoreUnknownSignals: true
                                    function onCurrentKeyMappingProfileChanged() {
                                        inputArea.refreshKeyMappingRuntimeState("profileChanged")
                                    }
                                }
                            }
                        }

                        // The layers over the picture, in their order; the
                        // raised ones join this container. Loaded once the
                        // window is complete: the layers read the input
                        // area's bindings, which must be settled by then.
                        Loader {
                            id: overlaySlot
                            objectName: "overlaySlot"
                            x: videoRendererItem.x
                            y: videoRendererItem.y
                            width: videoRendererItem.width
                            height: videoRendererItem.height
                            active: false
                            sourceComponent: DeviceViewOverlayStack {
                                id: overlayStackItem
                                objectName: "overlayStack"
                                card: root
                                inputArea: root.mouseArea
                                frame: root.videoRenderer
                                layerComponents: root.overlayLayerComponents
                                zizoRunLayers: false
                                pinchDrawingStyle: "guide"
                                // Run-time feedback reaches the window only
                                // while it is shown and is the active window.
                                feedbackConnectionEnabled: root.device !== null && overlayStackItem.controller !== null
                                                           && root.visible && root.active
                            }
                        }

                        Rectangle {
                            id: startPlaceholder
                            objectName: "startPlaceholder"
                            anchors.centerIn: parent
                            width: Math.min(videoContainer.width - 20, 200)
                            height: 60
                            color: Theme.surfaceInteractive
                            radius: 4
                            visible: root.device === null || root.device.running !== true

                            Text {
                                anchors.centerIn: parent
                                text: qsTr("Click To Start")
                                color: Theme.textMuted
                                font.pixelSize: Theme.textFont
                            }

                            MouseArea {
                                objectName: "startPlaceholderArea"
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.startMirroringFromPlaceholder()
                            }
                        }

                        DeviceMessageDisplayer {
                            id: messageDisplayerItem
                            card: root
                            rootWarningEnabled: false
                        }

                        Rectangle {
                            id: fpsBadge
                            objectName: "fpsBadge"
                            // The rate the picture is drawn at.
                            property real rate: videoRendererItem.displayedFps
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 5
                            width: 60
                            height: 24
                            radius: 4
                            color: Theme.surfaceOverlay
                            visible: root.device !== null && root.device.running === true && rate > 0

                            Text {
                                objectName: "fpsText"
                                anchors.centerIn: parent
                                text: CardRules.fpsText(fpsBadge.rate)
                                color: Theme.overlayText
                                font.pixelSize: 12
                                font.bold: true
                            }
                        }
                    }

                    // The control-button column of the windowed layout.
                    Loader {
                        id: controlColumn
                        objectName: "controlColumn"
                        width: root.controlButtonsWidth
                        height: root.currentVideoHeight
                        visible: root.reservesControlButtons
                        active: root.reservesControlButtons
                        sourceComponent: root.controlColumnComponent
                    }
                }
            }
        }

        // The title bar: reserved above the picture in the windowed layout,
        // floating over it in the immersive layout.
        Rectangle {
            id: deviceInfoHeader
            objectName: "deviceInfoHeader"
            x: root.cardPadding
            y: root.cardPadding
            z: 20
            width: frame.width - 2 * root.cardPadding
            height: root.immersiveLayout ? root.headerHeight + 12 : root.headerHeight
            visible: !root.immersiveLayout || root.immersiveChromeRevealed
            color: Theme.surfacePanel
            opacity: root.immersiveLayout ? 0.92 : 1
            radius: root.immersiveLayout ? 0 : 4

            HoverHandler {
                id: headerHover
                onHoveredChanged: {
                    if (!hovered && root.immersiveLayout)
                        immersiveChromeHideTimer.restart()
                }
            }

            Loader {
                objectName: "headerContentSlot"
                anchors.fill: parent
                sourceComponent: root.headerComponent
            }
        }

        Rectangle {
            id: immersiveControlPanel
            objectName: "immersiveControlPanel"
            anchors.right: parent.right
            anchors.top: deviceInfoHeader.bottom
            anchors.bottom: parent.bottom
            z: 20
            width: root.controlButtonsWidth + 6
            visible: root.immersiveLayout && root.immersiveChromeRevealed && root.showControlButtons
            color: Theme.surfacePanel
            opacity: 0.92

            HoverHandler {
                id: panelHover
                onHoveredChanged: {
                    if (!hovered && root.immersiveLayout)
                        immersiveChromeHideTimer.restart()
                }
            }

            // Kept while the panel hides itself: its buttons own dialogs and
            // file choosers that outlive the two seconds the panel shows.
            Loader {
                objectName: "controlPanelContentSlot"
                anchors.fill: parent
                active: root.immersiveLayout && root.showControlButtons
                sourceComponent: root.controlPanelComponent
            }
        }

        ImmersiveRevealEdge {
            objectName: "topRevealEdge"
            shown: root.immersiveLayout && !root.immersiveChromeRevealed
            onRevealRequested: root.revealImmersiveChrome()
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 6
        }

        ImmersiveRevealEdge {
            objectName: "rightRevealEdge"
            shown: root.immersiveLayout && !root.immersiveChromeRevealed
            onRevealRequested: root.revealImmersiveChrome()
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 6
        }
    }
}
