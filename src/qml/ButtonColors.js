.pragma library
.import "ColorMath.js" as ColorMath

// Colours of a KVButton for its visual style and semantic tone.
// `c` holds the button's own colour properties, `t` is the Theme singleton.
// Returns { legacy, text, background, hover, pressed, border, topHighlight }.
function resolve(style, tone, c, t) {
    const a = ColorMath.withAlpha
    let r
    switch (style) {
    case "dialogEmphasized":
        r = { legacy: false, text: t.textOnAccent, background: t.accentPrimary, hover: t.accentHover,
              pressed: t.accentPressed, border: t.accentPrimary, topHighlight: c.topHighlightColor }
        break
    case "dialogPrimary":
        r = { legacy: false, text: t.textOnAccentSoft, background: t.accentSoft, hover: t.accentSoftHover,
              pressed: t.accentSoftPressed, border: t.accentSoftBorder, topHighlight: t.highlightSubtle }
        break
    case "dialogSecondary":
        r = { legacy: false, text: t.accentPrimary, background: a(t.accentPrimary, 0.10),
              hover: a(t.accentPrimary, 0.18), pressed: a(t.accentPrimary, 0.24),
              border: a(t.accentPrimary, 0.62), topHighlight: t.highlightSubtle }
        break
    case "tabActive":
        r = { legacy: false, text: t.textPrimary, background: a(t.accentPrimary, 0.16),
              hover: a(t.accentPrimary, 0.22), pressed: a(t.accentPrimary, 0.26),
              border: a(t.accentPrimary, 0.30), topHighlight: c.topHighlightColor }
        break
    case "tabInactive":
        r = { legacy: false, text: t.textSecondary, background: a(t.surfacePanel, 0.26),
              hover: a(t.surfaceInteractive, 0.42), pressed: a(t.surfaceInteractive, 0.34),
              border: a(t.borderDefault, 0.18), topHighlight: c.topHighlightColor }
        break
    default:
        r = resolveCustom(style, c, t)
        break
    }
    if ((style === "dialogSecondary" || isCustomStyle(style)) && (tone === "danger" || tone === "warning")) {
        const tones = toneColors(tone, t)
        r.text = tones.text
        r.border = tones.border
        r.hover = tones.hover
        r.pressed = tones.pressed
    }
    return r
}

function isCustomStyle(style) {
    return style !== "dialogEmphasized" && style !== "dialogPrimary" && style !== "dialogSecondary"
        && style !== "tabActive" && style !== "tabInactive"
}

// Custom colours, with the older full-accent fill turned into the soft accent look.
function resolveCustom(style, c, t) {
    const same = ColorMath.sameColor
    const legacy = style === "custom" && same(c.backgroundColor, t.accentPrimary)
    let pressed
    if (legacy && same(c.pressedColor, t.accentPressed))
        pressed = t.accentSoftPressed
    else if (Qt.colorEqual(c.pressedColor, c.defaultPressedColor)
             && (!Qt.colorEqual(c.backgroundColor, c.defaultBackgroundColor)
                 || !Qt.colorEqual(c.hoverColor, c.defaultHoverColor)))
        pressed = !Qt.colorEqual(c.hoverColor, c.defaultHoverColor) ? c.hoverColor : c.backgroundColor
    else
        pressed = c.pressedColor
    return {
        legacy: legacy,
        text: legacy && same(c.textColor, t.textOnAccent) ? t.textOnAccentSoft : c.textColor,
        background: legacy ? t.accentSoft : c.backgroundColor,
        hover: legacy && same(c.hoverColor, t.accentHover) ? t.accentSoftHover : c.hoverColor,
        pressed: pressed,
        border: legacy && same(c.borderColor, t.accentPrimary) ? t.accentSoftBorder : c.borderColor,
        topHighlight: c.topHighlightColor
    }
}

// Tone colours of a "warning" or "danger" button; "default" gives the neutral set.
function toneColors(tone, t) {
    const a = ColorMath.withAlpha
    if (tone === "warning" || tone === "danger") {
        const base = tone === "warning" ? t.statusWarning : t.statusDanger
        return { text: base, border: a(base, 0.28), hover: a(base, 0.08), pressed: a(base, 0.12) }
    }
    return { text: t.textPrimary, border: a(t.borderDefault, 0.16),
             hover: a(t.surfaceInteractive, 0.34), pressed: a(t.surfaceInteractive, 0.28) }
}
