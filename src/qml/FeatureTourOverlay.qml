import QtQuick
import QtQuick.Layouts

// The feature tour "deviceBasicsV1": dims the window, leaves the current
// step's control clear with a frame around it and explains it in a bubble.
// Steps whose control is not shown are passed over. Finishing or skipping
// marks the tour as seen.
Item {
    id: tour

    readonly property string doneKey: "featureTour/deviceBasicsV1"
    readonly property var steps: [
        { key: FeatureTourTargets.groupStartMirroring, title: qsTr("Start Mirroring"),
          text: qsTr("Start mirroring every phone of the group at once.") },
        { key: FeatureTourTargets.groupStopMirroring, title: qsTr("Stop Mirroring"),
          text: qsTr("Stop mirroring every phone of the group.") },
        { key: FeatureTourTargets.groupOrientation, title: qsTr("Orientation"),
          text: qsTr("Show the group's phones upright or sideways.") },
        { key: FeatureTourTargets.groupSettings, title: qsTr("Group Settings"),
          text: qsTr("Size, frame rate and quality of the group's screens.") },
        { key: FeatureTourTargets.deviceStartMirroring, title: qsTr("Mirror This Phone"),
          text: qsTr("Start or stop mirroring this phone alone.") },
        { key: FeatureTourTargets.deviceControlButtons, title: qsTr("Control Buttons"),
          text: qsTr("Back, home, recent apps and the phone's other actions.") },
        { key: FeatureTourTargets.deviceBigScreen, title: qsTr("Big Screen"),
          text: qsTr("Open this phone in a larger view.") },
        { key: FeatureTourTargets.deviceFullScreen, title: qsTr("Full Screen"),
          text: qsTr("Show this phone on the whole screen.") },
        { key: FeatureTourTargets.deviceRotateScreen, title: qsTr("Rotate"),
          text: qsTr("Turn the phone's screen.") },
        { key: FeatureTourTargets.deviceGroupControl, title: qsTr("Group Control"),
          text: qsTr("Replay what you do on this phone on every phone of the group.") }
    ]

    property int stepIndex: -1
    readonly property bool running: stepIndex >= 0
    readonly property var currentStep: running ? steps[stepIndex] : null
    readonly property Item currentTarget: running ? _targetOf(stepIndex) : null
    // Where the target lies in this item, kept fresh while the tour shows.
    property rect highlightRect: Qt.rect(0, 0, 0, 0)
    property var settings: AppConfig

    signal finished()

    visible: running
    z: 50000

    function isDone() {
        return settings.getAppSetting(doneKey, "false") === "true"
    }

    function _targetOf(index) {
        FeatureTourTargets.revision // re-evaluated as controls come and go
        return index >= 0 && index < steps.length ? FeatureTourTargets.visibleTargetFor(steps[index].key) : null
    }

    function _nextShown(from, direction) {
        for (let i = from; i >= 0 && i < steps.length; i += direction) {
            if (_targetOf(i))
                return i
        }
        return -1
    }

    // Starts at the first step with a shown control; false when there is none.
    function start() {
        const first = _nextShown(0, 1)
        if (first < 0)
            return false
        stepIndex = first
        _updateHighlight()
        return true
    }

    function next() {
        const following = _nextShown(stepIndex + 1, 1)
        if (following < 0) {
            finish()
            return
        }
        stepIndex = following
        _updateHighlight()
    }

    function back() {
        const previous = _nextShown(stepIndex - 1, -1)
        if (previous >= 0) {
            stepIndex = previous
            _updateHighlight()
        }
    }

    function finish() {
        stepIndex = -1
        settings.setAppSetting(doneKey, "true")
        finished()
    }

    readonly property bool hasPrevious: running && _nextShown(stepIndex - 1, -1) >= 0
    readonly property bool hasNext: running && _nextShown(stepIndex + 1, 1) >= 0

    function _updateHighlight() {
        const target = currentTarget
        if (!target) {
            highlightRect = Qt.rect(0, 0, 0, 0)
            return
        }
        const corner = target.mapToItem(tour, 0, 0)
        highlightRect = Qt.rect(corner.x - 4, corner.y - 4, target.width + 8, target.height + 8)
    }

    onCurrentTargetChanged: {
        if (running && !currentTarget)
            next()
        else
            _updateHighlight()
    }
    onWidthChanged: _updateHighlight()
    onHeightChanged: _updateHighlight()

    // The dimmed area around the highlight; clicks on it do nothing.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: function(wheel) { wheel.accepted = true } }
    Rectangle { x: 0; y: 0; width: parent.width; height: Math.max(0, tour.highlightRect.y); color: Theme.surfaceOverlay }
    Rectangle {
        x: 0; y: tour.highlightRect.y + tour.highlightRect.height
        width: parent.width; height: Math.max(0, parent.height - y); color: Theme.surfaceOverlay
    }
    Rectangle {
        x: 0; y: tour.highlightRect.y
        width: Math.max(0, tour.highlightRect.x); height: tour.highlightRect.height; color: Theme.surfaceOverlay
    }
    Rectangle {
        x: tour.highlightRect.x + tour.highlightRect.width; y: tour.highlightRect.y
        width: Math.max(0, parent.width - x); height: tour.highlightRect.height; color: Theme.surfaceOverlay
    }
    Rectangle {
        objectName: "tourHighlight"
        x: tour.highlightRect.x; y: tour.highlightRect.y
        width: tour.highlightRect.width; height: tour.highlightRect.height
        color: "transparent"
        radius: 6
        border.width: 2
        border.color: Theme.accentPrimary
    }

    Rectangle {
        id: bubble
        objectName: "tourBubble"
        readonly property real below: tour.highlightRect.y + tour.highlightRect.height + 10
        width: 320
        height: bubbleColumn.implicitHeight + 24
        x: Math.max(8, Math.min(tour.width - width - 8, tour.highlightRect.x))
        y: below + height <= tour.height - 8 ? below : Math.max(8, tour.highlightRect.y - height - 10)
        radius: 10
        color: Theme.surfacePanel
        border.width: 1
        border.color: Theme.borderAccent

        ColumnLayout {
            id: bubbleColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            Text {
                objectName: "tourTitle"
                text: tour.currentStep ? tour.currentStep.title : ""
                color: Theme.accentPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }
            Text {
                objectName: "tourText"
                Layout.fillWidth: true
                text: tour.currentStep ? tour.currentStep.text : ""
                color: Theme.textPrimary
                font.pixelSize: Theme.contentFont
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                KVButton {
                    objectName: "tourSkipButton"
                    text: qsTr("Skip")
                    minWidth: 60
                    onClicked: tour.finish()
                }
                Item { Layout.fillWidth: true }
                KVButton {
                    objectName: "tourBackButton"
                    text: qsTr("Back")
                    minWidth: 60
                    enabled: tour.hasPrevious
                    onClicked: tour.back()
                }
                KVButton {
                    objectName: "tourNextButton"
                    text: tour.hasNext ? qsTr("Next") : qsTr("Done")
                    minWidth: 60
                    visualStyle: "dialogPrimary"
                    onClicked: tour.next()
                }
            }
        }
    }
}
