import QtQuick

// A phone of a received shared group, with only the members such a phone
// has: no input adapter, no stream parameters, no Mouse Look release state.
QtObject {
    required property CallLog log
    property bool running: true
    property bool isBigView: false
    property var controller: null
    property int indexInGroup: 0
    property string nickname: ""
    property string adbConnectionSerial: "remote-1"
    property string deviceSerial: "remote-1"
    property var sharedGroup: null
    property var currentKeyMappingProfile: null
    property var currentMacroProfile: null
    property bool isMacroPlaying: false

    signal clearVideoFrameRequested()
    signal deviceMessage(string message, string type, int timeout)

    function setIsBigView(isBig) {
        log.add("device.setIsBigView", arguments)
        isBigView = isBig
    }
    function startScrcpySession() { log.add("device.startScrcpySession", arguments) }
    function stopScrcpySession() { log.add("device.stopScrcpySession", arguments) }
    function setShowSize(size) { log.add("device.setShowSize", [size.width, size.height]) }
    function setFrameSize(size) { log.add("device.setFrameSize", [size.width, size.height]) }
    function recordLocalMouseEvent() { log.add("device.recordLocalMouseEvent", arguments) }
    function recordLocalPinchEvent() { log.add("device.recordLocalPinchEvent", arguments) }
    function recordLocalKeyEvent() { log.add("device.recordLocalKeyEvent", arguments) }
    function playCurrentMacro() { log.add("device.playCurrentMacro", arguments) }
    function stopCurrentMacro() { log.add("device.stopCurrentMacro", arguments) }
    function openLocalFolder() { log.add("device.openLocalFolder", arguments) }
}
