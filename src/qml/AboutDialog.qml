import QtQuick
import QtQuick.Layouts

// Name, version, build and service labels, and the guide.
KVModalDialog {
    id: dialog

    dialogWidth: 380
    dialogHeight: 260

    contentItem: ColumnLayout {
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Korvan Veviv")
            color: Theme.accentPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version %1").arg(AppConfig.currentVersion)
            color: Theme.textPrimary
            font.pixelSize: 13
        }
        Text {
            objectName: "aboutBuild"
            Layout.alignment: Qt.AlignHCenter
            text: AppConfig.buildMode + " · " + AppConfig.apiEnvironment
            color: Theme.textSecondary
            font.pixelSize: 12
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            KVButton {
                objectName: "aboutGuideButton"
                text: qsTr("User Guide")
                onClicked: Qt.openUrlExternally(AppConfig.getLocalizedWebUrl(AppConfig.getLocale(), "guide"))
            }
            KVButton {
                text: qsTr("Close")
                visualStyle: "dialogPrimary"
                onClicked: dialog.close()
            }
        }
    }
}
