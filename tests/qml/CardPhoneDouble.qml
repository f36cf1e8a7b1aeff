import QtQuick

// A phone as the card's control column, choosers, Zizo runs and message
// panel see it: every action is recorded; the state members and signals are
// those of a phone of this computer. Set `sharedGroup` for a phone of a
// received shared group.
QtObject {
    id: phone

    required property CallLog log
    property bool running: true
    property bool isBigView: false
    property var controller: null
    property string adbConnectionSerial: "card-phone-1"
    property string nickname: ""
    property var deviceInfo: ({ manufacturer: "", model: "" })
    property var currentKeyMappingProfile: null
    property var sharedGroup: null

    property bool isScreenShotting: false
    property QtObject videoRecorder: QtObject { property bool isRecording: false }
    property QtObject autojs: QtObject { property bool isRunning: false }
    property bool isAudioEnabled: false
    property bool isScreenDimmed: false

    property string currentAutomationProfilePath: ""
    property string currentAutomationProfileName: ""
    property bool automationRunning: false

    property bool adbRootWarningPending: false
    property bool adbRootRecoveryRunning: false

    signal deviceMessage(string message, string type, int timeout)
    signal deviceActionMessage(string message, string type, int timeout, string actionText, string folderPath)
    signal automationRunNodeFinished(var detail)
    signal automationRunFinished(var result)
    signal automationProfileRunRequested()

    function home() { log.add("home", arguments) }
    function showTaskList() { log.add("showTaskList", arguments) }
    function back() { log.add("back", arguments) }
    function swipeUp() { log.add("swipeUp", arguments) }
    function swipeDown() { log.add("swipeDown", arguments) }
    function swipeLeft() { log.add("swipeLeft", arguments) }
    function swipeRight() { log.add("swipeRight", arguments) }
    function rotateScreen() { log.add("rotateScreen", arguments) }
    function takeScreenshot() { log.add("takeScreenshot", arguments) }
    function startRecord() { log.add("startRecord", arguments) }
    function stopRecord() { log.add("stopRecord", arguments) }
    function volumeUp() { log.add("volumeUp", arguments) }
    function volumeDown() { log.add("volumeDown", arguments) }
    function listFiles() { log.add("listFiles", arguments) }
    function pullFile() { log.add("pullFile", arguments) }
    function uploadFile() { log.add("uploadFile", arguments) }
    function runAutojs() { log.add("runAutojs", arguments) }
    function stopAutojs() { log.add("stopAutojs", arguments) }
    function sleep() { log.add("sleep", arguments) }
    function setEnableAudio(enabled) {
        log.add("setEnableAudio", arguments)
        isAudioEnabled = enabled
    }
    function reboot() { log.add("reboot", arguments) }
    function installAPK() { log.add("installAPK", arguments) }
    function dimScreen() { log.add("dimScreen", arguments) }
    function restoreScreenBrightness() { log.add("restoreScreenBrightness", arguments) }
    function shutdown() { log.add("shutdown", arguments) }
    function setShowSize(size) {}
    function setFrameSize(size) {}
    function openLocalFolder() { log.add("openLocalFolder", arguments) }
    function runCurrentAutomationProfile() { log.add("runCurrentAutomationProfile", arguments) }
    function stopCurrentAutomationProfile() { log.add("stopCurrentAutomationProfile", arguments) }
    function disableAdbRootAndReconnect() { log.add("disableAdbRootAndReconnect", arguments) }
    function continueWithAdbRoot() { log.add("continueWithAdbRoot", arguments) }
}
