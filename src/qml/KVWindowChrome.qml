import QtQuick
import "ColorMath.js" as ColorMath

// Two-layer frame that fills a window and hosts its content.
Item {
    id: chrome

    property int chromeRadius: 16
    property int innerMargin: 1
    property int contentMargin: 12
    property color outerBorderColor: ColorMath.withAlpha(Theme.borderStrong, 0.38)
    property color innerBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.18)
    property color outerFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.98)
    property color innerFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.96)
    default property alias contentData: contentHost.data
    readonly property alias contentItem: contentHost

    Rectangle {
        objectName: "outerLayer"
        anchors.fill: parent
        radius: chrome.chromeRadius
        color: chrome.outerFillColor
        border.width: 1
        border.color: chrome.outerBorderColor
    }

    Rectangle {
        id: innerLayer
        objectName: "innerLayer"
        anchors.fill: parent
        anchors.margins: chrome.innerMargin
        radius: Math.max(0, chrome.chromeRadius - chrome.innerMargin)
        color: chrome.innerFillColor
        border.width: 1
        border.color: chrome.innerBorderColor

        Item {
            id: contentHost
            objectName: "contentHost"
            anchors.fill: parent
            anchors.margins: chrome.contentMargin
        }
    }
}
