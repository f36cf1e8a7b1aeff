import QtQuick
import Korvan
import "DeviceInputRules.js" as InputRules

// The two fingers and the centre of a pinch made with the mouse, drawn from
// the input area's points: a spoke from each finger's rim to the centre ring.
// A card draws the centre over the fingers; the full-screen window ("guide")
// draws the fingers over the centre, in brighter markers.
Item {
    id: indicator

    required property Item inputArea
    property real touchRadius: 17
    property real centerOuterRadius: 27
    property string drawingStyle: "card"
    readonly property bool guideStyle: drawingStyle === "guide"

    readonly property point primaryPoint: inputArea.pinchPrimaryPoint
    readonly property point centerPoint: inputArea.pinchCenter
    readonly property point secondaryPoint: inputArea.mirroredPoint(inputArea.pinchPrimaryPoint)

    visible: inputArea.pinchGestureActive || (inputArea.pinchPreviewActive && inputArea.containsMouse)

    function edgePoint(fromPoint, toPoint, radius) {
        const p = InputRules.edgePoint(fromPoint, toPoint, radius)
        return Qt.point(p.x, p.y)
    }

    function withAlpha(colour, alpha) {
        return Qt.rgba(colour.r, colour.g, colour.b, alpha)
    }

    component Spoke: Rectangle {
        required property point startPoint
        required property point endPoint
        readonly property var geometry: InputRules.spokeGeometry(startPoint, endPoint)
        x: geometry.x
        y: geometry.y
        width: geometry.width
        height: 2
        radius: 1
        antialiasing: true
        color: Qt.rgba(Theme.statusInfo.r, Theme.statusInfo.g, Theme.statusInfo.b, 0.70)
        transformOrigin: Item.Left
        rotation: geometry.rotation
    }

    component Ring: Rectangle {
        required property point centre
        property real diameter: 34
        x: centre.x - diameter / 2
        y: centre.y - diameter / 2
        width: diameter
        height: diameter
        radius: diameter / 2
        border.width: 2
        antialiasing: true
    }

    Spoke {
        objectName: "primarySpoke"
        startPoint: indicator.edgePoint(indicator.primaryPoint, indicator.centerPoint, indicator.touchRadius)
        endPoint: indicator.edgePoint(indicator.centerPoint, indicator.primaryPoint, indicator.centerOuterRadius)
    }

    Spoke {
        objectName: "secondarySpoke"
        startPoint: indicator.edgePoint(indicator.centerPoint, indicator.secondaryPoint, indicator.centerOuterRadius)
        endPoint: indicator.edgePoint(indicator.secondaryPoint, indicator.centerPoint, indicator.touchRadius)
    }

    component Finger: Ring {
        diameter: 2 * indicator.touchRadius
        z: indicator.guideStyle ? 3 : 1
        color: indicator.guideStyle ? indicator.withAlpha(Theme.overlayLightSurface, 0.91)
                                    : indicator.withAlpha(Theme.statusSuccess, 0.24)
        border.color: indicator.guideStyle ? indicator.withAlpha(Theme.statusInfo, 0.80)
                                           : indicator.withAlpha(Theme.overlayLightSurface, 0.78)
    }

    Finger {
        objectName: "primaryFinger"
        centre: indicator.primaryPoint
    }

    Finger {
        objectName: "secondaryFinger"
        centre: indicator.secondaryPoint
    }

    Ring {
        objectName: "centerDot"
        centre: indicator.centerPoint
        diameter: 18
        z: 2
        color: indicator.withAlpha(Theme.statusInfo, indicator.guideStyle ? 0.80 : 0.48)
        border.color: indicator.guideStyle ? indicator.withAlpha(Theme.statusInfo, 0.66)
                                           : indicator.withAlpha(Theme.overlayLightSurface, 0.75)
    }

    Ring {
        objectName: "centerRing"
        centre: indicator.centerPoint
        diameter: 2 * indicator.centerOuterRadius
        z: indicator.guideStyle ? 1 : 3
        color: "transparent"
        border.color: indicator.withAlpha(Theme.overlayLightSurface, 0.56)
    }
}
