import QtQuick

// Two cards trading places: a still of each card, laid over it, flies to
// the other's top-left corner; then `animationFinished` lets the owner make
// the real exchange while the stills still cover both places. The overlay
// changes no model.
Item {
    id: overlay

    property bool running: false
    property int fromIndex: -1
    property int toIndex: -1
    property int duration: 220
    // A swap whose stills have not both arrived within this time is given
    // up (`reset()` and `picturesTimedOut`), so the owner is never left
    // with hidden cards.
    property int pictureTimeoutMs: 1000
    // True from an accepted `startSwap` until the second still arrives.
    readonly property bool picturesPending: pendingPictures > 0

    property int pendingPictures: 0
    // Grabs of a swap given up still arrive later; only the current one counts.
    property int swapSerial: 0
    property point fromPoint: Qt.point(0, 0)
    property point toPoint: Qt.point(0, 0)

    signal animationFinished(int fromIndex, int toIndex)
    signal picturesTimedOut(int fromIndex, int toIndex)

    anchors.fill: parent
    visible: running

    function startSwap(fromItem, toItem, nextFromIndex, nextToIndex) {
        // A second swap while the first one's stills are pending would
        // overwrite its positions and pictures: refused like a running one.
        if (running || picturesPending || !fromItem || !toItem)
            return false
        fromPoint = fromItem.mapToItem(overlay, 0, 0)
        toPoint = toItem.mapToItem(overlay, 0, 0)
        fromIndex = nextFromIndex
        toIndex = nextToIndex
        place(swapFromPreview, fromPoint, fromItem)
        place(swapToPreview, toPoint, toItem)
        pendingPictures = 2
        swapSerial += 1
        const serial = swapSerial
        pictureTimeout.restart()
        const grabbing = [[fromItem, swapFromPreview], [toItem, swapToPreview]]
        for (const pair of grabbing) {
            const preview = pair[1]
            const asked = pair[0].grabToImage(function(result) {
                if (serial !== overlay.swapSerial || overlay.pendingPictures <= 0)
                    return
                preview.source = result.url
                preview.visible = true
                overlay.pictureArrived()
            })
            if (!asked) {
                // An item outside a shown scene cannot be pictured at all.
                pictureTimeout.stop()
                reset()
                return false
            }
        }
        return true
    }

    function place(preview, point, item) {
        preview.visible = false
        preview.source = ""
        preview.x = point.x
        preview.y = point.y
        preview.width = item.width
        preview.height = item.height
    }

    function pictureArrived() {
        pendingPictures -= 1
        if (pendingPictures > 0)
            return
        pictureTimeout.stop()
        running = true
        fromX.from = fromPoint.x
        fromX.to = toPoint.x
        fromY.from = fromPoint.y
        fromY.to = toPoint.y
        toX.from = toPoint.x
        toX.to = fromPoint.x
        toY.from = toPoint.y
        toY.to = fromPoint.y
        swapAnimation.start()
    }

    function reset() {
        pictureTimeout.stop()
        swapAnimation.stop()
        swapFromPreview.visible = false
        swapToPreview.visible = false
        swapFromPreview.source = ""
        swapToPreview.source = ""
        pendingPictures = 0
        fromIndex = -1
        toIndex = -1
        running = false
    }

    Image {
        id: swapFromPreview
        objectName: "swapFromPreview"
        visible: false
        z: 1
        fillMode: Image.Stretch
        smooth: true
        mipmap: true
    }

    Image {
        id: swapToPreview
        objectName: "swapToPreview"
        visible: false
        z: 1
        fillMode: Image.Stretch
        smooth: true
        mipmap: true
    }

    ParallelAnimation {
        id: swapAnimation
        NumberAnimation { id: fromX; target: swapFromPreview; property: "x"; duration: overlay.duration; easing.type: Easing.InOutCubic }
        NumberAnimation { id: fromY; target: swapFromPreview; property: "y"; duration: overlay.duration; easing.type: Easing.InOutCubic }
        NumberAnimation { id: toX; target: swapToPreview; property: "x"; duration: overlay.duration; easing.type: Easing.InOutCubic }
        NumberAnimation { id: toY; target: swapToPreview; property: "y"; duration: overlay.duration; easing.type: Easing.InOutCubic }
        onFinished: {
            overlay.animationFinished(overlay.fromIndex, overlay.toIndex)
            Qt.callLater(overlay.reset)
        }
    }

    Timer {
        id: pictureTimeout
        interval: overlay.pictureTimeoutMs
        onTriggered: {
            const from = overlay.fromIndex
            const to = overlay.toIndex
            overlay.reset()
            overlay.picturesTimedOut(from, to)
        }
    }
}
