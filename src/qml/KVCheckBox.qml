import QtQuick

// A square check box that shows the state its window owns and reports clicks.
Rectangle {
    id: box

    property bool checked: false
    property color borderColor: Theme.accentPrimary
    property color checkColor: Theme.accentPrimary
    property int boxSize: 18
    property int borderWidth: 2

    signal clicked()

    width: boxSize
    height: boxSize
    color: "transparent"
    radius: 3
    border.width: borderWidth
    border.color: borderColor

    Text {
        objectName: "checkMark"
        anchors.centerIn: parent
        text: "\u2713"
        color: box.checkColor
        font.pixelSize: 14
        font.bold: true
        visible: box.checked
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        hoverEnabled: true
        onEntered: box.opacity = 0.8
        onExited: box.opacity = 1.0
        onClicked: box.clicked()
    }
}
