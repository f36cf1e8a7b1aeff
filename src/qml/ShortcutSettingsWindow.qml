import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ShortcutUtils.js" as ShortcutUtils

// The application shortcuts: click a sequence, press the new keys (Esc
// cancels). A sequence another shortcut holds is refused, so that no two
// shortcuts ever share one.
KVWindow {
    id: window

    readonly property var entries: [
        { key: "shortcut_toggle_fullscreen", name: qsTr("Toggle Full Screen"),
          description: qsTr("Open or leave the full screen of the phone under the pointer.") },
        { key: "shortcut_toggle_drawer", name: qsTr("Toggle Device Drawer"),
          description: qsTr("Show or hide the device drawer.") },
        { key: "shortcut_open_keymapping", name: qsTr("Open Key Mapping"),
          description: qsTr("Open the key mapping window.") },
        { key: "shortcut_open_macro_recorder", name: qsTr("Open Macro Recorder"),
          description: qsTr("Open the macro recorder.") },
        { key: "shortcut_toggle_macro", name: qsTr("Toggle Macro"),
          description: qsTr("Play or stop the selected macro on the phone under the pointer.") },
        { key: "shortcut_toggle_korvan_zizo", name: qsTr("Toggle Korvan Zizo"),
          description: qsTr("Run or stop the selected Zizo on the phone under the pointer.") },
        { key: "shortcut_take_screenshot", name: qsTr("Take Screenshot"),
          description: qsTr("Save a screenshot of the phone under the pointer.") },
        { key: "shortcut_toggle_group_control", name: qsTr("Toggle Group Control"),
          description: qsTr("Turn group control of the phone's group on or off.") },
        { key: "shortcut_toggle_phone_cursor", name: qsTr("Toggle Phone Screen Pointer"),
          description: qsTr("Turn Phone Screen Pointer on or off.") }
    ]
    property string recordingKey: ""
    property string refusal: ""
    property string refusalKey: ""
    property int revision: 0
    property var settings: AppConfig

    width: 600
    height: 620
    minimumWidth: 500
    minimumHeight: 420
    title: qsTr("Shortcuts")
    color: Theme.surfaceApp

    function nameOf(key) {
        for (const entry of entries) {
            if (entry.key === key)
                return entry.name
        }
        return key
    }

    function sequenceOf(key) {
        revision
        return ShortcutUtils.normalizePortableSequence(settings.getAppSetting(key, ShortcutUtils.defaultShortcutFor(key)))
    }

    // The shortcut other than `key` that holds `sequence`; "" when none.
    function holderOf(sequence, key) {
        for (const entry of entries) {
            if (entry.key !== key && sequenceOf(entry.key) === sequence)
                return entry.key
        }
        return ""
    }

    // Stores `sequence` for `key` unless another shortcut holds it.
    function assign(key, sequence) {
        const wanted = ShortcutUtils.normalizePortableSequence(sequence)
        const holder = wanted === "" ? "" : holderOf(wanted, key)
        if (holder !== "") {
            refusal = qsTr("Already used by %1").arg(nameOf(holder))
            refusalKey = key
            return false
        }
        refusal = ""
        refusalKey = ""
        settings.setAppSetting(key, wanted)
        ++revision
        return true
    }

    function startRecording(key) {
        refusal = ""
        refusalKey = ""
        recordingKey = key
        keyCatcher.forceActiveFocus()
    }

    // One key press while recording: Esc cancels, a modifier alone waits.
    function recordEvent(event) {
        if (recordingKey === "")
            return false
        if (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier) {
            recordingKey = ""
            return true
        }
        const sequence = ShortcutUtils.eventToPortableSequence(event)
        if (sequence === "")
            return true
        const key = recordingKey
        recordingKey = ""
        assign(key, sequence)
        return true
    }

    function resetToDefault(key) {
        recordingKey = ""
        return assign(key, ShortcutUtils.defaultShortcutFor(key))
    }

    onVisibleChanged: {
        recordingKey = ""
        refusal = ""
        ++revision
    }

    Item {
        id: keyCatcher
        objectName: "shortcutKeyCatcher"
        focus: true
        Keys.onPressed: function(event) { event.accepted = window.recordEvent(event) }
        Keys.onShortcutOverride: function(event) { event.accepted = window.recordingKey !== "" }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: qsTr("Click a shortcut and press the new keys. Esc cancels.")
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }

            Repeater {
                model: window.entries
                delegate: KVSection {
                    id: row
                    required property var modelData
                    readonly property bool recording: window.recordingKey === modelData.key
                    Layout.fillWidth: true
                    implicitHeight: rowLayout.implicitHeight + 16
                    emphasize: true

                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: row.modelData.name
                                color: Theme.textPrimary
                                font.pixelSize: 13
                                font.bold: true
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.description
                                color: Theme.textMuted
                                font.pixelSize: 11
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                objectName: "refusal_" + row.modelData.key
                                visible: window.refusalKey === row.modelData.key && window.refusal !== ""
                                text: window.refusal
                                color: Theme.statusDanger
                                font.pixelSize: 11
                            }
                        }
                        KVButton {
                            objectName: "sequence_" + row.modelData.key
                            Layout.preferredWidth: 150
                            text: row.recording ? qsTr("Press keys...") : window.sequenceOf(row.modelData.key)
                            visualStyle: row.recording ? "dialogPrimary" : "custom"
                            onClicked: window.startRecording(row.modelData.key)
                        }
                        KVButton {
                            objectName: "reset_" + row.modelData.key
                            text: qsTr("Reset to Default")
                            onClicked: window.resetToDefault(row.modelData.key)
                        }
                    }
                }
            }
        }
    }
}
