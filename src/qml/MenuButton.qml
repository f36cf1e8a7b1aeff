import QtQuick
import QtQuick.Controls
import "MenuGeometry.js" as MenuGeometry

// Lightweight button that opens a popup list of actions (or custom content)
// on click or hover; the menus sharing one menuGroup are never open together.
AbstractButton {
    id: control

    property var menuItems: []
    property Component popupContent: null
    readonly property bool popupVisible: menuPopup.visible
    property color textColor: Theme.accentPrimary
    property color backgroundColor: Theme.surfacePanel
    property color hoverColor: Theme.surfaceInteractive
    property color activeColor: Theme.surfaceInteractive
    property color borderColor: Theme.borderAccent
    property bool animateHover: false
    property bool openOnHover: false
    property int hoverCloseDelay: 180
    property bool deferMenuActions: false
    property var menuGroup: null
    property int minimumPopupContentWidth: 150
    property int popupZ: 100000
    readonly property int menuItemHorizontalMargins: 16
    readonly property int menuItemElideReserve: 40
    readonly property int popupItemWidthPadding: menuItemHorizontalMargins + menuItemElideReserve
    property string iconSource: ""
    property real iconSize: 14
    property color iconColor: textColor

    readonly property bool popupHovered: popupHover.hovered
    readonly property color currentFillColor: down || popupVisible ? activeColor
                                                                   : hovered ? hoverColor : backgroundColor

    function popupContentWidth() {
        return MenuGeometry.entriesWidth(control.menuItems, Math.max(control.width, control.minimumPopupContentWidth),
                                         control.popupItemWidthPadding, function(label) {
                                             labelMeasure.text = label
                                             return labelMeasure.advanceWidth
                                         })
    }

    function openPopup() {
        hoverCloseTimer.stop()
        if (control.menuGroup) {
            const current = control.menuGroup.currentMenuButton
            if (current && current !== control && typeof current.closePopup === "function")
                current.closePopup()
            control.menuGroup.currentMenuButton = control
        }
        menuPopup.open()
    }

    function closePopup() {
        hoverCloseTimer.stop()
        if (control.menuGroup && control.menuGroup.currentMenuButton === control)
            control.menuGroup.currentMenuButton = null
        menuPopup.close()
    }

    // Reads the list's hover handler itself: popupHovered may not have
    // followed yet when the handler reports the pointer leaving.
    function scheduleHoverClose() {
        if (!control.openOnHover || control.hovered || popupHover.hovered)
            return
        hoverCloseTimer.restart()
    }

    function triggerMenuAction(action) {
        if (typeof action !== "function")
            return
        if (control.deferMenuActions) {
            control.closePopup()
            Qt.callLater(action)
        } else {
            action()
            control.closePopup()
        }
    }

    function _updatePopupGeometry() {
        const win = control.Window.window
        const windowWidth = win ? win.width : 0
        const available = MenuGeometry.availableWidth(windowWidth, control.width)
        const contentWidth = MenuGeometry.contentWidth(control.popupContentWidth(), available)
        menuPopup.contentWidthValue = contentWidth
        menuPopup.width = contentWidth + 12
        menuPopup.y = control.height + 4
        const buttonX = windowWidth > 0 ? control.mapToItem(null, 0, 0).x : 0
        menuPopup.x = MenuGeometry.popupX(buttonX, menuPopup.width, control.width, windowWidth)
    }

    hoverEnabled: true
    padding: 0
    implicitHeight: 28
    implicitWidth: iconSource !== "" ? Math.max(iconSize + 10, 24) : Math.max(buttonLabel.implicitWidth + 20, 80)

    onClicked: openPopup()
    onHoveredChanged: {
        if (!openOnHover)
            return
        if (hovered && enabled)
            openPopup()
        else
            scheduleHoverClose()
    }

    TextMetrics {
        id: labelMeasure
        font: buttonLabel.font
    }

    Timer {
        id: hoverCloseTimer
        objectName: "hoverCloseTimer"
        interval: control.hoverCloseDelay
        repeat: false
        onTriggered: {
            if (!control.hovered && !popupHover.hovered)
                control.closePopup()
        }
    }

    background: Rectangle {
        radius: 4
        color: control.currentFillColor
        border.width: 1
        border.color: control.borderColor

        Behavior on color {
            enabled: control.animateHover
            ColorAnimation { duration: 150 }
        }
        Behavior on border.color {
            enabled: control.animateHover
            ColorAnimation { duration: 150 }
        }
    }

    contentItem: Item {
        TintedIcon {
            objectName: "menuIcon"
            visible: control.iconSource !== ""
            anchors.centerIn: parent
            size: control.iconSize
            source: control.iconSource
            color: control.iconColor
        }
        Text {
            id: buttonLabel
            objectName: "menuButtonLabel"
            visible: control.iconSource === ""
            anchors.fill: parent
            text: control.text
            font: control.font
            color: control.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    Popup {
        id: menuPopup
        objectName: "menuPopup"

        property real contentWidthValue: 150

        z: control.popupZ
        padding: 0
        focus: true
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        height: entriesColumn.implicitHeight + 12

        onAboutToShow: control._updatePopupGeometry()
        onClosed: {
            hoverCloseTimer.stop()
            if (control.menuGroup && control.menuGroup.currentMenuButton === control)
                control.menuGroup.currentMenuButton = null
        }

        background: Rectangle {
            color: Theme.surfaceInteractive
            border.width: 1
            border.color: Theme.accentHover
            radius: 4
        }

        // The 6-pixel inset lies inside the content item, so that its hover
        // handler covers the whole popup and sees the pointer over the entries.
        contentItem: Item {
            implicitWidth: menuPopup.contentWidthValue + 12
            implicitHeight: entriesColumn.implicitHeight + 12

            HoverHandler {
                id: popupHover
                onHoveredChanged: {
                    if (hovered)
                        hoverCloseTimer.stop()
                    else
                        control.scheduleHoverClose()
                }
            }

            Column {
                id: entriesColumn
                objectName: "menuEntries"
                x: 6
                y: 6
                width: menuPopup.contentWidthValue
                spacing: 2

                Loader {
                    active: control.popupContent !== null
                    visible: active
                    width: menuPopup.contentWidthValue
                    sourceComponent: control.popupContent
                }

                Repeater {
                    model: control.popupContent === null ? control.menuItems : []

                    delegate: Item {
                        id: entry
                        required property var modelData
                        readonly property bool present: modelData !== null && modelData !== undefined
                        readonly property string entryType: present && modelData.type ? String(modelData.type) : ""
                        readonly property bool isSeparator: entryType === "separator"
                        readonly property bool isDetail: entryType === "detail"
                        readonly property bool entryEnabled: present && modelData.enabled !== false
                        readonly property bool chooseable: entryEnabled && !isSeparator && !isDetail
                        readonly property string label: present && modelData.label !== undefined && modelData.label !== null
                                                        ? String(modelData.label) : ""
                        readonly property bool highlighted: chooseable && entryHover.hovered

                        objectName: "menuEntry"
                        visible: present && modelData.visible !== false
                        width: menuPopup.contentWidthValue
                        height: isSeparator ? 1 : isDetail ? 18 : 28

                        Rectangle {
                            anchors.fill: parent
                            visible: entry.isSeparator
                            color: Theme.borderDefault
                            opacity: 0.8
                        }

                        Rectangle {
                            objectName: "entryHighlight"
                            anchors.fill: parent
                            visible: entry.highlighted
                            color: Theme.accentPrimary
                            radius: 4
                        }

                        Text {
                            objectName: "entryLabel"
                            visible: !entry.isSeparator
                            anchors.fill: parent
                            anchors.leftMargin: entry.isDetail ? 14 : 8
                            anchors.rightMargin: 8
                            text: entry.label
                            font.pixelSize: entry.isDetail ? 12 : menuPopup.font.pixelSize
                            color: entry.isDetail || !entry.entryEnabled ? Theme.textMuted
                                                                          : entry.highlighted ? Theme.textOnAccent
                                                                                              : Theme.accentPrimary
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }

                        HoverHandler {
                            id: entryHover
                            cursorShape: entry.chooseable ? Qt.PointingHandCursor : Qt.ArrowCursor
                        }

                        // A click is a press and a release inside the entry,
                        // however long it was held and wherever it moved.
                        TapHandler {
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            longPressThreshold: 0
                            onTapped: {
                                if (entry.chooseable && typeof entry.modelData.action === "function")
                                    control.triggerMenuAction(entry.modelData.action)
                            }
                        }
                    }
                }
            }
        }
    }
}
