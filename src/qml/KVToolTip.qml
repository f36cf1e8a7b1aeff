import QtQuick
import QtQuick.Controls
import "ToolTipPlacement.js" as Placement

// The interface's tooltip: a themed box with wrapped text beside an item.
// Its users bind `visible`.
ToolTip {
    id: tip

    property string placement: "right"
    property Item targetItem: null
    property Item containerItem: null
    // Position of the tip when a target and a container are given; stays
    // current as the three items are resized or the target moves.
    readonly property point containerPosition: {
        if (!targetItem || !containerItem)
            return Qt.point(0, 0)
        targetItem.x; targetItem.y; containerItem.width; containerItem.height
        const p = Placement.placeInContainer(targetItem, containerItem, width, height, placement)
        return Qt.point(p.x, p.y)
    }

    delay: 500
    timeout: -1
    z: containerItem ? 10000 : 0

    x: {
        if (!parent)
            return 0
        if (targetItem && containerItem)
            return containerPosition.x
        return placement === "left" ? -width - 5 : parent.width + 5
    }
    y: {
        if (!parent)
            return 0
        if (targetItem && containerItem)
            return containerPosition.y
        return (parent.height - height) / 2
    }

    Binding on parent {
        when: tip.containerItem !== null
        value: tip.containerItem
        restoreMode: Binding.RestoreValue
    }

    implicitWidth: Math.min(tipText.implicitWidth + leftPadding + rightPadding, 250)
    implicitHeight: tipText.contentHeight + topPadding + bottomPadding

    contentItem: Text {
        id: tipText
        text: tip.text
        color: Theme.textPrimary
        font.pixelSize: 11
        wrapMode: Text.Wrap
        width: tip.width - tip.leftPadding - tip.rightPadding
    }

    background: Rectangle {
        color: Theme.surfaceInteractive
        border.width: 1
        border.color: Theme.accentPrimary
        radius: 4
    }
}
