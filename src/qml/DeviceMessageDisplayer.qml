import QtQuick
import "DeviceMessageRules.js" as MessageRules

// The card's message panel over the video: the phone's notices, dismissed
// by their timer or by the user, with an optional button that opens a
// folder; while the phone's adb shell runs as root it becomes the warning
// that offers to turn root off. It has no pointer area of its own, so a
// press beside its buttons reaches what lies below. The full-screen window
// shows the same panel for the phone's notices alone.
Rectangle {
    id: messageDisplayer

    // The card that shows the panel (a DeviceView), or the full-screen window.
    required property QtObject card
    readonly property var device: card.device
    // Whether the panel turns into the ADB-root warning; a card's own.
    property bool rootWarningEnabled: true

    property string currentMessage: ""
    property string currentMessageType: "success"
    property string currentMessageActionText: ""
    property string currentMessageActionPath: ""
    readonly property bool rootCompatibilityVisible: rootWarningEnabled && !!device
                                                     && (device.adbRootWarningPending === true
                                                         || device.adbRootRecoveryRunning === true)
    readonly property bool rootRecoveryRunning: !!device && device.adbRootRecoveryRunning === true
    readonly property string rootDeviceSerial: device ? MessageRules.trimmedText(device.adbConnectionSerial) : ""
    readonly property string rootDeviceDisplayName: {
        const phone = device
        if (!phone)
            return ""
        phone.nickname; phone.deviceInfo
        return MessageRules.displayName(phone, rootDeviceSerial)
    }
    readonly property alias hideTimer: hideTimer

    function showMessage(message, type, timeout, actionText, actionPath) {
        currentMessage = message
        currentMessageType = type
        currentMessageActionText = actionText ? actionText : ""
        currentMessageActionPath = actionPath ? actionPath : ""
        hideTimer.interval = timeout
        hideTimer.restart()
    }

    function clearMessage() {
        currentMessage = ""
        currentMessageActionText = ""
        currentMessageActionPath = ""
    }

    function statusColor() {
        if (rootCompatibilityVisible)
            return Theme.statusWarning
        const kind = MessageRules.kindOf(currentMessageType)
        if (kind === "error")
            return Theme.statusDanger
        if (kind === "success")
            return Theme.statusSuccess
        return Theme.statusWarning
    }

    function statusIcon() {
        return MessageRules.iconFor(currentMessageType)
    }

    function statusTitle() {
        if (rootCompatibilityVisible)
            return qsTr("ADB Root detected")
        const kind = MessageRules.kindOf(currentMessageType)
        if (kind === "error")
            return qsTr("Error")
        if (kind === "success")
            return qsTr("Success")
        return qsTr("Info")
    }

    function openActionFolder() {
        const path = currentMessageActionPath
        if (device && typeof device.openLocalFolder === "function")
            device.openLocalFolder(path)
        hideTimer.stop()
        clearMessage()
    }

    objectName: "messageDisplayer"
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 0) - 20, 320)
    height: Math.max(90, messageColumn.implicitHeight + 24)
    color: Theme.surfacePanel
    radius: 8
    border.width: 1
    border.color: rootCompatibilityVisible
                  ? Qt.rgba(Theme.statusWarning.r, Theme.statusWarning.g, Theme.statusWarning.b, 0.86)
                  : Qt.rgba(Theme.borderAccent.r, Theme.borderAccent.g, Theme.borderAccent.b, 0.86)
    z: rootCompatibilityVisible ? 1300 : 0
    // A host without its own rule shows every message.
    visible: (currentMessage !== "" || rootCompatibilityVisible)
             && (typeof card.shouldDisplayLocalMessage !== "function" || card.shouldDisplayLocalMessage())

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: 0
        repeat: false
        onTriggered: messageDisplayer.clearMessage()
    }

    Column {
        id: messageColumn
        objectName: "messageColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 9

        Row {
            width: parent.width
            spacing: 10

            TintedIcon {
                objectName: "statusIcon"
                size: 24
                anchors.verticalCenter: parent.verticalCenter
                visible: !messageDisplayer.rootCompatibilityVisible
                source: messageDisplayer.statusIcon()
                color: messageDisplayer.statusColor()
            }

            Text {
                objectName: "statusTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: messageDisplayer.rootCompatibilityVisible ? parent.width : parent.width - 34
                text: messageDisplayer.statusTitle()
                color: messageDisplayer.rootCompatibilityVisible ? Theme.statusWarning : Theme.accentPrimary
                font.pixelSize: 18
                font.bold: true
                elide: Text.ElideRight
            }
        }

        Text {
            id: messageText
            objectName: "messageText"
            width: parent.width
            text: messageDisplayer.rootCompatibilityVisible
                  ? qsTr("ADB is running as root. Clipboard sync and Unicode text input are unavailable.")
                  : messageDisplayer.currentMessage
            color: Theme.textPrimary
            font.pixelSize: 12
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 4
            elide: Text.ElideRight
        }

        Text {
            objectName: "rootDeviceName"
            visible: messageDisplayer.rootCompatibilityVisible
            width: parent.width
            text: messageDisplayer.rootDeviceDisplayName
            color: Theme.textPrimary
            font.pixelSize: 12
            font.bold: true
            elide: Text.ElideRight
        }

        Text {
            objectName: "rootDeviceSerial"
            visible: messageDisplayer.rootCompatibilityVisible
            width: parent.width
            text: qsTr("Serial number: %1").arg(messageDisplayer.rootDeviceSerial)
            color: Theme.textSecondary
            font.pixelSize: 11
            elide: Text.ElideMiddle
        }

        Row {
            objectName: "rootRecoveryRow"
            visible: messageDisplayer.rootCompatibilityVisible && messageDisplayer.rootRecoveryRunning
            width: parent.width
            spacing: 8

            KVBusyIndicator {
                width: 20
                height: 20
                running: parent.visible
            }

            Text {
                objectName: "rootRecoveryText"
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Switching ADB mode and reconnecting this device\u2026")
                color: Theme.textSecondary
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }

        Column {
            visible: messageDisplayer.rootCompatibilityVisible
            width: parent.width
            spacing: 6

            KVButton {
                objectName: "turnOffRootButton"
                width: parent.width
                height: 34
                visualStyle: "dialogEmphasized"
                textSize: 11
                textWrapMode: Text.WordWrap
                maximumLineCount: 2
                text: qsTr("Turn off ADB Root and reconnect")
                enabled: !!messageDisplayer.device && !messageDisplayer.rootRecoveryRunning
                onClicked: messageDisplayer.device.disableAdbRootAndReconnect()
            }

            KVButton {
                objectName: "continueWithRootButton"
                width: parent.width
                height: 32
                visualStyle: "dialogSecondary"
                textSize: 11
                textWrapMode: Text.WordWrap
                maximumLineCount: 2
                text: qsTr("Continue with limited features")
                enabled: !!messageDisplayer.device && !messageDisplayer.rootRecoveryRunning
                onClicked: messageDisplayer.device.continueWithAdbRoot()
            }
        }

        Row {
            visible: !messageDisplayer.rootCompatibilityVisible
            anchors.right: parent.right
            spacing: 8

            KVButton {
                objectName: "messageActionButton"
                visible: messageDisplayer.currentMessageActionText !== ""
                         && messageDisplayer.currentMessageActionPath !== ""
                width: Math.max(96, implicitWidth)
                height: 28
                textSize: 11
                visualStyle: "dialogSecondary"
                text: messageDisplayer.currentMessageActionText
                onClicked: messageDisplayer.openActionFolder()
            }

            KVButton {
                objectName: "confirmMessageButton"
                width: Math.max(72, implicitWidth)
                height: 28
                textSize: 11
                visualStyle: "dialogPrimary"
                text: qsTr("OK")
                onClicked: {
                    hideTimer.stop()
                    messageDisplayer.clearMessage()
                }
            }
        }
    }
}
