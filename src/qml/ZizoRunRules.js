.pragma library

// How a card reads a phone's Zizo run records: which node types leave boxes
// on the vision layer, which kind a finished run ends on, and whether its
// boxes are cleared a while after the run.

var visionNodeTypes = ["vision.match", "vision.detect", "vision.ocr", "ui.parse", "ui.find"]

// The older step form of a profile names its image step this way; only the
// scan of a finished run counts it.
var imageClickStepType = "waitImageClick"

// Exact, case-sensitive.
function isVisionNodeType(nodeType) {
    return visionNodeTypes.indexOf(nodeType) >= 0
}

// A node detail's type: nodeType, else stepType, else "".
function detailNodeType(detail) {
    if (!detail)
        return ""
    if (detail.nodeType !== undefined && detail.nodeType !== null && String(detail.nodeType) !== "")
        return String(detail.nodeType)
    if (detail.stepType !== undefined && detail.stepType !== null && String(detail.stepType) !== "")
        return String(detail.stepType)
    return ""
}

// The last vision (or image-click) type of a run result, "" when none. A
// result that carries nodeDetails is read from it alone, even when empty.
function resultNodeType(result) {
    if (!result)
        return ""
    const details = result.nodeDetails !== undefined ? result.nodeDetails : result.stepDetails
    if (!details || !details.length)
        return ""
    for (let i = details.length - 1; i >= 0; --i) {
        const type = detailNodeType(details[i])
        if (isVisionNodeType(type) || type === imageClickStepType)
            return type
    }
    return ""
}

// A parsed screen tree stays up for the user to read; every other kind of
// result is cleared a while after the run.
function resultAutoClears(result) {
    const type = resultNodeType(result)
    return type !== "" && type !== "ui.parse"
}
