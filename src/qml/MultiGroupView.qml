import QtQuick
import QtQuick.Controls
import Korvan
import "DeviceViewRules.js" as CardRules
import "FitLayout.js" as FitLayout

// Every pinned group at once, as a matrix of groups by phone positions: a
// column per group (vertical layout) or a row per group (horizontal), the
// i-th phone of every group lined up at position i, every cell the same
// size. Above it the pinned-groups toolbar; each group header opens a
// toolbar of its own. Cards are reordered by dragging their title bar and
// swapped with a fly-over of their pictures.
Rectangle {
    id: root

    // ---- Set by the main window
    property var deviceGroupManager: null
    property var multiGroupViewSettings: null
    property var deviceScanDialog: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    // The group the next file-picker action goes to; null: all pinned groups.
    property var toolbarActionGroup: null
    property bool groupToolbarExpanded: false
    property int controlButtonsWidth: Theme.controlButtonsWidth
    property int unifiedCardWidth: 240
    property int sectionSpacing: 12
    property int rowSpacing: 8
    property int contentMargin: 4
    property int cellInset: 3
    property real fitHeightPixelBias: 9
    // What the cell height rule assumes of a card.
    readonly property int deviceCardPadding: 5
    readonly property int deviceHeaderHeight: 20
    readonly property int deviceSectionSpacing: 5
    property string layoutMode: "vertical"
    property string aspectMode: "follow_current"
    property real customAspectRatio: 19.5 / 9
    property bool unifiedShowControlButtons: true
    property int smallMaxSize: 1280
    property int smallMaxFps: 60
    property int smallBitRate: 8000000
    property int bigViewWidth: 300
    property int bigMaxSize: 1280
    property int bigMaxFps: 60
    property int bigBitRate: 8000000

    // ---- Swap in progress
    property var swapHiddenGroup: null
    property int swapHiddenFromIndex: -1
    property int swapHiddenToIndex: -1
    property var pendingSwapGroup: null
    // The two phones whose pictures fly; the exchange follows them.
    property var pendingSwapDevices: null

    // ---- Derived
    readonly property var pinnedGroups: deviceGroupManager && deviceGroupManager.pinnedGroups
                                        ? deviceGroupManager.pinnedGroups : []
    readonly property bool unifiedLandscape: !!multiGroupViewSettings
                                             && multiGroupViewSettings.rotationMode === "landscape"
    readonly property real unifiedAspectRatio: screenRatio(aspectMode, customAspectRatio)
    property int maxDeviceCount: 0
    readonly property int _maxDeviceCountLive: {
        let most = 0
        for (let row = 0; row < pinnedGroupModel.count; ++row) {
            const group = pinnedGroupModel.get(row).groupObject
            const count = group ? Number(group.deviceCount) : 0
            if (count > most)
                most = count
        }
        return most
    }
    readonly property bool isHorizontal: layoutMode === "horizontal"
    // True while a card of the matrix is dragged by its title bar.
    property int activeReorderDrags: 0

    property alias pinnedGroupModel: pinnedGroupModel
    property alias rowIndexModel: rowIndexModel
    property alias swapPreviewOverlay: swapOverlay
    property alias mainScrollView: mainScrollView
    property alias flickableView: flickableView
    property alias fitWidthController: fitWidthController
    property alias pinnedToolbar: pinnedToolbar
    property alias groupToolbarPopup: groupToolbarPopup
    property alias multiGroupSettingsDialog: multiGroupSettingsDialog
    property alias generalFilePicker: generalFilePicker
    property alias apkFilePicker: apkFilePicker
    property alias autojsFilePicker: autojsFilePicker
    property alias groupAutomationController: groupAutomationController
    // The profile pickers, made from their documents once those exist.
    property var groupKeyMapDialog: null
    property var groupMacroDialog: null
    property var groupKorvanZizoProfilePicker: null

    color: Theme.surfacePanel

    ListModel { id: pinnedGroupModel }
    ListModel { id: rowIndexModel }

    // ---- Models

    function pinnedGroupModelIndexOf(group) {
        if (!group)
            return -1
        for (let row = 0; row < pinnedGroupModel.count; ++row) {
            if (pinnedGroupModel.get(row).groupObject === group)
                return row
        }
        return -1
    }

    function pinnedGroupList() {
        const list = []
        const given = deviceGroupManager ? deviceGroupManager.pinnedGroups : null
        if (!given)
            return list
        for (let i = 0; i < given.length; ++i) {
            if (given[i])
                list.push(given[i])
        }
        return list
    }

    // In place, so the cards of groups that stay are kept with their sessions.
    function syncPinnedGroupModel() {
        const desired = pinnedGroupList()
        for (let row = pinnedGroupModel.count - 1; row >= 0; --row) {
            if (desired.indexOf(pinnedGroupModel.get(row).groupObject) < 0)
                pinnedGroupModel.remove(row)
        }
        for (let target = 0; target < desired.length; ++target) {
            const at = pinnedGroupModelIndexOf(desired[target])
            if (at < 0)
                pinnedGroupModel.insert(target, { groupObject: desired[target] })
            else if (at !== target)
                pinnedGroupModel.move(at, target, 1)
        }
    }

    function syncRowIndexModel() {
        const wanted = Math.max(0, maxDeviceCount)
        while (rowIndexModel.count > wanted)
            rowIndexModel.remove(rowIndexModel.count - 1)
        while (rowIndexModel.count < wanted)
            rowIndexModel.append({ rowIndex: rowIndexModel.count })
    }

    onMaxDeviceCountChanged: syncRowIndexModel()
    on_MaxDeviceCountLiveChanged: if (visible) maxDeviceCountDebounce.restart()
    onVisibleChanged: if (visible) maxDeviceCountDebounce.restart()

    Timer {
        id: maxDeviceCountDebounce
        objectName: "maxDeviceCountDebounce"
        interval: 80
        onTriggered: root.maxDeviceCount = root._maxDeviceCountLive
    }

    Component.onCompleted: {
        if (multiGroupViewSettings)
            layoutMode = multiGroupViewSettings.layoutMode
        syncPinnedGroupModel()
        syncRowIndexModel()
        if (visible)
            maxDeviceCountDebounce.restart()
    }

    Connections {
        target: root.multiGroupViewSettings
        ignoreUnknownSignals: true
        function onLayoutModeChanged() {
            root.layoutMode = root.multiGroupViewSettings ? root.multiGroupViewSettings.layoutMode : "vertical"
        }
    }

    Connections {
        target: root.deviceGroupManager
        ignoreUnknownSignals: true
        function onPinnedGroupsChanged() { root.syncPinnedGroupModel() }
    }

    // ---- Sizing

    function screenRatio(mode, custom) {
        const fallback = 19.5 / 9
        switch (mode) {
        case "20_9": return 20 / 9
        case "phone_tall": return 19.5 / 9
        case "18_9": return 18 / 9
        case "classic_16_9": return 16 / 9
        case "4_3": return 4 / 3
        case "1_1": return 1
        case "custom": return custom > 0 ? custom : fallback
        }
        let group = deviceGroupManager ? deviceGroupManager.currentSelectedGroup : null
        if (!group)
            group = pinnedGroups.length > 0 ? pinnedGroups[0] : null
        const ratio = group ? Number(group.aspectRatio) : 0
        return ratio > 0 ? ratio : fallback
    }

    function deviceCellHeight(group, cellWidth) {
        if (!group || !(cellWidth > 0))
            return 0
        const cardWidth = Math.max(1, cellWidth - 2 * cellInset)
        const contentWidth = Math.max(0, cardWidth - 2 * deviceCardPadding)
        const videoWidth = unifiedShowControlButtons ? contentWidth - controlButtonsWidth - 3 : contentWidth
        const videoHeight = unifiedLandscape ? videoWidth / unifiedAspectRatio : videoWidth * unifiedAspectRatio
        return 2 * deviceCardPadding + deviceHeaderHeight + deviceSectionSpacing + videoHeight + 6
    }

    function rowCellHeight() {
        let tallest = 1
        for (let row = 0; row < pinnedGroupModel.count; ++row)
            tallest = Math.max(tallest, deviceCellHeight(pinnedGroupModel.get(row).groupObject, unifiedCardWidth))
        return tallest
    }

    function matrixSpan(cellCount, cellExtent, spacingExtent) {
        return cellCount <= 0 ? 0 : cellCount * cellExtent + (cellCount - 1) * spacingExtent
    }

    function effectiveViewportWidth() {
        return mainScrollView ? Math.max(0, mainScrollView.width) : 0
    }

    // "Fit Height": a whole number of matrix rows fills the scroll area; only
    // the ratio changes, in the multi-group settings.
    function adjustAspectRatioToViewport() {
        const settings = multiGroupViewSettings
        if (!settings || !(unifiedCardWidth > 0) || !mainScrollView)
            return
        const viewportHeight = mainScrollView.height
        if (!(viewportHeight > 0))
            return
        let usable = viewportHeight - 2 * contentMargin
        if (!isHorizontal && groupToolbarExpanded)
            usable -= 34 + rowSpacing
        if (!(usable > 0))
            return
        const rows = Math.max(1, isHorizontal ? pinnedGroupModel.count : maxDeviceCount)
        const cardHeight = rowCellHeight()
        if (!(cardHeight > 0))
            return
        const usableCurrent = usable - (rows - 1) * rowSpacing
        if (!(usableCurrent > 0))
            return
        const target = FitLayout.targetRowCount(usableCurrent, cardHeight)
        if (target <= 0)
            return
        const usableTarget = usable - (target - 1) * rowSpacing
        if (!(usableTarget > 0))
            return
        const targetCardHeight = usableTarget / target - fitHeightPixelBias
        const videoWidth = unifiedShowControlButtons ? unifiedCardWidth - controlButtonsWidth - 15 : unifiedCardWidth - 10
        const videoHeight = targetCardHeight - 30
        if (!(videoWidth > 0) || !(videoHeight > 0))
            return
        const ratio = Math.max(0.01, unifiedLandscape ? videoWidth / videoHeight : videoHeight / videoWidth)
        settings.setCustomAspectRatio(ratio)
        settings.setAspectMode("custom")
    }

    // "Fit Width": as many whole cells across as fit, one more when over 0.3
    // of a cell is left.
    function adjustCardWidthToViewport() {
        if (!mainScrollView || !(unifiedCardWidth > 0))
            return
        fitWidthController.toggleFitWidth()
    }

    FitWidthController {
        id: fitWidthController
        viewportWidth: root.effectiveViewportWidth() - 2 * root.contentMargin
        currentCellWidth: root.unifiedCardWidth
        fixedPrefixWidth: root.isHorizontal && root.groupToolbarExpanded ? 32 : 0
        interItemSpacing: root.isHorizontal ? 0 : root.sectionSpacing
        currentCellWidthIncludesSpacing: false
        minWidth: root.multiGroupViewSettings ? root.multiGroupViewSettings.minCardWidth : LayoutConstants.smallViewMinWidth
        maxWidth: root.multiGroupViewSettings ? root.multiGroupViewSettings.maxCardWidth : LayoutConstants.smallViewMaxWidth
        onWidthComputed: function(value) {
            if (root.multiGroupViewSettings)
                root.multiGroupViewSettings.setCardWidth(value)
        }
    }

    // ---- Positions

    function deviceAt(group, rowIndex) {
        if (!group || rowIndex < 0 || rowIndex >= group.deviceCount)
            return null
        const list = group.devicesForRepeater
        return list && rowIndex < list.length ? list[rowIndex] : null
    }

    // One code point a line: a character outside the basic plane is a pair
    // of UTF-16 units and stays whole.
    function verticalHeaderText(group) {
        if (!group || !group.name)
            return ""
        const name = String(group.name)
        const characters = []
        for (let i = 0; i < name.length; ++i) {
            const unit = name.charCodeAt(i)
            const next = i + 1 < name.length ? name.charCodeAt(i + 1) : 0
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                characters.push(name.substr(i, 2))
                ++i
            } else {
                characters.push(name.charAt(i))
            }
        }
        return characters.join("\n")
    }

    function groupBandColor(group) {
        return Theme.surfaceSubtle
    }

    function sectionHeaderColor(group) {
        return groupBandColor(group)
    }

    // The position a dragged card's centre asks for: at most one step from
    // where its phone stands.
    function reorderStep(count, currentIndex, position, stride, extent) {
        const n = Math.min(count - 1, Math.max(0, currentIndex))
        const slotCentre = n * stride + cellInset + extent / 2
        const delta = position - slotCentre
        if (delta > extent / 2 && n < count - 1)
            return n + 1
        if (delta < -extent / 2 && n > 0)
            return n - 1
        return n
    }

    function verticalReorderIndexAt(group, currentIndex, positionY, cellHeight) {
        if (!group || !(cellHeight > 0))
            return -1
        const count = Number(group.deviceCount)
        if (!(count > 0) || !(cellHeight + rowSpacing > 0))
            return -1
        return reorderStep(count, currentIndex, positionY, cellHeight + rowSpacing, cellHeight)
    }

    function horizontalReorderIndexAt(group, currentIndex, positionX) {
        if (!group || !(unifiedCardWidth > 0))
            return -1
        const count = Number(group.deviceCount)
        if (!(count > 0))
            return -1
        return reorderStep(count, currentIndex, positionX, unifiedCardWidth, unifiedCardWidth)
    }

    // ---- Animated swap

    function clearSwap() {
        pendingSwapGroup = null
        pendingSwapDevices = null
        swapHiddenGroup = null
        swapHiddenFromIndex = -1
        swapHiddenToIndex = -1
    }

    function swapGroupDeviceWithAnimation(group, delegateRegistry, fromIndex, toIndex) {
        if (!CardRules.offers(group, "swapDevice"))
            return false
        // One swap at a time, also while the first one's pictures are taken.
        if (swapOverlay.running || swapOverlay.picturesPending || pendingSwapGroup !== null)
            return false
        if (fromIndex === toIndex || fromIndex < 0 || toIndex < 0)
            return false
        const map = delegateRegistry ? delegateRegistry.deviceDelegateMap : null
        if (!map)
            return group.swapDevice(fromIndex, toIndex)
        const fromCell = map[fromIndex]
        const toCell = map[toIndex]
        if (!fromCell || !toCell || !fromCell.deviceCardRef || !toCell.deviceCardRef)
            return group.swapDevice(fromIndex, toIndex)
        pendingSwapGroup = group
        pendingSwapDevices = { from: fromCell.device, to: toCell.device }
        swapHiddenGroup = group
        swapHiddenFromIndex = fromIndex
        swapHiddenToIndex = toIndex
        if (!swapOverlay.startSwap(fromCell.deviceCardRef, toCell.deviceCardRef, fromIndex, toIndex)) {
            clearSwap()
            return group.swapDevice(fromIndex, toIndex)
        }
        return true
    }

    function rowOfDevice(group, device) {
        const list = group && device ? group.devicesForRepeater : null
        if (!list)
            return -1
        for (let row = 0; row < list.length; ++row) {
            if (list[row] === device)
                return row
        }
        return -1
    }

    // The two phones that flew change places where they stand now; rows
    // noted at the start may hold other phones by then, and a phone that has
    // left the group cancels the exchange.
    function finishSwap() {
        const group = pendingSwapGroup
        const devices = pendingSwapDevices
        clearSwap()
        if (!devices || !CardRules.offers(group, "swapDevice"))
            return false
        const fromRow = rowOfDevice(group, devices.from)
        const toRow = rowOfDevice(group, devices.to)
        if (fromRow < 0 || toRow < 0 || fromRow === toRow)
            return false
        return group.swapDevice(fromRow, toRow)
    }

    // ---- Group actions (toolbars, pickers, Zizo runs)

    function devicesFromGroup(group) {
        const list = group ? group.devicesForRepeater : null
        const devices = []
        if (!list)
            return devices
        for (let i = 0; i < list.length; ++i)
            devices.push(list[i])
        return devices
    }

    function devicesFromPinnedGroups() {
        let devices = []
        for (const group of pinnedGroupList())
            devices = devices.concat(devicesFromGroup(group))
        return devices
    }

    function requestRunAutomationGroups(groups) {
        const devices = []
        for (const group of (groups || [])) {
            for (const device of devicesFromGroup(group)) {
                if (devices.indexOf(device) < 0)
                    devices.push(device)
            }
        }
        requestRunAutomationDevices(devices)
    }

    function requestRunAutomationDevices(devices) {
        const list = devices || []
        if (CardRules.offers(shortcutTargetTracker, "requestRunKorvanZizo")) {
            shortcutTargetTracker.requestRunKorvanZizo(list)
            return
        }
        for (const device of list) {
            if (!device || device.automationRunning === true || !device.currentAutomationProfilePath)
                continue
            if (CardRules.offers(device, "runCurrentAutomationProfile"))
                device.runCurrentAutomationProfile()
        }
    }

    function firstNonEmpty(devices, read) {
        for (const device of devices) {
            const value = device ? read(device) : ""
            if (value)
                return String(value)
        }
        return ""
    }

    function automationProfilePathFromDevices(devices) {
        return firstNonEmpty(devices || [], function(d) { return d.currentAutomationProfilePath })
    }
    function automationProfileNameFromDevices(devices) {
        return firstNonEmpty(devices || [], function(d) { return d.currentAutomationProfileName })
    }
    function macroProfileNameFromDevices(devices) {
        return firstNonEmpty(devices || [], function(d) { return d.currentMacroProfile ? d.currentMacroProfile.name : "" })
    }
    function automationProfilePathForGroup(group) { return automationProfilePathFromDevices(devicesFromGroup(group)) }
    function automationProfileNameForGroup(group) { return automationProfileNameFromDevices(devicesFromGroup(group)) }
    function macroProfileNameForGroup(group) { return macroProfileNameFromDevices(devicesFromGroup(group)) }
    function automationProfilePathForPinnedGroups() { return automationProfilePathFromDevices(devicesFromPinnedGroups()) }
    function automationProfileNameForPinnedGroups() { return automationProfileNameFromDevices(devicesFromPinnedGroups()) }
    function macroProfileNameForPinnedGroups() { return macroProfileNameFromDevices(devicesFromPinnedGroups()) }

    function hasRunningAutomationForDevices(devices) {
        for (const device of (devices || [])) {
            if (device && device.automationRunning === true)
                return true
        }
        return false
    }

    function hasRunningAutomationForGroup(group) {
        return hasRunningAutomationForDevices(group ? devicesFromGroup(group) : devicesFromPinnedGroups())
    }

    function openDeviceScanForGroup(group) {
        if (!group || !deviceGroupManager || !deviceScanDialog)
            return
        deviceGroupManager.setCurrentSelectedGroup(group)
        deviceScanDialog.open()
    }

    function toggleGroupToolbar(group, anchorItem) {
        if (!group || !anchorItem)
            return
        if (groupToolbarPopup.visible && groupToolbarPopup.targetGroup === group) {
            groupToolbarPopup.close()
            return
        }
        groupToolbarPopup.targetGroup = group
        groupToolbarPopup.anchorItem = anchorItem
        placeGroupToolbarPopup()
        groupToolbarPopup.open()
    }

    // Next to the anchor button, kept 8 px inside the view; again whenever
    // the popup's size settles while it is open (its toolbar's width
    // follows the target group's controls).
    function placeGroupToolbarPopup() {
        const popup = groupToolbarPopup
        const anchorItem = popup.anchorItem
        const layer = popup.parent
        if (!anchorItem || !layer)
            return
        const view = root.mapToItem(layer, 0, 0)
        const left = view.x + 8
        const rightLimit = view.x + root.width - popup.width - 8
        const top = view.y + 8
        const bottomLimit = view.y + root.height - popup.height - 8
        let x
        let y
        if (isHorizontal) {
            const point = anchorItem.mapToItem(layer, anchorItem.width + 6, 0)
            x = point.x
            y = point.y
        } else {
            const point = anchorItem.mapToItem(layer, 0, anchorItem.height + 4)
            x = point.x - popup.width + anchorItem.width
            y = point.y
        }
        popup.x = Math.max(left, Math.min(x, rightLimit))
        popup.y = Math.max(top, Math.min(y, bottomLimit))
    }

    // A profile picker of the module, once its document exists; null before.
    function makeProfilePicker(name, properties) {
        const url = InterfaceSeams.documentUrl(name)
        if (url.toString() === "")
            return null
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("picker", name, "not created:", component.errorString())
            return null
        }
        return component.createObject(root, properties)
    }

    function keyMapPicker() {
        if (!groupKeyMapDialog) {
            groupKeyMapDialog = makeProfilePicker("KeyMapProfilePicker", { deviceGroupManager: root.deviceGroupManager })
            if (groupKeyMapDialog)
                groupKeyMapDialog.applyToPinnedGroups = Qt.binding(function() { return !groupKeyMapDialog.targetGroup })
        }
        return groupKeyMapDialog
    }

    function macroPicker() {
        if (!groupMacroDialog) {
            groupMacroDialog = makeProfilePicker("MacroProfilePicker", { deviceGroupManager: root.deviceGroupManager })
            if (groupMacroDialog)
                groupMacroDialog.applyToPinnedGroups = Qt.binding(function() { return !groupMacroDialog.targetGroup })
        }
        return groupMacroDialog
    }

    function zizoPicker() {
        if (!groupKorvanZizoProfilePicker) {
            groupKorvanZizoProfilePicker = makeProfilePicker("KorvanZizoProfilePicker", {
                automationController: groupAutomationController,
                deviceGroupManager: root.deviceGroupManager
            })
            if (groupKorvanZizoProfilePicker) {
                const picker = groupKorvanZizoProfilePicker
                picker.selectedProfilePath = Qt.binding(function() {
                    return picker.targetGroup ? root.automationProfilePathForGroup(picker.targetGroup)
                                              : root.automationProfilePathForPinnedGroups()
                })
            }
        }
        return groupKorvanZizoProfilePicker
    }

    function openProfilePicker(picker, group) {
        if (!picker)
            return
        picker.targetGroup = group
        if (typeof picker.open === "function")
            picker.open()
    }

    function openZizoPicker(group, allPinned) {
        const picker = zizoPicker()
        if (!picker)
            return
        picker.targetGroup = group
        picker.applyToPinnedGroups = allPinned
        if (typeof picker.openPicker === "function")
            picker.openPicker()
    }

    function openFilePickerFor(picker, group) {
        toolbarActionGroup = group
        picker.open()
    }

    function toggleRotation() {
        const settings = multiGroupViewSettings
        if (!settings)
            return
        settings.setRotationMode(settings.rotationMode !== "landscape" ? "landscape" : "portrait")
    }

    // ---- The popup's actions: each on its target group, then closed.

    function callPopupGroup(member, argument) {
        const group = groupToolbarPopup.targetGroup
        if (CardRules.offers(group, member)) {
            if (argument === undefined)
                group[member]()
            else
                group[member](argument)
        }
        groupToolbarPopup.close()
    }

    function popupOpens(open) {
        const group = groupToolbarPopup.targetGroup
        groupToolbarPopup.close()
        open(group)
    }

    function managerCall(member, argument) {
        if (!CardRules.offers(deviceGroupManager, member))
            return
        if (argument === undefined)
            deviceGroupManager[member]()
        else
            deviceGroupManager[member](argument)
    }

    // The toolbars' callbacks, assigned once each toolbar exists.
    function assignCallbacks(toolbar, callbacks) {
        for (const name in callbacks)
            toolbar[name] = callbacks[name]
    }

    function pinnedToolbarCallbacks() {
        return {
            onStartAll: function() { root.managerCall("startAllPinnedGroupsDevices") },
            onStopAll: function() { root.managerCall("stopAllPinnedGroupsDevices") },
            onToggleOrientation: function() { root.toggleRotation() },
            onScreenshot: function() { root.managerCall("screenshotAllPinnedGroupsDevices") },
            onUploadFile: function() { root.openFilePickerFor(generalFilePicker, null) },
            onInstallApk: function() { root.openFilePickerFor(apkFilePicker, null) },
            onRunAutoJs: function() { root.openFilePickerFor(autojsFilePicker, null) },
            onStopAutoJs: function() { root.managerCall("stopAutojsForPinnedGroups") },
            onKeyMappingProfile: function() { root.openProfilePicker(root.keyMapPicker(), null) },
            onAutomationProfile: function() { root.openZizoPicker(null, true) },
            onRunAutomation: function() { root.requestRunAutomationGroups(root.pinnedGroupList()) },
            onStopAutomation: function() {
                root.managerCall("stopAutomationsForPinnedGroups", "multiGroupPinnedToolbarStopButton")
            },
            onMacroProfile: function() { root.openProfilePicker(root.macroPicker(), null) },
            onRunMacro: function() { root.managerCall("runMacrosForPinnedGroups") },
            onStopMacro: function() { root.managerCall("stopMacrosForPinnedGroups") },
            onToggleDimScreen: function() {
                if (root.deviceGroupManager)
                    root.managerCall("setPinnedGroupsScreenDimmed", !root.deviceGroupManager.anyPinnedGroupScreenDimmed)
            },
            onSettings: function() { multiGroupSettingsDialog.open() }
        }
    }

    function popupToolbarCallbacks() {
        return {
            onStartAll: function() { root.callPopupGroup("startAllDevices") },
            onStopAll: function() { root.callPopupGroup("stopAllDevices") },
            onClearAll: function() { root.callPopupGroup("clearDevices") },
            onScreenshot: function() { root.callPopupGroup("screenshotAllDevices") },
            onUploadFile: function() { root.popupOpens(function(g) { root.openFilePickerFor(generalFilePicker, g) }) },
            onInstallApk: function() { root.popupOpens(function(g) { root.openFilePickerFor(apkFilePicker, g) }) },
            onRunAutoJs: function() { root.popupOpens(function(g) { root.openFilePickerFor(autojsFilePicker, g) }) },
            onStopAutoJs: function() { root.callPopupGroup("stopAllAutojs") },
            onKeyMappingProfile: function() { root.popupOpens(function(g) { root.openProfilePicker(root.keyMapPicker(), g) }) },
            onAutomationProfile: function() { root.popupOpens(function(g) { root.openZizoPicker(g, false) }) },
            onRunAutomation: function() {
                const group = groupToolbarPopup.targetGroup
                if (group)
                    root.requestRunAutomationGroups([group])
                groupToolbarPopup.close()
            },
            onStopAutomation: function() { root.callPopupGroup("stopAllAutomations", "multiGroupPopupToolbarStopButton") },
            onMacroProfile: function() { root.popupOpens(function(g) { root.openProfilePicker(root.macroPicker(), g) }) },
            onRunMacro: function() { root.callPopupGroup("runAllMacros") },
            onStopMacro: function() { root.callPopupGroup("stopAllMacros") },
            onToggleDimScreen: function() {
                const group = groupToolbarPopup.targetGroup
                if (!group)
                    return
                if (group.isScreenDimmed)
                    group.restoreAllScreenBrightness()
                else
                    group.dimAllScreens()
                groupToolbarPopup.close()
            }
        }
    }

    // ---- Layout

    Column {
        id: layoutColumn
        anchors.fill: parent
        spacing: 2

        Item {
            id: toolbarStrip
            objectName: "pinnedToolbarStrip"
            width: parent.width
            height: root.groupToolbarExpanded ? 34 : 0
            z: 10
            clip: true

            GroupToolbar {
                id: pinnedToolbar
                objectName: "pinnedGroupsToolbar"
                anchors.fill: parent
                expanded: root.groupToolbarExpanded
                expandedHeight: 34
                fillParentWidth: true
                showTitleSection: true
                titleText: qsTr("Pinned Groups")
                deviceCount: root.deviceGroupManager ? root.deviceGroupManager.totalPinnedDeviceCount : 0
                groupScreenDimmed: root.deviceGroupManager ? root.deviceGroupManager.anyPinnedGroupScreenDimmed : false
                controlsEnabled: root.deviceGroupManager ? root.deviceGroupManager.hasPinnedGroups : false
                orientationButtonText: root.multiGroupViewSettings && root.multiGroupViewSettings.rotationMode === "landscape"
                                       ? qsTr("Portrait") : qsTr("Landscape")
                showClearAllButton: false
                showAdbCommandsAction: false
                showShareDevicesAction: false
                showSettingsAction: true
                showMacroProfileAction: true
                showRunMacroAction: true
                showStopMacroAction: true
                macroProfileName: (root.pinnedGroups, root.macroProfileNameForPinnedGroups())
                showAutomationProfileAction: true
                showRunAutomationAction: true
                showStopAutomationAction: true
                hasAutomationProfileSelection: (root.pinnedGroups, root.automationProfilePathForPinnedGroups() !== "")
                automationProfileName: (root.pinnedGroups, root.automationProfileNameForPinnedGroups())
                automationRunning: (root.pinnedGroups, root.hasRunningAutomationForGroup(null))

                Component.onCompleted: root.assignCallbacks(pinnedToolbar, root.pinnedToolbarCallbacks())
            }
        }

        Item {
            id: mainScrollView
            objectName: "mainScrollView"
            width: parent.width
            height: root.groupToolbarExpanded ? root.height - 36 : root.height

            Flickable {
                id: flickableView
                objectName: "flickableView"
                anchors.fill: parent
                clip: true
                contentWidth: matrixColumn.width + 2 * root.contentMargin
                contentHeight: matrixColumn.height + 2 * root.contentMargin
                boundsBehavior: Flickable.StopAtBounds
                interactive: root.activeReorderDrags === 0

                ScrollBar.vertical: ScrollBar {
                    id: mgVScrollBar
                    objectName: "mgVScrollBar"
                    policy: ScrollBar.AsNeeded
                    width: 12
                    opacity: hovered || pressed || active ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    background: Rectangle { radius: 6; color: Theme.scrollbarTrack }
                    contentItem: Rectangle {
                        implicitWidth: 12
                        radius: 6
                        color: mgVScrollBar.pressed || mgVScrollBar.hovered
                               ? Theme.accentPressed : Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.45)
                    }
                }
                ScrollBar.horizontal: ScrollBar {
                    id: mgHScrollBar
                    objectName: "mgHScrollBar"
                    policy: ScrollBar.AsNeeded
                    height: 12
                    opacity: hovered || pressed || active ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    background: Rectangle { radius: 6; color: Theme.scrollbarTrack }
                    contentItem: Rectangle {
                        implicitHeight: 12
                        radius: 6
                        color: mgHScrollBar.pressed || mgHScrollBar.hovered
                               ? Theme.accentPressed : Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.45)
                    }
                }

                Column {
                    id: matrixColumn
                    objectName: "matrixColumn"
                    x: root.contentMargin
                    y: root.contentMargin
                    spacing: root.rowSpacing
                    width: root.isHorizontal ? horizontalLayoutColumn.width : verticalLayoutColumn.childrenRect.width
                    height: root.isHorizontal ? horizontalLayoutColumn.height : verticalLayoutColumn.height

                    Column {
                        id: verticalLayoutColumn
                        objectName: "verticalLayoutColumn"
                        visible: !root.isHorizontal
                        spacing: root.rowSpacing

                        Row {
                            id: headerRow
                            objectName: "headerRow"
                            visible: root.groupToolbarExpanded
                            spacing: root.sectionSpacing
                            Repeater {
                                model: pinnedGroupModel
                                delegate: VerticalGroupHeader {}
                            }
                        }

                        Row {
                            spacing: root.sectionSpacing
                            Repeater {
                                model: pinnedGroupModel
                                delegate: GroupCells { horizontal: false }
                            }
                        }
                    }

                    Column {
                        id: horizontalLayoutColumn
                        objectName: "horizontalLayoutColumn"
                        visible: root.isHorizontal
                        spacing: root.rowSpacing

                        Repeater {
                            model: pinnedGroupModel
                            delegate: Row {
                                id: groupRow
                                objectName: "groupRow"
                                required property var groupObject
                                spacing: 0
                                HorizontalGroupHeader { groupObject: groupRow.groupObject }
                                GroupCells { horizontal: true; groupObject: groupRow.groupObject }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Group headers

    component HeaderButtons: Item {
        id: buttons
        property var groupObject: null
        property bool stacked: false
        readonly property alias moreButton: moreButton
        implicitWidth: stacked ? 24 : 54
        implicitHeight: stacked ? 54 : 24

        KVIconButton {
            id: scanButton
            objectName: "groupScanButton"
            x: 0
            y: 0
            width: 24
            height: 24
            iconSource: "qrc:/Korvan/src/icons/phones.svg"
            iconSize: 14
            iconColor: Theme.iconAccent
            backgroundColor: "transparent"
            hoverBackgroundColor: Theme.surfaceInteractive
            toolTipText: qsTr("Scan Devices")
            onClicked: root.openDeviceScanForGroup(buttons.groupObject)
        }
        KVIconButton {
            id: moreButton
            objectName: "groupMoreButton"
            x: buttons.stacked ? 0 : 30
            y: buttons.stacked ? 30 : 0
            width: 24
            height: 24
            iconSource: "qrc:/Korvan/src/icons/more.svg"
            iconSize: 14
            iconColor: Theme.iconAccent
            backgroundColor: "transparent"
            hoverBackgroundColor: Theme.surfaceInteractive
            onClicked: root.toggleGroupToolbar(buttons.groupObject, moreButton)
        }
    }

    function headerFill(group) {
        const selected = deviceGroupManager ? deviceGroupManager.currentSelectedGroup : null
        return group && selected === group ? Theme.surfaceInteractive : sectionHeaderColor(group)
    }

    function selectGroup(group) {
        if (deviceGroupManager && group)
            deviceGroupManager.setCurrentSelectedGroup(group)
    }

    component VerticalGroupHeader: Item {
        id: header
        objectName: "verticalGroupHeader"
        required property var groupObject
        width: root.unifiedCardWidth
        height: 34

        Rectangle {
            id: headerRect
            objectName: "sectionHeader"
            x: root.cellInset
            width: parent.width - 2 * root.cellInset
            height: parent.height
            radius: 8
            color: root.headerFill(header.groupObject)

            MouseArea {
                objectName: "headerSelectArea"
                x: 0
                y: 0
                width: Math.max(0, parent.width - 88)
                height: parent.height
                onClicked: root.selectGroup(header.groupObject)
            }

            Row {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 8
                spacing: 6
                Text {
                    objectName: "groupNameText"
                    width: Math.max(0, parent.width - headerButtons.width - parent.spacing)
                    height: parent.height
                    text: header.groupObject ? header.groupObject.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                HeaderButtons {
                    id: headerButtons
                    anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth
                    height: implicitHeight
                    groupObject: header.groupObject
                }
            }
        }
    }

    component HorizontalGroupHeader: Item {
        id: header
        objectName: "horizontalGroupHeader"
        property var groupObject: null
        width: root.groupToolbarExpanded ? 34 : 0
        height: root.rowCellHeight()
        visible: root.groupToolbarExpanded

        Rectangle {
            objectName: "sectionHeader"
            x: root.cellInset
            y: root.cellInset
            width: 34 - root.cellInset
            height: Math.max(0, parent.height - 2 * root.cellInset)
            radius: 8
            color: root.headerFill(header.groupObject)

            MouseArea {
                objectName: "headerSelectArea"
                x: 0
                y: 66
                width: parent.width
                height: Math.max(0, parent.height - 66)
                onClicked: root.selectGroup(header.groupObject)
            }

            Column {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 6
                HeaderButtons {
                    id: stackedButtons
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: implicitWidth
                    height: implicitHeight
                    stacked: true
                    groupObject: header.groupObject
                }
                Item {
                    width: parent.width
                    height: Math.max(0, parent.height - stackedButtons.height - parent.spacing)
                    // A long name in a short row must not cover the buttons.
                    clip: true
                    Text {
                        objectName: "verticalHeaderText"
                        anchors.fill: parent
                        text: (header.groupObject ? header.groupObject.name : "", root.verticalHeaderText(header.groupObject))
                        color: Theme.textPrimary
                        font.pixelSize: 13
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 13
                    }
                }
            }
        }
    }

    // ---- A group's cells: a column (vertical) or a row's cells area
    // (horizontal), with the placeholders of the positions it has no phone for.

    component GroupCells: Item {
        id: cells
        objectName: horizontal ? "horizontalGroupContent" : "groupColumn"
        required property var groupObject
        property bool horizontal: false
        readonly property var deviceGroup: groupObject
        readonly property real cellHeight: (root.pinnedGroups, root.unifiedCardWidth, root.unifiedAspectRatio,
                                            root.unifiedLandscape, root.unifiedShowControlButtons,
                                            pinnedGroupModel.count, root.rowCellHeight())
        readonly property real totalHeight: root.matrixSpan(root.maxDeviceCount, cellHeight, root.rowSpacing)
        readonly property real totalWidth: root.matrixSpan(root.maxDeviceCount, root.unifiedCardWidth, 0)
        // Position → the cell item standing at it; read when a swap starts.
        property var deviceDelegateMap: ({})
        // Each card's `phoneScreenGrid`: the orientation and nothing else.
        readonly property QtObject sectionViewContext: QtObject {
            objectName: cells.horizontal ? "horizontalSectionViewContext" : "sectionViewContext"
            property bool isLandscape: root.unifiedLandscape
        }

        width: horizontal ? totalWidth : root.unifiedCardWidth
        height: horizontal ? cellHeight : totalHeight

        function slotOf(position) {
            return horizontal ? position * root.unifiedCardWidth + root.cellInset
                              : position * (cellHeight + root.rowSpacing) + root.cellInset
        }

        Repeater {
            model: rowIndexModel
            delegate: Rectangle {
                objectName: "placeholder"
                required property int rowIndex
                x: cells.horizontal ? cells.slotOf(rowIndex) : root.cellInset
                y: cells.horizontal ? root.cellInset : cells.slotOf(rowIndex)
                width: root.unifiedCardWidth - 2 * root.cellInset
                height: cells.cellHeight - 2 * root.cellInset
                radius: 8
                color: Qt.rgba(Theme.surfaceSubtle.r, Theme.surfaceSubtle.g, Theme.surfaceSubtle.b, 0.44)
                border.width: 1
                border.color: Theme.borderDefault
                // The positions the group has no phone for; read from the count,
                // not from the phone list, which a reorder builds afresh for
                // every placeholder.
                visible: !cells.groupObject || rowIndex >= cells.groupObject.deviceCount
                Behavior on x { enabled: cells.horizontal; DragReorderAnimation {} }
                Behavior on y { enabled: !cells.horizontal; DragReorderAnimation {} }
            }
        }

        Repeater {
            model: cells.groupObject ? cells.groupObject : null
            delegate: DeviceCell { registry: cells; horizontal: cells.horizontal }
        }
    }

    component DeviceCell: Item {
        id: cell
        objectName: horizontal ? "horizontalDeviceDelegate" : "verticalDeviceDelegate"
        required property var device
        required property int index
        property Item registry: null
        property bool horizontal: false
        readonly property var group: registry ? registry.groupObject : null
        readonly property Item deviceCardRef: cardLoader.item
        property int dragModelIndex: index
        property int registeredIndex: -1
        property real dragVisualCompensation: 0
        readonly property bool dragging: reorderHandler.active
        readonly property real dragOffset: dragging
                                           ? (horizontal ? reorderHandler.activeTranslation.x
                                                         : reorderHandler.activeTranslation.y) + dragVisualCompensation
                                           : 0
        readonly property real dragOffsetY: horizontal ? 0 : dragOffset
        readonly property real dragOffsetX: horizontal ? dragOffset : 0
        readonly property real slotCoordinate: horizontal ? x : y

        x: horizontal ? (registry ? registry.slotOf(index) : 0) : root.cellInset
        y: horizontal ? root.cellInset : (registry ? registry.slotOf(index) : 0)
        width: root.unifiedCardWidth - 2 * root.cellInset
        height: registry ? registry.cellHeight - 2 * root.cellInset : 0
        z: dragging ? 1000 : 0

        Behavior on x { enabled: cell.horizontal && !cell.dragging; DragReorderAnimation {} }
        Behavior on y { enabled: !cell.horizontal && !cell.dragging; DragReorderAnimation {} }

        function syncDelegateRegistration() {
            const map = registry ? registry.deviceDelegateMap : null
            if (!map)
                return
            if (registeredIndex >= 0 && map[registeredIndex] === cell)
                delete map[registeredIndex]
            map[index] = cell
            registeredIndex = index
        }

        Component.onCompleted: syncDelegateRegistration()
        onIndexChanged: syncDelegateRegistration()
        Component.onDestruction: {
            const map = registry ? registry.deviceDelegateMap : null
            if (map && registeredIndex >= 0 && map[registeredIndex] === cell)
                delete map[registeredIndex]
        }

        // Keeps the dragged card under the pointer while its cell jumps to
        // the slot its phone moved to.
        onSlotCoordinateChanged: {
            if (!dragging)
                return
            dragVisualCompensation -= slotCoordinate - reorderHandler.startDelegate
            reorderHandler.startDelegate = slotCoordinate
        }

        function followDrag() {
            if (!dragging || !CardRules.offers(group, "moveDevice"))
                return
            // Read from the handler: the offset's binding may not have seen
            // this change of the translation yet.
            const translation = reorderHandler.activeTranslation
            const offset = (horizontal ? translation.x : translation.y) + dragVisualCompensation
            let target
            if (horizontal) {
                target = root.horizontalReorderIndexAt(group, dragModelIndex, slotCoordinate + offset + width / 2)
            } else {
                target = root.verticalReorderIndexAt(group, dragModelIndex, slotCoordinate + offset + height / 2,
                                                     registry ? registry.cellHeight : 0)
            }
            if (target >= 0 && target !== dragModelIndex && group.moveDevice(dragModelIndex, target))
                dragModelIndex = target
        }

        Loader {
            id: cardLoader
            objectName: cell.horizontal ? "horizontalDeviceLoader" : "verticalDeviceLoader"
            x: cell.dragOffsetX
            y: cell.dragOffsetY
            width: cell.width
            height: cell.height
            active: cell.horizontal === root.isHorizontal
            asynchronous: true
            opacity: swapOverlay.running && root.swapHiddenGroup === cell.group
                     && (cell.index === root.swapHiddenFromIndex || cell.index === root.swapHiddenToIndex) ? 0 : 1
            sourceComponent: DeviceView {
                device: cell.device
                deviceGroupManager: root.deviceGroupManager
                phoneScreenGrid: cell.registry ? cell.registry.sectionViewContext : null
                controlGroup: cell.group
                transferDialogHost: root.transferDialogHost
                shortcutTargetTracker: root.shortcutTargetTracker
                openOverlayMappingEditor: root.openOverlayMappingEditor
                showControlButtons: root.unifiedShowControlButtons
                controlButtonsWidth: root.controlButtonsWidth
                useHeaderBaseColor: true
                headerBaseColor: root.groupBandColor(cell.group)
                aspectRatio: root.unifiedAspectRatio
                useIndependentLayoutConfig: true
                isLandscapeOverride: root.unifiedLandscape
                bigViewWidthOverride: root.bigViewWidth
                smallMaxSizeOverride: root.smallMaxSize
                smallMaxFpsOverride: root.smallMaxFps
                smallBitRateOverride: root.smallBitRate
                bigMaxSizeOverride: root.bigMaxSize
                bigMaxFpsOverride: root.bigMaxFps
                bigBitRateOverride: root.bigBitRate
                reorderModel: cell.group
                swapHandler: function(fromIndex, toIndex) {
                    return root.swapGroupDeviceWithAnimation(cell.group, cell.registry, fromIndex, toIndex)
                }
                groupDeviceCount: cell.group ? cell.group.deviceCount : 0
                groupColumnCount: 1
                modelIndex: cell.index
                isFirstDevice: cell.index === 0
                groupControlActive: cell.group ? cell.group.groupControlMode === true : false
            }
        }

        // The grip over the free part of the card's title bar.
        Item {
            id: reorderStrip
            objectName: "reorderStrip"
            z: 2000
            x: (cell.deviceCardRef ? cell.deviceCardRef.headerIndexTapWidth + 4 : 0) + cell.dragOffsetX
            y: cell.dragOffsetY
            width: cell.deviceCardRef ? Math.max(0, cell.deviceCardRef.headerDragWidth) : 0
            height: 24

            DragHandler {
                id: reorderHandler
                objectName: cell.horizontal ? "horizontalReorderHandler" : "verticalReorderHandler"
                property real startDelegate: 0
                target: null
                acceptedDevices: PointerDevice.Mouse
                acceptedButtons: Qt.LeftButton
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                cursorShape: active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                onActiveChanged: {
                    if (active) {
                        cell.dragModelIndex = cell.index
                        cell.dragVisualCompensation = 0
                        startDelegate = cell.slotCoordinate
                        root.activeReorderDrags += 1
                    } else {
                        cell.dragVisualCompensation = 0
                        root.activeReorderDrags = Math.max(0, root.activeReorderDrags - 1)
                    }
                }
                onActiveTranslationChanged: cell.followDrag()
            }
        }
    }

    // ---- The group popup: one group's toolbar, next to its header's button.

    Popup {
        id: groupToolbarPopup
        objectName: "groupToolbarPopup"
        property var targetGroup: null
        property Item anchorItem: null
        parent: root.Overlay.overlay
        modal: false
        focus: true
        z: 1
        padding: 0
        width: Math.min(root.width - 24, popupToolbar.implicitWidth)
        height: 34
        closePolicy: Popup.CloseOnEscape
        background: Item {}
        onClosed: {
            targetGroup = null
            anchorItem = null
        }
        onWidthChanged: if (visible) root.placeGroupToolbarPopup()
        onHeightChanged: if (visible) root.placeGroupToolbarPopup()

        contentItem: GroupToolbar {
            id: popupToolbar
            objectName: "groupPopupToolbar"
            readonly property var group: groupToolbarPopup.targetGroup
            expanded: true
            expandedHeight: 34
            fillParentWidth: false
            height: 34
            backgroundColor: Theme.surfaceSubtle
            showTitleSection: false
            titleText: group ? group.name : ""
            deviceCount: group ? group.deviceCount : 0
            groupScreenDimmed: group ? group.isScreenDimmed === true : false
            controlsEnabled: !!group
            orientationButtonText: ""
            showClearAllButton: true
            showAdbCommandsAction: false
            showShareDevicesAction: false
            showSettingsAction: false
            showMacroProfileAction: true
            showRunMacroAction: true
            showStopMacroAction: true
            macroProfileName: (group ? group.deviceCount : 0, root.macroProfileNameForGroup(group))
            showAutomationProfileAction: true
            showRunAutomationAction: true
            showStopAutomationAction: true
            hasAutomationProfileSelection: (group ? group.deviceCount : 0, root.automationProfilePathForGroup(group) !== "")
            automationProfileName: (group ? group.deviceCount : 0, root.automationProfileNameForGroup(group))
            automationRunning: (group ? group.deviceCount : 0, root.hasRunningAutomationForGroup(group))

            Component.onCompleted: root.assignCallbacks(popupToolbar, root.popupToolbarCallbacks())
        }
    }

    // Under the open popup: a press anywhere else only closes it.
    MouseArea {
        id: outsidePressCatcher
        objectName: "popupOutsidePressCatcher"
        parent: root.Overlay.overlay
        anchors.fill: parent
        z: 0
        visible: groupToolbarPopup.visible
        acceptedButtons: Qt.AllButtons
        onPressed: function(mouse) {
            mouse.accepted = true
            groupToolbarPopup.close()
        }
    }

    // ---- Pickers and dialogs

    FilePicker {
        id: generalFilePicker
        objectName: "generalFilePicker"
        title: qsTr("Select File")
        nameFilters: ["所有文件 (*.*)", "文本文件 (*.txt)", "图片文件 (*.jpg *.jpeg *.png *.gif *.bmp)"]
        fileSelectedCallback: function(path) {
            if (root.toolbarActionGroup)
                root.toolbarActionGroup.uploadFile(path)
            else
                root.managerCall("uploadFileToPinnedGroups", path)
        }
    }

    FilePicker {
        id: apkFilePicker
        objectName: "apkFilePicker"
        title: qsTr("Select APK/XAPK File")
        nameFilters: ["Android packages (*.apk *.xapk)"]
        fileSelectedCallback: function(path) {
            if (root.toolbarActionGroup)
                root.toolbarActionGroup.installApk(path)
            else
                root.managerCall("installApkToPinnedGroups", path)
        }
    }

    FilePicker {
        id: autojsFilePicker
        objectName: "autojsFilePicker"
        title: qsTr("Select autojs Script")
        nameFilters: ["autojs files (*.js)"]
        initialFolderProvider: function() { return AppConfig.getAutoJsSavePath() }
        fileSelectedCallback: function(path) {
            if (root.toolbarActionGroup)
                root.toolbarActionGroup.runAutojs(path)
            else
                root.managerCall("runAutojsForPinnedGroups", path)
        }
    }

    KorvanZizoAutomationController {
        id: groupAutomationController
        deviceGroupManager: root.deviceGroupManager
    }

    MultiGroupSettingsDialog {
        id: multiGroupSettingsDialog
        objectName: "multiGroupSettingsDialog"
        readonly property var viewSettings: root.multiGroupViewSettings
        minCardWidth: viewSettings ? viewSettings.minCardWidth : LayoutConstants.smallViewMinWidth
        maxCardWidth: viewSettings ? viewSettings.maxCardWidth : LayoutConstants.smallViewMaxWidth
        cardWidth: viewSettings ? viewSettings.cardWidth : root.unifiedCardWidth
        aspectMode: viewSettings ? viewSettings.aspectMode : root.aspectMode
        showControlButtons: viewSettings ? viewSettings.showControlButtons : root.unifiedShowControlButtons
        smallMaxSize: viewSettings ? viewSettings.smallMaxSize : root.smallMaxSize
        smallMaxFps: viewSettings ? viewSettings.smallMaxFps : root.smallMaxFps
        smallBitRate: viewSettings ? viewSettings.smallBitRate : root.smallBitRate
        bigViewWidth: viewSettings ? viewSettings.bigViewWidth : root.bigViewWidth
        bigMaxSize: viewSettings ? viewSettings.bigMaxSize : root.bigMaxSize
        bigMaxFps: viewSettings ? viewSettings.bigMaxFps : root.bigMaxFps
        bigBitRate: viewSettings ? viewSettings.bigBitRate : root.bigBitRate
        layoutMode: root.layoutMode
        applyScrcpySettings: function(smallSize, smallFps, smallRate, bigSize, bigFps, bigRate, finished) {
            if (root.deviceGroupManager)
                root.deviceGroupManager.applyScrcpySettingsToPinnedGroups(smallSize, smallFps, smallRate,
                                                                         bigSize, bigFps, bigRate)
            if (typeof finished === "function")
                finished()
        }
        restartScrcpySessions: function() {
            if (root.deviceGroupManager)
                root.deviceGroupManager.restartRunningDevicesForPinnedGroups()
        }
        function storeSetting(setter, value) {
            if (viewSettings && typeof viewSettings[setter] === "function")
                viewSettings[setter](value)
        }
        onCardWidthChangedByUser: function(value) { storeSetting("setCardWidth", value) }
        onAspectModeChangedByUser: function(value) { storeSetting("setAspectMode", value) }
        onShowControlButtonsChangedByUser: function(value) { storeSetting("setShowControlButtons", value) }
        onSmallMaxSizeChangedByUser: function(value) { storeSetting("setSmallMaxSize", value) }
        onSmallMaxFpsChangedByUser: function(value) { storeSetting("setSmallMaxFps", value) }
        onSmallBitRateChangedByUser: function(value) { storeSetting("setSmallBitRate", value) }
        onBigViewWidthChangedByUser: function(value) { storeSetting("setBigViewWidth", value) }
        onBigMaxSizeChangedByUser: function(value) { storeSetting("setBigMaxSize", value) }
        onBigMaxFpsChangedByUser: function(value) { storeSetting("setBigMaxFps", value) }
        onBigBitRateChangedByUser: function(value) { storeSetting("setBigBitRate", value) }
    }

    SwapPreviewOverlay {
        id: swapOverlay
        objectName: "swapPreviewOverlay"
        z: 5000
        onAnimationFinished: root.finishSwap()
        // Pictures that never came: the phones change places unanimated.
        onPicturesTimedOut: root.finishSwap()
    }
}
