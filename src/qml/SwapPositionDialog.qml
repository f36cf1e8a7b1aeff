import QtQuick
import QtQuick.Controls

// Lets the user move a phone to another position of its group: the group's
// positions as numbered tiles, the phone's own one dimmed. The exchange is
// the card's grid's (its swap handler animates it; the reorder model does it
// at once where the handler declines).
Dialog {
    id: dialog

    // The card whose phone moves: its `swapHandler`, `reorderModel` and
    // `groupDeviceCount` are read when the dialog opens and confirms.
    property var card: null

    property int sourceIndex: -1
    property int currentIndex: -1
    property int targetIndex: -1
    property var targetOptions: []
    property int optionColumns: 4

    readonly property real tileSpacing: 8
    readonly property real tileWidth: {
        const columns = Math.max(1, optionColumns)
        return Math.min(96, (targetOptionScroll.width - (columns - 1) * tileSpacing) / columns)
    }

    // Opens the dialog for the card's row; the tiles are built once it shows.
    function openFor(row) {
        sourceIndex = row
        currentIndex = row + 1
        targetIndex = -1
        open()
    }

    function buildOptions() {
        const count = card ? Math.max(0, Math.floor(Number(card.groupDeviceCount) || 0)) : 0
        const options = []
        for (let i = 1; i <= count; ++i)
            options.push({ label: String(i), targetIndex: i - 1, disabled: i === currentIndex })
        targetOptions = options
        optionColumns = Math.max(1, Math.min(4, options.length))
        targetIndex = -1
    }

    function chooseTarget(option) {
        if (option && !option.disabled)
            targetIndex = option.targetIndex
    }

    // The handler first; where there is none or it declines, the model swaps
    // the rows at once. A row the group no longer has is the model's to refuse.
    function confirmSwap() {
        const handler = card ? card.swapHandler : null
        let handled = false
        if (typeof handler === "function")
            handled = handler(sourceIndex, targetIndex) === true
        const model = card ? card.reorderModel : null
        if (!handled && model && typeof model.swapDevice === "function")
            model.swapDevice(sourceIndex, targetIndex)
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 360
    height: Math.min(420, 170 + targetOptionScroll.height + actionRow.height)
    padding: 0
    header: null
    footer: null

    onOpened: buildOptions()

    background: Rectangle {
        color: Theme.surfaceApp
        radius: 10
        border.width: 1
        border.color: Theme.borderAccent
    }

    contentItem: Item {
        Column {
            id: contentColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12

            Text {
                text: qsTr("Swap Position")
                color: Theme.accentPrimary
                font.pixelSize: 15
                font.bold: true
            }

            Text {
                objectName: "currentPositionText"
                width: contentColumn.width
                text: qsTr("Current position: %1").arg(dialog.currentIndex)
                color: Theme.textPrimary
                wrapMode: Text.WordWrap
            }

            Text {
                text: qsTr("Target Position")
                color: Theme.textPrimary
                font.pixelSize: 12
            }

            Flickable {
                id: targetOptionScroll
                objectName: "targetOptionScroll"
                width: contentColumn.width
                height: Math.min(190, tileFlow.height + 8)
                clip: true
                contentWidth: width
                contentHeight: tileFlow.height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Flow {
                    id: tileFlow
                    width: targetOptionScroll.width
                    spacing: dialog.tileSpacing

                    Repeater {
                        model: dialog.targetOptions
                        delegate: Rectangle {
                            id: tile
                            required property var modelData
                            readonly property bool chosen: dialog.targetIndex === modelData.targetIndex
                            objectName: "targetTile"
                            width: dialog.tileWidth
                            height: 38
                            radius: 6
                            border.width: 1
                            color: modelData.disabled ? Theme.surfaceInteractive
                                                      : chosen ? Theme.accentPrimary : Theme.surfacePanel
                            border.color: !modelData.disabled && chosen ? Theme.accentPrimary : Theme.borderDefault
                            opacity: modelData.disabled ? 0.5 : 1.0

                            Text {
                                anchors.centerIn: parent
                                text: tile.modelData.label
                                font.pixelSize: 12
                                font.bold: true
                                color: tile.modelData.disabled ? Theme.textMuted
                                                               : tile.chosen ? Theme.surfaceApp : Theme.textPrimary
                            }

                            TapHandler {
                                acceptedButtons: Qt.LeftButton
                                gesturePolicy: TapHandler.ReleaseWithinBounds
                                onTapped: dialog.chooseTarget(tile.modelData)
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 1 }

            Row {
                id: actionRow
                objectName: "actionRow"
                anchors.right: parent.right
                spacing: 8

                KVButton {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    onClicked: dialog.close()
                }

                KVButton {
                    objectName: "swapButton"
                    text: qsTr("Swap")
                    enabled: dialog.targetIndex >= 0
                    onClicked: dialog.confirmSwap()
                }
            }
        }
    }
}
