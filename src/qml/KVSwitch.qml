import QtQuick
import QtQuick.Controls

// An on/off toggle in the theme's look.
Switch {
    id: control

    readonly property color trackColor: !enabled ? Theme.surfaceSubtle
                                       : checked ? (down ? Theme.accentPressed : hovered ? Theme.accentHover : Theme.accentPrimary)
                                                 : (hovered ? Theme.surfaceInteractive : Theme.surfaceSubtle)
    readonly property color trackBorderColor: !enabled ? Theme.borderDefault
                                             : checked ? Theme.accentHover
                                                       : activeFocus ? Theme.borderAccent : Theme.borderStrong
    readonly property color knobColor: !enabled ? Theme.textMuted : checked ? Theme.textOnAccent : Theme.textPrimary
    readonly property color knobBorderColor: checked ? Theme.accentPressed : Theme.borderDefault

    padding: 0
    spacing: 8
    hoverEnabled: true
    implicitWidth: text !== "" ? label.implicitWidth : track.implicitWidth
    implicitHeight: track.implicitHeight

    indicator: Rectangle {
        id: track
        objectName: "switchTrack"
        implicitWidth: 46
        implicitHeight: 26
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.trackColor
        border.width: 1
        border.color: control.trackBorderColor

        Behavior on color { ColorAnimation { duration: 100 } }

        Rectangle {
            id: knob
            objectName: "switchKnob"
            width: 20
            height: 20
            radius: 10
            y: 3
            x: control.checked ? track.width - width - 3 : 3
            color: control.knobColor
            border.width: 1
            border.color: control.knobBorderColor

            Behavior on x { NumberAnimation { duration: 110; easing.type: Easing.OutCubic } }
            Behavior on color { ColorAnimation { duration: 100 } }
        }
    }

    contentItem: Text {
        id: label
        objectName: "switchLabel"
        visible: control.text !== ""
        text: control.text
        font: control.font
        color: control.enabled ? Theme.textPrimary : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        leftPadding: track.implicitWidth + control.spacing
    }
}
