import QtQuick
import "DeviceViewRules.js" as CardRules

// The device area while the drawer's "Local" page is current: the selected
// group's phones as a grid of live cards under the group toolbar, the
// "Fit Height" and "Fit Width" commands, and the embedded big view of a card.
Rectangle {
    id: root

    // ---- Set by the main window
    property var deviceGroupManager: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    // The main window (its openEmbeddedBigView).
    property var embeddedBigViewHost: null
    property bool groupToolbarExpanded: false
    property int groupToolbarExpandedHeight: 34
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property color toolbarButtonTextColor: Theme.textMuted
    property color toolbarButtonBackgroundColor: "transparent"
    property color toolbarButtonHoverColor: Qt.rgba(Theme.surfaceSubtle.r, Theme.surfaceSubtle.g,
                                                    Theme.surfaceSubtle.b, 0.9)
    property color toolbarButtonActiveColor: Theme.surfaceInteractive
    // The group toolbar's document; the toolbar is configured by
    // configureGroupToolbar once loaded.
    property Component groupToolbarComponent: null
    // Windows and pickers opened from the toolbar, each a function taking the
    // selected group (or nothing); unset ones leave their button without effect.
    property var openGroupSettings: null
    property var openAdbCommands: null
    property var openApkPicker: null
    property var openFilePicker: null
    property var openAutoJsPicker: null
    property var openKeyMappingPicker: null
    property var openMacroPicker: null
    property var openAutomationPicker: null
    property var openShareDialog: null
    property var runAutomation: null

    // ---- Derived
    readonly property var currentGroup: deviceGroupManager ? deviceGroupManager.currentSelectedGroup : null
    readonly property bool hasSelectedGroup: currentGroup !== null && currentGroup !== undefined
    readonly property real aspectRatio: hasSelectedGroup ? currentGroup.aspectRatio : 16 / 9
    readonly property int devicesPerRow: hasSelectedGroup ? currentGroup.devicesPerRow : 2
    readonly property int layoutMode: hasSelectedGroup ? currentGroup.layoutMode : DeviceGroup.ManualWidth
    readonly property int cellWidth: hasSelectedGroup && currentGroup.cellWidth !== 0 ? currentGroup.cellWidth : 220
    readonly property bool isLandscape: hasSelectedGroup && currentGroup.orientation === DeviceGroup.Landscape
    readonly property bool isSharing: hasSelectedGroup && currentGroup.isSharing === true
    readonly property bool toolbarShown: groupToolbarExpanded && hasSelectedGroup

    property alias deviceGridView: deviceGridView
    property alias fitHeightController: fitHeightController
    property alias fitWidthController: fitWidthController
    property alias swapPreviewOverlay: swapOverlay
    readonly property var groupToolbar: toolbarLoader.item

    color: Theme.surfaceApp

    // ---- Commands of the main window's header

    function adjustAspectRatioToViewport() {
        fitHeightController.toggleFitHeight()
    }

    function adjustCellWidthToViewport() {
        if (layoutMode === DeviceGroup.AutoColumns) {
            fitWidthController.reset()
            return
        }
        fitWidthController.toggleFitWidth()
    }

    // Opens a phone's big view inside the main window; false when there is
    // no phone or no host to show it.
    function openEmbeddedBigView(device, viewOverrides) {
        if (!device || !CardRules.offers(embeddedBigViewHost, "openEmbeddedBigView"))
            return false
        const overrides = viewOverrides || {}
        const group = currentGroup
        const given = function(name) { return overrides[name] !== undefined && overrides[name] !== null }
        const independent = !!overrides.useIndependentLayoutConfig
        return embeddedBigViewHost.openEmbeddedBigView(device, {
            deviceGroupManager: deviceGroupManager,
            controlGroup: group,
            transferDialogHost: transferDialogHost,
            shortcutTargetTracker: shortcutTargetTracker,
            openOverlayMappingEditor: openOverlayMappingEditor,
            controlButtonsWidth: controlButtonsWidth,
            aspectRatio: aspectRatio,
            isLandscape: isLandscape,
            landscapeValue: DeviceGroup.Landscape,
            showControlButtons: group ? group.showControlButtons : true,
            bigViewWidth: independent && given("bigViewWidthOverride")
                          ? overrides.bigViewWidthOverride : (group ? group.bigViewWidth : 300),
            bigMaxSize: given("bigMaxSizeOverride") ? overrides.bigMaxSizeOverride
                                                    : (group ? group.maxSizeBigView : 1280),
            bigMaxFps: given("bigMaxFpsOverride") ? overrides.bigMaxFpsOverride
                                                  : (group ? group.maxFPSBigView : 60),
            bigBitRate: given("bigBitRateOverride") ? overrides.bigBitRateOverride
                                                    : (group ? group.bitRateBigView : 8000000),
            sourceView: given("sourceView") ? overrides.sourceView : null,
            isFirstDevice: !!overrides.isFirstDevice
        })
    }

    // ---- Toolbar actions: each acts on the selected group, or opens a
    // window for it.

    function callGroup(member, argument) {
        if (!CardRules.offers(currentGroup, member))
            return
        if (argument === undefined)
            currentGroup[member]()
        else
            currentGroup[member](argument)
    }

    function openFor(opener) {
        if (typeof opener === "function")
            opener(currentGroup)
    }

    function toggleOrientation() {
        if (!hasSelectedGroup)
            return
        currentGroup.orientation = isLandscape ? DeviceGroup.Portrait : DeviceGroup.Landscape
    }

    function toggleDimScreen() {
        if (!hasSelectedGroup)
            return
        if (currentGroup.isScreenDimmed)
            currentGroup.restoreAllScreenBrightness()
        else
            currentGroup.dimAllScreens()
    }

    // The name of the profile that the first phone, in group order, has.
    function firstProfileName(propertyName) {
        const phones = hasSelectedGroup ? currentGroup.devicesForRepeater : []
        for (let i = 0; i < phones.length; ++i) {
            const profile = phones[i] ? phones[i][propertyName] : null
            if (profile && profile.name)
                return profile.name
        }
        return ""
    }

    function firstAutomationProfileName() {
        const phones = hasSelectedGroup ? currentGroup.devicesForRepeater : []
        for (let i = 0; i < phones.length; ++i) {
            if (phones[i] && phones[i].currentAutomationProfilePath)
                return phones[i].currentAutomationProfileName || ""
        }
        return ""
    }

    function anyPhone(test) {
        const phones = hasSelectedGroup ? currentGroup.devicesForRepeater : []
        for (let i = 0; i < phones.length; ++i) {
            if (phones[i] && test(phones[i]))
                return true
        }
        return false
    }

    // Gives a loaded group toolbar its values and callbacks.
    function configureGroupToolbar(toolbar) {
        if (!toolbar)
            return
        const set = function(name, value) {
            if (name in toolbar)
                toolbar[name] = value
        }
        set("expanded", Qt.binding(function() { return root.toolbarShown }))
        set("expandedHeight", Qt.binding(function() { return root.groupToolbarExpandedHeight }))
        set("titleText", Qt.binding(function() { return root.hasSelectedGroup ? root.currentGroup.name : "" }))
        set("deviceCount", Qt.binding(function() { return root.hasSelectedGroup ? root.currentGroup.deviceCount : 0 }))
        set("buttonTextColor", Qt.binding(function() { return root.toolbarButtonTextColor }))
        set("buttonBackgroundColor", Qt.binding(function() { return root.toolbarButtonBackgroundColor }))
        set("buttonHoverColor", Qt.binding(function() { return root.toolbarButtonHoverColor }))
        set("buttonActiveColor", Qt.binding(function() { return root.toolbarButtonActiveColor }))
        set("controlsEnabled", Qt.binding(function() { return root.hasSelectedGroup }))
        set("orientationButtonText", Qt.binding(function() {
            return root.isLandscape ? qsTr("Portrait") : qsTr("Landscape")
        }))
        set("groupScreenDimmed", Qt.binding(function() {
            return root.hasSelectedGroup && root.currentGroup.isScreenDimmed === true
        }))
        set("macroProfileName", Qt.binding(function() {
            return root.firstProfileName("currentMacroProfile")
        }))
        set("automationProfileName", Qt.binding(function() {
            return root.firstAutomationProfileName()
        }))
        set("hasAutomationProfileSelection", Qt.binding(function() {
            return root.anyPhone(function(phone) { return !!phone.currentAutomationProfilePath })
        }))
        set("automationRunning", Qt.binding(function() {
            return root.anyPhone(function(phone) { return phone.automationRunning === true })
        }))
        for (const flag of ["showClearAllButton", "showShareDevicesAction", "showMacroProfileAction",
                            "showRunMacroAction", "showStopMacroAction", "showAutomationProfileAction",
                            "showRunAutomationAction", "showStopAutomationAction"])
            set(flag, true)
        set("onStartAll", function() { root.callGroup("startAllDevices") })
        set("onStopAll", function() { root.callGroup("stopAllDevices") })
        set("onClearAll", function() { root.callGroup("clearDevices") })
        set("onToggleOrientation", function() { root.toggleOrientation() })
        set("onScreenshot", function() { root.callGroup("screenshotAllDevices") })
        set("onInstallApk", function() { root.openFor(root.openApkPicker) })
        set("onUploadFile", function() { root.openFor(root.openFilePicker) })
        set("onRunAutoJs", function() { root.openFor(root.openAutoJsPicker) })
        set("onStopAutoJs", function() { root.callGroup("stopAllAutojs") })
        set("onAdbCommands", function() { root.openFor(root.openAdbCommands) })
        set("onKeyMappingProfile", function() { root.openFor(root.openKeyMappingPicker) })
        set("onAutomationProfile", function() { root.openFor(root.openAutomationPicker) })
        set("onRunAutomation", function() { root.openFor(root.runAutomation) })
        set("onStopAutomation", function() { root.callGroup("stopAllAutomations", "groupToolbarStopButton") })
        set("onMacroProfile", function() { root.openFor(root.openMacroPicker) })
        set("onRunMacro", function() { root.callGroup("runAllMacros") })
        set("onStopMacro", function() { root.callGroup("stopAllMacros") })
        set("onToggleDimScreen", function() { root.toggleDimScreen() })
        set("onShareDevices", function() { root.openFor(root.openShareDialog) })
        set("onSettings", function() { root.openFor(root.openGroupSettings) })
    }

    Column {
        id: layoutColumn
        anchors.fill: parent
        spacing: 2

        Item {
            id: deviceGroupInfo
            objectName: "deviceGroupInfo"
            width: parent.width - 20
            height: root.toolbarShown ? root.groupToolbarExpandedHeight : 0
            clip: true
            z: 10

            // Only the width is the header's: the toolbar animates its own
            // height inside the clipped header.
            Loader {
                id: toolbarLoader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                sourceComponent: root.groupToolbarComponent
                visible: root.hasSelectedGroup
                onLoaded: root.configureGroupToolbar(item)
            }

            // While the group is shared its share icon pulses.
            TintedIcon {
                id: shareIndicator
                objectName: "shareIndicator"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: 4
                size: 16
                source: "qrc:/Korvan/src/icons/share.svg"
                color: Theme.accentPrimary
                visible: root.isSharing

                SequentialAnimation on opacity {
                    id: sharePulse
                    running: root.isSharing
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.2; duration: 2000 }
                    NumberAnimation { to: 1.0; duration: 1000 }
                    onRunningChanged: if (!running) shareIndicator.opacity = 1.0
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(0, root.height - deviceGroupInfo.height - layoutColumn.spacing)

            DeviceGridViewBase {
                id: deviceGridView
                objectName: "deviceGridView"
                anchors.fill: parent
                modelSource: root.currentGroup
                deviceGroupManager: root.deviceGroupManager
                phoneScreenGrid: root
                controlGroup: root.currentGroup
                transferDialogHost: root.transferDialogHost
                shortcutTargetTracker: root.shortcutTargetTracker
                openOverlayMappingEditor: root.openOverlayMappingEditor
                controlButtonsWidth: root.controlButtonsWidth
                aspectRatio: root.aspectRatio
                isLandscape: root.isLandscape
                cellWidthSetting: root.cellWidth
                devicesPerRow: root.devicesPerRow
                layoutMode: root.layoutMode
                autoColumnsMode: DeviceGroup.AutoColumns
                showControlButtons: root.hasSelectedGroup ? root.currentGroup.showControlButtons : true
                groupControlActive: root.hasSelectedGroup && root.currentGroup.groupControlMode === true
                swapPreviewOverlay: swapOverlay
            }
        }
    }

    // The fly-over of the grid's animated swaps, over everything.
    SwapPreviewOverlay {
        id: swapOverlay
        objectName: "swapPreviewOverlay"
        z: 5000
    }

    FitHeightController {
        id: fitHeightController
        group: root.currentGroup
        gridView: deviceGridView.gridView
        cellInset: deviceGridView.cellInset
        controlButtonsWidth: root.controlButtonsWidth
        autoColumnsValue: DeviceGroup.AutoColumns
        landscapeValue: DeviceGroup.Landscape
    }

    FitWidthController {
        id: fitWidthController
        viewportWidth: deviceGridView.gridView.width
        currentCellWidth: root.cellWidth
        interItemSpacing: 0
        currentCellWidthIncludesSpacing: true
        minWidth: LayoutConstants.smallViewMinWidth
        maxWidth: LayoutConstants.smallViewMaxWidth
        onWidthComputed: function(value) {
            if (!root.hasSelectedGroup)
                return
            if (root.layoutMode === DeviceGroup.AutoColumns) {
                reset()
                return
            }
            root.currentGroup.layoutMode = DeviceGroup.ManualWidth
            root.currentGroup.cellWidth = value
        }
    }

    Connections {
        target: root.deviceGroupManager
        ignoreUnknownSignals: true
        function onCurrentSelectedGroupChanged() {
            fitHeightController.reset()
            fitWidthController.reset()
        }
    }
}
