import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Smaller modal popup with title, body and footer, for confirmations and
// small editors; its users decide its height and whether the body scrolls.
Popup {
    id: popup

    property string titleText: ""
    property alias bodyData: bodyColumn.data
    property alias footerData: footerRow.data
    property bool bodyScrollable: false
    property bool titleVisible: titleText !== ""
    property int footerHeight: 40
    property real bodyHeightLimit: 100000
    readonly property real bodyImplicitHeight: bodyColumn.implicitHeight
    readonly property real naturalContentHeight: 32 + (titleVisible ? titleLabel.implicitHeight + 12 : 0)
                                                 + bodyImplicitHeight + 12 + footerHeight

    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.surfaceApp
        radius: 10
        border.width: 1
        border.color: Theme.borderAccent
    }

    contentItem: Item {
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            Text {
                id: titleLabel
                objectName: "popupTitle"
                visible: popup.titleVisible
                text: popup.titleText
                color: Theme.textPrimary
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.preferredHeight: popup.titleVisible ? implicitHeight : 0
            }

            ScrollView {
                id: bodyView
                objectName: "popupBody"
                clip: popup.bodyScrollable
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical.policy: popup.bodyScrollable ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                Layout.fillWidth: true
                Layout.fillHeight: popup.bodyScrollable
                Layout.preferredHeight: popup.bodyScrollable
                                        ? Math.min(bodyColumn.implicitHeight, popup.bodyHeightLimit)
                                        : bodyColumn.implicitHeight
                Layout.minimumHeight: popup.bodyScrollable ? 0 : bodyColumn.implicitHeight
                Layout.maximumHeight: popup.bodyScrollable ? popup.bodyHeightLimit : bodyColumn.implicitHeight

                Column {
                    id: bodyColumn
                    width: Math.max(1, bodyView.availableWidth)
                    spacing: 12
                }
            }

            Item {
                objectName: "popupFooter"
                Layout.fillWidth: true
                Layout.preferredHeight: popup.footerHeight

                Row {
                    id: footerRow
                    anchors.fill: parent
                    spacing: 10
                }
            }
        }
    }
}
