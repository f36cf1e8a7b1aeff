import QtQuick
import QtTest

// A phone as the interface reaches it: a property write goes to its setter,
// invokables with default arguments, and the Controller read as null
// without a control connection.
TestCase {
    name: "DeviceInterfaceQml"

    SignalSpy {
        id: audioChanged
        target: phone
        signalName: "isAudioEnabledChanged"
    }
    SignalSpy {
        id: bindingChanged
        target: phone
        signalName: "selectedGamepadBindingChanged"
    }

    function test_propertiesAndInvokables() {
        compare(phone.controller, null)
        compare(phone.adbConnectionSerial, "R58M30QML")

        const before = phone.isAudioEnabled
        phone.isAudioEnabled = !before
        compare(phone.isAudioEnabled, !before)
        compare(audioChanged.count, 1)
        compare(phone.serverParamsSmallView.audio, !before)

        phone.setSelectedGamepadBinding(3)
        compare(phone.selectedGamepadId, 3)
        compare(phone.selectedGamepadName, "")
        compare(phone.selectedGamepadKey, "")
        verify(bindingChanged.count >= 1)

        if (typeof phone.stopCurrentAutomationProfile === "function") {
            phone.stopCurrentAutomationProfile()
            compare(phone.automationRunning, false)
        }

        compare(phone.autojs.isRunning, false)
        compare(phone.deviceGroup, null)
        compare(phone.navigationMapOverlayState, null)
    }

    function test_filesWithoutConnection() {
        let answer = null
        function take(files, path) { answer = [files.length, path] }
        phone.fileListReady.connect(take)
        phone.listFiles("/sdcard")
        phone.fileListReady.disconnect(take)
        compare(answer, [0, "/sdcard"])
    }
}
