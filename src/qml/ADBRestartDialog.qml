import QtQuick
import QtQuick.Layouts
import "ColorMath.js" as ColorMath

// Asks before restarting the computer's adb server, restarts it off the
// interface thread and tells whether the restart worked.
KVModalDialog {
    id: dialog

    property var deviceGroupManager
    property bool isRestarting: false
    property string resultMessage: ""
    property bool showResult: false
    property bool restartSucceeded: false

    dialogWidth: 560
    dialogHeight: 300

    function finishRestart(success) {
        isRestarting = false
        restartSucceeded = success
        resultMessage = success ? qsTr("ADB server restarted successfully") : qsTr("Failed to restart ADB server")
        showResult = true
    }

    function mainAction() {
        if (showResult) {
            close()
            return
        }
        if (isRestarting || restartRunner.busy || !deviceGroupManager)
            return
        isRestarting = true
        // A manager of this program restarts on the thread pool; another
        // object is asked directly.
        if (!restartRunner.restartServer(deviceGroupManager))
            finishRestart(!!deviceGroupManager.restartADBServer())
    }

    // A restart still running from an earlier opening keeps its state. Reset
    // as the dialog starts to show, not when its opening animation ends: a
    // quick click during the animation would otherwise lose its result.
    onAboutToShow: {
        isRestarting = restartRunner.busy
        showResult = false
        resultMessage = ""
    }

    AdbJobRunner {
        id: restartRunner
        onRestartFinished: function(success) { dialog.finishRestart(success) }
    }

    contentItem: ColumnLayout {
        spacing: 10

        KVHeader {
            objectName: "adbRestartHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 58
            title: qsTr("Restart ADB Server")

            KVBusyIndicator {
                objectName: "adbRestartBusy"
                width: 24
                height: 24
                visible: dialog.isRestarting
                running: dialog.isRestarting
            }
            Rectangle {
                objectName: "adbRestartCloseButton"
                width: 30
                height: 30
                radius: 4
                color: closeMouse.containsMouse ? Theme.surfaceInteractive : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: "✕"
                    font.pixelSize: 18
                    color: Theme.textMuted
                }
                MouseArea {
                    id: closeMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
            }
        }

        KVSection {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "adbRestartWarning"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 12
                visible: !dialog.showResult

                TintedIcon {
                    Layout.alignment: Qt.AlignHCenter
                    source: "qrc:/Korvan/src/icons/alert-triangle.svg"
                    color: Theme.statusWarning
                    size: 28
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Restarting ADB will disconnect all connected devices.")
                    color: Theme.statusWarning
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            RowLayout {
                objectName: "adbRestartResult"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 16
                visible: dialog.showResult

                TintedIcon {
                    objectName: "adbRestartResultIcon"
                    source: dialog.restartSucceeded ? "qrc:/Korvan/src/icons/check-circle.svg"
                                                    : "qrc:/Korvan/src/icons/x-circle.svg"
                    color: dialog.restartSucceeded ? Theme.statusSuccess : Theme.statusDanger
                    size: 48
                }
                Text {
                    objectName: "adbRestartResultText"
                    Layout.fillWidth: true
                    text: dialog.resultMessage
                    color: dialog.restartSucceeded ? Theme.statusSuccess : Theme.statusDanger
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.WordWrap
                }
            }
        }

        KVSection {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            sectionRadius: 10
            sectionBorderWidth: 1
            sectionFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.3)
            sectionBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.14)

            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                KVButton {
                    objectName: "adbRestartCancel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 40
                    visible: !dialog.showResult && !dialog.isRestarting
                    text: qsTr("Cancel")
                    visualStyle: "dialogSecondary"
                    onClicked: dialog.close()
                }
                KVButton {
                    objectName: "adbRestartMain"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 40
                    text: dialog.showResult ? qsTr("Close") : qsTr("Restart ADB")
                    visualStyle: dialog.showResult ? "dialogSecondary" : "dialogPrimary"
                    semanticTone: dialog.showResult ? "default" : "danger"
                    enabled: !dialog.isRestarting && !restartRunner.busy
                    onClicked: dialog.mainAction()
                }
            }
        }
    }
}
