import QtQuick
import QtTest
import Korvan
import "qrc:/Korvan/MainWindowRules.js" as Rules
import "qrc:/Korvan/MenuEntries.js" as MenuEntries

// Pieces of the main window on their own: version and release-notes rules,
// the tools menu's columns, the transfer overlay and the embedded big views.
TestCase {
    id: testCase
    name: "MainWindowParts"
    width: 1000
    height: 700
    visible: true
    when: windowShown

    function test_compare_versions_data() {
        return [
            { tag: "equal", a: "4.12.0", b: "4.12.0", expected: 0 },
            { tag: "numeric not textual", a: "4.10.0", b: "4.9.9", expected: 1 },
            { tag: "missing part is zero", a: "4.12", b: "4.12.0", expected: 0 },
            { tag: "older", a: "4.2.10", b: "4.12.0", expected: -1 },
            { tag: "longer newer", a: "4.12.0.1", b: "4.12.0", expected: 1 }
        ]
    }

    function test_compare_versions(data) {
        compare(Rules.compareVersions(data.a, data.b), data.expected)
    }

    function test_newer_version() {
        verify(Rules.isNewerVersion("9.0.0", "4.12.0"))
        verify(!Rules.isNewerVersion("4.12.0", "4.12.0"))
        verify(!Rules.isNewerVersion("", "4.12.0"), "no information")
        verify(!Rules.isNewerVersion("4.9.0", "4.12.0"))
    }

    function test_release_notes_choice_data() {
        return [
            { tag: "own language", notes: { "ja": "日本語", "en": "English" }, code: "ja", expected: "日本語" },
            { tag: "english next", notes: { "ko": "", "en": "English", "ru": "Русский" }, code: "ko", expected: "English" },
            { tag: "then any", notes: { "ru": "Русский" }, code: "zh-TW", expected: "Русский" },
            { tag: "lines joined", notes: { "en": ["One", "Two"] }, code: "en", expected: "One\nTwo" },
            { tag: "none", notes: {}, code: "en", expected: "" },
            { tag: "not a map", notes: null, code: "en", expected: "" }
        ]
    }

    function test_release_notes_choice(data) {
        compare(Rules.releaseNotesFor(data.notes, data.code), data.expected)
    }

    function test_language_code_of_localized_address() {
        for (const row of [["zh_TW", "zh-TW"], ["zh_CN", "zh-CN"], ["ko_KR", "ko"], ["pt_BR", "en"], ["tr_TR", "tr"]]) {
            const url = AppConfig.getLocalizedWebUrl(row[0], "changelog")
            compare(Rules.languageCodeOfUrl(url, "changelog"), row[1], row[0])
        }
    }

    function test_tools_entries_by_column() {
        const entries = [
            { group: "AI", column: 0, key: "a", label: "A" },
            { group: "Control Helpers", column: 1, key: "b", label: "B" },
            { group: "AI", column: 0, key: "c", label: "C" },
            { group: "Hidden", column: 0, key: "d", label: "D", visible: false }
        ]
        const left = MenuEntries.groupsOfColumn(entries, 0)
        compare(left.length, 1)
        compare(left[0].title, "AI")
        compare(left[0].entries.map(e => e.key).join(","), "a,c")
        compare(MenuEntries.groupsOfColumn(entries, 1)[0].entries[0].key, "b")
        verify(!MenuEntries.hasShownEntries([{ label: "x", visible: false }]))
        verify(!MenuEntries.hasShownEntries([]))
    }

    Component { id: devicesMenuComponent; DevicesMenuButton { } }

    function test_devices_menu_shows_with_its_entries() {
        const menu = createTemporaryObject(devicesMenuComponent, testCase)
        verify(!menu.visible, "no entry yet")
        menu.scanDevicesAvailable = true
        verify(menu.visible)
    }

    // Transfer overlay

    Component { id: transferComponent; TransferProgressOverlay { } }

    function test_transfer_result_is_held_back_until_300_ms() {
        const overlay = createTemporaryObject(transferComponent, testCase)
        const started = Date.now()
        overlay.startTransfer("/tmp/some folder/game.apk")
        compare(overlay.statusText, "Uploading: game.apk")
        compare(overlay.detailText, "Please wait...")
        overlay.handleTransferResult("game.apk", true, "Installed")
        verify(overlay.inProgress, "held back")
        tryCompare(overlay, "opened", true)
        tryCompare(overlay, "inProgress", false)
        // Coarse timers may fire a few per cent early.
        verify(Date.now() - started >= 280, "shown after the hold")
        verify(overlay.succeeded)
        compare(overlay.detailText, "Installed")
    }

    function test_transfer_error_only_while_in_progress() {
        const overlay = createTemporaryObject(transferComponent, testCase, { minimumShowMs: 0 })
        overlay.handleTransferError("nothing running")
        verify(!overlay.visible)
        overlay.startTransfer("plain.txt")
        compare(overlay.fileName, "plain.txt")
        overlay.handleTransferError("Network lost")
        verify(!overlay.inProgress)
        verify(!overlay.succeeded)
        compare(overlay.statusText, "Upload Failed")
        compare(overlay.detailText, "Network lost")
    }

    // Embedded big views, with a small overlay standing in for the real one.

    component TestOverlay: Rectangle {
        signal closeRequested()
        signal activateRequested()
        property var device: null
        property var controlGroup: null
        property int bigViewWidth: 0
        property bool isLandscape: false
        property int bigMaxSize: 0
        property int bigMaxFps: 0
        property int bigBitRate: 0
        property real aspectRatio: 0
        property bool showControlButtons: false
        property bool groupControlActive: false
        property Item toolTipContainer: null
        width: 200
        height: 150
        color: "teal"
    }
    component TestPhone: QtObject {
        property string adbConnectionSerial: ""
        property bool isBigView: true
        function setIsBigView(flag) { isBigView = flag }
    }
    component TestCard: QtObject {
        property bool messageRedirectedToEmbeddedBigView: false
        property bool useIndependentLayoutConfig: false
        property int bigViewWidthOverride: 640
        property bool isLandscapeOverride: true
        property int bigMaxSizeOverride: 1080
        property int bigMaxFpsOverride: 60
        property int bigBitRateOverride: 8000000
    }
    component TestGroup: QtObject {
        property int bigViewWidth: 420
        property int orientation: 1
        property bool groupControlMode: true
    }

    Component { id: hostComponent; EmbeddedBigViewHost { anchors.fill: parent; overlayComponent: Component { TestOverlay { } } } }
    Component { id: phoneComponent; TestPhone { } }
    Component { id: cardComponent; TestCard { } }
    Component { id: groupComponent; TestGroup { } }

    function overlays(host) {
        const found = []
        for (const child of host.children) {
            if (child.item)
                found.push(child.item)
        }
        return found
    }

    function test_big_view_entries_and_context_values() {
        const host = createTemporaryObject(hostComponent, testCase)
        verify(!host.visible)
        verify(!host.open(null, {}))
        verify(!host.open(createTemporaryObject(phoneComponent, testCase), {}), "empty serial")
        const phone = createTemporaryObject(phoneComponent, testCase, { adbConnectionSerial: "A1" })
        const card = createTemporaryObject(cardComponent, testCase)
        const group = createTemporaryObject(groupComponent, testCase)
        verify(host.open(phone, { sourceView: card, controlGroup: group, landscapeValue: 1, bigMaxSize: 900 }))
        verify(host.visible)
        verify(card.messageRedirectedToEmbeddedBigView)
        tryCompare(overlays(host), "length", 1)
        const overlay = overlays(host)[0]
        compare(overlay.device, phone)
        compare(overlay.bigViewWidth, 420)
        verify(overlay.isLandscape)
        compare(overlay.bigMaxSize, 900)
        compare(overlay.bigMaxFps, 30)
        compare(overlay.bigBitRate, 2000000)
        compare(overlay.aspectRatio, 16 / 9)
        verify(overlay.showControlButtons)
        verify(overlay.groupControlActive)
        verify(overlay.toolTipContainer !== null)
        // A card with its own layout decides the live values.
        card.useIndependentLayoutConfig = true
        compare(overlay.bigViewWidth, 640)
        compare(overlay.bigMaxFps, 60)
        group.groupControlMode = false
        verify(!overlay.groupControlActive)
        // Centred, kept when moved, back there when reopened.
        tryVerify(function() { return overlay.x === (host.width - 200) / 2 })
        overlay.x = 30
        overlay.y = 40
        tryVerify(function() { return host.keptPositions["A1"] && host.keptPositions["A1"].x === 30 })
        overlay.closeRequested()
        verify(!host.visible)
        verify(!card.messageRedirectedToEmbeddedBigView)
        verify(!phone.isBigView)
        verify(host.open(phone, {}))
        tryVerify(function() { return overlays(host).length === 1 && overlays(host)[0].x === 30 })
        compare(overlays(host)[0].y, 40)
    }

    function test_big_view_active_order_and_clamp() {
        const host = createTemporaryObject(hostComponent, testCase)
        const first = createTemporaryObject(phoneComponent, testCase, { adbConnectionSerial: "A" })
        const second = createTemporaryObject(phoneComponent, testCase, { adbConnectionSerial: "B" })
        host.open(first, {})
        host.open(second, {})
        compare(host.activeSerial, "B")
        host.activate("A")
        compare(host.activeSerial, "A")
        const slots = host.children.filter(c => c.item !== undefined && c.modelData !== undefined)
        compare(slots[0].z, 1000)
        compare(slots[1].z, 1)
        // A growing overlay stays inside the layer.
        const overlay = slots[1].item
        tryVerify(function() { return slots[1].placed })
        overlay.x = host.width - 250
        overlay.width = 400
        compare(overlay.x, host.width - 400)
        // The active entry closing makes the last remaining one active.
        slots[0].item.closeRequested()
        compare(host.activeSerial, "B")
        host.dropDevice(second)
        compare(host.entries.length, 0)
        verify(second.isBigView, "dropping leaves the phone as it is")
    }
}
