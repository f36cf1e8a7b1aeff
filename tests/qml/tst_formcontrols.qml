import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "FormControls"
    width: 600
    height: 400
    visible: true
    when: windowShown

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    Component { id: textFieldComponent; KVTextField { x: 10; y: 10 } }
    Component {
        id: layoutComponent
        ColumnLayout {
            width: 400
            KVTextField { objectName: "field" }
            KVApiKeyField { objectName: "secret" }
        }
    }
    Component { id: apiKeyComponent; KVApiKeyField { x: 10; y: 60; width: 300 } }
    Component {
        id: boundComboComponent
        Item {
            id: comboHost
            property int chosen: 0
            property bool takeChoice: false
            property var seenInHandler: []
            property var indices: []
            property alias combo: combo
            KVComboBox {
                id: combo
                x: 10; y: 10; width: 160
                model: ["One", "Two", "Three"]
                currentIndex: comboHost.chosen
                onActivated: function(index) {
                    comboHost.seenInHandler = comboHost.seenInHandler.concat([currentIndex])
                    if (comboHost.takeChoice)
                        comboHost.chosen = index
                    comboHost.seenInHandler = comboHost.seenInHandler.concat([currentIndex])
                }
                onCurrentIndexChanged: comboHost.indices = comboHost.indices.concat([currentIndex])
            }
        }
    }
    Component { id: plainComboComponent; KVComboBox { x: 10; y: 10; width: 160; model: ["One", "Two", "Three"]; currentIndex: 0 } }
    Component {
        id: modelSwapComboComponent
        KVComboBox {
            x: 10; y: 10; width: 160
            model: ["One", "Two", "Three"]
            onActivated: model = ["Uno", "Dos", "Tres"]
        }
    }
    Component { id: checkBoxComponent; KVCheckBox { x: 20; y: 20 } }
    Component { id: switchComponent; KVSwitch { x: 20; y: 20 } }

    SignalSpy { id: spy }

    function leave() {
        mouseMove(testCase, 590, 390)
    }

    function test_text_field_defaults_and_focus_border() {
        const field = createTemporaryObject(textFieldComponent, testCase)
        compare(field.implicitWidth, 200)
        compare(field.height, Theme.textfieldHeight)
        compare(field.font.pixelSize, 12)
        compare(field.leftPadding, 10)
        compare(field.topPadding, 6)
        compareColor(field.color, Theme.textPrimary, "text")
        compareColor(field.background.color, Theme.surfacePanel, "fill")
        compareColor(field.background.border.color, Theme.borderDefault, "border")
        field.forceActiveFocus()
        compareColor(field.background.border.color, Theme.borderAccent, "focused border")
        testCase.forceActiveFocus()
        compareColor(field.background.border.color, Theme.borderDefault, "border after focus")
        field.normalBorderColor = Theme.statusDanger
        compareColor(field.background.border.color, Theme.statusDanger, "invalid border")
        field.textEchoMode = TextInput.Password
        compare(field.echoMode, TextInput.Password)
    }

    function test_fields_fill_layout_width() {
        const layout = createTemporaryObject(layoutComponent, testCase)
        const field = findChild(layout, "field")
        const secret = findChild(layout, "secret")
        compare(field.width, 400)
        compare(secret.width, 400)
        compare(field.height, 30)
    }

    function test_placeholder_text_wins_over_value() {
        const field = createTemporaryObject(textFieldComponent, testCase, { placeholderTextValue: "Search" })
        compare(field.placeholderText, "Search")
        compareColor(field.placeholderTextColor, Theme.textMuted, "placeholder colour")
        field.placeholderText = "Filter"
        field.placeholderTextValue = "Other"
        compare(field.placeholderText, "Filter")
    }

    function test_api_key_reveal() {
        const secret = createTemporaryObject(apiKeyComponent, testCase, { text: "sk-test-123" })
        const input = findChild(secret, "input")
        const button = findChild(secret, "revealButton")
        compare(secret.revealed, false)
        compare(input.echoMode, TextInput.Password)
        compare(button.toolTipText, "Show API key")
        compare(button.iconSource, "qrc:/Korvan/src/icons/eye.svg")
        input.forceActiveFocus()
        mouseClick(button)
        compare(secret.revealed, true)
        compare(input.echoMode, TextInput.Normal)
        compare(button.toolTipText, "Hide API key")
        compare(button.iconSource, "qrc:/Korvan/src/icons/eye-slash.svg")
        verify(input.activeFocus)
        mouseClick(button)
        compare(input.echoMode, TextInput.Password)
        compare(secret.text, "sk-test-123")
        compare(input.text, "sk-test-123")
    }

    function test_api_key_geometry() {
        const secret = createTemporaryObject(apiKeyComponent, testCase)
        const input = findChild(secret, "input")
        const button = findChild(secret, "revealButton")
        compare(input.rightPadding, 38)
        compare(input.leftPadding, 10)
        compare(button.width, 24)
        compare(button.x + button.width, secret.width - 7)
        compare(button.y, (secret.height - 24) / 2)
        compare(button.iconSize, 15)
        compareColor(button.iconColor, Theme.iconSecondary, "icon")
        // The text area ends 7 pixels before the button.
        compare(secret.width - input.rightPadding, button.x - 7)
    }

    function test_api_key_text_edited_only_for_user_edits() {
        const secret = createTemporaryObject(apiKeyComponent, testCase)
        spy.signalName = "textEdited"
        spy.target = secret
        spy.clear()
        secret.text = "assigned"
        compare(spy.count, 0)
        const input = findChild(secret, "input")
        input.forceActiveFocus()
        input.cursorPosition = input.length
        keyClick(Qt.Key_X)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "assignedx")
        secret.readOnly = true
        compare(input.readOnly, true)
        keyClick(Qt.Key_Y)
        compare(spy.count, 1)
    }

    function activateNext(combo) {
        combo.forceActiveFocus()
        keyClick(Qt.Key_Down)
    }

    function test_combo_choice_holds_for_one_pass() {
        const host = createTemporaryObject(boundComboComponent, testCase)
        const combo = host.combo
        compare(combo.currentIndex, 0)
        host.indices = []
        activateNext(combo)
        // The choice held while the window's handler ran...
        compare(host.seenInHandler, [1, 1])
        // ...then, the window's state having ignored it, its binding decided again.
        tryCompare(combo, "activatedIndex", -1)
        compare(combo.currentIndex, 0)
        compare(host.indices, [1, 0])
        host.chosen = 2
        compare(combo.currentIndex, 2)
    }

    function test_combo_choice_taken_into_state() {
        const host = createTemporaryObject(boundComboComponent, testCase, { takeChoice: true })
        const combo = host.combo
        activateNext(combo)
        tryCompare(combo, "activatedIndex", -1)
        compare(host.chosen, 1)
        compare(combo.currentIndex, 1)
        host.chosen = 0
        compare(combo.currentIndex, 0)
    }

    function test_combo_plain_value_keeps_choice() {
        const combo = createTemporaryObject(plainComboComponent, testCase)
        activateNext(combo)
        tryCompare(combo, "activatedIndex", -1)
        compare(combo.currentIndex, 1)
        compare(combo.currentText, "Two")
    }

    function test_combo_model_replaced_in_handler() {
        const combo = createTemporaryObject(modelSwapComboComponent, testCase)
        activateNext(combo)
        compare(combo.currentIndex, 1)
        compare(combo.currentText, "Dos")
        tryCompare(combo, "activatedIndex", -1)
        compare(combo.currentIndex, 1)
    }

    function test_combo_look() {
        const combo = createTemporaryObject(plainComboComponent, testCase)
        compare(combo.implicitHeight, 28)
        compareColor(combo.background.color, Theme.surfacePanel, "fill")
        compareColor(combo.background.border.color, Theme.borderDefault, "border")
        compare(combo.contentItem.font.pixelSize, 13)
        compare(combo.contentItem.leftPadding, 12)
        compare(combo.contentItem.rightPadding, 28)
        compare(combo.contentItem.text, "One")
        const arrow = combo.indicator
        compare(arrow.width, 10)
        compare(arrow.height, 6)
        compare(arrow.x + arrow.width, combo.width - 10)
        spy.signalName = "paint"
        spy.target = arrow
        spy.clear()
        combo.comboIndicatorColor = "red"
        spy.wait(2000)
    }

    function test_check_box_reports_clicks_only() {
        const box = createTemporaryObject(checkBoxComponent, testCase, { opacity: 0.5 })
        compare(box.width, 18)
        compare(box.radius, 3)
        compare(box.border.width, 2)
        compareColor(box.border.color, Theme.accentPrimary, "border")
        spy.signalName = "clicked"
        spy.target = box
        spy.clear()
        const mark = findChild(box, "checkMark")
        compare(mark.visible, false)
        mouseMove(box, 9, 9)
        tryCompare(box, "opacity", 0.8)
        mouseClick(box)
        compare(spy.count, 1)
        compare(box.checked, false)
        box.checked = true
        compare(mark.visible, true)
        compare(mark.text, "\u2713")
        leave()
        tryCompare(box, "opacity", 1.0)
        box.enabled = false
        mouseClick(box)
        compare(spy.count, 1)
    }

    function test_switch_sizes() {
        const sw = createTemporaryObject(switchComponent, testCase)
        compare(sw.implicitWidth, 46)
        compare(sw.implicitHeight, 26)
        sw.text = "Sound"
        compare(sw.implicitHeight, 26)
        const label = findChild(sw, "switchLabel")
        compare(label.leftPadding, 54)
        compare(sw.implicitWidth, label.implicitWidth)
        verify(sw.implicitWidth > 54)
    }

    function test_switch_toggle_moves_knob() {
        const sw = createTemporaryObject(switchComponent, testCase)
        const knob = findChild(sw, "switchKnob")
        compare(knob.x, 3)
        spy.signalName = "toggled"
        spy.target = sw
        spy.clear()
        mouseClick(sw)
        compare(sw.checked, true)
        compare(spy.count, 1)
        verify(knob.x < 23)
        tryCompare(knob, "x", 23, 1000)
        sw.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(sw.checked, false)
        tryCompare(knob, "x", 3, 1000)
    }

    function test_switch_colours_data() {
        return [
            { tag: "unchecked", checked: false, hover: false, track: "surfaceSubtle", border: "borderStrong", knob: "textPrimary", knobBorder: "borderDefault" },
            { tag: "unchecked hovered", checked: false, hover: true, track: "surfaceInteractive", border: "borderStrong", knob: "textPrimary", knobBorder: "borderDefault" },
            { tag: "checked", checked: true, hover: false, track: "accentPrimary", border: "accentHover", knob: "textOnAccent", knobBorder: "accentPressed" },
            { tag: "checked hovered", checked: true, hover: true, track: "accentHover", border: "accentHover", knob: "textOnAccent", knobBorder: "accentPressed" },
            { tag: "disabled checked", checked: true, disabled: true, track: "surfaceSubtle", border: "borderDefault", knob: "textMuted", knobBorder: "accentPressed" },
            { tag: "disabled unchecked", checked: false, disabled: true, track: "surfaceSubtle", border: "borderDefault", knob: "textMuted", knobBorder: "borderDefault" }
        ]
    }

    function test_switch_colours(data) {
        leave()
        const sw = createTemporaryObject(switchComponent, testCase, { checked: data.checked, enabled: !data.disabled })
        if (data.hover) {
            mouseMove(sw, 10, 10)
            tryCompare(sw, "hovered", true)
        }
        compareColor(sw.trackColor, Theme[data.track], "track")
        compareColor(sw.trackBorderColor, Theme[data.border], "track border")
        compareColor(sw.knobColor, Theme[data.knob], "knob")
        compareColor(sw.knobBorderColor, Theme[data.knobBorder], "knob border")
        tryVerify(() => TC.near(findChild(sw, "switchTrack").color, Theme[data.track]), 1000)
        leave()
    }

    function test_switch_pressed_and_focus_colours() {
        leave()
        const sw = createTemporaryObject(switchComponent, testCase, { checked: true })
        mousePress(sw, 10, 10)
        compareColor(sw.trackColor, Theme.accentPressed, "checked pressed")
        mouseRelease(sw, 10, 10)
        compare(sw.checked, false)
        leave()
        sw.forceActiveFocus()
        compareColor(sw.trackBorderColor, Theme.borderAccent, "focused border")
    }
}
