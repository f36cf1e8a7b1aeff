import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "MenuButton"
    width: 800
    height: 500
    visible: true
    when: windowShown

    property var log: []

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    Component { id: menuComponent; MenuButton { x: 100; y: 40; text: "Tools" } }
    Component { id: groupComponent; QtObject { property var currentMenuButton: null } }
    Component { id: customContent; Rectangle { objectName: "customContent"; implicitHeight: 70; color: "transparent" } }

    function makeMenu(props) {
        const menu = createTemporaryObject(menuComponent, testCase, props || {})
        verify(menu)
        return menu
    }

    function popupOf(menu) {
        return menu.children.find(c => c.objectName === "menuPopup") || findChild(menu, "menuPopup")
    }

    function entries(menu) {
        const popup = findChild(menu, "menuPopup")
        return findChild(popup.contentItem, "menuEntries").children.filter(c => c.objectName === "menuEntry")
    }

    function openByClick(menu) {
        mouseClick(menu)
        const popup = findChild(menu, "menuPopup")
        tryCompare(popup, "opened", true)
        return popup
    }

    function leave() {
        mouseMove(testCase, 790, 490)
    }

    function init() {
        log = []
        leave()
    }

    function test_implicit_sizes() {
        const menu = makeMenu({ text: "" })
        compare(menu.implicitHeight, 28)
        compare(menu.implicitWidth, 80)
        menu.text = "A considerably longer menu title"
        const label = findChild(menu, "menuButtonLabel")
        compare(menu.implicitWidth, label.implicitWidth + 20)
        menu.iconSource = "qrc:/Korvan/src/icons/question.svg"
        compare(menu.implicitWidth, 24)
        menu.iconSize = 20
        compare(menu.implicitWidth, 30)
        compare(label.visible, false)
        compare(findChild(menu, "menuIcon").visible, true)
    }

    function test_icon_colour_follows_text_colour() {
        const menu = makeMenu()
        compareColor(menu.iconColor, Theme.accentPrimary, "default")
        menu.textColor = "red"
        compareColor(menu.iconColor, "red", "follows")
    }

    function test_click_runs_action_then_closes() {
        const menu = makeMenu({ menuItems: [
            { label: "Screenshot", action: function() { log = log.concat(["shot:" + menu.popupVisible]) } },
            { type: "separator" },
            { label: "Hidden", visible: false, action: function() { log = log.concat(["hidden"]) } },
            { label: "Disabled", enabled: false, action: function() { log = log.concat(["disabled"]) } },
            null,
            { type: "detail", label: "Profile: default", action: function() { log = log.concat(["detail"]) } },
            { label: "No action" }
        ] })
        const popup = openByClick(menu)
        compare(menu.popupVisible, true)
        compareColor(menu.background.color, menu.activeColor, "active fill")
        const rows = entries(menu)
        compare(rows.length, 7)
        compare(rows[0].height, 28)
        compare(rows[1].height, 1)
        compare(rows[2].visible, false)
        compare(rows[4].visible, false)
        compare(rows[5].height, 18)
        // 6 + 28 + 2 + 1 + 2 + 28 + 2 + 18 + 2 + 28 + 6
        compare(popup.height, 12 + 28 + 1 + 28 + 18 + 28 + 4 * 2)
        compare(popup.y, menu.height + 4)
        // Disabled row: muted, never highlighted, and its click does nothing.
        mouseMove(rows[3], 20, 10)
        const disabledLabel = findChild(rows[3], "entryLabel")
        compareColor(disabledLabel.color, Theme.textMuted, "disabled text")
        compare(findChild(rows[3], "entryHighlight").visible, false)
        mouseClick(rows[3], 20, 10)
        mouseClick(rows[5], 20, 9)
        mouseClick(rows[6], 20, 10)
        compare(log, [])
        compare(menu.popupVisible, true)
        mouseMove(rows[0], 20, 10)
        tryCompare(findChild(rows[0], "entryHighlight"), "visible", true)
        compareColor(findChild(rows[0], "entryLabel").color, Theme.textOnAccent, "hovered text")
        mouseClick(rows[0], 20, 10)
        compare(log, ["shot:true"])
        tryCompare(menu, "popupVisible", false)
    }

    function test_click_however_long_and_wherever_inside_data() {
        const longPress = Qt.styleHints.mousePressAndHoldInterval + 400
        return [
            { tag: "held past a long press", hold: longPress, dx: 0, dy: 0, runs: true },
            { tag: "moved 25 px along", hold: 0, dx: 25, dy: 0, runs: true },
            { tag: "moved and held", hold: longPress, dx: 60, dy: 14, runs: true },
            { tag: "released outside", hold: 0, dx: 0, dy: 40, runs: false }
        ]
    }

    function test_click_however_long_and_wherever_inside(data) {
        const menu = makeMenu({ menuItems: [
            { label: "Screenshot", action: function() { log = log.concat(["shot"]) } },
            { label: "Other" }
        ] })
        openByClick(menu)
        const row = entries(menu)[0]
        mousePress(row, 20, 10)
        if (data.dx !== 0 || data.dy !== 0) {
            mouseMove(row, 20 + data.dx / 2, 10 + data.dy / 2)
            mouseMove(row, 20 + data.dx, 10 + data.dy)
        }
        if (data.hold > 0)
            wait(data.hold) // how long the button is held, not a wait for a result
        mouseRelease(row, 20 + data.dx, 10 + data.dy)
        if (data.runs) {
            compare(log, ["shot"])
            tryCompare(menu, "popupVisible", false)
        } else {
            compare(log, [])
            compare(menu.popupVisible, true)
        }
    }

    function test_deferred_action_runs_after_close() {
        const menu = makeMenu({ deferMenuActions: true, menuItems: [
            { label: "Open dialog", action: function() { log = log.concat(["open:" + menu.popupVisible]) } }
        ] })
        openByClick(menu)
        mouseClick(entries(menu)[0], 20, 10)
        tryCompare(testCase, "log", ["open:false"])
    }

    function test_empty_menu_popup_size() {
        const menu = makeMenu({ menuItems: [] })
        const popup = openByClick(menu)
        compare(popup.width, 150 + 12)
        compare(popup.height, 12)
        menu.closePopup()
        menu.menuItems = [{ label: "a", visible: false }]
        menu.width = 200
        openByClick(menu)
        compare(popup.width, 200 + 12)
        compare(popup.height, 12)
    }

    function test_long_label_is_limited_by_window() {
        const menu = makeMenu({ menuItems: [{ label: "A very long entry label ".repeat(10) }] })
        const popup = openByClick(menu)
        compare(popup.width, 800 - 32)
        compare(findChild(entries(menu)[0], "entryLabel").truncated, true)
    }

    function test_width_measures_labels() {
        const menu = makeMenu({ menuItems: [{ label: "Short" }, { label: "Install APK on every phone" }] })
        const measured = menu.popupContentWidth()
        verify(measured > 150)
        const popup = openByClick(menu)
        compare(popup.width, measured + 12)
    }

    function test_horizontal_alignment_data() {
        return [{ tag: "near right edge", x: 700, popupX: 80 - 162 }, { tag: "left", x: 100, popupX: 0 }]
    }

    function test_horizontal_alignment(data) {
        const menu = makeMenu({ x: data.x, width: 80 })
        const popup = openByClick(menu)
        compare(popup.width, 162)
        compare(popup.x, data.popupX)
    }

    function test_group_keeps_one_menu_open() {
        const group = createTemporaryObject(groupComponent, testCase)
        const first = makeMenu({ x: 50, menuGroup: group })
        const second = makeMenu({ x: 300, menuGroup: group })
        openByClick(first)
        compare(group.currentMenuButton, first)
        second.openPopup()
        compare(first.popupVisible, false)
        tryCompare(second, "popupVisible", true)
        compare(group.currentMenuButton, second)
        second.closePopup()
        compare(group.currentMenuButton, null)
        // Escape closes too, and clears the group.
        openByClick(first)
        keyClick(Qt.Key_Escape)
        tryCompare(first, "popupVisible", false)
        compare(group.currentMenuButton, null)
    }

    function test_group_naming_a_foreign_object() {
        const group = createTemporaryObject(groupComponent, testCase)
        group.currentMenuButton = testCase
        const menu = makeMenu({ menuGroup: group })
        menu.openPopup()
        compare(group.currentMenuButton, menu)
    }

    function test_hover_opening_and_closing() {
        const group = createTemporaryObject(groupComponent, testCase)
        const menu = makeMenu({ openOnHover: true, hoverCloseDelay: 120, menuGroup: group,
                                menuItems: [{ label: "One" }, { label: "Two" }] })
        const other = makeMenu({ x: 300, openOnHover: true, menuGroup: group })
        const timer = findChild(menu, "hoverCloseTimer")
        mouseMove(menu, 10, 10)
        tryCompare(menu, "popupVisible", true)
        // Leaving and coming back before the delay keeps it open.
        leave()
        verify(timer.running)
        mouseMove(menu, 10, 10)
        wait(200)
        compare(menu.popupVisible, true)
        // Reaching the popup within the delay keeps it open.
        const popup = findChild(menu, "menuPopup")
        mouseMove(menu, 10, menu.height - 1)
        mouseMove(entries(menu)[0], 20, 10)
        tryCompare(menu, "popupHovered", true)
        wait(200)
        compare(menu.popupVisible, true)
        // Moving to another menu of the bar switches at once.
        mouseMove(other, 10, 10)
        tryCompare(other, "popupVisible", true)
        compare(menu.popupVisible, false)
        compare(group.currentMenuButton, other)
        // Leaving both closes after the delay.
        leave()
        tryCompare(other, "popupVisible", false, 1000)
        compare(group.currentMenuButton, null)
    }

    // From the button into the list and out of both: closed after the delay.
    function test_leaving_the_list_closes_it() {
        const menu = makeMenu({ openOnHover: true, hoverCloseDelay: 120, menuItems: [{ label: "One" }] })
        mouseMove(menu, 10, 10)
        tryCompare(menu, "popupVisible", true)
        mouseMove(entries(menu)[0], 20, 10)
        tryCompare(menu, "popupHovered", true)
        leave()
        verify(findChild(menu, "hoverCloseTimer").running)
        tryCompare(menu, "popupVisible", false, 1000)
    }

    function test_disabled_button_does_not_open_on_hover() {
        const menu = makeMenu({ openOnHover: true, enabled: false })
        mouseMove(menu, 10, 10)
        wait(50)
        compare(menu.popupVisible, false)
    }

    function test_popup_content_replaces_entries() {
        const menu = makeMenu({ popupContent: customContent, menuItems: [{ label: "A long label that is measured" }] })
        const popup = openByClick(menu)
        verify(findChild(popup.contentItem, "customContent"))
        compare(entries(menu).length, 0)
        compare(popup.height, 70 + 12)
        verify(popup.width > 150 + 12)
    }

    function test_trigger_menu_action_from_custom_content() {
        const menu = makeMenu({ popupContent: customContent })
        openByClick(menu)
        menu.triggerMenuAction(function() { log = log.concat(["custom:" + menu.popupVisible]) })
        compare(log, ["custom:true"])
        tryCompare(menu, "popupVisible", false)
    }
}
