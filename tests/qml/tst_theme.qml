import QtQuick
import QtTest
import Korvan
import KorvanTest
import "TestColors.js" as TC

TestCase {
    id: testCase
    name: "Theme"

    readonly property var tokens: ["accentPrimary", "iconAccent", "accentHover", "accentPressed", "surfaceApp",
        "surfacePanel", "surfaceSubtle", "surfaceInteractive", "surfaceOverlay", "textPrimary", "textSecondary",
        "textMuted", "textOnAccent", "borderDefault", "borderStrong", "borderAccent", "statusSuccess",
        "statusWarning", "statusDanger", "statusInfo"]

    function compareColor(actual, expected, what) {
        verify(TC.near(actual, expected), what + ": " + TC.describe(actual) + " != " + TC.describe(expected))
    }

    function init() {
        TestSupport.setPlatformDark(true)
        ColorManager.setCurrentThemeId("graphiteBlue")
        ColorManager.setAppearanceMode("dark")
    }

    function test_mirrors_data() {
        let rows = []
        for (const theme of ["graphiteBlue", "classicGreen", "warmAmber", "rosySmoke", "cherryPlum", "cyberViolet"])
            for (const mode of ["dark", "light"])
                rows.push({ tag: theme + " " + mode, theme: theme, mode: mode })
        return rows
    }

    function test_mirrors(data) {
        ColorManager.setCurrentThemeId(data.theme)
        ColorManager.setAppearanceMode(data.mode)
        compare(Theme.colorManager, ColorManager)
        compare(Theme.appearanceMode, data.mode)
        compare(Theme.effectiveAppearance, data.mode)
        compare(Theme.isDark, data.mode === "dark")
        compare(Theme.currentThemeId, data.theme)
        compareColor(Theme.shadowStrong, TC.withAlpha(ColorManager.surfaceOverlay, data.mode === "dark" ? 0.32 : 0.22),
                     "shadowStrong")
        compare(Theme.availableThemeIds.length, ColorManager.availableThemeIds.length)
        for (const token of tokens)
            compareColor(Theme[token], ColorManager[token], token)
    }

    function test_aliases() {
        compareColor(Theme.textOnAccentSoft, Theme.textPrimary, "textOnAccentSoft")
        compareColor(Theme.iconPrimary, Theme.textPrimary, "iconPrimary")
        compareColor(Theme.iconSecondary, Theme.textSecondary, "iconSecondary")
        compareColor(Theme.iconMuted, Theme.textMuted, "iconMuted")
        compareColor(Theme.iconOnAccent, Theme.textOnAccent, "iconOnAccent")
        compareColor(Theme.iconDanger, Theme.statusDanger, "iconDanger")
        compareColor(Theme.videoClear, Theme.surfaceApp, "videoClear")
    }

    function test_derived_data() {
        const rows = [
            ["accentSoft", "accentPrimary", 0.22, 0.14],
            ["accentSoftHover", "accentPrimary", 0.30, 0.20],
            ["accentSoftPressed", "accentPrimary", 0.36, 0.26],
            ["accentSoftBorder", "accentPrimary", 0.46, 0.30],
            ["shadowStrong", "surfaceOverlay", 0.32, 0.22],
            ["shadowSoft", "surfaceOverlay", 0.20, 0.14],
            ["highlightSubtle", "borderStrong", 0.18, 0.10],
            ["scrollbarTrack", "surfaceInteractive", 0.42, 0.56]
        ]
        let result = []
        for (const r of rows) {
            result.push({ tag: r[0] + " dark", token: r[0], source: r[1], mode: "dark", alpha: r[2] })
            result.push({ tag: r[0] + " light", token: r[0], source: r[1], mode: "light", alpha: r[3] })
        }
        return result
    }

    // The source's own alpha (the overlay colour is translucent) is replaced.
    function test_derived(data) {
        ColorManager.setAppearanceMode(data.mode)
        compareColor(Theme[data.token], TC.withAlpha(ColorManager[data.source], data.alpha), data.token)
    }

    function test_appearance_switch_recomputes_everything() {
        ColorManager.setAppearanceMode("light")
        compare(Theme.accentSoft.a.toFixed(2), "0.14")
        compare(Theme.scrollbarTrack.a.toFixed(2), "0.56")
        const fixedBefore = Theme.overlayMappingTouch
        ColorManager.setAppearanceMode("dark")
        compare(Theme.accentSoft.a.toFixed(2), "0.22")
        compare(Theme.scrollbarTrack.a.toFixed(2), "0.42")
        compareColor(Theme.accentSoft, TC.withAlpha(ColorManager.accentPrimary, 0.22), "accentSoft")
        compareColor(Theme.overlayMappingTouch, fixedBefore, "fixed colour")
        compare(Theme.headerFont, 16)
    }

    function test_theme_switch_follows_palette() {
        ColorManager.setCurrentThemeId("classicGreen")
        compareColor(Theme.accentPrimary, "#16A085", "accentPrimary")
        compareColor(Theme.accentSoftBorder, TC.withAlpha(Qt.color("#16A085"), 0.46), "accentSoftBorder")
    }

    function test_system_mode_follows_platform() {
        ColorManager.setAppearanceMode("system")
        compare(Theme.isDark, true)
        compareColor(Theme.overlayText, ColorManager.textPrimary, "overlayText dark")
        TestSupport.setPlatformDark(false)
        compare(Theme.isDark, false)
        compare(Theme.effectiveAppearance, "light")
        compareColor(Theme.overlayText, ColorManager.surfacePanel, "overlayText light")
        compareColor(Theme.overlayLightSurface, ColorManager.surfacePanel, "overlayLightSurface light")
        compare(Theme.accentSoft.a.toFixed(2), "0.14")
    }

    function test_overlay_text_is_light_in_light_appearance() {
        ColorManager.setAppearanceMode("light")
        compareColor(Theme.overlayText, "#FFFFFF", "overlayText")
        ColorManager.setCurrentThemeId("cyberViolet")
        compareColor(Theme.accentPrimary, "#6D40D8", "cyberViolet light accent")
        compareColor(Theme.iconAccent, "#0D8FA6", "cyberViolet light icon accent")
    }

    function test_fixed_colours_data() {
        const rows = [["fullscreenBackdrop", "#000000"], ["overlayMappingTouch", "#FF5A67"],
            ["overlayMappingMultiTouch", "#FF9F43"], ["overlayMappingCycleTouch", "#B76CFF"],
            ["overlayMappingSwipe", "#24C8FF"], ["overlayMappingStick", "#36D27D"],
            ["overlayMappingMotionCamera", "#9B7BFF"], ["overlayMappingMouseLook", "#2DD4BF"],
            ["overlayMappingMouseDirectedCast", "#4D8DFF"], ["overlayMappingMousePositionCast", "#CCFF00"],
            ["overlayMappingAnchor", "#FFD84D"], ["overlayMappingGridSelect", "#FF6AD5"],
            ["overlayMappingDefault", "#A7B0BE"], ["overlayResizeHandleSurface", "#151B24"],
            ["overlayResizeHandleIcon", "#FFFFFF"], ["gameAssistantWhite", "#FFFFFF"],
            ["gameAssistantRed", "#FF4D5E"], ["gameAssistantGreen", "#3CFF79"], ["gameAssistantCyan", "#35D7FF"],
            ["gameAssistantYellow", "#FFD84D"], ["gameAssistantOutline", "#10151C"]]
        let result = []
        for (const r of rows)
            for (const mode of ["dark", "light"])
                result.push({ tag: r[0] + " " + mode, token: r[0], value: r[1], mode: mode })
        return result
    }

    function test_fixed_colours(data) {
        ColorManager.setAppearanceMode(data.mode)
        compareColor(Theme[data.token], Qt.color(data.value), data.token)
    }

    function test_sizes() {
        compare(Theme.controlButtonsWidth, 30)
        compare(Theme.headerFont, 16)
        compare(Theme.titleFont, 14)
        compare(Theme.contentFont, 12)
        compare(Theme.textFont, 10)
        compare(Theme.textfieldHeight, 30)
        compare(LayoutConstants.smallViewMinWidth, 180)
        compare(LayoutConstants.smallViewMaxWidth, 2560)
        compare(LayoutConstants.bigViewMinWidth, 300)
        compare(LayoutConstants.bigViewMaxWidth, 2560)
    }
}
