import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// First start-up window: waits until the data folder can be used, shows why
// it cannot, and offers Retry. Closing it ends the program.
KVWindow {
    id: window

    required property QtObject controller

    width: 460
    height: 220
    minimumWidth: 380
    minimumHeight: 200
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)
    visible: true
    title: qsTr("Korvan Veviv")
    color: Theme.surfaceApp

    // The gate goes before the window at shutdown: read it through null checks.
    readonly property bool failed: window.controller?.failed ?? false
    readonly property bool checking: window.controller?.checking ?? false
    readonly property string message: window.controller?.message ?? ""

    onClosing: window.controller?.requestExit()

    KVWindowChrome {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: qsTr("Preparing the data folder")
                color: Theme.textPrimary
                font.pixelSize: 17
                font.bold: true
            }

            Text {
                objectName: "messageText"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: window.message
                color: window.failed ? Theme.statusDanger : Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }

            ProgressBar {
                Layout.fillWidth: true
                visible: window.checking
                indeterminate: true
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                visible: window.failed

                KVButton {
                    objectName: "retryButton"
                    text: qsTr("Retry")
                    onClicked: window.controller.retry()
                }
            }
        }
    }
}
