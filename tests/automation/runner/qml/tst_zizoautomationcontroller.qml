import QtQuick
import QtTest
import Korvan 1.0

TestCase {
    name: "ZizoAutomationControllerQml"

    KorvanZizoAutomationController {
        id: unbound
    }

    KorvanZizoAutomationController {
        id: controller
        deviceGroupManager: phoneManager
    }

    function test_listsThePhonesOfItsManager() {
        compare(controller.deviceSerials(), ["S1"])
        compare(controller.deviceDisplayNames(), ["S1"])
        compare(controller.deviceGroupManager, phoneManager)
    }

    function test_unboundControllerListsNothing() {
        compare(unbound.deviceSerials(), [])
        compare(unbound.deviceGroupManager, null)
    }

    function test_unknownPhoneAnswersAtOnce() {
        const spy = Qt.createQmlObject("import QtTest; SignalSpy { signalName: \"profileRunFinished\" }", this)
        spy.target = controller
        controller.runProfileAsync("nope", "/absent/profile.json")
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0].success, false)
        spy.destroy()
    }
}
