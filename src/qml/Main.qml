import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "MainWindowRules.js" as Rules

// The main window: the top bar with its menus, the device drawer, the device
// area (the welcome page until the current group has phones), the settings
// windows and the window layers (embedded big views, transfers, the tour).
ApplicationWindow {
    id: mainWindow

    readonly property int defaultWidth: 1280
    readonly property int defaultHeight: 800

    // Injectable for tests; the real value follows the application.
    property bool applicationActive: Qt.application.state === Qt.ApplicationActive
    // While the scan dialog shows, only its own scans change the lists.
    property bool scanDialogVisible: deviceScanDialog.visible
    // Hourly refresh of the application information while signed in.
    property bool appInfoPollingActive: UserSession.isLoggedIn
    property int appInfoRefreshIntervalMs: 3600000

    readonly property alias deviceGroupManager: groupManager
    readonly property alias shortcutManager: appShortcutManager
    readonly property alias transferDialogHost: transferOverlay
    readonly property var currentGroup: groupManager.currentSelectedGroup
    readonly property bool currentGroupHasPhones: !!currentGroup && currentGroup.deviceCount > 0
    readonly property bool welcomeVisible: welcomePage.visible
    readonly property bool backgroundDetectionActive: welcomePage.visible && applicationActive && !scanDialogVisible
    readonly property bool updateAvailable: Rules.isNewerVersion(AppConfig.appInfo.appVersion, AppConfig.currentVersion)

    // The multi-group view: on or off (kept across starts), its own settings,
    // and whether its panel replaces the device area now.
    property bool localMultiGroupMode: AppConfig.getAppSetting("localMultiGroupMode", "false") === "true"
    readonly property alias multiGroupViewSettings: multiGroupSettings
    readonly property bool multiGroupPanelShown: localMultiGroupMode && drawerTabs.currentIndex === 0
    readonly property var multiGroupView: multiGroupViewLoader.item

    // The drawer: shown or not, pinned beside the device area or over it.
    property bool deviceDrawerPinned: AppConfig.getAppSetting("deviceDrawerPinned", "true") === "true"
    property int deviceDrawerWidth: clampDrawerWidth(parseInt(AppConfig.getAppSetting("deviceDrawerWidth", "300"), 10))
    // Shown at start when pinned; pinning later does not show or hide it.
    property bool deviceDrawerExpanded: false
    readonly property int deviceDrawerMinimumWidth: 220
    readonly property int deviceDrawerMaximumWidth: 600

    // Pages that later parts of the program place: the drawer's "Local" and
    // "Remote" pages and the device area's grid. Each page is handed
    // `deviceGroupManager`, `shortcutTargetTracker`, `transferDialogHost`,
    // `groupToolbarExpanded` and `embeddedBigViewHost` when it has them.
    property Component localDevicePageComponent: Component {
        DeviceList {
            deviceGroupManager: groupManager
        }
    }
    property Component remoteDevicePageComponent: null
    property Component deviceAreaComponent: Component {
        PhoneScreenGrid {
            deviceGroupManager: groupManager
            embeddedBigViewHost: mainWindow
            transferDialogHost: transferOverlay
            shortcutTargetTracker: appShortcutManager
            openOverlayMappingEditor: mainWindow.openOverlayMappingEditor
            groupToolbarExpanded: mainWindow.deviceDrawerExpanded
            groupToolbarComponent: Component { GroupToolbar {} }
            openGroupSettings: mainWindow.openGroupSettings
            runAutomation: mainWindow.runGroupAutomation
        }
    }
    property Component embeddedBigViewOverlayComponent: Component { EmbeddedBigViewOverlay {} }
    // The key-mapping window once it exists: `openOverlayEntryEditor(profile, entry)`.
    property var keyMappingWindow: null

    signal scanDevicesRequested()
    signal deviceGroupsRequested()
    signal restartAdbRequested()

    width: defaultWidth
    height: defaultHeight
    minimumWidth: 800
    minimumHeight: 520
    visible: false
    title: qsTr("Korvan Veviv")
    color: Theme.surfaceApp

    function clampDrawerWidth(value) {
        const width = isNaN(value) ? 300 : value
        return Math.max(220, Math.min(600, width))
    }

    function setDrawerPinned(pinned) {
        deviceDrawerPinned = pinned
        AppConfig.setAppSetting("deviceDrawerPinned", pinned ? "true" : "false")
    }

    function setDrawerWidth(width) {
        deviceDrawerWidth = clampDrawerWidth(Math.round(width))
        AppConfig.setAppSetting("deviceDrawerWidth", String(deviceDrawerWidth))
    }

    function setMultiGroupMode(on) {
        localMultiGroupMode = on
        AppConfig.setAppSetting("localMultiGroupMode", on ? "true" : "false")
    }

    // The mode button: single group, then vertical, then horizontal, then
    // back to the single group.
    function cycleMultiGroupMode() {
        if (!localMultiGroupMode) {
            multiGroupSettings.setLayoutMode("vertical")
            setMultiGroupMode(true)
        } else if (multiGroupSettings.layoutMode !== "horizontal") {
            multiGroupSettings.setLayoutMode("horizontal")
        } else {
            multiGroupSettings.setLayoutMode("vertical")
            setMultiGroupMode(false)
        }
    }

    // "Fit Height" and "Fit Width" act on what the device area shows.
    function fitHeight() {
        if (multiGroupPanelShown) {
            if (multiGroupView && multiGroupView.visible && groupManager.hasPinnedGroups)
                multiGroupView.adjustAspectRatioToViewport()
            return
        }
        const page = deviceAreaPage.item
        if (deviceAreaPage.visible && page && typeof page.adjustAspectRatioToViewport === "function")
            page.adjustAspectRatioToViewport()
    }

    function fitWidth() {
        if (multiGroupPanelShown) {
            if (multiGroupView && multiGroupView.visible && groupManager.hasPinnedGroups)
                multiGroupView.adjustCardWidthToViewport()
            return
        }
        const page = deviceAreaPage.item
        if (deviceAreaPage.visible && page && typeof page.adjustCellWidthToViewport === "function")
            page.adjustCellWidthToViewport()
    }

    function toggleDrawer() {
        deviceDrawerExpanded = !deviceDrawerExpanded
    }

    function openEmbeddedBigView(device, context) {
        return bigViewHost.open(device, context)
    }

    function openOverlayMappingEditor(profile, entry) {
        if (!profile || !entry || !keyMappingWindow || typeof keyMappingWindow.openOverlayEntryEditor !== "function")
            return
        keyMappingWindow.openOverlayEntryEditor(profile, entry)
    }

    // The grid's toolbar shows the selected group, which the window edits.
    function openGroupSettings(group) {
        groupSettingsWindow.open()
    }

    // The toolbar's Zizo run goes through the same request as the shortcut's.
    function runGroupAutomation(group) {
        if (group)
            appShortcutManager.requestRunKorvanZizo(group.devicesForRepeater)
    }

    function startFeatureTour() {
        return featureTour.start()
    }

    // A card shown for the first time starts the tour once.
    function maybeStartFeatureTour() {
        if (featureTour.running || featureTour.isDone())
            return
        const keys = [FeatureTourTargets.deviceStartMirroring, FeatureTourTargets.deviceControlButtons,
                      FeatureTourTargets.deviceBigScreen, FeatureTourTargets.deviceFullScreen]
        for (const key of keys) {
            if (FeatureTourTargets.visibleTargetFor(key)) {
                featureTour.start()
                return
            }
        }
    }

    // Geometry: stored bounds (frame or content) back on a screen, else the
    // default size centred.
    function restoreGeometry() {
        const x = AppConfig.getAppSetting("mainWindowX", "")
        const y = AppConfig.getAppSetting("mainWindowY", "")
        const w = AppConfig.getAppSetting("mainWindowWidth", "")
        const h = AppConfig.getAppSetting("mainWindowHeight", "")
        if (x !== "" && y !== "" && w !== "" && h !== "") {
            const asFrame = AppConfig.getAppSetting("mainWindowGeometryFormat", "") === "frame"
            WindowGeometryBridge.restoreWindowBounds(mainWindow, parseInt(x, 10), parseInt(y, 10), parseInt(w, 10),
                                                     parseInt(h, 10), asFrame)
        } else {
            width = defaultWidth
            height = defaultHeight
            WindowGeometryBridge.centerWindowOnScreen(mainWindow)
        }
    }

    function saveGeometry() {
        const maximized = visibility === Window.Maximized || visibility === Window.FullScreen
        AppConfig.setAppSetting("mainWindowMaximized", maximized ? "true" : "false")
        if (maximized || visibility === Window.Minimized || visibility === Window.Hidden)
            return
        const bounds = WindowGeometryBridge.captureWindowBounds(mainWindow)
        if (bounds.width === undefined)
            return
        AppConfig.setAppSetting("mainWindowX", String(bounds.x))
        AppConfig.setAppSetting("mainWindowY", String(bounds.y))
        AppConfig.setAppSetting("mainWindowWidth", String(bounds.width))
        AppConfig.setAppSetting("mainWindowHeight", String(bounds.height))
        AppConfig.setAppSetting("mainWindowGeometryFormat",
                                WindowGeometryBridge.prefersFrameGeometry() ? "frame" : "content")
    }

    function offerLegacyDataOnce() {
        if (AppConfig.hasLegacyDesktopPaths())
            legacyDialog.open()
    }

    function answerLegacyOffer(accept) {
        AppConfig.setMigrationNoticeDone()
        legacyDialog.close()
        if (!accept)
            return
        const copied = AppConfig.migrateLegacyData()
        legacyResult.alertTitle = copied ? qsTr("Data Copied") : qsTr("Copy Failed")
        legacyResult.alertMessage = copied
            ? qsTr("The data of the earlier version was copied into %1.").arg(AppConfig.getDataRootPath())
            : qsTr("The data of the earlier version could not be copied completely. The log names the file that failed.")
        legacyResult.open()
    }

    Component.onCompleted: {
        deviceDrawerExpanded = deviceDrawerPinned
        restoreGeometry()
        visible = true
        if (AppConfig.getAppSetting("mainWindowMaximized", "false") === "true")
            showMaximized()
        AppConfig.getAppInfoFromServer()
        offerLegacyDataOnce()
    }

    onClosing: saveGeometry()
    onScanDevicesRequested: deviceScanDialog.open()
    onXChanged: if (visible) geometrySettle.restart()
    onYChanged: if (visible) geometrySettle.restart()
    onWidthChanged: if (visible) geometrySettle.restart()
    onHeightChanged: if (visible) geometrySettle.restart()

    // Moves and resizes are saved once they have settled.
    Timer {
        id: geometrySettle
        interval: 500
        onTriggered: mainWindow.saveGeometry()
    }

    Connections {
        target: Qt.application
        function onAboutToQuit() { mainWindow.saveGeometry() }
    }

    Timer {
        id: appInfoTimer
        objectName: "appInfoTimer"
        interval: mainWindow.appInfoRefreshIntervalMs
        repeat: true
        running: mainWindow.appInfoPollingActive
        onTriggered: AppConfig.getAppInfoFromServer()
    }

    MultiGroupViewSettings {
        id: multiGroupSettings
    }

    DeviceGroupManager {
        id: groupManager
        backgroundDetectionActive: mainWindow.backgroundDetectionActive
        // The MCP server's group tools work on this window's groups.
        Component.onCompleted: {
            if (typeof KorvanMCPServer !== "undefined" && KorvanMCPServer)
                KorvanMCPServer.deviceGroupManager = groupManager
        }
    }

    AppShortcutManager {
        id: appShortcutManager
        shortcutSettingsOpen: shortcutSettingsWindow.visible
        onToggleDrawerRequested: mainWindow.toggleDrawer()
        onOpenKeyMappingRequested: {
            if (mainWindow.keyMappingWindow && typeof mainWindow.keyMappingWindow.open === "function")
                mainWindow.keyMappingWindow.open()
        }
    }

    Connections {
        target: FeatureTourTargets
        function onRevisionChanged() { Qt.callLater(mainWindow.maybeStartFeatureTour) }
    }

    component DrawerTabButton: TabButton {
        id: tab
        implicitHeight: 28
        contentItem: Text {
            text: tab.text
            color: tab.checked ? Theme.textOnAccent : Theme.textSecondary
            font.pixelSize: 13
            font.bold: tab.checked
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 5
            color: tab.checked ? Theme.accentPrimary : tab.hovered ? Theme.surfaceInteractive : Theme.surfaceSubtle
        }
    }

    // The one group of top-bar menus: opening one closes the other.
    QtObject {
        id: barMenuGroup
        property var currentMenuButton: null
    }

    header: Rectangle {
        id: topBar
        objectName: "topBar"
        height: 44
        color: Theme.surfacePanel

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.borderDefault
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            KVIconButton {
                objectName: "drawerToggleButton"
                iconSource: "qrc:/Korvan/src/icons/sidebar.svg"
                toolTipText: mainWindow.deviceDrawerExpanded ? qsTr("Hide Device List") : qsTr("Show Device List")
                toolTipPlacement: "bottom"
                onClicked: mainWindow.toggleDrawer()
            }
            DevicesMenuButton {
                id: devicesMenu
                objectName: "devicesMenu"
                menuGroup: barMenuGroup
                deviceGroupsAvailable: true
                scanDevicesAvailable: true
                restartAdbAvailable: true
                onScanDevicesRequested: mainWindow.scanDevicesRequested()
                onDeviceGroupsRequested: mainWindow.deviceGroupsRequested()
                onRestartAdbRequested: mainWindow.restartAdbRequested()
            }
            ToolsMenuButton {
                id: toolsMenu
                objectName: "toolsMenu"
                menuGroup: barMenuGroup
            }
            SettingsMenuButton {
                id: settingsMenu
                objectName: "settingsMenu"
                menuGroup: barMenuGroup
                onSettingsRequested: settingsWindow.present()
                onHumanLikeInputRequested: humanLikeInputWindow.present()
                onShortcutsRequested: shortcutSettingsWindow.present()
                onFeatureTourRequested: {
                    AppConfig.setAppSetting(featureTour.doneKey, "false")
                    featureTour.start()
                }
                onReleaseNotesRequested: releaseNotesWindow.present()
                onAboutRequested: aboutDialog.open()
            }
            KVIconButton {
                objectName: "multiGroupModeButton"
                iconSource: "qrc:/Korvan/src/icons/multi-group.svg"
                iconColor: mainWindow.localMultiGroupMode ? Theme.accentPrimary : Theme.iconMuted
                iconRotation: mainWindow.localMultiGroupMode && multiGroupSettings.layoutMode === "horizontal" ? 90 : 0
                toolTipText: !mainWindow.localMultiGroupMode ? qsTr("Multi-Group View")
                             : multiGroupSettings.layoutMode === "horizontal" ? qsTr("Single Group View")
                                                                            : qsTr("Multi-Group View: Rows")
                toolTipPlacement: "bottom"
                onClicked: mainWindow.cycleMultiGroupMode()
            }
            Item { Layout.fillWidth: true }
            KVButton {
                objectName: "fitHeightButton"
                text: qsTr("Fit Height")
                onClicked: mainWindow.fitHeight()
            }
            KVButton {
                objectName: "fitWidthButton"
                text: qsTr("Fit Width")
                onClicked: mainWindow.fitWidth()
            }
            KVButton {
                objectName: "updateAvailableButton"
                visible: mainWindow.updateAvailable
                text: qsTr("Update Available")
                visualStyle: "dialogPrimary"
                onClicked: releaseNotesWindow.present()
            }
            KVButton {
                id: accountButton
                objectName: "accountButton"
                text: UserSession.isLoggedIn ? UserSession.userEmail : qsTr("Sign In")
                onClicked: {
                    if (UserSession.isLoggedIn)
                        accountMenu.popup(accountButton, 0, accountButton.height)
                    else
                        memberLoginDialog.openForSignIn()
                }
            }
        }
    }

    Menu {
        id: accountMenu
        MenuItem {
            text: qsTr("Script Community")
            onTriggered: scriptCommunityWindow.show()
        }
        MenuItem {
            text: qsTr("Sign Out")
            onTriggered: Authentication.logout()
        }
    }

    // The device drawer; pinned it stands beside the device area, else over it.
    Rectangle {
        id: deviceDrawer
        objectName: "deviceDrawer"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        x: mainWindow.deviceDrawerExpanded ? 0 : -width
        width: mainWindow.deviceDrawerWidth
        visible: mainWindow.deviceDrawerExpanded
        z: mainWindow.deviceDrawerPinned ? 0 : 10
        color: Theme.surfacePanel

        ColumnLayout {
            anchors.fill: parent
            anchors.rightMargin: 1
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 6
                spacing: 4
                TabBar {
                    id: drawerTabs
                    objectName: "drawerTabs"
                    Layout.fillWidth: true
                    background: Item { }
                    DrawerTabButton { text: qsTr("Local") }
                    DrawerTabButton {
                        text: qsTr("Remote")
                        visible: mainWindow.remoteDevicePageComponent !== null
                        width: visible ? implicitWidth : 0
                    }
                }
                KVIconButton {
                    objectName: "drawerPinButton"
                    iconSource: "qrc:/Korvan/src/icons/pin.svg"
                    iconColor: mainWindow.deviceDrawerPinned ? Theme.accentPrimary : Theme.iconMuted
                    toolTipText: mainWindow.deviceDrawerPinned ? qsTr("Unpin") : qsTr("Pin")
                    toolTipPlacement: "bottom"
                    onClicked: mainWindow.setDrawerPinned(!mainWindow.deviceDrawerPinned)
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: drawerTabs.currentIndex

                Loader {
                    id: localDevicePage
                    objectName: "localDevicePage"
                    property var deviceGroupManager: groupManager
                    property bool groupToolbarExpanded: mainWindow.deviceDrawerExpanded
                    sourceComponent: mainWindow.localDevicePageComponent
                }
                Loader {
                    id: remoteDevicePage
                    objectName: "remoteDevicePage"
                    property bool groupToolbarExpanded: mainWindow.deviceDrawerExpanded
                    sourceComponent: mainWindow.remoteDevicePageComponent
                }
            }
        }

        Rectangle {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 1
            color: Theme.borderDefault
        }

        // Drag the edge to change the width.
        MouseArea {
            objectName: "drawerResizeHandle"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.rightMargin: -3
            width: 6
            cursorShape: Qt.SizeHorCursor
            property real pressX: 0
            property real pressWidth: 0
            onPressed: function(mouse) {
                pressX = mapToItem(null, mouse.x, 0).x
                pressWidth = mainWindow.deviceDrawerWidth
            }
            onPositionChanged: function(mouse) {
                if (pressed)
                    mainWindow.deviceDrawerWidth = mainWindow.clampDrawerWidth(pressWidth + mapToItem(null, mouse.x, 0).x - pressX)
            }
            onReleased: mainWindow.setDrawerWidth(mainWindow.deviceDrawerWidth)
        }
    }

    // The device area: the welcome page until the current group has phones.
    Item {
        id: deviceArea
        objectName: "deviceArea"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        x: mainWindow.deviceDrawerExpanded && mainWindow.deviceDrawerPinned ? deviceDrawer.width : 0
        width: parent.width - x

        WelcomePage {
            id: welcomePage
            objectName: "welcomePage"
            anchors.fill: parent
            visible: !mainWindow.currentGroupHasPhones && !mainWindow.multiGroupPanelShown
            onScanDevicesRequested: mainWindow.scanDevicesRequested()
        }

        Loader {
            id: deviceAreaPage
            objectName: "deviceAreaPage"
            anchors.fill: parent
            visible: !welcomePage.visible && !mainWindow.multiGroupPanelShown
            property var deviceGroupManager: groupManager
            property bool groupToolbarExpanded: mainWindow.deviceDrawerExpanded
            property bool localMultiGroupMode: mainWindow.localMultiGroupMode
            sourceComponent: mainWindow.deviceAreaComponent
        }

        // The multi-group panel: the view of every pinned group while one is
        // pinned; its cards exist only while the mode is on.
        Item {
            id: multiGroupPanel
            objectName: "multiGroupPanel"
            anchors.fill: parent
            visible: mainWindow.multiGroupPanelShown

            Loader {
                id: multiGroupViewLoader
                objectName: "multiGroupViewLoader"
                anchors.fill: parent
                active: mainWindow.localMultiGroupMode
                visible: groupManager.hasPinnedGroups
                sourceComponent: MultiGroupView {
                    deviceGroupManager: groupManager
                    multiGroupViewSettings: multiGroupSettings
                    deviceScanDialog: deviceScanDialog
                    transferDialogHost: transferOverlay
                    shortcutTargetTracker: appShortcutManager
                    openOverlayMappingEditor: mainWindow.openOverlayMappingEditor
                    groupToolbarExpanded: mainWindow.deviceDrawerExpanded
                    sectionSpacing: 0
                    rowSpacing: 0
                    unifiedCardWidth: multiGroupSettings.cardWidth
                    aspectMode: multiGroupSettings.aspectMode
                    customAspectRatio: multiGroupSettings.customAspectRatio
                    unifiedShowControlButtons: multiGroupSettings.showControlButtons
                    smallMaxSize: multiGroupSettings.smallMaxSize
                    smallMaxFps: multiGroupSettings.smallMaxFps
                    smallBitRate: multiGroupSettings.smallBitRate
                    bigViewWidth: multiGroupSettings.bigViewWidth
                    bigMaxSize: multiGroupSettings.bigMaxSize
                    bigMaxFps: multiGroupSettings.bigMaxFps
                    bigBitRate: multiGroupSettings.bigBitRate
                }
            }

            Rectangle {
                objectName: "noPinnedGroupsLabel"
                anchors.fill: parent
                visible: !groupManager.hasPinnedGroups
                color: Theme.surfacePanel
                Text {
                    anchors.centerIn: parent
                    text: qsTr("No pinned groups")
                    color: Theme.textSecondary
                    font.pixelSize: 14
                }
            }
        }
    }

    EmbeddedBigViewHost {
        id: bigViewHost
        objectName: "embeddedBigViewHost"
        parent: mainWindow.Overlay.overlay
        anchors.fill: parent
        overlayComponent: mainWindow.embeddedBigViewOverlayComponent
        deviceGroupManager: groupManager
        transferDialogHost: transferOverlay
        shortcutTargetTracker: appShortcutManager
        openOverlayMappingEditor: mainWindow.openOverlayMappingEditor
    }

    FeatureTourOverlay {
        id: featureTour
        objectName: "featureTour"
        parent: mainWindow.Overlay.overlay
        anchors.fill: parent
    }

    TransferProgressOverlay {
        id: transferOverlay
        objectName: "transferOverlay"
    }

    MemberLoginDialog {
        id: memberLoginDialog
        objectName: "memberLoginDialog"
    }

    Connections {
        target: UserSession
        function onSignInRequested() {
            if (!UserSession.isLoggedIn)
                memberLoginDialog.openForSignIn()
        }
    }

    ScriptCommunityWindow {
        id: scriptCommunityWindow
        requestSignIn: function() { UserSession.requestSignIn() }
    }

    SettingsWindow {
        id: settingsWindow
        objectName: "settingsWindow"
    }

    HumanLikeInputSettingsWindow {
        id: humanLikeInputWindow
        objectName: "humanLikeInputWindow"
    }

    ShortcutSettingsWindow {
        id: shortcutSettingsWindow
        objectName: "shortcutSettingsWindow"
    }

    ReleaseNotesWindow {
        id: releaseNotesWindow
        objectName: "releaseNotesWindow"
        updateAvailable: mainWindow.updateAvailable
    }

    DeviceScanDialog {
        id: deviceScanDialog
        objectName: "deviceScanDialog"
        deviceGroupManager: groupManager
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
    }

    GroupSettingsDialog {
        id: groupSettingsWindow
        objectName: "groupSettingsWindow"
        deviceGroupManager: groupManager
        hostWindow: mainWindow
    }

    DeviceGroupManagerDialog {
        id: deviceGroupManagerDialog
        objectName: "deviceGroupManagerDialog"
        deviceGroupManager: groupManager
    }
    onDeviceGroupsRequested: deviceGroupManagerDialog.open()
    onRestartAdbRequested: adbRestartDialog.open()
    ADBRestartDialog {
        id: adbRestartDialog
        objectName: "adbRestartDialog"
        deviceGroupManager: groupManager
    }

    KVModalDialog {
        id: legacyDialog
        objectName: "legacyDataDialog"
        dialogWidth: 440
        dialogHeight: 220
        closePolicy: KVModalDialog.NoAutoClose

        contentItem: ColumnLayout {
            spacing: 10
            Text {
                text: qsTr("Data of an Earlier Version")
                color: Theme.accentPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Key maps, macros and other data of an earlier version were found on the desktop. Copy them into %1?")
                          .arg(AppConfig.getDataRootPath())
                color: Theme.textPrimary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                KVButton {
                    objectName: "legacyDeclineButton"
                    text: qsTr("Not Now")
                    onClicked: mainWindow.answerLegacyOffer(false)
                }
                KVButton {
                    objectName: "legacyAcceptButton"
                    text: qsTr("Copy Data")
                    visualStyle: "dialogPrimary"
                    focus: true
                    Keys.onReturnPressed: mainWindow.answerLegacyOffer(true)
                    Keys.onEnterPressed: mainWindow.answerLegacyOffer(true)
                    onClicked: mainWindow.answerLegacyOffer(true)
                }
            }
        }
    }

    KVAlert {
        id: legacyResult
        objectName: "legacyResultAlert"
    }
}
