.pragma library

// Arithmetic of the grid's "Fit Width" and "Fit Height" commands and of the
// cell height that a card needs. No item is touched here: the controllers
// and the grid pass plain numbers in.

// Fixed parts of a card's height: two paddings of 5, the 20-pixel title bar
// and the 5-pixel gap under it. The picture is the rest.
var cardPadding = 5
var cardHeaderHeight = 20
var cardSectionSpacing = 5
// Gap between the picture and the control-button column.
var controlSectionSpacing = 3
var cardChromeHeight = 2 * cardPadding + cardHeaderHeight + cardSectionSpacing

// Width of the picture of a card `cardWidth` wide.
function videoWidthOfCard(cardWidth, showControlButtons, controlButtonsWidth) {
    var content = Math.max(0, cardWidth - 2 * cardPadding)
    if (!showControlButtons)
        return content
    return Math.max(0, content - (controlButtonsWidth + controlSectionSpacing))
}

// The card's own height rule: chrome plus a picture as wide as the card
// allows, `aspectRatio` (height over width) tall, inverted in landscape.
function cardHeight(cardWidth, showControlButtons, controlButtonsWidth, aspectRatio, landscape) {
    var videoWidth = videoWidthOfCard(cardWidth, showControlButtons, controlButtonsWidth)
    if (videoWidth <= 0 || !(aspectRatio > 0))
        return cardChromeHeight
    return cardChromeHeight + videoWidth * (landscape ? 1 / aspectRatio : aspectRatio)
}

// The width of each of the cells that fill `viewportWidth`, or 0 when
// nothing can be fitted. `p` holds viewportWidth, currentCellWidth,
// fixedPrefixWidth, interItemSpacing, currentCellWidthIncludesSpacing,
// expandColumnThresholdRatio, minWidth and maxWidth.
function fittedWidth(p) {
    var available = Math.max(0, p.viewportWidth - p.fixedPrefixWidth)
    var cell = p.currentCellWidth
    if (available <= 0 || cell <= 0)
        return 0
    var gap = p.interItemSpacing
    var columns
    var used
    if (p.currentCellWidthIncludesSpacing) {
        columns = Math.max(1, Math.floor(available / cell))
        used = columns * cell
    } else {
        columns = Math.max(1, Math.floor((available + gap) / (cell + gap)))
        used = columns * cell + (columns - 1) * gap
    }
    if (available - used > cell * p.expandColumnThresholdRatio)
        columns += 1
    var width = p.currentCellWidthIncludesSpacing
            ? Math.floor(available / columns)
            : Math.floor((available - (columns - 1) * gap) / columns)
    return Math.min(p.maxWidth, Math.max(p.minWidth, width))
}

// How many rows a height of `usable` pixels should show when the current
// cells are `cellHeight` high: the visible rows rounded up from a fraction of
// 0.51, down from 0.49 (at least one whole row), otherwise 0 (no change).
function targetRowCount(usable, cellHeight) {
    if (usable <= 0 || cellHeight <= 0)
        return 0
    var visible = usable / cellHeight
    var whole = Math.floor(visible)
    // Rounded to keep a float's noise away from the two snap limits.
    var fraction = Math.round((visible - whole) * 1e6) / 1e6
    if (fraction >= 0.51)
        return whole + 1
    if (fraction <= 0.49 && whole >= 1)
        return whole
    return 0
}

// The screen ratio (height over width of a portrait picture) that makes
// whole rows of cells fill the grid's height, or 0 for no change.
// `p` holds viewportHeight, cellWidth, cellHeight, cellInset,
// showControlButtons, controlButtonsWidth and landscape. A cell is the card
// plus `cellInset` on every side, so the target cell height less the insets
// and the card's chrome is the picture's height.
function fittedAspectRatio(p) {
    var target = targetRowCount(p.viewportHeight, p.cellHeight)
    if (target <= 0)
        return 0
    var cardWidth = p.cellWidth - 2 * p.cellInset
    var videoWidth = videoWidthOfCard(cardWidth, p.showControlButtons, p.controlButtonsWidth)
    var videoHeight = p.viewportHeight / target - 2 * p.cellInset - cardChromeHeight
    if (videoWidth <= 0 || videoHeight <= 0)
        return 0
    var ratio = p.landscape ? videoWidth / videoHeight : videoHeight / videoWidth
    return Math.min(3.0, Math.max(1.0, ratio))
}
