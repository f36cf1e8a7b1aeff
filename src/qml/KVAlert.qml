import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath

// Light modal message box: a title, an optional message and one button.
// Only the button (or close()) dismisses it.
Dialog {
    id: alert

    property string alertTitle: qsTr("Alert")
    property string alertMessage: ""
    property color borderColor: Theme.borderAccent
    property color titleColor: Theme.accentPrimary
    property string buttonText: qsTr("OK")
    property url actionUrl: ""

    readonly property real _maxWidth: parent ? parent.width - 40 : 460
    readonly property real _maxHeight: parent ? parent.height - 40 : 360

    // Shows an error answer of the web service; an answer that rejects the
    // request signature means this version is no longer accepted.
    function showApiError(code, fallbackTitle, fallbackMessage, backendMessage) {
        const update = ApiErrorMessages.requiresClientUpdate(backendMessage)
        alert.alertTitle = update ? qsTr("Update Required") : fallbackTitle
        alert.alertMessage = ApiErrorMessages.message(code, fallbackMessage, backendMessage)
        alert.titleColor = update ? Theme.statusWarning : Theme.statusDanger
        alert.buttonText = update ? qsTr("Download Latest Version") : qsTr("OK")
        alert.actionUrl = update ? AppConfig.getWebBaseUrl() : ""
        alert.open()
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 12
    width: Math.min(Math.max(content.implicitWidth + 24, 360), _maxWidth)
    height: Math.min(Math.max(content.implicitHeight + 24, 188), _maxHeight)

    onClosed: {
        alert.actionUrl = ""
        alert.buttonText = qsTr("OK")
        alert.titleColor = Qt.binding(function() { return Theme.accentPrimary })
    }

    background: KVDialogChrome {
        objectName: "alertChrome"
        outerBorderColor: ColorMath.withAlpha(alert.borderColor, 0.45)
        innerBorderColor: ColorMath.withAlpha(alert.borderColor, 0.18)
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 12

        KVSection {
            id: messageSection
            objectName: "alertSection"
            emphasize: true
            sectionFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.98)
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: textColumn.implicitHeight + 28
            Layout.minimumHeight: 104
            implicitWidth: textColumn.implicitWidth + 32

            ColumnLayout {
                id: textColumn
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                spacing: 10

                Text {
                    objectName: "alertTitleLabel"
                    text: alert.alertTitle !== "" ? alert.alertTitle : qsTr("Alert")
                    color: alert.titleColor
                    font.pixelSize: 17
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: alert._maxWidth - 24 - 32
                }

                Text {
                    objectName: "alertMessageLabel"
                    visible: alert.alertMessage !== ""
                    text: alert.alertMessage
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                    Layout.maximumWidth: alert._maxWidth - 24 - 32
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }

        KVButton {
            id: actionButton
            objectName: "alertButton"
            text: alert.buttonText
            visualStyle: "custom"
            textColor: Theme.textOnAccent
            backgroundColor: Theme.accentPrimary
            hoverColor: Theme.accentHover
            pressedColor: Theme.accentPressed
            borderColor: ColorMath.withAlpha(Theme.accentPrimary, 0.6)
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 112
            Layout.preferredHeight: 38
            onClicked: {
                // Closing clears actionUrl, so take it first.
                const url = alert.actionUrl.toString()
                alert.accept()
                if (url !== "")
                    Qt.openUrlExternally(url)
            }
        }
    }
}
