import QtQuick
import QtTest
import Korvan 1.0

TestCase {
    name: "GamepadManager"

    function test_listsTheVirtualPad() {
        verify(GlobalGamepadManager.beginSession())
        GlobalGamepadManager.refreshConnectedGamepads()
        tryCompare(GlobalGamepadManager, "gamepadCount", 1, 10000)
        verify(GlobalGamepadManager.hasGamepad)
        const pad = GlobalGamepadManager.gamepadList[0]
        compare(pad.name, "Korvan Test Pad")
        compare(pad.index, 0)
        verify(pad.bindingKey.startsWith("sdl:"), pad.bindingKey)
        verify(pad.bindingKey.endsWith(":1209:4b56:Korvan Test Pad"), pad.bindingKey)
        GlobalGamepadManager.endSession()
    }

    function test_adapterIsTheProcessAdapter() {
        compare(GlobalGamepadInputAdapter.selectedGamepadId, -1)
        GlobalGamepadInputAdapter.inspectorVisible = true
        verify(GlobalGamepadInputAdapter.inspectorVisible)
        GlobalGamepadInputAdapter.inspectorVisible = false
    }
}
