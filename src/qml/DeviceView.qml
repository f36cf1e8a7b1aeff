import QtQuick
import "DeviceViewRules.js" as CardRules
import "ShortcutUtils.js" as ShortcutUtils
import "ZizoRunRules.js" as ZizoRules

// One phone's card: title bar, live picture with everything drawn over it,
// and an optional column of control buttons. Hosts size the card and read
// `preferredCardHeight`; the card never owns the phone.
Rectangle {
    id: root

    // ---- Context set by the host
    property var device: null
    property var deviceGroupManager: null
    property var phoneScreenGrid: null
    property var controlGroup: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null

    // ---- Appearance and hover
    property color backgroundColor: Theme.surfacePanel
    property bool useHeaderBaseColor: false
    property color headerBaseColor: Theme.surfacePanel
    property bool hovered: false
    readonly property bool hoverVisualActive: hovered && device !== null
                                              && (!device.isBigView || embeddedBigMode)
    readonly property color hoverBorderColor: Theme.borderAccent
    readonly property color hoverHeaderColor: Qt.rgba(Theme.accentPrimary.r, Theme.accentPrimary.g,
                                                      Theme.accentPrimary.b, Theme.isDark ? 0.18 : 0.10)

    // ---- Place of the phone in its group
    property bool isFirstDevice: false
    property bool groupControlActive: false
    property var reorderModel: null
    property var swapHandler: null
    property int groupDeviceCount: 0
    property int groupColumnCount: 1
    property int modelIndex: -1

    // ---- Overlay and message switches
    property bool keyMappingOverlayVisible: false
    property bool mappingFeedbackVisible: false
    property bool messageRedirectedToEmbeddedBigView: false

    // ---- Zizo profile of the phone
    readonly property string automationProfilePath: device ? (device.currentAutomationProfilePath || "") : ""
    readonly property string automationProfileName: device ? (device.currentAutomationProfileName || "") : ""
    readonly property bool automationRunning: device !== null && device.automationRunning === true
    property string pendingAutomationVisionOverlayClearSerial: ""

    // ---- Video state, kept by the frame path of the video area
    readonly property size currentFrameSize: videoContainer.framePresenter.currentFrameSize
    readonly property bool hasVideoFrame: currentFrameSize.width > 0 && currentFrameSize.height > 0
    readonly property int fpsCounter: videoContainer.framePresenter.fpsCounter
    readonly property real currentFps: videoContainer.framePresenter.currentFps
    readonly property real lastFpsTime: videoContainer.framePresenter.lastFpsTime
    // The time source of the card's time stamps; null is the process's steady clock.
    property CardClock clock: null

    // ---- Title-bar geometry, read by the hosting grids
    readonly property real headerIndexTapWidth: headerSlot.item && headerSlot.item.indexTapWidth !== undefined
                                                ? headerSlot.item.indexTapWidth : 28
    readonly property real headerDragWidth: headerSlot.item && headerSlot.item.dragAreaWidth !== undefined
                                            ? headerSlot.item.dragAreaWidth : 92

    // ---- Layout
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property bool showControlButtons: true
    readonly property int cardPadding: 5
    readonly property int sectionSpacing: 5
    readonly property int headerHeight: 20
    readonly property int controlSectionSpacing: showControlButtons ? 3 : 0
    readonly property int videoInset: embeddedBigMode ? 0 : 1
    property real aspectRatio: 16 / 9
    readonly property bool effectiveLandscape: useIndependentLayoutConfig
                                               ? isLandscapeOverride
                                               : (phoneScreenGrid ? phoneScreenGrid.isLandscape === true : false)
    readonly property real contentWidth: Math.max(0, width - 2 * cardPadding)
    readonly property real contentVideoWidth: showControlButtons
                                              ? Math.max(0, contentWidth - (controlButtonsWidth + controlSectionSpacing))
                                              : contentWidth
    readonly property real contentVideoHeight: contentVideoWidth <= 0
                                               ? 0
                                               : contentVideoWidth * (effectiveLandscape ? 1 / aspectRatio : aspectRatio)
    readonly property real preferredCardHeight: 2 * cardPadding + headerHeight + sectionSpacing + contentVideoHeight

    // ---- Stream and orientation overrides
    property bool useIndependentLayoutConfig: false
    property bool isLandscapeOverride: false
    property int bigViewWidthOverride: 300
    property int smallMaxSizeOverride: 1280
    property int smallMaxFpsOverride: 60
    property int smallBitRateOverride: 8000000
    property int bigMaxSizeOverride: 1280
    property int bigMaxFpsOverride: 60
    property int bigBitRateOverride: 8000000

    // ---- Embedded big mode
    property bool embeddedBigMode: false
    property var embeddedDragTarget: null
    property Item embeddedToolTipContainer: null
    signal embeddedCloseRequested()

    // ---- Control
    readonly property bool canControlDevice: device !== null && CardRules.permitsControl(device)
    readonly property bool inputEnabled: visible && device !== null && device.running === true
                                         && (!device.isBigView || embeddedBigMode)
                                         && videoRenderer !== null && videoRenderer.visible
                                         && canControlDevice
                                         && Window.active === true

    // The video surface, read by the input area, overlays and control column.
    readonly property Item videoRenderer: videoContainer.videoRenderer
    // The input area over the video and the layers over it.
    readonly property Item mouseArea: videoContainer.inputAreaSlot.item
    readonly property Item overlayStack: videoContainer.overlaySlot.item
    // Components put in the overlay stack's layer slots, by layer name.
    property var overlayLayerComponents: ({})
    // The phone is shown in this card rather than in a big view elsewhere.
    readonly property bool showsDevice: device !== null && (!device.isBigView || embeddedBigMode)

    // ---- Choosers, Zizo runs, control column and messages
    // Chooser components by document name, in place of the module's documents.
    property var chooserComponents: ({})
    // The shared run log of Zizo runs, one entry per phone serial.
    property var automationRunLogState: InterfaceSeams.singleton("KorvanZizoRunLogOverlayState")
    readonly property var phraseSelectionDialog: cardChoosers.phraseSelectionDialog
    readonly property var keyMappingProfilePicker: cardChoosers.keyMappingProfilePicker
    readonly property var macroProfilePicker: cardChoosers.macroProfilePicker
    readonly property var automationProfilePicker: cardChoosers.automationProfilePicker
    readonly property var deviceAutomationController: cardChoosers.deviceAutomationController
    readonly property Timer automationVisionOverlayClearTimer: cardChoosers.automationVisionOverlayClearTimer
    readonly property var automationVisionOverlay: overlayStack ? overlayStack.automationVisionOverlay : null
    // The control column; title-bar buttons in embedded big mode use it as their tool-tip host.
    readonly property Item controlButtons: controlButtonColumn
    readonly property Item messageDisplayer: videoContainer.messageSlot.item ? videoContainer.messageSlot.item.panel : null

    color: backgroundColor
    radius: 8
    border.width: 1
    border.color: hoverVisualActive ? hoverBorderColor : Theme.borderDefault

    // ---- Small services

    function setDeviceHoverState(isHovered) {
        hovered = isHovered
        if (!inputEnabled) {
            CardRules.clearShortcutTarget(shortcutTargetTracker, root)
            return
        }
        if (CardRules.offers(shortcutTargetTracker, "updateCurrentShortcutDeviceView"))
            shortcutTargetTracker.updateCurrentShortcutDeviceView(root, isHovered)
    }

    function activateInputFocusTarget() {
        const window = Window.window
        if (CardRules.offers(window, "requestActivate"))
            window.requestActivate()
    }

    function activateEmbeddedDragTarget() {
        if (CardRules.offers(embeddedDragTarget, "activateRequested"))
            embeddedDragTarget.activateRequested()
    }

    function shouldDisplayLocalMessage() {
        return device !== null && !messageRedirectedToEmbeddedBigView && showsDevice
    }

    // Saves the picture as shown (on-screen size) where a shared phone asks;
    // the path comes from the peer, so it must stay in the screenshot folder.
    function captureScreenshot(filePath) {
        const phone = device
        const reportFailure = function() {
            if (CardRules.offers(phone, "notifyScreenshotSaved"))
                phone.notifyScreenshotSaved(false)
        }
        if (!videoRenderer || !videoRenderer.visible
                || !ScreenshotFolderGuard.prepareScreenshotPath(filePath)) {
            reportFailure()
            return
        }
        const started = videoRenderer.grabToImage(function(result) {
            const saved = result.saveToFile(filePath)
            if (CardRules.offers(phone, "notifyScreenshotSaved"))
                phone.notifyScreenshotSaved(saved, filePath)
        })
        if (!started)
            reportFailure()
    }

    function applySmallViewOverrides() {
        if (!useIndependentLayoutConfig || !device)
            return
        CardRules.writeStreamValues(device.serverParamsSmallView, smallMaxSizeOverride, smallMaxFpsOverride,
                                    smallBitRateOverride)
    }

    function applyBigViewOverrides() {
        // A big view keeps the values written by the card that opened it.
        if (!useIndependentLayoutConfig || !device || embeddedBigMode)
            return
        CardRules.writeStreamValues(device.serverParamsBigView, bigMaxSizeOverride, bigMaxFpsOverride,
                                    bigBitRateOverride)
    }

    function effectiveBigMaxSizeOverride() {
        return CardRules.effectiveBigValue(root, bigMaxSizeOverride, "maxSize", "maxSizeBigView")
    }

    function effectiveBigMaxFpsOverride() {
        return CardRules.effectiveBigValue(root, bigMaxFpsOverride, "maxFps", "maxFPSBigView")
    }

    function effectiveBigBitRateOverride() {
        return CardRules.effectiveBigValue(root, bigBitRateOverride, "bitRate", "bitRateBigView")
    }

    function startMirroringFromPlaceholder() {
        activateEmbeddedDragTarget()
        if (!device || device.running)
            return
        if (embeddedBigMode)
            applyBigViewOverrides()
        else
            applySmallViewOverrides()
        if (CardRules.offers(device, "startScrcpySession"))
            device.startScrcpySession()
    }

    function reportShowSize() {
        if (!showsDevice || !videoRenderer || !CardRules.offers(device, "setShowSize"))
            return
        device.setShowSize(Qt.size(videoRenderer.width, videoRenderer.height))
    }

    onDeviceChanged: {
        if (device)
            reportShowSize()
        else
            CardRules.clearShortcutTarget(shortcutTargetTracker, root)
    }
    onInputEnabledChanged: {
        if (!inputEnabled)
            CardRules.clearShortcutTarget(shortcutTargetTracker, root)
    }

    // ---- Title bar, swap dialog and the big-view openers

    // The card's big-screen window once created; reused for every opening.
    property var bigScreenWindowObject: null
    // The window is created by name at run time: a static reference would
    // make this card and the card inside the window a type cycle.
    property string bigScreenWindowModule: "Korvan"
    property string bigScreenWindowTypeName: "BigScreenWindow"
    // The full-screen view's declaration, loaded by `fullScreenViewLoader`.
    property Component fullScreenViewComponent: defaultFullScreenViewComponent
    readonly property var fullScreenView: fullScreenViewLoader.item
    // The control column draws the title bar's tool tips inside big views.
    readonly property var headerToolTipHost: embeddedBigMode ? controlButtons : null

    function openSwapPositionDialog() {
        if (!device || !reorderModel || !CardRules.offers(reorderModel, "swapDevice"))
            return
        if (groupDeviceCount <= 1 || modelIndex < 0)
            return
        swapPositionDialog.openFor(modelIndex)
    }

    // The title bar's choosers, by kind: "automation", "keyMapping", "macro".
    function openProfilePicker(kind) {
        if (kind === "automation")
            openAutomationProfilePicker()
        else if (kind === "keyMapping")
            openKeyMappingProfilePicker()
        else if (kind === "macro")
            openMacroProfilePicker()
    }

    function bigViewOverrides() {
        return {
            sourceView: root,
            useIndependentLayoutConfig: useIndependentLayoutConfig,
            bigViewWidthOverride: bigViewWidthOverride,
            bigMaxSizeOverride: effectiveBigMaxSizeOverride(),
            bigMaxFpsOverride: effectiveBigMaxFpsOverride(),
            bigBitRateOverride: effectiveBigBitRateOverride(),
            isFirstDevice: isFirstDevice
        }
    }

    function revertBigViewFlag() {
        device.setIsBigView(false)
        applySmallViewOverrides()
    }

    function fullScreenViewShows() {
        return fullScreenViewLoader.item !== null && fullScreenViewLoader.item.visible === true
    }

    function openBigScreenView() {
        if (!device)
            return
        const windowMode = AppConfig.getAppSetting("bigScreenUseWindowMode", "false") === "true"
        // Without an embedded host the press changes nothing: no flag set and
        // cleared again, so the phone's mirroring is not interrupted.
        if (!windowMode && !CardRules.offers(phoneScreenGrid, "openEmbeddedBigView"))
            return
        if (fullScreenViewShows())
            fullScreenViewLoader.item.exitFullscreen()
        applyBigViewOverrides()
        device.setIsBigView(true)
        if (windowMode) {
            const window = ensureBigScreenWindow()
            if (!window) {
                revertBigViewFlag()
                return
            }
            updateBigScreenWindowContext(window)
            window.showForBigScreen()
            return
        }
        if (!phoneScreenGrid.openEmbeddedBigView(device, bigViewOverrides()))
            revertBigViewFlag()
    }

    function ensureBigScreenWindow() {
        if (bigScreenWindowObject)
            return bigScreenWindowObject
        const component = Qt.createComponent(bigScreenWindowModule, bigScreenWindowTypeName,
                                             Component.PreferSynchronous, root)
        if (component.status !== Component.Ready) {
            console.warn("Big-screen window unavailable:", component.errorString())
            return null
        }
        const window = component.createObject(root)
        if (!window) {
            console.warn("Big-screen window could not be created:", component.errorString())
            return null
        }
        bigScreenWindowObject = window
        return window
    }

    function updateBigScreenWindowContext(bigScreenWindow) {
        if (!bigScreenWindow)
            return
        bigScreenWindow.device = device
        bigScreenWindow.deviceGroupManager = deviceGroupManager
        bigScreenWindow.controlGroup = controlGroup
        bigScreenWindow.shortcutTargetTracker = shortcutTargetTracker
        bigScreenWindow.openOverlayMappingEditor = openOverlayMappingEditor
        bigScreenWindow.transferDialogHost = transferDialogHost
        bigScreenWindow.hostWindow = Window.window
        bigScreenWindow.sourceView = root
        bigScreenWindow.isFirstDevice = isFirstDevice
        bigScreenWindow.aspectRatio = aspectRatio
        bigScreenWindow.showControlButtons = showControlButtons
        bigScreenWindow.useIndependentLayoutConfig = useIndependentLayoutConfig
        bigScreenWindow.controlButtonsWidth = controlButtonsWidth
        bigScreenWindow.isLandscape = effectiveLandscape
        bigScreenWindow.bigViewWidth = bigViewWidthOverride
        bigScreenWindow.bigMaxSize = effectiveBigMaxSizeOverride()
        bigScreenWindow.bigMaxFps = effectiveBigMaxFpsOverride()
        bigScreenWindow.bigBitRate = effectiveBigBitRateOverride()
        bigScreenWindow.beforeExitBigViewHandler = applySmallViewOverrides
    }

    function openFullScreenView() {
        // The card of a big view never opens a full-screen view.
        if (!device || embeddedBigMode)
            return
        applyBigViewOverrides()
        device.setIsBigView(true)
        if (!fullScreenViewLoader.active)
            fullScreenViewLoader.active = true
        const view = fullScreenViewLoader.item
        if (!view) {
            // Nothing would show the phone: hand it back to its card.
            console.warn("Full-screen view could not be created:",
                         fullScreenViewComponent ? fullScreenViewComponent.errorString() : "no component")
            fullScreenViewLoader.active = false
            revertBigViewFlag()
            return
        }
        view.showFullScreen()
        view.raise()
        view.requestActivate()
    }

    function toggleFullScreenViewShortcut() {
        if (!device)
            return
        if (fullScreenViewShows()) {
            fullScreenViewLoader.item.exitFullscreen()
            return
        }
        openFullScreenView()
    }

    // Runs on the turn after the view turned invisible, never inside its own
    // signal handler; a view shown again meanwhile stays.
    function releaseHiddenFullScreenView() {
        if (fullScreenViewLoader.item && !fullScreenViewLoader.item.visible)
            fullScreenViewLoader.active = false
    }

    Component {
        id: defaultFullScreenViewComponent
        FullScreenDeviceView {
            device: root.device
            deviceGroupManager: root.deviceGroupManager
            controlGroup: root.controlGroup
            shortcutTargetTracker: root.shortcutTargetTracker
            openOverlayMappingEditor: root.openOverlayMappingEditor
            transferDialogHost: root.transferDialogHost
            hostWindow: root.Window.window
            isFirstDevice: root.isFirstDevice
            aspectRatio: root.aspectRatio
            showControlButtons: root.showControlButtons
            useIndependentLayoutConfig: root.useIndependentLayoutConfig
            isLandscapeOverride: root.isLandscapeOverride
            bigViewWidthOverride: root.bigViewWidthOverride
            bigMaxSizeOverride: root.bigMaxSizeOverride
            bigMaxFpsOverride: root.bigMaxFpsOverride
            bigBitRateOverride: root.bigBitRateOverride
            beforeExitBigViewHandler: root.applySmallViewOverrides
            fullscreenShortcutSequence: root.shortcutTargetTracker
                                        && root.shortcutTargetTracker.shortcutToggleFullscreen !== undefined
                                        ? String(root.shortcutTargetTracker.shortcutToggleFullscreen) : ""
        }
    }

    Loader {
        id: fullScreenViewLoader
        objectName: "fullScreenViewLoader"
        active: false
        asynchronous: false
        sourceComponent: root.fullScreenViewComponent
    }

    Connections {
        target: fullScreenViewLoader.item
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            const view = fullScreenViewLoader.item
            if (!view)
                return
            if (CardRules.offers(root.shortcutTargetTracker, "updateCurrentShortcutFullScreenWindow"))
                root.shortcutTargetTracker.updateCurrentShortcutFullScreenWindow(view, view.visible)
            if (!view.visible)
                Qt.callLater(root.releaseHiddenFullScreenView)
        }
    }

    SwapPositionDialog {
        id: swapPositionDialog
        objectName: "swapPositionDialog"
        card: root
    }

    Component {
        id: headerSectionComponent
        DeviceHeaderSection {
            card: root
        }
    }

    // The title bar fills the header slot of the content column.
    Binding {
        target: headerSlot
        property: "sourceComponent"
        value: headerSectionComponent
    }

    // ---- Choosers and Zizo runs

    function runSelectedAutomationProfile() {
        cardChoosers.runSelectedAutomationProfile()
    }

    function stopSelectedAutomationProfile(source) {
        cardChoosers.stopSelectedAutomationProfile(source)
    }

    function isAutomationVisionOverlayNodeType(nodeType) {
        return ZizoRules.isVisionNodeType(nodeType)
    }

    function automationVisionOverlayResultNodeType(result) {
        return ZizoRules.resultNodeType(result)
    }

    function automationVisionOverlayResultAutoClears(result) {
        return ZizoRules.resultAutoClears(result)
    }

    // Openers that do nothing while a chooser's document is absent.
    function openChooser(chooser, opener) {
        if (CardRules.offers(chooser, opener))
            chooser[opener]()
    }
    function openPhraseSelectionDialog() { openChooser(phraseSelectionDialog, "open") }
    function openKeyMappingProfilePicker() { openChooser(keyMappingProfilePicker, "open") }
    function openMacroProfilePicker() { openChooser(macroProfilePicker, "open") }
    function openAutomationProfilePicker() { openChooser(automationProfilePicker, "openPicker") }

    DeviceViewChoosers {
        id: cardChoosers
        card: root
        chooserComponents: root.chooserComponents
        runLogState: root.automationRunLogState
    }

    // ---- Device messages

    // The slot sizes what it loads to itself; the panel sizes itself inside.
    Component {
        id: messageDisplayerComponent
        Item {
            readonly property Item panel: panelItem
            DeviceMessageDisplayer {
                id: panelItem
                card: root
            }
        }
    }
    Binding {
        target: videoContainer.messageSlot
        property: "sourceComponent"
        value: messageDisplayerComponent
    }
    // The root warning lies above every layer of the video.
    Binding {
        target: videoContainer.messageSlot
        property: "z"
        value: root.messageDisplayer ? root.messageDisplayer.z : 0
    }

    Connections {
        target: root.device
        enabled: root.device !== null
        ignoreUnknownSignals: true
        function onDeviceMessage(message, type, timeout) {
            if (root.shouldDisplayLocalMessage() && root.messageDisplayer)
                root.messageDisplayer.showMessage(message, type, timeout, "", "")
        }
        function onDeviceActionMessage(message, type, timeout, actionText, folderPath) {
            if (root.shouldDisplayLocalMessage() && root.messageDisplayer)
                root.messageDisplayer.showMessage(message, type, timeout, actionText, folderPath)
        }
        function onScreenshotRequested(filePath) {
            root.captureScreenshot(filePath)
        }
        // While a big view shows the phone, that view answers: one request,
        // one run.
        function onAutomationProfileRunRequested() {
            if (root.visible && root.showsDevice)
                root.runSelectedAutomationProfile()
        }
    }

    Component {
        id: inputAreaComponent
        DeviceInputArea {
            recordSource: "deviceView"
            device: root.device
            controlGroup: root.controlGroup
            groupControlActive: root.groupControlActive
            inputEnabled: root.inputEnabled
            screenCoordinateVisible: root.keyMappingOverlayVisible
            hostView: root
            shortcutTargetTracker: root.shortcutTargetTracker
            shortcutUtils: ShortcutUtils
            gameAssistantSettings: InterfaceSeams.singleton("GameAssistantSettings")
            keyMappingHudOverlay: root.overlayStack ? root.overlayStack.keyMappingHudOverlay : null
            gamepadStickFeedbackOverlay: root.overlayStack ? root.overlayStack.gamepadStickFeedbackOverlay : null
            korvanCursorOverlay: root.overlayStack ? root.overlayStack.korvanCursorOverlay : null
            clock: root.clock
            visible: root.showsDevice && root.device.running === true
            enabled: root.inputEnabled && !root.keyMappingOverlayVisible

            Connections {
                target: root.device
                ignoreUnknownSignals: true
                function onCurrentKeyMappingProfileChanged() {
                    root.mouseArea.refreshKeyMappingRuntimeState("profileChanged")
                }
            }
        }
    }

    Component {
        id: overlayStackComponent
        DeviceViewOverlayStack {
            card: root
            inputArea: root.mouseArea
            frame: root.videoRenderer
            layerComponents: root.overlayLayerComponents
        }
    }

    Component.onCompleted: {
        videoContainer.inputAreaSlot.sourceComponent = inputAreaComponent
        videoContainer.overlaySlot.sourceComponent = overlayStackComponent
    }

    Column {
        id: contentColumn
        anchors.fill: parent
        anchors.margins: root.cardPadding
        spacing: root.sectionSpacing

        // The title bar arrives as its own document; until then the slot stays empty.
        Loader {
            id: headerSlot
            objectName: "headerSection"
            width: contentColumn.width
            height: root.headerHeight
        }

        Row {
            id: rowLayout
            width: contentColumn.width
            height: Math.max(0, root.contentVideoHeight)
            spacing: root.controlSectionSpacing

            DeviceViewVideo {
                id: videoContainer
                card: root
                height: rowLayout.height
                width: root.contentVideoWidth > 0
                       ? root.contentVideoWidth
                       : Math.max(0, root.showControlButtons
                                     ? rowLayout.width - root.controlButtonsWidth - rowLayout.spacing
                                     : rowLayout.width)
            }

            Item {
                id: controlColumn
                objectName: "controlColumn"
                width: root.controlButtonsWidth
                height: rowLayout.height
                visible: root.showControlButtons

                // In a big view, presses the column leaves (other buttons, or
                // any while it is disabled) raise the view and go no further.
                MouseArea {
                    objectName: "controlSlotPressArea"
                    anchors.fill: parent
                    z: 0
                    visible: root.embeddedBigMode
                    hoverEnabled: true
                    acceptedButtons: Qt.AllButtons
                    preventStealing: true
                    propagateComposedEvents: false
                    cursorShape: Qt.ArrowCursor
                    onPressed: function(mouse) {
                        root.activateEmbeddedDragTarget()
                        mouse.accepted = true
                    }
                }

                ControlButtons {
                    id: controlButtonColumn
                    objectName: "controlButtons"
                    anchors.fill: parent
                    z: 1
                    isBigWindow: root.embeddedBigMode
                    device: root.device
                    frameSize: root.currentFrameSize
                    showSize: root.videoRenderer ? Qt.size(root.videoRenderer.width, root.videoRenderer.height)
                                                 : Qt.size(0, 0)
                    transferDialogHost: root.transferDialogHost
                    controlEnabled: root.canControlDevice
                    toolTipContainer: root.embeddedBigMode ? root.embeddedToolTipContainer : null

                    Connections {
                        target: controlButtonColumn
                        function onToggleScreenCoordinateDisplayer() {
                            root.keyMappingOverlayVisible = !root.keyMappingOverlayVisible
                        }
                        function onOpenPhraseSelectionDialog() { root.openPhraseSelectionDialog() }
                        function onOpenKeyMappingProfilePicker() { root.openKeyMappingProfilePicker() }
                        function onOpenMacroProfilePicker() { root.openMacroProfilePicker() }
                    }
                }
            }
        }
    }
}
