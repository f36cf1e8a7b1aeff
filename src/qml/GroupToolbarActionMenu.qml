import QtQuick
import QtQuick.Layouts

// One of the group toolbar's drop-downs: the Zizo, macro or AutoJS actions of
// a whole group. It opens under the pointer, closes shortly after the pointer
// has left it, and runs the chosen item only once its list has closed.
MenuButton {
    id: menu

    // "automation", "autojs" or "macro"; anything else is taken as "macro".
    property string menuKind: "macro"
    property bool controlEnabled: true
    property bool showSelectAction: false
    property bool showRunAction: false
    property bool showStopAction: false
    property bool runEnabled: true
    property bool stopEnabled: true
    property string currentProfileName: ""
    property color menuTextColor: Theme.textMuted
    property color menuBackgroundColor: "transparent"
    property color menuHoverColor: Theme.surfaceInteractive
    property color menuActiveColor: Theme.surfaceInteractive

    readonly property bool autoJsMenu: menuKind === "autojs"
    readonly property bool automationMenu: menuKind === "automation"
    readonly property string buttonLabel: autoJsMenu ? qsTr("AutoJS") : automationMenu ? qsTr("Zizo") : qsTr("Macro")
    readonly property int buttonWidth: autoJsMenu ? 54 : 24
    readonly property string selectLabel: automationMenu ? qsTr("Group Korvan Zizo Profile") : qsTr("Group Macro Profile")
    readonly property string runLabel: autoJsMenu ? qsTr("Group Run AutoJS")
                                                  : automationMenu ? qsTr("Group Run Korvan Zizo") : qsTr("Group Play Macro")
    readonly property string stopLabel: autoJsMenu ? qsTr("Group Stop AutoJS")
                                                   : automationMenu ? qsTr("Group Stop Korvan Zizo") : qsTr("Group Stop Macro")
    readonly property string currentProfileLabel: qsTr("Current: %1").arg(currentProfileName)

    signal selectRequested()
    signal runRequested()
    signal stopRequested()

    visible: showSelectAction || showRunAction || showStopAction
    enabled: controlEnabled
    text: buttonLabel
    iconSource: autoJsMenu ? "" : automationMenu ? "qrc:/Korvan/src/icons/korvan-zizo.svg"
                                                 : "qrc:/Korvan/src/icons/macro.svg"
    iconSize: 15
    font.pixelSize: 10
    font.bold: true
    textColor: menuTextColor
    backgroundColor: menuBackgroundColor
    hoverColor: menuHoverColor
    activeColor: menuActiveColor
    borderColor: "transparent"
    animateHover: false
    openOnHover: true
    hoverCloseDelay: 100
    deferMenuActions: true

    implicitWidth: buttonWidth
    implicitHeight: 24
    Layout.preferredWidth: buttonWidth
    Layout.preferredHeight: 24
    Layout.alignment: Qt.AlignVCenter

    menuItems: [
        { label: menu.selectLabel, visible: menu.showSelectAction && !menu.autoJsMenu, enabled: menu.controlEnabled,
          action: function() { menu.selectRequested() } },
        { type: "detail", label: menu.currentProfileLabel,
          visible: !menu.autoJsMenu && menu.showSelectAction && menu.currentProfileName !== "", enabled: false },
        { label: menu.runLabel, visible: menu.showRunAction, enabled: menu.controlEnabled && menu.runEnabled,
          action: function() { menu.runRequested() } },
        { label: menu.stopLabel, visible: menu.showStopAction, enabled: menu.controlEnabled && menu.stopEnabled,
          action: function() { menu.stopRequested() } }
    ]
}
