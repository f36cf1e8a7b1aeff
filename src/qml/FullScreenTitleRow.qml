import QtQuick
import "TitleBarActions.js" as TitleBarActions

// The contents of the full-screen window's title bar: the phone's position
// and name, then group control, mirroring, leaving full screen, the Zizo menu,
// the input-mapping button and the macro menu. Every look and enabling rule
// is a binding on the window and its phone; the actions call the window.
Item {
    id: row

    // The full-screen window (FullScreenDeviceView).
    required property QtObject view

    readonly property var device: view.device
    readonly property bool deviceRunning: !!device && device.running === true
    readonly property var keyMappingProfile: device ? device.currentKeyMappingProfile || null : null
    readonly property var macroProfile: device ? device.currentMacroProfile || null : null
    // Position in the group, then the name. A phone outside any group
    // (position -1) has no position to show.
    readonly property string titleText: {
        if (!device)
            return ""
        const index = Number(device.indexInGroup)
        const position = isNaN(index) || index < 0 ? "" : String(index + 1)
        const name = view.deviceTitle
        if (position === "")
            return name
        return name !== "" ? position + " - " + name : position
    }

    readonly property Item groupControlButton: groupControlButtonItem
    readonly property Item mirroringButton: mirroringButtonItem
    readonly property Item exitButton: exitButtonItem
    readonly property Item automationMenu: automationMenuItem
    readonly property Item keyMapButton: keyMapButtonItem
    readonly property Item macroMenu: macroMenuItem

    function toggleGroupControl() {
        TitleBarActions.toggleGroupControl(view.controlGroup, view.groupControlActive)
    }

    function toggleMirroring() {
        const phone = device
        if (!phone)
            return
        if (phone.running === true) {
            phone.stopScrcpySession()
            return
        }
        view.applyBigViewOverrides()
        phone.startScrcpySession()
    }

    function openChooser(chooser, opener) {
        if (chooser && typeof chooser[opener] === "function")
            chooser[opener]()
    }

    component TitleButton: KVIconButton {
        height: 18
        width: 18
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        iconColor: Theme.iconPrimary
        backgroundColor: "transparent"
        hoverBackgroundColor: Theme.surfaceInteractive
        pressedBackgroundColor: Theme.surfaceInteractive
        toolTipPlacement: "left"
    }

    Text {
        id: title
        objectName: "fullscreenTitle"
        anchors.left: parent.left
        anchors.leftMargin: 5
        anchors.right: actions.left
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        text: row.titleText
        color: Theme.textPrimary
        font.pixelSize: 14
        font.bold: true
        elide: Text.ElideRight
    }

    Row {
        id: actions
        objectName: "fullscreenTitleActions"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        spacing: 4

        TitleButton {
            id: groupControlButtonItem
            objectName: "groupControlButton"
            visible: row.view.isFirstDevice === true && !!row.view.controlGroup
            iconSize: 15
            iconSource: "qrc:/Korvan/src/icons/flag.svg"
            iconColor: row.view.groupControlActive ? Theme.iconDanger : Theme.iconPrimary
            toolTipText: row.view.groupControlActive ? qsTr("Stop Group Control") : qsTr("Start Group Control")
            onClicked: row.toggleGroupControl()
        }

        TitleButton {
            id: mirroringButtonItem
            objectName: "mirroringButton"
            enabled: row.view.canControlDevice
            iconSize: 15
            iconSource: row.deviceRunning ? "qrc:/Korvan/src/icons/stop.svg" : "qrc:/Korvan/src/icons/play-big.svg"
            iconColor: row.deviceRunning ? Theme.iconDanger : Theme.iconPrimary
            onClicked: row.toggleMirroring()
        }

        TitleButton {
            id: exitButtonItem
            objectName: "exitFullscreenButton"
            iconSize: 13
            iconSource: "qrc:/Korvan/src/icons/collapse.svg"
            toolTipText: qsTr("Exit Full Screen")
            onClicked: row.view.exitFullscreen()
        }

        DeviceToolbarActionMenu {
            id: automationMenuItem
            objectName: "automationMenu"
            anchors.verticalCenter: parent.verticalCenter
            menuKind: "automation"
            iconSource: "qrc:/Korvan/src/icons/korvan-zizo.svg"
            buttonHeight: 18
            menuGroup: row.view.fullscreenHeaderActionMenuGroup
            controlEnabled: row.view.canControlDevice
            hasSelection: row.view.automationProfilePath !== ""
            currentProfileName: row.view.automationProfileName
            running: row.view.automationRunning
            onSelectProfileRequested: row.openChooser(row.view.automationProfilePicker, "openPicker")
            onRunRequested: row.view.runSelectedAutomationProfile()
            onStopRequested: row.view.stopSelectedAutomationProfile("fullscreenHeaderStopButton")
        }

        TitleButton {
            id: keyMapButtonItem
            objectName: "keyMapButton"
            width: 24
            enabled: row.view.canControlDevice
            iconSize: 14
            iconSource: "qrc:/Korvan/src/icons/keymap.svg"
            iconColor: row.keyMappingProfile ? Theme.statusWarning : Theme.textPrimary
            toolTipText: TitleBarActions.keyMapToolTip(row.keyMappingProfile)
            onClicked: row.openChooser(row.view.keyMappingProfilePicker, "open")
        }

        DeviceToolbarActionMenu {
            id: macroMenuItem
            objectName: "macroMenu"
            anchors.verticalCenter: parent.verticalCenter
            menuKind: "macro"
            iconSource: "qrc:/Korvan/src/icons/macro.svg"
            buttonHeight: 18
            menuGroup: row.view.fullscreenHeaderActionMenuGroup
            controlEnabled: row.view.canControlDevice
            hasSelection: !!row.macroProfile
            currentProfileName: row.macroProfile ? String(row.macroProfile.name || "") : ""
            running: !!row.device && row.device.isMacroPlaying === true
            onSelectProfileRequested: row.openChooser(row.view.macroProfilePicker, "open")
            onRunRequested: TitleBarActions.runMacro(row.device)
            onStopRequested: TitleBarActions.stopMacro(row.device)
        }
    }
}
