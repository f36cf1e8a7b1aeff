import QtQuick
import QtTest
import Korvan 1.0

TestCase {
    name: "GamepadEnums"

    function test_enumerators_data() {
        return [
            { tag: "LeftTrigger", value: GamepadEnums.LeftTrigger, expected: 4 },
            { tag: "South", value: GamepadEnums.South, expected: 0 },
            { tag: "DpadRight", value: GamepadEnums.DpadRight, expected: 14 },
            { tag: "UnknownButton", value: GamepadEnums.UnknownButton, expected: -1 },
            { tag: "RightY", value: GamepadEnums.RightY, expected: 3 },
            { tag: "LeftStickSource", value: GamepadEnums.LeftStickSource, expected: 0 },
            { tag: "RightStickSource", value: GamepadEnums.RightStickSource, expected: 1 },
            { tag: "RotationVectorMotion", value: GamepadEnums.RotationVectorMotion, expected: 2 },
            { tag: "MotionInput", value: GamepadEnums.MotionInput, expected: 3 }
        ]
    }
    function test_enumerators(data) {
        compare(data.value, data.expected)
    }

    function test_notCreatable() {
        let message = ""
        try {
            Qt.createQmlObject("import Korvan 1.0\nGamepadEnums {}", this)
        } catch (error) {
            message = error.qmlErrors.map(e => e.message).join("\n")
        }
        verify(message.indexOf("GamepadEnums is an enum container") >= 0, message)
    }
}
