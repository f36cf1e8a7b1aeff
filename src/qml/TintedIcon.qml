import QtQuick
import QtQuick.Effects

// A monochrome icon drawn in `color`: the image's alpha masks a colour layer,
// so the colours stored in the file never show.
Item {
    id: icon

    property string source: ""
    property real size: 24
    property color color: Theme.iconPrimary

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: tintSource
        objectName: "tintSource"
        anchors.fill: parent
        color: icon.color
        visible: false
    }

    Image {
        id: iconMask
        objectName: "iconMask"
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(Math.floor(icon.size), Math.floor(icon.size))
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        smooth: true
        visible: false
        layer.enabled: true
    }

    MultiEffect {
        anchors.fill: parent
        source: tintSource
        maskEnabled: true
        maskSource: iconMask
        maskThresholdMin: 0.5
        maskSpreadAtMin: 1.0
        maskThresholdMax: 1.0
        maskSpreadAtMax: 0.0
        visible: iconMask.status === Image.Ready
    }
}
