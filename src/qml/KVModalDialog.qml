import QtQuick
import QtQuick.Controls

// Modal dialog shell: dimmed backdrop, two shadows, chrome and a fade-in.
Dialog {
    id: dialog

    property int dialogWidth: 640
    property int dialogHeight: 480
    property color backdropColor: Theme.surfaceOverlay
    property color shadowColor: Theme.shadowStrong
    property color ambientShadowColor: Theme.shadowSoft
    property int shadowMargin: 18
    property int ambientShadowMargin: 10

    width: dialogWidth
    height: dialogHeight
    z: 10000
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent

    Overlay.modal: Rectangle {
        objectName: "modalBackdrop"
        color: dialog.backdropColor
    }

    background: Item {
        Rectangle {
            objectName: "keyShadow"
            x: dialog.shadowMargin
            y: dialog.shadowMargin
            width: parent.width - 2 * dialog.shadowMargin
            height: parent.height - dialog.shadowMargin + 22
            radius: 24
            color: dialog.shadowColor
            opacity: 0.44
        }
        Rectangle {
            objectName: "ambientShadow"
            x: dialog.ambientShadowMargin
            y: dialog.ambientShadowMargin
            width: parent.width - 2 * dialog.ambientShadowMargin
            height: parent.height - dialog.ambientShadowMargin + 12
            radius: 20
            color: dialog.ambientShadowColor
            opacity: 0.5
        }
        KVDialogChrome {
            objectName: "dialogChrome"
            anchors.fill: parent
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 110; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 0 }
    }
}
