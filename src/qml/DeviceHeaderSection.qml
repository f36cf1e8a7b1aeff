import QtQuick
import "DeviceViewRules.js" as CardRules
import "FullScreenViewRules.js" as ViewRules
import "TitleBarActions.js" as TitleBarActions

// The title bar of a device card: position badge (a tap opens the swap
// dialog), the phone's name, and a row of small actions with the Zizo and
// macro menus. In a card of an embedded big view, dragging the bar moves the
// big view. Everything shown is bound to the card and its phone.
Rectangle {
    id: header

    // The card the bar belongs to; every state the bar shows is read from it.
    property var card: null

    readonly property var device: card ? card.device : null
    readonly property bool embeddedBigMode: !!card && card.embeddedBigMode === true
    readonly property bool canControlDevice: !!card && card.canControlDevice === true
    readonly property bool deviceRunning: !!device && device.running === true
    readonly property var controlGroup: card ? card.controlGroup : null
    readonly property bool groupControlActive: !!card && card.groupControlActive === true
    // Tool tips go through the card's control column inside big views.
    readonly property var toolTipHost: embeddedBigMode && card && card.headerToolTipHost !== undefined
                                       ? card.headerToolTipHost : null

    readonly property string indexLabel: {
        if (!card || !device)
            return ""
        if (card.modelIndex >= 0)
            return String(card.modelIndex + 1)
        const index = Number(device.indexInGroup)
        return isNaN(index) ? "" : String(index + 1)
    }
    readonly property real indexTapWidth: Math.max(24, indexText.paintedWidth + 12)
    readonly property real dragAreaWidth: Math.max(0, headerLeftZone.width - indexTapWidth - 4)
    readonly property int headerActionButtonSize: 17
    readonly property real headerActionIconSize: 12
    readonly property color neutralHeaderIconColor: Theme.iconSecondary
    readonly property string deviceTitle: ViewRules.deviceTitle(device)

    readonly property var keyMappingProfile: device ? device.currentKeyMappingProfile || null : null
    readonly property string keyMapToolTip: TitleBarActions.keyMapToolTip(keyMappingProfile)
    readonly property var macroProfile: device ? device.currentMacroProfile || null : null

    // Where the embedded drag started, in the target's coordinates.
    property real dragStartX: 0
    property real dragStartY: 0

    function toggleGroupControl() {
        TitleBarActions.toggleGroupControl(controlGroup, groupControlActive)
    }

    function toggleMirroring() {
        const phone = device
        if (!phone)
            return
        if (phone.running === true) {
            phone.stopScrcpySession()
            return
        }
        if (embeddedBigMode)
            callCard("applyBigViewOverrides")
        else
            callCard("applySmallViewOverrides")
        phone.startScrcpySession()
    }

    function runMacro() {
        TitleBarActions.runMacro(device)
    }

    function stopMacro() {
        TitleBarActions.stopMacro(device)
    }

    function callCard(name, argument) {
        if (!CardRules.offers(card, name))
            return
        if (argument === undefined)
            card[name]()
        else
            card[name](argument)
    }

    function clampedPosition(start, translation, limit, size) {
        return Math.max(0, Math.min(start + translation, Math.max(0, limit - size)))
    }

    function moveDragTarget(translation) {
        const target = card ? card.embeddedDragTarget : null
        if (!target)
            return
        target.x = clampedPosition(dragStartX, translation.x, target.dragLimitWidth, target.width)
        target.y = clampedPosition(dragStartY, translation.y, target.dragLimitHeight, target.height)
    }

    height: card ? card.headerHeight : 20
    radius: 4
    color: {
        if (card && card.hoverVisualActive)
            return card.hoverHeaderColor
        if (card && card.useHeaderBaseColor)
            return card.headerBaseColor
        return deviceRunning ? Theme.surfaceSubtle : Theme.surfacePanel
    }

    Item {
        id: headerContent
        anchors.fill: parent
        anchors.leftMargin: 5
        anchors.rightMargin: 5
        z: 1

        Item {
            id: headerLeftZone
            objectName: "headerLeftZone"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: headerActionsRow.left

            Rectangle {
                id: indexBadge
                objectName: "indexBadge"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: header.indexTapWidth
                height: 16
                radius: 8
                color: Theme.surfaceInteractive
                border.width: 1
                border.color: header.card && header.card.hoverVisualActive ? header.card.hoverBorderColor
                                                                            : Theme.borderDefault

                Text {
                    id: indexText
                    objectName: "indexText"
                    anchors.centerIn: parent
                    text: header.indexLabel
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.bold: true
                }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: header.callCard("openSwapPositionDialog")
                }
            }

            Text {
                id: headerTitle
                objectName: "headerTitle"
                anchors.left: indexBadge.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: header.deviceTitle
                visible: text !== ""
                color: Theme.textPrimary
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }

        // Moves the embedded big view; the handler itself moves no item. It
        // takes the press over from the big view's frame once the pointer
        // passes the drag threshold, after that frame has raised the view.
        DragHandler {
            id: embeddedDrag
            objectName: "embeddedDrag"
            target: null
            acceptedButtons: Qt.LeftButton
            enabled: header.embeddedBigMode && !!header.card && !!header.card.embeddedDragTarget
            onActiveChanged: {
                const dragTarget = header.card ? header.card.embeddedDragTarget : null
                if (!active || !dragTarget)
                    return
                header.callCard("activateEmbeddedDragTarget")
                header.dragStartX = dragTarget.x
                header.dragStartY = dragTarget.y
            }
            onActiveTranslationChanged: {
                if (active)
                    header.moveDragTarget(activeTranslation)
            }
        }

        QtObject {
            id: headerMenuGroup
            objectName: "headerMenuGroup"
            property var currentMenuButton: null
        }

        Row {
            id: headerActionsRow
            objectName: "headerActionsRow"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height
            spacing: 4

            // Settings shared by the bar's icon buttons; `bar` is the title bar.
            component HeaderButton: KVIconButton {
                property var bar: null
                width: bar ? bar.headerActionButtonSize : 17
                height: bar ? bar.headerActionButtonSize : 17
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                iconSize: bar ? bar.headerActionIconSize : 12
                iconColor: bar ? bar.neutralHeaderIconColor : Theme.iconSecondary
                backgroundColor: "transparent"
                hoverBackgroundColor: Theme.surfaceInteractive
                pressedBackgroundColor: Theme.surfaceInteractive
                toolTipHost: bar ? bar.toolTipHost : null
            }

            HeaderButton {
                bar: header
                objectName: "groupControlButton"
                visible: !!header.card && header.card.isFirstDevice === true && !!header.controlGroup
                iconSource: "qrc:/Korvan/src/icons/flag.svg"
                iconColor: header.groupControlActive ? Theme.iconDanger : header.neutralHeaderIconColor
                toolTipText: header.groupControlActive ? qsTr("Stop Group Control") : qsTr("Start Group Control")
                onClicked: header.toggleGroupControl()
                FeatureTourAnchor { targetKey: FeatureTourTargets.deviceGroupControl }
            }

            HeaderButton {
                bar: header
                objectName: "mirroringButton"
                enabled: header.canControlDevice
                iconSource: header.deviceRunning ? "qrc:/Korvan/src/icons/stop.svg"
                                                 : "qrc:/Korvan/src/icons/play-big.svg"
                iconColor: header.deviceRunning ? Theme.iconDanger : header.neutralHeaderIconColor
                toolTipText: header.deviceRunning ? qsTr("Stop Screen Mirroring") : qsTr("Start Screen Mirroring")
                onClicked: header.toggleMirroring()
                FeatureTourAnchor { targetKey: FeatureTourTargets.deviceStartMirroring }
            }

            HeaderButton {
                bar: header
                objectName: "exitBigScreenButton"
                visible: header.embeddedBigMode
                iconSource: "qrc:/Korvan/src/icons/collapse.svg"
                toolTipText: qsTr("Exit Big Screen")
                onClicked: if (header.card) header.card.embeddedCloseRequested()
            }

            HeaderButton {
                bar: header
                objectName: "removeButton"
                visible: !!header.device && !CardRules.has(header.device, "sharedGroup") && !header.embeddedBigMode
                enabled: header.canControlDevice
                iconSource: "qrc:/Korvan/src/icons/delete.svg"
                toolTipText: qsTr("Remove From Group")
                onClicked: if (CardRules.offers(header.device, "removeFromDeviceGroup")) header.device.removeFromDeviceGroup()
            }

            HeaderButton {
                bar: header
                objectName: "bigScreenButton"
                visible: !!header.device && header.device.isBigView !== true && !header.embeddedBigMode
                iconSource: "qrc:/Korvan/src/icons/big-screen.svg"
                toolTipText: qsTr("Big Screen")
                onClicked: header.callCard("openBigScreenView")
                FeatureTourAnchor { targetKey: FeatureTourTargets.deviceBigScreen }
            }

            HeaderButton {
                bar: header
                objectName: "fullScreenButton"
                visible: !!header.device && header.device.isBigView !== true && !header.embeddedBigMode
                iconSource: "qrc:/Korvan/src/icons/expand.svg"
                toolTipText: qsTr("Full Screen")
                onClicked: header.callCard("openFullScreenView")
                FeatureTourAnchor { targetKey: FeatureTourTargets.deviceFullScreen }
            }

            DeviceToolbarActionMenu {
                id: automationMenu
                objectName: "automationMenu"
                anchors.verticalCenter: parent.verticalCenter
                menuKind: "automation"
                iconSource: "qrc:/Korvan/src/icons/korvan-zizo.svg"
                buttonHeight: header.headerActionButtonSize
                menuGroup: headerMenuGroup
                controlEnabled: header.canControlDevice
                hasSelection: !!header.card && String(header.card.automationProfilePath || "") !== ""
                currentProfileName: header.card ? String(header.card.automationProfileName || "") : ""
                running: !!header.card && header.card.automationRunning === true
                onSelectProfileRequested: header.callCard("openProfilePicker", "automation")
                onRunRequested: header.callCard("runSelectedAutomationProfile")
                onStopRequested: header.callCard("stopSelectedAutomationProfile", "deviceHeaderStopButton")
            }

            HeaderButton {
                bar: header
                objectName: "keyMapButton"
                width: 20
                enabled: header.canControlDevice
                iconSource: "qrc:/Korvan/src/icons/keymap.svg"
                iconColor: header.keyMappingProfile ? Theme.statusWarning : Theme.textMuted
                toolTipText: header.keyMapToolTip
                onClicked: header.callCard("openProfilePicker", "keyMapping")
            }

            DeviceToolbarActionMenu {
                id: macroMenu
                objectName: "macroMenu"
                anchors.verticalCenter: parent.verticalCenter
                menuKind: "macro"
                iconSource: "qrc:/Korvan/src/icons/macro.svg"
                buttonHeight: header.headerActionButtonSize
                menuGroup: headerMenuGroup
                controlEnabled: header.canControlDevice
                hasSelection: !!header.macroProfile
                currentProfileName: header.macroProfile ? String(header.macroProfile.name || "") : ""
                running: !!header.device && header.device.isMacroPlaying === true
                onSelectProfileRequested: header.callCard("openProfilePicker", "macro")
                onRunRequested: header.runMacro()
                onStopRequested: header.stopMacro()
            }
        }
    }
}
