import QtQuick
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "KVWorkflowStepSidebar"
    width: 400
    height: 600
    visible: true
    when: windowShown

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    Component {
        id: sidebarComponent
        KVWorkflowStepSidebar {
            width: 228
            height: 560
            title: "Steps"
            steps: ["Capture", { label: "Annotate", status: "3 waiting" }, { label: "Train", status: "" }, "Export"]
        }
    }

    SignalSpy { id: stepSpy; signalName: "stepRequested" }
    SignalSpy { id: footerSpy; signalName: "footerRequested" }

    function makeSidebar(props) {
        const sidebar = createTemporaryObject(sidebarComponent, testCase, props || {})
        verify(sidebar)
        stepSpy.target = sidebar
        footerSpy.target = sidebar
        stepSpy.clear()
        footerSpy.clear()
        waitForRendering(sidebar)
        return sidebar
    }

    function row(sidebar, index) {
        return findChild(sidebar, "stepRow" + index)
    }

    function test_panel_and_rows() {
        const sidebar = makeSidebar()
        compare(sidebar.emphasize, true)
        compareColor(sidebar.color, TC.withAlpha(Theme.surfacePanel, 0.98), "panel fill")
        compare(row(sidebar, 0).height, 42)
        compare(row(sidebar, 1).height, 52)
        compare(row(sidebar, 2).height, 42)
        compare(findChild(row(sidebar, 1), "stepStatus").visible, true)
        compare(findChild(row(sidebar, 2), "stepStatus").visible, false)
        compare(findChild(row(sidebar, 1), "stepLabel").text, "Annotate")
        const current = row(sidebar, 0)
        compareColor(current.color, Theme.accentSoft, "current fill")
        compareColor(current.border.color, Theme.accentSoftBorder, "current border")
        compareColor(findChild(current, "stepBadge").color, Theme.accentPrimary, "current badge")
        compareColor(findChild(current, "stepLabel").color, Theme.textOnAccentSoft, "current label")
        compare(findChild(current, "stepLabel").font.bold, true)
        const other = row(sidebar, 3)
        compare(other.color.a, 0)
        compareColor(findChild(other, "stepBadge").color, Theme.surfaceInteractive, "badge")
        compareColor(findChild(other, "stepLabel").color, Theme.textPrimary, "label")
        compare(findChild(sidebar, "sidebarFooter").visible, false)
    }

    function test_availability_data() {
        return [
            { tag: "only first unlocked", direct: false, max: 0, available: [true, false, false, false] },
            { tag: "none unlocked", direct: false, max: -1, available: [false, false, false, false] },
            { tag: "two unlocked", direct: false, max: 1, available: [true, true, false, false] },
            { tag: "direct access", direct: true, max: -1, available: [true, true, true, true] }
        ]
    }

    function test_availability(data) {
        const sidebar = makeSidebar({ directAccess: data.direct, maxUnlockedIndex: data.max })
        for (let i = 0; i < 4; ++i) {
            compare(row(sidebar, i).opacity, data.available[i] ? 1 : 0.45, "row " + i)
            mouseClick(row(sidebar, i))
        }
        const expected = []
        for (let i = 0; i < 4; ++i)
            if (data.available[i])
                expected.push(i)
        compare(stepSpy.count, expected.length)
        for (let i = 0; i < expected.length; ++i)
            compare(stepSpy.signalArguments[i][0], expected[i])
    }

    function test_current_beyond_unlocked_is_dimmed_and_silent() {
        const sidebar = makeSidebar({ currentIndex: 2, maxUnlockedIndex: 1 })
        const current = row(sidebar, 2)
        compareColor(current.color, Theme.accentSoft, "current fill")
        compare(current.opacity, 0.45)
        mouseClick(current)
        compare(stepSpy.count, 0)
        // The sidebar never moves the current step itself.
        mouseClick(row(sidebar, 0))
        compare(stepSpy.count, 1)
        compare(sidebar.currentIndex, 2)
    }

    function test_current_outside_list() {
        const sidebar = makeSidebar({ currentIndex: -1 })
        for (let i = 0; i < 4; ++i)
            compare(row(sidebar, i).color.a, 0)
    }

    function test_footer() {
        const sidebar = makeSidebar({ footerText: "Summary" })
        const footer = findChild(sidebar, "sidebarFooter")
        compare(footer.visible, true)
        compare(footer.height, 40)
        compareColor(footer.border.color, Theme.borderDefault, "footer border")
        // The footer sits at the bottom of the panel.
        compare(footer.mapToItem(sidebar, 0, 0).y + footer.height, sidebar.height - 10)
        mouseClick(footer)
        compare(footerSpy.count, 1)
        sidebar.footerSelected = true
        compareColor(footer.color, Theme.accentSoft, "selected footer")
        compare(row(sidebar, 0).color.a, 0)
        sidebar.footerText = ""
        compare(footer.visible, false)
        compare(row(sidebar, 0).color.a, 0)
    }

    function test_empty_steps() {
        const sidebar = makeSidebar({ steps: [] })
        compare(row(sidebar, 0), null)
        compare(findChild(sidebar, "sidebarTitle").text, "Steps")
    }

    function test_long_label_wraps_within_fixed_height() {
        const sidebar = makeSidebar({ steps: ["A step with a label long enough to need more than one line here"] })
        const label = findChild(row(sidebar, 0), "stepLabel")
        verify(label.lineCount > 1)
        compare(label.truncated, false)
        compare(row(sidebar, 0).height, 42)
    }
}
