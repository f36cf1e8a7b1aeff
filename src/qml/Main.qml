import QtQuick
import QtQuick.Controls

// The main window. The device area, menus and settings windows stand in it.
ApplicationWindow {
    id: mainWindow

    width: 1280
    height: 800
    minimumWidth: 800
    minimumHeight: 520
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)
    visible: true
    title: qsTr("Korvan Veviv")
    color: Theme.surfaceApp

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Korvan Veviv")
            color: Theme.textPrimary
            font.pixelSize: 24
            font.bold: true
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Version %1").arg(AppConfig.currentVersion)
            color: Theme.textSecondary
            font.pixelSize: 13
        }
    }
}
