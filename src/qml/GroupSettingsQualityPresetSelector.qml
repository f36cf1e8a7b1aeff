import QtQuick
import QtQuick.Layouts
import "GroupSettingsQualityPresetUtils.js" as Presets

// "Quality Preset:" and a list of "Custom" and the presets. The shown entry
// is always derived from the three values in force; a choice only reports
// the preset, its owner writes it.
Item {
    id: selector

    property var presetOptions: []
    property int resolutionValue: 0
    property int frameRateValue: 0
    property int bitRateValue: 0
    property color labelColor: Theme.textPrimary
    property int labelFontSize: 12
    property int labelWidth: 160
    property int controlHeight: 36
    // Taken from the owner with the others; the selector draws no value or
    // hint text.
    property color valueColor: Theme.accentPressed
    property color hintColor: Theme.textMuted
    property int valueFontSize: 12
    property int hintFontSize: 10
    readonly property int matchedPresetIndex: matchingPresetIndex(resolutionValue, frameRateValue, bitRateValue)
    readonly property alias comboBox: combo

    signal presetSelected(var preset)

    function matchingPresetIndex(resolution, frameRate, bitRate) {
        return Presets.matchingPresetIndex(presetOptions, resolution, frameRate, bitRate)
    }

    function comboLabels() {
        return [qsTr("Custom")].concat((presetOptions || []).map(function(p) { return p.label }))
    }

    function choose(index) {
        if (index < 1 || index > (presetOptions || []).length)
            return
        presetSelected(presetOptions[index - 1])
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10

        Text {
            objectName: "presetLabel"
            text: qsTr("Quality Preset:")
            color: selector.labelColor
            font.pixelSize: selector.labelFontSize
            Layout.preferredWidth: selector.labelWidth
            Layout.maximumWidth: selector.labelWidth
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
        }

        Item { Layout.fillWidth: true }

        KVComboBox {
            id: combo
            objectName: "presetCombo"
            Layout.preferredWidth: 130
            Layout.preferredHeight: selector.controlHeight
            borderRadius: 6
            comboHorizontalPadding: 10
            model: selector.comboLabels()
            currentIndex: selector.matchedPresetIndex + 1
            onActivated: function(index) { selector.choose(index) }
        }
    }
}
