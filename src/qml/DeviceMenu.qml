import QtQuick
import QtQuick.Controls
import "DeviceViewRules.js" as CardRules

// The context menu of one phone in the device drawer: rename, information,
// Wi-Fi debugging on or off, the phone's network route, and moving the
// drawer's selected phones into another group.
Menu {
    id: root

    property var device: null
    property var renameDialog: null
    property var deviceInfoDialog: null
    property var deviceGroupManager: null
    property var currentSourceGroup: null
    // Serials of the selected phones, all of `currentSourceGroup`.
    property var selectedDevices: []
    property color hoverBackgroundColor: Theme.accentPrimary
    property color hoverTextColor: Theme.textOnAccent

    // The device-network manager and the dialog of one phone's network
    // session; both stay null until the module offers them, and the items
    // that need them then do nothing.
    property var deviceNetwork: InterfaceSeams.singleton("DeviceNetwork")
    property var networkDialog: null

    readonly property string serial: device ? String(device.adbConnectionSerial) : ""
    readonly property bool usbPhone: !!device && device.connectionType === Device.USB
    readonly property bool wifiPhone: !!device && device.connectionType === Device.WiFi
    readonly property var groups: deviceGroupManager && deviceGroupManager.deviceGroups
                                  ? deviceGroupManager.deviceGroups : []

    function openNetworkDialog() {
        if (!usbPhone || !networkDialog || !CardRules.offers(networkDialog, "open"))
            return
        networkDialog.deviceSerial = serial
        networkDialog.open()
    }

    function openNetworkManager() {
        if (CardRules.offers(deviceNetwork, "openManager"))
            deviceNetwork.openManager(serial)
    }

    function connectNetwork() {
        if (usbPhone && CardRules.offers(deviceNetwork, "connectDevices"))
            deviceNetwork.connectDevices([serial])
    }

    function disconnectNetwork() {
        if (usbPhone && CardRules.offers(deviceNetwork, "disconnectDevices"))
            deviceNetwork.disconnectDevices([serial])
    }

    function openRenameDialog() {
        if (!device || !renameDialog)
            return
        renameDialog.targetDevice = device
        renameDialog.open()
    }

    function openInfoDialog() {
        if (!device || !deviceInfoDialog)
            return
        deviceInfoDialog.device = device
        deviceInfoDialog.open()
    }

    function enableWiFi() {
        if (usbPhone)
            device.setWiFiConnection()
    }

    function disconnectWiFi() {
        if (wifiPhone)
            device.disconnectWiFi()
    }

    // The rows of the group list call this; the source group's own row is inert.
    function moveSelectionTo(group) {
        if (currentSourceGroup && group && group !== currentSourceGroup && selectedDevices.length > 0)
            currentSourceGroup.moveDevicesToGroup(selectedDevices.slice(), group)
        groupListPopup.close()
        root.close()
    }

    // The list opens while "Move to Group" is hovered; leaving the item starts
    // the close timer, which spares a list the pointer has moved into.
    function moveItemHoverChanged() {
        if (moveToGroupItem.hovered && moveToGroupItem.enabled) {
            closeTimer.stop()
            groupListPopup.open()
        } else {
            closeTimer.restart()
        }
    }

    // Made with the menu when the module has the dialog.
    Component.onCompleted: {
        if (networkDialog)
            return
        const url = InterfaceSeams.documentUrl("DeviceNetworkDialog")
        if (url.toString() === "")
            return
        const component = Qt.createComponent(url)
        if (component.status === Component.Ready)
            networkDialog = component.createObject(root.parent ? root.parent : root)
    }

    onClosed: groupListPopup.close()

    // Items 1 to 4 keep the style's own look; its colours come from the
    // theme so that their text stays readable on the menu's fill.
    palette.windowText: Theme.textPrimary
    palette.text: Theme.textPrimary
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accentPrimary
    palette.highlightedText: Theme.textOnAccent
    palette.disabled.windowText: Theme.textMuted
    palette.disabled.text: Theme.textMuted
    palette.disabled.buttonText: Theme.textMuted

    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 40
        color: Theme.surfaceInteractive
        border.width: 1
        border.color: Theme.borderAccent
        radius: 4
    }

    // Items 5 to 8 and "Move to Group" draw themselves in the menu's colours.
    component OwnLookItem: MenuItem {
        id: ownItem

        property bool showsArrow: false
        readonly property color labelColor: !enabled ? Theme.textMuted
                                                     : hovered ? (ownItem.menu ? ownItem.menu.hoverTextColor : Theme.textOnAccent)
                                                               : Theme.textPrimary

        contentItem: Text {
            objectName: "itemText"
            text: ownItem.text
            font.pixelSize: Theme.contentFont
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            rightPadding: ownItem.showsArrow ? 20 : 0
            elide: Text.ElideRight
            color: ownItem.labelColor
            Behavior on color { ColorAnimation { duration: 100 } }
        }

        background: Rectangle {
            objectName: "itemBackground"
            implicitWidth: 220
            implicitHeight: 35
            color: ownItem.hovered ? (ownItem.menu ? ownItem.menu.hoverBackgroundColor : Theme.accentPrimary)
                                   : "transparent"
            Behavior on color { ColorAnimation { duration: 100 } }

            Text {
                objectName: "itemArrow"
                visible: ownItem.showsArrow
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                text: "▶"
                font.pixelSize: 10
                color: ownItem.labelColor
            }
        }
    }

    MenuItem {
        objectName: "networkDialogItem"
        text: qsTr("Device Network (Prototype)")
        enabled: root.usbPhone
        onTriggered: root.openNetworkDialog()
    }
    MenuItem {
        objectName: "networkManagerItem"
        text: qsTr("Manage network routes…")
        onTriggered: root.openNetworkManager()
    }
    MenuItem {
        objectName: "connectRouteItem"
        text: qsTr("Connect saved route")
        enabled: root.usbPhone
        onTriggered: root.connectNetwork()
    }
    MenuItem {
        objectName: "disconnectNetworkItem"
        text: qsTr("Disconnect network")
        enabled: root.usbPhone
        onTriggered: root.disconnectNetwork()
    }
    OwnLookItem {
        objectName: "renameItem"
        text: qsTr("Naming Device")
        enabled: !!root.device
        onTriggered: root.openRenameDialog()
    }
    OwnLookItem {
        objectName: "enableWiFiItem"
        text: qsTr("Enable WiFi Connection")
        enabled: root.usbPhone
        onTriggered: root.enableWiFi()
    }
    OwnLookItem {
        objectName: "disconnectWiFiItem"
        text: qsTr("Disconnect WiFi")
        enabled: root.wifiPhone
        onTriggered: root.disconnectWiFi()
    }
    OwnLookItem {
        objectName: "infoItem"
        text: qsTr("Device Information")
        enabled: !!root.device
        onTriggered: root.openInfoDialog()
    }

    MenuSeparator {
        objectName: "menuSeparator"
        padding: 0
        topPadding: 5
        bottomPadding: 5
        contentItem: Rectangle {
            implicitWidth: 200
            implicitHeight: 1
            color: Theme.borderAccent
        }
    }

    OwnLookItem {
        id: moveToGroupItem
        objectName: "moveToGroupItem"
        text: qsTr("Move to Group")
        showsArrow: true
        enabled: !!root.device && !!root.deviceGroupManager && root.selectedDevices.length > 0

        onHoveredChanged: root.moveItemHoverChanged()

        Timer {
            id: closeTimer
            objectName: "closeTimer"
            interval: 200
            onTriggered: {
                if (!groupListHover.hovered)
                    groupListPopup.close()
            }
        }

        Popup {
            id: groupListPopup
            objectName: "groupListPopup"
            x: moveToGroupItem.width + 2
            y: 0
            width: 220
            padding: 2
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

            background: Rectangle {
                color: Theme.surfaceInteractive
                border.width: 1
                border.color: Theme.accentHover
                radius: 4
            }

            contentItem: Column {
                objectName: "groupListColumn"
                clip: true
                spacing: 0

                HoverHandler {
                    id: groupListHover
                }

                Repeater {
                    model: root.groups

                    delegate: Rectangle {
                        id: groupRow
                        objectName: "groupRow"

                        required property var modelData
                        readonly property var group: modelData
                        // The group the selection comes from takes no moves.
                        readonly property bool inert: group === root.currentSourceGroup
                        readonly property bool hovered: !inert && rowHover.hovered

                        width: 216
                        height: 35
                        color: hovered ? Theme.accentPrimary : Theme.surfaceInteractive

                        Text {
                            objectName: "groupRowText"
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: groupRow.group ? groupRow.group.name + " (" + groupRow.group.deviceCount + ")" : ""
                            font.pixelSize: Theme.contentFont
                            color: groupRow.inert ? Theme.textMuted
                                                  : groupRow.hovered ? Theme.textOnAccent : Theme.textPrimary
                            Behavior on color { ColorAnimation { duration: 100 } }
                        }

                        HoverHandler {
                            id: rowHover
                            enabled: !groupRow.inert
                        }
                        TapHandler {
                            enabled: !groupRow.inert
                            onTapped: root.moveSelectionTo(groupRow.group)
                        }
                    }
                }
            }
        }
    }
}
