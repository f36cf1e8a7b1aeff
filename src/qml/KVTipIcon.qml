import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Round question-mark badge whose tooltip opens on hover and on a tap.
Rectangle {
    id: badge

    property string toolTipText: ""
    property int toolTipDelay: 500
    property int toolTipClickDuration: 2500
    property string toolTipPlacement: "right"
    property int controlSize: 26
    property int iconSize: 12
    property color iconColor: Theme.statusWarning
    property color backgroundColor: Theme.surfacePanel
    property color hoverBackgroundColor: Theme.surfaceSubtle
    property color pressedBackgroundColor: Theme.surfaceInteractive
    readonly property alias containsMouse: hoverHandler.hovered
    readonly property alias pressed: tapHandler.pressed
    property bool toolTipVisible: false

    width: controlSize
    height: controlSize
    radius: width / 2
    color: pressed ? pressedBackgroundColor : containsMouse ? hoverBackgroundColor : backgroundColor
    Layout.preferredWidth: controlSize
    Layout.preferredHeight: controlSize
    Layout.alignment: Qt.AlignVCenter

    TintedIcon {
        objectName: "icon"
        anchors.centerIn: parent
        size: badge.iconSize
        source: "qrc:/Korvan/src/icons/question.svg"
        color: badge.iconColor
    }

    HoverHandler {
        id: hoverHandler
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            if (hovered) {
                if (badge.toolTipText !== "")
                    toolTipDelayTimer.restart()
            } else {
                toolTipDelayTimer.stop()
                if (!toolTipClickTimer.running)
                    badge.toolTipVisible = false
            }
        }
    }

    TapHandler {
        id: tapHandler
        cursorShape: Qt.PointingHandCursor
        onTapped: {
            if (badge.toolTipText === "")
                return
            toolTipDelayTimer.stop()
            badge.toolTipVisible = true
            toolTipClickTimer.restart()
        }
    }

    Timer {
        id: toolTipDelayTimer
        objectName: "toolTipDelayTimer"
        interval: badge.toolTipDelay
        onTriggered: badge.toolTipVisible = badge.containsMouse && badge.toolTipText !== ""
    }

    Timer {
        id: toolTipClickTimer
        objectName: "toolTipClickTimer"
        interval: badge.toolTipClickDuration
        onTriggered: badge.toolTipVisible = badge.containsMouse && badge.toolTipText !== ""
    }

    KVToolTip {
        objectName: "tipToolTip"
        visible: badge.toolTipVisible
        text: badge.toolTipText
        placement: badge.toolTipPlacement
        targetItem: badge
        containerItem: badge.Overlay.overlay
    }
}
