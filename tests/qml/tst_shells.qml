import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "Shells"
    width: 900
    height: 700
    visible: true
    when: windowShown

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    function a(token, alpha) {
        return TC.withAlpha(Theme[token], alpha)
    }

    function init() {
        ColorManager.setAppearanceMode("dark")
    }

    Component {
        id: windowChromeComponent
        KVWindowChrome {
            width: 300
            height: 200
            Rectangle { objectName: "child"; width: 10; height: 10 }
        }
    }

    Component { id: dialogChromeComponent; KVDialogChrome { width: 300; height: 200 } }
    Component { id: sectionComponent; KVSection { width: 100; height: 50 } }

    Component {
        id: headerComponent
        KVHeader {
            width: 600
            height: 50
            title: "Devices"
            titleExtraData: [
                Rectangle { objectName: "extra1"; width: 20; height: 10 },
                Rectangle { objectName: "extra2"; width: 20; height: 10 }
            ]
            KVButton { objectName: "action1"; text: "Refresh" }
            KVButton { objectName: "action2"; text: "Close" }
        }
    }

    Component {
        id: modalComponent
        KVModalDialog {
            dialogWidth: 400
            dialogHeight: 300
            contentItem: Text { text: "Device information" }
        }
    }

    Component {
        id: popupComponent
        KVSecondaryPopup {
            width: 320
            height: 240
            titleText: "Delete layer"
            bodyData: [
                Text { text: "Delete this layer?"; height: 40 },
                Rectangle { height: 60; width: 10 }
            ]
            footerData: [ KVButton { text: "Cancel" } ]
        }
    }

    Component { id: windowComponent; KVWindow { width: 320; height: 240; title: "Settings" } }

    function test_window_chrome_layers() {
        const chrome = createTemporaryObject(windowChromeComponent, testCase)
        const outer = findChild(chrome, "outerLayer")
        const inner = findChild(chrome, "innerLayer")
        compare(outer.radius, 16)
        compare(inner.radius, 15)
        compare(inner.x, 1)
        compare(inner.width, 298)
        compareColor(outer.color, a("surfaceApp", 0.98), "outer fill")
        compareColor(outer.border.color, a("borderStrong", 0.38), "outer border")
        compareColor(inner.color, a("surfacePanel", 0.96), "inner fill")
        compareColor(inner.border.color, a("borderDefault", 0.18), "inner border")
        const child = findChild(chrome, "child")
        compare(child.parent.objectName, "contentHost")
        compare(child.parent.x, 12)
        compare(child.parent.width, 298 - 24)
    }

    function test_square_chrome_has_no_negative_radius() {
        const chrome = createTemporaryObject(windowChromeComponent, testCase, { chromeRadius: 0 })
        compare(findChild(chrome, "innerLayer").radius, 0)
        const dialogChrome = createTemporaryObject(dialogChromeComponent, testCase, { chromeRadius: 0 })
        compare(findChild(dialogChrome, "innerLayer").radius, 0)
        compare(dialogChrome.radius, 0)
    }

    function test_section_defaults() {
        const section = createTemporaryObject(sectionComponent, testCase)
        compare(section.border.width, 0)
        compare(section.radius, 10)
        compareColor(section.color, a("surfaceApp", 0.96), "fill")
        compareColor(section.sectionBorderColor, a("borderDefault", 0.72), "border")
        section.emphasize = true
        compareColor(section.color, a("surfacePanel", 0.98), "emphasised fill")
        compareColor(section.sectionBorderColor, a("borderDefault", 0.92), "emphasised border")
    }

    function test_header_layout() {
        const header = createTemporaryObject(headerComponent, testCase)
        waitForRendering(header)
        compare(header.border.width, 0)
        compareColor(header.color, a("surfaceApp", 0.96), "fill")
        compareColor(header.sectionBorderColor, a("borderDefault", 0.95), "border colour")
        header.emphasize = true
        compareColor(header.color, a("surfaceApp", 0.96), "fill ignores emphasize")
        const title = findChild(header, "headerTitle")
        compareColor(title.color, Theme.accentPrimary, "title")
        compare(title.font.pixelSize, 16)
        compare(title.font.bold, true)
        const extra1 = findChild(header, "extra1")
        const extra2 = findChild(header, "extra2")
        compare(extra1.parent.objectName, "titleExtraRow")
        compare(extra2.x - (extra1.x + extra1.width), 8)
        verify(extra1.mapToItem(header, 0, 0).x > title.mapToItem(header, 0, 0).x + title.width)
        const action2 = findChild(header, "action2")
        compare(action2.parent.objectName, "actionRow")
        const right = action2.mapToItem(header, action2.width, 0).x
        compare(right, header.width - 14)
        const action1 = findChild(header, "action1")
        compare(action2.x - (action1.x + action1.width), 10)
    }

    function test_modal_dialog() {
        const dialog = createTemporaryObject(modalComponent, testCase)
        compare(dialog.width, 400)
        compare(dialog.height, 300)
        compare(dialog.z, 10000)
        compare(dialog.modal, true)
        compareColor(dialog.backdropColor, Theme.surfaceOverlay, "backdrop")
        compareColor(dialog.shadowColor, Theme.shadowStrong, "shadow")
        compareColor(dialog.ambientShadowColor, Theme.shadowSoft, "ambient shadow")
        dialog.open()
        verify(dialog.opacity < 1)
        tryCompare(dialog, "opacity", 1, 1000)
        tryCompare(dialog, "opened", true)
        const keyShadow = findChild(dialog.background, "keyShadow")
        compare(keyShadow.x, 18)
        compare(keyShadow.y, 18)
        compare(keyShadow.width, 400 - 36)
        compare(keyShadow.y + keyShadow.height, 300 + 22)
        compare(keyShadow.opacity, 0.44)
        const ambient = findChild(dialog.background, "ambientShadow")
        compare(ambient.y + ambient.height, 300 + 12)
        compare(ambient.opacity, 0.5)
        // Centred in the window's overlay.
        compare(dialog.x, (testCase.Window.window.width - 400) / 2)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false, 100)
    }

    function test_secondary_popup_heights() {
        const popup = createTemporaryObject(popupComponent, testCase)
        popup.open()
        tryCompare(popup, "opened", true)
        compare(popup.closePolicy, Popup.NoAutoClose)
        compare(popup.bodyImplicitHeight, 40 + 12 + 60)
        const title = findChild(popup.contentItem, "popupTitle")
        compare(popup.naturalContentHeight, 32 + title.implicitHeight + 12 + 112 + 12 + 40)
        popup.titleText = ""
        compare(popup.titleVisible, false)
        compare(popup.naturalContentHeight, 32 + 112 + 12 + 40)
        keyClick(Qt.Key_Escape)
        compare(popup.visible, true)
        popup.close()
    }

    function test_secondary_popup_body_scrolling() {
        const popup = createTemporaryObject(popupComponent, testCase, { height: 150 })
        popup.open()
        tryCompare(popup, "opened", true)
        const body = findChild(popup.contentItem, "popupBody")
        compare(body.clip, false)
        compare(body.ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        compare(body.height, 112)
        popup.bodyScrollable = true
        compare(body.clip, true)
        // A scrolling body gives way to the popup's height...
        tryVerify(() => body.height < 112)
        // ...and never asks for more than the limit.
        popup.height = 500
        popup.bodyHeightLimit = 50
        tryCompare(body, "height", 50)
    }

    function test_window_present_restores_and_raises() {
        const window = createTemporaryObject(windowComponent, testCase)
        compare(window.visible, false)
        compare(window.transientParent, null)
        window.present()
        tryCompare(window, "visible", true)
        window.showMinimized()
        window.present()
        tryVerify(() => window.visibility !== Window.Minimized && window.visibility !== Window.Hidden)
        compare(window.visible, true)
    }
}
