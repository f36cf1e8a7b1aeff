import QtQuick
import "ToolTipPlacement.js" as Placement

// The column of one-click phone actions beside a phone's video. In a big
// view it also draws the tool tips of its own buttons and of the card's
// title-bar buttons, in a container the holder gives, so that the clipping
// of the narrow column or of the view never cuts them off.
Flickable {
    id: root

    property var device
    property var frameSize
    property var showSize
    property bool isBigWindow: false
    property var transferDialogHost: null
    property bool controlEnabled: true
    property Item toolTipContainer: null
    property string controlToolTipPlacement: "right"
    property color neutralIconColor: Theme.iconSecondary

    property Item externalToolTipTarget: null
    property string externalToolTipText: ""

    readonly property real optimalButtonHeight: 24
    // Only the divisor of the spacing: it stays 21 however many buttons show.
    readonly property int buttonCount: 21
    readonly property real buttonSpacing: Math.max(1, Math.min(4, Math.max(100, parent ? parent.height : 200)
                                                                  / (buttonCount * 3)))
    // A phone of a group another account shares with this user.
    readonly property bool sharedDevice: device !== null && device !== undefined
                                         && device.sharedGroup !== undefined && device.sharedGroup !== null

    readonly property alias apkPicker: apkPickerItem
    readonly property alias autoJsPicker: autoJsPickerItem
    readonly property alias filePicker: filePickerItem
    readonly property alias adbCommandDialog: adbCommandDialogItem
    readonly property alias fileBrowserDialog: fileBrowserDialogItem

    signal toggleScreenCoordinateDisplayer()
    signal openPhraseSelectionDialog()
    signal openKeyMappingProfilePicker()
    signal openMacroProfilePicker()

    function showExternalToolTip(target, text) {
        if (!isBigWindow || !target || !text)
            return
        externalToolTipTarget = target
        externalToolTipText = text
    }

    // A late leave of a button whose tool tip was already replaced changes nothing.
    function hideExternalToolTip(target) {
        if (target !== undefined && target !== null && target !== externalToolTipTarget)
            return
        externalToolTipTarget = null
        externalToolTipText = ""
    }

    function offers(member) {
        return device !== null && device !== undefined && typeof device[member] === "function"
    }

    // Calls a phone action; nothing without a phone or when it lacks the action.
    function act(member, args) {
        if (offers(member))
            device[member].apply(device, args || [])
    }

    function iconUrl(name) {
        return "qrc:/Korvan/src/icons/" + name
    }

    // A shared phone's files travel through the sharing link; the overlay
    // shows that transfer before the request goes out.
    function sendFile(member, filePath) {
        if (!offers(member))
            return
        if (sharedDevice && transferDialogHost && typeof transferDialogHost.startTransfer === "function")
            transferDialogHost.startTransfer(filePath)
        device[member](filePath)
    }

    readonly property bool screenShotting: !!device && device.isScreenShotting === true
    readonly property bool recording: !!device && !!device.videoRecorder && device.videoRecorder.isRecording === true
    readonly property bool scriptRunning: !!device && !!device.autojs && device.autojs.isRunning === true
    readonly property bool audioEnabled: !!device && device.isAudioEnabled === true
    readonly property bool screenDimmed: !!device && device.isScreenDimmed === true

    clip: true
    contentWidth: width
    contentHeight: buttonColumn.implicitHeight
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    enabled: controlEnabled
    opacity: controlEnabled ? 1.0 : 0.45

    FeatureTourAnchor {
        targetKey: FeatureTourTargets.deviceControlButtons
        target: root
    }

    Rectangle {
        id: containerToolTip
        objectName: "controlToolTip"
        parent: root.toolTipContainer
        z: 100000
        visible: root.isBigWindow && root.toolTipContainer !== null && root.externalToolTipTarget !== null
                 && root.externalToolTipText !== ""
        width: Math.min(toolTipLabel.implicitWidth + 16, 250)
        height: toolTipLabel.implicitHeight + 10
        color: Theme.surfaceInteractive
        border.width: 1
        border.color: Theme.accentPrimary
        radius: 4
        readonly property point position: {
            const target = root.externalToolTipTarget
            const container = root.toolTipContainer
            if (!target || !container)
                return Qt.point(0, 0)
            target.x; target.y; target.width; target.height; root.contentY; container.width; container.height
            const p = Placement.placeInContainer(target, container, width, height, root.controlToolTipPlacement)
            return Qt.point(p.x, p.y)
        }
        x: position.x
        y: position.y

        Text {
            id: toolTipLabel
            objectName: "controlToolTipText"
            anchors.centerIn: parent
            width: parent.width - 16
            text: root.externalToolTipText
            color: Theme.textPrimary
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }

    component ColumnIconButton: KVIconButton {
        property string iconName: ""
        width: buttonColumn.width
        height: root.optimalButtonHeight
        iconSize: height * 0.6
        iconSource: root.iconUrl(iconName)
        iconColor: root.neutralIconColor
        toolTipContainer: root.isBigWindow ? root.toolTipContainer : null
        toolTipHost: root.isBigWindow ? root : null
        toolTipWindowed: false
        toolTipPlacement: root.controlToolTipPlacement
    }

    component ColumnTextButton: KVButton {
        id: textButton
        property string toolTipText: ""
        width: buttonColumn.width
        height: root.optimalButtonHeight
        minWidth: 0
        extraPadding: 0
        textSize: 10
        isBold: true
        textColor: Theme.textMuted
        hoverColor: Theme.surfaceInteractive
        borderWidth: 0
        topHighlightColor: "transparent"
        backgroundColor: "transparent"
        // The text is taken as the pointer enters; the card regime ignores the call.
        onHoveredChanged: {
            if (hovered)
                root.showExternalToolTip(textButton, toolTipText)
            else
                root.hideExternalToolTip(textButton)
        }

        KVToolTip {
            objectName: "textButtonToolTip"
            text: textButton.toolTipText
            placement: root.controlToolTipPlacement
            visible: textButton.hovered && !root.isBigWindow
        }
    }

    Column {
        id: buttonColumn
        objectName: "buttonColumn"
        width: root.width
        spacing: root.buttonSpacing

        ColumnIconButton {
            objectName: "homeButton"
            iconName: "home.svg"
            toolTipText: qsTr("Home")
            onClicked: root.act("home")
        }
        ColumnIconButton {
            objectName: "taskListButton"
            iconName: "task.svg"
            toolTipText: qsTr("Task List")
            onClicked: root.act("showTaskList")
        }
        ColumnIconButton {
            objectName: "backButton"
            iconName: "back.svg"
            toolTipText: qsTr("Back")
            onClicked: root.act("back")
        }
        ColumnIconButton {
            objectName: "swipeUpButton"
            iconName: "swipe-up.svg"
            toolTipText: qsTr("Swipe Up")
            onClicked: root.act("swipeUp")
        }
        ColumnIconButton {
            objectName: "swipeDownButton"
            iconName: "swipe-down.svg"
            toolTipText: qsTr("Swipe Down")
            onClicked: root.act("swipeDown")
        }
        ColumnIconButton {
            objectName: "swipeLeftButton"
            iconName: "swipe-left.svg"
            toolTipText: qsTr("Swipe Left")
            onClicked: root.act("swipeLeft")
        }
        ColumnIconButton {
            objectName: "swipeRightButton"
            iconName: "swipe-right.svg"
            toolTipText: qsTr("Swipe Right")
            onClicked: root.act("swipeRight")
        }
        ColumnIconButton {
            id: rotateButton
            objectName: "rotateButton"
            iconName: "rotate.svg"
            toolTipText: qsTr("Rotate Screen")
            onClicked: root.act("rotateScreen")

            FeatureTourAnchor {
                targetKey: FeatureTourTargets.deviceRotateScreen
                target: rotateButton
            }
        }
        ColumnIconButton {
            objectName: "screenshotButton"
            iconName: root.screenShotting ? "processing.svg" : "camera1.svg"
            iconColor: root.screenShotting ? Theme.iconDanger : root.neutralIconColor
            toolTipText: qsTr("Screenshot")
            onClicked: root.act("takeScreenshot")
        }
        ColumnIconButton {
            objectName: "recordButton"
            iconName: root.recording ? "recording.svg" : "video-recorder-on.svg"
            iconColor: root.recording ? Theme.iconDanger : root.neutralIconColor
            toolTipText: root.recording ? qsTr("Stop Recording") : qsTr("Record Video")
            onClicked: {
                if (!root.device || !root.device.videoRecorder)
                    return
                root.act(root.recording ? "stopRecord" : "startRecord")
            }
        }
        ColumnIconButton {
            objectName: "phraseButton"
            iconName: "dialog.svg"
            toolTipText: qsTr("Select Phrase")
            onClicked: root.openPhraseSelectionDialog()
        }
        ColumnIconButton {
            objectName: "volumeUpButton"
            iconName: "volume-up.svg"
            toolTipText: qsTr("Volume Up")
            onClicked: root.act("volumeUp")
        }
        ColumnIconButton {
            objectName: "volumeDownButton"
            iconName: "volume-down.svg"
            toolTipText: qsTr("Volume Down")
            onClicked: root.act("volumeDown")
        }
        ColumnIconButton {
            objectName: "uploadFileButton"
            iconName: "folder.svg"
            toolTipText: qsTr("Upload File")
            onClicked: filePickerItem.open()
        }
        ColumnIconButton {
            objectName: "browseFilesButton"
            iconName: "download.svg"
            toolTipText: qsTr("Browse Device Files")
            // A phone without a file listing (a shared phone) has nothing to browse.
            onClicked: {
                if (!root.offers("listFiles"))
                    return
                fileBrowserDialogItem.device = root.device
                fileBrowserDialogItem.open()
            }
        }
        ColumnIconButton {
            objectName: "mappingLayerButton"
            iconName: "target.svg"
            toolTipText: qsTr("Show Mapping Layer")
            onClicked: root.toggleScreenCoordinateDisplayer()
        }
        ColumnIconButton {
            objectName: "autoJsButton"
            iconName: root.scriptRunning ? "recording.svg" : "js.svg"
            iconColor: root.scriptRunning ? Theme.iconDanger : root.neutralIconColor
            toolTipText: root.scriptRunning ? qsTr("Stop AutoJS") : qsTr("Run AutoJS")
            onClicked: {
                if (root.scriptRunning)
                    root.act("stopAutojs")
                else
                    autoJsPickerItem.open()
            }
        }
        ColumnIconButton {
            objectName: "sleepButton"
            visible: !root.sharedDevice
            iconName: "screen-off.svg"
            toolTipText: qsTr("Sleep")
            onClicked: root.act("sleep")
        }
        ColumnIconButton {
            objectName: "audioButton"
            visible: !root.sharedDevice
            iconName: root.audioEnabled ? "audio_on.svg" : "audio_off.svg"
            toolTipText: root.audioEnabled ? qsTr("Audio Enabled") : qsTr("Audio Disabled")
            onClicked: root.act("setEnableAudio", [!root.audioEnabled])
        }
        ColumnIconButton {
            objectName: "rebootButton"
            visible: !root.sharedDevice
            iconName: "restart.svg"
            toolTipText: qsTr("Reboot")
            onClicked: root.act("reboot")
        }
        ColumnTextButton {
            objectName: "apkButton"
            text: "APK"
            toolTipText: qsTr("Install APK")
            onClicked: apkPickerItem.open()
        }
        ColumnTextButton {
            objectName: "adbButton"
            text: "ADB"
            toolTipText: qsTr("Run ADB Command")
            onClicked: {
                adbCommandDialogItem.device = root.device ? root.device : null
                adbCommandDialogItem.open()
            }
        }
        ColumnTextButton {
            objectName: "dimButton"
            text: "DIM"
            toolTipText: root.screenDimmed ? qsTr("Restore Screen Brightness") : qsTr("Dim Screen")
            onClicked: root.act(root.screenDimmed ? "restoreScreenBrightness" : "dimScreen")
        }
        ColumnTextButton {
            objectName: "offButton"
            text: "OFF"
            toolTipText: qsTr("Shutdown")
            backgroundColor: defaultBackgroundColor
            onClicked: root.act("shutdown")
        }
    }

    FilePicker {
        id: apkPickerItem
        title: qsTr("Select APK/XAPK File")
        nameFilters: ["Android packages (*.apk *.xapk)"]
        fileSelectedCallback: function(filePath) { root.sendFile("installAPK", filePath) }
    }

    FilePicker {
        id: autoJsPickerItem
        title: qsTr("Select AutoJS Script")
        nameFilters: ["autojs files (*.js)"]
        initialFolderProvider: function() { return AppConfig.getAutoJsSavePath() }
        // Scripts run on the phone from their path: no transfer to show.
        fileSelectedCallback: function(filePath) { root.act("runAutojs", [filePath]) }
    }

    FilePicker {
        id: filePickerItem
        title: qsTr("Select File")
        nameFilters: ["所有文件 (*.*)", "文本文件 (*.txt)", "图片文件 (*.jpg *.jpeg *.png *.gif *.bmp)"]
        fileSelectedCallback: function(filePath) { root.sendFile("uploadFile", filePath) }
    }

    ADBCommandDialog {
        id: adbCommandDialogItem
        device: null
    }

    DeviceFileBrowserDialog {
        id: fileBrowserDialogItem
        device: null
    }
}
