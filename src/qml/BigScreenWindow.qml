import QtQuick
import "BigScreenRules.js" as BigRules
import "DeviceViewRules.js" as CardRules

// One phone enlarged in a window of its own. The window hosts a device card
// in embedded big mode, sizes itself so that the picture has the big-view
// width and the phone's ratio, and on closing hands the phone back to the
// grid. The opening card fills in the properties before every showing.
KVWindow {
    id: window

    // ---- Set by the opening card
    property var device: null
    property var deviceGroupManager: null
    property var controlGroup: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    // Kept for the opener; the window never reads it.
    property var hostWindow: null
    property var sourceView: null
    property var beforeExitBigViewHandler: null
    property Item toolTipContainer: contentHost
    property bool isFirstDevice: false
    property bool showControlButtons: true
    property bool groupControlActive: false
    property bool useIndependentLayoutConfig: false
    property int landscapeValue: DeviceGroup.Landscape
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property real aspectRatio: 16 / 9
    property bool isLandscape: false
    property int bigViewWidth: 300
    property int bigMaxSize: 1280
    property int bigMaxFps: 60
    property int bigBitRate: 8000000

    // ---- Live values: the opening card's own settings, else the group's
    readonly property bool liveShowControlButtons: Boolean(BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "showControlButtons", controlGroup, "showControlButtons",
        showControlButtons))
    readonly property bool liveIsLandscape: Boolean(BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "isLandscapeOverride", controlGroup, "orientation", isLandscape,
        function(orientation) { return orientation === window.landscapeValue }))
    readonly property real liveAspectRatio: BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "aspectRatio", controlGroup, "aspectRatio", aspectRatio)
    readonly property int liveBigViewWidth: BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "bigViewWidthOverride", controlGroup, "bigViewWidth", bigViewWidth)
    readonly property int liveBigMaxSize: BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "bigMaxSizeOverride", controlGroup, "maxSizeBigView", bigMaxSize)
    readonly property int liveBigMaxFps: BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "bigMaxFpsOverride", controlGroup, "maxFPSBigView", bigMaxFps)
    readonly property int liveBigBitRate: BigRules.liveValue(
        useIndependentLayoutConfig, sourceView, "bigBitRateOverride", controlGroup, "bitRateBigView", bigBitRate)
    readonly property bool liveGroupControlActive: BigRules.groupControlState(controlGroup, groupControlActive)

    readonly property string deviceTitle: BigRules.deviceTitle(device)

    // ---- Size: the picture is `liveBigViewWidth` wide inside chrome and card
    readonly property int chromeMargin: chrome.innerMargin + chrome.contentMargin
    readonly property int controlSectionSpacing: liveShowControlButtons ? 3 : 0
    readonly property real controlsWidth: liveShowControlButtons ? controlButtonsWidth + controlSectionSpacing : 0
    readonly property real calculatedWindowWidth: liveBigViewWidth + controlsWidth + 2 * chromeMargin
                                                  + 2 * hostedView.cardPadding
    // Follows the hosted card's width, so a window dragged wider or narrower
    // keeps the picture's ratio.
    readonly property real calculatedWindowHeight: hostedView.preferredCardHeight + 2 * chromeMargin

    readonly property alias hostedDeviceView: hostedView

    // Called by the opening card once it has filled in the properties.
    function showForBigScreen() {
        present()
    }

    title: deviceTitle !== "" ? deviceTitle : qsTr("Big Screen")
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowMinimizeButtonHint | Qt.WindowCloseButtonHint
    visible: false
    color: Theme.surfaceApp
    width: Math.max(320, Math.floor(calculatedWindowWidth))
    height: Math.max(260, Math.floor(calculatedWindowHeight))
    minimumWidth: 320
    minimumHeight: 260

    // The close is never refused: the window hides and is kept for the next
    // showing; the opener's handler runs before the phone leaves big view.
    onClosing: function(close) {
        close.accepted = true
        if (typeof beforeExitBigViewHandler === "function")
            beforeExitBigViewHandler()
        if (CardRules.offers(device, "setIsBigView"))
            device.setIsBigView(false)
    }

    KVWindowChrome {
        id: chrome
        anchors.fill: parent
        chromeRadius: 12
        contentMargin: 6

        Item {
            id: contentHost
            objectName: "bigScreenContent"
            anchors.fill: parent

            DeviceView {
                id: hostedView
                objectName: "bigScreenDeviceView"
                anchors.fill: parent
                device: window.device
                deviceGroupManager: window.deviceGroupManager
                phoneScreenGrid: null
                controlGroup: window.controlGroup
                transferDialogHost: window.transferDialogHost
                shortcutTargetTracker: window.shortcutTargetTracker
                openOverlayMappingEditor: window.openOverlayMappingEditor
                embeddedToolTipContainer: window.toolTipContainer
                showControlButtons: window.liveShowControlButtons
                controlButtonsWidth: window.controlButtonsWidth
                aspectRatio: window.liveAspectRatio
                useIndependentLayoutConfig: true
                isLandscapeOverride: window.liveIsLandscape
                bigViewWidthOverride: window.liveBigViewWidth
                bigMaxSizeOverride: window.liveBigMaxSize
                bigMaxFpsOverride: window.liveBigMaxFps
                bigBitRateOverride: window.liveBigBitRate
                isFirstDevice: window.isFirstDevice
                groupControlActive: window.liveGroupControlActive
                embeddedBigMode: true
                embeddedDragTarget: null
                onEmbeddedCloseRequested: window.close()
            }
        }
    }
}
