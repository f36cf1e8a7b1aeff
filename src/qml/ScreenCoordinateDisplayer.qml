import QtQuick
import Korvan
import "ScreenCoordinateRules.js" as CoordinateRules

// A light veil over a phone picture with a label beside the pointer that
// reads where the pointer stands on the phone screen, as fractions of the
// picture snapped to whole frame pixels. It only follows the pointer: presses
// and drags reach the layers beneath.
Rectangle {
    id: layer

    property int mouseX: 0
    property int mouseY: 0
    property real ratioX: 0
    property real ratioY: 0
    // The phone's video frame size in pixels; 0 × 0 while none is known.
    property var frameSize: Qt.size(0, 0)

    visible: false
    z: 200
    color: Qt.rgba(Theme.surfaceOverlay.r, Theme.surfaceOverlay.g, Theme.surfaceOverlay.b, 0.2)

    readonly property Item label: coordinateBox

    function framePixelWidth() {
        return CoordinateRules.framePixels(frameSize, "width")
    }

    function framePixelHeight() {
        return CoordinateRules.framePixels(frameSize, "height")
    }

    function snapRatioToFrame(rawRatio, framePixels) {
        return CoordinateRules.snapRatioToFrame(rawRatio, framePixels)
    }

    function trackPointer(x, y) {
        mouseX = Math.round(x)
        mouseY = Math.round(y)
        ratioX = snapRatioToFrame(CoordinateRules.rawRatio(x, width), framePixelWidth())
        ratioY = snapRatioToFrame(CoordinateRules.rawRatio(y, height), framePixelHeight())
    }

    MouseArea {
        objectName: "coordinateTrackingArea"
        anchors.fill: parent
        hoverEnabled: true
        enabled: layer.visible
        acceptedButtons: Qt.NoButton
        onPositionChanged: function(mouse) { layer.trackPointer(mouse.x, mouse.y) }
    }

    Rectangle {
        id: coordinateBox
        objectName: "coordinateBox"
        width: coordinateText.implicitWidth + 24
        height: 30
        radius: 4
        color: Theme.surfacePanel
        border.width: 1
        border.color: Theme.borderAccent
        x: CoordinateRules.labelCoordinate(layer.mouseX, width, layer.width)
        y: CoordinateRules.labelCoordinate(layer.mouseY, height, layer.height)

        Text {
            id: coordinateText
            objectName: "coordinateText"
            anchors.centerIn: parent
            text: CoordinateRules.labelText(layer.ratioX, layer.ratioY)
            font.family: "Courier"
            font.pixelSize: 12
            font.bold: true
            color: Theme.textPrimary
        }
    }
}
