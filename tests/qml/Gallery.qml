import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvan

// Every shared control in every style, for screenshots in both appearances.
Rectangle {
    id: gallery
    width: 1400
    height: 980
    color: Theme.surfaceApp

    readonly property var styles: ["custom", "dialogEmphasized", "dialogPrimary", "dialogSecondary",
                                   "tabActive", "tabInactive", "dialogPrimay"]
    property alias alert: alert
    property alias secondaryPopup: secondaryPopup
    property alias openMenu: toolsMenu

    QtObject { id: menuGroup; property var currentMenuButton: null }

    KVWindowChrome {
        anchors.fill: parent
        anchors.margins: 8

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            KVHeader {
                title: "Gallery"
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                titleExtraData: [
                    KVBusyIndicator { width: 22; height: 22; running: true },
                    KVTipIcon { toolTipText: "Every shared control"; controlSize: 22; iconSize: 11 }
                ]
                MenuButton {
                    id: toolsMenu
                    text: "Tools"
                    menuGroup: menuGroup
                    menuItems: [
                        { label: "Screenshot", action: function() {} },
                        { label: "Install APK", action: function() {} },
                        { type: "separator" },
                        { label: "Disabled entry", enabled: false, action: function() {} },
                        { type: "detail", label: "Profile: default" }
                    ]
                }
                MenuButton {
                    iconSource: "qrc:/Korvan/src/icons/question.svg"
                    width: 28
                    menuGroup: menuGroup
                }
                KVIconButton { width: 28; height: 28; iconSource: "qrc:/Korvan/src/icons/eye.svg"; toolTipText: "Show" }
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Layout.fillHeight: true

                KVWorkflowStepSidebar {
                    title: "STEPS"
                    steps: ["Capture", { label: "Annotate", status: "3 waiting" }, "Train", "Export"]
                    currentIndex: 1
                    maxUnlockedIndex: 2
                    footerText: "Summary"
                    Layout.preferredWidth: 228
                    Layout.fillHeight: true
                }

                ColumnLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop

                    KVSection {
                        emphasize: true
                        sectionBorderWidth: 1
                        Layout.fillWidth: true
                        Layout.preferredHeight: buttonGrid.implicitHeight + 24

                        GridLayout {
                            id: buttonGrid
                            anchors.fill: parent
                            anchors.margins: 12
                            columns: 4
                            columnSpacing: 8
                            rowSpacing: 8

                            Text { text: "style"; color: Theme.textMuted; font.pixelSize: Theme.textFont }
                            Text { text: "enabled"; color: Theme.textMuted; font.pixelSize: Theme.textFont }
                            Text { text: "danger tone"; color: Theme.textMuted; font.pixelSize: Theme.textFont }
                            Text { text: "disabled"; color: Theme.textMuted; font.pixelSize: Theme.textFont }

                            Repeater {
                                model: gallery.styles.length * 4
                                delegate: Loader {
                                    required property int index
                                    readonly property string styleName: gallery.styles[Math.floor(index / 4)]
                                    readonly property int column: index % 4
                                    sourceComponent: column === 0 ? styleLabel : styledButton
                                    Component {
                                        id: styleLabel
                                        Text { text: styleName; color: Theme.textSecondary; font.pixelSize: Theme.contentFont }
                                    }
                                    Component {
                                        id: styledButton
                                        KVButton {
                                            text: column === 2 ? "Delete" : "Confirm"
                                            visualStyle: styleName
                                            semanticTone: column === 2 ? "danger" : "default"
                                            enabled: column !== 3
                                        }
                                    }
                                }
                            }
                        }
                    }

                    RowLayout {
                        spacing: 8
                        KVButton {
                            text: "Legacy accent"
                            textColor: Theme.textOnAccent
                            backgroundColor: Theme.accentPrimary
                            hoverColor: Theme.accentHover
                            pressedColor: Theme.accentPressed
                        }
                        KVButton { text: "Warning"; semanticTone: "warning"; visualStyle: "dialogSecondary" }
                        KVButton { text: "Custom teal"; backgroundColor: Theme.statusSuccess; textColor: Theme.textOnAccent }
                        KVButton { text: "Disabled legacy"; backgroundColor: Theme.accentPrimary; enabled: false }
                        KVButton { text: "Tab"; visualStyle: "tabActive"; Layout.preferredWidth: 90 }
                        KVButton { text: "Tab"; visualStyle: "tabInactive"; Layout.preferredWidth: 90 }
                    }

                    KVSection {
                        Layout.fillWidth: true
                        Layout.preferredHeight: formGrid.implicitHeight + 24

                        GridLayout {
                            id: formGrid
                            anchors.fill: parent
                            anchors.margins: 12
                            columns: 3
                            columnSpacing: 12
                            rowSpacing: 10

                            KVTextField { text: "Pixel 8 Pro"; Layout.preferredWidth: 220 }
                            KVTextField { placeholderTextValue: "Nickname"; Layout.preferredWidth: 220 }
                            KVTextField { text: "invalid"; normalBorderColor: Theme.statusDanger; Layout.preferredWidth: 220 }
                            KVApiKeyField { text: "sk-gallery-secret"; Layout.preferredWidth: 220 }
                            KVApiKeyField { text: "sk-gallery-secret"; revealed: true; Layout.preferredWidth: 220 }
                            KVComboBox { model: ["1080p", "720p", "480p"]; Layout.preferredWidth: 160 }
                            RowLayout {
                                spacing: 10
                                KVCheckBox { checked: true }
                                KVCheckBox { checked: false }
                                KVCheckBox { checked: true; boxSize: 16; enabled: false; opacity: 0.5 }
                            }
                            RowLayout {
                                spacing: 10
                                KVSwitch { checked: true }
                                KVSwitch { checked: false }
                                KVSwitch { checked: true; enabled: false }
                            }
                            KVSwitch { text: "Sound"; checked: true }
                        }
                    }

                    RowLayout {
                        spacing: 12
                        TintedIcon { source: "qrc:/Korvan/src/icons/question.svg"; size: 24; color: Theme.statusWarning }
                        TintedIcon { source: "qrc:/Korvan/src/icons/eye.svg"; size: 24; color: Theme.iconAccent }
                        TintedIcon { source: "qrc:/Korvan/src/icons/eye-slash.svg"; size: 24; color: Theme.iconDanger }
                        TintedIcon { source: "qrc:/Korvan/src/icons/eye.svg"; size: 24; color: Theme.iconPrimary; rotation: 90 }
                        KVIconButton { width: 24; height: 24; iconSource: "qrc:/Korvan/src/icons/eye.svg" }
                        KVTipIcon { toolTipText: "Explains a setting" }
                        KVBusyIndicator { running: true; width: 32; height: 32; indicatorColor: Theme.statusSuccess }
                        Item {
                            width: 140
                            height: 28
                            Text { text: "Tooltip:"; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                            KVToolTip { text: "A themed tooltip"; visible: true; delay: 0 }
                        }
                    }

                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        KVDialogChrome {
                            Layout.preferredWidth: 200
                            Layout.preferredHeight: 120
                            Text { anchors.centerIn: parent; text: "KVDialogChrome"; color: Theme.textPrimary }
                        }

                        Item {
                            id: alertHost
                            Layout.preferredWidth: 420
                            Layout.preferredHeight: 240
                            KVAlert {
                                id: alert
                                modal: false
                                alertTitle: "Export failed"
                                alertMessage: "The profile could not be written to the chosen folder."
                                titleColor: Theme.statusDanger
                                borderColor: Theme.statusDanger
                            }
                        }

                        Item {
                            id: popupHost
                            Layout.preferredWidth: 360
                            Layout.preferredHeight: 240
                            KVSecondaryPopup {
                                id: secondaryPopup
                                modal: false
                                width: 340
                                height: 220
                                titleText: "Delete layer"
                                bodyData: [
                                    Text {
                                        width: parent ? parent.width : 0
                                        text: "The layer and its mappings will be removed."
                                        color: Theme.textSecondary
                                        wrapMode: Text.Wrap
                                    }
                                ]
                                footerData: [
                                    KVButton { text: "Cancel"; visualStyle: "dialogSecondary" },
                                    KVButton { text: "Delete"; visualStyle: "dialogPrimary"; semanticTone: "danger" }
                                ]
                            }
                        }
                    }
                }
            }
        }
    }
}
