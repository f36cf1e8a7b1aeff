import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "KVIconButton"
    width: 600
    height: 400
    visible: true
    when: windowShown

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    Component {
        id: buttonComponent
        KVIconButton {
            x: 100
            y: 100
            width: 24
            height: 24
            iconSource: "qrc:/Korvan/src/icons/eye.svg"
            toolTipText: "Screenshot"
            toolTipDelay: 60
            toolTipClickDuration: 250
        }
    }

    Component {
        id: hostComponent
        QtObject {
            property var shown: []
            property int hides: 0
            function showExternalToolTip(target, text) { shown = shown.concat([text]) }
            function hideExternalToolTip(target) { hides++ }
        }
    }

    Component {
        id: hideOnlyHostComponent
        QtObject {
            property int hides: 0
            function hideExternalToolTip(target) { hides++ }
        }
    }

    Component { id: containerComponent; Item { x: 0; y: 0; width: 100; height: 300 } }
    Component { id: toolTipComponent; KVToolTip { } }
    Component { id: anchorComponent; Item { x: 200; y: 150; width: 40; height: 20 } }

    SignalSpy { id: enteredSpy; signalName: "entered" }
    SignalSpy { id: exitedSpy; signalName: "exited" }
    SignalSpy { id: clickedSpy; signalName: "clicked" }

    function makeButton(props) {
        const button = createTemporaryObject(buttonComponent, testCase, props || {})
        verify(button)
        enteredSpy.target = button
        exitedSpy.target = button
        clickedSpy.target = button
        enteredSpy.clear()
        exitedSpy.clear()
        clickedSpy.clear()
        return button
    }

    function leave() {
        mouseMove(testCase, 5, 5)
    }

    function init() {
        leave()
    }

    function test_background_follows_hover_and_press() {
        const button = makeButton()
        compareColor(button.color, Theme.surfacePanel, "rest")
        mouseMove(button, 12, 12)
        tryCompare(button, "containsMouse", true)
        compareColor(button.color, Theme.surfaceSubtle, "hover")
        mousePress(button, 12, 12)
        compare(button.pressed, true)
        compareColor(button.color, Theme.surfaceInteractive, "pressed")
        // Held down while sliding off: still pressed.
        mouseMove(testCase, 5, 5, -1, Qt.LeftButton)
        compare(button.pressed, true)
        compareColor(button.color, Theme.surfaceInteractive, "pressed off the button")
        mouseRelease(testCase, 5, 5)
        compare(button.pressed, false)
        compare(clickedSpy.count, 0)
        compare(enteredSpy.count, 1)
        tryCompare(exitedSpy, "count", 1)
    }

    function test_icon_and_layout_sizes() {
        const button = makeButton({ iconSize: 18, iconRotation: 90, iconColor: "red" })
        const icon = findChild(button, "icon")
        compare(icon.size, 18)
        compare(icon.rotation, 90)
        compareColor(icon.color, "red", "icon colour")
        compare(button.Layout.preferredWidth, 24)
        compare(button.Layout.preferredHeight, 24)
        compare(button.radius, 5)
    }

    function test_hover_tooltip_after_delay() {
        const button = makeButton()
        const popup = findChild(button, "popupToolTip")
        mouseMove(button, 12, 12)
        compare(button.toolTipVisible, false)
        tryCompare(button, "toolTipVisible", true)
        tryCompare(popup, "opened", true, 2000)
        verify(popup.x >= button.width + 5 - 1)
        leave()
        tryCompare(button, "toolTipVisible", false)
        tryCompare(popup, "visible", false)
    }

    function test_leaving_before_delay_shows_nothing() {
        const button = makeButton({ toolTipDelay: 400 })
        const delayTimer = findChild(button, "toolTipDelayTimer")
        mouseMove(button, 12, 12)
        verify(delayTimer.running)
        leave()
        compare(delayTimer.running, false)
        wait(450)
        compare(button.toolTipVisible, false)
    }

    function test_click_hides_hover_tooltip_until_reentry() {
        const button = makeButton()
        mouseMove(button, 12, 12)
        tryCompare(button, "toolTipVisible", true)
        mouseClick(button)
        compare(clickedSpy.count, 1)
        compare(button.toolTipVisible, false)
        wait(120)
        compare(button.toolTipVisible, false)
        leave()
        mouseMove(button, 12, 12)
        tryCompare(button, "toolTipVisible", true)
    }

    function test_click_tooltip_stays_for_its_duration() {
        const button = makeButton({ toolTipClickEnabled: true, toolTipClickDuration: 500 })
        const clickTimer = findChild(button, "toolTipClickTimer")
        mouseClick(button)
        compare(button.toolTipVisible, true)
        verify(clickTimer.running)
        leave()
        compare(button.toolTipVisible, true)
        tryCompare(button, "toolTipVisible", false, 1000)
        // Back on the button when the time runs out: it stays.
        mouseMove(button, 12, 12)
        tryCompare(button, "containsMouse", true)
        mouseClick(button)
        compare(button.toolTipVisible, true)
        wait(clickTimer.interval + 50)
        compare(button.toolTipVisible, true)
        leave()
        compare(button.toolTipVisible, false)
    }

    function test_host_draws_the_tooltip() {
        const host = createTemporaryObject(hostComponent, testCase)
        const container = createTemporaryObject(containerComponent, testCase)
        const button = makeButton({ toolTipHost: host, toolTipContainer: container })
        mouseMove(button, 12, 12)
        tryCompare(host, "shown", ["Screenshot"])
        compare(button.toolTipVisible, false)
        compare(findChild(container, "containerToolTip").visible, false)
        mouseClick(button)
        compare(host.hides, 0)
        leave()
        compare(host.hides, 1)
    }

    function test_host_without_show_function() {
        const host = createTemporaryObject(hideOnlyHostComponent, testCase)
        const container = createTemporaryObject(containerComponent, testCase)
        const button = makeButton({ toolTipHost: host, toolTipContainer: container })
        mouseMove(button, 12, 12)
        tryCompare(button, "toolTipVisible", true)
        compare(findChild(container, "containerToolTip").visible, false)
        leave()
        compare(host.hides, 1)
    }

    function test_empty_text_never_shows() {
        const button = makeButton({ toolTipText: "", toolTipClickEnabled: true })
        mouseMove(button, 12, 12)
        compare(findChild(button, "toolTipDelayTimer").running, false)
        mouseClick(button)
        compare(button.toolTipVisible, false)
        compare(findChild(button, "toolTipClickTimer").running, false)
        compare(clickedSpy.count, 1)
    }

    function test_windowed_suppresses_popup() {
        const button = makeButton({ toolTipWindowed: true, toolTipClickEnabled: true })
        mouseClick(button)
        compare(button.toolTipVisible, true)
        compare(findChild(button, "popupToolTip").visible, false)
    }

    function test_hover_disabled() {
        const button = makeButton({ hoverEnabled: false, toolTipClickEnabled: true })
        mouseMove(button, 12, 12)
        wait(100)
        compare(button.containsMouse, false)
        compare(enteredSpy.count, 0)
        compare(button.toolTipVisible, false)
        mouseClick(button)
        compare(clickedSpy.count, 1)
        compare(button.toolTipVisible, true)
    }

    // A disabled button: no hover look, no tooltip, no click.
    function test_disabled_button_ignores_the_pointer() {
        const button = makeButton({ enabled: false })
        mouseMove(button, 12, 12)
        compare(button.containsMouse, false)
        verify(!findChild(button, "toolTipDelayTimer").running)
        mouseClick(button)
        compare(clickedSpy.count, 0)
        compare(button.toolTipVisible, false)
        compareColor(button.color, button.backgroundColor, "idle fill")
    }

    function test_container_tooltip_stays_inside_container() {
        const container = createTemporaryObject(containerComponent, testCase)
        const button = makeButton({ x: 60, y: 100, toolTipContainer: container, toolTipClickEnabled: true,
                                    toolTipText: "A tooltip text that is long enough to be wide" })
        mouseClick(button)
        const box = findChild(container, "containerToolTip")
        verify(box.visible)
        compare(box.z, 100000)
        compare(box.width <= 250, true)
        verify(box.width > 100)
        compare(box.x, 4)
        compare(box.y, 100 + (24 - box.height) / 2)
    }

    function test_container_tooltip_pushed_back_from_right_edge() {
        const container = createTemporaryObject(containerComponent, testCase, { width: 300 })
        const button = makeButton({ x: 260, y: 100, toolTipContainer: container, toolTipClickEnabled: true,
                                    toolTipText: "Restart" })
        mouseClick(button)
        const box = findChild(container, "containerToolTip")
        compare(box.x, 300 - box.width - 4)
    }

    function test_tooltip_text_change_shows_at_once() {
        const button = makeButton()
        mouseMove(button, 12, 12)
        tryCompare(button, "toolTipVisible", true)
        button.toolTipText = "Record"
        compare(findChild(button, "popupToolTip").text, "Record")
    }

    function test_tooltip_wraps_long_text() {
        const anchor = createTemporaryObject(anchorComponent, testCase, { x: 280 })
        const tip = createTemporaryObject(toolTipComponent, anchor, { text: "word ".repeat(120) })
        compare(tip.width, 250)
        tip.visible = true
        tryCompare(tip, "opened", true, 2000)
        verify(tip.contentItem.lineCount > 1)
        compare(tip.x, 45)
        tip.placement = "left"
        tryCompare(tip, "x", -250 - 5)
        tip.placement = "top"
        tryCompare(tip, "x", 45)
        compare(tip.y, (20 - tip.height) / 2)
    }

    function test_tooltip_waits_its_delay_and_cancels() {
        const anchor = createTemporaryObject(anchorComponent, testCase)
        const tip = createTemporaryObject(toolTipComponent, anchor, { text: "Tip" })
        compare(tip.delay, 500)
        compare(tip.timeout, -1)
        tip.visible = true
        wait(200)
        compare(tip.opened, false)
        tip.visible = false
        wait(400)
        compare(tip.opened, false)
    }

    function test_tooltip_in_container() {
        const container = createTemporaryObject(containerComponent, testCase)
        const anchor = createTemporaryObject(anchorComponent, testCase, { x: 20, y: 50 })
        const tip = createTemporaryObject(toolTipComponent, anchor, { text: "Tip", targetItem: anchor,
                                                                      containerItem: container })
        compare(tip.parent, container)
        compare(tip.z, 10000)
        tip.visible = true
        tryCompare(tip, "opened", true, 2000)
        compare(tip.x, Math.max(4, Math.min(100 - tip.width - 4, 20 + 40 + 5)))
        compare(tip.y, 50 + (20 - tip.height) / 2)
    }
}
