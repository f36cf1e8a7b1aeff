import QtQuick
import QtQuick.Layouts

// Progress of one file sent to a shared phone. A result that comes less than
// `minimumShowMs` after the start waits until then, so the window never
// flashes.
KVModalDialog {
    id: overlay

    property int minimumShowMs: 300
    property string fileName: ""
    property string statusText: ""
    property string detailText: ""
    property bool inProgress: false
    property bool succeeded: false
    property bool _holding: false
    property var _pending: null

    dialogWidth: 380
    dialogHeight: 190
    closePolicy: inProgress ? KVModalDialog.NoAutoClose : KVModalDialog.CloseOnEscape

    function startTransfer(filePath) {
        const path = filePath === undefined || filePath === null ? "" : String(filePath)
        fileName = path.substring(path.lastIndexOf("/") + 1)
        statusText = qsTr("Uploading") + ": " + fileName
        detailText = qsTr("Please wait...")
        inProgress = true
        succeeded = false
        _pending = null
        _holding = minimumShowMs > 0
        if (_holding)
            holdTimer.restart()
        open()
    }

    function _show(success, message) {
        inProgress = false
        succeeded = success
        statusText = success ? qsTr("Upload Complete") : qsTr("Upload Failed")
        detailText = message === undefined || message === null ? "" : String(message)
        if (!visible)
            open()
    }

    function _deliver(success, message) {
        if (_holding) {
            _pending = { success: success, message: message }
            return
        }
        _show(success, message)
    }

    function handleTransferResult(resultFileName, success, message) {
        _deliver(success === true, message)
    }

    function handleTransferError(message) {
        if (!inProgress)
            return
        _deliver(false, message)
    }

    // Qt's timers run on the monotonic clock.
    Timer {
        id: holdTimer
        interval: overlay.minimumShowMs
        onTriggered: {
            overlay._holding = false
            const pending = overlay._pending
            overlay._pending = null
            if (pending)
                overlay._show(pending.success, pending.message)
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: "transferStatus"
            Layout.fillWidth: true
            text: overlay.statusText
            color: overlay.inProgress || overlay.succeeded ? Theme.textPrimary : Theme.statusDanger
            font.pixelSize: Theme.titleFont
            font.bold: true
            elide: Text.ElideMiddle
        }
        Text {
            objectName: "transferDetail"
            Layout.fillWidth: true
            text: overlay.detailText
            color: Theme.textSecondary
            font.pixelSize: Theme.contentFont
            wrapMode: Text.WordWrap
        }
        KVBusyIndicator {
            visible: overlay.inProgress
            Layout.alignment: Qt.AlignHCenter
        }
        Item { Layout.fillHeight: true }
        KVButton {
            objectName: "transferCloseButton"
            visible: !overlay.inProgress
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: overlay.close()
        }
    }
}
