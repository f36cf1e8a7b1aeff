import QtQuick
import QtQuick.Controls
import "ColorMath.js" as ColorMath
import "ButtonColors.js" as ButtonColors

// The text button of the interface, in one of the named visual styles or
// with its own colours ("custom").
Button {
    id: control

    readonly property color defaultBackgroundColor: ColorMath.withAlpha(Theme.surfacePanel, 0.96)
    readonly property color defaultHoverColor: ColorMath.withAlpha(Theme.surfaceInteractive, 0.98)
    readonly property color defaultPressedColor: ColorMath.withAlpha(Theme.surfaceInteractive, 0.9)

    property color textColor: Theme.textPrimary
    property color hoverTextColor: resolvedTextColor
    property color pressedTextColor: hoverTextColor
    property color backgroundColor: defaultBackgroundColor
    property color hoverColor: defaultHoverColor
    property color pressedColor: defaultPressedColor
    property color disabledColor: ColorMath.withAlpha(Theme.surfaceApp, 0.92)
    property color borderColor: ColorMath.withAlpha(Theme.borderDefault, 0.28)
    property color disabledBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.14)
    property color disabledTextColor: visualStyle === "dialogPrimary" || visualStyle === "dialogEmphasized"
                                      ? Theme.textSecondary
                                      : ColorMath.withAlpha(resolvedTextColor, 0.58)
    property color topHighlightColor: Theme.highlightSubtle
    property bool isBold: true
    property int textSize: 12
    property int borderWidth: 1
    property int cornerRadius: 7
    property int extraPadding: 20
    property int minWidth: 80
    property int textWrapMode: Text.NoWrap
    property int textElide: Text.ElideNone
    property int maximumLineCount: 1
    property string visualStyle: "custom"
    // "default", "warning" or "danger": tints text, border, hover and pressed
    // colours of "custom" and "dialogSecondary" buttons.
    property string semanticTone: "default"

    readonly property var resolvedColors: ButtonColors.resolve(visualStyle, semanticTone, {
        textColor: textColor,
        backgroundColor: backgroundColor,
        hoverColor: hoverColor,
        pressedColor: pressedColor,
        borderColor: borderColor,
        topHighlightColor: topHighlightColor,
        defaultBackgroundColor: defaultBackgroundColor,
        defaultHoverColor: defaultHoverColor,
        defaultPressedColor: defaultPressedColor
    }, Theme)
    readonly property bool usesLegacyAccentFill: resolvedColors.legacy
    readonly property color resolvedTextColor: resolvedColors.text
    readonly property color resolvedBackgroundColor: resolvedColors.background
    readonly property color resolvedHoverColor: resolvedColors.hover
    readonly property color resolvedPressedColor: resolvedColors.pressed
    readonly property color resolvedBorderColor: resolvedColors.border
    readonly property color resolvedTopHighlightColor: resolvedColors.topHighlight

    readonly property var toneColors: ButtonColors.toneColors(semanticTone, Theme)
    readonly property color toneTextColor: toneColors.text
    readonly property color toneBorderColor: toneColors.border
    readonly property color toneHoverColor: toneColors.hover
    readonly property color tonePressedColor: toneColors.pressed

    // Colours in force for the current state.
    readonly property color currentTextColor: !enabled ? disabledTextColor
                                                       : down ? pressedTextColor
                                                              : hovered ? hoverTextColor : resolvedTextColor
    readonly property color currentFillColor: !enabled ? disabledColor
                                                       : down ? resolvedPressedColor
                                                              : hovered ? resolvedHoverColor : resolvedBackgroundColor
    readonly property color currentBorderColor: enabled ? resolvedBorderColor : disabledBorderColor

    function sameColor(leftColor, rightColor) {
        return ColorMath.sameColor(leftColor, rightColor)
    }

    hoverEnabled: true
    leftPadding: extraPadding / 2
    rightPadding: extraPadding / 2
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(label.implicitWidth + extraPadding, minWidth)
    implicitHeight: Math.max(32, label.implicitHeight + 12)

    contentItem: Text {
        id: label
        text: control.text
        color: control.currentTextColor
        font.pixelSize: control.textSize
        font.bold: control.isBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: control.textWrapMode
        elide: control.textElide
        maximumLineCount: control.maximumLineCount
    }

    background: Rectangle {
        objectName: "buttonBackground"
        implicitWidth: control.minWidth
        implicitHeight: 32
        radius: control.cornerRadius
        color: control.currentFillColor
        border.width: control.borderWidth
        border.color: control.currentBorderColor
        scale: control.down ? 0.98 : 1

        Behavior on scale { NumberAnimation { duration: 90; easing.type: Easing.OutCubic } }
        Behavior on color { ColorAnimation { duration: 110 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }

        Rectangle {
            objectName: "topHighlight"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 1
            height: 1
            radius: 1
            color: control.resolvedTopHighlightColor
            opacity: control.enabled ? 1 : 0.45
        }
    }
}
