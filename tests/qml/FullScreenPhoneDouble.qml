import QtQuick

// A phone of this computer as the full-screen window's title bar, message
// toast, choosers and layers see it: every action recorded, every state
// member settable. Set `sharedGroup` for a phone of a received shared group.
RecordingPhone {
    property string nickname: ""
    property int indexInGroup: 0
    property var deviceGroup: null
    property var sharedGroup: null
    property var serverParamsBigView: null
    property var currentMacroProfile: null
    property bool isMacroPlaying: false
    property string currentAutomationProfilePath: ""
    property string currentAutomationProfileName: ""
    property bool automationRunning: false
    property int selectedGamepadMode: 0
    property var navigationMapOverlayState: null
    property bool adbRootWarningPending: false

    signal deviceMessage(string message, string type, int timeout)
    signal deviceActionMessage(string message, string type, int timeout, string actionText, string folderPath)
    signal automationProfileRunRequested()

    function setIsBigView(isBig) {
        log.add("device.setIsBigView", arguments)
        isBigView = isBig
    }
    function setFrameSize(size) {}
    // The big-view size the session would start with.
    function startScrcpySession() {
        log.add("device.startScrcpySession", [serverParamsBigView ? serverParamsBigView.maxSize : -1])
    }
    function stopScrcpySession() { log.add("device.stopScrcpySession", arguments) }
    function playCurrentMacro() { log.add("device.playCurrentMacro", arguments) }
    function stopCurrentMacro() { log.add("device.stopCurrentMacro", arguments) }
    function runCurrentAutomationProfile() { log.add("device.runCurrentAutomationProfile", arguments) }
    function stopCurrentAutomationProfile() { log.add("device.stopCurrentAutomationProfile", arguments) }
    function openLocalFolder() { log.add("device.openLocalFolder", arguments) }
}
