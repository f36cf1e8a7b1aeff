import QtQuick
import "MenuEntries.js" as MenuEntries

// The "Devices" menu of the top bar. Each entry shows once the main window
// has the dialog it opens; without entries the menu is not shown.
MenuButton {
    id: menu

    property bool scanDevicesAvailable: false
    property bool deviceGroupsAvailable: false
    property bool restartAdbAvailable: false

    signal scanDevicesRequested()
    signal deviceGroupsRequested()
    signal restartAdbRequested()

    text: qsTr("Devices")
    visible: MenuEntries.hasShownEntries(menuItems)
    menuItems: [
        { label: qsTr("Scan Devices"), visible: scanDevicesAvailable, action: function() { menu.scanDevicesRequested() } },
        { label: qsTr("Manage Device Groups"), visible: deviceGroupsAvailable,
          action: function() { menu.deviceGroupsRequested() } },
        { label: qsTr("Restart ADB Server"), visible: restartAdbAvailable,
          action: function() { menu.restartAdbRequested() } }
    ]
}
