import QtQuick
import QtQuick.Layouts
import "MenuEntries.js" as MenuEntries

// The "Tools" menu of the top bar: its entries stand in named groups over two
// columns. Entries arrive with the windows they open, each as
// {group, column (0 or 1), key, label, action}; without entries the menu is
// not shown.
MenuButton {
    id: menu

    property var entries: []

    readonly property var leftGroups: MenuEntries.groupsOfColumn(entries, 0)
    readonly property var rightGroups: MenuEntries.groupsOfColumn(entries, 1)

    text: qsTr("Tools")
    visible: MenuEntries.hasShownEntries(entries)
    minimumPopupContentWidth: rightGroups.length > 0 ? 400 : 200

    component GroupColumn: ColumnLayout {
        id: column
        property var groups: []
        spacing: 2

        Repeater {
            model: column.groups
            delegate: ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "toolsGroupTitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    leftPadding: 8
                    text: group.modelData.title
                    color: Theme.textMuted
                    font.pixelSize: 11
                    font.bold: true
                }
                Repeater {
                    model: group.modelData.entries
                    delegate: Rectangle {
                        id: entry
                        required property var modelData
                        objectName: "toolsEntry_" + (modelData.key || "")
                        Layout.fillWidth: true
                        implicitHeight: 28
                        radius: 4
                        color: entryHover.hovered ? Theme.accentPrimary : "transparent"

                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            text: entry.modelData.label
                            color: entryHover.hovered ? Theme.textOnAccent : Theme.accentPrimary
                            font.pixelSize: 13
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        HoverHandler { id: entryHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler {
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            onTapped: menu.triggerMenuAction(entry.modelData.action)
                        }
                    }
                }
            }
        }
        // Takes the height the other column adds, so the entries stay together.
        Item { Layout.fillHeight: true }
    }

    popupContent: Component {
        RowLayout {
            spacing: 10
            GroupColumn {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                groups: menu.leftGroups
            }
            Rectangle {
                visible: menu.rightGroups.length > 0
                Layout.fillHeight: true
                implicitWidth: 1
                color: Theme.borderDefault
            }
            GroupColumn {
                visible: menu.rightGroups.length > 0
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                groups: menu.rightGroups
            }
        }
    }
}
