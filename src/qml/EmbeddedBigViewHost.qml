import QtQuick
import "DeviceViewRules.js" as CardRules

// The main window's embedded big views: one overlay per phone, in entry
// order, the active one on top. Positions are kept per serial while the
// window lives. The overlay itself is `overlayComponent`.
Item {
    id: host

    property Component overlayComponent: null
    property var deviceGroupManager: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null

    property var entries: []
    property string activeSerial: ""
    property var keptPositions: ({})

    readonly property int keepDelayMs: 120

    z: 2000
    visible: entries.length > 0

    function _serialOf(device) {
        if (!device)
            return ""
        const serial = device.adbConnectionSerial
        return serial === undefined || serial === null ? "" : String(serial)
    }

    function _indexOf(serial) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].serial === serial)
                return i
        }
        return -1
    }

    function _setRedirected(context, flag) {
        const view = context ? context.sourceView : null
        if (CardRules.has(view, "messageRedirectedToEmbeddedBigView"))
            view.messageRedirectedToEmbeddedBigView = flag
    }

    function _removeAt(index) {
        const copy = entries.slice()
        copy.splice(index, 1)
        entries = copy
    }

    function open(device, context) {
        const serial = _serialOf(device)
        if (serial === "")
            return false
        const existing = _indexOf(serial)
        if (existing >= 0) {
            _setRedirected(entries[existing].context, false)
            _removeAt(existing)
        }
        const entryContext = context || ({})
        entries = entries.concat([{ device: device, serial: serial, context: entryContext }])
        _setRedirected(entryContext, true)
        activeSerial = serial
        return true
    }

    function close(serial) {
        const index = _indexOf(serial)
        if (index < 0)
            return
        const entry = entries[index]
        _removeAt(index)
        _setRedirected(entry.context, false)
        if (CardRules.offers(entry.device, "setIsBigView"))
            entry.device.setIsBigView(false)
        if (activeSerial === serial)
            activeSerial = entries.length > 0 ? entries[entries.length - 1].serial : ""
    }

    function activate(serial) {
        if (_indexOf(serial) >= 0)
            activeSerial = serial
    }

    // A phone about to go: its entry leaves without touching the phone.
    function dropDevice(device) {
        const index = _indexOf(_serialOf(device))
        if (index < 0)
            return
        const serial = entries[index].serial
        _removeAt(index)
        if (activeSerial === serial)
            activeSerial = entries.length > 0 ? entries[entries.length - 1].serial : ""
    }

    function clampedPosition(x, y, overlayWidth, overlayHeight) {
        return Qt.point(Math.min(Math.max(0, x), Math.max(0, host.width - overlayWidth)),
                        Math.min(Math.max(0, y), Math.max(0, host.height - overlayHeight)))
    }

    function initialPosition(serial, index, overlayWidth, overlayHeight) {
        const kept = keptPositions[serial]
        if (kept)
            return clampedPosition(kept.x, kept.y, overlayWidth, overlayHeight)
        return clampedPosition(Math.max(12, (host.width - overlayWidth) / 2 + 24 * index),
                               Math.max(12, (host.height - overlayHeight) / 2 + 24 * index),
                               overlayWidth, overlayHeight)
    }

    function keepPosition(serial, x, y) {
        const copy = Object.assign({}, keptPositions)
        copy[serial] = { x: x, y: y }
        keptPositions = copy
    }

    Connections {
        target: host.deviceGroupManager
        ignoreUnknownSignals: true
        function onDeviceAboutToBeDeleted(device) { host.dropDevice(device) }
    }

    Repeater {
        model: host.entries
        delegate: Loader {
            id: slot
            required property var modelData
            required property int index
            readonly property var entryContext: modelData.context
            readonly property var contextGroup: entryContext.controlGroup || null
            readonly property var sourceView: entryContext.sourceView || null
            readonly property bool independent: !!sourceView && sourceView.useIndependentLayoutConfig === true
            property bool placed: false

            function valueOr(object, name, fallback) {
                return CardRules.has(object, name) ? object[name] : fallback
            }
            function bindIfPresent(name, compute) {
                if (item && name in item)
                    item[name] = Qt.binding(compute)
            }

            sourceComponent: host.overlayComponent
            z: host.activeSerial === modelData.serial ? 1000 + index : index

            onLoaded: {
                const c = entryContext
                bindIfPresent("device", function() { return slot.modelData.device })
                bindIfPresent("deviceGroupManager", function() { return slot.valueOr(c, "deviceGroupManager", host.deviceGroupManager) })
                bindIfPresent("controlGroup", function() { return slot.valueOr(c, "controlGroup", null) })
                bindIfPresent("transferDialogHost", function() { return slot.valueOr(c, "transferDialogHost", host.transferDialogHost) })
                bindIfPresent("shortcutTargetTracker", function() { return slot.valueOr(c, "shortcutTargetTracker", host.shortcutTargetTracker) })
                bindIfPresent("openOverlayMappingEditor", function() { return slot.valueOr(c, "openOverlayMappingEditor", host.openOverlayMappingEditor) })
                bindIfPresent("controlButtonsWidth", function() { return slot.valueOr(c, "controlButtonsWidth", Theme.controlButtonsWidth) })
                bindIfPresent("aspectRatio", function() { return slot.valueOr(c, "aspectRatio", 16 / 9) })
                bindIfPresent("isFirstDevice", function() { return slot.valueOr(c, "isFirstDevice", false) })
                bindIfPresent("showControlButtons", function() { return slot.valueOr(c, "showControlButtons", true) })
                bindIfPresent("toolTipContainer", function() { return toolTipLayer })
                bindIfPresent("bigViewWidth", function() {
                    if (slot.independent)
                        return slot.sourceView.bigViewWidthOverride
                    return slot.valueOr(slot.contextGroup, "bigViewWidth", slot.valueOr(c, "bigViewWidth", 300))
                })
                bindIfPresent("isLandscape", function() {
                    if (slot.independent)
                        return slot.sourceView.isLandscapeOverride
                    if (CardRules.has(slot.contextGroup, "orientation"))
                        return slot.contextGroup.orientation === c.landscapeValue
                    return slot.valueOr(c, "isLandscape", false)
                })
                bindIfPresent("bigMaxSize", function() {
                    return slot.independent ? slot.sourceView.bigMaxSizeOverride
                                            : slot.valueOr(c, "bigMaxSizeOverride", slot.valueOr(c, "bigMaxSize", 720))
                })
                bindIfPresent("bigMaxFps", function() {
                    return slot.independent ? slot.sourceView.bigMaxFpsOverride
                                            : slot.valueOr(c, "bigMaxFpsOverride", slot.valueOr(c, "bigMaxFps", 30))
                })
                bindIfPresent("bigBitRate", function() {
                    return slot.independent ? slot.sourceView.bigBitRateOverride
                                            : slot.valueOr(c, "bigBitRateOverride", slot.valueOr(c, "bigBitRate", 2000000))
                })
                bindIfPresent("groupControlActive", function() {
                    return slot.valueOr(slot.contextGroup, "groupControlMode",
                                        slot.valueOr(slot.contextGroup, "groupControlActive", false))
                })
                placeTimer.start()
            }

            // Placed once the overlay has its size, after its creation completes.
            Timer {
                id: placeTimer
                interval: 0
                onTriggered: slot.place()
            }

            function place() {
                if (!item)
                    return
                const at = host.initialPosition(modelData.serial, index, item.width, item.height)
                item.x = at.x
                item.y = at.y
                placed = true
            }

            Timer {
                id: keepTimer
                interval: host.keepDelayMs
                onTriggered: if (slot.item) host.keepPosition(slot.modelData.serial, slot.item.x, slot.item.y)
            }

            Connections {
                target: slot.item
                ignoreUnknownSignals: true
                function onCloseRequested() { host.close(slot.modelData.serial) }
                function onActivateRequested() { host.activate(slot.modelData.serial) }
                function onXChanged() { if (slot.placed) keepTimer.restart() }
                function onYChanged() { if (slot.placed) keepTimer.restart() }
                function onWidthChanged() { if (slot.placed) slot.clampItem() }
                function onHeightChanged() { if (slot.placed) slot.clampItem() }
            }

            function clampItem() {
                const at = host.clampedPosition(item.x, item.y, item.width, item.height)
                item.x = at.x
                item.y = at.y
            }

            Component.onDestruction: {
                if (placed && item)
                    host.keepPosition(modelData.serial, item.x, item.y)
            }
        }
    }

    Item {
        id: toolTipLayer
        objectName: "embeddedToolTipLayer"
        anchors.fill: parent
        z: 100000
    }
}
