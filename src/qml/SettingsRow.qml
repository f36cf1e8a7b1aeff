import QtQuick
import QtQuick.Layouts

// One labelled line of a settings window: the label (with an optional note
// under it) on the left, the control on the right.
RowLayout {
    id: row

    property string label: ""
    property string note: ""
    default property alias controlData: controlHost.data

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.label
            color: Theme.textPrimary
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            visible: row.note !== ""
            text: row.note
            color: Theme.textMuted
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
    }
    RowLayout {
        id: controlHost
        spacing: 6
    }
}
