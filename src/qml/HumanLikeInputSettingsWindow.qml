import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Human-like input: random variation of touch positions and timings for key
// mapping, macros and group control. The master switch follows the rows:
// on while any row is on.
KVWindow {
    id: window

    readonly property var rows: [
        { key: "keymapCoordinate", label: qsTr("Key Mapping Position Variation"),
          getEnabled: "getKeymapCoordinateJitterEnabled", setEnabled: "setKeymapCoordinateJitterEnabled",
          getPercent: "getKeymapCoordinateJitterPercent", setPercent: "setKeymapCoordinateJitterPercent" },
        { key: "keymapDelay", label: qsTr("Key Mapping Timing Variation"),
          getEnabled: "getKeymapDelayJitterEnabled", setEnabled: "setKeymapDelayJitterEnabled",
          getPercent: "getKeymapDelayJitterPercent", setPercent: "setKeymapDelayJitterPercent" },
        { key: "macroCoordinate", label: qsTr("Macro Position Variation"),
          getEnabled: "getMacroCoordinateJitterEnabled", setEnabled: "setMacroCoordinateJitterEnabled",
          getPercent: "getMacroCoordinateJitterPercent", setPercent: "setMacroCoordinateJitterPercent" },
        { key: "macroDelay", label: qsTr("Macro Timing Variation"),
          getEnabled: "getMacroDelayJitterEnabled", setEnabled: "setMacroDelayJitterEnabled",
          getPercent: "getMacroDelayJitterPercent", setPercent: "setMacroDelayJitterPercent" },
        { key: "groupControlCoordinate", label: qsTr("Group Control Position Variation"),
          getEnabled: "getGroupControlCoordinateJitterEnabled", setEnabled: "setGroupControlCoordinateJitterEnabled",
          getPercent: "getGroupControlCoordinateJitterPercent", setPercent: "setGroupControlCoordinateJitterPercent" }
    ]
    readonly property int maximumPercent: 20
    property int revision: 0

    width: 520
    height: 720
    minimumWidth: 440
    minimumHeight: 420
    title: qsTr("Human-like Input Settings")
    color: Theme.surfaceApp

    function anyRowOn() {
        for (const row of rows) {
            if (AppConfig[row.getEnabled]())
                return true
        }
        return false
    }

    function setRowEnabled(row, on) {
        AppConfig[row.setEnabled](on)
        AppConfig.setAntiDetectionEnabled(anyRowOn())
        ++revision
    }

    function setRowPercent(row, percent) {
        AppConfig[row.setPercent](Math.round(percent))
        ++revision
    }

    function turnAllOff() {
        AppConfig.disableAntiDetectionSettings()
        ++revision
    }

    onVisibleChanged: if (visible) ++revision

    ScrollView {
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: qsTr("Small random changes to where and when touches land make automated input look like a person's.")
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }

            Repeater {
                model: window.rows
                delegate: KVSection {
                    id: section
                    required property var modelData
                    readonly property bool rowOn: { window.revision; return AppConfig[modelData.getEnabled]() }
                    readonly property int rowPercent: { window.revision; return AppConfig[modelData.getPercent]() }
                    Layout.fillWidth: true
                    implicitHeight: sectionColumn.implicitHeight + 20
                    emphasize: true

                    ColumnLayout {
                        id: sectionColumn
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6
                        SettingsRow {
                            label: section.modelData.label
                            KVSwitch {
                                objectName: section.modelData.key + "Switch"
                                checked: section.rowOn
                                onToggled: window.setRowEnabled(section.modelData, checked)
                            }
                        }
                        SettingsRow {
                            label: qsTr("Strength")
                            enabled: section.rowOn
                            Slider {
                                objectName: section.modelData.key + "Slider"
                                Layout.preferredWidth: 180
                                from: 0
                                to: window.maximumPercent
                                stepSize: 1
                                value: Math.min(window.maximumPercent, Math.max(0, section.rowPercent))
                                onMoved: window.setRowPercent(section.modelData, value)
                            }
                            Text {
                                Layout.preferredWidth: 40
                                text: qsTr("%1 %").arg(section.rowPercent)
                                color: Theme.textSecondary
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }

            SettingsRow {
                label: qsTr("Group Control Base Delay")
                note: qsTr("Waited before the other phones repeat an input.")
                Slider {
                    id: baseDelaySlider
                    objectName: "baseDelaySlider"
                    Layout.preferredWidth: 180
                    from: 0
                    to: 1000
                    stepSize: 50
                    snapMode: Slider.SnapAlways
                    value: { window.revision; return AppConfig.getGroupControlBaseDelayMs() }
                    onMoved: { AppConfig.setGroupControlBaseDelayMs(Math.round(value)); ++window.revision }
                }
                Text {
                    Layout.preferredWidth: 60
                    text: qsTr("%1 ms").arg(Math.round(baseDelaySlider.value))
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }

            KVButton {
                objectName: "turnAllOffButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Turn All Off")
                semanticTone: "danger"
                onClicked: window.turnAllOff()
            }
        }
    }
}
