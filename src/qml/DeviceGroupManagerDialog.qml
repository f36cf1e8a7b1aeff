import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath
import "GroupManagerRules.js" as Rules

// All device groups in their order: create, rename, delete, and drag rows
// into a new order. The dialog keeps nothing of its own; every change goes to
// the group manager at once, and the rows follow the manager's change signal.
KVModalDialog {
    id: dialog

    property var deviceGroupManager: null
    // From the first movement of a row drag until its order is handed over:
    // the list cannot be scrolled by the user and is not rebuilt.
    property bool groupReordering: false
    property bool syncingGroupModel: false
    property real dragAutoScrollDirection: 0
    property real dragAutoScrollPointerY: 0
    property var activeDragDelegate: null

    // One row per group: `groupObject` and `groupName` as it was when the
    // row was made. During a drag it holds the order being arranged.
    property ListModel groupVisualModel: ListModel {}

    readonly property int rowHeight: 44
    readonly property int rowSpacing: 8
    readonly property real edgeAllowance: rowHeight * 0.25
    readonly property int autoScrollBand: 56
    readonly property int dragZoneWidth: 36
    readonly property alias groupListView: groupList
    readonly property alias dragAutoScrollTimer: autoScrollTimer
    readonly property alias newGroupDialog: newGroupPopup
    readonly property alias editGroupDialog: editGroupPopup
    readonly property alias deleteConfirmDialog: deletePopup
    readonly property alias errorDialog: errorPopup
    readonly property alias newGroupNameField: newGroupField
    readonly property alias editGroupNameField: editGroupField
    readonly property bool canDeleteGroups: deviceGroupManager !== null && deviceGroupManager !== undefined
                                            && deviceGroupManager.deviceGroups.length > 1

    dialogWidth: 600
    dialogHeight: 500
    padding: 0

    // ---- The row list

    function refreshGroupVisualModel() {
        if (!deviceGroupManager || syncingGroupModel || groupReordering)
            return
        syncingGroupModel = true
        groupVisualModel.clear()
        const groups = deviceGroupManager.deviceGroups
        for (let i = 0; i < groups.length; ++i)
            groupVisualModel.append({ groupObject: groups[i], groupName: groups[i].name })
        syncingGroupModel = false
    }

    function findVisualIndex(groupObject) {
        for (let i = 0; i < groupVisualModel.count; ++i) {
            if (groupVisualModel.get(i).groupObject === groupObject)
                return i
        }
        return -1
    }

    function visualGroups() {
        const groups = []
        for (let i = 0; i < groupVisualModel.count; ++i)
            groups.push(groupVisualModel.get(i).groupObject)
        return groups
    }

    function commitGroupVisualOrder() {
        if (!deviceGroupManager)
            return
        const manager = deviceGroupManager
        Rules.commitOrder(visualGroups(), manager.deviceGroups, function(from, to) {
            return manager.moveGroup(from, to) === true
        })
    }

    onDeviceGroupManagerChanged: refreshGroupVisualModel()
    Component.onCompleted: refreshGroupVisualModel()

    Connections {
        target: dialog.deviceGroupManager
        ignoreUnknownSignals: true
        function onDeviceGroupsChanged() { dialog.refreshGroupVisualModel() }
    }

    // ---- Names

    function nameProblemText(problem) {
        return problem === "empty" ? qsTr("Group name cannot be empty") : qsTr("Group name already exists")
    }

    function showError(message, above) {
        errorPopup.text = message
        errorPopup.z = (above ? above.z : dialog.z) + 1
        errorPopup.open()
    }

    function openNewGroupDialog() {
        newGroupField.text = ""
        newGroupPopup.open()
        newGroupField.forceActiveFocus()
    }

    function createGroupFromField() {
        if (deviceGroupManager) {
            const name = newGroupField.text.trim()
            const problem = Rules.groupNameProblem(name, deviceGroupManager.deviceGroups, null)
            if (problem !== "") {
                showError(nameProblemText(problem), newGroupPopup)
                return
            }
            deviceGroupManager.createDeviceGroup(name)
        }
        newGroupPopup.close()
    }

    function openEditGroupDialog(group, name) {
        editGroupField.text = name
        editGroupPopup.currentGroup = group
        editGroupPopup.open()
        editGroupField.forceActiveFocus()
    }

    function renameGroupFromField() {
        const group = editGroupPopup.currentGroup
        if (group) {
            const name = editGroupField.text.trim()
            const groups = deviceGroupManager ? deviceGroupManager.deviceGroups : []
            const problem = Rules.groupNameProblem(name, groups, group)
            if (problem !== "") {
                showError(nameProblemText(problem), editGroupPopup)
                return
            }
            group.renameTo(name)
        }
        editGroupPopup.close()
    }

    function openDeleteConfirmation(group) {
        deletePopup.groupToDelete = group
        deletePopup.open()
    }

    function deleteConfirmedGroup() {
        if (deviceGroupManager && deletePopup.groupToDelete)
            deviceGroupManager.removeDeviceGroup(deletePopup.groupToDelete)
        deletePopup.close()
    }

    // ---- Dragging rows

    function beginRowDrag(row) {
        const place = findVisualIndex(row.groupObject)
        if (place < 0)
            return false
        groupReordering = true
        activeDragDelegate = row
        row.dragModelIndex = place
        row.dragStartDelegateY = row.y
        row.dragStartContentY = groupList.contentY
        return true
    }

    function followRowDrag(row) {
        updateDragAutoScroll(row.dragStartDelegateY - row.dragStartContentY + row.dragTranslationY)
        updateDragReorder(row, row.dragTranslationY)
    }

    function endRowDrag(row) {
        stopDragAutoScroll()
        activeDragDelegate = null
        row.dragModelIndex = -1
        commitGroupVisualOrder()
        groupReordering = false
    }

    function updateDragReorder(delegateItem, translationY) {
        const place = delegateItem.dragModelIndex
        if (place < 0)
            return
        const centre = delegateItem.dragStartDelegateY + translationY
                       + (groupList.contentY - delegateItem.dragStartContentY) + rowHeight / 2
        const target = Rules.reorderTarget(place, centre, groupVisualModel.count, rowHeight, rowHeight + rowSpacing,
                                           edgeAllowance)
        if (target === place)
            return
        groupVisualModel.move(place, target, 1)
        delegateItem.dragModelIndex = target
    }

    function maxContentY() {
        return Math.max(0, groupList.contentHeight - groupList.height)
    }

    function updateDragAutoScroll(pointerY) {
        let direction = 0
        if (pointerY < autoScrollBand && groupList.contentY > 0)
            direction = -1
        else if (pointerY > groupList.height - autoScrollBand && groupList.contentY < maxContentY())
            direction = 1
        dragAutoScrollPointerY = pointerY
        dragAutoScrollDirection = direction
        if (direction !== 0 && !autoScrollTimer.running)
            autoScrollTimer.start()
        else if (direction === 0 && autoScrollTimer.running)
            autoScrollTimer.stop()
    }

    function stopDragAutoScroll() {
        dragAutoScrollDirection = 0
        dragAutoScrollPointerY = 0
        autoScrollTimer.stop()
    }

    function dragAutoScrollTick() {
        if (dragAutoScrollDirection === 0) {
            autoScrollTimer.stop()
            return
        }
        const step = Rules.autoScrollStep(dragAutoScrollDirection, dragAutoScrollPointerY, groupList.height,
                                          autoScrollBand)
        const next = Math.max(0, Math.min(maxContentY(), groupList.contentY + dragAutoScrollDirection * step))
        if (next === groupList.contentY) {
            stopDragAutoScroll()
            return
        }
        groupList.contentY = next
        const row = activeDragDelegate
        if (row && row.dragActive)
            updateDragReorder(row, row.dragTranslationY)
    }

    Timer {
        id: autoScrollTimer
        interval: 16
        repeat: true
        onTriggered: dialog.dragAutoScrollTick()
    }

    // ---- Parts

    component HeaderSection: KVHeader {
        id: header
        signal newGroupClicked()
        title: qsTr("Device Group Manager")
        KVButton {
            objectName: "newGroupButton"
            text: qsTr("New Group")
            visualStyle: "dialogPrimary"
            onClicked: header.newGroupClicked()
        }
    }

    component FooterSection: KVSection {
        id: footer
        signal closeClicked()
        sectionRadius: 10
        sectionFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.3)
        sectionBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.14)
        sectionBorderWidth: 1
        KVButton {
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 4
            height: 42
            text: qsTr("Close")
            visualStyle: "dialogSecondary"
            onClicked: footer.closeClicked()
        }
    }

    // Footer buttons of the small popups, in the looks they share.
    component CancelButton: KVButton {
        text: qsTr("Cancel")
        height: 40
        backgroundColor: "transparent"
        hoverColor: "transparent"
        borderColor: Theme.borderAccent
    }

    component ConfirmButton: KVButton {
        height: 40
        backgroundColor: Theme.accentPrimary
        hoverColor: Theme.accentHover
        borderColor: Theme.borderAccent
        textColor: Theme.textOnAccent
        disabledTextColor: Theme.textMuted
    }

    component NameField: KVTextField {
        customHeight: 40
        width: parent ? parent.width : implicitWidth
        color: Theme.textPrimary
        normalBorderColor: Theme.borderDefault
        focusBorderColor: Theme.borderDefault
    }

    component CentredPopup: KVSecondaryPopup {
        parent: Overlay.overlay
        focus: true
        x: Math.max(20, ((parent ? parent.width : 0) - width) / 2)
        y: Math.max(20, ((parent ? parent.height : 0) - height) / 2)
    }

    contentItem: Item {
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            HeaderSection {
                objectName: "groupManagerHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                onNewGroupClicked: dialog.openNewGroupDialog()
            }

            KVSection {
                id: listSection
                objectName: "groupListSection"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                ListView {
                    id: groupList
                    objectName: "groupListView"
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: dialog.rowSpacing
                    model: dialog.groupVisualModel
                    interactive: !dialog.groupReordering
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    move: Transition {
                        DragReorderAnimation { properties: "x,y" }
                    }
                    moveDisplaced: Transition {
                        DragReorderAnimation { properties: "x,y" }
                    }

                    delegate: Item {
                        id: row
                        objectName: "groupRow"

                        required property int index
                        required property var groupObject
                        required property string groupName

                        property int dragModelIndex: -1
                        property real dragStartDelegateY: 0
                        property real dragStartContentY: 0
                        property real dragTranslationY: 0
                        readonly property bool dragActive: dragZone.dragging
                        // Keeps the card under the pointer while rows change
                        // places and while the list scrolls.
                        readonly property real dragOffsetY: dragActive
                                                            ? dragStartDelegateY + dragTranslationY
                                                              + (groupList.contentY - dragStartContentY) - y
                                                            : 0

                        width: groupList.width
                        height: dialog.rowHeight
                        z: dragActive ? 100 : 0

                        Item {
                            id: cardHolder
                            objectName: "rowCardHolder"
                            y: row.dragOffsetY
                            width: row.width
                            height: row.height

                            Rectangle {
                                objectName: "dragShadow"
                                visible: row.dragActive
                                y: 6
                                width: parent.width
                                height: parent.height
                                radius: 8
                                color: Theme.shadowStrong
                                opacity: 0.16
                            }

                            Rectangle {
                                id: card
                                objectName: "rowCard"
                                width: parent.width
                                height: parent.height
                                radius: 8
                                transformOrigin: Item.TopLeft
                                scale: row.dragActive ? 1.01 : 1
                                opacity: row.dragActive ? 0.99 : 1
                                color: row.dragActive ? ColorMath.withAlpha(Theme.surfaceInteractive, 0.96)
                                                      : listSection.color
                                border.width: row.dragActive ? 2 : 1
                                border.color: row.dragActive ? Theme.accentPrimary
                                                             : ColorMath.withAlpha(Theme.borderDefault, 0.18)

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    spacing: 15

                                    Item {
                                        objectName: "dragHandle"
                                        Layout.preferredWidth: 20
                                        Layout.fillHeight: true
                                        Column {
                                            anchors.centerIn: parent
                                            spacing: 3
                                            Repeater {
                                                model: 3
                                                Rectangle {
                                                    width: 10
                                                    height: 2
                                                    radius: 1
                                                    color: Theme.textMuted
                                                }
                                            }
                                        }
                                    }

                                    Text {
                                        objectName: "groupNameText"
                                        text: row.groupName
                                        color: Theme.textPrimary
                                        font.pixelSize: 12
                                        font.weight: Font.Normal
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                    }

                                    Row {
                                        spacing: 10
                                        Layout.alignment: Qt.AlignVCenter
                                        KVButton {
                                            objectName: "editButton"
                                            height: 28
                                            text: qsTr("Edit")
                                            visualStyle: "dialogSecondary"
                                            semanticTone: "warning"
                                            onClicked: dialog.openEditGroupDialog(row.groupObject, row.groupName)
                                        }
                                        KVButton {
                                            objectName: "deleteButton"
                                            height: 28
                                            text: qsTr("Delete")
                                            visualStyle: "dialogSecondary"
                                            semanticTone: "danger"
                                            enabled: dialog.canDeleteGroups
                                            onClicked: dialog.openDeleteConfirmation(row.groupObject)
                                        }
                                    }
                                }
                            }
                        }

                        // The grip belongs to the row, not to the card: it
                        // stays in the row's slot, so the translation it
                        // reports is the pointer's own movement.
                        MouseArea {
                            id: dragZone
                            objectName: "dragZone"
                            property bool dragging: false
                            property real pressSceneY: 0
                            width: dialog.dragZoneWidth
                            height: row.height
                            z: 10
                            acceptedButtons: Qt.LeftButton
                            preventStealing: true
                            cursorShape: dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor

                            function finish() {
                                if (!dragging)
                                    return
                                dialog.endRowDrag(row)
                                dragging = false
                                row.dragTranslationY = 0
                            }

                            onPressed: function(mouse) {
                                // The mouse only: touch and synthesised presses pass.
                                if (mouse.source !== Qt.MouseEventNotSynthesized) {
                                    mouse.accepted = false
                                    return
                                }
                                pressSceneY = mapToItem(null, mouse.x, mouse.y).y
                            }
                            onPositionChanged: function(mouse) {
                                if (!pressed)
                                    return
                                const translation = mapToItem(null, mouse.x, mouse.y).y - pressSceneY
                                if (!dragging) {
                                    if (!dialog.beginRowDrag(row))
                                        return
                                    dragging = true
                                }
                                row.dragTranslationY = translation
                                dialog.followRowDrag(row)
                            }
                            onReleased: finish()
                            onCanceled: finish()
                        }
                    }
                }

                Text {
                    objectName: "emptyText"
                    anchors.centerIn: parent
                    visible: groupList.count === 0
                    text: qsTr("No device groups")
                    color: Theme.textMuted
                    font.italic: true
                    font.pixelSize: 12
                }
            }

            FooterSection {
                objectName: "groupManagerFooter"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                onCloseClicked: dialog.close()
            }
        }
    }

    CentredPopup {
        id: newGroupPopup
        z: dialog.z + 1
        objectName: "newGroupDialog"
        width: 350
        height: 190
        titleText: qsTr("Group Name")
        bodyData: [
            NameField {
                id: newGroupField
                objectName: "newGroupNameField"
                placeholderTextValue: qsTr("Enter group name...")
                onAccepted: if (newGroupCreate.enabled) dialog.createGroupFromField()
            }
        ]
        footerData: [
            CancelButton {
                objectName: "newGroupCancelButton"
                width: (parent.width - parent.spacing) / 2
                onClicked: newGroupPopup.close()
            },
            ConfirmButton {
                id: newGroupCreate
                objectName: "newGroupCreateButton"
                width: (parent.width - parent.spacing) / 2
                text: qsTr("Create")
                enabled: newGroupField.text.trim() !== ""
                onClicked: dialog.createGroupFromField()
            }
        ]
    }

    CentredPopup {
        id: editGroupPopup
        z: dialog.z + 1
        objectName: "editGroupDialog"
        property var currentGroup: null
        width: 350
        height: 190
        titleText: qsTr("Group Name")
        bodyData: [
            NameField {
                id: editGroupField
                objectName: "editGroupNameField"
                onAccepted: if (editGroupSave.enabled) dialog.renameGroupFromField()
            }
        ]
        footerData: [
            CancelButton {
                objectName: "editGroupCancelButton"
                width: (parent.width - parent.spacing) / 2
                onClicked: editGroupPopup.close()
            },
            ConfirmButton {
                id: editGroupSave
                objectName: "editGroupSaveButton"
                width: (parent.width - parent.spacing) / 2
                text: qsTr("Save")
                enabled: editGroupField.text.trim() !== ""
                onClicked: dialog.renameGroupFromField()
            }
        ]
    }

    CentredPopup {
        id: deletePopup
        z: dialog.z + 1
        objectName: "deleteConfirmDialog"
        property var groupToDelete: null
        width: 350
        height: 170
        titleText: qsTr("Delete Group")
        bodyData: [
            Text {
                objectName: "deleteConfirmText"
                width: parent ? parent.width : 0
                text: qsTr("Are you sure you want to delete group \"%1\"?")
                          .arg(deletePopup.groupToDelete ? deletePopup.groupToDelete.name : "")
                color: Theme.textPrimary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        ]
        footerData: [
            CancelButton {
                objectName: "deleteCancelButton"
                width: (parent.width - parent.spacing) / 2
                onClicked: deletePopup.close()
            },
            KVButton {
                objectName: "deleteConfirmButton"
                width: (parent.width - parent.spacing) / 2
                height: 40
                text: qsTr("Delete")
                backgroundColor: Theme.statusDanger
                hoverColor: Qt.darker(Theme.statusDanger, 1.12)
                borderColor: Theme.statusDanger
                textColor: Theme.textPrimary
                onClicked: dialog.deleteConfirmedGroup()
            }
        ]
    }

    CentredPopup {
        id: errorPopup
        z: dialog.z + 1
        objectName: "errorDialog"
        property string text: ""
        width: 360
        height: 160
        titleText: qsTr("Error")
        bodyData: [
            Text {
                objectName: "errorText"
                width: parent ? parent.width : 0
                text: errorPopup.text
                color: Theme.textPrimary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        ]
        footerData: [
            ConfirmButton {
                objectName: "errorOkButton"
                width: parent.width
                text: qsTr("OK")
                onClicked: errorPopup.close()
            }
        ]
    }
}
