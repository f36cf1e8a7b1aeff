import QtQuick

// One phone large in a floating panel over the main window: a thin frame
// around a device card in embedded big mode. The main window's host places
// it, raises it and ends it; the inner card's title bar drags it.
Item {
    id: overlay

    property var device: null
    property var deviceGroupManager: null
    property var controlGroup: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    property Item toolTipContainer: null
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property real aspectRatio: 16 / 9
    property bool isLandscape: false
    property bool showControlButtons: true
    property bool groupControlActive: false
    property int bigViewWidth: 300
    property int bigMaxSize: 1280
    property int bigMaxFps: 60
    property int bigBitRate: 8000000
    property bool isFirstDevice: false

    readonly property int panelMargin: 6
    readonly property int controlSectionSpacing: showControlButtons ? 3 : 0
    readonly property int controlsWidth: showControlButtons ? controlButtonsWidth + controlSectionSpacing : 0
    // The 10 covers the inner card's padding only, so the video comes out
    // 12 pixels narrower than `bigViewWidth`; the height's 12 covers the frame.
    readonly property real calculatedWindowWidth: bigViewWidth + controlsWidth + 10
    readonly property real calculatedWindowHeight: Math.floor(innerView.preferredCardHeight + 12)
    readonly property real dragLimitWidth: parent ? parent.width : width
    readonly property real dragLimitHeight: parent ? parent.height : height

    readonly property alias innerDeviceView: innerView

    signal closeRequested()
    signal activateRequested()

    visible: device !== null && device !== undefined
    width: Math.max(320, calculatedWindowWidth)
    height: Math.max(260, calculatedWindowHeight)

    Rectangle {
        objectName: "overlayShadow"
        x: -2
        y: -2
        width: overlay.width + 4
        height: overlay.height + 4
        radius: 8
        color: Theme.shadowStrong
        opacity: 0.32
    }

    Rectangle {
        id: panel
        objectName: "overlayPanel"
        anchors.fill: parent
        color: Theme.surfaceSubtle
        radius: 6
        clip: true

        // Takes every press that nothing in the card takes, so none reaches
        // what lies under the overlay.
        MouseArea {
            objectName: "overlayFrameArea"
            anchors.fill: parent
            z: 0
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            propagateComposedEvents: false
            cursorShape: Qt.ArrowCursor
            // The raise area above has already raised the overlay.
            onPressed: function(mouse) { mouse.accepted = true }
        }

        // Sees every press first and raises the overlay, then lets it go on:
        // to the card's controls, or to the title bar's drag, which would keep
        // the press from the frame's area and takes it over only past its
        // threshold. Hover and the pointer's shape stay the card's.
        MouseArea {
            id: raiseArea
            objectName: "overlayRaiseArea"
            anchors.fill: parent
            z: 2
            hoverEnabled: false
            acceptedButtons: Qt.AllButtons
            onPressed: function(mouse) {
                overlay.activateRequested()
                mouse.accepted = false
            }
        }

        Item {
            anchors.fill: parent
            anchors.margins: overlay.panelMargin
            z: 1

            DeviceView {
                id: innerView
                objectName: "embeddedDeviceView"
                anchors.fill: parent
                device: overlay.device
                deviceGroupManager: overlay.deviceGroupManager
                controlGroup: overlay.controlGroup
                transferDialogHost: overlay.transferDialogHost
                shortcutTargetTracker: overlay.shortcutTargetTracker
                openOverlayMappingEditor: overlay.openOverlayMappingEditor
                showControlButtons: overlay.showControlButtons
                controlButtonsWidth: overlay.controlButtonsWidth
                aspectRatio: overlay.aspectRatio
                isFirstDevice: overlay.isFirstDevice
                groupControlActive: overlay.groupControlActive
                embeddedToolTipContainer: overlay.toolTipContainer
                isLandscapeOverride: overlay.isLandscape
                bigViewWidthOverride: overlay.bigViewWidth
                bigMaxSizeOverride: overlay.bigMaxSize
                bigMaxFpsOverride: overlay.bigMaxFps
                bigBitRateOverride: overlay.bigBitRate
                phoneScreenGrid: null
                useIndependentLayoutConfig: true
                embeddedBigMode: true
                embeddedDragTarget: overlay
                onEmbeddedCloseRequested: overlay.closeRequested()
            }
        }
    }
}
