import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import KorvanTest
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "KVAlert"
    width: 800
    height: 600
    visible: true
    when: windowShown

    readonly property string longText: "The profile could not be exported because the target folder is not writable. "
                                       .repeat(12)

    Component { id: alertComponent; KVAlert { } }
    Component { id: hostComponent; Item { width: 300; height: 500 } }

    SignalSpy { id: acceptedSpy; signalName: "accepted" }

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    function makeAlert(props) {
        const alert = createTemporaryObject(alertComponent, testCase, props || {})
        verify(alert)
        return alert
    }

    function clickButton(alert) {
        const button = findChild(alert.contentItem, "alertButton")
        verify(button)
        mouseClick(button)
    }

    function init() {
        ColorManager.setAppearanceMode("dark")
        TestSupport.clearOpenedUrls()
    }

    function test_defaults_and_button_look() {
        const alert = makeAlert()
        compare(alert.alertTitle, "Alert")
        compare(alert.buttonText, "OK")
        compare(alert.closePolicy, Popup.NoAutoClose)
        compare(alert.modal, true)
        compareColor(alert.titleColor, Theme.accentPrimary, "title colour")
        alert.open()
        tryCompare(alert, "opened", true)
        const chrome = alert.background
        compareColor(chrome.outerBorderColor, TC.withAlpha(Theme.borderAccent, 0.45), "outer border")
        compareColor(chrome.innerBorderColor, TC.withAlpha(Theme.borderAccent, 0.18), "inner border")
        const button = findChild(alert.contentItem, "alertButton")
        verify(button.usesLegacyAccentFill)
        compareColor(button.resolvedBackgroundColor, Theme.accentSoft, "button fill")
        compareColor(button.resolvedTextColor, Theme.textOnAccentSoft, "button text")
        compareColor(button.resolvedBorderColor, TC.withAlpha(Theme.accentPrimary, 0.6), "button border")
        compare(button.width, 112)
        compare(button.height, 38)
        const section = findChild(alert.contentItem, "alertSection")
        compare(section.height >= 104, true)
        compare(findChild(alert.contentItem, "alertMessageLabel").visible, false)
        compare(alert.width, 360)
        compare(alert.height, 188)
    }

    function test_empty_title_shows_alert() {
        const alert = makeAlert({ alertTitle: "" })
        compare(findChild(alert.contentItem, "alertTitleLabel").text, "Alert")
    }

    function test_escape_and_press_outside_keep_it_open() {
        const alert = makeAlert({ alertTitle: "Saved", alertMessage: "Settings saved." })
        alert.open()
        tryCompare(alert, "opened", true)
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        compare(alert.visible, true)
        acceptedSpy.target = alert
        acceptedSpy.clear()
        clickButton(alert)
        compare(acceptedSpy.count, 1)
        tryCompare(alert, "visible", false)
    }

    function test_update_prompt_opens_web_site_and_resets() {
        const alert = makeAlert({ buttonText: "Quit" })
        alert.showApiError(401, "Sign-in failed", "Wrong password.", "  Invalid REQUEST signature ")
        tryCompare(alert, "opened", true)
        compare(alert.alertTitle, "Update Required")
        compare(alert.alertMessage, "This version is temporarily unavailable. Please download and install the latest version and try again.")
        compare(alert.buttonText, "Download Latest Version")
        compareColor(alert.titleColor, Theme.statusWarning, "title colour")
        compare(alert.actionUrl.toString(), TestSupport.webBaseUrl)
        clickButton(alert)
        tryCompare(alert, "visible", false)
        compare(TestSupport.openedUrls, [TestSupport.webBaseUrl])
        // Closing makes it a plain alert again.
        compare(alert.actionUrl.toString(), "")
        compare(alert.buttonText, "OK")
        compareColor(alert.titleColor, Theme.accentPrimary, "title colour after close")
        ColorManager.setAppearanceMode("light")
        compareColor(alert.titleColor, Theme.accentPrimary, "title colour follows the theme again")
        alert.open()
        tryCompare(alert, "opened", true)
        clickButton(alert)
        tryCompare(alert, "visible", false)
        compare(TestSupport.openedUrls.length, 1)
    }

    function test_api_error_data() {
        return [
            { tag: "other backend message", code: 999999, backend: "account locked", message: "Wrong password." },
            { tag: "clock", code: 999999, backend: "request timestamp expired",
              message: "System time is incorrect. Please correct your clock and try again." },
            { tag: "no fallback message", code: 999999, backend: "", fallback: "",
              message: "Operation failed, please try again." }
        ]
    }

    function test_api_error(data) {
        const alert = makeAlert()
        const fallback = data.fallback !== undefined ? data.fallback : "Wrong password."
        alert.showApiError(data.code, "Sign-in failed", fallback, data.backend)
        tryCompare(alert, "opened", true)
        compare(alert.alertTitle, "Sign-in failed")
        compare(alert.alertMessage, data.message)
        compare(alert.buttonText, "OK")
        compareColor(alert.titleColor, Theme.statusDanger, "title colour")
        clickButton(alert)
        tryCompare(alert, "visible", false)
        compare(TestSupport.openedUrls.length, 0)
    }

    function test_long_title_is_elided_on_second_line() {
        const alert = makeAlert({ alertTitle: longText })
        alert.open()
        tryCompare(alert, "opened", true)
        const title = findChild(alert.contentItem, "alertTitleLabel")
        waitForRendering(alert.contentItem)
        compare(title.lineCount, 2)
        compare(title.truncated, true)
    }

    function test_size_limits_without_parent() {
        const alert = createTemporaryObject(alertComponent, null, { alertMessage: longText + "\n".repeat(40) })
        compare(alert.width, 460)
        compare(alert.height, 360)
    }

    function test_size_limits_of_narrow_parent() {
        const host = createTemporaryObject(hostComponent, testCase)
        const alert = createTemporaryObject(alertComponent, host, { alertMessage: "Export failed." })
        compare(alert.width, 260)
        alert.open()
        tryCompare(alert, "opened", true)
        compare(alert.x, (300 - 260) / 2)
        alert.close()
    }
}
