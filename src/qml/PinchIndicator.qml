import QtQuick
import Korvan
import "DeviceInputRules.js" as InputRules

// The two fingers and the centre of a pinch made with the mouse, drawn from
// the input area's points: a spoke from each finger's rim to the centre ring.
Item {
    id: indicator

    required property Item inputArea
    property real touchRadius: 17
    property real centerOuterRadius: 27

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

    Ring {
        objectName: "primaryFinger"
        centre: indicator.primaryPoint
        diameter: 2 * indicator.touchRadius
        color: indicator.withAlpha(Theme.statusSuccess, 0.24)
        border.color: indicator.withAlpha(Theme.overlayLightSurface, 0.78)
    }

    Ring {
        objectName: "secondaryFinger"
        centre: indicator.secondaryPoint
        diameter: 2 * indicator.touchRadius
        color: indicator.withAlpha(Theme.statusSuccess, 0.24)
        border.color: indicator.withAlpha(Theme.overlayLightSurface, 0.78)
    }

    Ring {
        objectName: "centerDot"
        centre: indicator.centerPoint
        diameter: 18
        color: indicator.withAlpha(Theme.statusInfo, 0.48)
        border.color: indicator.withAlpha(Theme.overlayLightSurface, 0.75)
    }

    Ring {
        objectName: "centerRing"
        centre: indicator.centerPoint
        diameter: 2 * indicator.centerOuterRadius
        color: "transparent"
        border.color: indicator.withAlpha(Theme.overlayLightSurface, 0.56)
    }
}
