pragma Singleton
import QtQuick

// The registry of feature-tour targets: controls stand under a key, several
// under one key (one per card); the tour shows the first visible one.
QtObject {
    id: registry

    readonly property string deviceGroupControl: "device.groupControl"
    readonly property string deviceStartMirroring: "device.startMirroring"
    readonly property string deviceBigScreen: "device.bigScreen"
    readonly property string deviceFullScreen: "device.fullScreen"
    readonly property string deviceControlButtons: "device.controlButtons"
    readonly property string deviceRotateScreen: "device.rotateScreen"
    readonly property string groupStartMirroring: "group.startMirroring"
    readonly property string groupStopMirroring: "group.stopMirroring"
    readonly property string groupOrientation: "group.orientation"
    readonly property string groupSettings: "group.settings"

    // Bumped on every change, so that bindings over the lists re-evaluate.
    property int revision: 0
    property var _targets: ({})

    function registerTarget(key, item) {
        if (!key || !item)
            return
        // Controls destroyed without unregistering read as null: drop them.
        const list = (_targets[key] || []).filter(function(entry) { return !!entry })
        if (list.indexOf(item) >= 0)
            return
        list.push(item)
        _targets[key] = list
        ++revision
    }

    function unregisterTarget(key, item) {
        const list = _targets[key]
        if (!list)
            return
        const index = list.indexOf(item)
        if (index < 0)
            return
        list.splice(index, 1)
        if (list.length === 0)
            delete _targets[key]
        ++revision
    }

    function targetsFor(key) {
        return (_targets[key] || []).slice()
    }

    // An item counts as shown when it and every item above it are visible
    // and it has an area in a window.
    function isShown(item) {
        if (!item || !item.visible || item.width <= 0 || item.height <= 0 || !item.Window.window)
            return false
        for (let parent = item.parent; parent; parent = parent.parent) {
            if (!parent.visible)
                return false
        }
        return true
    }

    function visibleTargetFor(key) {
        const list = _targets[key] || []
        for (let i = 0; i < list.length; ++i) {
            if (isShown(list[i]))
                return list[i]
        }
        return null
    }
}
