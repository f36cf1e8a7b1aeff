import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One line of text in the theme's look.
TextField {
    id: field

    property string placeholderTextValue: ""
    property color placeholderColor: Theme.textMuted
    property int textEchoMode: TextInput.Normal
    property int fontSize: 12
    property int horizontalPadding: 10
    property int verticalPadding: 6
    property int borderRadius: 4
    property int customHeight: Theme.textfieldHeight
    property color normalBorderColor: Theme.borderDefault
    property color focusBorderColor: Theme.borderAccent

    placeholderText: placeholderTextValue
    placeholderTextColor: placeholderColor
    echoMode: textEchoMode
    font.pixelSize: fontSize
    leftPadding: horizontalPadding
    rightPadding: horizontalPadding
    topPadding: verticalPadding
    bottomPadding: verticalPadding
    color: Theme.textPrimary
    implicitWidth: 200
    implicitHeight: customHeight
    Layout.fillWidth: true
    Layout.preferredHeight: customHeight

    background: Rectangle {
        color: Theme.surfacePanel
        radius: field.borderRadius
        border.width: 1
        border.color: field.activeFocus ? field.focusBorderColor : field.normalBorderColor
    }
}
