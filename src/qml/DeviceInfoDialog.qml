import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath
import "DeviceInfoText.js" as InfoText

// What is known of one phone's hardware, system and connection. Every value
// is a binding on the phone's record, so properties that arrive while the
// dialog is open fill in at once.
KVModalDialog {
    id: dialog

    property var device: null

    readonly property var info: device ? device.deviceInfo : null

    dialogWidth: 500
    dialogHeight: 550
    padding: 10

    function shown(text) {
        return text !== "" ? text : qsTr("Unknown")
    }

    function field(name) {
        return shown(InfoText.fieldText(dialog.info, name))
    }

    component InfoRow: RowLayout {
        property string label: ""
        property string value: ""
        Layout.fillWidth: true
        spacing: 10
        Text {
            objectName: "infoLabel"
            text: parent.label
            font.pixelSize: Theme.contentFont
            color: Theme.textPrimary
            // A long label takes a second line rather than running under the value.
            wrapMode: Text.WordWrap
            Layout.preferredWidth: 120
            Layout.maximumWidth: 120
        }
        Text {
            objectName: "infoValue"
            text: parent.value
            font.pixelSize: Theme.contentFont
            color: Theme.textMuted
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    component InfoSection: Text {
        property string sectionTitle: ""
        text: sectionTitle
        color: Theme.accentPrimary
        font.pixelSize: Theme.titleFont
        font.bold: true
        topPadding: 8
        bottomPadding: 4
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.borderDefault
    }

    contentItem: ColumnLayout {
        spacing: 10

        KVHeader {
            objectName: "infoHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            title: qsTr("Device Information")
        }

        KVSection {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sectionRadius: 10
            sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.76)

            ScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: 12
                clip: true

                ColumnLayout {
                    width: scroller.availableWidth - 24
                    spacing: 8

                    InfoSection { sectionTitle: qsTr("Basic Information") }
                    InfoRow {
                        objectName: "serialRow"
                        label: qsTr("Serial Number:")
                        value: dialog.device ? dialog.device.adbConnectionSerial : ""
                    }
                    InfoRow {
                        objectName: "manufacturerRow"
                        label: qsTr("Manufacturer:")
                        value: dialog.field("manufacturer")
                    }
                    InfoRow {
                        objectName: "modelRow"
                        label: qsTr("Device Model:")
                        value: dialog.field("model")
                    }
                    InfoRow {
                        objectName: "androidVersionRow"
                        label: qsTr("Android Version:")
                        value: dialog.field("build_version")
                    }
                    Divider {}

                    InfoSection { sectionTitle: qsTr("Hardware Information") }
                    InfoRow {
                        objectName: "memoryRow"
                        label: qsTr("Memory Size:")
                        value: dialog.shown(InfoText.memoryText(dialog.info))
                    }
                    InfoRow {
                        objectName: "screenSizeRow"
                        label: qsTr("Screen Size:")
                        value: dialog.shown(InfoText.screenSizeText(dialog.info))
                    }
                    Divider {}

                    InfoSection { sectionTitle: qsTr("Network Information") }
                    InfoRow {
                        objectName: "countryRow"
                        label: qsTr("Country / Region Code:")
                        value: dialog.field("country_code")
                    }
                    InfoRow {
                        objectName: "operatorRow"
                        label: qsTr("Operator:")
                        value: dialog.field("gsm_operator_alpha")
                    }
                    Divider {}

                    InfoSection { sectionTitle: qsTr("Connection Information") }
                    InfoRow {
                        objectName: "tcpPortRow"
                        label: qsTr("ADB TCP Port:")
                        value: dialog.field("adb_tcp_port")
                    }
                    InfoRow {
                        objectName: "usbConfigRow"
                        label: qsTr("USB Configuration:")
                        value: dialog.field("usb_config")
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }

        KVSection {
            objectName: "infoFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            sectionRadius: 10
            sectionFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.94)

            RowLayout {
                anchors.fill: parent
                anchors.margins: 8

                Item {
                    Layout.fillWidth: true
                }
                KVButton {
                    objectName: "closeButton"
                    text: qsTr("Close")
                    visualStyle: "dialogSecondary"
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: dialog.close()
                }
            }
        }
    }
}
