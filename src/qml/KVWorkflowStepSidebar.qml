import QtQuick
import QtQuick.Layouts

// Numbered step navigation. The owning page decides the current step and the
// unlock rule; the sidebar only draws them and reports clicks.
KVSection {
    id: sidebar

    property string title: ""
    property var steps: []
    property int currentIndex: 0
    property int maxUnlockedIndex: 0
    property bool directAccess: false
    property string footerText: ""
    property bool footerSelected: false

    signal stepRequested(int index)
    signal footerRequested()

    function isStepAvailable(index) {
        return directAccess || index <= maxUnlockedIndex
    }

    function isStepCurrent(index) {
        return index === currentIndex && !footerSelected
    }

    emphasize: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        Text {
            objectName: "sidebarTitle"
            text: sidebar.title
            color: Theme.textSecondary
            font.pixelSize: 11
            font.bold: true
            leftPadding: 6
            bottomPadding: 4
            Layout.fillWidth: true
        }

        Repeater {
            model: sidebar.steps

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool isObject: modelData !== null && typeof modelData === "object"
                readonly property string label: isObject ? (modelData.label ? String(modelData.label) : "")
                                                         : (modelData === null || modelData === undefined ? "" : String(modelData))
                readonly property string status: isObject && modelData.status ? String(modelData.status) : ""
                readonly property bool current: sidebar.isStepCurrent(index)
                readonly property bool available: sidebar.isStepAvailable(index)

                objectName: "stepRow" + index
                Layout.fillWidth: true
                Layout.preferredHeight: status !== "" ? 52 : 42
                radius: 6
                border.width: 1
                color: current ? Theme.accentSoft : "transparent"
                border.color: current ? Theme.accentSoftBorder : "transparent"
                opacity: available ? 1 : 0.45

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8

                    Rectangle {
                        objectName: "stepBadge"
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        Layout.alignment: Qt.AlignVCenter
                        radius: 12
                        color: row.current ? Theme.accentPrimary : Theme.surfaceInteractive

                        Text {
                            anchors.centerIn: parent
                            text: row.index + 1
                            font.pixelSize: 11
                            font.bold: true
                            color: row.current ? Theme.textOnAccent : Theme.textSecondary
                        }
                    }

                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter

                        Text {
                            objectName: "stepLabel"
                            text: row.label
                            font.pixelSize: 12
                            font.bold: row.current
                            color: row.current ? Theme.textOnAccentSoft : Theme.textPrimary
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }

                        Text {
                            objectName: "stepStatus"
                            visible: row.status !== ""
                            text: row.status
                            font.pixelSize: 10
                            color: Theme.textMuted
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    enabled: row.available
                    cursorShape: row.available ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: sidebar.stepRequested(row.index)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Rectangle {
            objectName: "sidebarFooter"
            visible: sidebar.footerText !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            radius: 6
            border.width: 1
            color: sidebar.footerSelected ? Theme.accentSoft : "transparent"
            border.color: sidebar.footerSelected ? Theme.accentSoftBorder : Theme.borderDefault

            Text {
                anchors.fill: parent
                anchors.margins: 10
                text: sidebar.footerText
                font.pixelSize: 12
                color: sidebar.footerSelected ? Theme.textOnAccentSoft : Theme.textSecondary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: sidebar.footerRequested()
            }
        }
    }
}
