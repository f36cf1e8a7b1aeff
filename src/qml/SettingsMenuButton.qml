import QtQuick

// The "Settings" menu of the top bar.
MenuButton {
    id: menu

    signal settingsRequested()
    signal humanLikeInputRequested()
    signal shortcutsRequested()
    signal featureTourRequested()
    signal releaseNotesRequested()
    signal aboutRequested()

    text: qsTr("Settings")
    menuItems: [
        { label: qsTr("Settings"), action: function() { menu.settingsRequested() } },
        { label: qsTr("Human-like Input"), action: function() { menu.humanLikeInputRequested() } },
        { label: qsTr("Shortcuts"), action: function() { menu.shortcutsRequested() } },
        { type: "separator" },
        { label: qsTr("Feature Tour"), action: function() { menu.featureTourRequested() } },
        { label: qsTr("Release Notes"), action: function() { menu.releaseNotesRequested() } },
        { label: qsTr("About"), action: function() { menu.aboutRequested() } }
    ]
}
