import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "MainWindowRules.js" as Rules

// The newest version's release notes in the interface language; with an
// update offered, the way to download it.
KVWindow {
    id: window

    property bool updateAvailable: false
    readonly property var info: AppConfig.appInfo
    readonly property string offeredVersion: info.appVersion !== "" ? info.appVersion : AppConfig.currentVersion
    readonly property string languageCode: Rules.languageCodeOfUrl(
        AppConfig.getLocalizedWebUrl(AppConfig.getLocale(), "changelog"), "changelog")
    readonly property string notes: Rules.releaseNotesFor(info.releaseNotes, languageCode)

    width: 520
    height: 480
    minimumWidth: 400
    minimumHeight: 320
    title: qsTr("Release Notes")
    color: Theme.surfaceApp

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Text {
            objectName: "releaseVersion"
            text: qsTr("Version %1").arg(window.offeredVersion)
            color: Theme.accentPrimary
            font.pixelSize: Theme.headerFont
            font.bold: true
        }
        Text {
            visible: window.updateAvailable
            text: qsTr("You are using version %1.").arg(AppConfig.currentVersion)
            color: Theme.textSecondary
            font.pixelSize: 12
        }
        KVSection {
            Layout.fillWidth: true
            Layout.fillHeight: true
            emphasize: true
            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                contentWidth: availableWidth
                Text {
                    objectName: "releaseNotesText"
                    width: parent.width
                    text: window.notes !== "" ? window.notes : qsTr("No release notes available.")
                    color: window.notes !== "" ? Theme.textPrimary : Theme.textMuted
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            KVButton {
                objectName: "downloadLatestButton"
                visible: window.updateAvailable
                text: qsTr("Download the Latest Version")
                visualStyle: "dialogPrimary"
                onClicked: Qt.openUrlExternally(AppConfig.getWebBaseUrl())
            }
            KVButton {
                text: qsTr("Close")
                onClicked: window.close()
            }
        }
    }
}
