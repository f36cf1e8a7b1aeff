import QtQuick
import QtQuick.Layouts

// Shown in the device area while the current group has no phones or no
// group is selected: the way to the first phones.
Rectangle {
    id: page

    signal scanDevicesRequested()

    color: Theme.surfaceApp

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: qsTr("Welcome to Korvan Veviv")
            color: Theme.textPrimary
            font.pixelSize: 24
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Connect phones by USB with USB debugging turned on, or start emulators, then scan for them. "
                       + "Found phones join the current group and appear here.")
            color: Theme.textSecondary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        KVButton {
            objectName: "scanDevicesButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: qsTr("Scan Devices or Emulators")
            visualStyle: "dialogPrimary"
            textSize: 14
            onClicked: page.scanDevicesRequested()
        }
    }
}
