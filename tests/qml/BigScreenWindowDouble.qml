import QtQuick

// A big-screen window as the opening card sees it: the context the card
// assigns, and at every showing what the window and the phone then held.
QtObject {
    property var device: null
    property var deviceGroupManager: null
    property var controlGroup: null
    property var transferDialogHost: null
    property var shortcutTargetTracker: null
    property var openOverlayMappingEditor: null
    property var hostWindow: null
    property var sourceView: null
    property var beforeExitBigViewHandler: null
    property bool isFirstDevice: false
    property bool showControlButtons: true
    property bool useIndependentLayoutConfig: false
    property int controlButtonsWidth: 0
    property real aspectRatio: 0
    property bool isLandscape: false
    property int bigViewWidth: 0
    property int bigMaxSize: 0
    property int bigMaxFps: 0
    property int bigBitRate: 0

    property var shows: []

    function showForBigScreen() {
        const params = device ? device.serverParamsBigView : null
        shows = shows.concat([{
            device: device, sourceView: sourceView, hostWindow: hostWindow, phoneInBigView: !!device && device.isBigView,
            phoneBigMaxSize: params ? params.maxSize : -1, isLandscape: isLandscape, bigViewWidth: bigViewWidth,
            bigMaxSize: bigMaxSize, bigMaxFps: bigMaxFps, bigBitRate: bigBitRate,
            useIndependentLayoutConfig: useIndependentLayoutConfig, isFirstDevice: isFirstDevice,
            controlButtonsWidth: controlButtonsWidth, aspectRatio: aspectRatio,
            handlerIsFunction: typeof beforeExitBigViewHandler === "function"
        }])
    }
}
