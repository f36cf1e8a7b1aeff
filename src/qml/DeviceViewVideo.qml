import QtQuick
import "DeviceViewRules.js" as CardRules

// The video area of a device card: the live picture with its frame path,
// the cover shown until the first frame, the two placeholders and the
// frame-rate badge. The input area, overlays and message panel take their
// places in the slots between them.
Rectangle {
    id: videoContainer

    // The card that holds the area (a DeviceView).
    required property Item card
    readonly property var device: card.device
    readonly property alias videoRenderer: videoRenderer
    readonly property alias framePresenter: framePresenter
    readonly property alias inputAreaSlot: inputAreaSlot
    readonly property alias overlaySlot: overlaySlot
    readonly property alias messageSlot: messageSlot
    // The phone runs and is shown here, not in a big view elsewhere.
    readonly property bool showsRunningDevice: device !== null && card.showsDevice && device.running === true

    color: Theme.surfaceApp

    // Only the video area makes the card hovered; a mouse area here would take
    // hover and tool tips from the buttons over it.
    HoverHandler {
        id: hoverHandler
        onHoveredChanged: videoContainer.card.setDeviceHoverState(hovered)
    }

    Item {
        id: videoRenderer
        objectName: "videoRenderer"
        anchors.fill: parent
        anchors.margins: videoContainer.card.videoInset
        visible: videoContainer.showsRunningDevice

        readonly property real displayedFps: rendererLoader.status === Loader.Ready && rendererLoader.item
                                             && rendererLoader.item.renderedFps !== undefined
                                             ? rendererLoader.item.renderedFps
                                             : videoContainer.card.currentFps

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

        onWidthChanged: videoContainer.card.reportShowSize()
        onHeightChanged: videoContainer.card.reportShowSize()

        // Frames are handed to the video item inside the phone's emission:
        // their planes are gone once it returns.
        VideoFramePresenter {
            id: framePresenter
            device: videoContainer.device
            surface: videoRenderer
            renderer: rendererLoader.item
            embeddedBigMode: videoContainer.card.embeddedBigMode
            clock: videoContainer.card.clock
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

        Loader {
            id: inputAreaSlot
            objectName: "inputAreaSlot"
            anchors.fill: parent
        }
    }

    // Hides the surface from the start of mirroring until the first frame.
    Rectangle {
        id: pendingVideoSurface
        objectName: "pendingVideoSurface"
        x: videoRenderer.x
        y: videoRenderer.y
        width: videoRenderer.width
        height: videoRenderer.height
        z: 2
        color: Theme.surfaceApp
        visible: videoContainer.showsRunningDevice && !videoContainer.card.hasVideoFrame
    }

    Loader {
        id: overlaySlot
        objectName: "overlaySlot"
        anchors.fill: videoRenderer
    }

    Rectangle {
        id: startMirroringOverlay
        objectName: "startMirroringOverlay"
        anchors.centerIn: parent
        width: Math.min(videoContainer.width - 20, 200)
        height: startMirroringText.implicitHeight + 24
        color: Theme.surfaceInteractive
        radius: 4
        visible: videoContainer.device === null || videoContainer.device.running !== true

        Text {
            id: startMirroringText
            anchors.fill: parent
            anchors.margins: 10
            text: qsTr("Start Screen Mirroring")
            color: Theme.textMuted
            font.pixelSize: Theme.titleFont
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 3
        }

        MouseArea {
            objectName: "startMirroringArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: videoContainer.card.startMirroringFromPlaceholder()
        }
    }

    // Drawn over the start placeholder; takes no clicks.
    Rectangle {
        id: bigScreenPlaceholder
        objectName: "bigScreenPlaceholder"
        anchors.centerIn: parent
        width: Math.min(videoContainer.width - 20, 200)
        height: 60
        color: Theme.surfaceInteractive
        radius: 4
        visible: videoContainer.device !== null && videoContainer.device.isBigView === true
                 && !videoContainer.card.embeddedBigMode

        Text {
            anchors.centerIn: parent
            text: qsTr("On Big Screen")
            color: Theme.textMuted
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Loader {
        id: messageSlot
        objectName: "messageSlot"
        anchors.fill: parent
    }

    Rectangle {
        id: fpsBadge
        objectName: "fpsBadge"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        width: 50
        height: 20
        radius: 3
        color: Theme.surfaceOverlay
        visible: videoContainer.showsRunningDevice && videoRenderer.displayedFps > 0

        Text {
            objectName: "fpsText"
            anchors.centerIn: parent
            text: CardRules.fpsText(videoRenderer.displayedFps)
            color: Theme.overlayText
            font.pixelSize: 10
            font.bold: true
        }
    }
}
