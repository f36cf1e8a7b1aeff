import QtQuick
import QtQuick.Controls
import "DeviceViewRules.js" as CardRules

// The drawer's "Local" page: every group with its phones. A click on a
// group selects it for the grid; phones are selected within one group
// (click: that phone alone, Ctrl-click: toggle, a click in another group
// starts over) for the phone menu's moves and actions.
Rectangle {
    id: root

    property var deviceGroupManager: null
    // The phone menu (rename, information, Wi-Fi, network, move to group)
    // with its two dialogs, one of each for the whole drawer.
    readonly property alias deviceMenu: deviceMenu
    readonly property alias renameDialog: renameDialog
    readonly property alias deviceInfoDialog: deviceInfoDialog
    // The assumed height of the phone menu, kept inside the drawer.
    readonly property int deviceMenuHeight: 280

    // Serials of the selected phones, all of `currentSourceGroup`.
    property var selectedDevices: []
    property var currentSourceGroup: null

    readonly property var groups: deviceGroupManager ? deviceGroupManager.deviceGroups : []
    readonly property var currentGroup: deviceGroupManager ? deviceGroupManager.currentSelectedGroup : null

    color: Theme.surfacePanel

    function serialOf(device) {
        return device ? device.adbConnectionSerial : ""
    }

    function isSelected(group, device) {
        return group === currentSourceGroup && selectedDevices.indexOf(serialOf(device)) >= 0
    }

    function selectGroup(group) {
        if (group && CardRules.offers(deviceGroupManager, "setCurrentSelectedGroup"))
            deviceGroupManager.setCurrentSelectedGroup(group)
    }

    function clearSelection() {
        selectedDevices = []
        currentSourceGroup = null
    }

    // A click selects the phone alone; with Ctrl it toggles the phone within
    // the group already chosen. A phone of another group starts over.
    function clickDevice(group, device, modifiers) {
        const serial = serialOf(device)
        if (!group || serial === "")
            return
        const toggle = (modifiers & Qt.ControlModifier) !== 0
        if (!toggle || group !== currentSourceGroup) {
            currentSourceGroup = group
            selectedDevices = [serial]
            return
        }
        const at = selectedDevices.indexOf(serial)
        const next = selectedDevices.slice()
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(serial)
        selectedDevices = next
        if (next.length === 0)
            currentSourceGroup = null
    }

    // A right click: the phone joins no wider selection it was not part of,
    // and the menu opens at the pointer, lifted to stay inside the drawer.
    function openDeviceMenu(group, device, item, x, y) {
        if (!isSelected(group, device)) {
            currentSourceGroup = group
            selectedDevices = [serialOf(device)]
        }
        const at = item.mapToItem(root, x, y)
        const menuY = Math.max(0, Math.min(at.y, root.height - deviceMenuHeight))
        deviceMenu.device = device
        deviceMenu.popup(root, at.x, menuY)
    }

    // The menu's rename dialog reports a new nickname here.
    function handleDeviceRenamed(device, newNickname) {
        if (CardRules.offers(device, "setNickName"))
            device.setNickName(newNickname)
    }

    DeviceMenu {
        id: deviceMenu
        objectName: "deviceMenu"
        renameDialog: renameDialog
        deviceInfoDialog: deviceInfoDialog
        deviceGroupManager: root.deviceGroupManager
        selectedDevices: root.selectedDevices
        currentSourceGroup: root.currentSourceGroup
        onClosed: root.clearSelection()
    }

    DeviceRenameDialog {
        id: renameDialog
        objectName: "renameDialog"
        onDeviceRenamed: function(device, newNickname) { root.handleDeviceRenamed(device, newNickname) }
    }

    DeviceInfoDialog {
        id: deviceInfoDialog
        objectName: "deviceInfoDialog"
    }

    // A group that goes takes its phones out of the selection.
    onGroupsChanged: {
        if (currentSourceGroup && groups.indexOf(currentSourceGroup) < 0)
            clearSelection()
    }

    ListView {
        id: groupList
        objectName: "groupList"
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        spacing: 6
        model: root.groups
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: groupSection

            required property var modelData
            readonly property var group: modelData
            readonly property bool current: group === root.currentGroup

            width: groupList.width
            spacing: 2

            Rectangle {
                id: groupHeader
                objectName: "groupHeader"
                width: parent.width
                height: 30
                radius: 6
                color: groupSection.current ? Theme.accentSoft
                                            : (groupHover.hovered ? Theme.surfaceSubtle : "transparent")
                border.width: groupSection.current ? 1 : 0
                border.color: Theme.accentSoftBorder

                Text {
                    anchors.left: parent.left
                    anchors.right: countText.left
                    anchors.leftMargin: 8
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: groupSection.group ? groupSection.group.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.bold: true
                    elide: Text.ElideRight
                }

                Text {
                    id: countText
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: groupSection.group ? String(groupSection.group.deviceCount) : "0"
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }

                HoverHandler { id: groupHover }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: root.selectGroup(groupSection.group)
                }
            }

            Repeater {
                model: groupSection.group

                delegate: Rectangle {
                    id: phoneRow
                    objectName: "deviceRow"

                    required property int index
                    required property var device
                    readonly property bool selected: root.isSelected(groupSection.group, device)
                    readonly property bool usb: device && device.connectionType === Device.USB
                    readonly property string displayName: device
                                                          ? (device.nickname !== "" ? device.nickname
                                                                                    : device.adbConnectionSerial)
                                                          : ""
                    readonly property string modelName: device && device.deviceInfo ? device.deviceInfo.model : ""

                    width: groupSection.width
                    height: 38
                    radius: 5
                    color: selected ? Theme.accentSoftPressed
                                    : (rowHover.hovered ? Theme.surfaceSubtle : "transparent")

                    Text {
                        id: positionText
                        objectName: "positionText"
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        text: String(phoneRow.index + 1)
                        color: Theme.textMuted
                        font.pixelSize: 12
                    }

                    Column {
                        anchors.left: positionText.right
                        anchors.right: badges.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            objectName: "nameText"
                            width: parent.width
                            text: phoneRow.displayName
                            color: Theme.textPrimary
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "modelText"
                            width: parent.width
                            text: phoneRow.modelName
                            visible: text !== ""
                            color: Theme.textSecondary
                            font.pixelSize: 11
                            elide: Text.ElideRight
                        }
                    }

                    Row {
                        id: badges
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            objectName: "connectionText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: phoneRow.usb ? qsTr("USB") : qsTr("Wi-Fi")
                            color: Theme.textMuted
                            font.pixelSize: 11
                        }
                        Rectangle {
                            objectName: "mirroringDot"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            readonly property bool mirroring: phoneRow.device !== null && phoneRow.device.running === true
                            color: mirroring ? Theme.statusSuccess : Theme.borderStrong
                        }
                    }

                    HoverHandler { id: rowHover }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: function(mouse) {
                            if (mouse.button === Qt.RightButton)
                                root.openDeviceMenu(groupSection.group, phoneRow.device, phoneRow, mouse.x, mouse.y)
                            else
                                root.clickDevice(groupSection.group, phoneRow.device, mouse.modifiers)
                        }
                    }
                }
            }
        }
    }
}
