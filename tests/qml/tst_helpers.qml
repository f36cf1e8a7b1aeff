import QtQuick
import QtTest
import Korvan
import "qrc:/Korvan/ColorMath.js" as ColorMath
import "qrc:/Korvan/MenuGeometry.js" as MenuGeometry
import "qrc:/Korvan/ToolTipPlacement.js" as Placement

TestCase {
    name: "Helpers"

    function test_withAlpha_replaces_alpha() {
        const c = ColorMath.withAlpha(Qt.color("#80FF0000"), 0.25)
        compare(c.r, 1)
        compare(c.a, 0.25)
    }

    function test_sameColor_data() {
        return [
            { tag: "identical", left: Qt.rgba(0.2, 0.4, 0.6, 1), right: Qt.rgba(0.2, 0.4, 0.6, 1), same: true },
            { tag: "within 0.001", left: Qt.rgba(0.2, 0.4, 0.6, 1), right: Qt.rgba(0.2005, 0.4, 0.6, 1), same: true },
            { tag: "red differs", left: Qt.rgba(0.2, 0.4, 0.6, 1), right: Qt.rgba(0.202, 0.4, 0.6, 1), same: false },
            { tag: "alpha differs", left: Qt.rgba(0.2, 0.4, 0.6, 1), right: Qt.rgba(0.2, 0.4, 0.6, 0.5), same: false },
            { tag: "missing", left: Qt.rgba(0.2, 0.4, 0.6, 1), right: null, same: false }
        ]
    }

    function test_sameColor(data) {
        compare(ColorMath.sameColor(data.left, data.right), data.same)
    }

    function test_menu_available_width_data() {
        return [
            { tag: "window 400", window: 400, button: 80, available: 368 },
            { tag: "window 150", window: 150, button: 80, available: 180 },
            { tag: "no window, narrow button", window: 0, button: 60, available: 180 },
            { tag: "no window, wide button", window: 0, button: 200, available: 280 }
        ]
    }

    function test_menu_available_width(data) {
        compare(MenuGeometry.availableWidth(data.window, data.button), data.available)
    }

    function test_menu_content_width() {
        compare(MenuGeometry.contentWidth(500, 368), 356)
        compare(MenuGeometry.contentWidth(500, 180), 168)
        compare(MenuGeometry.contentWidth(150, 368), 150)
    }

    function test_menu_popup_x_data() {
        return [
            { tag: "right end", buttonX: 700, popup: 162, button: 80, window: 800, x: 80 - 162 },
            { tag: "left", buttonX: 100, popup: 162, button: 80, window: 800, x: 0 },
            { tag: "exactly fits", buttonX: 638, popup: 162, button: 80, window: 800, x: 0 },
            { tag: "no window", buttonX: 700, popup: 162, button: 80, window: 0, x: 0 }
        ]
    }

    function test_menu_popup_x(data) {
        compare(MenuGeometry.popupX(data.buttonX, data.popup, data.button, data.window), data.x)
    }

    function test_menu_entries_width() {
        const measure = function(label) { return label.length * 7.2 }
        compare(MenuGeometry.entriesWidth([], 150, 56, measure), 150)
        const entries = [null, { label: "" }, { type: "separator", label: "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" },
                         { label: "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", visible: false },
                         { label: "abcdefghijklmnopqrst" }, { type: "detail", label: "abcdefghijklmnopqrstu" }]
        // 21 * 7.2 = 151.2, rounded up to 152, plus 56.
        compare(MenuGeometry.entriesWidth(entries, 150, 56, measure), 208)
    }

    function test_tooltip_beside_target() {
        const right = Placement.besideTarget(24, 24, 100, 30, "right")
        compare(right.x, 29)
        compare(right.y, -3)
        compare(Placement.besideTarget(24, 24, 100, 30, "left").x, -105)
        compare(Placement.besideTarget(24, 24, 100, 30, "top").x, 29)
    }

    function test_tooltip_clamp_data() {
        return [
            { tag: "inside", x: 50, y: 50, cw: 400, ch: 300, tw: 100, th: 30, ex: 50, ey: 50 },
            { tag: "past right edge", x: 350, y: 50, cw: 400, ch: 300, tw: 100, th: 30, ex: 296, ey: 50 },
            { tag: "above top", x: 50, y: -20, cw: 400, ch: 300, tw: 100, th: 30, ex: 50, ey: 4 },
            { tag: "container too small", x: 50, y: 10, cw: 100, ch: 300, tw: 150, th: 30, ex: 4, ey: 10 }
        ]
    }

    function test_tooltip_clamp(data) {
        const p = Placement.clampIntoContainer(data.x, data.y, data.cw, data.ch, data.tw, data.th)
        compare(p.x, data.ex)
        compare(p.y, data.ey)
    }

    function test_api_requires_update_data() {
        return [
            { tag: "invalid signature, mixed case and blanks", message: "  Invalid Request SIGNATURE \n", update: true },
            { tag: "missing signature", message: "missing request signature", update: true },
            { tag: "other", message: "invalid request", update: false },
            { tag: "empty", message: "", update: false },
            { tag: "undefined", message: undefined, update: false },
            { tag: "null", message: null, update: false }
        ]
    }

    function test_api_requires_update(data) {
        compare(ApiErrorMessages.requiresClientUpdate(data.message), data.update)
    }

    function test_api_message_data() {
        const clock = "System time is incorrect. Please correct your clock and try again."
        const update = "This version is temporarily unavailable. Please download and install the latest version and try again."
        return [
            { tag: "timestamp expired", code: 1, fallback: "x", backend: " Request Timestamp Expired", text: clock },
            { tag: "invalid timestamp", code: 1, fallback: "x", backend: "invalid timestamp", text: clock },
            { tag: "signature", code: 1, fallback: "x", backend: "INVALID request signature", text: update },
            { tag: "unknown code, fallback", code: 999999, fallback: "Sign-in failed.", backend: "bad", text: "Sign-in failed." },
            { tag: "unknown code, no fallback", code: 999999, fallback: "", backend: "bad", text: "Operation failed, please try again." },
            { tag: "missing everything", code: undefined, fallback: undefined, backend: undefined, text: "Operation failed, please try again." }
        ]
    }

    function test_api_message(data) {
        compare(ApiErrorMessages.message(data.code, data.fallback, data.backend), data.text)
    }
}
