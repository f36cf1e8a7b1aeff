.pragma library

// Arithmetic of the screen coordinate display: fractions of the picture
// snapped to whole pixels of the phone's video frame, and where the label
// beside the pointer stands.

// Gap between the pointer and the label, and the least distance the label
// keeps from the layer's edges.
const labelOffset = 15
const labelEdgeMargin = 5

// The frame's extent along one axis ("width" or "height"), or 0 when the
// size is missing or that extent is not a positive number.
function framePixels(frameSize, axis) {
    if (frameSize === null || frameSize === undefined)
        return 0
    const value = Number(frameSize[axis])
    return isFinite(value) && value > 0 ? value : 0
}

// The fraction shown: a whole frame pixel divided by the frame's extent; the
// raw fraction unchanged while no frame size is known.
function snapRatioToFrame(rawRatio, framePixelCount) {
    if (!(framePixelCount > 0) || typeof rawRatio !== "number" || isNaN(rawRatio))
        return rawRatio
    const clamped = Math.max(0, Math.min(1, rawRatio))
    return Math.round(clamped * framePixelCount) / framePixelCount
}

// The pointer's position as a fraction of the layer; a layer not yet laid
// out divides by 1.
function rawRatio(position, extent) {
    return position / Math.max(1, extent)
}

// One coordinate of the label: beside the pointer, kept inside the layer;
// the far edge wins when the layer is too small for both.
function labelCoordinate(pointer, labelExtent, layerExtent) {
    return Math.min(layerExtent - labelExtent - labelEdgeMargin, Math.max(labelEdgeMargin, pointer + labelOffset))
}

function labelText(ratioX, ratioY) {
    return "X: " + Number(ratioX).toFixed(4) + "  Y: " + Number(ratioY).toFixed(4)
}
