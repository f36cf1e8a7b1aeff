import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ColorMath.js" as ColorMath
import "StreamSettingChoices.js" as Choices
import "GroupSettingsQualityPresetUtils.js" as PresetUtils

// The multi-group view's own settings. The dialog stores nothing: it shows
// the values its opener binds in and reports each change through a signal,
// and "Save" hands the six stream values to the opener's functions only
// when one of them differs from what it was at open().
KVModalDialog {
    id: dialog

    // ---- Bound by the opener
    property int minCardWidth: LayoutConstants.smallViewMinWidth
    property int maxCardWidth: LayoutConstants.smallViewMaxWidth
    property int cardWidth: 240
    property string aspectMode: "phone_tall"
    property bool showControlButtons: true
    property int smallMaxSize: 1280
    property int smallMaxFps: 60
    property int smallBitRate: 8000000
    property int bigViewWidth: 300
    property int bigMaxSize: 1280
    property int bigMaxFps: 60
    property int bigBitRate: 8000000
    // The multi-group view binds this; the dialog has no layout-mode setting.
    property string layoutMode: ""
    // Supplied by the opener: apply(smallMaxSize, smallMaxFps, smallBitRate,
    // bigMaxSize, bigMaxFps, bigBitRate, finished) and restart().
    property var applyScrcpySettings: null
    property var restartScrcpySessions: null

    property var initialScrcpySettings: ({})

    readonly property var aspectRatioOptions: [
        { label: "20:9", key: "20_9" },
        { label: "19.5:9", key: "phone_tall" },
        { label: "18:9", key: "18_9" },
        { label: "16:9", key: "classic_16_9" },
        { label: "4:3", key: "4_3" },
        { label: "1:1", key: "1_1" }
    ]
    readonly property var commonResolutionPresets: [360, 540, 720, 900, 1080, 1280, 1600, 1920, 2560, 3200, 3840]
    readonly property var commonFrameRatePresets: [15, 30, 45, 60, 90, 120]
    readonly property var commonBitRatePresetsMbps: [1, 2, 4, 8, 12, 16, 32]
    readonly property var qualityPresetOptions: PresetUtils.localQualityPresetOptions()
    readonly property var streamKeys: ["smallMaxSize", "smallMaxFps", "smallBitRate",
                                       "bigMaxSize", "bigMaxFps", "bigBitRate"]

    signal cardWidthChangedByUser(int value)
    signal aspectModeChangedByUser(string value)
    signal showControlButtonsChangedByUser(bool value)
    signal smallMaxSizeChangedByUser(int value)
    signal smallMaxFpsChangedByUser(int value)
    signal smallBitRateChangedByUser(int value)
    signal bigViewWidthChangedByUser(int value)
    signal bigMaxSizeChangedByUser(int value)
    signal bigMaxFpsChangedByUser(int value)
    signal bigBitRateChangedByUser(int value)

    dialogWidth: 800
    dialogHeight: 580

    // Every showing (open()) records the values "Save" compares against.
    onAboutToShow: initialScrcpySettings = captureScrcpySettingsSnapshot()

    function resolutionPresetValues(currentValue) {
        return Choices.valuesWith(commonResolutionPresets, currentValue)
    }
    function resolutionPresetLabels(currentValue) {
        return Choices.labels(resolutionPresetValues(currentValue), " px")
    }
    function frameRatePresetValues(currentValue) {
        return Choices.frameRateValues(commonFrameRatePresets, currentValue)
    }
    function frameRatePresetLabels(currentValue) {
        return Choices.labels(frameRatePresetValues(currentValue), " fps")
    }
    function bitRatePresetValues(currentValue) {
        return Choices.bitRateValues(commonBitRatePresetsMbps, currentValue)
    }
    function bitRatePresetLabels(currentValue) {
        return Choices.labels(bitRatePresetValues(currentValue), " Mbps")
    }

    function matchingAspectRatioIndex(modeValue) {
        for (let i = 0; i < aspectRatioOptions.length; ++i) {
            if (aspectRatioOptions[i].key === modeValue)
                return i
        }
        return -1
    }

    function aspectRatioComboLabels() {
        return [qsTr("Custom")].concat(aspectRatioOptions.map(function(option) { return option.label }))
    }

    function captureScrcpySettingsSnapshot() {
        return Choices.snapshot(dialog, streamKeys)
    }

    function scrcpySettingsChanged() {
        return Choices.differs(dialog, initialScrcpySettings, streamKeys)
    }

    function save() {
        if (scrcpySettingsChanged()) {
            const restart = restartScrcpySessions
            if (typeof applyScrcpySettings === "function") {
                applyScrcpySettings(smallMaxSize, smallMaxFps, smallBitRate, bigMaxSize, bigMaxFps, bigBitRate,
                                    function() {
                                        if (typeof restart === "function")
                                            restart()
                                    })
            } else if (typeof restart === "function") {
                restart()
            }
        }
        close()
    }

    component Devider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.borderDefault
    }

    component SettingLabel: Text {
        color: Theme.textPrimary
        font.pixelSize: 12
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
    }

    component SettingSlider: RowLayout {
        id: sliderRow
        property string label: ""
        property real value: 0
        property real from: 0
        property real to: 100
        property real stepSize: 1
        property string suffix: ""
        readonly property alias slider: sliderControl

        signal valueModified(real newValue)

        Layout.fillWidth: true
        spacing: 10

        Text {
            text: sliderRow.label
            color: Theme.textPrimary
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.maximumWidth: 120
            Layout.alignment: Qt.AlignVCenter
        }
        Slider {
            id: sliderControl
            objectName: "slider"
            Layout.fillWidth: true
            from: sliderRow.from
            to: sliderRow.to
            stepSize: sliderRow.stepSize
            value: sliderRow.value
            // Every change is reported, an echo of the bound value too; the
            // opener's store ends the exchange by keeping an equal value. The
            // reports carry whole pixels, as the settings keep them.
            onValueChanged: sliderRow.valueModified(value)
        }
        Text {
            objectName: "valueText"
            text: Choices.sliderText(sliderRow.value, sliderRow.suffix)
            color: Theme.accentPressed
            font.pixelSize: 12
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: 40
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // One choice list with its label and the restart hint under it.
    component ChoiceSetting: ColumnLayout {
        id: choice
        property string label: ""
        property var entries: []
        property int selectedIndex: 0
        property bool showHint: true
        readonly property alias comboBox: combo

        signal chosen(int index)

        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SettingLabel { text: choice.label }
            KVComboBox {
                id: combo
                objectName: "combo"
                Layout.preferredWidth: 130
                comboBorderColor: Theme.borderAccent
                // A list opened from the dialog lies above it.
                popup.z: dialog.z + 1
                model: choice.entries
                currentIndex: choice.selectedIndex
                onActivated: function(index) { choice.chosen(index) }
            }
        }
        Text {
            visible: choice.showHint
            text: qsTr("Restart Casting Required")
            color: Theme.textMuted
            font.pixelSize: 10
        }
    }

    component SectionTitle: Text {
        color: Theme.accentPrimary
        font.pixelSize: 14
        font.bold: true
    }

    component SettingsSection: Rectangle {
        default property alias content: sectionColumn.data
        Layout.fillHeight: true
        radius: 10
        color: Theme.surfacePanel
        border.width: 1
        border.color: ColorMath.withAlpha(Theme.borderDefault, 0.18)

        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 6
            spacing: 12
        }
    }

    // The preset selector and the three stream lists of one view.
    component StreamSettings: ColumnLayout {
        id: stream
        property int maxSize: 0
        property int maxFps: 0
        property int bitRate: 0
        property string namePrefix: ""

        signal maxSizeChosen(int value)
        signal maxFpsChosen(int value)
        signal bitRateChosen(int value)

        Layout.fillWidth: true
        spacing: 12

        GroupSettingsQualityPresetSelector {
            id: presetSelector
            objectName: stream.namePrefix + "PresetSelector"
            Layout.fillWidth: true
            presetOptions: dialog.qualityPresetOptions
            resolutionValue: stream.maxSize
            frameRateValue: stream.maxFps
            bitRateValue: stream.bitRate
            labelWidth: 90
            controlHeight: 28
            onPresetSelected: function(preset) {
                stream.maxSizeChosen(preset.resolution)
                stream.maxFpsChosen(preset.frameRate)
                stream.bitRateChosen(preset.bitRate)
            }
        }
        Binding {
            target: presetSelector.comboBox.popup
            property: "z"
            value: dialog.z + 1
        }
        Devider {}
        ChoiceSetting {
            objectName: stream.namePrefix + "Resolution"
            readonly property var values: dialog.resolutionPresetValues(stream.maxSize)
            label: qsTr("Resolution:")
            entries: dialog.resolutionPresetLabels(stream.maxSize)
            selectedIndex: Choices.indexOrFirst(values, stream.maxSize)
            onChosen: function(index) { stream.maxSizeChosen(values[index]) }
        }
        Devider {}
        ChoiceSetting {
            objectName: stream.namePrefix + "FrameRate"
            readonly property var values: dialog.frameRatePresetValues(stream.maxFps)
            label: qsTr("Frame Rate:")
            entries: dialog.frameRatePresetLabels(stream.maxFps)
            selectedIndex: Choices.indexOrFirst(values, Math.round(stream.maxFps))
            onChosen: function(index) { stream.maxFpsChosen(values[index]) }
        }
        Devider {}
        ChoiceSetting {
            objectName: stream.namePrefix + "BitRate"
            readonly property var values: dialog.bitRatePresetValues(stream.bitRate)
            label: qsTr("Bit Rate:")
            entries: dialog.bitRatePresetLabels(stream.bitRate)
            selectedIndex: Choices.indexOrFirst(values, Choices.megabits(stream.bitRate))
            onChosen: function(index) { stream.bitRateChosen(values[index] * 1000000) }
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        Rectangle {
            objectName: "titleSection"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            color: Theme.surfacePanel
            radius: 10
            border.width: 1
            border.color: ColorMath.withAlpha(Theme.borderDefault, Theme.isDark ? 0.58 : 0.34)

            Text {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                text: qsTr("Multi-Group View Settings")
                color: Theme.accentPrimary
                font.pixelSize: 16
                font.bold: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 4
            spacing: 8

            SettingsSection {
                objectName: "generalSection"
                Layout.preferredWidth: 260

                SectionTitle { text: qsTr("General Settings") }
                Devider {}
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    SettingLabel { text: qsTr("Show Control Buttons:") }
                    KVSwitch {
                        objectName: "showControlButtonsSwitch"
                        checked: dialog.showControlButtons
                        onCheckedChanged: dialog.showControlButtonsChangedByUser(checked)
                    }
                }
                Devider {}
                ChoiceSetting {
                    objectName: "aspectRatio"
                    showHint: false
                    label: qsTr("Screen Ratio:")
                    entries: dialog.aspectRatioComboLabels()
                    selectedIndex: dialog.matchingAspectRatioIndex(dialog.aspectMode) + 1
                    onChosen: function(index) {
                        if (index >= 1)
                            dialog.aspectModeChangedByUser(dialog.aspectRatioOptions[index - 1].key)
                    }
                }
                Item { Layout.fillHeight: true }
            }

            SettingsSection {
                objectName: "smallWindowSection"
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                SectionTitle { text: qsTr("Small Window Settings") }
                Devider {}
                SettingSlider {
                    objectName: "cardWidthSlider"
                    label: qsTr("Width:")
                    from: dialog.minCardWidth
                    to: dialog.maxCardWidth
                    stepSize: 10
                    suffix: " px"
                    value: dialog.cardWidth
                    onValueModified: function(newValue) { dialog.cardWidthChangedByUser(Math.round(newValue)) }
                }
                Devider {}
                StreamSettings {
                    namePrefix: "small"
                    maxSize: dialog.smallMaxSize
                    maxFps: dialog.smallMaxFps
                    bitRate: dialog.smallBitRate
                    onMaxSizeChosen: function(value) { dialog.smallMaxSizeChangedByUser(value) }
                    onMaxFpsChosen: function(value) { dialog.smallMaxFpsChangedByUser(value) }
                    onBitRateChosen: function(value) { dialog.smallBitRateChangedByUser(value) }
                }
                Item { Layout.fillHeight: true }
            }

            SettingsSection {
                objectName: "bigWindowSection"
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                SectionTitle { text: qsTr("Big Window Settings") }
                Devider {}
                SettingSlider {
                    objectName: "bigViewWidthSlider"
                    label: qsTr("Big View Width:")
                    from: LayoutConstants.bigViewMinWidth
                    to: LayoutConstants.bigViewMaxWidth
                    stepSize: 10
                    suffix: " px"
                    value: dialog.bigViewWidth
                    onValueModified: function(newValue) { dialog.bigViewWidthChangedByUser(Math.round(newValue)) }
                }
                Devider {}
                StreamSettings {
                    namePrefix: "big"
                    maxSize: dialog.bigMaxSize
                    maxFps: dialog.bigMaxFps
                    bitRate: dialog.bigBitRate
                    onMaxSizeChosen: function(value) { dialog.bigMaxSizeChangedByUser(value) }
                    onMaxFpsChosen: function(value) { dialog.bigMaxFpsChangedByUser(value) }
                    onBitRateChosen: function(value) { dialog.bigBitRateChangedByUser(value) }
                }
                Item { Layout.fillHeight: true }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Item { Layout.fillWidth: true }
            KVButton {
                objectName: "saveButton"
                Layout.preferredWidth: 120
                Layout.preferredHeight: 40
                text: qsTr("Save")
                backgroundColor: Theme.accentPrimary
                hoverColor: Theme.accentHover
                textColor: Theme.textOnAccent
                borderWidth: 0
                onClicked: dialog.save()
            }
        }
    }
}
