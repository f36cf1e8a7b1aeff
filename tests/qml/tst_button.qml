import QtQuick
import QtTest
import Korvan
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "KVButton"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: buttonComponent
        KVButton { text: "Save" }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function makeButton(props) {
        const button = createTemporaryObject(buttonComponent, testCase, props || {})
        verify(button)
        return button
    }

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    function init() {
        ColorManager.setCurrentThemeId("graphiteBlue")
        ColorManager.setAppearanceMode("dark")
    }

    function a(token, alpha) {
        return TC.withAlpha(Theme[token], alpha)
    }

    function styleRows() {
        return {
            dialogEmphasized: () => [Theme.textOnAccent, Theme.accentPrimary, Theme.accentHover, Theme.accentPressed,
                                     Theme.accentPrimary, Theme.highlightSubtle],
            dialogPrimary: () => [Theme.textOnAccentSoft, Theme.accentSoft, Theme.accentSoftHover,
                                  Theme.accentSoftPressed, Theme.accentSoftBorder, Theme.highlightSubtle],
            dialogSecondary: () => [Theme.accentPrimary, a("accentPrimary", 0.10), a("accentPrimary", 0.18),
                                    a("accentPrimary", 0.24), a("accentPrimary", 0.62), Theme.highlightSubtle],
            tabActive: () => [Theme.textPrimary, a("accentPrimary", 0.16), a("accentPrimary", 0.22),
                              a("accentPrimary", 0.26), a("accentPrimary", 0.30), Theme.highlightSubtle],
            tabInactive: () => [Theme.textSecondary, a("surfacePanel", 0.26), a("surfaceInteractive", 0.42),
                                a("surfaceInteractive", 0.34), a("borderDefault", 0.18), Theme.highlightSubtle],
            custom: () => [Theme.textPrimary, a("surfacePanel", 0.96), a("surfaceInteractive", 0.98),
                           a("surfaceInteractive", 0.9), a("borderDefault", 0.28), Theme.highlightSubtle]
        }
    }

    function test_style_table_data() {
        let rows = []
        for (const style of ["dialogEmphasized", "dialogPrimary", "dialogSecondary", "tabActive", "tabInactive", "custom"])
            for (const mode of ["dark", "light"])
                rows.push({ tag: style + " " + mode, style: style, mode: mode })
        return rows
    }

    function test_style_table(data) {
        ColorManager.setAppearanceMode(data.mode)
        const button = makeButton({ visualStyle: data.style })
        const expected = styleRows()[data.style]()
        compareColor(button.resolvedTextColor, expected[0], "text")
        compareColor(button.resolvedBackgroundColor, expected[1], "background")
        compareColor(button.resolvedHoverColor, expected[2], "hover")
        compareColor(button.resolvedPressedColor, expected[3], "pressed")
        compareColor(button.resolvedBorderColor, expected[4], "border")
        compareColor(button.resolvedTopHighlightColor, expected[5], "top highlight")
        compare(button.usesLegacyAccentFill, false)
    }

    // Named styles ignore the user's colours, except the highlight where the table says so.
    function test_named_style_ignores_custom_colours() {
        const button = makeButton({ visualStyle: "dialogPrimary", backgroundColor: "red", textColor: "green",
                                    topHighlightColor: "blue" })
        compareColor(button.resolvedBackgroundColor, Theme.accentSoft, "background")
        compareColor(button.resolvedTopHighlightColor, Theme.highlightSubtle, "highlight")
        const tab = makeButton({ visualStyle: "tabActive", topHighlightColor: "blue" })
        compareColor(tab.resolvedTopHighlightColor, "blue", "tab highlight")
    }

    function test_legacy_accent_fill() {
        const button = makeButton({ backgroundColor: Theme.accentPrimary, textColor: Theme.textOnAccent,
                                    hoverColor: Theme.accentHover, pressedColor: Theme.accentPressed })
        verify(button.usesLegacyAccentFill)
        compareColor(button.resolvedBackgroundColor, Theme.accentSoft, "background")
        compareColor(button.resolvedTextColor, Theme.textOnAccentSoft, "text")
        compareColor(button.resolvedHoverColor, Theme.accentSoftHover, "hover")
        compareColor(button.resolvedPressedColor, Theme.accentSoftPressed, "pressed")
        compareColor(button.resolvedBorderColor, button.borderColor, "border stays")
        button.borderColor = Theme.accentPrimary
        compareColor(button.resolvedBorderColor, Theme.accentSoftBorder, "accent border")
        // With its colours bound to the tokens, the conversion follows a theme switch.
        button.backgroundColor = Qt.binding(() => Theme.accentPrimary)
        ColorManager.setAppearanceMode("light")
        verify(button.usesLegacyAccentFill)
        compareColor(button.resolvedBackgroundColor, Theme.accentSoft, "light background")
    }

    function test_legacy_needs_exact_alpha_and_style_data() {
        return [
            { tag: "accent at 0.5", style: "custom", alpha: 0.5 },
            { tag: "misspelt style", style: "Custom", alpha: 1 },
            { tag: "unknown style", style: "dialogPrimay", alpha: 1 }
        ]
    }

    function test_legacy_needs_exact_alpha_and_style(data) {
        const fill = a("accentPrimary", data.alpha)
        const button = makeButton({ visualStyle: data.style, backgroundColor: fill, textColor: Theme.textOnAccent,
                                    hoverColor: Theme.accentHover, pressedColor: Theme.accentPressed })
        compare(button.usesLegacyAccentFill, false)
        compareColor(button.resolvedBackgroundColor, fill, "background")
        compareColor(button.resolvedTextColor, Theme.textOnAccent, "text")
        compareColor(button.resolvedHoverColor, Theme.accentHover, "hover")
        compareColor(button.resolvedPressedColor, Theme.accentPressed, "pressed")
    }

    function test_pressed_colour_of_recoloured_button_data() {
        return [
            { tag: "only background", props: { backgroundColor: "#336699" }, pressed: "#336699" },
            { tag: "hover without pressed", props: { backgroundColor: "#336699", hoverColor: "#4477AA" }, pressed: "#4477AA" },
            { tag: "only hover", props: { hoverColor: "#4477AA" }, pressed: "#4477AA" },
            { tag: "explicit pressed", props: { backgroundColor: "#336699", pressedColor: "#112233" }, pressed: "#112233" }
        ]
    }

    function test_pressed_colour_of_recoloured_button(data) {
        const button = makeButton(data.props)
        compareColor(button.resolvedPressedColor, data.pressed, "pressed")
    }

    function test_default_custom_pressed_is_default() {
        const button = makeButton({})
        compareColor(button.resolvedPressedColor, button.defaultPressedColor, "pressed")
        compareColor(button.defaultBackgroundColor, a("surfacePanel", 0.96), "default background")
        compareColor(button.defaultHoverColor, a("surfaceInteractive", 0.98), "default hover")
        compareColor(button.defaultPressedColor, a("surfaceInteractive", 0.9), "default pressed")
    }

    function test_disabled_colours_data() {
        return [
            { tag: "dialogPrimary", style: "dialogPrimary", text: () => Theme.textSecondary },
            { tag: "dialogEmphasized", style: "dialogEmphasized", text: () => Theme.textSecondary },
            { tag: "custom", style: "custom", text: () => a("textPrimary", 0.58) },
            { tag: "dialogSecondary", style: "dialogSecondary", text: () => a("accentPrimary", 0.58) }
        ]
    }

    function test_disabled_colours(data) {
        const button = makeButton({ visualStyle: data.style, enabled: false })
        compareColor(button.currentTextColor, data.text(), "text")
        compareColor(button.contentItem.color, data.text(), "drawn text")
        compareColor(button.currentFillColor, a("surfaceApp", 0.92), "fill")
        compareColor(button.currentBorderColor, a("borderDefault", 0.14), "border")
        const highlight = findChild(button.background, "topHighlight")
        compare(highlight.opacity, 0.45)
        button.enabled = true
        compare(highlight.opacity, 1)
    }

    function test_semantic_tone_data() {
        let rows = []
        for (const tone of ["danger", "warning"])
            for (const style of ["custom", "dialogSecondary", "misspelt"])
                rows.push({ tag: tone + " " + style, tone: tone, style: style, tinted: true })
        rows.push({ tag: "danger dialogPrimary", tone: "danger", style: "dialogPrimary", tinted: false })
        rows.push({ tag: "warning tabActive", tone: "warning", style: "tabActive", tinted: false })
        rows.push({ tag: "default custom", tone: "default", style: "custom", tinted: false })
        return rows
    }

    function test_semantic_tone(data) {
        const button = makeButton({ visualStyle: data.style, semanticTone: data.tone })
        const plain = makeButton({ visualStyle: data.style })
        const base = data.tone === "warning" ? Theme.statusWarning : Theme.statusDanger
        if (data.tinted) {
            compareColor(button.resolvedTextColor, base, "text")
            compareColor(button.resolvedBorderColor, TC.withAlpha(base, 0.28), "border")
            compareColor(button.resolvedHoverColor, TC.withAlpha(base, 0.08), "hover")
            compareColor(button.resolvedPressedColor, TC.withAlpha(base, 0.12), "pressed")
        } else {
            compareColor(button.resolvedTextColor, plain.resolvedTextColor, "text")
            compareColor(button.resolvedBorderColor, plain.resolvedBorderColor, "border")
            compareColor(button.resolvedHoverColor, plain.resolvedHoverColor, "hover")
            compareColor(button.resolvedPressedColor, plain.resolvedPressedColor, "pressed")
        }
        compareColor(button.resolvedBackgroundColor, plain.resolvedBackgroundColor, "background unchanged")
    }

    function test_tone_colours() {
        const neutral = makeButton({})
        compareColor(neutral.toneTextColor, Theme.textPrimary, "text")
        compareColor(neutral.toneBorderColor, a("borderDefault", 0.16), "border")
        compareColor(neutral.toneHoverColor, a("surfaceInteractive", 0.34), "hover")
        compareColor(neutral.tonePressedColor, a("surfaceInteractive", 0.28), "pressed")
    }

    function test_implicit_size_data() {
        return [{ tag: "empty", text: "" }, { tag: "one character", text: "x" }]
    }

    function test_implicit_size(data) {
        const button = makeButton({ text: data.text })
        compare(button.implicitWidth, 80)
        compare(button.implicitHeight, 32)
    }

    function test_long_label_grows_and_is_not_shortened() {
        const button = makeButton({ text: "A rather long label for a dialog action button" })
        compare(button.implicitWidth, button.contentItem.implicitWidth + 20)
        verify(button.implicitWidth > 80)
        button.width = 100
        compare(button.contentItem.truncated, false)
        compare(button.contentItem.lineCount, 1)
    }

    function test_states_drive_fill_and_text() {
        const button = makeButton({ visualStyle: "dialogSecondary", x: 20, y: 20, hoverTextColor: "yellow",
                                    pressedTextColor: "orange" })
        compareColor(button.currentFillColor, button.resolvedBackgroundColor, "rest")
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "hovered", true)
        compareColor(button.currentFillColor, button.resolvedHoverColor, "hover")
        compareColor(button.contentItem.color, "yellow", "hover text")
        mousePress(button, button.width / 2, button.height / 2)
        compare(button.down, true)
        compareColor(button.currentFillColor, button.resolvedPressedColor, "pressed")
        compareColor(button.contentItem.color, "orange", "pressed text")
        tryCompare(button.background, "scale", 0.98)
        mouseRelease(button, button.width / 2, button.height / 2)
        tryCompare(button.background, "scale", 1)
        tryVerify(() => TC.near(button.background.color, button.resolvedHoverColor), 1000, "animated back to hover")
        mouseMove(testCase, 1, 1)
        tryCompare(button, "hovered", false)
    }

    function test_default_text_keeps_one_colour() {
        const button = makeButton({ x: 20, y: 20 })
        mouseMove(button, 10, 10)
        tryCompare(button, "hovered", true)
        compareColor(button.contentItem.color, button.resolvedTextColor, "hover")
        mousePress(button, 10, 10)
        compareColor(button.contentItem.color, button.resolvedTextColor, "pressed")
        mouseRelease(button, 10, 10)
    }

    function test_clicked_by_mouse_and_keyboard() {
        const button = makeButton({ x: 20, y: 20 })
        clickSpy.target = button
        clickSpy.clear()
        mouseClick(button)
        compare(clickSpy.count, 1)
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(clickSpy.count, 2)
        button.enabled = false
        mouseClick(button)
        compare(clickSpy.count, 2)
    }

    function test_same_color_function() {
        const button = makeButton({})
        verify(button.sameColor(Theme.accentPrimary, Theme.accentPrimary))
        verify(!button.sameColor(Theme.accentPrimary, a("accentPrimary", 0.5)))
    }
}
