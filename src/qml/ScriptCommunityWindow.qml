import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Key maps, macros and scripts of the script community: list a kind,
// download an item into the local stores, share a local one.
Window {
    id: window

    // Filter entries and the service's kinds behind them.
    readonly property var kinds: [
        { label: qsTr("Mappings"), kind: "mapping" },
        { label: qsTr("Macros"), kind: "macro" },
        { label: qsTr("Scripts"), kind: "script" }
    ]
    readonly property string currentKind: kinds[filter.currentIndex].kind
    property var items: []
    property bool busy: false
    property string statusText: ""
    // Opens the sign-in dialog when sharing needs one; set by the main window.
    property var requestSignIn: null

    width: 640
    height: 520
    minimumWidth: 480
    minimumHeight: 360
    title: qsTr("Script Community")
    color: Theme.surfaceApp

    function refresh() {
        busy = true
        statusText = ""
        ScriptCommunity.listItems_async(currentKind)
    }

    onVisibleChanged: if (visible) refresh()

    Connections {
        target: ScriptCommunity
        function onListItemsFinished(success, code, message, kind, list) {
            if (kind !== window.currentKind)
                return
            window.busy = false
            window.items = success ? list : []
            if (!success)
                errorAlert.showApiError(code, qsTr("Loading Failed"), qsTr("The community could not be loaded."),
                                        message)
        }
        function onDownloadItemFinished(success, code, message, kind, savedName) {
            window.busy = false
            if (success)
                window.statusText = qsTr("Saved as \"%1\".").arg(savedName)
            else
                errorAlert.showApiError(code, qsTr("Download Failed"), message, message)
        }
        function onShareItemFinished(success, code, message, kind) {
            window.busy = false
            if (success) {
                window.statusText = qsTr("Shared.")
                window.refresh()
            } else {
                errorAlert.showApiError(code, qsTr("Sharing Failed"), message, message)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            KVComboBox {
                id: filter
                objectName: "kindFilter"
                model: window.kinds.map(function(entry) { return entry.label })
                onActivated: window.refresh()
            }
            KVBusyIndicator {
                running: window.busy
                visible: window.busy
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Item { Layout.fillWidth: true }
            Label {
                text: "<a href=\"community\">" + qsTr("Open the community website") + "</a>"
                textFormat: Text.StyledText
                color: Theme.textSecondary
                linkColor: Theme.accentPrimary
                onLinkActivated: Qt.openUrlExternally(AppConfig.getCommunityBaseUrl())
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.surfacePanel
            radius: 8
            border.color: Theme.borderDefault

            ListView {
                id: list
                objectName: "itemList"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: window.items
                currentIndex: -1
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    onClicked: list.currentIndex = index
                    background: Rectangle {
                        radius: 6
                        color: parent.highlighted ? Theme.accentSoft
                               : parent.hovered ? Theme.surfaceInteractive : "transparent"
                    }
                    contentItem: RowLayout {
                        Label {
                            text: modelData.name
                            color: Theme.textPrimary
                            font.pixelSize: Theme.contentFont
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: modelData.author || ""
                            color: Theme.textMuted
                            font.pixelSize: Theme.textFont
                        }
                    }
                }
                Label {
                    anchors.centerIn: parent
                    visible: list.count === 0 && !window.busy
                    text: ScriptCommunity.isKindAvailable(window.currentKind)
                          ? qsTr("No items yet.") : qsTr("This kind of item is not available yet.")
                    color: Theme.textMuted
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Label {
                objectName: "statusLabel"
                text: window.statusText
                color: Theme.statusSuccess
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            KVTextField {
                id: shareName
                objectName: "shareName"
                Layout.preferredWidth: 180
                placeholderTextValue: qsTr("Local name to share")
            }
            KVButton {
                objectName: "shareButton"
                text: qsTr("Share")
                enabled: !window.busy && shareName.text.trim() !== ""
                onClicked: {
                    if (!UserSession.isLoggedIn) {
                        if (window.requestSignIn)
                            window.requestSignIn()
                        return
                    }
                    window.busy = true
                    ScriptCommunity.shareItem_async(window.currentKind, shareName.text.trim())
                }
            }
            KVButton {
                objectName: "downloadButton"
                text: qsTr("Download")
                enabled: !window.busy && list.currentIndex >= 0
                onClicked: {
                    window.busy = true
                    ScriptCommunity.downloadItem_async(window.currentKind, window.items[list.currentIndex].id)
                }
            }
        }
    }

    KVAlert {
        id: errorAlert
        objectName: "errorAlert"
        parent: window.contentItem
    }
}
