import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A secret (API key, password, token), masked until the user reveals it.
// The text stays in the inner field: it is not logged, stored or copied here.
Item {
    id: root

    property alias text: input.text
    property alias readOnly: input.readOnly
    property string placeholderTextValue: ""
    property int fontSize: 12
    property int horizontalPadding: 10
    property int verticalPadding: 6
    property int borderRadius: 4
    property int customHeight: Theme.textfieldHeight
    property color normalBorderColor: Theme.borderDefault
    property color focusBorderColor: Theme.borderAccent
    property bool revealed: false
    readonly property int revealButtonSize: 24
    readonly property int revealButtonRightMargin: 7
    readonly property int revealButtonTextGap: 14

    signal textEdited(string text)

    implicitWidth: 200
    implicitHeight: customHeight
    Layout.fillWidth: true
    Layout.preferredHeight: customHeight

    KVTextField {
        id: input
        objectName: "input"
        anchors.fill: parent
        customHeight: root.customHeight
        placeholderTextValue: root.placeholderTextValue
        fontSize: root.fontSize
        horizontalPadding: root.horizontalPadding
        rightPadding: revealButton.width + root.revealButtonTextGap
        verticalPadding: root.verticalPadding
        borderRadius: root.borderRadius
        normalBorderColor: root.normalBorderColor
        focusBorderColor: root.focusBorderColor
        textEchoMode: root.revealed ? TextInput.Normal : TextInput.Password
        onTextEdited: root.textEdited(input.text)
    }

    KVIconButton {
        id: revealButton
        objectName: "revealButton"
        anchors.right: parent.right
        anchors.rightMargin: root.revealButtonRightMargin
        anchors.verticalCenter: parent.verticalCenter
        width: root.revealButtonSize
        height: root.revealButtonSize
        iconSize: 15
        iconSource: root.revealed ? "qrc:/Korvan/src/icons/eye-slash.svg" : "qrc:/Korvan/src/icons/eye.svg"
        iconColor: Theme.iconSecondary
        backgroundColor: "transparent"
        hoverBackgroundColor: Theme.surfaceSubtle
        pressedBackgroundColor: Theme.surfaceInteractive
        toolTipText: root.revealed ? qsTr("Hide API key") : qsTr("Show API key")
        activeFocusOnTab: false
        onClicked: root.revealed = !root.revealed
    }
}
