import QtQuick

// A group shared with this user, as far as its settings go: the viewer's own
// layout and stream values with the adjustments the shared group makes on a
// write, a restart of its running streams, and no push to phones.
QtObject {
    property bool showControlButtons: true
    property real aspectRatio: 16 / 9
    property int layoutMode: 0
    property int cellWidth: 220
    property int devicesPerRow: 2
    property int bigViewWidth: 300
    property int maxSize: 720
    property int maxFPS: 30
    property int bitRate: 4000000
    property int maxSizeBigView: 720
    property int maxFPSBigView: 30
    property int bitRateBigView: 4000000
    property int keyframeInterval: 5
    property int restarts: 0

    // Kept: 1, 2, 5 and 10; every other interval becomes 5.
    onKeyframeIntervalChanged: if ([1, 2, 5, 10].indexOf(keyframeInterval) < 0) keyframeInterval = 5
    onLayoutModeChanged: if (layoutMode !== 0 && layoutMode !== 1) layoutMode = layoutMode > 0 ? 1 : 0
    onDevicesPerRowChanged: if (devicesPerRow < 2 || devicesPerRow > 10)
                                devicesPerRow = Math.min(10, Math.max(2, devicesPerRow))

    function restartRunningDevicesScrcpySessions() { ++restarts }
}
