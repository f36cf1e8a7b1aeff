import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath

// Runs typed adb command lines on one phone or on every phone of a group and
// collects their output. Local phones and groups run on the thread pool;
// shared ones send the command away and answer through adbCommandOutput.
KVModalDialog {
    id: dialog

    property var device: null
    property var deviceGroup: null
    readonly property color borderColor: ColorMath.withAlpha(Theme.borderDefault, Theme.isDark ? 0.58 : 0.34)
    readonly property string monospaceFamily: "Consolas, Monaco, monospace"
    readonly property bool running: commandRunner.busy
    readonly property var target: deviceGroup ? deviceGroup : device
    // The output area still shows its placeholder.
    property bool placeholderShown: true
    readonly property alias inputText: inputArea.text
    readonly property alias outputText: outputArea.text

    dialogWidth: 720
    dialogHeight: 560

    function outputPlaceholderText() {
        return qsTr("Command output will be displayed here...")
    }

    function hasCopyableOutput() {
        return outputArea.text !== "" && !placeholderShown
    }

    // A group shared with this user only for watching runs nothing.
    function isViewOnlyGroup(group) {
        return !!group && !!group.permission && group.permission.permission === "view"
    }

    function executeCommand() {
        const input = inputArea.text.trim()
        if (input === "" || commandRunner.busy || !target)
            return
        if (deviceGroup && isViewOnlyGroup(deviceGroup)) {
            appendOutput(qsTr("View-only permission"))
            return
        }
        if (commandRunner.runCommand(target, input))
            return
        appendOutput(target.executeADBCommand(input))
    }

    function appendOutput(text) {
        if (text === undefined || text === null || String(text) === "")
            return
        if (placeholderShown) {
            placeholderShown = false
            outputArea.text = ""
        }
        let output = outputArea.text
        if (output !== "" && !output.endsWith("\n"))
            output += "\n"
        outputArea.text = output + String(text)
    }

    function clearAll() {
        placeholderShown = false
        outputArea.text = ""
        inputArea.text = ""
    }

    function copyOutput() {
        if (hasCopyableOutput())
            ClipboardHelper.copyText(outputArea.text)
    }

    AdbJobRunner {
        id: commandRunner
        // A job's output lands here even when the dialog was closed meanwhile.
        onCommandFinished: function(output) { dialog.appendOutput(output) }
    }

    Connections {
        target: dialog.target
        ignoreUnknownSignals: true
        function onAdbCommandOutput(output) { dialog.appendOutput(output) }
    }

    component HeaderSection: KVHeader {
        property string deviceName: ""
        title: deviceName + " - ADB"
    }

    component FooterSection: Item {
        id: footer
        property bool executeEnabled: true
        signal closeClicked()
        signal clearClicked()
        signal executeClicked()

        RowLayout {
            anchors.fill: parent
            spacing: 10
            KVButton {
                objectName: "adbCloseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Close")
                visualStyle: "dialogSecondary"
                onClicked: footer.closeClicked()
            }
            KVButton {
                objectName: "adbClearButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Clear")
                visualStyle: "dialogSecondary"
                onClicked: footer.clearClicked()
            }
            KVButton {
                objectName: "adbExecuteButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Execute")
                visualStyle: "dialogPrimary"
                enabled: footer.executeEnabled
                onClicked: footer.executeClicked()
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        HeaderSection {
            objectName: "adbHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            deviceName: {
                if (dialog.deviceGroup)
                    return dialog.deviceGroup.name
                if (dialog.device)
                    return dialog.device.nickname ? dialog.device.nickname : dialog.device.adbConnectionSerial
                return qsTr("Unknown")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            ColumnLayout {
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                Layout.fillHeight: true
                spacing: 8

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    Text {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("ADB Command")
                        color: Theme.accentPrimary
                        font.pixelSize: Theme.titleFont
                        font.bold: true
                    }
                }

                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    background: KVSection {
                        sectionRadius: 8
                        sectionBorderWidth: 1
                        sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.72)
                        sectionBorderColor: dialog.borderColor
                    }
                    TextArea {
                        id: inputArea
                        objectName: "adbInput"
                        wrapMode: TextArea.Wrap
                        selectByMouse: true
                        font.family: dialog.monospaceFamily
                        font.pixelSize: Theme.textFont + 2
                        color: Theme.textPrimary
                        placeholderText: qsTr("Enter ADB command, for example:\nshell ls\nshell ps")
                        placeholderTextColor: Theme.textMuted
                        background: null
                    }
                }

                FooterSection {
                    objectName: "adbFooter"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    executeEnabled: !dialog.running
                    onCloseClicked: dialog.close()
                    onClearClicked: dialog.clearAll()
                    onExecuteClicked: dialog.executeCommand()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Command Output")
                        color: Theme.accentPrimary
                        font.pixelSize: Theme.titleFont
                        font.bold: true
                    }
                    KVButton {
                        objectName: "adbCopyButton"
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 32
                        text: qsTr("Copy")
                        visualStyle: "dialogSecondary"
                        enabled: dialog.hasCopyableOutput()
                        onClicked: dialog.copyOutput()
                    }
                }

                ScrollView {
                    id: outputScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    ScrollBar.horizontal.policy: ScrollBar.AsNeeded
                    ScrollBar.vertical.policy: ScrollBar.AsNeeded
                    background: KVSection {
                        sectionRadius: 8
                        sectionBorderWidth: 1
                        sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.72)
                        sectionBorderColor: dialog.borderColor
                    }
                    TextArea {
                        id: outputArea
                        objectName: "adbOutput"
                        readOnly: true
                        wrapMode: TextArea.NoWrap
                        selectByMouse: true
                        font.family: dialog.monospaceFamily
                        font.pixelSize: Theme.textFont + 2
                        color: Theme.textMuted
                        text: dialog.outputPlaceholderText()
                        background: null
                    }
                }
            }
        }
    }
}
