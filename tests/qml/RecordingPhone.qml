import QtQuick

// A phone as the input area sees it, recording what macro recording gets and
// holding the Release Mouse values that its views share.
QtObject {
    required property CallLog log
    property bool running: true
    property bool isBigView: false
    property var controller: null
    property var qtInputAdapter: null
    property var currentKeyMappingProfile: null
    property string adbConnectionSerial: "phone-1"

    property bool mouseLookReleaseModeEnabled: false
    property bool mouseLookRuntimeEnabled: true
    property var mouseLookReleaseArmedKeys: ({})
    property string mouseLookPendingRenableKey: ""
    signal mouseLookReleaseStateChanged()

    function recordLocalMouseEvent() { log.add("device.recordLocalMouseEvent", arguments) }
    function recordLocalPinchEvent() { log.add("device.recordLocalPinchEvent", arguments) }
    function recordLocalKeyEvent() { log.add("device.recordLocalKeyEvent", arguments) }
    function setShowSize(size) { log.add("device.setShowSize", [size.width, size.height]) }

    function setMouseLookReleaseState(releaseMode, runtime, armedKeys, pendingKey) {
        const armed = JSON.stringify(armedKeys || {})
        if (releaseMode === mouseLookReleaseModeEnabled && runtime === mouseLookRuntimeEnabled
                && armed === JSON.stringify(mouseLookReleaseArmedKeys) && pendingKey === mouseLookPendingRenableKey)
            return
        mouseLookReleaseModeEnabled = releaseMode
        mouseLookRuntimeEnabled = runtime
        mouseLookReleaseArmedKeys = JSON.parse(armed)
        mouseLookPendingRenableKey = pendingKey
        mouseLookReleaseStateChanged()
    }
}
