import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Second start-up window: checks for a required or newer version and, where
// the platform can, installs it before the main window opens. After a failure
// it offers Retry, Continue Without Updating (unless the update is mandatory)
// and the download page.
KVWindow {
    id: window

    required property QtObject controller
    required property QtObject updater
    required property url downloadUrl

    // The gate goes before the window at shutdown: read it through null checks.
    readonly property bool failed: window.controller?.failed ?? false
    readonly property bool canContinue: window.controller?.canContinue ?? false
    readonly property string message: window.controller?.message ?? ""
    readonly property string updaterState: window.updater?.state ?? ""
    readonly property real progress: window.updater?.progress ?? 0
    readonly property bool downloading: updaterState === "downloading"
    readonly property bool showsProgress: downloading || updaterState === "extracting"

    width: 560
    height: 240
    minimumWidth: 520
    minimumHeight: 220
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)
    visible: true
    title: qsTr("Korvan Veviv")
    color: Theme.surfaceApp

    // Only a failed check, or the installer quitting to relaunch, may close it.
    onClosing: function(close) {
        close.accepted = window.failed || window.updaterState === "installing"
    }

    KVWindowChrome {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: qsTr("Software Update")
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

            RowLayout {
                Layout.fillWidth: true
                visible: !window.failed
                spacing: 10

                ProgressBar {
                    Layout.fillWidth: true
                    indeterminate: !window.showsProgress
                    from: 0
                    to: 1
                    value: window.progress
                }

                Text {
                    visible: window.downloading
                    text: Math.round(window.progress * 100) + "%"
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                visible: window.failed
                spacing: 8

                KVButton {
                    objectName: "downloadButton"
                    text: qsTr("Download the Latest Version")
                    onClicked: Qt.openUrlExternally(window.downloadUrl)
                }

                KVButton {
                    objectName: "continueButton"
                    visible: window.canContinue
                    text: qsTr("Continue Without Updating")
                    onClicked: window.controller.continueWithoutUpdate()
                }

                KVButton {
                    objectName: "retryButton"
                    text: qsTr("Retry")
                    onClicked: window.controller.retry()
                }
            }
        }
    }
}
