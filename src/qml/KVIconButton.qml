import QtQuick
import QtQuick.Layouts
import "ToolTipPlacement.js" as Placement

// Small square icon-only button with hover and click tooltips; a host item
// may draw the tooltip instead (showExternalToolTip / hideExternalToolTip).
Rectangle {
    id: button

    property string iconSource: ""
    property real iconSize: 15
    property real iconRotation: 0
    property color iconColor: Theme.iconPrimary
    property color backgroundColor: Theme.surfacePanel
    property color hoverBackgroundColor: Theme.surfaceSubtle
    property color pressedBackgroundColor: Theme.surfaceInteractive
    property string toolTipText: ""
    property int toolTipDelay: 500
    property string toolTipPlacement: "right"
    property Item toolTipContainer: null
    property bool toolTipWindowed: false
    property var toolTipHost: null
    property bool toolTipClickEnabled: false
    property int toolTipClickDuration: 2500
    property bool hoverEnabled: true
    readonly property bool containsMouse: hoverHandler.hovered
    readonly property bool pressed: mouseArea.pressed
    property bool toolTipVisible: false

    signal clicked()
    signal entered()
    signal exited()

    radius: 5
    color: pressed ? pressedBackgroundColor : containsMouse ? hoverBackgroundColor : backgroundColor
    Layout.preferredWidth: 24
    Layout.preferredHeight: 24
    Layout.alignment: Qt.AlignVCenter

    function _callHost(name, withText) {
        const host = button.toolTipHost
        if (!host || typeof host[name] !== "function")
            return false
        if (withText)
            host[name](button, button.toolTipText)
        else
            host[name](button)
        return true
    }

    function _hostOffersShow() {
        return !!button.toolTipHost && typeof button.toolTipHost.showExternalToolTip === "function"
    }

    TintedIcon {
        objectName: "icon"
        anchors.centerIn: parent
        size: button.iconSize
        source: button.iconSource
        color: button.iconColor
        rotation: button.iconRotation
    }

    HoverHandler {
        id: hoverHandler
        enabled: button.hoverEnabled && button.enabled
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            if (hovered) {
                if (button.toolTipText !== "")
                    toolTipDelayTimer.restart()
                button.entered()
            } else {
                toolTipDelayTimer.stop()
                button._callHost("hideExternalToolTip", false)
                if (!toolTipClickTimer.running)
                    button.toolTipVisible = false
                button.exited()
            }
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: false
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton
        onClicked: {
            toolTipDelayTimer.stop()
            if (button.toolTipClickEnabled && button.toolTipText !== "") {
                button.toolTipVisible = true
                toolTipClickTimer.restart()
            } else {
                button.toolTipVisible = false
            }
            button.clicked()
        }
    }

    Timer {
        id: toolTipDelayTimer
        objectName: "toolTipDelayTimer"
        interval: button.toolTipDelay
        repeat: false
        onTriggered: {
            const over = button.containsMouse && button.toolTipText !== ""
            if (over && button._hostOffersShow()) {
                button._callHost("showExternalToolTip", true)
                button.toolTipVisible = false
            } else {
                button.toolTipVisible = over
            }
        }
    }

    Timer {
        id: toolTipClickTimer
        objectName: "toolTipClickTimer"
        interval: button.toolTipClickDuration
        repeat: false
        onTriggered: button.toolTipVisible = button.containsMouse && button.toolTipText !== ""
    }

    KVToolTip {
        id: popupToolTip
        objectName: "popupToolTip"
        text: button.toolTipText
        placement: button.toolTipPlacement
        visible: button.toolTipVisible && !button.toolTipWindowed
    }

    Rectangle {
        id: containerToolTip
        objectName: "containerToolTip"
        parent: button.toolTipContainer
        z: 100000
        visible: button.toolTipVisible && !button.toolTipHost && !!button.toolTipContainer
                 && button.toolTipText !== ""
        width: Math.min(containerText.implicitWidth + 16, 250)
        height: containerText.contentHeight + 10
        color: Theme.surfaceInteractive
        border.width: 1
        border.color: Theme.accentPrimary
        radius: 4
        readonly property point position: {
            if (!button.toolTipContainer)
                return Qt.point(0, 0)
            button.x; button.y; button.width; button.height; visible
            button.toolTipContainer.width; button.toolTipContainer.height
            const p = Placement.placeInContainer(button, button.toolTipContainer, width, height,
                                                 button.toolTipPlacement)
            return Qt.point(p.x, p.y)
        }
        x: position.x
        y: position.y

        Text {
            id: containerText
            anchors.centerIn: parent
            width: parent.width - 16
            text: button.toolTipText
            color: Theme.textPrimary
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }
}
