pragma Singleton
import QtQuick
import "ColorMath.js" as ColorMath

// Colour, font and size tokens of every interface document. The semantic
// colours mirror ColorManager; the derived ones pick their alpha by isDark.
QtObject {
    readonly property QtObject colorManager: ColorManager

    readonly property string currentThemeId: colorManager.currentThemeId
    readonly property string appearanceMode: colorManager.appearanceMode
    readonly property string effectiveAppearance: colorManager.effectiveAppearance
    readonly property bool isDark: colorManager.isDark
    readonly property var availableThemeIds: colorManager.availableThemeIds

    readonly property color accentPrimary: colorManager.accentPrimary
    readonly property color iconAccent: colorManager.iconAccent
    readonly property color accentHover: colorManager.accentHover
    readonly property color accentPressed: colorManager.accentPressed
    readonly property color surfaceApp: colorManager.surfaceApp
    readonly property color surfacePanel: colorManager.surfacePanel
    readonly property color surfaceSubtle: colorManager.surfaceSubtle
    readonly property color surfaceInteractive: colorManager.surfaceInteractive
    readonly property color surfaceOverlay: colorManager.surfaceOverlay
    readonly property color textPrimary: colorManager.textPrimary
    readonly property color textSecondary: colorManager.textSecondary
    readonly property color textMuted: colorManager.textMuted
    readonly property color textOnAccent: colorManager.textOnAccent
    readonly property color borderDefault: colorManager.borderDefault
    readonly property color borderStrong: colorManager.borderStrong
    readonly property color borderAccent: colorManager.borderAccent
    readonly property color statusSuccess: colorManager.statusSuccess
    readonly property color statusWarning: colorManager.statusWarning
    readonly property color statusDanger: colorManager.statusDanger
    readonly property color statusInfo: colorManager.statusInfo

    readonly property color textOnAccentSoft: textPrimary
    readonly property color iconPrimary: textPrimary
    readonly property color iconSecondary: textSecondary
    readonly property color iconMuted: textMuted
    readonly property color iconOnAccent: textOnAccent
    readonly property color iconDanger: statusDanger
    readonly property color videoClear: surfaceApp

    readonly property color accentSoft: ColorMath.withAlpha(accentPrimary, isDark ? 0.22 : 0.14)
    readonly property color accentSoftHover: ColorMath.withAlpha(accentPrimary, isDark ? 0.30 : 0.20)
    readonly property color accentSoftPressed: ColorMath.withAlpha(accentPrimary, isDark ? 0.36 : 0.26)
    readonly property color accentSoftBorder: ColorMath.withAlpha(accentPrimary, isDark ? 0.46 : 0.30)
    readonly property color shadowStrong: ColorMath.withAlpha(surfaceOverlay, isDark ? 0.32 : 0.22)
    readonly property color shadowSoft: ColorMath.withAlpha(surfaceOverlay, isDark ? 0.20 : 0.14)
    readonly property color highlightSubtle: ColorMath.withAlpha(borderStrong, isDark ? 0.18 : 0.10)
    readonly property color scrollbarTrack: ColorMath.withAlpha(surfaceInteractive, isDark ? 0.42 : 0.56)

    // Drawn over phone video and images, so light in either appearance.
    readonly property color overlayText: isDark ? textPrimary : surfacePanel
    readonly property color overlayLightSurface: isDark ? textPrimary : surfacePanel

    // Fixed colours: a mapping kind or a crosshair means the same in every theme.
    readonly property color fullscreenBackdrop: "#000000"
    readonly property color overlayMappingTouch: "#FF5A67"
    readonly property color overlayMappingMultiTouch: "#FF9F43"
    readonly property color overlayMappingCycleTouch: "#B76CFF"
    readonly property color overlayMappingSwipe: "#24C8FF"
    readonly property color overlayMappingStick: "#36D27D"
    readonly property color overlayMappingMotionCamera: "#9B7BFF"
    readonly property color overlayMappingMouseLook: "#2DD4BF"
    readonly property color overlayMappingMouseDirectedCast: "#4D8DFF"
    readonly property color overlayMappingMousePositionCast: "#CCFF00"
    readonly property color overlayMappingAnchor: "#FFD84D"
    readonly property color overlayMappingGridSelect: "#FF6AD5"
    readonly property color overlayMappingDefault: "#A7B0BE"
    readonly property color overlayResizeHandleSurface: "#151B24"
    readonly property color overlayResizeHandleIcon: "#FFFFFF"
    readonly property color gameAssistantWhite: "#FFFFFF"
    readonly property color gameAssistantRed: "#FF4D5E"
    readonly property color gameAssistantGreen: "#3CFF79"
    readonly property color gameAssistantCyan: "#35D7FF"
    readonly property color gameAssistantYellow: "#FFD84D"
    readonly property color gameAssistantOutline: "#10151C"

    readonly property int controlButtonsWidth: 30
    readonly property int headerFont: 16
    readonly property int titleFont: 14
    readonly property int contentFont: 12
    readonly property int textFont: 10
    readonly property int textfieldHeight: 30
}
