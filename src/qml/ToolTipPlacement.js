.pragma library

// Where a tooltip stands beside a target: 5 pixels beyond the target's right
// side, or its left side for "left" (any other value means right), centred
// vertically. The point is in the target's coordinates.
function besideTarget(targetWidth, targetHeight, tipWidth, tipHeight, placement) {
    return {
        x: placement === "left" ? -tipWidth - 5 : targetWidth + 5,
        y: (targetHeight - tipHeight) / 2
    }
}

// Keeps a tip 4 pixels inside its container; the lower bound wins when the
// container is too small.
function clampIntoContainer(mappedX, mappedY, containerWidth, containerHeight, tipWidth, tipHeight) {
    return {
        x: Math.max(4, Math.min(containerWidth - tipWidth - 4, mappedX)),
        y: Math.max(4, Math.min(containerHeight - tipHeight - 4, mappedY))
    }
}

// Position of a tip of the given size beside `target`, inside `container`.
function placeInContainer(target, container, tipWidth, tipHeight, placement) {
    if (!target || !container)
        return { x: 0, y: 0 }
    const local = besideTarget(target.width, target.height, tipWidth, tipHeight, placement)
    const mapped = target.mapToItem(container, local.x, local.y)
    return clampIntoContainer(mapped.x, mapped.y, container.width, container.height, tipWidth, tipHeight)
}
