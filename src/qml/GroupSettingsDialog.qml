import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath
import "DeviceViewRules.js" as Rules
import "StreamSettingChoices.js" as Choices
import "GroupSettingsQualityPresetUtils.js" as PresetUtils

// The settings of the group selected in `deviceGroupManager`: its grid
// layout, the key-frame interval and the stream values of the grid (small
// window) and of a phone shown large (big window). Every control writes into
// the group at once and then shows what the group stored; "Save" pushes the
// stream values to the phones and restarts the running streams only when a
// stream value differs from what it was at open().
KVWindow {
    id: window

    // ---- Set by the opener
    property var deviceGroupManager: null
    property bool isRemote: false
    // The window the dialog is centred over at its first opening; none leaves
    // that placement to the window system.
    property var hostWindow: null

    property bool initialPositioned: false
    property int selectedSettingsSection: 0
    property var initialScrcpySettings: ({})

    readonly property var localQualityPresetOptions: PresetUtils.localQualityPresetOptions()
    readonly property var remoteQualityPresetOptions: PresetUtils.remoteQualityPresetOptions()
    readonly property var qualityPresetOptions: isRemote ? remoteQualityPresetOptions : localQualityPresetOptions
    readonly property var commonResolutionPresets: isRemote
        ? [360, 480, 540, 720, 900, 1080, 1280, 1600]
        : [360, 540, 720, 900, 1080, 1280, 1600, 1920, 2560, 3200, 3840]
    readonly property var commonBitRatePresetsMbps: isRemote ? [1, 2, 4, 6, 8, 12] : [1, 2, 4, 8, 12, 16, 32]
    readonly property var commonFrameRatePresets: [15, 30, 45, 60, 90, 120]
    readonly property var commonKeyframeIntervalPresets: [1, 2, 5, 10, 30, 60]
    readonly property var aspectRatioOptions: [
        { label: "20:9", value: 20 / 9 },
        { label: "19.5:9", value: 19.5 / 9 },
        { label: "18:9", value: 2 },
        { label: "16:9", value: 16 / 9 },
        { label: "4:3", value: 4 / 3 },
        { label: "1:1", value: 1 }
    ]
    readonly property var streamKeys: ["maxSize", "maxFPS", "bitRate", "keyframeInterval",
                                       "maxSizeBigView", "maxFPSBigView", "bitRateBigView"]

    property int labelWidth: 160
    property color labelColor: Theme.textPrimary
    property int labelFontSize: 12
    property color valueColor: Theme.accentPressed
    property int valueFontSize: 12
    property color warningColor: Theme.textMuted
    property int warningFontSize: 10
    readonly property int sectionGap: 10
    readonly property int cardInset: 16
    readonly property int controlHeight: 36

    // ---- The edited group and its values (the no-group values otherwise)
    readonly property var group: deviceGroupManager ? (deviceGroupManager.currentSelectedGroup || null) : null
    readonly property bool hasGroup: group !== null
    readonly property bool showControlButtonsValue: hasGroup ? group.showControlButtons : true
    readonly property real aspectRatioValue: hasGroup ? Number(group.aspectRatio) : 20 / 9
    readonly property int layoutModeValue: hasGroup ? group.layoutMode : 0
    readonly property int keyframeIntervalValue: hasGroup ? group.keyframeInterval : 30
    readonly property int cellWidthValue: hasGroup ? group.cellWidth : 0
    readonly property int devicesPerRowValue: hasGroup ? group.devicesPerRow : 0
    readonly property int bigViewWidthValue: hasGroup ? group.bigViewWidth : 0
    readonly property int maxSizeValue: hasGroup ? group.maxSize : 720
    readonly property int maxFpsValue: hasGroup ? group.maxFPS : 30
    readonly property int bitRateValue: hasGroup ? group.bitRate : 2000000
    readonly property int maxSizeBigViewValue: hasGroup ? group.maxSizeBigView : 720
    readonly property int maxFpsBigViewValue: hasGroup ? group.maxFPSBigView : 30
    readonly property int bitRateBigViewValue: hasGroup ? group.bitRateBigView : 2000000
    readonly property int matchedAspectRatioIndex: Choices.matchingRatioIndex(aspectRatioOptions, aspectRatioValue)

    width: 800
    height: 580
    minimumWidth: 800
    minimumHeight: 580
    title: qsTr("Group Settings")
    color: Theme.surfaceApp
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowMinimizeButtonHint
    visible: false

    function open() {
        positionWindow()
        initialScrcpySettings = captureScrcpySettingsSnapshot()
        present()
    }

    function positionWindow() {
        if (initialPositioned)
            return
        const host = hostWindow
        if (host) {
            x = host.x + Math.max(20, (host.width - width) / 2)
            y = host.y + Math.max(20, (host.height - height) / 2)
        }
        initialPositioned = true
    }

    function captureScrcpySettingsSnapshot() {
        return Choices.snapshot(group, streamKeys)
    }

    function scrcpySettingsChanged() {
        return Choices.differs(group, initialScrcpySettings, streamKeys)
    }

    function save() {
        const target = group
        if (target) {
            if (Rules.offers(target, "applySettingsToAllDevices"))
                target.applySettingsToAllDevices()
            if (scrcpySettingsChanged() && Rules.offers(target, "restartRunningDevicesScrcpySessions"))
                target.restartRunningDevicesScrcpySessions()
        }
        close()
    }

    // Writes only a differing value; without a group nothing is written.
    function writeGroupValue(key, value) {
        if (hasGroup && group[key] !== value)
            group[key] = value
    }

    function resolutionValues(current) { return Choices.valuesWith(commonResolutionPresets, current) }
    function frameRateValues(current) { return Choices.frameRateValues(commonFrameRatePresets, current) }
    function bitRateValues(current) { return Choices.bitRateValues(commonBitRatePresetsMbps, current) }

    function aspectRatioComboLabels() {
        return [qsTr("Custom")].concat(aspectRatioOptions.map(function(option) { return option.label }))
    }

    function chooseAspectRatio(index) {
        if (index >= 1)
            writeGroupValue("aspectRatio", aspectRatioOptions[index - 1].value)
    }

    function ratioLineText() {
        const ratio = aspectRatioValue.toFixed(2)
        return matchedAspectRatioIndex >= 0 ? qsTr("Current Ratio: %1").arg(ratio)
                                            : qsTr("Current Ratio: Custom %1").arg(ratio)
    }

    // A labelled row: the label, a filler and the control given as children.
    component SettingRow: RowLayout {
        property string label: ""
        default property alias controls: controlHost.data
        Layout.fillWidth: true
        spacing: 10

        Text {
            text: parent.label
            color: window.labelColor
            font.pixelSize: window.labelFontSize
            Layout.preferredWidth: window.labelWidth
            Layout.maximumWidth: window.labelWidth
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
        RowLayout {
            id: controlHost
            spacing: 6
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // A choice list whose shown entry is derived from the group's value.
    component SettingCombo: KVComboBox {
        Layout.preferredWidth: 130
        Layout.preferredHeight: window.controlHeight
        borderRadius: 6
        comboHorizontalPadding: 10
    }

    component SettingSlider: RowLayout {
        id: sliderRow
        property string label: ""
        property real value: 0
        property real from: 0
        property real to: 100
        property real stepSize: 1
        property string suffix: ""
        property bool showStepButtons: false
        property int valueTextWidth: 58
        readonly property alias slider: sliderControl
        readonly property alias minusButton: minusStep
        readonly property alias plusButton: plusStep

        signal valueModified(real newValue)

        function applyStep(direction) {
            valueModified(Choices.stepped(value, from, to, stepSize, direction))
        }

        Layout.fillWidth: true
        spacing: 10

        Text {
            text: sliderRow.label
            color: window.labelColor
            font.pixelSize: window.labelFontSize
            Layout.preferredWidth: window.labelWidth
            Layout.maximumWidth: window.labelWidth
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
        KVButton {
            id: minusStep
            objectName: "minusButton"
            visible: sliderRow.showStepButtons
            text: "-"
            enabled: sliderRow.value > sliderRow.from
            Layout.preferredWidth: 30
            Layout.preferredHeight: 28
            cornerRadius: 6
            textSize: 14
            minWidth: 30
            extraPadding: 0
            onClicked: sliderRow.applyStep(-1)
        }
        Slider {
            id: sliderControl
            objectName: "slider"
            Layout.preferredWidth: 100
            from: sliderRow.from
            to: sliderRow.to
            stepSize: sliderRow.stepSize
            value: sliderRow.value
            onMoved: sliderRow.valueModified(value)
        }
        KVButton {
            id: plusStep
            objectName: "plusButton"
            visible: sliderRow.showStepButtons
            text: "+"
            enabled: sliderRow.value < sliderRow.to
            Layout.preferredWidth: 30
            Layout.preferredHeight: 28
            cornerRadius: 6
            textSize: 14
            minWidth: 30
            extraPadding: 0
            onClicked: sliderRow.applyStep(1)
        }
        Text {
            objectName: "valueText"
            text: Choices.sliderText(sliderRow.value, sliderRow.suffix)
            color: window.valueColor
            font.pixelSize: window.valueFontSize
            horizontalAlignment: Text.AlignLeft
            Layout.preferredWidth: sliderRow.valueTextWidth
            Layout.alignment: Qt.AlignVCenter
        }
    }

    component SettingNavigationButton: KVButton {
        property int sectionIndex: 0
        readonly property bool current: window.selectedSettingsSection === sectionIndex
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        checkable: true
        checked: current
        isBold: current
        textSize: 12
        minWidth: 0
        extraPadding: 12
        cornerRadius: 7
        textColor: current ? Theme.accentPrimary : Theme.textSecondary
        backgroundColor: current ? ColorMath.withAlpha(Theme.accentPrimary, 0.14)
                                 : ColorMath.withAlpha(Theme.surfacePanel, 0.32)
        hoverColor: current ? ColorMath.withAlpha(Theme.accentPrimary, 0.18)
                            : ColorMath.withAlpha(Theme.surfaceInteractive, 0.46)
        pressedColor: current ? ColorMath.withAlpha(Theme.accentPrimary, 0.22)
                              : ColorMath.withAlpha(Theme.surfaceInteractive, 0.38)
        borderColor: current ? ColorMath.withAlpha(Theme.accentPrimary, 0.42)
                             : ColorMath.withAlpha(Theme.borderDefault, 0.18)
        // The page follows the selection, not the button's own toggle.
        onClicked: {
            window.selectedSettingsSection = sectionIndex
            checked = Qt.binding(function() { return current })
        }
    }

    component PageTitle: Text {
        color: Theme.accentPrimary
        font.pixelSize: 14
        font.bold: true
    }

    // The three rows of one view's stream values, with its preset selector.
    component StreamRows: ColumnLayout {
        id: streamRows
        property int maxSize: 0
        property int maxFps: 0
        property int bitRate: 0
        property string sizeKey: ""
        property string fpsKey: ""
        property string bitRateKey: ""
        property string namePrefix: ""
        readonly property var resolutionValues: window.resolutionValues(maxSize)
        readonly property var frameRateValues: window.frameRateValues(maxFps)
        readonly property var bitRateValues: window.bitRateValues(bitRate)

        signal presetSelected(var preset)

        Layout.fillWidth: true
        spacing: 20

        GroupSettingsQualityPresetSelector {
            objectName: streamRows.namePrefix + "PresetSelector"
            Layout.fillWidth: true
            presetOptions: window.qualityPresetOptions
            resolutionValue: streamRows.maxSize
            frameRateValue: streamRows.maxFps
            bitRateValue: streamRows.bitRate
            labelColor: window.labelColor
            valueColor: window.valueColor
            hintColor: window.warningColor
            labelFontSize: window.labelFontSize
            valueFontSize: window.valueFontSize
            hintFontSize: window.warningFontSize
            labelWidth: window.labelWidth
            controlHeight: window.controlHeight
            onPresetSelected: function(preset) { streamRows.presetSelected(preset) }
        }
        SettingRow {
            label: qsTr("Resolution:")
            SettingCombo {
                objectName: streamRows.namePrefix + "ResolutionCombo"
                model: Choices.labels(streamRows.resolutionValues, " px")
                currentIndex: Choices.indexOrFirst(streamRows.resolutionValues, streamRows.maxSize)
                onActivated: function(index) {
                    window.writeGroupValue(streamRows.sizeKey, streamRows.resolutionValues[index])
                }
            }
        }
        SettingRow {
            label: qsTr("Frame Rate:")
            SettingCombo {
                objectName: streamRows.namePrefix + "FrameRateCombo"
                model: Choices.labels(streamRows.frameRateValues, " fps")
                currentIndex: Choices.indexOrFirst(streamRows.frameRateValues, Math.round(streamRows.maxFps))
                onActivated: function(index) {
                    window.writeGroupValue(streamRows.fpsKey, streamRows.frameRateValues[index])
                }
            }
        }
        SettingRow {
            label: qsTr("Bit Rate:")
            SettingCombo {
                objectName: streamRows.namePrefix + "BitRateCombo"
                model: Choices.labels(streamRows.bitRateValues, " Mbps")
                currentIndex: Choices.indexOrFirst(streamRows.bitRateValues, Choices.megabits(streamRows.bitRate))
                onActivated: function(index) {
                    window.writeGroupValue(streamRows.bitRateKey, streamRows.bitRateValues[index] * 1000000)
                }
            }
        }
    }

    KVWindowChrome {
        anchors.fill: parent
        chromeRadius: 12
        contentMargin: 10

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            KVHeader {
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                title: qsTr("Group Settings")
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: window.sectionGap

                KVSection {
                    objectName: "navigationCard"
                    Layout.preferredWidth: 190
                    Layout.fillHeight: true
                    sectionRadius: 10

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: window.cardInset
                        spacing: 8

                        SettingNavigationButton {
                            objectName: "generalNavigationButton"
                            sectionIndex: 0
                            text: qsTr("General Settings")
                        }
                        SettingNavigationButton {
                            objectName: "smallWindowNavigationButton"
                            sectionIndex: 1
                            text: qsTr("Small Window Settings")
                        }
                        SettingNavigationButton {
                            objectName: "bigWindowNavigationButton"
                            sectionIndex: 2
                            text: qsTr("Big Window Settings")
                        }
                        Item { Layout.fillHeight: true }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    KVSection {
                        id: generalPage
                        objectName: "generalPage"
                        anchors.fill: parent
                        sectionRadius: 10
                        visible: window.selectedSettingsSection === 0

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: window.cardInset
                            spacing: 20

                            PageTitle { text: qsTr("General Settings") }
                            SettingRow {
                                label: qsTr("Show Control Buttons:")
                                KVSwitch {
                                    objectName: "showControlButtonsSwitch"
                                    checked: window.showControlButtonsValue
                                    onToggled: {
                                        window.writeGroupValue("showControlButtons", checked)
                                        checked = Qt.binding(function() { return window.showControlButtonsValue })
                                    }
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                SettingRow {
                                    label: qsTr("Screen Ratio:")
                                    SettingCombo {
                                        objectName: "aspectRatioCombo"
                                        model: window.aspectRatioComboLabels()
                                        currentIndex: window.matchedAspectRatioIndex + 1
                                        onActivated: function(index) { window.chooseAspectRatio(index) }
                                    }
                                }
                                Text {
                                    objectName: "ratioLine"
                                    Layout.fillWidth: true
                                    text: window.ratioLineText()
                                    color: window.warningColor
                                    font.pixelSize: window.warningFontSize
                                    wrapMode: Text.WordWrap
                                }
                            }
                            SettingRow {
                                label: qsTr("Layout:")
                                SettingCombo {
                                    objectName: "layoutModeCombo"
                                    model: [qsTr("Manual Width"), qsTr("Auto Columns")]
                                    currentIndex: window.layoutModeValue === 1 ? 1 : 0
                                    onActivated: function(index) { window.writeGroupValue("layoutMode", index) }
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Text {
                                    text: qsTr("Keyframe:")
                                    color: window.labelColor
                                    font.pixelSize: window.labelFontSize
                                    Layout.maximumWidth: window.labelWidth
                                    Layout.alignment: Qt.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                KVTipIcon {
                                    objectName: "keyframeTip"
                                    controlSize: 22
                                    iconColor: Theme.statusWarning
                                    backgroundColor: "transparent"
                                    hoverBackgroundColor: ColorMath.withAlpha(Theme.statusWarning, 0.10)
                                    pressedBackgroundColor: ColorMath.withAlpha(Theme.statusWarning, 0.16)
                                    toolTipPlacement: "right"
                                    toolTipText: qsTr("Lower value: faster recovery when the mirrored screen smears or trails, but may use more bandwidth. 1 sec is the fastest. 30 sec is recommended. 60 sec saves more bandwidth, but recovery is slowest.")
                                }
                                Item { Layout.fillWidth: true }
                                SettingCombo {
                                    objectName: "keyframeCombo"
                                    model: window.commonKeyframeIntervalPresets.map(function(seconds) {
                                        return qsTr("%1 sec").arg(seconds)
                                    })
                                    currentIndex: Choices.indexOrFirst(window.commonKeyframeIntervalPresets,
                                                                       window.keyframeIntervalValue)
                                    onActivated: function(index) {
                                        window.writeGroupValue("keyframeInterval",
                                                               window.commonKeyframeIntervalPresets[index])
                                    }
                                }
                            }
                            Item { Layout.fillHeight: true }
                        }
                    }

                    KVSection {
                        id: smallWindowPage
                        objectName: "smallWindowPage"
                        anchors.fill: parent
                        sectionRadius: 10
                        visible: window.selectedSettingsSection === 1

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: window.cardInset
                            spacing: 20

                            PageTitle { text: qsTr("Small Window Settings") }
                            SettingSlider {
                                objectName: "cellWidthSlider"
                                visible: window.hasGroup && window.layoutModeValue === 0
                                label: qsTr("Width:")
                                value: window.cellWidthValue
                                from: LayoutConstants.smallViewMinWidth
                                to: LayoutConstants.smallViewMaxWidth
                                stepSize: 10
                                suffix: " px"
                                showStepButtons: true
                                onValueModified: function(newValue) {
                                    window.writeGroupValue("cellWidth", Math.round(newValue))
                                }
                            }
                            SettingSlider {
                                objectName: "devicesPerRowSlider"
                                visible: window.hasGroup && window.layoutModeValue === 1
                                label: qsTr("Per Row:")
                                value: window.devicesPerRowValue
                                from: 1
                                to: 10
                                stepSize: 1
                                onValueModified: function(newValue) {
                                    window.writeGroupValue("devicesPerRow", Math.round(newValue))
                                }
                            }
                            StreamRows {
                                namePrefix: "small"
                                maxSize: window.maxSizeValue
                                maxFps: window.maxFpsValue
                                bitRate: window.bitRateValue
                                sizeKey: "maxSize"
                                fpsKey: "maxFPS"
                                bitRateKey: "bitRate"
                                onPresetSelected: function(preset) {
                                    PresetUtils.applyToSmallView(window.group, preset)
                                }
                            }
                            Item { Layout.fillHeight: true }
                        }
                    }

                    KVSection {
                        id: bigWindowPage
                        objectName: "bigWindowPage"
                        anchors.fill: parent
                        sectionRadius: 10
                        visible: window.selectedSettingsSection === 2

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: window.cardInset
                            spacing: 20

                            PageTitle { text: qsTr("Big Window Settings") }
                            SettingSlider {
                                objectName: "bigViewWidthSlider"
                                label: qsTr("Big View Width:")
                                value: window.bigViewWidthValue
                                from: LayoutConstants.bigViewMinWidth
                                to: LayoutConstants.bigViewMaxWidth
                                stepSize: 10
                                suffix: " px"
                                showStepButtons: true
                                onValueModified: function(newValue) {
                                    window.writeGroupValue("bigViewWidth", Math.round(newValue))
                                }
                            }
                            StreamRows {
                                namePrefix: "big"
                                maxSize: window.maxSizeBigViewValue
                                maxFps: window.maxFpsBigViewValue
                                bitRate: window.bitRateBigViewValue
                                sizeKey: "maxSizeBigView"
                                fpsKey: "maxFPSBigView"
                                bitRateKey: "bitRateBigView"
                                onPresetSelected: function(preset) {
                                    PresetUtils.applyToBigView(window.group, preset)
                                }
                            }
                            Item { Layout.fillHeight: true }
                        }
                    }
                }
            }

            KVSection {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                sectionFillColor: "transparent"
                sectionBorderWidth: 0

                KVButton {
                    objectName: "saveButton"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 40
                    visualStyle: "dialogPrimary"
                    text: qsTr("Save")
                    onClicked: window.save()
                }
            }
        }
    }
}
