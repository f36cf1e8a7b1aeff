import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath
import "DeviceScanSelection.js" as Selection

// Finds the phones adb sees that belong to no group yet, shows those that
// cannot be used yet with the reason, and adds the ticked ones to a group.
KVModalDialog {
    id: dialog

    property var deviceGroupManager: null
    property bool selectAll: false
    // While true, a change of selectAll leaves the ticks alone.
    property bool dontEffectAllCheckBox: false
    property var selectedDevices: []
    property var selectedDevicesMap: ({})
    property var selectedGroup: null
    property bool closeAnimationActive: false
    readonly property int contentInset: 10
    readonly property int tableInset: 12

    readonly property color borderColor: ColorMath.withAlpha(Theme.borderDefault, 0.26)
    readonly property color panelColor: ColorMath.withAlpha(Theme.surfacePanel, 0.94)
    readonly property color strongPanelColor: ColorMath.withAlpha(Theme.surfaceSubtle, 0.9)
    readonly property color rowHoverColor: ColorMath.withAlpha(Theme.surfaceInteractive, 0.96)
    readonly property color dividerColor: ColorMath.withAlpha(Theme.borderDefault, 0.18)
    readonly property color tableColor: tablePanel.color

    readonly property var groups: deviceGroupManager ? deviceGroupManager.deviceGroups : []
    readonly property var availableDevices: deviceGroupManager ? deviceGroupManager.availableDeviceInfos : []
    readonly property var unauthorizedDevices: deviceGroupManager ? deviceGroupManager.unauthorizedDeviceInfos : []
    readonly property var offlineDevices: deviceGroupManager ? deviceGroupManager.offlineDeviceInfos : []
    readonly property bool scanning: !!deviceGroupManager && deviceGroupManager.isScanning
    readonly property bool spinnerActive: scanning && !closeAnimationActive
    readonly property bool targetListed: !!selectedGroup && groupIndex(selectedGroup) >= 0
    readonly property bool addReady: selectedDevices.length > 0 && targetListed
    // Rows of the table: the ready phones, then those adb cannot use yet.
    readonly property var tableRows: {
        const rows = []
        for (let i = 0; i < availableDevices.length; ++i)
            rows.push({ kind: "device", record: availableDevices[i] })
        for (let i = 0; i < unauthorizedDevices.length; ++i)
            rows.push({ kind: "unauthorized", record: unauthorizedDevices[i] })
        for (let i = 0; i < offlineDevices.length; ++i)
            rows.push({ kind: "offline", record: offlineDevices[i] })
        return rows
    }

    property bool _syncingCombo: false

    dialogWidth: 800
    dialogHeight: 600

    function groupIndex(group) {
        if (!group)
            return -1
        for (let i = 0; i < groups.length; ++i) {
            if (groups[i] === group)
                return i
        }
        return -1
    }

    function applySelection(selection) {
        selectedDevices = selection.list
        selectedDevicesMap = selection.map
    }

    function currentSelection() {
        return { list: selectedDevices, map: selectedDevicesMap }
    }

    function isTicked(serial) {
        return selectedDevicesMap[serial] === true
    }

    function toggleDevice(record) {
        if (!record)
            return
        if (isTicked(record.adb_serial)) {
            dontEffectAllCheckBox = true
            selectAll = false
            dontEffectAllCheckBox = false
            applySelection(Selection.untick(currentSelection(), record.adb_serial))
        } else {
            applySelection(Selection.tick(currentSelection(), record))
        }
    }

    function toggleSelectAll() {
        dontEffectAllCheckBox = false
        selectAll = !selectAll
    }

    function addSelectedToGroup() {
        if (!addReady)
            return
        selectedGroup.addDevices(selectedDevices)
        close()
    }

    function refresh() {
        if (deviceGroupManager)
            deviceGroupManager.scanDevices()
    }

    // Puts the combo box on the target, or on nothing when the target is not
    // one of the listed groups.
    function syncComboToTarget() {
        _syncingCombo = true
        groupCombo.currentIndex = groupIndex(selectedGroup)
        _syncingCombo = false
    }

    function showError(message) {
        errorDialog.message = message
        errorDialog.open()
    }

    onSelectAllChanged: {
        if (dontEffectAllCheckBox)
            return
        applySelection(selectAll ? Selection.all(availableDevices) : Selection.empty())
    }

    onSelectedGroupChanged: {
        if (selectedGroup && groupIndex(selectedGroup) >= 0)
            syncComboToTarget()
    }

    onOpened: {
        closeAnimationActive = false
        applySelection(Selection.empty())
        dontEffectAllCheckBox = true
        selectAll = false
        dontEffectAllCheckBox = false
        if (deviceGroupManager && deviceGroupManager.currentSelectedGroup)
            selectedGroup = deviceGroupManager.currentSelectedGroup
        scanDelayTimer.restart()
    }

    onAboutToHide: {
        closeAnimationActive = true
        scanDelayTimer.stop()
    }

    onClosed: {
        closeAnimationActive = false
        scanDelayTimer.stop()
        dontEffectAllCheckBox = true
        selectAll = false
        dontEffectAllCheckBox = false
        applySelection(Selection.empty())
        if (deviceGroupManager)
            deviceGroupManager.clearAvailableDevices()
    }

    Timer {
        id: scanDelayTimer
        objectName: "scanDelayTimer"
        interval: 300
        repeat: false
        onTriggered: {
            if (dialog.deviceGroupManager)
                dialog.deviceGroupManager.scanDevices()
            else
                console.error("DeviceScanDialog: deviceGroupManager is null!")
        }
    }

    Connections {
        target: dialog.deviceGroupManager
        ignoreUnknownSignals: true
        function onScanError(message) { dialog.showError(message) }
        function onAvailableDeviceInfosChanged() {
            dialog.applySelection(Selection.prune(dialog.currentSelection(), dialog.availableDevices))
        }
        // A rename or a move rebuilds the box's list; a removed target is no
        // target any more.
        function onDeviceGroupsChanged() {
            if (dialog.selectedGroup && dialog.groupIndex(dialog.selectedGroup) < 0)
                dialog.selectedGroup = null
            Qt.callLater(dialog.syncComboToTarget)
        }
    }

    component HeaderCell: Text {
        color: Theme.textPrimary
        font.pixelSize: 11
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // Inline components do not see this document's ids: rows are handed the
    // dialog, dividers take the theme's colour themselves.
    component ColumnDivider: Rectangle {
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        color: ColorMath.withAlpha(Theme.borderDefault, 0.18)
    }

    component BodyCell: Item {
        id: cell
        property alias text: cellText.text
        property alias bold: cellText.font.bold
        property alias elide: cellText.elide
        property alias fontFamily: cellText.font.family
        Layout.fillHeight: true
        Text {
            id: cellText
            anchors.centerIn: parent
            width: cell.width - 10
            color: Theme.textPrimary
            font.pixelSize: 10
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    component DeviceRow: Rectangle {
        id: row
        required property var owner
        required property var record
        readonly property bool ticked: owner.selectedDevicesMap[record.adb_serial] === true

        objectName: "deviceRow"
        height: 42
        color: rowMouse.containsMouse ? owner.rowHoverColor : owner.tableColor

        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.owner.toggleDevice(row.record)
        }

        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: 1
            spacing: 0
            Item {
                Layout.preferredWidth: 50
                Layout.fillHeight: true
                KVCheckBox {
                    objectName: "deviceCheckBox"
                    anchors.centerIn: parent
                    checked: row.ticked
                    onClicked: row.owner.toggleDevice(row.record)
                }
            }
            ColumnDivider {}
            BodyCell {
                objectName: "typeCell"
                Layout.preferredWidth: 70
                text: row.record.is_usb_connection ? qsTr("USB") : qsTr("WiFi")
                bold: true
            }
            ColumnDivider {}
            BodyCell {
                objectName: "nicknameCell"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: row.record.nickname ? row.record.nickname : "-"
            }
            ColumnDivider {}
            BodyCell {
                objectName: "serialCell"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: row.record.adb_serial
                elide: Text.ElideMiddle
                fontFamily: "Consolas, Monaco, monospace"
            }
            ColumnDivider {}
            BodyCell {
                objectName: "productCell"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: row.record.product
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: row.owner.dividerColor
        }
    }

    component ConnectionIssueRow: Rectangle {
        id: issueRow
        required property var owner
        property var device: null
        property string status: ""
        property string detail: ""

        height: Math.max(42, statusColumn.implicitHeight + 14)
        color: owner.tableColor

        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: 1
            spacing: 0
            Item {
                Layout.preferredWidth: 50
                Layout.fillHeight: true
                TintedIcon {
                    anchors.centerIn: parent
                    size: 15
                    source: "qrc:/Korvan/src/icons/info-circle.svg"
                    color: Theme.statusWarning
                }
            }
            ColumnDivider {}
            BodyCell {
                Layout.preferredWidth: 70
                text: issueRow.device && issueRow.device.is_usb_connection ? qsTr("USB") : qsTr("WiFi")
                bold: true
            }
            ColumnDivider {}
            BodyCell {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: issueRow.device && issueRow.device.nickname ? issueRow.device.nickname : "-"
            }
            ColumnDivider {}
            BodyCell {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: issueRow.device ? issueRow.device.adb_serial : ""
                elide: Text.ElideMiddle
                fontFamily: "Consolas, Monaco, monospace"
            }
            ColumnDivider {}
            Item {
                id: statusCell
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                Column {
                    id: statusColumn
                    anchors.verticalCenter: parent.verticalCenter
                    x: 6
                    width: statusCell.width - 12
                    spacing: 2
                    Text {
                        objectName: "issueStatus"
                        width: parent.width
                        text: issueRow.status
                        color: Theme.statusWarning
                        font.pixelSize: 10
                        font.bold: true
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Text {
                        objectName: "issueDetail"
                        width: parent.width
                        text: issueRow.detail
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: issueRow.owner.dividerColor
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        KVHeader {
            objectName: "HeaderSection"
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            Layout.leftMargin: dialog.contentInset
            Layout.rightMargin: dialog.contentInset
            Layout.topMargin: dialog.contentInset
            title: qsTr("Scan Devices or Emulators")

            KVButton {
                objectName: "refreshButton"
                text: qsTr("Refresh")
                visualStyle: "dialogPrimary"
                onClicked: dialog.refresh()
            }
        }

        KVSection {
            objectName: "GroupSelectionSection"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: dialog.contentInset
            Layout.rightMargin: dialog.contentInset

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 12

                Text {
                    text: qsTr("Add to Group")
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                KVComboBox {
                    id: groupCombo
                    objectName: "groupCombo"
                    Layout.preferredWidth: 176
                    Layout.preferredHeight: 32
                    model: dialog.groups
                    textRole: "name"
                    borderRadius: 7
                    comboHorizontalPadding: 10
                    comboFontSize: 12
                    comboBackgroundColor: dialog.panelColor
                    comboBorderColor: dialog.borderColor
                    comboIndicatorColor: Theme.textPrimary
                    onActivated: function(index) {
                        if (index >= 0 && index < dialog.groups.length)
                            dialog.selectedGroup = dialog.groups[index]
                    }
                    Component.onCompleted: Qt.callLater(function() {
                        if (dialog.groupIndex(dialog.selectedGroup) < 0)
                            dialog.selectedGroup = dialog.groups.length > 0 ? dialog.groups[0] : null
                        dialog.syncComboToTarget()
                    })
                }
            }
        }

        KVSection {
            id: tablePanel
            objectName: "tablePanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: dialog.contentInset
            Layout.rightMargin: dialog.contentInset

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: dialog.tableInset
                spacing: 8

                RowLayout {
                    objectName: "selectAllRow"
                    visible: dialog.availableDevices.length > 1
                    Layout.preferredHeight: 28
                    spacing: 8
                    KVCheckBox {
                        objectName: "selectAllCheckBox"
                        checked: dialog.selectAll
                        onClicked: dialog.toggleSelectAll()
                    }
                    Text {
                        objectName: "selectAllLabel"
                        text: qsTr("Select All") + " (" + dialog.availableDevices.length + ")"
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.toggleSelectAll()
                        }
                    }
                }

                Rectangle {
                    objectName: "tableHeader"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 38
                    radius: 8
                    color: dialog.tableColor
                    RowLayout {
                        anchors.fill: parent
                        spacing: 0
                        HeaderCell { text: qsTr("Select"); Layout.preferredWidth: 50; Layout.fillHeight: true }
                        ColumnDivider {}
                        HeaderCell { text: qsTr("Type"); Layout.preferredWidth: 70; Layout.fillHeight: true }
                        ColumnDivider {}
                        HeaderCell {
                            text: qsTr("Nickname")
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.fillHeight: true
                        }
                        ColumnDivider {}
                        HeaderCell {
                            text: qsTr("Serial Number")
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.fillHeight: true
                        }
                        ColumnDivider {}
                        HeaderCell {
                            text: qsTr("Product")
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.fillHeight: true
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: 8
                    color: dialog.tableColor
                    clip: true

                    ListView {
                        id: deviceListView
                        objectName: "deviceListView"
                        anchors.fill: parent
                        clip: true
                        cacheBuffer: 200
                        boundsBehavior: Flickable.StopAtBounds
                        model: dialog.tableRows
                        delegate: Loader {
                            id: rowLoader
                            required property var modelData
                            width: ListView.view.width
                            sourceComponent: modelData.kind === "device" ? deviceRowComponent : issueRowComponent
                            Component {
                                id: deviceRowComponent
                                DeviceRow { owner: dialog; record: rowLoader.modelData.record }
                            }
                            Component {
                                id: issueRowComponent
                                ConnectionIssueRow {
                                    owner: dialog
                                    readonly property bool unauthorized: rowLoader.modelData.kind === "unauthorized"
                                    objectName: unauthorized ? "unauthorizedDeviceRow" : "offlineDeviceRow"
                                    device: rowLoader.modelData.record
                                    status: unauthorized ? qsTr("USB debugging not allowed") : qsTr("Not responding")
                                    detail: unauthorized ? qsTr("Unlock the phone and tap Allow in the prompt.")
                                                         : qsTr("Reconnect the USB cable.")
                                }
                            }
                        }
                    }
                }
            }

            Item {
                id: busyIndicator
                objectName: "scanBusyIndicator"
                anchors.centerIn: parent
                width: 48
                height: 48
                z: 2
                visible: dialog.spinnerActive

                property real phase: 0

                NumberAnimation on phase {
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                    running: dialog.spinnerActive
                    onRunningChanged: spinnerCanvas.requestPaint()
                }

                Timer {
                    interval: 50
                    repeat: true
                    running: dialog.spinnerActive
                    onTriggered: spinnerCanvas.requestPaint()
                }

                Canvas {
                    id: spinnerCanvas
                    objectName: "spinnerCanvas"
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        if (!ctx)
                            return
                        ctx.reset()
                        ctx.clearRect(0, 0, width, height)
                        const r = Math.min(width, height) / 2 - 3
                        const cx = width / 2
                        const cy = height / 2
                        ctx.lineWidth = 3
                        ctx.lineCap = "round"
                        ctx.strokeStyle = Theme.accentPrimary
                        for (let i = 0; i < 12; ++i) {
                            const angle = (30 * i - busyIndicator.phase) * Math.PI / 180
                            ctx.globalAlpha = 1 - i / 12
                            ctx.beginPath()
                            ctx.moveTo(cx + Math.cos(angle) * r / 2, cy + Math.sin(angle) * r / 2)
                            ctx.lineTo(cx + Math.cos(angle) * r, cy + Math.sin(angle) * r)
                            ctx.stroke()
                        }
                        ctx.globalAlpha = 1
                    }
                }
            }

            Text {
                objectName: "noDevicesText"
                anchors.centerIn: parent
                visible: !!dialog.deviceGroupManager && !dialog.scanning && dialog.tableRows.length === 0
                text: qsTr("No devices found")
                font.italic: true
                color: Theme.textMuted
            }
        }

        RowLayout {
            objectName: "FooterSection"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: dialog.contentInset
            Layout.rightMargin: dialog.contentInset
            Layout.bottomMargin: dialog.contentInset
            spacing: 12

            KVButton {
                objectName: "closeButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 42
                text: qsTr("Close")
                textColor: Theme.textPrimary
                backgroundColor: dialog.panelColor
                hoverColor: dialog.strongPanelColor
                borderColor: dialog.borderColor
                onClicked: dialog.close()
            }
            KVButton {
                objectName: "addToGroupButton"
                readonly property bool ready: dialog.addReady
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 42
                text: qsTr("Add to Group")
                textColor: ready ? Theme.textOnAccent : Theme.textMuted
                backgroundColor: ready ? Theme.accentPrimary : dialog.panelColor
                hoverColor: ready ? Theme.accentHover : dialog.strongPanelColor
                borderColor: ready ? "transparent" : dialog.borderColor
                borderWidth: ready ? 0 : 1
                onClicked: dialog.addSelectedToGroup()
            }
        }
    }

    Dialog {
        id: errorDialog
        objectName: "scanErrorDialog"
        property string message: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        z: 10001
        modal: true
        padding: 16
        width: Math.min(440, dialog.width - 40)
        title: qsTr("Error")

        background: Rectangle {
            color: Theme.surfaceApp
            radius: 10
            border.width: 1
            border.color: Theme.borderAccent
        }

        contentItem: ColumnLayout {
            spacing: 12
            Text {
                text: errorDialog.title
                color: Theme.textPrimary
                font.pixelSize: 16
                font.bold: true
            }
            Text {
                objectName: "scanErrorText"
                Layout.fillWidth: true
                text: errorDialog.message
                color: Theme.textPrimary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            KVButton {
                objectName: "scanErrorOkButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("OK")
                visualStyle: "dialogPrimary"
                onClicked: errorDialog.close()
            }
        }
    }
}
