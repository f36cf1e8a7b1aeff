import QtQuick
import QtQuick.Layouts

// The strip of whole-group actions above a set of mirrored phones. It keeps no
// group state: the host gives it the title, the count, the state its controls
// show and one callback per action; it lays them out, animates its opening and
// keeps at most one of its three menus open.
Item {
    id: toolbar

    property bool expanded: false
    property int expandedHeight: 34
    property bool fillParentWidth: true
    property color backgroundColor: Theme.surfacePanel
    property color titleColor: Theme.textPrimary
    property color metaColor: Theme.textSecondary
    property color buttonTextColor: Theme.textMuted
    property color buttonBackgroundColor: "transparent"
    property color buttonHoverColor: Qt.rgba(Theme.surfaceSubtle.r, Theme.surfaceSubtle.g, Theme.surfaceSubtle.b, 0.9)
    property color buttonActiveColor: Theme.surfaceInteractive

    property string titleText: ""
    property int deviceCount: 0
    property bool showTitleSection: true
    property string orientationButtonText: ""
    property bool showClearAllButton: false
    property bool controlsEnabled: true
    property bool showScreenshotButton: true
    property bool showInstallApkButton: true
    property bool showUploadFileButton: true
    property bool showRunAutoJsAction: true
    property bool showStopAutoJsAction: true
    property bool showAdbCommandsAction: true
    property bool showKeyMappingAction: true
    property bool showAutomationProfileAction: false
    property bool showRunAutomationAction: false
    property bool showStopAutomationAction: false
    property bool hasAutomationProfileSelection: false
    property string automationProfileName: ""
    property bool automationRunning: false
    property bool showMacroProfileAction: false
    property bool showRunMacroAction: false
    property bool showStopMacroAction: false
    property string macroProfileName: ""
    property bool showDimScreenAction: true
    property bool showShareDevicesAction: false
    property bool showSettingsAction: true
    property bool groupScreenDimmed: false
    // Placed right after the title section when given.
    property Component middleContentComponent: null

    // Host callbacks: each a function or nothing; called without arguments.
    property var onStartAll: null
    property var onStopAll: null
    property var onClearAll: null
    property var onToggleOrientation: null
    property var onScreenshot: null
    property var onInstallApk: null
    property var onUploadFile: null
    property var onRunAutoJs: null
    property var onStopAutoJs: null
    property var onAdbCommands: null
    property var onKeyMappingProfile: null
    property var onAutomationProfile: null
    property var onRunAutomation: null
    property var onStopAutomation: null
    property var onMacroProfile: null
    property var onRunMacro: null
    property var onStopMacro: null
    property var onToggleDimScreen: null
    property var onShareDevices: null
    property var onSettings: null

    // The menus of this toolbar only: opening one closes the others here.
    readonly property QtObject groupToolbarActionMenuGroup: QtObject {
        property var currentMenuButton: null
    }

    function invoke(callback) {
        if (typeof callback === "function")
            callback()
    }

    implicitWidth: contentRow.implicitWidth + 30
    implicitHeight: expandedHeight
    width: fillParentWidth && parent ? parent.width - 20 : implicitWidth
    height: expanded ? expandedHeight : 0
    z: 10
    clip: true

    Behavior on height {
        NumberAnimation { duration: 300; easing.type: Easing.InOutCubic }
    }

    // Inline components do not see this document's ids: each control is
    // handed its toolbar.
    component ToolbarIconButton: KVIconButton {
        required property Item bar
        iconSize: 14
        iconColor: bar.buttonTextColor
        backgroundColor: bar.buttonBackgroundColor
        hoverBackgroundColor: bar.buttonHoverColor
        enabled: bar.controlsEnabled
    }

    component ToolbarTextButton: KVButton {
        id: textButton
        required property Item bar
        property string toolTipText: ""
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: 24
        minWidth: 0
        extraPadding: 4
        textSize: 10
        isBold: true
        textColor: Theme.textMuted
        backgroundColor: bar.buttonBackgroundColor
        hoverColor: bar.buttonHoverColor
        disabledColor: bar.buttonBackgroundColor
        borderWidth: 0
        borderColor: "transparent"
        topHighlightColor: "transparent"
        enabled: bar.controlsEnabled

        KVToolTip {
            objectName: "textButtonToolTip"
            text: textButton.toolTipText
            visible: textButton.hovered && textButton.enabled && textButton.toolTipText !== ""
        }
    }

    // Always the full strip height; its bottom stays on the toolbar's bottom,
    // so it slides in from above while the height grows.
    Rectangle {
        id: strip
        objectName: "toolbarStrip"
        x: 0
        y: toolbar.height - toolbar.expandedHeight
        width: toolbar.fillParentWidth ? toolbar.width : contentRow.implicitWidth + 30
        height: toolbar.expandedHeight
        radius: 4
        color: toolbar.backgroundColor

        RowLayout {
            id: contentRow
            objectName: "toolbarRow"
            anchors.fill: parent
            anchors.leftMargin: 15
            anchors.rightMargin: 15
            spacing: 12

            RowLayout {
                objectName: "titleSection"
                visible: toolbar.showTitleSection
                spacing: 8
                Layout.alignment: Qt.AlignVCenter

                Text {
                    objectName: "titleLabel"
                    visible: toolbar.titleText !== ""
                    text: toolbar.titleText
                    color: toolbar.titleColor
                    font.pixelSize: 16
                    font.bold: true
                }
                Text {
                    objectName: "deviceCountLabel"
                    visible: toolbar.deviceCount >= 0
                    text: "(" + toolbar.deviceCount + ")"
                    color: toolbar.metaColor
                    font.pixelSize: 13
                }
            }

            Loader {
                objectName: "middleContent"
                active: toolbar.middleContentComponent !== null
                visible: active
                sourceComponent: toolbar.middleContentComponent
                Layout.alignment: Qt.AlignVCenter
            }

            Item {
                objectName: "titleFiller"
                visible: toolbar.showTitleSection
                Layout.fillWidth: true
            }

            RowLayout {
                id: controlRow
                objectName: "controlRow"
                spacing: 12
                Layout.alignment: Qt.AlignVCenter

                ToolbarIconButton {
                    bar: toolbar
                    objectName: "startAllButton"
                    iconSource: "qrc:/Korvan/src/icons/play-big.svg"
                    toolTipText: qsTr("Start Group Screen Mirroring")
                    onClicked: toolbar.invoke(toolbar.onStartAll)
                    FeatureTourAnchor { targetKey: FeatureTourTargets.groupStartMirroring }
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "stopAllButton"
                    iconSource: "qrc:/Korvan/src/icons/stop.svg"
                    toolTipText: qsTr("Stop Group Screen Mirroring")
                    onClicked: toolbar.invoke(toolbar.onStopAll)
                    FeatureTourAnchor { targetKey: FeatureTourTargets.groupStopMirroring }
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "clearAllButton"
                    visible: toolbar.showClearAllButton
                    iconSource: "qrc:/Korvan/src/icons/remove-all.svg"
                    toolTipText: qsTr("Clear All Devices")
                    onClicked: toolbar.invoke(toolbar.onClearAll)
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "orientationButton"
                    visible: toolbar.orientationButtonText !== ""
                    iconSource: "qrc:/Korvan/src/icons/rotation.svg"
                    toolTipText: toolbar.orientationButtonText
                    onClicked: toolbar.invoke(toolbar.onToggleOrientation)
                    FeatureTourAnchor { targetKey: FeatureTourTargets.groupOrientation }
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "screenshotButton"
                    visible: toolbar.showScreenshotButton
                    iconSource: "qrc:/Korvan/src/icons/camera-fill.svg"
                    toolTipText: qsTr("Group Screenshot")
                    onClicked: toolbar.invoke(toolbar.onScreenshot)
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "uploadFileButton"
                    visible: toolbar.showUploadFileButton
                    iconSource: "qrc:/Korvan/src/icons/upload-file.svg"
                    toolTipText: qsTr("Group Upload File")
                    onClicked: toolbar.invoke(toolbar.onUploadFile)
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "shareDevicesButton"
                    visible: toolbar.showShareDevicesAction
                    iconSource: "qrc:/Korvan/src/icons/share-device.svg"
                    toolTipText: qsTr("Share This Group")
                    onClicked: toolbar.invoke(toolbar.onShareDevices)
                }
                GroupToolbarActionMenu {
                    objectName: "automationMenu"
                    menuKind: "automation"
                    menuGroup: toolbar.groupToolbarActionMenuGroup
                    controlEnabled: toolbar.controlsEnabled
                    menuTextColor: toolbar.buttonTextColor
                    menuBackgroundColor: toolbar.buttonBackgroundColor
                    menuHoverColor: toolbar.buttonHoverColor
                    menuActiveColor: toolbar.buttonActiveColor
                    showSelectAction: toolbar.showAutomationProfileAction
                    showRunAction: toolbar.showRunAutomationAction
                    showStopAction: toolbar.showStopAutomationAction
                    currentProfileName: toolbar.automationProfileName
                    runEnabled: toolbar.hasAutomationProfileSelection && !toolbar.automationRunning
                    stopEnabled: toolbar.automationRunning
                    onSelectRequested: toolbar.invoke(toolbar.onAutomationProfile)
                    onRunRequested: toolbar.invoke(toolbar.onRunAutomation)
                    onStopRequested: toolbar.invoke(toolbar.onStopAutomation)
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "keyMappingButton"
                    visible: toolbar.showKeyMappingAction
                    iconSource: "qrc:/Korvan/src/icons/keymap.svg"
                    iconColor: Theme.textMuted
                    pressedBackgroundColor: toolbar.buttonActiveColor
                    toolTipText: qsTr("Group KeyMapping Profile")
                    onClicked: toolbar.invoke(toolbar.onKeyMappingProfile)
                }
                GroupToolbarActionMenu {
                    objectName: "macroMenu"
                    menuKind: "macro"
                    menuGroup: toolbar.groupToolbarActionMenuGroup
                    controlEnabled: toolbar.controlsEnabled
                    menuTextColor: toolbar.buttonTextColor
                    menuBackgroundColor: toolbar.buttonBackgroundColor
                    menuHoverColor: toolbar.buttonHoverColor
                    menuActiveColor: toolbar.buttonActiveColor
                    showSelectAction: toolbar.showMacroProfileAction
                    showRunAction: toolbar.showRunMacroAction
                    showStopAction: toolbar.showStopMacroAction
                    currentProfileName: toolbar.macroProfileName
                    onSelectRequested: toolbar.invoke(toolbar.onMacroProfile)
                    onRunRequested: toolbar.invoke(toolbar.onRunMacro)
                    onStopRequested: toolbar.invoke(toolbar.onStopMacro)
                }
                GroupToolbarActionMenu {
                    objectName: "autoJsMenu"
                    menuKind: "autojs"
                    menuGroup: toolbar.groupToolbarActionMenuGroup
                    controlEnabled: toolbar.controlsEnabled
                    menuTextColor: toolbar.buttonTextColor
                    menuBackgroundColor: toolbar.buttonBackgroundColor
                    menuHoverColor: toolbar.buttonHoverColor
                    menuActiveColor: toolbar.buttonActiveColor
                    showRunAction: toolbar.showRunAutoJsAction
                    showStopAction: toolbar.showStopAutoJsAction
                    onRunRequested: toolbar.invoke(toolbar.onRunAutoJs)
                    onStopRequested: toolbar.invoke(toolbar.onStopAutoJs)
                }
                ToolbarTextButton {
                    bar: toolbar
                    objectName: "dimScreenButton"
                    visible: toolbar.showDimScreenAction
                    text: qsTr("DIM")
                    Layout.preferredWidth: 30
                    toolTipText: toolbar.groupScreenDimmed ? qsTr("Restore Group Screen Brightness")
                                                           : qsTr("Dim Group Screens")
                    onClicked: toolbar.invoke(toolbar.onToggleDimScreen)
                }
                ToolbarTextButton {
                    bar: toolbar
                    objectName: "installApkButton"
                    visible: toolbar.showInstallApkButton
                    text: qsTr("APK")
                    Layout.preferredWidth: 32
                    toolTipText: qsTr("Group Install APK")
                    onClicked: toolbar.invoke(toolbar.onInstallApk)
                }
                ToolbarTextButton {
                    bar: toolbar
                    objectName: "adbCommandsButton"
                    visible: toolbar.showAdbCommandsAction
                    text: qsTr("ADB")
                    Layout.preferredWidth: 34
                    toolTipText: qsTr("Group ADB Commands")
                    onClicked: toolbar.invoke(toolbar.onAdbCommands)
                }
                ToolbarIconButton {
                    bar: toolbar
                    objectName: "settingsButton"
                    visible: toolbar.showSettingsAction
                    iconSource: "qrc:/Korvan/src/icons/settings.svg"
                    toolTipText: qsTr("Group Settings")
                    onClicked: toolbar.invoke(toolbar.onSettings)
                    FeatureTourAnchor { targetKey: FeatureTourTargets.groupSettings }
                }
            }
        }
    }
}
