import QtQuick
import "ColorMath.js" as ColorMath

// The two chrome layers as a plain background of dialogs and alerts.
Rectangle {
    id: chrome

    property int chromeRadius: 16
    property int innerMargin: 1
    property color outerBorderColor: ColorMath.withAlpha(Theme.borderStrong, 0.38)
    property color innerBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.18)
    property color outerFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.98)
    property color innerFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.96)

    radius: chromeRadius
    color: outerFillColor
    border.width: 1
    border.color: outerBorderColor

    Rectangle {
        objectName: "innerLayer"
        anchors.fill: parent
        anchors.margins: chrome.innerMargin
        radius: Math.max(0, chrome.chromeRadius - chrome.innerMargin)
        color: chrome.innerFillColor
        border.width: 1
        border.color: chrome.innerBorderColor
    }
}
