import QtQuick
import QtQuick.Layouts
import "ColorMath.js" as ColorMath

// Gives one phone a nickname. The dialog only announces the name through
// deviceRenamed; its owner stores it.
KVModalDialog {
    id: dialog

    property var targetDevice: null
    property string originalNickname: ""

    signal deviceRenamed(var device, string newNickname)

    dialogWidth: 450
    dialogHeight: 320
    padding: 10

    readonly property string trimmedName: nicknameInput.text.trim()

    function handleAccept() {
        const newName = nicknameInput.text.trim()
        if (newName === "" || !targetDevice)
            return
        deviceRenamed(targetDevice, newName)
        close()
    }

    function handleReject() {
        close()
    }

    // Typing replaces the old name: the whole text is selected once shown.
    onOpened: {
        if (!targetDevice)
            return
        originalNickname = targetDevice.nickname ? String(targetDevice.nickname) : ""
        nicknameInput.text = originalNickname
        nicknameInput.selectAll()
        nicknameInput.forceActiveFocus()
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

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.borderDefault
    }

    contentItem: ColumnLayout {
        spacing: 10

        KVHeader {
            objectName: "renameHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            title: qsTr("Rename Device")
        }

        KVSection {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sectionRadius: 10
            sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.76)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12

                InfoRow {
                    objectName: "serialRow"
                    label: qsTr("Serial Number:")
                    value: dialog.targetDevice ? dialog.targetDevice.adbConnectionSerial : ""
                }
                Divider {}
                InfoRow {
                    objectName: "currentNameRow"
                    label: qsTr("Current Name:")
                    value: dialog.originalNickname !== "" ? dialog.originalNickname : qsTr("No Custom Name")
                }
                Divider {}
                Text {
                    text: qsTr("New Name:")
                    color: Theme.accentPrimary
                    font.pixelSize: Theme.titleFont
                    font.bold: true
                }
                KVTextField {
                    id: nicknameInput
                    objectName: "nicknameInput"
                    customHeight: 40
                    Layout.fillWidth: true
                    placeholderTextValue: qsTr("Enter new device name")
                    borderRadius: 6
                    fontSize: Theme.contentFont
                    selectByMouse: true
                    // Only Return confirms; the keypad's Enter is left alone.
                    Keys.onReturnPressed: function(event) {
                        event.accepted = true
                        if (dialog.trimmedName !== "")
                            dialog.handleAccept()
                    }
                    Keys.onEnterPressed: function(event) {
                        event.accepted = true
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }

        KVSection {
            id: footer
            objectName: "renameFooter"
            readonly property bool okEnabled: dialog.trimmedName !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            sectionRadius: 10
            sectionFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.94)

            RowLayout {
                anchors.fill: parent
                spacing: 10

                KVButton {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    visualStyle: "dialogSecondary"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: dialog.handleReject()
                }
                KVButton {
                    objectName: "okButton"
                    text: qsTr("OK")
                    enabled: footer.okEnabled
                    visualStyle: enabled ? "dialogPrimary" : "dialogSecondary"
                    disabledTextColor: Theme.textMuted
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: dialog.handleAccept()
                }
            }
        }
    }
}
