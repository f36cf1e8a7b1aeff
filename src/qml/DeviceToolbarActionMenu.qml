import QtQuick
import QtQuick.Layouts

// The small drop-down of a phone's title bar through which a macro or a Zizo
// profile is chosen, run and stopped. It only presents the items and emits
// one signal per request; the placer decides what a request does.
MenuButton {
    id: menu

    property string menuKind: "macro"
    property bool controlEnabled: true
    property bool hasSelection: false
    property bool running: false
    property string currentProfileName: ""
    property int buttonHeight: 18

    readonly property bool automationKind: menuKind === "automation"
    readonly property string buttonLabel: automationKind ? qsTr("Auto") : qsTr("Macro")
    readonly property int defaultButtonWidth: iconSource !== "" ? buttonHeight : (automationKind ? 34 : 46)
    property int buttonWidth: defaultButtonWidth
    readonly property int defaultMenuContentWidth: automationKind ? 220 : 190
    readonly property string currentProfileLabel: qsTr("Current: %1").arg(currentProfileName)

    readonly property var macroItems: itemsFor(qsTr("Select Macro Profile"), qsTr("Run Macro"), qsTr("Stop Macro"))
    readonly property var automationItems: itemsFor(qsTr("Select Korvan Zizo Profile"), qsTr("Run Korvan Zizo"),
                                                    qsTr("Stop Korvan Zizo"))

    signal selectProfileRequested()
    signal runRequested()
    signal stopRequested()

    // The four items of either kind; rebuilt whenever a state they show changes.
    function itemsFor(selectLabel, runLabel, stopLabel) {
        return [
            { label: selectLabel, enabled: controlEnabled, action: function() { menu.selectProfileRequested() } },
            { label: currentProfileLabel, type: "detail", enabled: false, visible: currentProfileName !== "" },
            { label: runLabel, enabled: controlEnabled && hasSelection && !running,
              action: function() { menu.runRequested() } },
            { label: stopLabel, enabled: controlEnabled && running, action: function() { menu.stopRequested() } }
        ]
    }

    width: buttonWidth
    height: buttonHeight
    implicitWidth: buttonWidth
    implicitHeight: buttonHeight
    Layout.preferredWidth: buttonWidth
    Layout.preferredHeight: buttonHeight
    text: buttonLabel
    iconSize: Math.max(12, buttonHeight - 5)
    font.pixelSize: 10
    font.bold: true
    textColor: running ? Theme.statusDanger : hasSelection ? Theme.statusWarning : Theme.textMuted
    backgroundColor: "transparent"
    hoverColor: Theme.surfaceInteractive
    activeColor: Theme.surfaceInteractive
    borderColor: "transparent"
    minimumPopupContentWidth: defaultMenuContentWidth
    animateHover: false
    openOnHover: true
    hoverCloseDelay: 100
    deferMenuActions: true
    enabled: controlEnabled
    menuItems: automationKind ? automationItems : macroItems
}
