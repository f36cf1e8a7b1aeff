import QtQuick
import QtQuick.Layouts
import "ColorMath.js" as ColorMath

// Title bar: title, items beside the title, and actions at the right end.
KVSection {
    id: header

    property string title: ""
    property color titleColor: Theme.accentPrimary
    property int titlePixelSize: Theme.headerFont
    property bool titleBold: true
    property int horizontalPadding: 14
    property int verticalPadding: 10
    property alias titleExtraData: titleExtraRow.data
    default property alias actionData: actionRow.data

    sectionRadius: 10
    sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.96)
    sectionBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.95)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: header.horizontalPadding
        anchors.rightMargin: header.horizontalPadding
        anchors.topMargin: header.verticalPadding
        anchors.bottomMargin: header.verticalPadding
        spacing: 12

        Text {
            objectName: "headerTitle"
            text: header.title
            font.pixelSize: header.titlePixelSize
            font.bold: header.titleBold
            color: header.titleColor
            Layout.alignment: Qt.AlignVCenter
        }

        Row {
            id: titleExtraRow
            objectName: "titleExtraRow"
            spacing: 8
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            objectName: "headerFiller"
            Layout.fillWidth: true
        }

        Row {
            id: actionRow
            objectName: "actionRow"
            spacing: 10
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
