import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "KVTipIcon"
    width: 400
    height: 300
    visible: true
    when: windowShown

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    Component {
        id: tipComponent
        KVTipIcon {
            x: 100
            y: 100
            toolTipText: "Frames per second the phone sends."
            toolTipDelay: 80
            toolTipClickDuration: 300
        }
    }

    Component {
        id: clippedComponent
        Item {
            x: 50; y: 50; width: 60; height: 40
            clip: true
            property alias tip: innerTip
            KVTipIcon { id: innerTip; x: 10; y: 5; toolTipText: "A setting explained at some length" }
        }
    }

    Component { id: busyComponent; KVBusyIndicator { x: 10; y: 10; width: 32; height: 32; running: true } }

    function leave() {
        mouseMove(testCase, 390, 290)
    }

    function init() {
        leave()
        ColorManager.setAppearanceMode("dark")
    }

    function test_badge_look_and_states() {
        const tip = createTemporaryObject(tipComponent, testCase)
        compare(tip.width, 26)
        compare(tip.height, 26)
        compare(tip.radius, 13)
        compare(tip.Layout.preferredWidth, 26)
        const icon = findChild(tip, "icon")
        compare(icon.size, 12)
        compare(icon.source, "qrc:/Korvan/src/icons/question.svg")
        compareColor(icon.color, Theme.statusWarning, "icon")
        compareColor(tip.color, Theme.surfacePanel, "rest")
        mouseMove(tip, 13, 13)
        tryCompare(tip, "containsMouse", true)
        compareColor(tip.color, Theme.surfaceSubtle, "hover")
        mousePress(tip, 13, 13)
        tryCompare(tip, "pressed", true)
        compareColor(tip.color, Theme.surfaceInteractive, "pressed")
        mouseRelease(tip, 13, 13)
        tip.controlSize = 18
        compare(tip.width, 18)
        compare(tip.radius, 9)
    }

    function test_hover_opens_after_delay() {
        const tip = createTemporaryObject(tipComponent, testCase)
        const toolTip = findChild(tip, "tipToolTip")
        mouseMove(tip, 13, 13)
        compare(tip.toolTipVisible, false)
        tryCompare(tip, "toolTipVisible", true)
        compare(toolTip.opened, false)
        tryCompare(toolTip, "opened", true, 2000)
        leave()
        compare(tip.toolTipVisible, false)
    }

    function test_leaving_early_shows_nothing() {
        const tip = createTemporaryObject(tipComponent, testCase, { toolTipDelay: 400 })
        mouseMove(tip, 13, 13)
        wait(60)
        leave()
        wait(450)
        compare(tip.toolTipVisible, false)
    }

    function test_tap_opens_for_click_duration() {
        const tip = createTemporaryObject(tipComponent, testCase, { toolTipClickDuration: 600 })
        const clickTimer = findChild(tip, "toolTipClickTimer")
        mouseClick(tip)
        compare(tip.toolTipVisible, true)
        leave()
        compare(tip.toolTipVisible, true)
        tryCompare(tip, "toolTipVisible", false, 2000)
        // A second tap extends the time past the end of the first.
        mouseClick(tip)
        wait(400)
        mouseClick(tip)
        leave()
        wait(300)
        compare(tip.toolTipVisible, true)
        tryCompare(tip, "toolTipVisible", false, 2000)
        // Back on the badge when the time runs out: it stays until the pointer leaves.
        mouseMove(tip, 13, 13)
        mouseClick(tip)
        wait(clickTimer.interval + 60)
        compare(tip.toolTipVisible, true)
        leave()
        compare(tip.toolTipVisible, false)
    }

    function test_empty_text_never_opens() {
        const tip = createTemporaryObject(tipComponent, testCase, { toolTipText: "" })
        mouseMove(tip, 13, 13)
        compare(findChild(tip, "toolTipDelayTimer").running, false)
        mouseClick(tip)
        compare(tip.toolTipVisible, false)
        compare(findChild(tip, "toolTipClickTimer").running, false)
    }

    function test_tooltip_escapes_clipping_parent() {
        const host = createTemporaryObject(clippedComponent, testCase)
        const toolTip = findChild(host.tip, "tipToolTip")
        compare(toolTip.parent, host.tip.Overlay.overlay)
        mouseClick(host.tip)
        tryCompare(toolTip, "opened", true, 2000)
        // Beside the badge, in window coordinates, wider than the clipping parent.
        compare(toolTip.x, 50 + 10 + 26 + 5)
        verify(toolTip.width > host.width)
    }

    function test_busy_indicator_follows_theme() {
        const busy = createTemporaryObject(busyComponent, testCase)
        compareColor(busy.palette.text, Theme.accentPrimary, "ring")
        ColorManager.setAppearanceMode("light")
        compareColor(busy.palette.text, Theme.accentPrimary, "ring after theme switch")
        busy.indicatorColor = Theme.statusDanger
        compareColor(busy.palette.text, Theme.statusDanger, "window's colour wins")
    }
}
